// The local test service's plain HTTP routes: cookies set and echoed, Basic
// and Digest challenges, long replies and a reply cut off midway.

#include <httplib.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cctype>

#include "tests/support/LocalTestService.hpp"

namespace {

// Answers plain GET requests for the form-request client's tests, with replies computed from the
// query and headers alone, apart from the one user and password kept under the service's lock.
// addHTTPRoutes puts the handlers on the server. Each handler records its call before it answers,
// so a client holding a reply can already find the call through callsTo. The authentication routes
// fetch the user afresh for every request, and the byte routes generate their content piece by
// piece while it is being sent.
constexpr std::size_t kPiece = 16 * 1024;

std::string base64(const std::string& text) {
    // Four characters for every three bytes begun, and one more because EVP_EncodeBlock ends its
    // output with a NUL. "ab:c" has 4 bytes, so 9 are reserved, and the resize to the returned
    // length leaves the 8 of "YWI6Yw==".
    std::string out(4 * ((text.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// The name=value and name="value" pairs of a Digest authorization.
std::map<std::string, std::string> digestFields(const std::string& header) {
    std::map<std::string, std::string> fields;
    // Starts at the blank after the scheme word; a header without a blank gives an empty map.
    std::size_t at = header.find(' ');
    while (at != std::string::npos && at < header.size()) {
        while (at < header.size() && (header[at] == ' ' || header[at] == ',')) ++at;
        std::size_t eq = header.find('=', at);
        if (eq == std::string::npos) break;
        std::string name = header.substr(at, eq - at);
        std::string value;
        // A quoted value runs to the next quote, so commas inside it (a uri with "?x=1,2") stay in
        // the value. Without a closing quote the rest of the header is the value and the loop
        // ends.
        if (eq + 1 < header.size() && header[eq + 1] == '"') {
            std::size_t close = header.find('"', eq + 2);
            value = header.substr(eq + 2, close == std::string::npos ? std::string::npos : close - eq - 2);
            at = close == std::string::npos ? std::string::npos : close + 1;
        } else {
            // An unquoted value such as nc=00000001 ends at the comma, which the next round skips.
            std::size_t end = header.find(',', eq + 1);
            value = header.substr(eq + 1, end == std::string::npos ? std::string::npos : end - eq - 1);
            at = end;
        }
        fields[name] = value;
    }
    return fields;
}

}  // namespace

// 7 and 26 share no factor, so each run of 26 bytes holds every letter once, and index / 26 shifts
// the next run by one letter: indexes 0, 1, 2 give "aho", index 26 gives 'b'. A piece lost or
// repeated therefore shows up in a comparison. Being letters only, the bytes also fit in a cookie
// value.
char LocalTestService::byteAt(std::size_t index) { return static_cast<char>('a' + (index * 7 + index / 26) % 26); }

std::string LocalTestService::bytes(std::size_t size) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) out[i] = byteAt(i);
    return out;
}

void LocalTestService::setHTTPUser(const std::string& user, const std::string& password) {
    std::lock_guard<std::mutex> lock(mutex_);
    httpUser_ = user;
    httpPassword_ = password;
}

std::pair<std::string, std::string> LocalTestService::httpUser() const {
    // Returns copies, so a handler can go on using them after the lock is released.
    std::lock_guard<std::mutex> lock(mutex_);
    return {httpUser_, httpPassword_};
}

// Takes the lock itself, and the mutex is not recursive: call it without holding the lock.
void LocalTestService::record(Request request) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(std::move(request));
}

std::vector<LocalTestService::Request> LocalTestService::callsTo(const std::string& path) const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Request> found;
    for (const Request& r : calls_)
        if (r.path == path) found.push_back(r);
    return found;
}

