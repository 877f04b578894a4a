#pragma once
// libcurl, loaded when the first HTTPS exchange or URL reading needs it
// rather than when the process starts: a launch that never touches the
// network does not load it and the ~27 libraries it brings (TLS, Kerberos,
// LDAP, SSH, IDN, HTTP/2). Only the library's header is used at build time;
// the functions are looked up once, on first use, from the shared library
// (kFileName). When it is missing or lacks a function, shared() answers
// nothing and problem() says why; it is not looked for again.

#include <curl/curl.h>

#include <string>

struct CurlLibrary {
    static constexpr const char* kFileName = "libcurl.so.4";

    // The loaded library with curl_global_init done; nullptr when it cannot be loaded.
    static const CurlLibrary* shared();
    // Why shared() answers nothing ("" when it loaded).
    static const std::string& problem();

    decltype(&curl_global_init) global_init = nullptr;
    decltype(&curl_url) url = nullptr;
    decltype(&curl_url_set) url_set = nullptr;
    decltype(&curl_url_get) url_get = nullptr;
    decltype(&curl_url_cleanup) url_cleanup = nullptr;
    decltype(&curl_free) free = nullptr;
    decltype(&curl_easy_init) easy_init = nullptr;
    decltype(&curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&curl_easy_setopt) easy_setopt = nullptr;
    decltype(&curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&curl_easy_strerror) easy_strerror = nullptr;
    decltype(&curl_multi_init) multi_init = nullptr;
    decltype(&curl_multi_cleanup) multi_cleanup = nullptr;
    decltype(&curl_multi_add_handle) multi_add_handle = nullptr;
    decltype(&curl_multi_remove_handle) multi_remove_handle = nullptr;
    decltype(&curl_multi_perform) multi_perform = nullptr;
    decltype(&curl_multi_info_read) multi_info_read = nullptr;
    decltype(&curl_multi_poll) multi_poll = nullptr;
    decltype(&curl_multi_wakeup) multi_wakeup = nullptr;
    decltype(&curl_slist_append) slist_append = nullptr;
    decltype(&curl_slist_free_all) slist_free_all = nullptr;
    decltype(&curl_share_init) share_init = nullptr;
    decltype(&curl_share_setopt) share_setopt = nullptr;
};
