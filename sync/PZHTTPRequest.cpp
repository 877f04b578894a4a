#include "sync/PZHTTPRequest.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/Clock.hpp"
#include "platform/Control.hpp"
#include "platform/CryptoLibrary.hpp"
#include "platform/RunLoop.hpp"
#include "platform/SecretStore.hpp"
#include "shell/TextUtf8.hpp"
#include "sync/CurlLibrary.hpp"
#include "sync/HTTPConnection.hpp"

namespace {
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

template <typename Entry>
void setOrReplace(std::vector<std::pair<std::string, Entry>>& list, const std::string& key, Entry value) {
    for (auto& entry : list)
        if (entry.first == key) {
            entry.second = std::move(value);
            return;
        }
    list.emplace_back(key, std::move(value));
}

void setHeader(std::vector<std::pair<std::string, std::string>>& headers, const std::string& name,
               const std::string& value) {
    for (auto& header : headers)
        if (sameName(header.first, name)) {
            header.second = value;
            return;
        }
    headers.emplace_back(name, value);
}

std::string lowercased(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// ---- class-wide state ----

struct Session {
    std::mutex lock;
    std::optional<PZHTTPCredentials> credentials;
    std::optional<PZHTTPAuthentication> authentication;
    std::optional<std::vector<HTTPCookie>> cookies;
};
Session& session() {
    static Session* s = new Session;   // never freed: used until exit
    return *s;
}
// Serialises progress reports across requests.
std::recursive_mutex& progressLock() {
    static std::recursive_mutex* m = new std::recursive_mutex;
    return *m;
}

std::string originOf(const std::string& url) { return "https://" + HTTPConnection::authorityOfURL(url); }

// ---- authentication ----

// The challenge of a 401 reply: Digest when offered, else Basic; none when
// the reply offers neither.
std::optional<PZHTTPAuthentication> challengeOf(const std::vector<std::pair<std::string, std::string>>& headers,
                                                const std::string& url) {
    std::optional<PZHTTPAuthentication> basic, digest;
    for (const auto& [name, value] : headers) {
        if (!sameName(name, "WWW-Authenticate")) continue;
        std::size_t end = value.find_first_of(" \t");
        std::string scheme = lowercased(value.substr(0, end));
        PZHTTPAuthentication found;
        std::string lower = lowercased(value);
        if (std::size_t at = lower.find("realm=\""); at != std::string::npos) {
            std::size_t from = at + 7;
            std::size_t close = value.find('"', from);
            found.realm = value.substr(from, close == std::string::npos ? std::string::npos : close - from);
        }
        found.origin = originOf(url);
        if (scheme == "digest" && !digest) {
            found.scheme = "Digest";
            digest = found;
        } else if (scheme == "basic" && !basic) {
            found.scheme = "Basic";
            basic = found;
        }
    }
    return digest ? digest : basic;
}

// Whether the credentials can be sent by the scheme: no line breaks or NULs,
// and for Basic no ':' in the user name (it would end the name).
bool applicable(const PZHTTPCredentials& credentials, const std::string& scheme) {
    auto clean = [](const std::string& s) { return s.find_first_of(std::string("\r\n\0", 3)) == std::string::npos; };
    if (!clean(credentials.username) || !clean(credentials.password)) return false;
    if (scheme == "Basic" && credentials.username.find(':') != std::string::npos) return false;
    return scheme == "Basic" || scheme == "Digest";
}

HTTPConnection::AuthScheme schemeOf(const std::string& scheme) {
    return scheme == "Digest" ? HTTPConnection::AuthScheme::Digest : HTTPConnection::AuthScheme::Basic;
}

// The secret store's name of one kept credential: a digest of what it is kept
// for, so that any host and realm makes a valid name.
std::optional<std::string> credentialName(const std::string& host, int port, const std::string& protocol,
                                          const std::string& realm) {
    const platform::CryptoLibrary* crypto = platform::CryptoLibrary::shared();
    if (!crypto) return std::nullopt;
    std::string key = lowercased(protocol) + "\n" + lowercased(host) + "\n" + std::to_string(port) + "\n" + realm;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (crypto->digest(key.data(), key.size(), digest, &length, crypto->sha256(), nullptr) != 1) return std::nullopt;
    static const char* hex = "0123456789abcdef";
    std::string name = "HTTPCredentials-";
    for (unsigned int i = 0; i < length; ++i) {
        name += hex[digest[i] >> 4];
        name += hex[digest[i] & 0xF];
    }
    return name;
}

// "<length>:<text>" for the user name, password and domain.
std::string packCredentials(const PZHTTPCredentials& c) {
    std::string out;
    for (const std::string* part : {&c.username, &c.password, &c.domain}) out += std::to_string(part->size()) + ":" + *part;
    return out;
}
std::optional<PZHTTPCredentials> unpackCredentials(const std::string& text) {
    PZHTTPCredentials c;
    std::size_t at = 0;
    for (std::string* part : {&c.username, &c.password, &c.domain}) {
        std::size_t colon = text.find(':', at);
        if (colon == std::string::npos || colon == at) return std::nullopt;
        std::size_t length = 0;
        for (std::size_t i = at; i < colon; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(text[i])) || length > text.size()) return std::nullopt;
            length = length * 10 + static_cast<std::size_t>(text[i] - '0');
        }
        if (colon + 1 + length > text.size()) return std::nullopt;
        *part = text.substr(colon + 1, length);
        at = colon + 1 + length;
    }
    if (at != text.size()) return std::nullopt;
    return c;
}

