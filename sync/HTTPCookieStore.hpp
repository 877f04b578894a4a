#pragma once
// Cookies of the form-request client: the cookie value type, the shared
// cookie store of the process, and the percent encoding of cookie values.
//
// The store is libcurl's cookie engine: one jar for the process, kept in a
// handle that only holds cookies. Replies are read by the engine of each
// exchange (HTTPConnection::setCookieEngine) and what they set is added
// here in the engine's own cookie-file form, so the rules for domains,
// paths, expiry and replacement are libcurl's. Which kept cookies go with a
// request is answered by cookiesForURL. The jar lives in memory only: it
// ends with the process.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct HTTPCookie {
    std::string name;
    std::string value;
    std::string domain;        // without a leading dot
    std::string path = "/";
    bool hostOnly = true;      // false: the domain's subdomains too
    bool secure = false;
    bool httpOnly = false;
    std::int64_t expires = 0;  // seconds since 1970; 0: ends with the session

    bool operator==(const HTTPCookie&) const = default;

    // One line of libcurl's cookie-file form; nullopt when the line is not one.
    static std::optional<HTTPCookie> fromCookieFileLine(const std::string& line);
    std::string cookieFileLine() const;
    // Whether the cookie goes with a request for this host and path (over
    // HTTPS) at this time (seconds since 1970).
    bool matches(const std::string& host, const std::string& path, std::int64_t now) const;
    bool sameCookie(const HTTPCookie& other) const {
        return name == other.name && domain == other.domain && path == other.path;
    }
};

// The cookie value category: percent escapes for the value as sent.
class HTTPCookieValueEncodingAdditions {
public:
    HTTPCookieValueEncodingAdditions() = delete;
    // The value with every UTF-8 byte that may not stand in a cookie value
    // (space, '"', ',', ';', '\', controls, non-ASCII) and every '%' that does
    // not start an escape written as %XX: a value already escaped is left as it is.
    static std::string encodedValue(const HTTPCookie& cookie);
    // Percent escapes removed (as UTF-8 bytes) and every '+' a space.
    static std::string decodedValue(const HTTPCookie& cookie);
};

class HTTPCookieStore {
public:
    static HTTPCookieStore& sharedHTTPCookieStorage();

    std::vector<HTTPCookie> cookies();
    // The unexpired cookies that go with a request for this https URL, in the store's order.
    std::vector<HTTPCookie> cookiesForURL(const std::string& url);
    // Adds the cookie, replacing one of the same name, domain and path.
    void setCookie(const HTTPCookie& cookie);
    void deleteCookie(const HTTPCookie& cookie);
    void deleteAllCookies();

    // The host and path of an https URL as cookies see them ("/" when it has none).
    static std::pair<std::string, std::string> hostAndPathOfURL(const std::string& url);

private:
    HTTPCookieStore() = default;
    void* jar();   // the CURL* holding the cookies; null without the library

    std::mutex lock_;
    void* jar_ = nullptr;
};
