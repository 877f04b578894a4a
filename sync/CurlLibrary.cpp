/*
 * Fills a table of libcurl functions at run time and initialises the library before anyone gets
 * the table. shared() and problem() go through the same load(), so either may be called first and
 * both speak of the same attempt.
 */
#include "sync/CurlLibrary.hpp"

#include "platform/SharedLibrary.hpp"

namespace {

using Loaded = platform::LoadedLibrary<CurlLibrary>;

Loaded load() {
    Loaded loaded;
    platform::SharedLibrary shared(CurlLibrary::kFileName, "the HTTP library");
    CurlLibrary& l = loaded.functions;
    // The chain stops at the first step that fails, so nothing is bound when the library did not
    // open. A function added to the struct needs its bind here too, or its pointer stays null
    // while loading still succeeds.
    const bool all =
        shared.isOpen() && shared.bind("curl_global_init", l.global_init) && shared.bind("curl_url", l.url) &&
        shared.bind("curl_url_set", l.url_set) && shared.bind("curl_url_get", l.url_get) &&
        shared.bind("curl_url_cleanup", l.url_cleanup) && shared.bind("curl_free", l.free) &&
        shared.bind("curl_easy_init", l.easy_init) && shared.bind("curl_easy_cleanup", l.easy_cleanup) &&
        shared.bind("curl_easy_setopt", l.easy_setopt) && shared.bind("curl_easy_getinfo", l.easy_getinfo) &&
        shared.bind("curl_easy_strerror", l.easy_strerror) && shared.bind("curl_multi_init", l.multi_init) &&
        shared.bind("curl_multi_cleanup", l.multi_cleanup) && shared.bind("curl_multi_add_handle", l.multi_add_handle) &&
        shared.bind("curl_multi_remove_handle", l.multi_remove_handle) &&
        shared.bind("curl_multi_perform", l.multi_perform) && shared.bind("curl_multi_info_read", l.multi_info_read) &&
        shared.bind("curl_multi_poll", l.multi_poll) && shared.bind("curl_multi_wakeup", l.multi_wakeup) &&
        shared.bind("curl_slist_append", l.slist_append) && shared.bind("curl_slist_free_all", l.slist_free_all) &&
        shared.bind("curl_share_init", l.share_init) && shared.bind("curl_share_setopt", l.share_setopt);
    if (!all) {
        loaded.problem = shared.problem();
        return loaded;
    }
    // Needs the whole table bound: the call itself and easy_strerror, which words the failure,
    // both come from it.
    if (const CURLcode rc = l.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
        loaded.problem = shared.description() + " cannot be initialised (" + l.easy_strerror(rc) + ")";
        return loaded;
    }
    return loaded;
}

}  // namespace

const CurlLibrary* CurlLibrary::shared() { return Loaded::once<load>().usable(); }

const std::string& CurlLibrary::problem() { return Loaded::once<load>().problem; }