void onMain(std::function<void()> work) {
    platform::RunLoop::main().performOnMain(std::move(work), platform::RunLoop::isMainThread());
}

// Tells a receiver that `count` more bytes moved: a counting one by the
// count, any other by the part done (none when that is not known: below 0).
void reportMoved(const std::weak_ptr<PZHTTPProgressDelegate>& receiver, bool upload, std::uint64_t count,
                 double fraction) {
    auto r = receiver.lock();
    if (!r) return;
    if (r->countsBytes()) {
        onMain([receiver, upload, count] {
            auto x = receiver.lock();
            if (x && upload) x->incrementUploadProgressBy(count);
            if (x && !upload) x->incrementDownloadProgressBy(count);
        });
    } else if (fraction >= 0) {
        PZHTTPRequest::setProgress(fraction, receiver);
    }
}

}  // namespace

// One exchange: what is sent, with which credentials, and what came back.
struct PZHTTPRequest::Attempt {
    std::string url;
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    double timeout = 0;
    std::optional<PZHTTPCredentials> credentials;   // sent with this exchange
    PZHTTPAuthentication authentication;            // the challenge they answer
    bool fromSession = false;
    bool delegateAnswered = false;                  // the delegate set username and password
    int status = 0;
};

void PZProgressViewReceiver::setProgress(double progress) {
    if (auto view = view_.lock()) view->setProgress(progress);
}

PZHTTPRequest::PZHTTPRequest(std::string url)
    : url_(std::move(url)),
      didFinishSelector_([](PZHTTPRequestDelegate& d, PZHTTPRequest& r) { d.requestFinished(r); }),
      didFailSelector_([](PZHTTPRequestDelegate& d, PZHTTPRequest& r) { d.requestFailed(r); }) {}
PZHTTPRequest::~PZHTTPRequest() {
    if (downloadFile_ >= 0) finishDownload(false);
}

std::string PZHTTPRequest::requestMethod() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requestMethod_;
}
void PZHTTPRequest::setRequestMethod(const std::string& method) {
    std::lock_guard<std::mutex> guard(lock_);
    requestMethod_ = method;
}

void PZHTTPRequest::addRequestHeader(const std::string& name, const std::string& value) {
    std::lock_guard<std::mutex> guard(lock_);
    setHeader(requestHeaders_, name, value);
}

std::vector<std::pair<std::string, std::string>> PZHTTPRequest::requestHeaders() const {
    std::lock_guard<std::mutex> guard(lock_);
    return requestHeaders_;
}

void PZHTTPRequest::setPostBodyLocked(const std::string& data) {
    postBody_ = data;
    postLength_ = data.size();
    setHeader(requestHeaders_, "Content-Length", std::to_string(postLength_));
    if (!data.empty() && requestMethod_ != "POST" && requestMethod_ != "PUT") requestMethod_ = "POST";
}

void PZHTTPRequest::setPostBody(const std::string& data) {
    std::lock_guard<std::mutex> guard(lock_);
    setPostBodyLocked(data);
}

// The plain properties: read and set under the request's lock.
#define PZ_LOCKED_PROPERTY(Type, getter, setter, field) \
    Type PZHTTPRequest::getter() const {                 \
        std::lock_guard<std::mutex> guard(lock_);        \
        return field;                                    \
    }                                                    \
    void PZHTTPRequest::setter(Type value) {             \
        std::lock_guard<std::mutex> guard(lock_);        \
        field = std::move(value);                        \
    }
PZ_LOCKED_PROPERTY(double, timeOutSeconds, setTimeOutSeconds, timeOutSeconds_)
PZ_LOCKED_PROPERTY(bool, useCookiePersistance, setUseCookiePersistance, useCookiePersistance_)
PZ_LOCKED_PROPERTY(bool, useSessionPersistance, setUseSessionPersistance, useSessionPersistance_)
PZ_LOCKED_PROPERTY(bool, useKeychainPersistance, setUseKeychainPersistance, useKeychainPersistance_)
PZ_LOCKED_PROPERTY(bool, showAccurateProgress, setShowAccurateProgress, showAccurateProgress_)
PZ_LOCKED_PROPERTY(bool, shouldResetProgressIndicators, setShouldResetProgressIndicators, shouldResetProgressIndicators_)
PZ_LOCKED_PROPERTY(std::vector<HTTPCookie>, requestCookies, setRequestCookies, requestCookies_)
PZ_LOCKED_PROPERTY(std::optional<PZHTTPCredentials>, requestCredentials, setRequestCredentials, requestCredentials_)
PZ_LOCKED_PROPERTY(std::weak_ptr<PZHTTPRequestDelegate>, delegate, setDelegate, delegate_)
PZ_LOCKED_PROPERTY(std::shared_ptr<PZHTTPRequest>, mainRequest, setMainRequest, mainRequest_)
#undef PZ_LOCKED_PROPERTY

#define PZ_LOCKED_TEXT(getter, setter, field)                    \
    std::string PZHTTPRequest::getter() const {                  \
        std::lock_guard<std::mutex> guard(lock_);                \
        return field;                                            \
    }                                                            \
    void PZHTTPRequest::setter(const std::string& value) {       \
        std::lock_guard<std::mutex> guard(lock_);                \
        field = value;                                           \
    }
PZ_LOCKED_TEXT(username, setUsername, username_)
PZ_LOCKED_TEXT(password, setPassword, password_)
PZ_LOCKED_TEXT(domain, setDomain, domain_)
PZ_LOCKED_TEXT(downloadDestinationPath, setDownloadDestinationPath, downloadDestinationPath_)
#undef PZ_LOCKED_TEXT

