// The form-request client's cookies, authentication, progress receivers,
// downloads and delegate, against the local test service over HTTPS.

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "platform/Control.hpp"
#include "platform/SecretStore.hpp"
#include "sync/HTTPCookieStore.hpp"
#include "sync/PZHTTPRequest.hpp"
#include "tests/sync/SyncTestEnvironment.hpp"

namespace {

using Cookies = std::vector<HTTPCookie>;

// Records what it is told and on which thread.
class RecordingDelegate : public PZHTTPRequestDelegate {
public:
    void requestFinished(PZHTTPRequest&) override { note(finished); }
    void requestFailed(PZHTTPRequest& request) override {
        note(failed);
        failedCode = request.error().code();
    }
    bool answersAuthorizationNeededForRequest() const override { return static_cast<bool>(onAuthorization); }
    void authorizationNeededForRequest(PZHTTPRequest& request) override {
        note(asked);
        onAuthorization(request);
    }

    std::function<void(PZHTTPRequest&)> onAuthorization;
    std::atomic<int> finished{0}, failed{0}, asked{0}, offMainThread{0};
    std::atomic<long> failedCode{0};

private:
    void note(std::atomic<int>& counter) {
        if (!platform::RunLoop::isMainThread()) ++offMainThread;
        ++counter;
    }
};

// A receiver that counts bytes, checking it is told on the main thread.
class CountingReceiver : public PZHTTPProgressDelegate {
public:
    bool countsBytes() const override { return true; }
    void incrementUploadSizeBy(std::int64_t n) override { note(), uploadSize += n; }
    void incrementDownloadSizeBy(std::int64_t n) override { note(), downloadSize += n; }
    void incrementUploadProgressBy(std::uint64_t n) override { note(), uploaded += static_cast<std::int64_t>(n), ++reports; }
    void incrementDownloadProgressBy(std::uint64_t n) override {
        note(), downloaded += static_cast<std::int64_t>(n), ++reports;
    }
    void decrementUploadProgressBy(std::uint64_t n) override { note(), uploaded -= static_cast<std::int64_t>(n); }

    std::int64_t uploadSize = 0, downloadSize = 0, uploaded = 0, downloaded = 0;
    int reports = 0, offMainThread = 0;

private:
    void note() {
        if (!platform::RunLoop::isMainThread()) ++offMainThread;
    }
};

class HTTPRequestFeaturesTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        forgetSession();
        service().setHTTPUser("ann", "open sesame");
    }
    void TearDown() override {
        forgetSession();
        SyncTest::TearDown();
    }
    static void forgetSession() {
        PZHTTPRequest::clearSession();
        HTTPCookieStore::sharedHTTPCookieStorage().deleteAllCookies();
    }

    std::string url(const std::string& path) { return service().address() + path; }
    std::shared_ptr<PZHTTPRequest> request(const std::string& path) { return std::make_shared<PZHTTPRequest>(url(path)); }

    // Runs the request on a worker thread while this (main) thread runs the
    // run loop, until the request ended and the work it posted ran.
    void startOnWorker(const std::shared_ptr<PZHTTPRequest>& r) {
        std::atomic<bool> done{false};
        std::thread worker([&] {
            r->start();
            done = true;
        });
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return done.load(); }, 60));
        worker.join();
        runUntilIdle();
    }

    std::string echoedCookies(bool persistence = true, Cookies cookies = {}) {
        auto echo = request("/cookies/echo");
        echo->setUseCookiePersistance(persistence);
        echo->setRequestCookies(std::move(cookies));
        echo->start();
        EXPECT_FALSE(echo->error()) << echo->error().description();
        return echo->receivedData();
    }

    void setCookie(const std::string& setCookieText, bool persistence = true) {
        auto set = request("/cookies/set?c=" + percentEscaped(setCookieText));
        set->setUseCookiePersistance(persistence);
        set->start();
        ASSERT_FALSE(set->error()) << set->error().description();
        lastResponseCookies = set->responseCookies();
    }

    // Every byte as %XX: safe in a query whatever it holds.
    static std::string percentEscaped(const std::string& text) {
        std::string out;
        char escape[4];
        for (unsigned char c : text) {
            std::snprintf(escape, sizeof escape, "%%%02X", c);
            out += escape;
        }
        return out;
    }

    // Starts a request for `path` with a download-progress receiver on a worker.
    std::shared_ptr<PZHTTPRequest> downloadReportingTo(const std::string& path,
                                                      const std::shared_ptr<PZHTTPProgressDelegate>& receiver,
                                                      const std::function<void(PZHTTPRequest&)>& prepare = nullptr) {
        auto r = request(path);
        r->setDownloadProgressDelegate(receiver);
        if (prepare) prepare(*r);
        startOnWorker(r);
        return r;
    }

    std::vector<std::string> filesIn(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    Cookies lastResponseCookies;
};

