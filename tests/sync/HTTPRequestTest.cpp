// The form-request client against the local test service over HTTPS.

#include <thread>

#include "sync/PZHTTPRequest.hpp"
#include "tests/sync/SyncTestEnvironment.hpp"

namespace {

// Runs requests against a service in the same process and checks what was sent, what came back and
// which error was set. The fixture registers an "echo" method that returns the fields it got, and
// echoForm() builds an unstarted request for it. Tests that need trouble inject a reply or a fault
// under the name "echo" before calling start(). In these tests start() blocks until the request
// has finished, so results are read straight after it. A few tests never touch the network and
// look only at the built body, length, method and headers.
class HTTPRequestTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        // "echo" answers every field it received as <field name="...">value</field>.
        service().addMethod(
            "echo",
            [](const LocalTestService::Request& request, LocalTestService::Account*) {
                std::string body = "<fields>";
                // Names and values are both escaped, so a field holding "<" or "&" still leaves
                // well-formed XML. The "method" field is echoed along with the others.
                for (const auto& [name, value] : request.fields)
                    body += "<field name=\"" + LocalTestService::xmlEscape(name) + "\">" +
                            LocalTestService::xmlEscape(value) + "</field>";
                return LocalTestService::xml(body + "</fields>");
            },
            false);
    }

    // The request is returned unstarted so that a test can still set a timeout or cancel it.
    // setPostValue takes the value first and the field name second: "echo" is the value of the
    // field "method", which selects the handler added in SetUp.
    std::unique_ptr<PZFormDataRequest> echoForm(const std::string& value = "1") {
        auto request = std::make_unique<PZFormDataRequest>(Network::apiAddress());
        request->setPostValue("echo", "method");
        request->setPostValue(value, "a");
        return request;
    }
};

TEST_F(HTTPRequestTest, FormWithOneValueHasTheExactBodyAndLength) {
    PZFormDataRequest request("https://127.0.0.1/x");
    request.setPostValue("1", "a");
    request.buildPostBody();
    const std::string expected =
        "--0xKhTmLbOuNdArY\r\n"
        "Content-Disposition: form-data; name=\"a\"\r\n\r\n"
        "1"
        "\r\n--0xKhTmLbOuNdArY--\r\n";
    EXPECT_EQ(request.postBody(), expected);
    // 19 bytes of opening boundary line, 44 of part header with its blank line, 1 of value and 23
    // of closing boundary make 87. The Content-Length header below must carry the same number.
    EXPECT_EQ(request.postLength(), 87u);
    EXPECT_EQ(request.requestMethod(), "POST");
    auto headers = request.requestHeaders();
    EXPECT_NE(std::find(headers.begin(), headers.end(), std::make_pair(std::string("Content-Length"), std::string("87"))),
              headers.end());
    EXPECT_NE(std::find(headers.begin(), headers.end(),
                        std::make_pair(std::string("Content-Type"),
                                       std::string("multipart/form-data; boundary=0xKhTmLbOuNdArY"))),
              headers.end());
}

TEST_F(HTTPRequestTest, FormWithValuesAndAFileSeparatesEveryPart) {
    PZFormDataRequest request("https://127.0.0.1/x");
    request.setPostValue("1", "a");
    request.setPostValue("two", "b");
    request.setData("BYTES", "upload");
    // A null value drops the field. "b" then becomes the first part, so the body must open with
    // its boundary and no leading line break.
    request.setPostValue(std::nullopt, "a");   // removed again
    request.buildPostBody();
    EXPECT_EQ(request.postBody(),
              "--0xKhTmLbOuNdArY\r\n"
              "Content-Disposition: form-data; name=\"b\"\r\n\r\ntwo"
              "\r\n--0xKhTmLbOuNdArY\r\n"
              "Content-Disposition: form-data; name=\"upload\"; filename=\"file\"\r\n"
              "Content-Type: application/octet-stream\r\n\r\nBYTES"
              "\r\n--0xKhTmLbOuNdArY--\r\n");
}

// Building an empty form must not switch the method; the one-field form above turns into a POST at
// the same call.
TEST_F(HTTPRequestTest, FormWithoutValuesSendsNoBodyAndStaysAGet) {
    PZFormDataRequest request("https://127.0.0.1/x");
    request.buildPostBody();
    EXPECT_EQ(request.postLength(), 0u);
    EXPECT_EQ(request.requestMethod(), "GET");
}

