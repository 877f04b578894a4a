#pragma once
// The floor of any XML reader in the benchmarks: libxml2's push parser fed
// the document in the pieces the application's reader feeds it
// (platform/XMLParser), with the SAX callbacks a benchmark gives.

#include <libxml/parser.h>

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/XMLParser.hpp"

namespace bench {

// Parses `document` with these callbacks (the plain SAX interface, as the
// application's reader uses it); `user` is the parser context's _private.
// True when it was well-formed.
inline bool bareSAXParse(std::string_view document, startElementSAXFunc start, endElementSAXFunc end,
                         charactersSAXFunc characters, void* user = nullptr) {
    xmlSAXHandler sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = 1;
    sax.startElement = start;
    sax.endElement = end;
    sax.characters = characters;
    xmlParserCtxtPtr context = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
    if (!context) return false;
    context->_private = user;
    xmlCtxtUseOptions(context, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    int result = 0;
    for (std::size_t offset = 0; offset < document.size() && result == 0; offset += platform::XMLParser::kChunkSize) {
        const std::size_t piece = std::min(platform::XMLParser::kChunkSize, document.size() - offset);
        result = xmlParseChunk(context, document.data() + offset, static_cast<int>(piece), 0);
    }
    if (result == 0) result = xmlParseChunk(context, nullptr, 0, 1);
    const bool ok = result == 0 && context->wellFormed;
    xmlFreeParserCtxt(context);
    return ok;
}

}  // namespace bench
