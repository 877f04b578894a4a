#pragma once
// A small HTTP client for form POSTs to the service (notes, notebook pages,
// the statistics report): one request run synchronously on the calling
// thread over HTTPS, with a time limit on progress (no byte sent or received
// for timeOutSeconds), cancellable from another thread. PZFormDataRequest
// builds a multipart form body from named values and files.
//
// Every failure ends in error() (the first one wins) and isFinished(). An HTTP
// error status is a failure too: 401 gives code 3 once the authentication
// step found no way in, any other status of 400 or more gives code 8; the
// reply body stays readable.
//
// It also carries cookies (the shared cookie store, HTTPCookieStore, is
// libcurl's engine), HTTP authentication (Basic and Digest, libcurl's;
// credentials asked of the delegate on a 401 and kept for the session or in
// the secret store), progress receivers fed from libcurl's progress
// callback, and download to a file (a temporary file in the same folder,
// renamed over the destination only when the whole reply arrived). The
// delegate and the progress receivers are told on the main thread.
//
// Properties may be read and set from another thread while the request
// runs; each access takes the request's lock. Peer and host verification
// are always on; redirects are not followed.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/Error.hpp"
#include "sync/HTTPCookieStore.hpp"

class HTTPConnection;
class PZHTTPRequest;
namespace platform {
class ProgressView;
}

inline constexpr const char* PZHTTPRequestErrorDomain = "com.Your-Company.Your-Product.NetworkError.";
// In a connection failure's user info: true when the peer's certificate was not believed.
inline constexpr const char* PZCertificateRejectedKey = "PZCertificateRejected";

enum PZHTTPRequestErrorType : long {
    ConnectionFailureErrorType = 1,
    RequestTimedOutErrorType = 2,
    AuthenticationErrorType = 3,
    RequestCancelledErrorType = 4,
    UnableToCreateRequestErrorType = 5,
    InternalErrorWhileBuildingRequestType = 6,
    InternalErrorWhileApplyingCredentialsType = 7,
    ServerErrorStatusErrorType = 8,
};

// User name, password and the account domain (for schemes that need one).
struct PZHTTPCredentials {
    std::string username;
    std::string password;
    std::string domain;
    bool operator==(const PZHTTPCredentials&) const = default;
};

// What a server's challenge asked for: the scheme ("Basic" or "Digest"), its
// realm, and the origin ("https://host:port") that asked.
struct PZHTTPAuthentication {
    std::string scheme;
    std::string realm;
    std::string origin;
    bool operator==(const PZHTTPAuthentication&) const = default;
};

// Told of the end of a request on the main thread (by the request's
// didFinishSelector and didFailSelector, which call these by default).
class PZHTTPRequestDelegate {
public:
    virtual ~PZHTTPRequestDelegate() = default;
    virtual void requestFinished(PZHTTPRequest&) {}
    virtual void requestFailed(PZHTTPRequest&) {}
    // A delegate that answers it is asked for credentials after a 401 that
    // no known credentials get past; it sets username and password (or not)
    // and calls retryWithAuthentication, or cancels the request.
    virtual bool answersAuthorizationNeededForRequest() const { return false; }
    virtual void authorizationNeededForRequest(PZHTTPRequest&) {}
};

// A receiver of a request's progress, told on the main thread. A receiver
// that counts gets sizes and byte counts; any other gets the part done
// (0 to 1) through setProgress.
class PZHTTPProgressDelegate {
public:
    virtual ~PZHTTPProgressDelegate() = default;
    virtual bool countsBytes() const { return false; }
    virtual void incrementUploadSizeBy(std::int64_t) {}
    virtual void incrementDownloadSizeBy(std::int64_t) {}
    virtual void incrementUploadProgressBy(std::uint64_t) {}
    virtual void incrementDownloadProgressBy(std::uint64_t) {}
    virtual void decrementUploadProgressBy(std::uint64_t) {}
    virtual void setProgress(double) {}
    virtual bool answersSetMaxValue() const { return false; }
    virtual void setMaxValue(double) {}
};

