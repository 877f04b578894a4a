#pragma once
// An event-driven XML reader over libxml2's SAX interface: element starts
// with their attributes, character data and element ends go to a delegate,
// in document order, on the calling thread. Namespace processing is off
// (names as written), entities are never substituted, no DTD is loaded,
// nothing is fetched from the network, and a document type declaration ends
// the parse with an error.
//
// The reader also holds the state its delegates share: the name of the
// element being read, the text collected for it, and an error a delegate
// found in the content (as opposed to a parse error of the reader itself).

#include <string>
#include <utility>
#include <vector>

#include "platform/Error.hpp"

class PZXMLParser;

class PZXMLParserDelegate {
public:
    using Attributes = std::vector<std::pair<std::string, std::string>>;
    virtual ~PZXMLParserDelegate() = default;
    virtual void parserDidStartElement(PZXMLParser& parser, const std::string& name, const Attributes& attributes) {}
    virtual void parserFoundCharacters(PZXMLParser& parser, const std::string& text) {}
    virtual void parserDidEndElement(PZXMLParser& parser, const std::string& name) {}
};

class PZXMLParser {
public:
    // The domain of the reader's own parse errors (code: libxml2's error number).
    static constexpr const char* kErrorDomain = "PZXMLParserErrorDomain";
    // The code of a refused document type declaration.
    static constexpr long kErrorDocumentType = 1000;

    explicit PZXMLParser(std::string data) : data_(std::move(data)) {}

    void setDelegate(PZXMLParserDelegate* delegate) { delegate_ = delegate; }
    // Reads the whole document; false when it is not well-formed (see parserError).
    bool parse();
    // Why the last parse failed; no error after a successful one.
    const platform::Error& parserError() const { return parserError_; }

    // The delegates' shared state.
    const std::string& currentElementName() const { return currentElementName_; }
    void setCurrentElementName(std::string name) { currentElementName_ = std::move(name); }
    std::string& contentOfCurrentXMLTag() { return contentOfCurrentXMLTag_; }
    const platform::Error& error() const { return error_; }
    void setError(platform::Error error) { error_ = std::move(error); }

private:
    friend struct PZXMLParserCallbacks;

    std::string data_;
    PZXMLParserDelegate* delegate_ = nullptr;
    platform::Error parserError_;
    bool refusedDocumentType_ = false;

    std::string currentElementName_;
    std::string contentOfCurrentXMLTag_;
    platform::Error error_;
};