// Read-only properties: read under the request's lock.
using HeaderFields = std::vector<std::pair<std::string, std::string>>;
#define PZ_LOCKED_GETTER(Type, getter, field)     \
    Type PZHTTPRequest::getter() const {          \
        std::lock_guard<std::mutex> guard(lock_); \
        return field;                             \
    }
PZ_LOCKED_GETTER(std::string, postBody, postBody_)
PZ_LOCKED_GETTER(std::uint64_t, postLength, postLength_)
PZ_LOCKED_GETTER(std::vector<HTTPCookie>, responseCookies, responseCookies_)
PZ_LOCKED_GETTER(std::string, authenticationRealm, authenticationRealm_)
PZ_LOCKED_GETTER(double, lastActivityTime, lastActivityTime_)
PZ_LOCKED_GETTER(std::string, receivedData, receivedData_)
PZ_LOCKED_GETTER(int, responseStatusCode, responseStatusCode_)
PZ_LOCKED_GETTER(HeaderFields, responseHeaders, responseHeaders_)
PZ_LOCKED_GETTER(std::uint64_t, contentLength, contentLength_)
PZ_LOCKED_GETTER(std::uint64_t, totalBytesRead, totalBytesRead_)
PZ_LOCKED_GETTER(platform::Error, error, error_)
#undef PZ_LOCKED_GETTER

void PZHTTPRequest::setDidFinishSelector(Selector selector) {
    std::lock_guard<std::mutex> guard(lock_);
    didFinishSelector_ = std::move(selector);
}
void PZHTTPRequest::setDidFailSelector(Selector selector) {
    std::lock_guard<std::mutex> guard(lock_);
    didFailSelector_ = std::move(selector);
}

void PZHTTPRequest::setUploadProgressDelegate(std::weak_ptr<PZHTTPProgressDelegate> receiver) {
    setReceiver(uploadProgressDelegate_, std::move(receiver));
}
void PZHTTPRequest::setDownloadProgressDelegate(std::weak_ptr<PZHTTPProgressDelegate> receiver) {
    setReceiver(downloadProgressDelegate_, std::move(receiver));
}
void PZHTTPRequest::setReceiver(std::weak_ptr<PZHTTPProgressDelegate>& slot, std::weak_ptr<PZHTTPProgressDelegate> receiver) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        slot = receiver;
    }
    if (auto r = receiver.lock(); r && r->answersSetMaxValue())
        onMain([receiver] {
            if (auto r = receiver.lock()) r->setMaxValue(1.0);
        });
}

void PZHTTPRequest::buildPostBody() {
    std::lock_guard<std::mutex> guard(lock_);
    haveBuiltPostBody_ = true;
}
bool PZHTTPRequest::haveBuiltPostBody() const {
    std::lock_guard<std::mutex> guard(lock_);
    return haveBuiltPostBody_;
}

bool PZHTTPRequest::isFinished() const {
    std::lock_guard<std::mutex> guard(lock_);
    return complete_;
}

// ---- the end: errors and the delegate ---------------------------------------------

void PZHTTPRequest::failWithError(long code, const std::string& description, const std::string& underlying,
                                  bool certificateRejected) {
    platform::Dictionary info;
    if (!underlying.empty()) info["NSUnderlyingError"] = platform::Value(underlying);
    if (certificateRejected) info[PZCertificateRejectedKey] = platform::Value(true);
    platform::Error error(PZHTTPRequestErrorDomain, code, description, std::move(info));
    std::shared_ptr<PZHTTPRequest> main;
    {
        std::lock_guard<std::mutex> guard(lock_);
        complete_ = true;
        if (error_) return;
        error_ = error;
        main = mainRequest_;
    }
    if (main && main.get() != this) {
        std::lock_guard<std::mutex> guard(main->lock_);
        if (!main->error_) main->error_ = error;
    }
    tellDelegate(false);
}

void PZHTTPRequest::tellDelegate(bool finished) {
    std::weak_ptr<PZHTTPRequestDelegate> delegate;
    Selector selector;
    {
        std::lock_guard<std::mutex> guard(lock_);
        delegate = delegate_;
        selector = finished ? didFinishSelector_ : didFailSelector_;
    }
    if (!selector || delegate.expired() || (finished && cancelled_.load())) return;
    // A request owned by a shared pointer stays alive until it was told;
    // any other is told before this returns.
    if (std::shared_ptr<PZHTTPRequest> self = weak_from_this().lock()) {
        onMain([self, delegate, selector] {
            if (auto d = delegate.lock()) selector(*d, *self);
        });
    } else {
        platform::RunLoop::main().performOnMain(
            [this, delegate, selector] {
                if (auto d = delegate.lock()) selector(*d, *this);
            },
            true);
    }
}

void PZHTTPRequest::cancel() {
    failWithError(RequestCancelledErrorType, "The request was cancelled");
    cancelled_.store(true);
    std::shared_ptr<HTTPConnection> running;
    {
        std::lock_guard<std::mutex> guard(lock_);
        running = connection_;
        receivedData_.clear();
        responseHeaders_.clear();
    }
    if (running) running->cancel();
    // A wait for the delegate's credentials ends too.
    { std::lock_guard<std::mutex> guard(authLock_); }
    authCondition_.notify_all();
}

// ---- the exchange ---------------------------------------------------------------------