// A progress bar of the view toolkit as a progress receiver.
class PZProgressViewReceiver : public PZHTTPProgressDelegate {
public:
    explicit PZProgressViewReceiver(std::weak_ptr<platform::ProgressView> view) : view_(std::move(view)) {}
    void setProgress(double progress) override;

private:
    std::weak_ptr<platform::ProgressView> view_;
};

class PZHTTPRequest : public std::enable_shared_from_this<PZHTTPRequest> {
public:
    using Selector = std::function<void(PZHTTPRequestDelegate&, PZHTTPRequest&)>;

    explicit PZHTTPRequest(std::string url);   // initWithURL
    virtual ~PZHTTPRequest();
    PZHTTPRequest(const PZHTTPRequest&) = delete;
    PZHTTPRequest& operator=(const PZHTTPRequest&) = delete;

    const std::string& url() const { return url_; }
    std::string requestMethod() const;
    void setRequestMethod(const std::string& method);
    // A second value for the same name replaces the first.
    void addRequestHeader(const std::string& name, const std::string& value);
    std::vector<std::pair<std::string, std::string>> requestHeaders() const;
    // Keeps the body and its length, sets "Content-Length"; a non-empty body
    // turns any method but POST and PUT into POST.
    void setPostBody(const std::string& data);
    std::string postBody() const;
    std::uint64_t postLength() const;
    // Longest time without a byte sent or received; 0 or less: no limit. 10 s by default.
    double timeOutSeconds() const;
    void setTimeOutSeconds(double seconds);

    // ---- cookies ----
    // Cookies to send; with cookie persistence the store's cookies for the
    // URL are added at the start. Sent as one "Cookie" header, name=encodedValue.
    std::vector<HTTPCookie> requestCookies() const;
    void setRequestCookies(std::vector<HTTPCookie> cookies);
    // Take cookies from and keep the reply's cookies in the shared cookie store (on by default).
    bool useCookiePersistance() const;
    void setUseCookiePersistance(bool on);
    // The cookies the reply set.
    std::vector<HTTPCookie> responseCookies() const;

    // ---- authentication ----
    std::string username() const;
    void setUsername(const std::string& v);
    std::string password() const;
    void setPassword(const std::string& v);
    std::string domain() const;
    void setDomain(const std::string& v);
    // The credentials applied last (none before a challenge or after they were refused).
    std::optional<PZHTTPCredentials> requestCredentials() const;
    void setRequestCredentials(std::optional<PZHTTPCredentials> credentials);
    // Reuse the credentials an earlier request got past the same origin's challenge with (on by default).
    bool useSessionPersistance() const;
    void setUseSessionPersistance(bool on);
    // Keep accepted credentials in the secret store and look them up there (off by default).
    bool useKeychainPersistance() const;
    void setUseKeychainPersistance(bool on);
    // The realm of the last challenge.
    std::string authenticationRealm() const;
    // Called (from any thread) by the delegate asked for credentials, once it set username and password.
    void retryWithAuthentication();

    // ---- delegate, progress, download ----
    std::weak_ptr<PZHTTPRequestDelegate> delegate() const;
    void setDelegate(std::weak_ptr<PZHTTPRequestDelegate> delegate);
    // An empty selector tells the delegate nothing.
    void setDidFinishSelector(Selector selector);
    void setDidFailSelector(Selector selector);
    void setUploadProgressDelegate(std::weak_ptr<PZHTTPProgressDelegate> receiver);
    void setDownloadProgressDelegate(std::weak_ptr<PZHTTPProgressDelegate> receiver);
    // By bytes as they move (on by default) rather than once at the end.
    bool showAccurateProgress() const;
    void setShowAccurateProgress(bool on);
    // Announce the sizes to the receivers at the start (on by default).
    bool shouldResetProgressIndicators() const;
    void setShouldResetProgressIndicators(bool on);
    // A request this one works for: its cookies, headers and credentials are
    // used, the error is set on it too, and this one reports no progress.
    std::shared_ptr<PZHTTPRequest> mainRequest() const;
    void setMainRequest(std::shared_ptr<PZHTTPRequest> request);
    // The reply goes to this file instead of receivedData(); the file appears
    // (replacing one there) only when the whole reply arrived without error.
    std::string downloadDestinationPath() const;
    void setDownloadDestinationPath(const std::string& path);
    // The shared clock's time of the last byte moved (set at the start).
    double lastActivityTime() const;

