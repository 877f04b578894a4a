#pragma once
// The reader of the service's saved-search lists: the platform's XML reader
// (platform/XMLParser, which also reads every other reply of the service),
// with the state its delegates share: the name of the element being read,
// the text collected for it, and an error a delegate found in the content
// (as opposed to a parse error of the reader itself).

#include <string>
#include <string_view>
#include <utility>

#include "platform/Error.hpp"
#include "platform/XMLParser.hpp"

class PZXMLParser;

class PZXMLParserDelegate {
public:
    using Attributes = platform::XMLAttributes;
    virtual ~PZXMLParserDelegate() = default;
    virtual void parserDidStartElement(PZXMLParser& parser, std::string_view name, const Attributes& attributes) {}
    virtual void parserFoundCharacters(PZXMLParser& parser, std::string_view text) {}
    virtual void parserDidEndElement(PZXMLParser& parser, std::string_view name) {}
};

class PZXMLParser : public platform::XMLParser, private platform::XMLParserDelegate {
public:
    // The domain of the reader's own parse errors (code: libxml2's error number).
    static constexpr const char* kErrorDomain = platform::XMLParser::kErrorDomain;
    // The code of a refused document type declaration.
    static constexpr long kErrorDocumentType = platform::XMLParser::kErrorDocumentType;

    explicit PZXMLParser(std::string data) : data_(std::move(data)) { platform::XMLParser::setDelegate(this); }

    void setDelegate(PZXMLParserDelegate* delegate) { delegate_ = delegate; }
    // Reads the whole document; false when it is not well-formed (see parserError).
    bool parse() { return platform::XMLParser::parse(data_); }

    // The delegates' shared state.
    const std::string& currentElementName() const { return currentElementName_; }
    void setCurrentElementName(std::string_view name) { currentElementName_.assign(name); }
    std::string& contentOfCurrentXMLTag() { return contentOfCurrentXMLTag_; }
    const platform::Error& error() const { return error_; }
    void setError(platform::Error error) { error_ = std::move(error); }

private:
    void parserDidStartElement(platform::XMLParser&, std::string_view name,
                               const platform::XMLAttributes& attributes) override {
        if (delegate_) delegate_->parserDidStartElement(*this, name, attributes);
    }
    void parserFoundCharacters(platform::XMLParser&, std::string_view text) override {
        if (delegate_) delegate_->parserFoundCharacters(*this, text);
    }
    void parserDidEndElement(platform::XMLParser&, std::string_view name) override {
        if (delegate_) delegate_->parserDidEndElement(*this, name);
    }

    std::string data_;
    PZXMLParserDelegate* delegate_ = nullptr;
    std::string currentElementName_;
    std::string contentOfCurrentXMLTag_;
    platform::Error error_;
};