void LocalTestService::addHTTPRoutes() {
    // The routes take this helper by value because they outlive addHTTPRoutes; it holds the
    // service's pointer, so the server must stop before the service goes away.
    auto recorded = [this](const httplib::Request& req) {
        Request r;
        r.httpMethod = req.method;
        r.path = req.path;
        for (const auto& [name, value] : req.headers) r.headers.emplace_back(name, value);
        record(r);
    };
    server_->Get("/cookies/set", [recorded](const httplib::Request& req, httplib::Response& res) {
        recorded(req);
        // The reply's headers are a multimap, so every emplace adds a further Set-Cookie line
        // instead of replacing the last one.
        for (std::size_t i = 0; i < req.get_param_value_count("c"); ++i)
            res.headers.emplace("Set-Cookie", req.get_param_value("c", i));
        res.set_content("set", "text/plain");
    });
    server_->Get("/cookies/many", [recorded](const httplib::Request& req, httplib::Response& res) {
        recorded(req);
        // All three parameters are needed, as stoul throws on an empty text. from=5, count=2,
        // size=3 sets c5=aho and c6=aho.
        const std::size_t from = std::stoul(req.get_param_value("from"));
        const std::size_t count = std::stoul(req.get_param_value("count"));
        const std::string value = bytes(std::stoul(req.get_param_value("size")));
        for (std::size_t i = from; i < from + count; ++i) {
            // Appended rather than "c" + ...: GCC 12 at -O2 reports an impossible
            // overlap in that operator+ (-Wrestrict), and the sync benchmark
            // builds this file without the tests' suppression.
            std::string cookie = "c";
            cookie.append(std::to_string(i)).append("=").append(value).append("; Path=/");
            res.headers.emplace("Set-Cookie", std::move(cookie));
        }
        res.set_content("set", "text/plain");
    });
    // Each name given under the parameter becomes a cookie "<name>=1; Path=/" of the reply.
    auto setNamedCookies = [](const httplib::Request& req, httplib::Response& res, const char* parameter) {
        for (std::size_t i = 0; i < req.get_param_value_count(parameter); ++i)
            res.headers.emplace("Set-Cookie", req.get_param_value(parameter, i) + "=1; Path=/");
    };
    server_->Get("/cookies/echo", [recorded](const httplib::Request& req, httplib::Response& res) {
        recorded(req);
        std::string body;
        // One line per header field, not per cookie: "a=1; b=2" sent in one Cookie header stays
        // one line. No Cookie header gives an empty body.
        auto [from, to] = req.headers.equal_range("Cookie");
        for (auto it = from; it != to; ++it) body += it->second + "\n";
        res.set_content(body, "text/plain");
    });
    server_->Get("/auth/basic", [this, recorded, setNamedCookies](const httplib::Request& req, httplib::Response& res) {
        recorded(req);
        auto [user, password] = httpUser();
        // The whole header is compared, scheme word included, so a missing header and wrong
        // credentials both end in the challenge below.
        if (req.get_header_value("Authorization") == "Basic " + base64(user + ":" + password)) {
            setNamedCookies(req, res, "welcomeCookie");
            res.set_content("welcome " + user, "text/plain");
            return;
        }
        setNamedCookies(req, res, "challengeCookie");
        res.status = 401;
        res.set_header("WWW-Authenticate", std::string("Basic realm=\"") + kBasicRealm + "\"");
        res.set_content("who are you?", "text/plain");
    });
    server_->Get("/auth/digest", [this, recorded, setNamedCookies](const httplib::Request& req, httplib::Response& res) {
        recorded(req);
        auto [user, password] = httpUser();
        // Depends on the port alone, so it is the same for every request to this service, and a
        // client may reuse it with a higher nc without a new challenge.
        const std::string nonce = md5Hex("nonce of " + std::to_string(port_));
        std::string authorization = req.get_header_value("Authorization");
        if (authorization.rfind("Digest ", 0) == 0) {
            auto f = digestFields(authorization);
            // The MD5 response with qop=auth: user, realm and password in one hash, HTTP method
            // and uri in another, both joined with the nonce and the client's own nc and cnonce. A
            // field the client left out reads as "" here.
            std::string ha1 = md5Hex(user + ":" + kDigestRealm + ":" + password);
            std::string ha2 = md5Hex(req.method + ":" + f["uri"]);
            std::string expected = md5Hex(ha1 + ":" + nonce + ":" + f["nc"] + ":" + f["cnonce"] + ":auth:" + ha2);
            // The uri must equal the request target with its query, so a client that hashes only
            // the path is challenged again.
            if (f["username"] == user && f["realm"] == kDigestRealm && f["nonce"] == nonce && f["qop"] == "auth" &&
                f["uri"] == req.target && f["response"] == expected) {
                setNamedCookies(req, res, "welcomeCookie");
                res.set_content("welcome " + user, "text/plain");
                return;
            }
        }
        setNamedCookies(req, res, "challengeCookie");
        res.status = 401;
        res.set_header("WWW-Authenticate", std::string("Digest realm=\"") + kDigestRealm + "\", qop=\"auth\", nonce=\"" +
                                               nonce + "\", algorithm=MD5");
        res.set_content("who are you?", "text/plain");
    });
    server_->Get("/auth/bearer", [recorded](const httplib::Request& req, httplib::Response& res) {
        recorded(req);
        res.status = 401;
        res.set_header("WWW-Authenticate", "Bearer realm=\"tokens\"");
    });
    server_->Get("/auth/bare", [recorded](const httplib::Request& req, httplib::Response& res) {
        recorded(req);
        res.status = 401;
    });
    // Makes the handler for both byte routes; `cut` is the only difference between them.
    auto sized = [recorded](bool cut) {
        return [recorded, cut](const httplib::Request& req, httplib::Response& res) {
            recorded(req);
            std::size_t size = std::stoul(req.has_param("size") ? req.get_param_value("size") : "0");
            // The full size is announced even when the reply is cut, which is how the client can
            // tell that bytes are missing.
            res.set_content_provider(size, "application/octet-stream",
                                     [size, cut](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                         // The server calls this again with the new offset until
                                         // the size is reached; false makes it give up the
                                         // connection. With size=40000 the cut route sends 16384
                                         // and 3616 bytes, then stops at 20000. The check must
                                         // come first, since at the half the piece would be empty
                                         // and the offset would no longer move.
                                         if (cut && offset >= size / 2) return false;   // the line drops
                                         std::size_t end = std::min(size, offset + kPiece);
                                         if (cut) end = std::min(end, size / 2);
                                         std::string piece(end - offset, '\0');
                                         for (std::size_t i = offset; i < end; ++i) piece[i - offset] = byteAt(i);
                                         return sink.write(piece.data(), piece.size());
                                     });
        };
    };
    server_->Get("/bytes", sized(false));
    server_->Get("/bytes/cut", sized(true));
}