    // Marks the body as built; subclasses build it first.
    virtual void buildPostBody();
    // Runs the whole exchange on the calling thread and returns when it is over.
    void start();
    // From any thread: ends the request with error 4 (unless it already failed).
    void cancel();
    bool isCancelled() const { return cancelled_.load(); }
    bool isFinished() const;

    // The reply body as UTF-8 text; none when nothing came or it is not UTF-8.
    std::optional<std::string> dataString() const;
    std::string receivedData() const;
    int responseStatusCode() const;
    std::vector<std::pair<std::string, std::string>> responseHeaders() const;
    std::uint64_t contentLength() const;
    std::uint64_t totalBytesRead() const;
    // The error that ended the request; an empty error on success.
    platform::Error error() const;
    // Whether none of the request reached the peer in the last start(): it
    // never went out, or every connection failed before any of it was
    // written (HTTPConnection::requestNeverSent).
    bool requestNeverSent() const { return !requestSent_.load(); }

    // ---- class-wide ----
    // Credentials and the challenge they answered, reused by later requests
    // to the same origin (with session persistence).
    static void setSessionCredentials(const std::optional<PZHTTPCredentials>& credentials);
    static std::optional<PZHTTPCredentials> sessionCredentials();
    static void setSessionAuthentication(const std::optional<PZHTTPAuthentication>& authentication);
    static std::optional<PZHTTPAuthentication> sessionAuthentication();
    // The cookies of the first reply that set any (with cookie persistence).
    static std::vector<HTTPCookie> sessionCookies();
    static void setSessionCookies(std::vector<HTTPCookie> cookies);
    // Drops the session credentials and authentication, and the session
    // cookies (from the shared store too).
    static void clearSession();
    // Credentials kept in the secret store, one entry per protocol, host, port and realm.
    static bool saveCredentials(const PZHTTPCredentials& credentials, const std::string& host, int port,
                                const std::string& protocol, const std::string& realm);
    static std::optional<PZHTTPCredentials> savedCredentials(const std::string& host, int port,
                                                             const std::string& protocol, const std::string& realm);
    static void removeCredentials(const std::string& host, int port, const std::string& protocol,
                                  const std::string& realm);
    // Tells a receiver the part done, on the main thread, one report at a time.
    static void setProgress(double progress, std::weak_ptr<PZHTTPProgressDelegate> indicator);

protected:
    bool haveBuiltPostBody() const;
    // Stores the error (on the main request too) unless one is set already;
    // the request is complete; the delegate is told.
    // `certificateRejected`: the peer's certificate was refused (PZCertificateRejectedKey in the error).
    void failWithError(long code, const std::string& description, const std::string& underlying = "",
                       bool certificateRejected = false);

    mutable std::mutex lock_;

private:
    struct Attempt;
    enum class Challenge { Retry, Stop };

    void setPostBodyLocked(const std::string& data);
    // Keeps a progress receiver; one that answers it is told its maximum, 1.
    void setReceiver(std::weak_ptr<PZHTTPProgressDelegate>& slot, std::weak_ptr<PZHTTPProgressDelegate> receiver);
    // One exchange with these credentials; false when it ended in an error.
    bool loadRequest(Attempt& attempt);
    // After a 401: finds credentials or asks the delegate; Stop when the request ended.
    Challenge authenticationStep(Attempt& attempt);
    std::optional<PZHTTPCredentials> findCredentials(const PZHTTPAuthentication& authentication);
    // Asks the delegate on the main thread and waits for retryWithAuthentication;
    // false when the request ended (error 3, or cancelled).
    bool askDelegateForCredentials();
    void replyHeadersArrived(long status, const std::vector<std::pair<std::string, std::string>>& headers);
    bool bodyArrived(const char* data, std::size_t size);
    void keepReplyCookies(const std::vector<std::string>& cookieLines);
    // Renames the temporary file over the destination (keep) or removes it;
    // false when keeping failed (errno says why).
    bool finishDownload(bool keep);
    void announceSizes();
    void takeBackUploadProgress();
    // Reports what moved since the last report (sent: body bytes sent); at
    // the end also the one report of a request without accurate progress.
    void updateProgress(std::uint64_t sent, bool atEnd);
    void tellDelegate(bool finished);

