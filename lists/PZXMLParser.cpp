/*
 * Parses a whole XML document held in memory with libxml2's SAX interface and passes its elements
 * and text to the delegate. parse() fills the handler table and makes a push context; libxml2 then
 * calls the static callbacks, which find the parser object through the context's _private pointer.
 * Events reach the delegate while parsing still runs, so after a failure it may already hold part
 * of the document.
 */
#include "lists/PZXMLParser.hpp"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstring>

struct PZXMLParserCallbacks {
    static PZXMLParser& reader(void* context) {
        return *static_cast<PZXMLParser*>(static_cast<xmlParserCtxtPtr>(context)->_private);
    }
    static const char* text(const xmlChar* s) { return reinterpret_cast<const char*>(s); }
    // Without entity substitution libxml2 hands an attribute's "&" (written
    // "&amp;" or "&#38;") over as "&#38;"; every other reference arrives decoded.
    static std::string attributeValue(const xmlChar* s) {
        std::string value = s ? text(s) : "";
        // The search resumes after the inserted "&" so that nothing is decoded twice: "&amp;#38;"
        // in the document arrives as "&#38;#38;" and has to end as "&#38;".
        for (std::size_t at = value.find("&#38;"); at != std::string::npos; at = value.find("&#38;", at + 1)) {
            value.replace(at, 5, "&");
        }
        return value;
    }

    static void startElement(void* context, const xmlChar* name, const xmlChar** attributes) {
        PZXMLParser& parser = reader(context);
        if (!parser.delegate_) return;
        PZXMLParserDelegate::Attributes list;
        // Names and values alternate up to a null name; the array itself is null for an element
        // without attributes.
        for (const xmlChar** a = attributes; a && a[0]; a += 2) list.emplace_back(text(a[0]), attributeValue(a[1]));
        parser.delegate_->parserDidStartElement(parser, text(name), list);
    }
    static void endElement(void* context, const xmlChar* name) {
        PZXMLParser& parser = reader(context);
        if (parser.delegate_) parser.delegate_->parserDidEndElement(parser, text(name));
    }
    static void characters(void* context, const xmlChar* chars, int length) {
        PZXMLParser& parser = reader(context);
        // The characters have a length and no terminating zero. One run of text may arrive in
        // several calls, so a delegate has to append.
        if (parser.delegate_ && length > 0)
            parser.delegate_->parserFoundCharacters(parser, std::string(text(chars), static_cast<std::size_t>(length)));
    }
    static void internalSubset(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
        // Stopping the parser leaves an error of its own, so parse() needs this flag to report the
        // refusal instead.
        reader(context).refusedDocumentType_ = true;
        xmlStopParser(static_cast<xmlParserCtxtPtr>(context));
    }
};

bool PZXMLParser::parse() {
    parserError_ = {};
    refusedDocumentType_ = false;
    // xmlParseChunk takes the length as an int, so a larger size could not be passed on.
    if (data_.size() > static_cast<std::size_t>(INT_MAX)) {
        parserError_ = platform::Error(kErrorDomain, XML_ERR_INTERNAL_ERROR, "The document is too large.");
        return false;
    }
    xmlSAXHandler sax;
    // Handlers left null make libxml2 skip those events, such as comments.
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = 1;   // the plain interface: element names as written
    sax.startElement = PZXMLParserCallbacks::startElement;
    sax.endElement = PZXMLParserCallbacks::endElement;
    sax.characters = PZXMLParserCallbacks::characters;
    sax.cdataBlock = PZXMLParserCallbacks::characters;
    sax.internalSubset = PZXMLParserCallbacks::internalSubset;

    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
    if (!context) {
        parserError_ = platform::Error(kErrorDomain, XML_ERR_NO_MEMORY, "The XML reader could not be made.");
        return false;
    }
    // This must be set before the first chunk is parsed, as the callbacks depend on it. With null
    // user data, libxml2 hands them the context itself.
    context->_private = this;
    xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    // The final 1 marks the end of the input, so a truncated document is an error.
    const int result = xmlParseChunk(context, data_.data(), static_cast<int>(data_.size()), 1);
    const bool ok = result == 0 && context->wellFormed && !refusedDocumentType_;
    if (!ok) {
        // The error belongs to the context, so its text is copied before the context is freed.
        const xmlError* e = xmlCtxtGetLastError(context);
        if (refusedDocumentType_) {
            parserError_ = platform::Error(kErrorDomain, kErrorDocumentType, "A document type declaration is not accepted.");
        } else {
            std::string message = e && e->message ? e->message : "The document is not well-formed.";
            while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
            parserError_ = platform::Error(kErrorDomain, e ? e->code : XML_ERR_INTERNAL_ERROR, message);
        }
    }
    xmlFreeParserCtxt(context);
    return ok;
}
