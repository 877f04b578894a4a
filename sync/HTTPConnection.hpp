#pragma once
// One HTTPS exchange over libcurl (loaded on first use: sync/CurlLibrary),
// run on the calling thread: method, URL, headers and body out; status,
// headers and body back; SetupFailed with the reason when the library
// cannot be loaded. Peer and host verification are always on and only
// https URLs are accepted; redirects are not followed. The wait ends on
// the reply, on a failure, on the total time limit, on the no-progress
// limit (no byte sent or received), or as soon as cancel() is called from
// another thread or the cancel check answers yes.
//
// Time limits are real time (the steady clock), whatever the shared clock says.
//
// Optional parts for the form-request client: HTTP authentication (Basic or
// Digest, libcurl's), libcurl's cookie engine with a jar of the exchange's
// own (the cookies the final reply set, read afterwards), a receiver of the body
// instead of memory, and observers of each reply's headers and of the bytes
// moved. Observers and the receiver run on the calling thread.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class HTTPConnection {
public:
    // SetupFailed: the exchange cannot be made (no library); StreamSetupFailed:
    // it cannot be given its options; StartFailed: it cannot be started.
    enum class Outcome { Finished, ConnectionFailed, TimedOut, Cancelled, BadURL, SetupFailed, StreamSetupFailed, StartFailed };
    enum class AuthScheme { Basic, Digest };
    // The total bytes of the body received and sent so far (of the exchange, every reply counted).
    using ProgressObserver = std::function<void(std::uint64_t received, std::uint64_t sent)>;
    // A reply's status and header fields, once its header block is complete (also 1xx and 401 replies).
    using HeadersObserver = std::function<void(long status, const std::vector<std::pair<std::string, std::string>>& headers)>;
    // Takes a piece of the body; false stops the exchange (a connection failure).
    using BodyReceiver = std::function<bool(const char* data, std::size_t size)>;

    explicit HTTPConnection(std::string url);
    ~HTTPConnection();
    HTTPConnection(const HTTPConnection&) = delete;
    HTTPConnection& operator=(const HTTPConnection&) = delete;

    void setMethod(std::string method) { method_ = std::move(method); }
    // Header lines to send, in order; a name or value holding a line break is left out.
    void setHeaders(std::vector<std::pair<std::string, std::string>> headers) { headers_ = std::move(headers); }
    void setBody(std::string body) { body_ = std::move(body); }
    // Seconds for the whole exchange; 0 or less: no limit.
    void setTotalTimeout(double seconds) { totalTimeout_ = seconds; }
    // Longest time without a byte moving either way; 0 or less: no limit.
    void setIdleTimeout(double seconds) { idleTimeout_ = seconds; }
    // Polled while waiting (at least every 50 ms); yes ends the exchange as cancelled.
    void setCancelCheck(std::function<bool()> check) { cancelCheck_ = std::move(check); }
    // Sends the user name and password by this scheme (Digest answers the server's challenge first).
    void setCredentials(std::string username, std::string password, AuthScheme scheme) {
        username_ = std::move(username);
        password_ = std::move(password);
        authScheme_ = scheme;
        hasCredentials_ = true;
    }
    // libcurl's cookie engine on, with an empty jar of this exchange's own:
    // nothing is sent from it at first, and receivedCookieLines() tells what
    // the reply that ends the exchange set (a 401 challenge answered inside
    // the exchange sets none, and what it set is not sent with the answer).
    void setCookieEngine(bool on) { cookieEngine_ = on; }
    void setProgressObserver(ProgressObserver observer) { progressObserver_ = std::move(observer); }
    void setHeadersObserver(HeadersObserver observer) { headersObserver_ = std::move(observer); }
    // The body goes to the receiver rather than to responseBody().
    void setBodyReceiver(BodyReceiver receiver) { bodyReceiver_ = std::move(receiver); }

    // Runs the exchange on the calling thread and returns when it is over.
    Outcome perform();
    // Safe from any thread, before, during or after perform().
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }

    long statusCode() const { return status_; }
    // The last reply's header fields (names as sent), in order.
    const std::vector<std::pair<std::string, std::string>>& responseHeaders() const { return responseHeaders_; }
    const std::string& responseBody() const { return responseBody_; }
    // The body, moved out (a long reply is not copied): responseBody() is empty after.
    std::string takeResponseBody() { return std::exchange(responseBody_, std::string()); }
    // Storage for the next reply's body (emptied, its room kept): a caller
    // that reads reply after reply hands back the last one's, so that each
    // reply is not written into memory the system has to map anew.
    void useBodyStorage(std::string storage) {
        storage.clear();
        responseBody_ = std::move(storage);
    }
    // A readable reason for a failed outcome.
    const std::string& failureText() const { return failureText_; }
    // Whether the connection failed because the peer's certificate could not
    // be verified (an authority not trusted, a name that does not match, a
    // certificate out of date): the service was reached but not believed.
    bool certificateRejected() const { return certificateRejected_; }
    // Whether the exchange ended before any of the request could be
    // written: it never started (cancelled first, or not set up), or the
    // connection failed on the way to the peer (the host not found, the
    // connection refused or not made, the secure handshake failed, the
    // certificate rejected included). The peer got nothing of it.
    bool requestNeverSent() const { return requestNeverSent_; }
    std::uint64_t bytesSent() const { return bytesSent_; }
    // With the cookie engine on: the cookies the final reply set, in libcurl's
    // cookie-file form (one line a cookie), as the exchange ended.
    const std::vector<std::string>& receivedCookieLines() const { return receivedCookieLines_; }

    // The PEM file of the certificate authorities to trust instead of the
    // system's (tests trust their own authority); empty: the system's.
    static void setTrustedCertificatesFile(const std::string& path);
    static std::string trustedCertificatesFile();
    // An absolute URL as libcurl reads it; no host when it cannot be read.
    struct URLParts {
        std::string host;             // an IPv6 address in brackets
        std::string port;             // as written ("" when none)
        int portNumber = 0;           // the port, the scheme's own when none is written
        std::string path = "/";
        std::string user;             // user and password, percent escapes removed
        std::string password;
        std::string withoutUserInfo;  // the URL without user and password
    };
    static URLParts partsOfURL(const std::string& url);
    // The host name of an absolute URL ("" when it has none or cannot be read).
    static std::string hostOfURL(const std::string& url);
    // The host and port of an absolute URL as written after "//" ("host",
    // "host:8443", "[::1]:8443"), without user information; "" when it has
    // no host or cannot be read.
    static std::string authorityOfURL(const std::string& url);

    struct Transfer;   // progress bookkeeping shared with libcurl's callbacks

private:
    std::string url_;
    std::string method_ = "GET";
    std::vector<std::pair<std::string, std::string>> headers_;
    std::string body_;
    double totalTimeout_ = 0;
    double idleTimeout_ = 0;
    std::function<bool()> cancelCheck_;
    std::string username_;
    std::string password_;
    AuthScheme authScheme_ = AuthScheme::Basic;
    bool hasCredentials_ = false;
    bool cookieEngine_ = false;
    ProgressObserver progressObserver_;
    HeadersObserver headersObserver_;
    BodyReceiver bodyReceiver_;
    std::vector<std::string> receivedCookieLines_;

    std::atomic<bool> cancelled_{false};
    std::mutex wakeMutex_;      // guards multi_ against a cancel from another thread
    void* multi_ = nullptr;     // the running CURLM*, set only while perform() waits

    long status_ = 0;
    std::vector<std::pair<std::string, std::string>> responseHeaders_;
    std::string responseBody_;
    std::string failureText_;
    bool certificateRejected_ = false;
    bool requestNeverSent_ = false;
    std::uint64_t bytesSent_ = 0;
};
