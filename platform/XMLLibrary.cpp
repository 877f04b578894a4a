/*
 * Fills a table of libxml2 function pointers and runs the library's set-up; shared() and problem()
 * read the one result kept for the process, while problemLoading() makes a load of its own and
 * keeps only the reason.
 */
#include "platform/XMLLibrary.hpp"

#include "platform/SharedLibrary.hpp"

namespace platform {

namespace {

using LoadedXML = LoadedLibrary<XMLLibrary>;

LoadedXML loadXML(const char* fileName) {
    LoadedXML loaded;
    SharedLibrary shared(fileName, "the XML library");
    XMLLibrary& l = loaded.functions;
    // The chain ends at the first failure: a file that did not open is asked for no function, and
    // the pointers after a missing one stay null.
    const bool all = shared.isOpen() && shared.bind("xmlInitParser", l.initParser) &&
                     shared.bind("xmlCreatePushParserCtxt", l.createPushParserCtxt) &&
                     shared.bind("xmlCtxtUseOptions", l.ctxtUseOptions) && shared.bind("xmlParseChunk", l.parseChunk) &&
                     shared.bind("xmlStopParser", l.stopParser) &&
                     shared.bind("xmlCtxtGetLastError", l.ctxtGetLastError) &&
                     shared.bind("xmlFreeParserCtxt", l.freeParserCtxt) && shared.bind("xmlDictOwns", l.dictOwns);
    // Leaving here keeps initParser, perhaps still null, from being called.
    if (!all) {
        loaded.problem = shared.problem();
        return loaded;
    }
    // The library's global set-up, here where the loading is done once, rather
    // than by whichever thread's first parse gets there.
    l.initParser();
    return loaded;
}

LoadedXML loadShared() { return loadXML(XMLLibrary::kFileName); }

}  // namespace

const XMLLibrary* XMLLibrary::shared() { return LoadedXML::once<loadShared>().usable(); }

const std::string& XMLLibrary::problem() { return LoadedXML::once<loadShared>().problem; }

std::string XMLLibrary::problemLoading(const char* fileName) { return loadXML(fileName).problem; }

}  // namespace platform