TEST_F(HTTPRequestTest, AValueHoldingTheBoundaryGetsAnotherBoundaryAndArrivesWhole) {
    // The value contains the default closing delimiter, so with that boundary a parser would end
    // the part after "before". With "-1" appended the delimiter no longer occurs in the value,
    // where the same text is followed by "--".
    const std::string value = "before\r\n--0xKhTmLbOuNdArY--\r\nafter";
    auto request = echoForm(value);
    request->start();
    ASSERT_FALSE(request->error()) << request->error().description();
    EXPECT_EQ(request->boundary(), "0xKhTmLbOuNdArY-1");
    auto calls = service().calls();
    // Stops the test here if the count is wrong, since calls[0] is read next.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].field("a"), value);
    EXPECT_EQ(calls[0].field("method"), "echo");
}

TEST_F(HTTPRequestTest, ReplyAsTextAndAsBytes) {
    auto request = echoForm();
    request->start();
    ASSERT_FALSE(request->error());
    EXPECT_TRUE(request->isFinished());
    EXPECT_EQ(request->responseStatusCode(), 200);
    ASSERT_TRUE(request->dataString());
    EXPECT_NE(request->dataString()->find("<field name=\"a\">1</field>"), std::string::npos);
    EXPECT_EQ(request->receivedData(), *request->dataString());
}

TEST_F(HTTPRequestTest, AReplyThatIsNotUTF8HasNoText) {
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is "(" and not a continuation byte, so the
    // text is invalid. The request still succeeds: only dataString() is empty, while
    // receivedData() keeps the raw bytes.
    service().injectReply("echo", {200, std::string("ok \xC3\x28 bytes"), "text/plain"});
    auto request = echoForm();
    request->start();
    EXPECT_FALSE(request->error());
    EXPECT_EQ(request->receivedData(), std::string("ok \xC3\x28 bytes"));
    EXPECT_FALSE(request->dataString());
}

TEST_F(HTTPRequestTest, AnHTTPErrorStatusIsAFailure) {
    struct Case {
        int status;
        std::string body;
        long code;
        std::string challenge = "";
    };
    // The two 401 cases differ only in the WWW-Authenticate header: with a challenge the error is
    // an authentication one, without it the credentials error. The two 500 cases show that an
    // empty or a filled body gives the same code.
    for (const Case& c : {Case{500, "", ServerErrorStatusErrorType}, Case{500, "Internal trouble", ServerErrorStatusErrorType},
                          Case{401, "", AuthenticationErrorType, "Basic realm=\"service\""},
                          Case{401, "", InternalErrorWhileApplyingCredentialsType}}) {
        LocalTestService::Reply reply{c.status, c.body, "text/plain"};
        if (!c.challenge.empty()) reply.headers.emplace_back("WWW-Authenticate", c.challenge);
        service().injectReply("echo", reply);
        auto request = echoForm();
        request->start();
        SCOPED_TRACE(c.status);
        EXPECT_EQ(request->error().domain(), PZHTTPRequestErrorDomain);
        EXPECT_EQ(request->error().code(), c.code);
        EXPECT_EQ(request->responseStatusCode(), c.status);
        // A failed request still keeps its status and body for the caller to read.
        EXPECT_EQ(request->receivedData(), c.body);
        EXPECT_TRUE(request->isFinished());
    }
}

TEST_F(HTTPRequestTest, ASilentServerEndsTheRequestWithATimeout) {
    service().injectFault("echo", LocalTestService::Fault::Stall);
    auto request = echoForm();
    request->setTimeOutSeconds(0.3);
    request->start();
    EXPECT_EQ(request->error().code(), RequestTimedOutErrorType);
    EXPECT_EQ(request->error().localizedDescription(), "The request timed out");
    service().releaseStalls();
}

TEST_F(HTTPRequestTest, ASlowReplyThatKeepsSendingDoesNotTimeOut) {
    service().injectFault("echo", LocalTestService::Fault::Trickle);
    auto request = echoForm();
    request->setTimeOutSeconds(0.3);   // the reply takes 0.5 s, a piece every 0.1 s
    auto started = std::chrono::steady_clock::now();
    request->start();
    // Shows that the reply really outlasted the 0.3 s limit, so the limit must apply to the
    // silence between pieces and not to the whole transfer. The bound sits a little under 0.5 s to
    // leave room for timer slack.
    EXPECT_GT(secondsSince(started), 0.45);
    ASSERT_FALSE(request->error()) << request->error().description();
    ASSERT_TRUE(request->dataString());
    EXPECT_NE(request->dataString()->find("<field name=\"a\">1</field>"), std::string::npos);
}