void PZHTTPRequest::start() {
    requestSent_.store(false);
    if (!haveBuiltPostBody()) buildPostBody();
    Attempt attempt;
    std::shared_ptr<PZHTTPRequest> main;
    std::string destination;
    bool persistCookies = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (cancelled_.load()) return;
        complete_ = false;
        receivedData_.clear();
        responseHeaders_.clear();
        responseCookies_.clear();
        responseStatusCode_ = 0;
        contentLength_ = 0;
        totalBytesRead_ = 0;
        lastActivityTime_ = platform::Clock::shared().now();
        main = mainRequest_ == nullptr || mainRequest_.get() == this ? nullptr : mainRequest_;
        destination = downloadDestinationPath_;
        persistCookies = useCookiePersistance_;
        attempt.method = requestMethod_;
        attempt.body = postBody_;
        attempt.timeout = timeOutSeconds_;
    }
    if (HTTPConnection::hostOfURL(url_).empty()) {
        failWithError(UnableToCreateRequestErrorType, "Unable to create request (bad url?)");
        return;
    }
    attempt.url = HTTPConnection::partsOfURL(url_).withoutUserInfo;

    // Credentials an earlier request got past this origin's challenge with.
    if (useSessionPersistance()) {
        std::lock_guard<std::mutex> guard(session().lock);
        Session& s = session();
        if (s.credentials && s.authentication && s.authentication->origin == originOf(url_)) {
            if (applicable(*s.credentials, s.authentication->scheme)) {
                attempt.credentials = s.credentials;
                attempt.authentication = *s.authentication;
                attempt.fromSession = true;
            } else {
                s.credentials.reset();
                s.authentication.reset();
            }
        }
    }

    // Cookies: the store's for this URL join the request's, then one header.
    if (persistCookies) {
        std::vector<HTTPCookie> stored = HTTPCookieStore::sharedHTTPCookieStorage().cookiesForURL(url_);
        std::lock_guard<std::mutex> guard(lock_);
        for (HTTPCookie& cookie : stored)
            if (std::none_of(requestCookies_.begin(), requestCookies_.end(),
                             [&](const HTTPCookie& c) { return c.sameCookie(cookie); }))
                requestCookies_.push_back(std::move(cookie));
    }
    std::vector<HTTPCookie> cookies = main ? main->requestCookies() : requestCookies();
    attempt.headers = main ? main->requestHeaders() : requestHeaders();
    // One header line of bounded length, whatever the store holds: the oldest are left out first.
    if (std::string header = HTTPCookieStore::cookieHeader(cookies); !header.empty()) {
        setHeader(attempt.headers, "Cookie", header);
        if (!main) addRequestHeader("Cookie", header);
    }

    // The download goes to a file of its own beside the destination.
    if (!destination.empty()) {
        std::filesystem::path target(destination);
        std::string temporary = (target.parent_path().empty() ? std::filesystem::path(".") : target.parent_path()) /
                                ("." + target.filename().string() + ".download-XXXXXX");
        std::vector<char> name(temporary.begin(), temporary.end());
        name.push_back('\0');
        int fd = ::mkstemp(name.data());
        if (fd < 0) {
            failWithError(InternalErrorWhileBuildingRequestType, "Unable to setup read stream",
                          "cannot write " + destination + ": " + std::strerror(errno));
            return;
        }
        downloadFile_ = fd;
        downloadTemporaryPath_ = name.data();
    }

    announceSizes();
    while (true) {
        if (!loadRequest(attempt)) {
            finishDownload(false);
            return;
        }
        if (attempt.status != 401) break;
        if (authenticationStep(attempt) == Challenge::Stop) {
            finishDownload(false);
            return;
        }
    }

    // The credentials got past the challenge: kept as asked.
    if (attempt.credentials) {
        if (useKeychainPersistance()) {
            saveCredentials(*attempt.credentials, HTTPConnection::hostOfURL(url_),
                            HTTPConnection::partsOfURL(url_).portNumber, "https", attempt.authentication.realm);
        }
        if (useSessionPersistance()) {
            setSessionCredentials(attempt.credentials);
            setSessionAuthentication(attempt.authentication);
        }
    }

    if (attempt.status >= 400) {
        finishDownload(false);
        failWithError(ServerErrorStatusErrorType, "The server answered with HTTP status " + std::to_string(attempt.status));
        return;
    }
    if (!finishDownload(true)) {
        failWithError(InternalErrorWhileBuildingRequestType, "Unable to setup read stream",
                      "cannot write " + destination + ": " + std::strerror(errno));
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> progress(progressLock());
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (error_) return;
            complete_ = true;
        }
        updateProgress(postLength(), true);
    }
    tellDelegate(true);
}

