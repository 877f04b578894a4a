/*
 * Keeps cookies in one libcurl handle and translates between its cookie-file lines and HTTPCookie
 * values. A change goes into the engine as a line through putInJar; a read goes through
 * keptCookies, which parses the engine's list, drops what has expired and sorts by the ages kept
 * beside the jar. cookies, setCookie and deleteAllCookies take lock_, which is not recursive, so
 * code that already holds it calls keptCookies instead of cookies. For a request, cookiesForURL
 * picks the matching cookies and cookieHeader joins them within the size and count bounds.
 */
#include "sync/HTTPCookieStore.hpp"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>

#include "sync/CurlLibrary.hpp"
#include "sync/HTTPConnection.hpp"

namespace {

// Empty fields are kept, since callers go by position: "a", tab, tab, "b" gives three fields, and
// an empty line gives one empty field.
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (;;) {
        std::size_t tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos) return fields;
        from = tab + 1;
    }
}

std::string lowered(std::string s) {
    // tolower is undefined for negative values, so a byte above 0x7F has to pass through unsigned
    // char.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool hasLineBreakOrTab(const std::string& s) { return s.find_first_of("\r\n\t") != std::string::npos; }

// Returns -1 for a character that is no hex digit; callers test for that before they use the
// value.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::int64_t secondsNow() { return static_cast<std::int64_t>(std::time(nullptr)); }

// An expiry of 0 marks a session cookie and never counts as expired; a cookie is already expired
// in the very second it names.
bool expiredAt(const HTTPCookie& cookie, std::int64_t now) { return cookie.expires != 0 && cookie.expires <= now; }

// What tells one kept cookie from another for the engine: name, domain (and
// whether it takes in subdomains) and path; none of them holds a tab.
std::string keyOf(const HTTPCookie& cookie) {
    // The leading dot keeps a host-only cookie apart from one of the same name that takes in
    // subdomains: each has its own age, although sameCookie calls them the same.
    return cookie.name + "\t" + (cookie.hostOnly ? "" : ".") + cookie.domain + "\t" + cookie.path;
}

}  // namespace

// ---- the cookie ----------------------------------------------------------------

std::optional<HTTPCookie> HTTPCookie::fromCookieFileLine(const std::string& text) {
    std::string line = text;
    HTTPCookie cookie;
    static const std::string httpOnlyMark = "#HttpOnly_";
    // This mark also begins with '#', so it has to be tested before the comment lines are turned
    // away.
    if (line.rfind(httpOnlyMark, 0) == 0) {
        cookie.httpOnly = true;
        line = line.substr(httpOnlyMark.size());
    } else if (!line.empty() && line[0] == '#') {
        return std::nullopt;
    }
    std::vector<std::string> fields = splitTabs(line);
    // splitTabs already yields an empty seventh field when the last tab is there; six fields mean
    // that the tab is missing too.
    if (fields.size() == 6) fields.emplace_back();   // an empty value
    if (fields.size() != 7 || fields[0].empty() || fields[5].empty()) return std::nullopt;
    cookie.domain = lowered(fields[0]);
    // The dot carries nothing that is lost here: the second field says whether subdomains are
    // included, and cookieFileLine writes the dot again from hostOnly.
    if (cookie.domain[0] == '.') cookie.domain.erase(0, 1);
    cookie.hostOnly = fields[1] != "TRUE";
    cookie.path = fields[2].empty() ? "/" : fields[2];
    cookie.secure = fields[3] == "TRUE";
    // Text that is no number gives 0, which makes the cookie a session cookie.
    cookie.expires = std::strtoll(fields[4].c_str(), nullptr, 10);
    cookie.name = fields[5];
    cookie.value = fields[6];
    return cookie;
}

std::string HTTPCookie::cookieFileLine() const {
    // Nothing is escaped here, so a tab or line break in a field would shift the columns;
    // setCookie refuses such cookies first.
    return std::string(httpOnly ? "#HttpOnly_" : "") + (hostOnly ? "" : ".") + domain + "\t" +
           (hostOnly ? "FALSE" : "TRUE") + "\t" + (path.empty() ? "/" : path) + "\t" + (secure ? "TRUE" : "FALSE") +
           "\t" + std::to_string(expires) + "\t" + name + "\t" + value;
}

