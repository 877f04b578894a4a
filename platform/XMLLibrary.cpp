#include "platform/XMLLibrary.hpp"

#include "platform/SharedLibrary.hpp"

namespace platform {

namespace {

using Loaded = LoadedLibrary<XMLLibrary>;

Loaded load(const char* fileName) {
    Loaded loaded;
    SharedLibrary shared(fileName, "the XML library");
    XMLLibrary& l = loaded.functions;
    const bool all = shared.isOpen() && shared.bind("xmlInitParser", l.initParser) &&
                     shared.bind("xmlCreatePushParserCtxt", l.createPushParserCtxt) &&
                     shared.bind("xmlCtxtUseOptions", l.ctxtUseOptions) && shared.bind("xmlParseChunk", l.parseChunk) &&
                     shared.bind("xmlStopParser", l.stopParser) &&
                     shared.bind("xmlCtxtGetLastError", l.ctxtGetLastError) &&
                     shared.bind("xmlFreeParserCtxt", l.freeParserCtxt) && shared.bind("xmlDictOwns", l.dictOwns);
    if (!all) {
        loaded.problem = shared.problem();
        return loaded;
    }
    // The library's global set-up, here where the loading is done once, rather
    // than by whichever thread's first parse gets there.
    l.initParser();
    return loaded;
}

Loaded loadShared() { return load(XMLLibrary::kFileName); }

}  // namespace

const XMLLibrary* XMLLibrary::shared() { return Loaded::once<loadShared>().usable(); }

const std::string& XMLLibrary::problem() { return Loaded::once<loadShared>().problem; }

std::string XMLLibrary::problemLoading(const char* fileName) { return load(fileName).problem; }

}  // namespace platform