bool PZHTTPRequest::loadRequest(Attempt& attempt) {
    auto connection = std::make_shared<HTTPConnection>(attempt.url);
    connection->setMethod(attempt.method);
    connection->setHeaders(attempt.headers);
    connection->setBody(attempt.body);
    connection->setIdleTimeout(attempt.timeout);
    if (attempt.credentials)
        connection->setCredentials(attempt.credentials->username, attempt.credentials->password,
                                   schemeOf(attempt.authentication.scheme));
    // The engine reads the reply's cookies whether or not they are kept.
    connection->setCookieEngine(true);
    connection->setHeadersObserver([this](long status, const std::vector<std::pair<std::string, std::string>>& headers) {
        replyHeadersArrived(status, headers);
    });
    connection->setBodyReceiver([this](const char* data, std::size_t size) {
        if (!bodyArrived(data, size)) return false;
        updateProgress(0, false);   // the download's part, piece by piece
        return true;
    });
    connection->setProgressObserver([this](std::uint64_t, std::uint64_t sent) { updateProgress(sent, false); });
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (cancelled_.load()) return false;
        connection_ = connection;
        replyIsChallenge_ = false;
        headersRead_ = false;
        responseHeaders_.clear();
        receivedData_.clear();
        totalBytesRead_ = 0;
        if (shouldResetProgressIndicators_) contentLength_ = 0;
    }
    takeBackUploadProgress();

    HTTPConnection::Outcome outcome = connection->perform();
    if (!connection->requestNeverSent()) requestSent_.store(true);

    {
        std::lock_guard<std::mutex> guard(lock_);
        connection_.reset();
        if (!cancelled_.load()) {
            responseHeaders_ = connection->responseHeaders();
            responseStatusCode_ = static_cast<int>(connection->statusCode());
        }
        attempt.status = responseStatusCode_;
    }
    switch (outcome) {
        case HTTPConnection::Outcome::Finished:
            break;
        case HTTPConnection::Outcome::TimedOut:
            failWithError(RequestTimedOutErrorType, "The request timed out");
            return false;
        case HTTPConnection::Outcome::Cancelled:
            failWithError(RequestCancelledErrorType, "The request was cancelled");
            return false;
        case HTTPConnection::Outcome::BadURL:
            failWithError(UnableToCreateRequestErrorType, "Unable to create request (bad url?)", connection->failureText());
            return false;
        case HTTPConnection::Outcome::SetupFailed:
            failWithError(InternalErrorWhileBuildingRequestType, "Unable to create read stream", connection->failureText());
            return false;
        case HTTPConnection::Outcome::StreamSetupFailed:
            failWithError(InternalErrorWhileBuildingRequestType, "Unable to setup read stream", connection->failureText());
            return false;
        case HTTPConnection::Outcome::StartFailed:
            failWithError(InternalErrorWhileBuildingRequestType, "Unable to start HTTP connection",
                          connection->failureText());
            return false;
        case HTTPConnection::Outcome::ConnectionFailed:
            failWithError(ConnectionFailureErrorType, "A connection failure occurred", connection->failureText(),
                          connection->certificateRejected());
            return false;
    }
    if (cancelled_.load()) return false;
    if (attempt.status != 401) keepReplyCookies(connection->receivedCookieLines());
    return true;
}

void PZHTTPRequest::replyHeadersArrived(long status, const std::vector<std::pair<std::string, std::string>>& headers) {
    if (status < 200) return;   // 100 Continue: the reply follows
    std::uint64_t length = 0;
    bool hasLength = false;
    for (const auto& [name, value] : headers)
        if (sameName(name, "Content-Length")) {
            length = std::strtoull(value.c_str(), nullptr, 10);
            hasLength = true;
        }
    std::shared_ptr<PZHTTPRequest> main;
    std::weak_ptr<PZHTTPProgressDelegate> download;
    bool announce = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        responseHeaders_ = headers;
        responseStatusCode_ = static_cast<int>(status);
        replyIsChallenge_ = status == 401;
        headersRead_ = true;
        // A new reply (the one after a challenge) starts the body again.
        receivedData_.clear();
        totalBytesRead_ = 0;
        if (downloadFile_ >= 0) {
            [[maybe_unused]] int truncated = ::ftruncate(downloadFile_, 0);
            ::lseek(downloadFile_, 0, SEEK_SET);
        }
        if (replyIsChallenge_ || !hasLength) return;
        contentLength_ = length;
        main = mainRequest_ == nullptr || mainRequest_.get() == this ? nullptr : mainRequest_;
        download = downloadProgressDelegate_;
        announce = showAccurateProgress_ && shouldResetProgressIndicators_ && !mainRequest_;
    }
    if (main) {
        std::lock_guard<std::mutex> guard(main->lock_);
        main->contentLength_ = length;
    }
    auto receiver = download.lock();
    if (announce && receiver && receiver->countsBytes()) {
        std::lock_guard<std::recursive_mutex> progress(progressLock());
        onMain([download, length] {
            if (auto r = download.lock()) r->incrementDownloadSizeBy(static_cast<std::int64_t>(length));
        });
    }
}

bool PZHTTPRequest::bodyArrived(const char* data, std::size_t size) {
    std::lock_guard<std::mutex> guard(lock_);
    if (cancelled_.load()) return true;
    if (downloadFile_ >= 0) {
        for (std::size_t written = 0; written < size;) {
            ssize_t n = ::write(downloadFile_, data + written, size - written);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            written += static_cast<std::size_t>(n);
        }
    } else {
        receivedData_.append(data, size);
    }
    totalBytesRead_ += size;
    return true;
}

bool PZHTTPRequest::finishDownload(bool keep) {
    if (downloadFile_ < 0) return true;
    bool ok = keep && ::fsync(downloadFile_) == 0;
    ::close(downloadFile_);
    downloadFile_ = -1;
    std::string destination = downloadDestinationPath();
    if (ok) ok = std::rename(downloadTemporaryPath_.c_str(), destination.c_str()) == 0;
    if (!ok) {
        int kept = errno;
        ::unlink(downloadTemporaryPath_.c_str());
        errno = kept;
    }
    downloadTemporaryPath_.clear();
    return ok || !keep;
}

// ---- cookies ---------------------------------------------------------------------------