// ---- cookies ------------------------------------------------------------------------------

TEST_F(HTTPRequestFeaturesTest, ACookieSetByAReplyGoesBackWithTheNextRequest) {
    setCookie("sid=abc123; Path=/");
    ASSERT_EQ(lastResponseCookies.size(), 1u);
    EXPECT_EQ(lastResponseCookies[0].name, "sid");
    EXPECT_EQ(lastResponseCookies[0].value, "abc123");
    EXPECT_EQ(lastResponseCookies[0].domain, "127.0.0.1");
    EXPECT_EQ(HTTPCookieStore::sharedHTTPCookieStorage().cookies(), lastResponseCookies);
    EXPECT_EQ(PZHTTPRequest::sessionCookies(), lastResponseCookies);

    auto echo = request("/cookies/echo");
    echo->start();
    EXPECT_EQ(echo->receivedData(), "sid=abc123\n");   // one Cookie header
    ASSERT_EQ(echo->requestCookies().size(), 1u);
    EXPECT_EQ(echo->requestCookies()[0].name, "sid");

    // A second cookie joins it; a new value replaces the old.
    setCookie("lang=nl");
    setCookie("sid=def456; Path=/");
    EXPECT_EQ(echoedCookies(), "sid=def456; lang=nl\n");
    // The session's list stays the first reply's.
    ASSERT_EQ(PZHTTPRequest::sessionCookies().size(), 1u);
    EXPECT_EQ(PZHTTPRequest::sessionCookies()[0].value, "abc123");
}

TEST_F(HTTPRequestFeaturesTest, WithoutCookiePersistanceNothingIsKeptOrTaken) {
    setCookie("sid=abc123", false);
    EXPECT_EQ(lastResponseCookies.size(), 1u);   // the reply's cookies are still read
    EXPECT_TRUE(HTTPCookieStore::sharedHTTPCookieStorage().cookies().empty());
    EXPECT_TRUE(PZHTTPRequest::sessionCookies().empty());

    setCookie("sid=abc123");
    EXPECT_EQ(echoedCookies(false), "");
    EXPECT_EQ(echoedCookies(true), "sid=abc123\n");
}

TEST_F(HTTPRequestFeaturesTest, CookiesTheServerEndsOrThatBelongElsewhereAreNotSent) {
    setCookie("sid=abc123; Path=/");
    setCookie("elsewhere=1; Path=/other");
    setCookie("short=1; Max-Age=3600");
    EXPECT_EQ(echoedCookies(), "sid=abc123; short=1\n");
    setCookie("sid=gone; Path=/; Expires=Thu, 01 Jan 1970 00:00:00 GMT");
    setCookie("short=1; Max-Age=0");
    EXPECT_EQ(echoedCookies(), "");
    ASSERT_EQ(HTTPCookieStore::sharedHTTPCookieStorage().cookies().size(), 1u);   // /other's only
}

// The names in a Cookie header value, in order.
std::vector<std::string> cookieNames(const std::string& header) {
    std::vector<std::string> names;
    for (std::size_t at = 0; at < header.size();) {
        std::size_t end = header.find("; ", at);
        std::string pair = header.substr(at, end == std::string::npos ? std::string::npos : end - at);
        names.push_back(pair.substr(0, pair.find('=')));
        at = end == std::string::npos ? header.size() : end + 2;
    }
    return names;
}

// "<prefix><from>" .. "<prefix><to - 1>"
std::vector<std::string> numberedNames(const std::string& prefix, std::size_t from, std::size_t to) {
    std::vector<std::string> names;
    for (std::size_t i = from; i < to; ++i) names.push_back(prefix + std::to_string(i));
    return names;
}

TEST_F(HTTPRequestFeaturesTest, AServiceThatSetsTooManyCookiesCannotStopLaterRequests) {
    // Replies of `perReply` cookies c0, c1, ... of `valueBytes` bytes each. The
    // store keeps the domain's newest 50; the next request sends the newest
    // that fit in one Cookie line of 8190 bytes.
    struct Case {
        std::size_t replies, perReply, valueBytes;
        std::size_t firstKept, firstSent;   // up to the last cookie set
    };
    for (const Case& c : {Case{3, 50, 1000, 100, 142},   // 150 of 1,000 bytes: 8 fit
                          Case{1, 50, 3000, 0, 48},      // 50 of 3,000 bytes: 2 fit
                          Case{4, 40, 10, 110, 110}}) {  // 160 small ones: the 50 kept all go
        SCOPED_TRACE(std::to_string(c.replies) + " replies of " + std::to_string(c.perReply) + " cookies of " +
                     std::to_string(c.valueBytes) + " bytes");
        forgetSession();
        for (std::size_t reply = 0; reply < c.replies; ++reply) {
            auto set = request("/cookies/many?from=" + std::to_string(reply * c.perReply) +
                               "&count=" + std::to_string(c.perReply) + "&size=" + std::to_string(c.valueBytes));
            set->start();
            ASSERT_FALSE(set->error()) << set->error().description();
            ASSERT_EQ(set->responseCookies().size(), c.perReply);
        }
        const std::size_t end = c.replies * c.perReply;
        std::vector<std::string> kept;
        for (const HTTPCookie& cookie : HTTPCookieStore::sharedHTTPCookieStorage().cookies()) kept.push_back(cookie.name);
        EXPECT_EQ(kept, numberedNames("c", c.firstKept, end));

        std::string sent = echoedCookies();
        ASSERT_FALSE(sent.empty());
        sent.pop_back();   // the echo's line break
        EXPECT_LE(std::string("Cookie: ").size() + sent.size(), 8190u);
        EXPECT_EQ(cookieNames(sent), numberedNames("c", c.firstSent, end));
    }
}