// At once: far inside the request's 30 s limit and the stall's 30 s, even on a loaded machine.
TEST_F(HTTPRequestTest, CancelFromAnotherThreadEndsAStalledRequestAtOnce) {
    service().injectFault("echo", LocalTestService::Fault::Stall);
    auto request = echoForm();
    request->setTimeOutSeconds(30);
    // Waits until the service has counted the call, so the cancel reaches a request already in
    // flight; a cancel before the start is the next test's case.
    std::thread canceller([&] {
        while (service().callCount("echo") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        request->cancel();
    });
    auto started = std::chrono::steady_clock::now();
    request->start();
    // Taken before the join, so that it measures start() alone.
    double elapsed = secondsSince(started);
    // The thread uses `request` by reference, so it must have ended before the results are read
    // and the request is destroyed.
    canceller.join();
    EXPECT_LT(elapsed, 15.0);
    EXPECT_EQ(request->error().code(), RequestCancelledErrorType);
    EXPECT_EQ(request->error().localizedDescription(), "The request was cancelled");
    EXPECT_TRUE(request->isFinished());
    service().releaseStalls();
}

TEST_F(HTTPRequestTest, ARequestCancelledBeforeItStartsSendsNothing) {
    auto request = echoForm();
    // The cancelled state has to survive the later start(), which must report it without
    // contacting the service.
    request->cancel();
    request->start();
    EXPECT_EQ(request->error().code(), RequestCancelledErrorType);
    EXPECT_EQ(service().callCount("echo"), 0);
}

TEST_F(HTTPRequestTest, ConnectionFailures) {
    // A closed port.
    service().refuseConnections(true);
    auto refused = echoForm();
    refused->start();
    EXPECT_EQ(refused->error().code(), ConnectionFailureErrorType);
    EXPECT_EQ(refused->error().localizedDescription(), "A connection failure occurred");
    // The port is opened again before the next case, so that the plain address fails for its
    // scheme and not for a refused connection. The differing error codes tell the two apart.
    service().refuseConnections(false);

    // A plain HTTP address is never used.
    PZFormDataRequest plain("http://127.0.0.1:" + std::to_string(service().port()) + "/api_iphone.php");
    plain.setPostValue("echo", "method");
    plain.start();
    EXPECT_EQ(plain.error().code(), UnableToCreateRequestErrorType);

    // Not a URL at all.
    PZFormDataRequest bad("not a url");
    bad.start();
    EXPECT_EQ(bad.error().code(), UnableToCreateRequestErrorType);
    EXPECT_EQ(bad.error().localizedDescription(), "Unable to create request (bad url?)");

    // Still served after the refusal ended.
    auto again = echoForm();
    again->start();
    EXPECT_FALSE(again->error());
}

TEST_F(HTTPRequestTest, ACertificateOfAnUntrustedAuthorityIsRefused) {
    LocalTestService stranger(true);
    PZFormDataRequest request(stranger.address() + "/api_iphone.php");
    request.setPostValue("getUserid", "method");
    request.start();
    EXPECT_EQ(request.error().code(), ConnectionFailureErrorType);
    // The refusal has to come during the handshake: no call, and so none of the form's fields,
    // reached the other service.
    EXPECT_TRUE(stranger.calls().empty());
}

TEST_F(HTTPRequestTest, AHeaderSetTwiceKeepsTheSecondValue) {
    PZHTTPRequest request("https://127.0.0.1/x");
    request.addRequestHeader("X-One", "1");
    // Header names match without regard to case, so this replaces the first entry instead of
    // adding a second. Which spelling of the name survives is not checked.
    request.addRequestHeader("x-one", "2");
    ASSERT_EQ(request.requestHeaders().size(), 1u);
    EXPECT_EQ(request.requestHeaders()[0].second, "2");
    // A body set directly also turns the request into a POST, with no form building involved.
    request.setPostBody("abc");
    EXPECT_EQ(request.requestMethod(), "POST");
    EXPECT_EQ(request.postLength(), 3u);
}

}  // namespace
