#pragma once
// libxml2, loaded when the first XML document is read (a sync's reply, a
// saved-search list) rather than when the process starts: a launch that reads
// none does not load it and the compression libraries it brings. Only the
// library's header is used at build time; the functions are looked up once,
// on first use, from the shared library (kFileName), and the library's own
// set-up runs then, once for the process. When it is missing or lacks a
// function, shared() answers nothing and problem() says why; it is not
// looked for again.

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <string>

namespace platform {

struct XMLLibrary {
    static constexpr const char* kFileName = "libxml2.so.2";

    // The loaded library, set up; nullptr when it cannot be loaded.
    static const XMLLibrary* shared();
    // Why shared() answers nothing ("" when it loaded).
    static const std::string& problem();
    // What loading the library from `fileName` meets ("" when it loads and
    // sets up): shared() does this once with kFileName. Tests name a missing
    // library with it.
    static std::string problemLoading(const char* fileName);

    decltype(&xmlInitParser) initParser = nullptr;
    decltype(&xmlCreatePushParserCtxt) createPushParserCtxt = nullptr;
    decltype(&xmlCtxtUseOptions) ctxtUseOptions = nullptr;
    decltype(&xmlParseChunk) parseChunk = nullptr;
    decltype(&xmlStopParser) stopParser = nullptr;
    decltype(&xmlCtxtGetLastError) ctxtGetLastError = nullptr;
    decltype(&xmlFreeParserCtxt) freeParserCtxt = nullptr;
    decltype(&xmlDictOwns) dictOwns = nullptr;
};

}  // namespace platform