TEST_F(HTTPRequestFeaturesTest, TheCookieHeaderSendsTheNewestThatFit) {
    auto cookie = [](const std::string& name, const std::string& value) {
        HTTPCookie made;
        made.name = name;
        made.value = value;
        made.domain = "127.0.0.1";
        return made;
    };
    auto numbered = [&](std::size_t count, const std::string& value) {
        Cookies made;
        for (std::size_t i = 0; i < count; ++i) made.push_back(cookie("g" + std::to_string(i), value));
        return made;
    };
    struct Case {
        const char* what;
        Cookies given;   // oldest first
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"200 small ones: the newest 150", numbered(200, "x"), numberedNames("g", 50, 200)},
        {"10 of 2,000 bytes: the newest 4", numbered(10, std::string(2000, 'v')), numberedNames("g", 6, 10)},
        // 3,000 spaces are 9,000 bytes escaped: the newest cannot go, the older ones still do.
        {"one too long when escaped", {cookie("a", "1"), cookie("b", "2"), cookie("wide", std::string(3000, ' '))}, {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string sent = echoedCookies(false, c.given);
        ASSERT_FALSE(sent.empty());
        sent.pop_back();
        EXPECT_LE(std::string("Cookie: ").size() + sent.size(), 8190u);
        EXPECT_EQ(cookieNames(sent), c.sent);
    }
}

TEST_F(HTTPRequestFeaturesTest, RequestCookieValuesAreSentPercentEscaped) {
    HTTPCookie note;
    note.name = "note";
    note.value = "a b;c";
    note.domain = "127.0.0.1";
    HTTPCookie plain = note;
    plain.name = "plain";
    plain.value = "x1";
    auto echo = request("/cookies/echo");
    echo->setRequestCookies({note, plain});
    echo->start();
    auto headers = echo->requestHeaders();
    EXPECT_NE(std::find(headers.begin(), headers.end(),
                        std::make_pair(std::string("Cookie"), std::string("note=a%20b%3Bc; plain=x1"))),
              headers.end());
    // The service reads the value back whole.
    EXPECT_EQ(echo->receivedData(), "note=a b;c; plain=x1\n");
}

TEST_F(HTTPRequestFeaturesTest, CookieValueEncodingAndDecoding) {
    struct Case {
        std::string value, encoded, decoded;
    };
    for (const Case& c : {
             Case{"a b", "a%20b", "a b"},
             Case{"a%20b", "a%20b", "a b"},           // already escaped: left as it is
             Case{"100%", "100%25", "100%"},          // a '%' that starts no escape
             Case{"x\"y,z\\;", "x%22y%2Cz%5C%3B", "x\"y,z\\;"},
             Case{"\xC3\xBC", "%C3%BC", "\xC3\xBC"},  // UTF-8 bytes
             Case{"one+two", "one+two", "one two"},   // '+' reads as a space
             Case{"", "", ""},
         }) {
        SCOPED_TRACE(c.value);
        HTTPCookie cookie;
        cookie.value = c.value;
        EXPECT_EQ(HTTPCookieValueEncodingAdditions::encodedValue(cookie), c.encoded);
        EXPECT_EQ(HTTPCookieValueEncodingAdditions::decodedValue(cookie), c.decoded);
    }
}

TEST_F(HTTPRequestFeaturesTest, WhichCookiesGoWithARequest) {
    struct Case {
        std::string line, host, path;
        bool sent;
    };
    const std::int64_t now = 2000000000;
    for (const Case& c : {
             Case{"example.com\tFALSE\t/\tFALSE\t0\ta\t1", "example.com", "/x", true},
             Case{"example.com\tFALSE\t/\tFALSE\t0\ta\t1", "www.example.com", "/x", false},   // host only
             Case{".example.com\tTRUE\t/\tFALSE\t0\ta\t1", "www.example.com", "/x", true},
             Case{".example.com\tTRUE\t/\tFALSE\t0\ta\t1", "badexample.com", "/x", false},
             Case{"example.com\tFALSE\t/api\tFALSE\t0\ta\t1", "example.com", "/api/v1", true},
             Case{"example.com\tFALSE\t/api\tFALSE\t0\ta\t1", "example.com", "/apiary", false},
             Case{"example.com\tFALSE\t/\tFALSE\t1999999999\ta\t1", "example.com", "/", false},   // expired
             Case{"#HttpOnly_example.com\tFALSE\t/\tTRUE\t2100000000\ta\t1", "EXAMPLE.com", "/", true},
         }) {
        SCOPED_TRACE(c.line + " for " + c.host + c.path);
        std::optional<HTTPCookie> cookie = HTTPCookie::fromCookieFileLine(c.line);
        ASSERT_TRUE(cookie);
        EXPECT_EQ(cookie->matches(c.host, c.path, now), c.sent);
        EXPECT_EQ(HTTPCookie::fromCookieFileLine(cookie->cookieFileLine()), cookie);
    }
    EXPECT_FALSE(HTTPCookie::fromCookieFileLine("# Netscape HTTP Cookie File"));
    EXPECT_FALSE(HTTPCookie::fromCookieFileLine("example.com\tFALSE\t/"));
}

TEST_F(HTTPRequestFeaturesTest, ClearSessionDropsTheSessionCookiesAndCredentials) {
    setCookie("sid=abc123");
    ASSERT_EQ(PZHTTPRequest::sessionCookies().size(), 1u);
    auto signedIn = request("/auth/basic");
    signedIn->setUsername("ann");
    signedIn->setPassword("open sesame");
    signedIn->start();
    ASSERT_FALSE(signedIn->error());
    ASSERT_TRUE(PZHTTPRequest::sessionCredentials());
    ASSERT_TRUE(PZHTTPRequest::sessionAuthentication());

    PZHTTPRequest::clearSession();
    EXPECT_TRUE(PZHTTPRequest::sessionCookies().empty());
    EXPECT_FALSE(PZHTTPRequest::sessionCredentials());
    EXPECT_FALSE(PZHTTPRequest::sessionAuthentication());
    EXPECT_EQ(echoedCookies(), "");
    auto later = request("/auth/basic");
    later->start();
    EXPECT_EQ(later->error().code(), AuthenticationErrorType);

    // Set by hand, the session's list is the caller's.
    PZHTTPRequest::setSessionCookies(lastResponseCookies);
    EXPECT_EQ(PZHTTPRequest::sessionCookies(), lastResponseCookies);
}

// ---- authentication ---------------------------------------------------------------------------

struct Scheme {
    const char* path;
    const char* realm;
    int callsWithKnownCredentials;   // Digest answers a challenge first
};
const Scheme kSchemes[] = {{"/auth/basic", LocalTestService::kBasicRealm, 1},
                           {"/auth/digest", LocalTestService::kDigestRealm, 2}};

TEST_F(HTTPRequestFeaturesTest, TheRequestsCredentialsGetPastTheChallengeAndServeTheSession) {
    for (const Scheme& s : kSchemes) {
        SCOPED_TRACE(s.path);
        forgetSession();
        service().clearCalls();
        auto first = request(s.path);
        first->setUsername("ann");
        first->setPassword("open sesame");
        first->start();
        ASSERT_FALSE(first->error()) << first->error().description();
        EXPECT_EQ(first->receivedData(), "welcome ann");
        EXPECT_EQ(first->responseStatusCode(), 200);
        EXPECT_EQ(first->authenticationRealm(), s.realm);
        EXPECT_EQ(first->requestCredentials(), (PZHTTPCredentials{"ann", "open sesame", ""}));
        EXPECT_EQ(PZHTTPRequest::sessionCredentials(), first->requestCredentials());

        // A later request to the same place gets in with the session's credentials.
        service().clearCalls();
        auto second = request(s.path);
        second->start();
        ASSERT_FALSE(second->error()) << second->error().description();
        EXPECT_EQ(second->receivedData(), "welcome ann");
        EXPECT_EQ(static_cast<int>(service().callsTo(s.path).size()), s.callsWithKnownCredentials);

        // Without session persistence it does not.
        auto third = request(s.path);
        third->setUseSessionPersistance(false);
        third->start();
        EXPECT_EQ(third->error().code(), AuthenticationErrorType);
    }
}

TEST_F(HTTPRequestFeaturesTest, NoCredentialsOrWrongOnesWithoutADelegateEndInError3) {
    for (const Scheme& s : kSchemes) {
        for (const char* password : {"", "wrong"}) {
            SCOPED_TRACE(std::string(s.path) + " password '" + password + "'");
            forgetSession();
            auto r = request(s.path);
            if (*password) {
                r->setUsername("ann");
                r->setPassword(password);
            }
            r->start();
            EXPECT_EQ(r->error().domain(), PZHTTPRequestErrorDomain);
            EXPECT_EQ(r->error().code(), AuthenticationErrorType);
            EXPECT_EQ(r->error().localizedDescription(), "Authentication needed");
            EXPECT_EQ(r->responseStatusCode(), 401);
            EXPECT_TRUE(r->isFinished());
            EXPECT_FALSE(r->requestCredentials());
            EXPECT_FALSE(PZHTTPRequest::sessionCredentials());
        }
    }
}

TEST_F(HTTPRequestFeaturesTest, ChallengesAndCredentialsThatCannotBeUsedEndInError7) {
    struct Case {
        std::string path, username;
        std::string description;
    };
    for (const Case& c : {Case{"/auth/bearer", "ann", "Failed to get authentication object from response headers"},
                          Case{"/auth/bare", "ann", "Failed to get authentication object from response headers"},
                          Case{"/auth/basic", "ann:x", "Failed to apply credentials to request"},
                          Case{"/auth/digest", "ann\r\nX-Injected: 1", "Failed to apply credentials to request"}}) {
        SCOPED_TRACE(c.path);
        service().clearCalls();
        auto r = request(c.path);
        r->setUsername(c.username);
        r->setPassword("open sesame");
        r->start();
        EXPECT_EQ(r->error().code(), InternalErrorWhileApplyingCredentialsType);
        EXPECT_EQ(r->error().localizedDescription(), c.description);
        EXPECT_EQ(service().callsTo(c.path).size(), 1u);   // no second try
    }
}

TEST_F(HTTPRequestFeaturesTest, TheDelegateIsAskedForCredentialsOnTheMainThread) {
    for (const Scheme& s : kSchemes) {
        SCOPED_TRACE(s.path);
        forgetSession();
        auto delegate = std::make_shared<RecordingDelegate>();
        std::vector<std::string> offered = {"wrong", "open sesame"};
        delegate->onAuthorization = [&](PZHTTPRequest& r) {
            r.setUsername("ann");
            r.setPassword(offered[static_cast<std::size_t>(delegate->asked.load() - 1)]);
            r.retryWithAuthentication();
        };
        auto r = request(s.path);
        r->setDelegate(delegate);
        startOnWorker(r);
        ASSERT_FALSE(r->error()) << r->error().description();
        EXPECT_EQ(r->receivedData(), "welcome ann");
        EXPECT_EQ(delegate->asked.load(), 2);   // once with nothing, once after the wrong password
        EXPECT_EQ(delegate->finished.load(), 1);
        EXPECT_EQ(delegate->failed.load(), 0);
        EXPECT_EQ(delegate->offMainThread.load(), 0);
    }
}

TEST_F(HTTPRequestFeaturesTest, ADelegateThatCancelsEndsTheWaitWithError4) {
    auto delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<PZHTTPRequest> r = request("/auth/basic");
    // Answered later, from another thread: the user pressed cancel.
    std::thread canceller;
    delegate->onAuthorization = [&](PZHTTPRequest&) { canceller = std::thread([r] { r->cancel(); }); };
    r->setDelegate(delegate);
    startOnWorker(r);
    canceller.join();
    EXPECT_EQ(r->error().code(), RequestCancelledErrorType);
    EXPECT_EQ(delegate->failed.load(), 1);
    EXPECT_EQ(delegate->failedCode.load(), RequestCancelledErrorType);
    EXPECT_EQ(delegate->finished.load(), 0);
}

TEST_F(HTTPRequestFeaturesTest, CredentialsInTheURLAreUsedButNotSentInIt) {
    auto r = std::make_shared<PZHTTPRequest>("https://ann:open%20sesame@127.0.0.1:" + std::to_string(service().port()) +
                                             "/auth/basic");
    r->start();
    ASSERT_FALSE(r->error()) << r->error().description();
    EXPECT_EQ(r->receivedData(), "welcome ann");
    EXPECT_EQ(service().callsTo("/auth/basic").size(), 2u);   // the challenge, then the answer
}

TEST_F(HTTPRequestFeaturesTest, OnlyTheReplyThatEndsTheExchangeSetsCookies) {
    // The challenge sets a cookie; the welcome sets one or none. Digest meets
    // its challenge again inside the exchange that carries the credentials.
    for (const Scheme& s : kSchemes) {
        for (const char* welcome : {"", "granted"}) {
            SCOPED_TRACE(std::string(s.path) + " welcome cookie '" + welcome + "'");
            forgetSession();
            service().clearCalls();
            std::string path = std::string(s.path) + "?challengeCookie=challenged";
            if (*welcome) path += std::string("&welcomeCookie=") + welcome;
            auto r = request(path);
            r->setUsername("ann");
            r->setPassword("open sesame");
            r->start();
            ASSERT_FALSE(r->error()) << r->error().description();
            ASSERT_EQ(r->receivedData(), "welcome ann");

            const Cookies cookies = r->responseCookies();
            ASSERT_EQ(cookies.size(), *welcome ? 1u : 0u);
            if (*welcome) {
                EXPECT_EQ(cookies[0].name, "granted");
            }
            EXPECT_EQ(HTTPCookieStore::sharedHTTPCookieStorage().cookies(), cookies);
            EXPECT_EQ(PZHTTPRequest::sessionCookies(), cookies);
            // The answer to the challenge does not carry its cookie either.
            auto calls = service().callsTo(s.path);
            ASSERT_FALSE(calls.empty());
            for (const auto& [name, value] : calls.back().headers) EXPECT_NE(name, "Cookie") << value;
            EXPECT_EQ(echoedCookies(), *welcome ? "granted=1\n" : "");
        }
    }
}

TEST_F(HTTPRequestFeaturesTest, SessionCredentialsStayWithTheOriginThatAskedForThem) {
    auto first = request("/auth/basic");
    first->setUsername("ann");
    first->setPassword("open sesame");
    first->start();
    ASSERT_FALSE(first->error());

    LocalTestService other;
    auto elsewhere = std::make_shared<PZHTTPRequest>(other.address() + "/cookies/echo");
    elsewhere->start();
    ASSERT_FALSE(elsewhere->error()) << elsewhere->error().description();
    auto calls = other.callsTo("/cookies/echo");
    ASSERT_EQ(calls.size(), 1u);
    for (const auto& [name, value] : calls[0].headers) EXPECT_NE(name, "Authorization");
}

TEST_F(HTTPRequestFeaturesTest, KeychainPersistenceKeepsAcceptedCredentialsInTheSecretStore) {
    const std::string host = "127.0.0.1";
    const int port = service().port();
    // Off (the default): nothing is kept.
    auto plain = request("/auth/basic");
    plain->setUsername("ann");
    plain->setPassword("open sesame");
    plain->start();
    ASSERT_FALSE(plain->error());
    EXPECT_FALSE(PZHTTPRequest::savedCredentials(host, port, "https", LocalTestService::kBasicRealm));

    // Refused credentials are not kept either.
    forgetSession();
    auto refused = request("/auth/basic");
    refused->setUseKeychainPersistance(true);
    refused->setUsername("ann");
    refused->setPassword("wrong");
    refused->start();
    EXPECT_EQ(refused->error().code(), AuthenticationErrorType);
    EXPECT_FALSE(PZHTTPRequest::savedCredentials(host, port, "https", LocalTestService::kBasicRealm));

    auto kept = request("/auth/basic");
    kept->setUseKeychainPersistance(true);
    kept->setUsername("ann");
    kept->setPassword("open sesame");
    kept->start();
    ASSERT_FALSE(kept->error());
    EXPECT_EQ(PZHTTPRequest::savedCredentials(host, port, "https", LocalTestService::kBasicRealm),
              (PZHTTPCredentials{"ann", "open sesame", ""}));

    // In the secret store only: a 0600 file in the private folder, nowhere else.
    bool found = false;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root())) {
        if (!entry.is_regular_file() || readFile(entry.path()).find("open sesame") == std::string::npos) continue;
        found = true;
        EXPECT_EQ(entry.path().parent_path(), std::filesystem::path(platform::Paths::secrets()));
        struct stat info {};
        ASSERT_EQ(::stat(entry.path().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    EXPECT_TRUE(found);

    // A later request without credentials of its own gets in with the kept ones.
    forgetSession();
    auto later = request("/auth/basic");
    later->setUseKeychainPersistance(true);
    later->start();
    ASSERT_FALSE(later->error()) << later->error().description();
    EXPECT_EQ(later->receivedData(), "welcome ann");

    PZHTTPRequest::removeCredentials(host, port, "https", LocalTestService::kBasicRealm);
    EXPECT_FALSE(PZHTTPRequest::savedCredentials(host, port, "https", LocalTestService::kBasicRealm));
}

TEST_F(HTTPRequestFeaturesTest, ARequestWorkingForAMainRequestUsesItsCredentialsCookiesAndError) {
    auto main = request("/unused");
    main->setUsername("ann");
    main->setPassword("open sesame");
    HTTPCookie cookie;
    cookie.name = "from";
    cookie.value = "main";
    cookie.domain = "127.0.0.1";
    main->setRequestCookies({cookie});

    auto helper = request("/auth/basic");
    helper->setMainRequest(main);
    helper->start();
    ASSERT_FALSE(helper->error()) << helper->error().description();
    EXPECT_EQ(helper->receivedData(), "welcome ann");

    auto echo = request("/cookies/echo");
    echo->setMainRequest(main);
    echo->start();
    EXPECT_EQ(echo->receivedData(), "from=main\n");

    auto failing = request("/auth/bare");
    failing->setMainRequest(main);
    failing->start();
    EXPECT_EQ(failing->error().code(), InternalErrorWhileApplyingCredentialsType);
    EXPECT_EQ(main->error().code(), InternalErrorWhileApplyingCredentialsType);
}

// ---- progress ----------------------------------------------------------------------------------

TEST_F(HTTPRequestFeaturesTest, CountingReceiversAreToldEveryByteOnTheMainThread) {
    const std::size_t size = 300000;
    auto download = std::make_shared<CountingReceiver>();
    auto r = downloadReportingTo("/bytes?size=" + std::to_string(size), download);
    ASSERT_FALSE(r->error()) << r->error().description();
    EXPECT_EQ(r->receivedData(), LocalTestService::bytes(size));
    EXPECT_EQ(r->contentLength(), size);
    EXPECT_EQ(r->totalBytesRead(), size);
    EXPECT_EQ(download->downloadSize, static_cast<std::int64_t>(size));
    EXPECT_EQ(download->downloaded, static_cast<std::int64_t>(size));
    EXPECT_GT(download->reports, 1);   // as the bytes came, not once at the end
    EXPECT_EQ(download->offMainThread, 0);

    // The upload of a form's body.
    auto upload = std::make_shared<CountingReceiver>();
    auto form = std::make_shared<PZFormDataRequest>(Network::apiAddress());
    form->setPostValue("getUserid", "method");
    form->setPostValue(LocalTestService::bytes(200000), "filler");
    form->setUploadProgressDelegate(upload);
    startOnWorker(form);
    ASSERT_FALSE(form->error()) << form->error().description();
    EXPECT_EQ(upload->uploadSize, static_cast<std::int64_t>(form->postLength()));
    EXPECT_EQ(upload->uploaded, static_cast<std::int64_t>(form->postLength()));
    EXPECT_EQ(upload->offMainThread, 0);
}

TEST_F(HTTPRequestFeaturesTest, WithoutAccurateProgressEachReceiverIsToldOnceAtTheEnd) {
    auto download = std::make_shared<CountingReceiver>();
    auto r = downloadReportingTo("/bytes?size=100000", download, [](PZHTTPRequest& r) { r.setShowAccurateProgress(false); });
    ASSERT_FALSE(r->error());
    EXPECT_EQ(download->downloadSize, 1);
    EXPECT_EQ(download->downloaded, 1);
    EXPECT_EQ(download->reports, 1);
}

TEST_F(HTTPRequestFeaturesTest, AProgressBarShowsThePartDone) {
    auto bar = std::make_shared<platform::ProgressView>();
    auto receiver = std::make_shared<PZProgressViewReceiver>(bar);
    auto r = downloadReportingTo("/bytes?size=100000", receiver);
    ASSERT_FALSE(r->error());
    EXPECT_DOUBLE_EQ(bar->progress(), 1.0);

    // Told from a worker: on the main thread.
    std::thread worker([&] { PZHTTPRequest::setProgress(0.25, receiver); });
    worker.join();
    EXPECT_DOUBLE_EQ(bar->progress(), 1.0);
    runUntilIdle();
    EXPECT_DOUBLE_EQ(bar->progress(), 0.25);
}

TEST_F(HTTPRequestFeaturesTest, AReplyCutOffNeverReportsTheWhole) {
    const std::size_t size = 200000;
    auto download = std::make_shared<CountingReceiver>();
    auto r = downloadReportingTo("/bytes/cut?size=" + std::to_string(size), download);
    EXPECT_EQ(r->error().code(), ConnectionFailureErrorType);
    EXPECT_EQ(download->downloadSize, static_cast<std::int64_t>(size));
    EXPECT_LT(download->downloaded, static_cast<std::int64_t>(size));
}

TEST_F(HTTPRequestFeaturesTest, ARequestWorkingForAnotherReportsNoProgress) {
    auto download = std::make_shared<CountingReceiver>();
    auto r = downloadReportingTo("/bytes?size=100000", download,
                                 [this](PZHTTPRequest& r) { r.setMainRequest(request("/unused")); });
    ASSERT_FALSE(r->error());
    EXPECT_EQ(download->reports, 0);
    EXPECT_EQ(download->downloadSize, 0);
}

// ---- downloads ---------------------------------------------------------------------------------

TEST_F(HTTPRequestFeaturesTest, ADownloadAppearsInItsFileWhenComplete) {
    const auto folder = root() / "downloads";
    std::filesystem::create_directories(folder);
    const std::size_t size = 150000;
    auto r = request("/bytes?size=" + std::to_string(size));
    r->setDownloadDestinationPath((folder / "big.bin").string());
    r->start();
    ASSERT_FALSE(r->error()) << r->error().description();
    EXPECT_EQ(readFile(folder / "big.bin"), LocalTestService::bytes(size));
    EXPECT_EQ(r->receivedData(), "");
    EXPECT_EQ(r->totalBytesRead(), size);
    EXPECT_EQ(filesIn(folder), std::vector<std::string>{"big.bin"});
}

TEST_F(HTTPRequestFeaturesTest, AFailedDownloadLeavesNoPartialFile) {
    const auto folder = root() / "downloads";
    std::filesystem::create_directories(folder);
    writeFile((folder / "kept.bin").string(), "the earlier download");
    struct Case {
        std::string path, file;
        long code;
    };
    for (const Case& c : {Case{"/bytes/cut?size=200000", "kept.bin", ConnectionFailureErrorType},
                          Case{"/bytes/cut?size=200000", "new.bin", ConnectionFailureErrorType},
                          Case{"/auth/bare", "new.bin", InternalErrorWhileApplyingCredentialsType}}) {
        SCOPED_TRACE(c.path + " into " + c.file);
        auto r = request(c.path);
        r->setDownloadDestinationPath((folder / c.file).string());
        r->start();
        EXPECT_EQ(r->error().code(), c.code);
        EXPECT_EQ(readFile(folder / "kept.bin"), "the earlier download");
        EXPECT_EQ(filesIn(folder), std::vector<std::string>{"kept.bin"});
    }
}

TEST_F(HTTPRequestFeaturesTest, ADownloadThatCannotBeWrittenIsNotAskedFor) {
    auto r = request("/bytes?size=10");
    r->setDownloadDestinationPath((root() / "no such folder" / "file.bin").string());
    r->start();
    EXPECT_EQ(r->error().code(), InternalErrorWhileBuildingRequestType);
    EXPECT_EQ(r->error().localizedDescription(), "Unable to setup read stream");
    EXPECT_TRUE(service().callsTo("/bytes").empty());
}

// ---- the delegate ------------------------------------------------------------------------------

TEST_F(HTTPRequestFeaturesTest, TheDelegateHearsOfTheEndOnTheMainThread) {
    struct Case {
        std::string path;
        int finished, failed;
    };
    for (const Case& c : {Case{"/bytes?size=10", 1, 0}, Case{"/auth/bare", 0, 1}, Case{"/no/such/page", 0, 1}}) {
        SCOPED_TRACE(c.path);
        auto delegate = std::make_shared<RecordingDelegate>();
        auto r = request(c.path);
        r->setDelegate(delegate);
        startOnWorker(r);
        EXPECT_EQ(delegate->finished.load(), c.finished);
        EXPECT_EQ(delegate->failed.load(), c.failed);
        EXPECT_EQ(delegate->offMainThread.load(), 0);
    }
}

TEST_F(HTTPRequestFeaturesTest, SelectorsChooseWhatTheDelegateIsTold) {
    auto delegate = std::make_shared<RecordingDelegate>();
    int custom = 0;
    auto r = request("/bytes?size=10");
    r->setDelegate(delegate);
    r->setDidFinishSelector([&](PZHTTPRequestDelegate&, PZHTTPRequest& request) {
        EXPECT_EQ(&request, r.get());
        ++custom;
    });
    startOnWorker(r);
    EXPECT_EQ(custom, 1);
    EXPECT_EQ(delegate->finished.load(), 0);

    // No selector: nothing; a delegate gone: nothing.
    auto silent = request("/auth/bare");
    silent->setDelegate(delegate);
    silent->setDidFailSelector(nullptr);
    startOnWorker(silent);
    EXPECT_EQ(delegate->failed.load(), 0);
    auto orphan = request("/bytes?size=10");
    {
        auto gone = std::make_shared<RecordingDelegate>();
        orphan->setDelegate(gone);
    }
    startOnWorker(orphan);
    EXPECT_FALSE(orphan->error());
}

TEST_F(HTTPRequestFeaturesTest, ACancelledRequestIsReportedFailedOnceAndNeverFinished) {
    service().injectFault("echo", LocalTestService::Fault::Stall);
    service().addMethod(
        "echo", [](const LocalTestService::Request&, LocalTestService::Account*) { return LocalTestService::xml("<ok/>"); },
        false);
    auto delegate = std::make_shared<RecordingDelegate>();
    auto form = std::make_shared<PZFormDataRequest>(Network::apiAddress());
    form->setPostValue("echo", "method");
    form->setDelegate(delegate);
    std::thread canceller([&] {
        while (service().callCount("echo") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        form->cancel();
    });
    startOnWorker(form);
    canceller.join();
    service().releaseStalls();
    EXPECT_EQ(form->error().code(), RequestCancelledErrorType);
    EXPECT_EQ(delegate->failed.load(), 1);
    EXPECT_EQ(delegate->finished.load(), 0);
}

}  // namespace
