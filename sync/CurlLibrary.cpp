#include "sync/CurlLibrary.hpp"

#include <dlfcn.h>

namespace {

struct Loaded {
    CurlLibrary library;
    bool ok = false;
    std::string problem;
};

// Looks `name` up into `function`; false (and the problem set) when it is not there.
template <class Function>
bool bind(void* handle, const char* name, Function& function, std::string& problem) {
    function = reinterpret_cast<Function>(::dlsym(handle, name));
    if (function) return true;
    problem = std::string("the HTTP library ") + CurlLibrary::kFileName + " has no function " + name;
    return false;
}

Loaded load() {
    Loaded loaded;
    // Kept for the life of the process: its functions stay in use until exit.
    void* handle = ::dlopen(CurlLibrary::kFileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        loaded.problem = std::string("the HTTP library ") + CurlLibrary::kFileName + " cannot be loaded" +
                         (why ? std::string(" (") + why + ")" : std::string());
        return loaded;
    }
    CurlLibrary& l = loaded.library;
    std::string& p = loaded.problem;
    const bool all =
        bind(handle, "curl_global_init", l.global_init, p) && bind(handle, "curl_url", l.url, p) &&
        bind(handle, "curl_url_set", l.url_set, p) && bind(handle, "curl_url_get", l.url_get, p) &&
        bind(handle, "curl_url_cleanup", l.url_cleanup, p) && bind(handle, "curl_free", l.free, p) &&
        bind(handle, "curl_easy_init", l.easy_init, p) && bind(handle, "curl_easy_cleanup", l.easy_cleanup, p) &&
        bind(handle, "curl_easy_setopt", l.easy_setopt, p) && bind(handle, "curl_easy_getinfo", l.easy_getinfo, p) &&
        bind(handle, "curl_easy_strerror", l.easy_strerror, p) && bind(handle, "curl_multi_init", l.multi_init, p) &&
        bind(handle, "curl_multi_cleanup", l.multi_cleanup, p) &&
        bind(handle, "curl_multi_add_handle", l.multi_add_handle, p) &&
        bind(handle, "curl_multi_remove_handle", l.multi_remove_handle, p) &&
        bind(handle, "curl_multi_perform", l.multi_perform, p) &&
        bind(handle, "curl_multi_info_read", l.multi_info_read, p) &&
        bind(handle, "curl_multi_poll", l.multi_poll, p) && bind(handle, "curl_multi_wakeup", l.multi_wakeup, p) &&
        bind(handle, "curl_slist_append", l.slist_append, p) &&
        bind(handle, "curl_slist_free_all", l.slist_free_all, p);
    if (!all) return loaded;
    if (const CURLcode rc = l.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
        loaded.problem = std::string("the HTTP library ") + CurlLibrary::kFileName +
                         " cannot be initialised (" + l.easy_strerror(rc) + ")";
        return loaded;
    }
    loaded.ok = true;
    return loaded;
}

const Loaded& loadedOnce() {
    static const Loaded* loaded = new Loaded(load());   // never freed: used until the process ends
    return *loaded;
}

}  // namespace

const CurlLibrary* CurlLibrary::shared() {
    const Loaded& loaded = loadedOnce();
    return loaded.ok ? &loaded.library : nullptr;
}

const std::string& CurlLibrary::problem() { return loadedOnce().problem; }