void PZHTTPRequest::keepReplyCookies(const std::vector<std::string>& cookieLines) {
    // What the engine kept of the reply: cookies, and cookies the reply ended (expired).
    std::vector<HTTPCookie> got, expired;
    const auto now = static_cast<std::int64_t>(std::time(nullptr));
    for (const std::string& line : cookieLines) {
        std::optional<HTTPCookie> cookie = HTTPCookie::fromCookieFileLine(line);
        if (!cookie) continue;
        (cookie->expires != 0 && cookie->expires <= now ? expired : got).push_back(std::move(*cookie));
    }
    // Names the reply set that the engine did not keep: cookies it ended (expired).
    std::vector<std::string> ended;
    bool persist = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        responseCookies_ = got;
        persist = useCookiePersistance_;
        for (const auto& [name, value] : responseHeaders_) {
            if (!sameName(name, "Set-Cookie")) continue;
            std::string cookieName = value.substr(0, value.find('='));
            cookieName.erase(cookieName.find_last_not_of(" \t") + 1);
            auto named = [&](const HTTPCookie& c) { return c.name == cookieName; };
            if (std::none_of(got.begin(), got.end(), named) && std::none_of(expired.begin(), expired.end(), named))
                ended.push_back(cookieName);
        }
    }
    if (!persist) return;
    HTTPCookieStore& store = HTTPCookieStore::sharedHTTPCookieStorage();
    if (!ended.empty())
        for (const HTTPCookie& kept : store.cookiesForURL(url_))
            if (std::find(ended.begin(), ended.end(), kept.name) != ended.end()) store.deleteCookie(kept);
    for (const HTTPCookie& cookie : expired) store.deleteCookie(cookie);
    for (const HTTPCookie& cookie : got) store.setCookie(cookie);
    if (!got.empty()) {
        std::lock_guard<std::mutex> guard(session().lock);
        if (!session().cookies) session().cookies = got;
    }
}

// ---- authentication ------------------------------------------------------------------------

PZHTTPRequest::Challenge PZHTTPRequest::authenticationStep(Attempt& attempt) {
    std::optional<PZHTTPAuthentication> challenge = challengeOf(responseHeaders(), url_);
    if (!challenge) {
        failWithError(InternalErrorWhileApplyingCredentialsType,
                      "Failed to get authentication object from response headers");
        return Challenge::Stop;
    }
    {
        std::lock_guard<std::mutex> guard(lock_);
        authenticationRealm_ = challenge->realm;
    }
    if (attempt.credentials) {
        // The credentials sent were refused.
        {
            std::lock_guard<std::mutex> guard(lock_);
            requestCredentials_.reset();
            lastActivityTime_ = 0;
        }
        if (attempt.fromSession) {
            setSessionCredentials(std::nullopt);
            setSessionAuthentication(std::nullopt);
        }
        attempt.credentials.reset();
        attempt.fromSession = false;
        if (!askDelegateForCredentials()) return Challenge::Stop;
        attempt.delegateAnswered = true;
    }
    std::optional<PZHTTPCredentials> credentials;
    if (attempt.delegateAnswered && !username().empty())
        credentials = PZHTTPCredentials{username(), password(), domain()};
    else
        credentials = findCredentials(*challenge);
    if (!credentials) {
        if (!askDelegateForCredentials()) return Challenge::Stop;
        attempt.delegateAnswered = true;
        if (username().empty()) {
            failWithError(AuthenticationErrorType, "Authentication needed");
            return Challenge::Stop;
        }
        credentials = PZHTTPCredentials{username(), password(), domain()};
    }
    // Basic and Digest take no account domain: it is kept, not sent.
    if (!applicable(*credentials, challenge->scheme)) {
        failWithError(InternalErrorWhileApplyingCredentialsType, "Failed to apply credentials to request");
        return Challenge::Stop;
    }
    attempt.credentials = credentials;
    attempt.authentication = *challenge;
    setRequestCredentials(credentials);
    return Challenge::Retry;
}

std::optional<PZHTTPCredentials> PZHTTPRequest::findCredentials(const PZHTTPAuthentication& authentication) {
    if (std::optional<PZHTTPCredentials> given = requestCredentials()) return given;
    HTTPConnection::URLParts parts = HTTPConnection::partsOfURL(url_);
    if (!parts.user.empty()) return PZHTTPCredentials{parts.user, parts.password, ""};
    std::shared_ptr<PZHTTPRequest> main = mainRequest();
    if (main && main.get() != this && !main->username().empty())
        return PZHTTPCredentials{main->username(), main->password(), main->domain()};
    if (!username().empty()) return PZHTTPCredentials{username(), password(), domain()};
    if (useKeychainPersistance())
        return savedCredentials(HTTPConnection::hostOfURL(url_), parts.portNumber, "https", authentication.realm);
    return std::nullopt;
}

bool PZHTTPRequest::askDelegateForCredentials() {
    std::shared_ptr<PZHTTPRequestDelegate> delegate = this->delegate().lock();
    if (!delegate || !delegate->answersAuthorizationNeededForRequest()) {
        failWithError(AuthenticationErrorType, "Authentication needed");
        return false;
    }
    {
        std::lock_guard<std::mutex> guard(authLock_);
        authState_ = 1;
    }
    std::weak_ptr<PZHTTPRequestDelegate> weakDelegate = delegate;
    delegate.reset();
    // A request owned by a shared pointer stays alive until it asked; any
    // other waits until the question was put.
    std::shared_ptr<PZHTTPRequest> self = weak_from_this().lock();
    auto ask = [this, self, weakDelegate] {
        if (auto d = weakDelegate.lock()) {
            d->authorizationNeededForRequest(*this);
        } else {
            std::lock_guard<std::mutex> guard(authLock_);
            authState_ = 3;   // the delegate went away: nobody will answer
        }
        authCondition_.notify_all();
    };
    const bool onMainThread = platform::RunLoop::isMainThread();
    platform::RunLoop::main().performOnMain(ask, onMainThread || !self);
    std::unique_lock<std::mutex> guard(authLock_);
    if (onMainThread) {
        // Nobody else can answer while this thread waits: the delegate answers during the question or not at all.
        if (authState_ != 2 && !cancelled_.load()) {
            guard.unlock();
            failWithError(AuthenticationErrorType, "Authentication needed");
            return false;
        }
    } else {
        authCondition_.wait(guard, [&] { return authState_ != 1 || cancelled_.load(); });
    }
    if (cancelled_.load()) return false;   // the cancel set the error
    if (authState_ != 2) {
        guard.unlock();
        failWithError(AuthenticationErrorType, "Authentication needed");
        return false;
    }
    return true;
}

