#include "sync/HTTPConnection.hpp"

#include "platform/Thread.hpp"
#include "sync/CurlLibrary.hpp"


#include <algorithm>
#include <chrono>
#include <memory>

namespace {

std::mutex& trustLock() {
    static std::mutex m;
    return m;
}
std::string& trustFile() {
    static std::string* path = new std::string;
    return *path;
}

bool hasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

std::string trimmed(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return "";
    std::size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

}  // namespace

struct HTTPConnection::Transfer {
    HTTPConnection* owner = nullptr;
    CURL* easy = nullptr;
    std::string* body = nullptr;
    std::vector<std::pair<std::string, std::string>>* headers = nullptr;
    const BodyReceiver* bodyReceiver = nullptr;          // null: the body goes to `body`
    const HeadersObserver* headersObserver = nullptr;
    const ProgressObserver* progressObserver = nullptr;
    bool cookieEngine = false;
    bool bodySized = false;   // the body's room was made for the announced length
    Clock::time_point lastActivity = Clock::now();
    curl_off_t lastUp = 0;
    curl_off_t lastDown = 0;
};

namespace {

// The most room made at once for a reply's announced length; a longer one grows as it arrives.
constexpr curl_off_t kMostBodyReserved = 64 * 1024 * 1024;

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<HTTPConnection::Transfer*>(user);
    if (t->bodyReceiver) return (*t->bodyReceiver)(data, size * count) ? size * count : 0;
    if (!t->bodySized) {
        // A page of a long list is hundreds of kilobytes: made room for once,
        // not grown and copied again piece by piece.
        t->bodySized = true;
        curl_off_t length = -1;
        if (CurlLibrary::shared()->easy_getinfo(t->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK &&
            length > 0)
            t->body->reserve(t->body->size() + static_cast<std::size_t>(std::min(length, kMostBodyReserved)));
    }
    t->body->append(data, size * count);
    return size * count;
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<HTTPConnection::Transfer*>(user);
    auto* headers = t->headers;
    std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        headers->clear();   // a new reply (after 100 Continue or a challenge): only the last one counts
    } else if (std::size_t colon = line.find(':'); colon != std::string::npos) {
        headers->emplace_back(trimmed(line.substr(0, colon)), trimmed(line.substr(colon + 1)));
    } else if (trimmed(line).empty()) {
        const CurlLibrary* curl = CurlLibrary::shared();
        long status = 0;
        curl->easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
        if (t->headersObserver && *t->headersObserver) (*t->headersObserver)(status, *headers);
        // A 401 met inside the exchange (Digest's challenge) is not the reply:
        // what it set leaves the exchange's own jar before the answer goes
        // out, so only the reply that ends the exchange sets cookies, as when
        // the challenge came in an exchange of its own (Basic).
        if (status == 401 && t->cookieEngine) curl->easy_setopt(t->easy, CURLOPT_COOKIELIST, "ALL");
    }
    return size * count;
}

int onProgress(void* user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
    auto* t = static_cast<HTTPConnection::Transfer*>(user);
    if (dlnow != t->lastDown || ulnow != t->lastUp) {
        t->lastDown = dlnow;
        t->lastUp = ulnow;
        t->lastActivity = Clock::now();
        if (t->progressObserver && *t->progressObserver)
            (*t->progressObserver)(static_cast<std::uint64_t>(dlnow), static_cast<std::uint64_t>(ulnow));
    }
    return 0;
}

// The calling thread's multi handle, kept from one exchange to the next:
// its connection cache holds the connection a reply left open, so the next
// request to the same service on this thread goes out on it instead of
// opening a connection and making a TLS handshake again (a long list is
// fetched page by page). libcurl reuses a connection only for the same
// host, port and TLS settings, and checks that the peer has not closed it.
// A thread's exchanges run one at a time; one begun from inside another's
// callbacks gets a handle of its own.
class ThreadMulti {
public:
    ThreadMulti() = default;
    ThreadMulti(const ThreadMulti&) = delete;
    ThreadMulti& operator=(const ThreadMulti&) = delete;
    ~ThreadMulti() {
        if (held_) CurlLibrary::shared()->multi_cleanup(held_);
    }

