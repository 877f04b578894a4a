#include "platform/XMLParser.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/XMLCharacters.hpp"
#include "platform/XMLLibrary.hpp"

namespace platform {

namespace {

const char* text(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

std::string_view view(const unsigned char* s) { return s ? std::string_view(text(s)) : std::string_view(); }

// Ends the running parse (the library is loaded: a parse is running).
void stop(void* context) { XMLLibrary::shared()->stopParser(static_cast<xmlParserCtxtPtr>(context)); }

constexpr std::string_view kEncodedAmpersand = "&#38;";

// ---- what stands outside the root element ----

bool startsWith(std::string_view text, std::size_t at, std::string_view prefix) {
    return text.substr(at, prefix.size()) == prefix;
}

// Where a comment or a processing instruction that starts at `at` ends
// (after its close); 0 when none starts there, npos when it never closes.
std::size_t pastCommentOrInstruction(std::string_view document, std::size_t at) {
    static constexpr std::pair<std::string_view, std::string_view> kMarkup[] = {{"<!--", "-->"}, {"<?", "?>"}};
    for (const auto& [opens, closes] : kMarkup) {
        if (!startsWith(document, at, opens)) continue;
        const std::size_t close = document.find(closes, at + opens.size());
        return close == std::string_view::npos ? std::string_view::npos : close + closes.size();
    }
    return 0;
}

// What stands outside the root element from `at` on: white space, comments
// and processing instructions, which a document may hold there, and runs of
// text, which it may not. `stop` is where other markup starts ("<" and no
// comment or instruction), or the document's end.
struct Outside {
    std::vector<std::pair<std::size_t, std::size_t>> runs;   // place and length of each run of text
    std::size_t stop = 0;
};
// None when a comment or an instruction there never closes.
std::optional<Outside> outsideFrom(std::string_view document, std::size_t at) {
    Outside outside;
    while (at < document.size()) {
        if (xmlchars::space(document[at])) {
            ++at;
        } else if (document[at] == '<') {
            const std::size_t past = pastCommentOrInstruction(document, at);
            if (past == std::string_view::npos) return std::nullopt;
            if (past == 0) break;
            at = past;
        } else {
            const std::size_t end = std::min(document.find('<', at), document.size());
            outside.runs.emplace_back(at, end - at);
            at = end;
        }
    }
    outside.stop = at;
    return outside;
}

// Whether an element's start tag opens at `at` ("<" and a name's first character).
bool elementStartsAt(std::string_view document, std::size_t at) {
    if (at + 1 >= document.size() || document[at] != '<') return false;
    const auto c = static_cast<unsigned char>(document[at + 1]);
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == ':' || c >= 0x80;
}

std::string_view trimmedSpace(std::string_view text) {
    while (!text.empty() && xmlchars::space(text.front())) text.remove_prefix(1);
    while (!text.empty() && xmlchars::space(text.back())) text.remove_suffix(1);
    return text;
}

// How far libxml2 has read what it was fed: the bytes it let go of and
// those read of its buffer.
std::size_t readSoFar(void* context) {
    const xmlParserInputPtr input = static_cast<xmlParserCtxtPtr>(context)->input;
    if (!input || !input->base || !input->cur || input->cur < input->base) return 0;
    return static_cast<std::size_t>(input->consumed) + static_cast<std::size_t>(input->cur - input->base);
}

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
        // The root's end: what the document holds after it is no content.
        if (--parser.depth_ == 0) parser.rootEnd_ = readSoFar(parser.context_);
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
    rootEnd_ = 0;
    leftOut_.clear();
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
    // What stands before the XML declaration (markup too), and text between it and the root element, is left out.
    std::string withoutStrayText;
    if (const std::size_t declaration = xmlchars::declarationStart(document); declaration != std::string_view::npos) {
        // A UTF-8 byte-order mark at the very start is the document's own and stays.
        const std::size_t own = startsWith(document, 0, "\xEF\xBB\xBF") ? 3 : 0;
        std::vector<std::pair<std::size_t, std::size_t>> stray;   // place and length of each run left out
        if (declaration > own) stray.emplace_back(own, declaration - own);
        const std::size_t declared = document.find("?>", declaration);
        const std::optional<Outside> before =
            declared == std::string_view::npos ? std::nullopt : outsideFrom(document, declared + 2);
        if (before && !before->runs.empty() && elementStartsAt(document, before->stop))
            stray.insert(stray.end(), before->runs.begin(), before->runs.end());
        std::size_t copied = 0;
        for (const auto& [at, length] : stray) {
            withoutStrayText.append(document.substr(copied, at - copied));
            const std::string_view text = document.substr(at, length);
            const bool beforeDeclaration = at < declaration;
            // White space alone before the declaration is said as it is.
            const std::string_view said = beforeDeclaration && trimmedSpace(text).empty() ? text : trimmedSpace(text);
            leftOut_.push_back({false, std::string(said), beforeDeclaration});
            copied = at + length;
        }
        if (!stray.empty()) {
            withoutStrayText.append(document.substr(copied));
            document = withoutStrayText;
        }
    }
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

    bool ok = result == 0 && context->wellFormed && !stopped();
    const xmlError* e = ok ? nullptr : xml->ctxtGetLastError(context);
    // Text after the root element's end tag (and nothing else libxml2 would
    // refuse there): the root was read whole; the text is left out.
    if (!ok && !stopped() && e && e->code == XML_ERR_DOCUMENT_END && rootEnd_ > 0 && rootEnd_ <= document.size() &&
        document[rootEnd_ - 1] == '>') {
        const std::optional<Outside> after = outsideFrom(document, rootEnd_);
        if (after && after->stop == document.size() && !after->runs.empty()) {
            for (const auto& [at, length] : after->runs)
                leftOut_.push_back({true, std::string(trimmedSpace(document.substr(at, length)))});
            ok = true;
        }
    }
    if (!ok) {
        leftOut_.clear();   // said only of a document read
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
