#pragma once
// The platform's event-driven XML reader, over libxml2's push parser (the
// library loaded on the first parse, platform/XMLLibrary; without it a parse
// fails with kErrorNoLibrary and the reason): element starts with their
// attributes, character data and element ends go to a delegate, in document
// order, on the calling thread. The document is fed to libxml2 in chunks, so
// a document of any size is read (libxml2 refuses to look further ahead than
// 10 MB at once); the bounds against hostile input stay: namespace processing
// off (names as written), entities never substituted, no DTD loaded, nothing
// fetched from the network, a document type declaration ends the parse with
// an error, elements nest at most 256 deep, and libxml2's limits on the
// length of a name hold.
//
// Names, attributes and texts are handed over as views of libxml2's own
// buffers, valid during the callback: a delegate keeps what it needs and
// the reader allocates nothing for it.
//
// libxml2 keeps one copy of each element name for the whole parse (its
// dictionary), so a name met again is recognised by its address: its length
// is not measured again, and a delegate that looks names up can keep what it
// found with the name (setNameTag) and read it at the name's next start
// (nameTag) instead of looking again.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Error.hpp"

namespace platform {

class XMLParser;

// The attributes of one element, in document order.
class XMLAttributes {
public:
    explicit XMLAttributes(const unsigned char* const* pairs) : pairs_(pairs) {}

    std::size_t size() const;
    std::string_view nameAt(std::size_t index) const;
    // libxml2 hands an attribute's "&" (written "&amp;" or "&#38;") over as
    // "&#38;", every other reference decoded: the raw form, and the value as
    // the document means it.
    std::string_view rawValueAt(std::size_t index) const;
    std::string valueAt(std::size_t index) const { return decoded(rawValueAt(index)); }
    // The raw value of the first attribute of that name, or none.
    std::optional<std::string_view> rawValue(std::string_view name) const;
    bool has(std::string_view name) const { return rawValue(name).has_value(); }
    // The value of the first attribute of that name; "" when absent.
    std::string value(std::string_view name) const;

    // A raw value as the document means it, appended to `out`.
    static void appendDecoded(std::string_view raw, std::string& out);
    static std::string decoded(std::string_view raw);

private:
    const unsigned char* const* pairs_;
};

class XMLParserDelegate {
public:
    virtual ~XMLParserDelegate() = default;
    virtual void parserDidStartElement(XMLParser& parser, std::string_view name, const XMLAttributes& attributes) {}
    // Character data (CDATA sections too), possibly in several pieces per text.
    virtual void parserFoundCharacters(XMLParser& parser, std::string_view text) {}
    virtual void parserDidEndElement(XMLParser& parser, std::string_view name) {}
};

class XMLParser {
public:
    // The domain of the reader's own errors (code: libxml2's error number, or one below).
    static constexpr const char* kErrorDomain = "XMLParserErrorDomain";
    // A document type declaration was refused.
    static constexpr long kErrorDocumentType = 1000;
    // The delegate ended the parse (abortParsing).
    static constexpr long kErrorAborted = 1001;
    // No reader could be made (out of memory).
    static constexpr long kErrorNoReader = 1002;
    // Elements nested deeper than kMaxDepth.
    static constexpr long kErrorTooDeep = 1003;
    // libxml2 cannot be loaded (the message says why).
    static constexpr long kErrorNoLibrary = 1004;
    // The document is in an encoding that cannot be read (the message names it).
    static constexpr long kErrorEncoding = 1005;
    static constexpr int kMaxDepth = 256;
    // The size of the pieces libxml2 is fed.
    static constexpr std::size_t kChunkSize = 256 * 1024;

    XMLParser() = default;
    virtual ~XMLParser() = default;
    XMLParser(const XMLParser&) = delete;
    XMLParser& operator=(const XMLParser&) = delete;

    void setDelegate(XMLParserDelegate* delegate) { delegate_ = delegate; }
    XMLParserDelegate* delegate() const { return delegate_; }

