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
//
// Bounds, so that a broken or hostile service cannot make every later
// request fail with a header no server takes: the ones libcurl 7.88's own
// engine keeps to (a cookie's name and value together at most 4096 bytes,
// at most 150 cookies and 8190 bytes of Cookie header sent with a request,
// at most 50 cookies taken from one reply), and at most 50 cookies kept for
// one domain. Past a bound the oldest go first: the store forgets a
// domain's oldest cookie, a request leaves out its oldest ones.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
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
    static constexpr std::size_t kMostCookieBytes = 4096;          // name and value of one cookie
    static constexpr std::size_t kMostCookiesPerDomain = 50;       // kept for one domain
    static constexpr std::size_t kMostCookiesPerRequest = 150;     // sent with one request
    // The whole line "Cookie: ..." sent, so that with its CRLF it fits a server's 8 KiB line.
    static constexpr std::size_t kMostCookieHeaderBytes = 8190;

    static HTTPCookieStore& sharedHTTPCookieStorage();

    // The unexpired cookies, oldest first.
    std::vector<HTTPCookie> cookies();
    // The unexpired cookies that go with a request for this https URL, oldest first.
    std::vector<HTTPCookie> cookiesForURL(const std::string& url);
    // Adds the cookie, replacing one of the same name, domain and path (which
    // keeps its age); a domain's oldest go past kMostCookiesPerDomain. A
    // cookie longer than kMostCookieBytes is not taken.
    void setCookie(const HTTPCookie& cookie);
    void deleteCookie(const HTTPCookie& cookie);
    void deleteAllCookies();

    // The host and path of an https URL as cookies see them ("/" when it has none).
    static std::pair<std::string, std::string> hostAndPathOfURL(const std::string& url);
    // The value of the Cookie header for these cookies (oldest first), in
    // their order: the newest that fit within kMostCookiesPerRequest and
    // kMostCookieHeaderBytes; "" when none does.
    static std::string cookieHeader(const std::vector<HTTPCookie>& cookies);

private:
    HTTPCookieStore() = default;
    void* jar();   // the CURL* holding the cookies; null without the library
    // The jar's unexpired cookies, oldest first; ages of cookies gone are forgotten. Under lock_.
    std::vector<HTTPCookie> keptCookies();
    void putInJar(const HTTPCookie& cookie);   // under lock_

    std::mutex lock_;
    void* jar_ = nullptr;
    // When each kept cookie came (by name, domain and path, as the engine
    // tells cookies apart): a count that only grows.
    std::unordered_map<std::string, std::uint64_t> ages_;
    std::uint64_t lastAge_ = 0;
};