bool HTTPCookie::matches(const std::string& hostText, const std::string& requestPath, std::int64_t now) const {
    if (expires != 0 && expires <= now) return false;
    const std::string host = lowered(hostText);
    bool domainOK = host == domain;
    if (!domainOK && !hostOnly && host.size() > domain.size())
        domainOK = host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
                   host[host.size() - domain.size() - 1] == '.';
    if (!domainOK) return false;
    // Both branches yield a temporary string, which the reference keeps alive until the function
    // returns.
    const std::string& cookiePath = path.empty() ? std::string("/") : path;
    if (requestPath == cookiePath) return true;
    // Equal paths have returned already, so a request path with this prefix is longer and the
    // index is in range. "/app" takes in "/app/x" but not "/apple".
    return requestPath.rfind(cookiePath, 0) == 0 &&
           (cookiePath.back() == '/' || requestPath[cookiePath.size()] == '/');
}

// ---- the value category --------------------------------------------------------------

std::string HTTPCookieValueEncodingAdditions::encodedValue(const HTTPCookie& cookie) {
    static const char* hex = "0123456789ABCDEF";
    const std::string& v = cookie.value;
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        auto c = static_cast<unsigned char>(v[i]);
        // Only '%' with two hex digits after it counts as an escape: "%41" stays as it is, while
        // the last character of "100%" becomes "%25".
        bool escapeStart = c == '%' && i + 2 < v.size() && hexValue(v[i + 1]) >= 0 && hexValue(v[i + 2]) >= 0;
        bool plain = c > 0x20 && c < 0x7F && c != '"' && c != ',' && c != ';' && c != '\\' && (c != '%' || escapeStart);
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::string HTTPCookieValueEncodingAdditions::decodedValue(const HTTPCookie& cookie) {
    const std::string& v = cookie.value;
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '%' && i + 2 < v.size() && hexValue(v[i + 1]) >= 0 && hexValue(v[i + 2]) >= 0) {
            out += static_cast<char>(hexValue(v[i + 1]) * 16 + hexValue(v[i + 2]));
            // Steps over the two digits; the loop's own increment passes the '%'.
            i += 2;
        } else {
            out += v[i] == '+' ? ' ' : v[i];
        }
    }
    return out;
}

// ---- the store -------------------------------------------------------------------------

HTTPCookieStore& HTTPCookieStore::sharedHTTPCookieStorage() {
    static HTTPCookieStore* store = new HTTPCookieStore;   // never freed: used until exit
    return *store;
}

void* HTTPCookieStore::jar() {
    // A failure is not remembered: while jar_ is null, each call tries to make the handle again.
    if (!jar_) {
        if (const CurlLibrary* curl = CurlLibrary::shared()) jar_ = curl->easy_init();
    }
    return jar_;
}

std::vector<HTTPCookie> HTTPCookieStore::keptCookies() {
    std::vector<HTTPCookie> all;
    CURL* handle = static_cast<CURL*>(jar());
    if (!handle) return all;
    const CurlLibrary* curl = CurlLibrary::shared();
    curl_slist* list = nullptr;
    // The returned list belongs to the caller, hence the slist_free_all once its lines are parsed.
    if (curl->easy_getinfo(handle, CURLINFO_COOKIELIST, &list) != CURLE_OK) return all;
    const std::int64_t now = secondsNow();
    for (curl_slist* c = list; c; c = c->next) {
        if (!c->data) continue;
        std::optional<HTTPCookie> cookie = HTTPCookie::fromCookieFileLine(c->data);
        // A deleted cookie stays in the jar as an expired one until the engine drops it.
        if (cookie && !expiredAt(*cookie, now)) all.push_back(std::move(*cookie));
    }
    curl->slist_free_all(list);
    // The engine's list is in its own order; the ages put it oldest first.
    std::unordered_map<std::string, std::uint64_t> ages;
    for (const HTTPCookie& cookie : all)
        if (auto age = ages_.find(keyOf(cookie)); age != ages_.end()) ages.insert(*age);
    // Only ages of cookies still in the jar survive, so the map cannot grow with expired ones, and
    // a cookie set again after its expiry counts as new.
    ages_ = std::move(ages);
    // A cookie without an age sorts as 0, before the others; the stable sort leaves such cookies
    // in the engine's order.
    std::stable_sort(all.begin(), all.end(), [&](const HTTPCookie& a, const HTTPCookie& b) {
        auto ageOf = [&](const HTTPCookie& c) {
            auto age = ages_.find(keyOf(c));
            return age == ages_.end() ? 0 : age->second;
        };
        return ageOf(a) < ageOf(b);
    });
    return all;
}

std::vector<HTTPCookie> HTTPCookieStore::cookies() {
    std::lock_guard<std::mutex> guard(lock_);
    return keptCookies();
}

std::vector<HTTPCookie> HTTPCookieStore::cookiesForURL(const std::string& url) {
    auto [host, path] = hostAndPathOfURL(url);
    std::vector<HTTPCookie> matching;
    if (host.empty()) return matching;
    const std::int64_t now = secondsNow();
    // cookies() returns copies and releases the lock, so matching runs unlocked and may move from
    // them.
    for (HTTPCookie& cookie : cookies())
        if (cookie.matches(host, path, now)) matching.push_back(std::move(cookie));
    return matching;
}