    // Reads the whole document; false when it is not well-formed, was
    // refused or was aborted (see parserError). It is read as
    // xmlchars::readableDocument gives it (platform/XMLCharacters): each
    // character XML 1.0 cannot carry as its stand-in, each byte that makes
    // no UTF-8 character as its letter, a document in another encoding in
    // UTF-8, one in an encoding not known refused (kErrorEncoding).
    //
    // Text that stands outside the root element (a stray byte after its end
    // tag, words between the XML declaration and the root, a line, a notice
    // or PHP's HTML warning a server script printed before the declaration)
    // is no part of the document's content: it is left out, and leftOut()
    // says what it was, and the document is read. Before the declaration
    // whatever stands there is left out, markup too, where the declaration
    // is one no document's content can hold (xmlchars::declarationStart; a
    // UTF-8 byte-order mark at the very start stays, as the document's
    // own); a document that starts with its declaration is never cut.
    // After the declaration only text, never markup: a second element, a
    // document type declaration or a CDATA section there still fails the
    // parse. Between the declaration and the root text is left out only
    // before a root's start tag, and after the root what follows a root
    // element read to its end tag, so that an answer that is no XML at all
    // (a page of text, a web page, nothing, either after a notice) still
    // fails.
    bool parse(std::string_view document);
    // Text left out of the last parse, each run as it read (trimmed of white
    // space; white space alone before the declaration as it is).
    struct LeftOut {
        bool afterRoot = false;   // after the root's end tag; else before its start
        std::string text;
        bool beforeDeclaration = false;   // before the XML declaration (and so before the root)
    };
    const std::vector<LeftOut>& leftOut() const { return leftOut_; }
    // From a callback: ends the parse at once; parse() then answers false.
    void abortParsing();
    // Why the last parse failed; no error after a successful one.
    const Error& parserError() const { return parserError_; }

    // From parserDidStartElement: the tag the delegate gave the element's
    // name earlier in this parse (0: none yet, or a name not recognised by
    // its address), and giving it one (1-255) for the name's next starts.
    std::uint8_t nameTag() const { return currentName_->tag; }
    void setNameTag(std::uint8_t tag) { currentName_->tag = tag; }

private:
    friend struct XMLParserCallbacks;

    // A name of this parse, known by the address of libxml2's copy.
    struct KnownName {
        const unsigned char* address = nullptr;
        std::uint32_t length = 0;
        std::uint8_t tag = 0;
    };
    // Slots by the low bits of the address: the names of a document lie
    // side by side in libxml2's dictionary, so a few hundred bytes of them
    // never share a slot.
    static constexpr std::size_t kKnownNameSlots = 512;
    // The name at this address: from its slot, or measured (and kept when
    // libxml2's dictionary holds it).
    KnownName& knownName(const unsigned char* name) {
        KnownName& slot = knownNames_[reinterpret_cast<std::uintptr_t>(name) % kKnownNameSlots];
        return slot.address == name ? slot : learnName(name, slot);
    }
    [[gnu::noinline]] KnownName& learnName(const unsigned char* name, KnownName& slot);

    XMLParserDelegate* delegate_ = nullptr;
    void* context_ = nullptr;   // the running libxml2 parser
    bool refusedDocumentType_ = false;
    bool aborted_ = false;
    bool tooDeep_ = false;
    int depth_ = 0;
    // Where the root element's end tag ended in the document read (0: not yet).
    std::size_t rootEnd_ = 0;
    std::vector<LeftOut> leftOut_;
    // The names of the open elements by depth (1 is the root's), as their starts had them.
    std::array<std::string_view, kMaxDepth + 1> openNames_{};
    std::array<KnownName, kKnownNameSlots> knownNames_{};
    // A name not kept (not in the dictionary): its tag lasts one start.
    KnownName passingName_;
    KnownName* currentName_ = &passingName_;
    Error parserError_;
};

}  // namespace platform