    // A multi handle for one exchange (nullptr when none can be made); give it back with release().
    CURLM* take(const CurlLibrary* curl) {
        if (inUse_) return curl->multi_init();
        if (!held_) held_ = curl->multi_init();
        inUse_ = held_ != nullptr;
        return held_;
    }
    void release(const CurlLibrary* curl, CURLM* multi) {
        if (multi == held_)
            inUse_ = false;
        else if (multi)
            curl->multi_cleanup(multi);
    }

    static ThreadMulti& current() {
        thread_local ThreadMulti multi;
        return multi;
    }

private:
    CURLM* held_ = nullptr;
    bool inUse_ = false;
};

// The TLS sessions of every exchange of the process: a new connection to a
// service talked to before resumes its session (libcurl keeps only sessions
// of connections whose peer it verified, and offers one only to the same
// host and port with the same TLS settings), so the service does not send
// its certificates again to be parsed and checked again. Made once, kept
// for the process; libcurl takes the lock around every use.
CURLSH* sessionShare(const CurlLibrary* curl) {
    static std::mutex locks[CURL_LOCK_DATA_LAST];
    static CURLSH* const share = [curl]() -> CURLSH* {
        CURLSH* made = curl->share_init();
        if (!made) return nullptr;
        using Lock = void (*)(CURL*, curl_lock_data, curl_lock_access, void*);
        using Unlock = void (*)(CURL*, curl_lock_data, void*);
        const Lock lock = [](CURL*, curl_lock_data data, curl_lock_access, void*) { locks[data].lock(); };
        const Unlock unlock = [](CURL*, curl_lock_data data, void*) { locks[data].unlock(); };
        if (curl->share_setopt(made, CURLSHOPT_LOCKFUNC, lock) != CURLSHE_OK ||
            curl->share_setopt(made, CURLSHOPT_UNLOCKFUNC, unlock) != CURLSHE_OK ||
            curl->share_setopt(made, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) != CURLSHE_OK)
            return nullptr;
        return made;
    }();
    return share;
}

}  // namespace

HTTPConnection::HTTPConnection(std::string url) : url_(std::move(url)) {}
HTTPConnection::~HTTPConnection() = default;

void HTTPConnection::setTrustedCertificatesFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(trustLock());
    trustFile() = path;
}

std::string HTTPConnection::trustedCertificatesFile() {
    std::lock_guard<std::mutex> lock(trustLock());
    return trustFile();
}

HTTPConnection::URLParts HTTPConnection::partsOfURL(const std::string& url) {
    URLParts parts;
    parts.withoutUserInfo = url;
    const CurlLibrary* curl = CurlLibrary::shared();
    if (!curl) return parts;
    CURLU* u = curl->url();
    if (!u) return parts;
    auto get = [&](CURLUPart part, unsigned flags) {
        char* value = nullptr;
        std::string text;
        if (curl->url_get(u, part, &value, flags) == CURLUE_OK && value) {
            text = value;
            curl->free(value);
        }
        return text;
    };
    if (curl->url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        parts.host = get(CURLUPART_HOST, 0);
        parts.port = get(CURLUPART_PORT, 0);
        parts.portNumber = std::atoi(get(CURLUPART_PORT, CURLU_DEFAULT_PORT).c_str());
        if (std::string path = get(CURLUPART_PATH, 0); !path.empty()) parts.path = path;
        parts.user = get(CURLUPART_USER, CURLU_URLDECODE);
        parts.password = get(CURLUPART_PASSWORD, CURLU_URLDECODE);
        if (!parts.user.empty() || !parts.password.empty()) {
            curl->url_set(u, CURLUPART_USER, nullptr, 0);
            curl->url_set(u, CURLUPART_PASSWORD, nullptr, 0);
            if (std::string plain = get(CURLUPART_URL, 0); !plain.empty()) parts.withoutUserInfo = plain;
        }
    }
    curl->url_cleanup(u);
    if (parts.host.empty()) parts.port.clear();
    return parts;
}

std::string HTTPConnection::hostOfURL(const std::string& url) {
    std::string host = partsOfURL(url).host;
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return host;
}

std::string HTTPConnection::authorityOfURL(const std::string& url) {
    URLParts parts = partsOfURL(url);
    return parts.port.empty() ? parts.host : parts.host + ":" + parts.port;
}