void HTTPCookieStore::putInJar(const HTTPCookie& cookie) {
    if (CURL* handle = static_cast<CURL*>(jar()))
        CurlLibrary::shared()->easy_setopt(handle, CURLOPT_COOKIELIST, cookie.cookieFileLine().c_str());
}

void HTTPCookieStore::setCookie(const HTTPCookie& cookie) {
    if (cookie.name.empty() || cookie.domain.empty() || hasLineBreakOrTab(cookie.name) ||
        hasLineBreakOrTab(cookie.value) || hasLineBreakOrTab(cookie.domain) || hasLineBreakOrTab(cookie.path) ||
        cookie.name.size() + cookie.value.size() > kMostCookieBytes)
        return;
    std::lock_guard<std::mutex> guard(lock_);
    if (!jar()) return;
    // Read before the new cookie goes in, so the list shows the jar as it was; this also prunes
    // ages_ before an age is looked up for the new cookie.
    std::vector<HTTPCookie> kept = keptCookies();
    putInJar(cookie);
    const std::string key = keyOf(cookie);
    // An expired cookie is how deletion arrives: the engine has it by now, and it needs neither an
    // age nor a place in the domain's count.
    if (expiredAt(cookie, secondsNow())) {
        ages_.erase(key);
        return;
    }
    // A new cookie is the youngest; one that replaces another keeps its age.
    if (ages_.emplace(key, lastAge_ + 1).second) ++lastAge_;
    // The domain's cookies, oldest first: past the bound the oldest go.
    std::erase_if(kept, [&](const HTTPCookie& c) { return c.domain != cookie.domain || keyOf(c) == key; });
    // kept no longer holds the cookie being set, hence the one added. With 50 others the count is
    // 51 and kept[0] goes; a replacement among 50 leaves 49 others and nothing goes.
    const std::size_t domainCount = kept.size() + 1;
    const std::size_t over = domainCount > kMostCookiesPerDomain ? domainCount - kMostCookiesPerDomain : 0;
    for (std::size_t i = 0; i < over; ++i) {
        HTTPCookie gone = kept[i];
        gone.expires = 1;
        putInJar(gone);
        ages_.erase(keyOf(gone));
    }
}

void HTTPCookieStore::deleteCookie(const HTTPCookie& cookie) {
    // The engine has no removal of one cookie: one of the same name, domain
    // and path that expired long ago takes its place.
    HTTPCookie gone = cookie;
    // Not 0, which would make it a session cookie; setCookie then takes its expired branch and
    // drops the age.
    gone.expires = 1;
    setCookie(gone);
}

void HTTPCookieStore::deleteAllCookies() {
    std::lock_guard<std::mutex> guard(lock_);
    ages_.clear();
    // "ALL" is libcurl's command to erase every cookie the handle holds.
    if (CURL* handle = static_cast<CURL*>(jar())) CurlLibrary::shared()->easy_setopt(handle, CURLOPT_COOKIELIST, "ALL");
}

std::pair<std::string, std::string> HTTPCookieStore::hostAndPathOfURL(const std::string& url) {
    HTTPConnection::URLParts parts = HTTPConnection::partsOfURL(url);
    // An unreadable URL gives an empty host, which cookiesForURL takes as no cookies.
    return {HTTPConnection::hostOfURL(url), parts.path};
}

std::string HTTPCookieStore::cookieHeader(const std::vector<HTTPCookie>& cookies) {
    // From the newest back: each cookie that still fits beside the newer ones goes.
    std::vector<std::string> pairs(cookies.size());
    std::size_t room = kMostCookieHeaderBytes - std::strlen("Cookie: ");
    std::size_t count = 0;
    for (std::size_t i = cookies.size(); i-- > 0 && count < kMostCookiesPerRequest;) {
        std::string pair = cookies[i].name + "=" + HTTPCookieValueEncodingAdditions::encodedValue(cookies[i]);
        const std::size_t cost = pair.size() + (count > 0 ? 2 : 0);   // "; " between two
        // A pair too long for the remaining room is passed over, not the end of the search: a
        // shorter, older one may still fit.
        if (cost > room) continue;
        room -= cost;
        ++count;
        // Stored at the cookie's own index, so the header comes out oldest first although the
        // choice ran from the newest.
        pairs[i] = std::move(pair);
    }
    std::string header;
    // An empty slot is a cookie left out; a chosen pair holds at least its '='.
    for (const std::string& pair : pairs)
        if (!pair.empty()) header += (header.empty() ? "" : "; ") + pair;
    return header;
}