void PZHTTPRequest::retryWithAuthentication() {
    {
        std::lock_guard<std::mutex> guard(authLock_);
        authState_ = 2;
    }
    authCondition_.notify_all();
}

// ---- progress -----------------------------------------------------------------------------

void PZHTTPRequest::announceSizes() {
    std::weak_ptr<PZHTTPProgressDelegate> upload, download;
    bool accurate = false;
    std::uint64_t length = 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (mainRequest_ || !shouldResetProgressIndicators_) return;
        upload = uploadProgressDelegate_;
        download = downloadProgressDelegate_;
        accurate = showAccurateProgress_;
        length = postLength_;
    }
    uploadReported_ = downloadReported_ = 0;
    progressReportedOnce_ = false;
    std::lock_guard<std::recursive_mutex> progress(progressLock());
    auto up = upload.lock();
    if (up && up->countsBytes()) {
        auto size = static_cast<std::int64_t>(accurate ? length : 1);
        onMain([upload, size] {
            if (auto r = upload.lock()) r->incrementUploadSizeBy(size);
        });
    }
    // Without accurate progress the download counts as one step.
    auto down = download.lock();
    if (!accurate && down && down->countsBytes())
        onMain([download] {
            if (auto r = download.lock()) r->incrementDownloadSizeBy(1);
        });
}

void PZHTTPRequest::takeBackUploadProgress() {
    std::weak_ptr<PZHTTPProgressDelegate> upload;
    {
        std::lock_guard<std::mutex> guard(lock_);
        upload = uploadProgressDelegate_;
    }
    std::uint64_t counted = std::exchange(uploadReported_, 0);
    downloadReported_ = 0;
    auto up = upload.lock();
    if (!up || counted == 0) return;
    std::lock_guard<std::recursive_mutex> progress(progressLock());
    if (up->countsBytes())
        onMain([upload, counted] {
            if (auto r = upload.lock()) r->decrementUploadProgressBy(counted);
        });
    else
        setProgress(0, upload);
}

void PZHTTPRequest::updateProgress(std::uint64_t sent, bool atEnd) {
    std::weak_ptr<PZHTTPProgressDelegate> upload, download;
    std::uint64_t length = 0, read = 0, expected = 0;
    bool headers = false, accurate = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (mainRequest_) return;
        lastActivityTime_ = platform::Clock::shared().now();
        upload = uploadProgressDelegate_;
        download = downloadProgressDelegate_;
        accurate = showAccurateProgress_;
        length = postLength_;
        read = totalBytesRead_;
        expected = contentLength_;
        headers = headersRead_ && !replyIsChallenge_;
    }
    std::lock_guard<std::recursive_mutex> progress(progressLock());
    if (!accurate) {
        // Once, at the end: one step each.
        if (!atEnd || progressReportedOnce_) return;
        progressReportedOnce_ = true;
        reportMoved(upload, true, 1, 1.0);
        reportMoved(download, false, 1, 1.0);
        return;
    }
    if (std::uint64_t done = std::min(sent, length); length > 0 && done > uploadReported_) {
        std::uint64_t growth = done - std::exchange(uploadReported_, done);
        reportMoved(upload, true, growth, static_cast<double>(done) / static_cast<double>(length));
    }
    if (headers && read > downloadReported_) {
        std::uint64_t growth = read - std::exchange(downloadReported_, read);
        reportMoved(download, false, growth,
                    expected > 0 ? std::min(1.0, static_cast<double>(read) / static_cast<double>(expected)) : -1);
    }
}

void PZHTTPRequest::setProgress(double progress, std::weak_ptr<PZHTTPProgressDelegate> indicator) {
    std::lock_guard<std::recursive_mutex> guard(progressLock());
    onMain([indicator, progress] {
        if (auto r = indicator.lock()) r->setProgress(progress);
    });
}

// ---- class-wide state ------------------------------------------------------------------------

void PZHTTPRequest::setSessionCredentials(const std::optional<PZHTTPCredentials>& credentials) {
    std::lock_guard<std::mutex> guard(session().lock);
    session().credentials = credentials;
}
std::optional<PZHTTPCredentials> PZHTTPRequest::sessionCredentials() {
    std::lock_guard<std::mutex> guard(session().lock);
    return session().credentials;
}
void PZHTTPRequest::setSessionAuthentication(const std::optional<PZHTTPAuthentication>& authentication) {
    std::lock_guard<std::mutex> guard(session().lock);
    session().authentication = authentication;
}
std::optional<PZHTTPAuthentication> PZHTTPRequest::sessionAuthentication() {
    std::lock_guard<std::mutex> guard(session().lock);
    return session().authentication;
}
std::vector<HTTPCookie> PZHTTPRequest::sessionCookies() {
    std::lock_guard<std::mutex> guard(session().lock);
    return session().cookies.value_or(std::vector<HTTPCookie>{});
}
void PZHTTPRequest::setSessionCookies(std::vector<HTTPCookie> cookies) {
    std::lock_guard<std::mutex> guard(session().lock);
    session().cookies = std::move(cookies);
}