    const std::string url_;
    std::string requestMethod_ = "GET";
    std::vector<std::pair<std::string, std::string>> requestHeaders_;
    std::string postBody_;
    std::uint64_t postLength_ = 0;
    double timeOutSeconds_ = 10.0;
    bool haveBuiltPostBody_ = false;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> requestSent_{false};   // see requestNeverSent()
    bool complete_ = false;
    std::shared_ptr<HTTPConnection> connection_;
    std::string receivedData_;
    int responseStatusCode_ = 0;
    std::vector<std::pair<std::string, std::string>> responseHeaders_;
    std::uint64_t contentLength_ = 0;
    std::uint64_t totalBytesRead_ = 0;
    platform::Error error_;

    std::vector<HTTPCookie> requestCookies_;
    std::vector<HTTPCookie> responseCookies_;
    bool useCookiePersistance_ = true;
    bool useSessionPersistance_ = true;
    bool useKeychainPersistance_ = false;
    std::string username_;
    std::string password_;
    std::string domain_;
    std::optional<PZHTTPCredentials> requestCredentials_;
    std::string authenticationRealm_;
    std::weak_ptr<PZHTTPRequestDelegate> delegate_;
    Selector didFinishSelector_;
    Selector didFailSelector_;
    std::weak_ptr<PZHTTPProgressDelegate> uploadProgressDelegate_;
    std::weak_ptr<PZHTTPProgressDelegate> downloadProgressDelegate_;
    bool showAccurateProgress_ = true;
    bool shouldResetProgressIndicators_ = true;
    std::shared_ptr<PZHTTPRequest> mainRequest_;
    std::string downloadDestinationPath_;
    double lastActivityTime_ = 0;

    // The reply under way (set up and read on the thread running start()).
    int downloadFile_ = -1;
    std::string downloadTemporaryPath_;
    bool replyIsChallenge_ = false;
    bool headersRead_ = false;
    std::uint64_t uploadReported_ = 0;
    std::uint64_t downloadReported_ = 0;
    bool progressReportedOnce_ = false;

    // The wait for the delegate's credentials: 1 waiting, 2 retried.
    std::mutex authLock_;
    std::condition_variable authCondition_;
    int authState_ = 1;
};

// A multipart form POST: values and files by name, in the order they were first set.
class PZFormDataRequest : public PZHTTPRequest {
public:
    explicit PZFormDataRequest(std::string url) : PZHTTPRequest(std::move(url)) {}

    // A missing value removes the name. Sets the method to POST.
    void setPostValue(const std::optional<std::string>& value, const std::string& key);
    // The file's bytes under its last path component; false (nothing set) when it cannot be read.
    bool setFile(const std::string& filePath, const std::string& key);
    // Bytes under the file name "file".
    void setData(const std::string& data, const std::string& key);

    // Builds the body when there is at least one value or file.
    void buildPostBody() override;

    std::vector<std::pair<std::string, std::string>> postData() const;
    // The boundary of the built body ("0xKhTmLbOuNdArY" unless a value holds it).
    std::string boundary() const;

    static constexpr const char* kBoundary = "0xKhTmLbOuNdArY";

    struct FileEntry {
        std::string data;
        std::string filename;
    };

private:
    std::vector<std::pair<std::string, std::string>> postData_;
    std::vector<std::pair<std::string, FileEntry>> fileData_;
    std::string boundary_ = kBoundary;
};
