#include "platform/XMLParser.hpp"

#include <algorithm>
#include <cstring>

#include "platform/XMLCharacters.hpp"
#include "platform/XMLLibrary.hpp"

namespace platform {

namespace {

const char* text(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

std::string_view view(const unsigned char* s) { return s ? std::string_view(text(s)) : std::string_view(); }

// Ends the running parse (the library is loaded: a parse is running).
void stop(void* context) { XMLLibrary::shared()->stopParser(static_cast<xmlParserCtxtPtr>(context)); }

constexpr std::string_view kEncodedAmpersand = "&#38;";

}  // namespace

// ---- attributes ----------------------------------------------------------------------

std::size_t XMLAttributes::size() const {
    std::size_t n = 0;
    for (const unsigned char* const* a = pairs_; a && a[0]; a += 2) ++n;
    return n;
}

std::string_view XMLAttributes::nameAt(std::size_t index) const { return view(pairs_[2 * index]); }

std::string_view XMLAttributes::rawValueAt(std::size_t index) const { return view(pairs_[2 * index + 1]); }

std::optional<std::string_view> XMLAttributes::rawValue(std::string_view name) const {
    for (const unsigned char* const* a = pairs_; a && a[0]; a += 2) {
        if (view(a[0]) == name) return view(a[1]);
    }
    return std::nullopt;
}

std::string XMLAttributes::value(std::string_view name) const {
    auto raw = rawValue(name);
    return raw ? decoded(*raw) : std::string();
}

void XMLAttributes::appendDecoded(std::string_view raw, std::string& out) {
    for (std::size_t at = raw.find(kEncodedAmpersand); at != std::string_view::npos; at = raw.find(kEncodedAmpersand)) {
        out.append(raw.substr(0, at));
        out.push_back('&');
        raw.remove_prefix(at + kEncodedAmpersand.size());
    }
    out.append(raw);
}

std::string XMLAttributes::decoded(std::string_view raw) {
    std::string out;
    appendDecoded(raw, out);
    return out;
}

// ---- the parse ---------------------------------------------------------------------------

// libxml2 hands every callback the reader itself (the parser context's user data).
struct XMLParserCallbacks {
    static XMLParser& reader(void* user) { return *static_cast<XMLParser*>(user); }
    static void startElement(void* user, const xmlChar* name, const xmlChar** attributes) {
        XMLParser& parser = reader(user);
        if (++parser.depth_ > XMLParser::kMaxDepth) {
            parser.tooDeep_ = true;
            stop(parser.context_);
            return;
        }
        XMLParser::KnownName& known = parser.knownName(name);
        const std::string_view elementName(text(name), known.length);
        parser.openNames_[parser.depth_] = elementName;
        if (parser.delegate_) {
            parser.currentName_ = &known;
            parser.delegate_->parserDidStartElement(parser, elementName, XMLAttributes(attributes));
        }
    }
    static void endElement(void* user, const xmlChar* name) {
        XMLParser& parser = reader(user);
        // libxml2 ends an element with the name its start had: measured then.
        std::string_view elementName;
        if (parser.depth_ > 0 && parser.depth_ <= XMLParser::kMaxDepth &&
            parser.openNames_[parser.depth_].data() == text(name))
            elementName = parser.openNames_[parser.depth_];
        else
            elementName = text(name);
        --parser.depth_;
        if (parser.delegate_) parser.delegate_->parserDidEndElement(parser, elementName);
    }
    static void characters(void* user, const xmlChar* chars, int length) {
        XMLParser& parser = reader(user);
        if (parser.delegate_ && length > 0)
            parser.delegate_->parserFoundCharacters(parser, std::string_view(text(chars), static_cast<std::size_t>(length)));
    }
    static void internalSubset(void* user, const xmlChar*, const xmlChar*, const xmlChar*) {
        XMLParser& parser = reader(user);
        parser.refusedDocumentType_ = true;
        stop(parser.context_);
    }
};

XMLParser::KnownName& XMLParser::learnName(const unsigned char* name, KnownName& slot) {
    const auto length = static_cast<std::uint32_t>(std::strlen(text(name)));
    const auto* context = static_cast<xmlParserCtxtPtr>(context_);
    // Only a name libxml2 keeps for the whole parse can be known again by its address.
    if (!context || !context->dict || XMLLibrary::shared()->dictOwns(context->dict, name) != 1) {
        passingName_ = {name, length, 0};
        return passingName_;
    }
    slot = {name, length, 0};
    return slot;
}

void XMLParser::abortParsing() {
    aborted_ = true;
    if (context_) stop(context_);
}

bool XMLParser::parse(std::string_view document) {
    parserError_ = {};
    refusedDocumentType_ = false;
    aborted_ = false;
    tooDeep_ = false;
    depth_ = 0;
    knownNames_.fill({});
    passingName_ = {};
    currentName_ = &passingName_;

    const XMLLibrary* xml = XMLLibrary::shared();
    if (!xml) {
        parserError_ = Error(kErrorDomain, kErrorNoLibrary, XMLLibrary::problem());
        return false;
    }
    // A character XML 1.0 cannot carry would end the parse: it is read as its
    // stand-in, and the rest of the document as it is. A document in another
    // encoding is read in UTF-8.
    const xmlchars::Readable readable = xmlchars::readableDocument(document);
    if (!readable.problem.empty()) {
        parserError_ = Error(kErrorDomain, kErrorEncoding, readable.problem);
        return false;
    }
    if (readable.replaced) document = *readable.replaced;
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = 1;   // the plain interface: element names as written, no namespaces
    sax.startElement = XMLParserCallbacks::startElement;
    sax.endElement = XMLParserCallbacks::endElement;
    sax.characters = XMLParserCallbacks::characters;
    sax.cdataBlock = XMLParserCallbacks::characters;
    sax.internalSubset = XMLParserCallbacks::internalSubset;

    xmlParserCtxtPtr context = xml->createPushParserCtxt(&sax, this, nullptr, 0, nullptr);
    if (!context) {
        parserError_ = Error(kErrorDomain, kErrorNoReader, "The XML reader could not be made.");
        return false;
    }
    // No entity substitution, no DTD loading, no network (and not the huge-input option: its limits stay).
    xml->ctxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    context_ = context;
    int result = 0;
    std::size_t offset = 0;
    // Fed in pieces: libxml2 keeps only what it has not read yet.
    auto stopped = [this] { return aborted_ || refusedDocumentType_ || tooDeep_; };
    while (offset < document.size() && result == 0 && !stopped()) {
        const std::size_t piece = std::min(kChunkSize, document.size() - offset);
        result = xml->parseChunk(context, document.data() + offset, static_cast<int>(piece), 0);
        offset += piece;
    }
    if (result == 0 && !stopped()) result = xml->parseChunk(context, nullptr, 0, 1);
    context_ = nullptr;
    currentName_ = &passingName_;

    const bool ok = result == 0 && context->wellFormed && !stopped();
    if (!ok) {
        const xmlError* e = xml->ctxtGetLastError(context);
        if (refusedDocumentType_) {
            parserError_ = Error(kErrorDomain, kErrorDocumentType, "A document type declaration is not accepted.");
        } else if (tooDeep_) {
            parserError_ = Error(kErrorDomain, kErrorTooDeep, "Elements are nested too deep.");
        } else if (aborted_) {
            parserError_ = Error(kErrorDomain, kErrorAborted, "The parse was stopped.");
        } else {
            std::string message = e && e->message ? e->message : "The document is not well-formed.";
            while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
            parserError_ = Error(kErrorDomain, e && e->code ? e->code : XML_ERR_INTERNAL_ERROR, message);
        }
    }
    xml->freeParserCtxt(context);
    return ok;
}

}  // namespace platform