void PZHTTPRequest::clearSession() {
    std::vector<HTTPCookie> cookies;
    {
        std::lock_guard<std::mutex> guard(session().lock);
        session().credentials.reset();
        session().authentication.reset();
        cookies = session().cookies.value_or(std::vector<HTTPCookie>{});
        session().cookies.reset();
    }
    // A cleared session sends its cookies no more.
    for (const HTTPCookie& cookie : cookies) HTTPCookieStore::sharedHTTPCookieStorage().deleteCookie(cookie);
}

bool PZHTTPRequest::saveCredentials(const PZHTTPCredentials& credentials, const std::string& host, int port,
                                    const std::string& protocol, const std::string& realm) {
    std::optional<std::string> name = credentialName(host, port, protocol, realm);
    return name && platform::SecretStore::set(*name, packCredentials(credentials));
}

std::optional<PZHTTPCredentials> PZHTTPRequest::savedCredentials(const std::string& host, int port,
                                                                 const std::string& protocol, const std::string& realm) {
    std::optional<std::string> name = credentialName(host, port, protocol, realm);
    if (!name) return std::nullopt;
    std::optional<std::string> packed = platform::SecretStore::get(*name);
    return packed ? unpackCredentials(*packed) : std::nullopt;
}

void PZHTTPRequest::removeCredentials(const std::string& host, int port, const std::string& protocol,
                                      const std::string& realm) {
    if (std::optional<std::string> name = credentialName(host, port, protocol, realm)) platform::SecretStore::remove(*name);
}

// ---- the reply ---------------------------------------------------------------------------------

std::optional<std::string> PZHTTPRequest::dataString() const {
    std::lock_guard<std::mutex> guard(lock_);
    if (receivedData_.empty() || !textutf8::isValid(receivedData_)) return std::nullopt;
    return receivedData_;
}

// ---- PZFormDataRequest ------------------------------------------------------

void PZFormDataRequest::setPostValue(const std::optional<std::string>& value, const std::string& key) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!value) {
            std::erase_if(postData_, [&](const auto& e) { return e.first == key; });
        } else {
            setOrReplace(postData_, key, *value);
        }
    }
    setRequestMethod("POST");
}

bool PZFormDataRequest::setFile(const std::string& filePath, const std::string& key) {
    std::ifstream in(filePath, std::ios::binary);
    if (!in) return false;
    std::stringstream bytes;
    bytes << in.rdbuf();
    std::size_t slash = filePath.find_last_of('/');
    std::string name = slash == std::string::npos ? filePath : filePath.substr(slash + 1);
    {
        std::lock_guard<std::mutex> guard(lock_);
        setOrReplace(fileData_, key, FileEntry{bytes.str(), name});
    }
    setRequestMethod("POST");
    return true;
}

void PZFormDataRequest::setData(const std::string& data, const std::string& key) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        setOrReplace(fileData_, key, FileEntry{data, "file"});
    }
    setRequestMethod("POST");
}

std::vector<std::pair<std::string, std::string>> PZFormDataRequest::postData() const {
    std::lock_guard<std::mutex> guard(lock_);
    return postData_;
}

std::string PZFormDataRequest::boundary() const {
    std::lock_guard<std::mutex> guard(lock_);
    return boundary_;
}

void PZFormDataRequest::buildPostBody() {
    std::unique_lock<std::mutex> guard(lock_);
    if (postData_.empty() && fileData_.empty()) {
        guard.unlock();
        PZHTTPRequest::buildPostBody();
        return;
    }
    // A boundary that no part holds: the fixed one, else the first free numbered form of it.
    auto holds = [&](const std::string& b) {
        for (const auto& [name, value] : postData_)
            if (name.find(b) != std::string::npos || value.find(b) != std::string::npos) return true;
        for (const auto& [name, file] : fileData_)
            if (name.find(b) != std::string::npos || file.filename.find(b) != std::string::npos ||
                file.data.find(b) != std::string::npos)
                return true;
        return false;
    };
    boundary_ = kBoundary;
    for (int n = 1; holds(boundary_); ++n) boundary_ = std::string(kBoundary) + "-" + std::to_string(n);

    const std::string separator = "\r\n--" + boundary_ + "\r\n";
    std::string body = "--" + boundary_ + "\r\n";
    for (std::size_t i = 0; i < postData_.size(); ++i) {
        body += "Content-Disposition: form-data; name=\"" + postData_[i].first + "\"\r\n\r\n";
        body += postData_[i].second;
        if (i + 1 < postData_.size() || !fileData_.empty()) body += separator;
    }
    for (std::size_t i = 0; i < fileData_.size(); ++i) {
        const auto& [name, file] = fileData_[i];
        body += "Content-Disposition: form-data; name=\"" + name + "\"; filename=\"" + file.filename + "\"\r\n";
        body += "Content-Type: application/octet-stream\r\n\r\n";
        body += file.data;
        if (i + 1 < fileData_.size()) body += separator;
    }
    body += "\r\n--" + boundary_ + "--\r\n";

    std::string contentType = "multipart/form-data; boundary=" + boundary_;
    guard.unlock();
    addRequestHeader("Content-Type", contentType);
    setPostBody(body);
    PZHTTPRequest::buildPostBody();
}