void HTTPConnection::cancel() {
    cancelled_.store(true);
    std::lock_guard<std::mutex> lock(wakeMutex_);
    // multi_ is set only while a transfer runs, so the library is loaded then.
    if (multi_) CurlLibrary::shared()->multi_wakeup(static_cast<CURLM*>(multi_));
}

HTTPConnection::Outcome HTTPConnection::perform() {
    status_ = 0;
    responseHeaders_.clear();
    responseBody_.clear();
    failureText_.clear();
    certificateRejected_ = false;
    requestNeverSent_ = true;   // until the exchange runs
    bytesSent_ = 0;
    if (cancelled_.load() || (cancelCheck_ && cancelCheck_())) {
        failureText_ = "cancelled";
        return Outcome::Cancelled;
    }

    const CurlLibrary* curl = CurlLibrary::shared();
    if (!curl) {
        failureText_ = CurlLibrary::problem();
        return Outcome::SetupFailed;
    }
    // The multi handle outlives the easy one: the connection goes back to its cache when the easy one is done.
    auto releaseMulti = [curl](CURLM* m) { ThreadMulti::current().release(curl, m); };
    std::unique_ptr<CURLM, decltype(releaseMulti)> multi(ThreadMulti::current().take(curl), releaseMulti);
    std::unique_ptr<CURL, void (*)(CURL*)> easy(curl->easy_init(), curl->easy_cleanup);
    if (!easy || !multi) {
        failureText_ = "Unable to create the connection";
        return Outcome::SetupFailed;
    }
    CURL* e = easy.get();
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    Transfer transfer;
    transfer.owner = this;
    transfer.easy = e;
    transfer.body = &responseBody_;
    transfer.headers = &responseHeaders_;
    if (bodyReceiver_) transfer.bodyReceiver = &bodyReceiver_;
    transfer.headersObserver = &headersObserver_;
    transfer.progressObserver = &progressObserver_;
    transfer.cookieEngine = cookieEngine_;
    receivedCookieLines_.clear();

    bool ok = curl->easy_setopt(e, CURLOPT_URL, url_.c_str()) == CURLE_OK;
    if (!ok || curl->easy_setopt(e, CURLOPT_PROTOCOLS_STR, "https") != CURLE_OK) {
        failureText_ = "Unable to use the address";
        return Outcome::BadURL;
    }
    curl->easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer);
    curl->easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    if (CURLSH* share = sessionShare(curl)) curl->easy_setopt(e, CURLOPT_SHARE, share);
    // Options the exchange cannot do without: verification, callbacks, credentials, cookies.
    ok = curl->easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
         curl->easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
         curl->easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
         curl->easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody) == CURLE_OK &&
         curl->easy_setopt(e, CURLOPT_WRITEDATA, &transfer) == CURLE_OK &&
         curl->easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader) == CURLE_OK &&
         curl->easy_setopt(e, CURLOPT_HEADERDATA, &transfer) == CURLE_OK &&
         curl->easy_setopt(e, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
         curl->easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress) == CURLE_OK &&
         curl->easy_setopt(e, CURLOPT_XFERINFODATA, &transfer) == CURLE_OK;
    if (std::string ca = trustedCertificatesFile(); ok && !ca.empty())
        ok = curl->easy_setopt(e, CURLOPT_CAINFO, ca.c_str()) == CURLE_OK;
    if (ok && hasCredentials_)
        ok = curl->easy_setopt(e, CURLOPT_HTTPAUTH, authScheme_ == AuthScheme::Digest ? CURLAUTH_DIGEST : CURLAUTH_BASIC) ==
                 CURLE_OK &&
             curl->easy_setopt(e, CURLOPT_USERNAME, username_.c_str()) == CURLE_OK &&
             curl->easy_setopt(e, CURLOPT_PASSWORD, password_.c_str()) == CURLE_OK;
    if (ok && cookieEngine_) ok = curl->easy_setopt(e, CURLOPT_COOKIEFILE, "") == CURLE_OK;
    if (!ok) {
        failureText_ = errorBuffer[0] ? errorBuffer : "Unable to set the connection up";
        return Outcome::StreamSetupFailed;
    }
    if (totalTimeout_ > 0) curl->easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(totalTimeout_ * 1000.0));

    if (method_ == "GET") {
        curl->easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else if (method_ == "POST") {
        curl->easy_setopt(e, CURLOPT_POST, 1L);
    } else {
        curl->easy_setopt(e, CURLOPT_CUSTOMREQUEST, method_.c_str());
    }
    if (method_ != "GET" || !body_.empty()) {
        curl->easy_setopt(e, CURLOPT_POSTFIELDS, body_.data());
        curl->easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body_.size()));
    }

    curl_slist* headerList = nullptr;
    headerList = curl->slist_append(headerList, "Expect:");
    for (const auto& [name, value] : headers_) {
        if (name.empty() || hasLineBreak(name) || hasLineBreak(value)) continue;
        headerList = curl->slist_append(headerList, (name + ": " + value).c_str());
    }
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headerGuard(headerList, curl->slist_free_all);
    curl->easy_setopt(e, CURLOPT_HTTPHEADER, headerList);

    if (curl->multi_add_handle(multi.get(), e) != CURLM_OK) {
        failureText_ = "Unable to start the connection";
        return Outcome::StartFailed;
    }
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        multi_ = multi.get();
    }
    requestNeverSent_ = false;

    // From here the transfer takes what the service takes (up to its time
    // limit): what waits for the workers' own work to end does not wait for it.
    const platform::WorkerThread::WaitingOutside waiting;
    Outcome outcome = Outcome::Finished;
    CURLcode result = CURLE_OK;
    bool done = false;
    while (!done) {
        int running = 0;
        curl->multi_perform(multi.get(), &running);
        int left = 0;
        while (CURLMsg* m = curl->multi_info_read(multi.get(), &left)) {
            if (m->msg == CURLMSG_DONE) {
                result = m->data.result;
                done = true;
            }
        }
        if (done) break;
        // Every worker stopped (the process ending): a reply still awaited is not waited for.
        if (cancelled_.load() || (cancelCheck_ && cancelCheck_()) || platform::WorkerThread::stoppingAll()) {
            outcome = Outcome::Cancelled;
            failureText_ = "cancelled";
            break;
        }
        if (idleTimeout_ > 0 && secondsSince(transfer.lastActivity) > idleTimeout_) {
            outcome = Outcome::TimedOut;
            failureText_ = "no data moved within the time limit";
            break;
        }
        curl->multi_poll(multi.get(), nullptr, 0, 50, nullptr);
    }
    {
        std::lock_guard<std::mutex> lock(wakeMutex_);
        multi_ = nullptr;
    }

    curl_off_t uploaded = 0;
    if (curl->easy_getinfo(e, CURLINFO_SIZE_UPLOAD_T, &uploaded) == CURLE_OK && uploaded > 0)
        bytesSent_ = static_cast<std::uint64_t>(uploaded);
    long code = 0;
    curl->easy_getinfo(e, CURLINFO_RESPONSE_CODE, &code);
    status_ = code;
    if (cookieEngine_) {
        curl_slist* cookies = nullptr;
        if (curl->easy_getinfo(e, CURLINFO_COOKIELIST, &cookies) == CURLE_OK) {
            for (curl_slist* c = cookies; c; c = c->next)
                if (c->data) receivedCookieLines_.emplace_back(c->data);
            curl->slist_free_all(cookies);
        }
    }
    curl->multi_remove_handle(multi.get(), e);

    if (outcome != Outcome::Finished) return outcome;
    switch (result) {
        case CURLE_OK:
            return Outcome::Finished;
        case CURLE_OPERATION_TIMEDOUT:
            failureText_ = errorBuffer[0] ? errorBuffer : "the request timed out";
            return Outcome::TimedOut;
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            failureText_ = errorBuffer[0] ? errorBuffer : curl->easy_strerror(result);
            return Outcome::BadURL;
        default:
            failureText_ = errorBuffer[0] ? errorBuffer : curl->easy_strerror(result);
            certificateRejected_ = result == CURLE_PEER_FAILED_VERIFICATION;
            requestNeverSent_ = certificateRejected_ || result == CURLE_COULDNT_RESOLVE_PROXY ||
                                result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_CONNECT ||
                                result == CURLE_SSL_CONNECT_ERROR;
            return Outcome::ConnectionFailed;
    }
}
