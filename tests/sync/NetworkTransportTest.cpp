// The service client's transport: escaping, digests, the character filter,
// request URLs, the synchronous fetches against the local test service, the
// form POST, the byte report and cancellation.

#include <thread>

#include "platform/XMLCharacters.hpp"
#include "shell/ErrorLogger.hpp"
#include "store/PZErrors.hpp"
#include "sync/PZHTTPRequest.hpp"
#include "tests/sync/SyncTestEnvironment.hpp"
#include "ui/SaveFailureAlert.hpp"

namespace {

// Every test here starts from the same state: signed in, a known token waiting at the local
// service, one method that answers, and the network switched on. Tests that need a session key
// must still get one, through getKey or fetchFolders, or set one by hand as the URL test does.
class NetworkTransportTest : public SyncTest {
protected:
    void SetUp() override {
        SyncTest::SetUp();
        signIn();
        // The token goes into the session key, so the digests spelled out in the tests below hold
        // only while it stays the same.
        service().setNextToken("tok123");
        // "getFolders" answers a fixed list, enough to exercise the transport.
        service().addMethod("getFolders", [](const LocalTestService::Request&, LocalTestService::Account*) {
            // The blanks around Home are deliberate: the list test expects the name without them.
            // Changing the folder count or the attributes here breaks the tests that expect two
            // records.
            return LocalTestService::xml(
                "<folders num=\"2\"><folder id=\"7\" private=\"0\" archived=\"1\" order=\"3\"> Home </folder>"
                "<folder id=\"8\" private=\"1\" archived=\"0\" order=\"4\">Work</folder></folders>");
        });
        network().setInternetON(true);
    }

    // Gets a key, then fetches the folder list once.
    void fetchFolders() {
        // A failed ASSERT returns from this helper only; the calling test carries on after it and
        // has to check the results itself.
        ASSERT_TRUE(network().getKey());
        network().setCurrentMethod(kMethodGetFolders);
        network().fetchXML(network().requestURL("getFolders", {}));
    }
};

TEST_F(NetworkTransportTest, EscapingTable) {
    // Characters that separate fields must be escaped, or a value would be split: ; becomes %3B, =
    // becomes %3D and & becomes %26. A space is %20, a real plus sign %2B. The slash and the @
    // pass unchanged, as "</b>" turning into "%3C/b%3E" shows. Text beyond ASCII is escaped byte
    // by byte, so é gives two escapes, C3 and A9.
    const std::pair<std::string, std::string> cases[] = {
        {"a;b=c&d?e+f", "a%3Bb%3Dc%26d%3Fe%2Bf"},
        {"plain-value_1.2~x", "plain-value_1.2~x"},
        {"ann@example.com", "ann@example.com"},
        {"two words", "two%20words"},
        {"100%", "100%25"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {"it's #1 <b>\"x\"</b>", "it%27s%20%231%20%3Cb%3E%22x%22%3C/b%3E"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Network::encodeStringForURL(in), out) << in;
}

TEST_F(NetworkTransportTest, DigestsAndTheSessionKeyDerivation) {
    // md5 gives upper-case hex, while the session key two lines down is lower case, so the two
    // can't be compared as plain strings.
    EXPECT_EQ(Network::md5(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(Network::md5("secret"), "5EF50BDFAEBA5BE9DABDC9804099A663");
    // The second argument is the fixture's token. The list test expects this same digest in the
    // key field of a real request, which ties the client's derivation to the service's.
    EXPECT_EQ(LocalTestService::sessionKey("secret", "tok123", "12345"), "9187d2ad23f0e6cf3f4d1a54cb566cdc");
}

TEST_F(NetworkTransportTest, CharacterFilter) {
    const std::string r = "\xEF\xBF\xBD";   // U+FFFD
    // Control characters map to U+2400 plus their code: 0C becomes U+240C, 1B becomes U+241B and
    // NUL becomes U+2400, while tab, newline and carriage return stay. Literals are split, as in
    // "\x0C" "b", because a hex escape would otherwise swallow the following hex digit. The text
    // with a NUL inside needs its explicit length, or the string would end at the NUL.
    const std::pair<std::string, std::string> cases[] = {
        {"abc", "abc"},
        {std::string("ok\xC3", 3), "ok\u00C3"},            // a lead byte at the very end: its letter
        {"a\x0C" "b", "a\xE2\x90\x8C" "b"},                   // form feed: not allowed in XML, its picture
        {"tab\tnl\ncr\r", "tab\tnl\ncr\r"},
        {"\xC3\xA9", "\xC3\xA9"},                            // é
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},                    // €
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},            // an emoji, 4 bytes
        {"x\xFFy", "x\u00FFy"},                              // a byte that starts nothing: its letter
        {"\xEF\xBF\xBE", r},                                  // U+FFFE is not allowed: U+FFFD
        {"\xED\xA0\x80", "\u00ED\u00A0\u20AC"},               // a surrogate's bytes: a letter each
        {std::string("a\0b", 3), "a\xE2\x90\x80" "b"},
        // Latin-1's letters: a lead byte takes nothing that cannot continue it.
        {"<t>caf\xE9</t>", "<t>caf\u00E9</t>"},
        {"<t>caf\xE9 au lait</t>", "<t>caf\u00E9 au lait</t>"},
        {"<t>M\xFCller</t>", "<t>M\u00FCller</t>"},
        {"<t>\x93" "5 \x80\x94</t>", "<t>\u201C" "5 \u20AC\u201D</t>"},   // windows-1252's
        {"<t>a\xF0\x9F\x98</t>", "<t>a\u00F0\u0178\u02DC</t>"},   // a character cut short at the tag
        // A reply in an encoding it declares is read in it, and then says UTF-8.
        {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><t>caf\xE9\x1B</t>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><t>caf\xC3\xA9\xE2\x90\x9B</t>"},
        // windows-1252 declared: ICU reads it (81, which it leaves undefined, as U+0081).
        {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><t>\x80\x81</t>",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><t>\xE2\x82\xAC\xC2\x81</t>"},
    };
    // Bytes that form no valid character are read singly as windows-1252. ED A0 80 gives U+00ED,
    // U+00A0 and U+20AC; F0 9F 98 before a tag gives U+00F0, U+0178 and U+02DC, and the tag itself
    // survives.
    for (const auto& [in, out] : cases) {
        std::string stripped = Network::stripNonUTF8(in);
        EXPECT_EQ(stripped, out);
        // This holds whatever the expected column says: running the filter's result through the
        // XML character check must change nothing.
        EXPECT_TRUE(platform::xmlchars::carriable(stripped) == stripped) << "all of it carried in XML";
    }
}

TEST_F(NetworkTransportTest, RequestURLs) {
    // The key is set by hand, so the expected URLs don't depend on a sign-in exchange.
    network().setKey("abc");
    // Parameters keep the order they are given in, are joined with semicolons, and the key comes
    // last.
    EXPECT_EQ(network().requestURL("getTasks", {{"modafter", "5"}, {"start", "0"}, {"end", "100"}}),
              service().address() + "/api_iphone.php?method=getTasks;modafter=5;start=0;end=100;key=abc");
    // The false argument leaves the key out, even though one is set at this point.
    EXPECT_EQ(network().requestURL("getUserid", {{"email", "a"}, {"pass", "b"}}, false),
              service().address() + "/api_iphone.php?method=getUserid;email=a;pass=b");
    // An empty address brings back the built-in one. The address is static, so the checks against
    // the local service's address have to come before this line.
    Network::setServiceAddress("");
    EXPECT_EQ(Network::serviceAddress(), "https://api.plinkora.com");
    EXPECT_EQ(Network::apiAddress(), "https://api.plinkora.com/api_iphone.php");
    EXPECT_EQ(Network::apiHost(), "api.plinkora.com");
    // The trailing slash must not lead to a double slash before the script name.
    Network::setServiceAddress("https://example.org/");
    EXPECT_EQ(Network::apiAddress(), "https://example.org/api_iphone.php");
}

TEST_F(NetworkTransportTest, AListReplyBecomesRecordsAndByteCounts) {
    fetchFolders();
    EXPECT_FALSE(network().error());
    ASSERT_EQ(network().fetched().size(), 2u);
    const auto& home = network().fetched()[0];
    // Attributes and the element's own text end up side by side in one record: id, private,
    // archived and order come from the attributes, the folder name from the trimmed text.
    EXPECT_EQ(home[kID].string(), "7");
    EXPECT_EQ(home[kPrivate].string(), "0");
    EXPECT_EQ(home[kArchived].string(), "1");
    EXPECT_EQ(home[kOrder].string(), "3");
    EXPECT_EQ(home[kFolder].string(), "Home");
    EXPECT_EQ(network().fetched()[1][kFolder].string(), "Work");
    EXPECT_EQ(network().lastNum(), 2);
    EXPECT_GT(network().bytesSent(), 0);
    EXPECT_GT(network().bytesReceived(), 0);
    auto calls = service().calls();
    ASSERT_EQ(calls.back().method, "getFolders");
    EXPECT_EQ(calls.back().field("key"), "9187d2ad23f0e6cf3f4d1a54cb566cdc");
}

TEST_F(NetworkTransportTest, NoNetworkMeansNoRequest) {
    network().setInternetON(false);
    network().fetchXML(network().requestURL("getFolders", {}));
    EXPECT_EQ(network().error(), "No Network");
    // The network is still off here, so this also fixes the order of the checks: a cancel is
    // reported ahead of the missing network.
    network().setCancelSyncFlag(true);
    network().fetchXML(network().requestURL("getFolders", {}));
    EXPECT_EQ(network().error(), "Sync Canceled");

    platform::Error error;
    EXPECT_FALSE(network().fetchDataAtURL(Network::apiAddress(), &error));
    EXPECT_EQ(error.code(), PZErrorCancelled);
    EXPECT_EQ(error.localizedDescription(), "Operation was canceled.");
    // With the cancel flag cleared, the same call falls through to the network check and reports
    // that reason.
    network().setCancelSyncFlag(false);
    EXPECT_FALSE(network().fetchDataAtURL(Network::apiAddress(), &error));
    EXPECT_EQ(error.code(), PZErrorNoNetwork);
    EXPECT_EQ(error.domain(), PZPlinkoraErrorDomain);
    // The local service is up throughout, so an empty call list shows the fetches stopped before
    // sending. Set-up must not call the service either, or this would fail.
    EXPECT_TRUE(service().calls().empty());
}

// Each fault of a list fetch ends in "XML error", the #1211 message once per
// run (sync bar, network log, error log) and no records.
TEST_F(NetworkTransportTest, InjectedFaultsEndInTheCommunicationError) {
    // The key has to be fetched before the faults are set and the time limits cut to 0.3 s.
    ASSERT_TRUE(network().getKey());
    network().setRequestTimeouts(0.3, 0.3);
    using Fault = LocalTestService::Fault;
    struct Case {
        const char* name;
        std::function<void()> inject;
    };
    const Case cases[] = {
        {"refused", [&] { service().refuseConnections(true); }},
        {"stall", [&] { service().injectFault("getFolders", Fault::Stall); }},
        {"500 empty", [&] { service().injectFault("getFolders", Fault::ServerErrorEmpty); }},
        {"500 with a body", [&] { service().injectReply("getFolders", {500, "<folders num=\"1\"><folder id=\"1\">x</folder></folders>"}); }},
        {"truncated", [&] { service().injectFault("getFolders", Fault::TruncatedXML); }},
        {"malformed", [&] { service().injectFault("getFolders", Fault::MalformedBytes); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The message is held back once it has been shown. Clearing the flag makes each case count
        // as a new run; without this the total below would be 1 rather than 6.
        network().setDisplayedAlert(false);
        c.inject();
        network().setCurrentMethod(kMethodGetFolders);
        network().fetchXML(network().requestURL("getFolders", {}));
        // Refusing connections is a switch that stays on until turned off, so it is undone after
        // each case, or the later ones would fail for the wrong reason.
        service().refuseConnections(false);
        service().releaseStalls();
        EXPECT_EQ(network().error(), "XML error");
        EXPECT_TRUE(network().fetched().empty());
        EXPECT_TRUE(network().displayedAlert());
    }
    EXPECT_EQ(communicationErrors(), static_cast<int>(std::size(cases)));
    EXPECT_EQ(syncBarError(), "An error occured when communicating with Plinkora. #1211");
    // The log lines end in a full stop that the sync bar's text lacks.
    std::string networkLog = readFile(docPath("Network.log"));
    EXPECT_NE(networkLog.find("An error occured when communicating with Plinkora. #1211."), std::string::npos);
    std::string errorLog = readFile(docPath("plinkora_error.log"));
    EXPECT_NE(errorLog.find("An error occured when communicating with Plinkora. #1211."), std::string::npos);
    // Secrets never reach a log: the key shows as ***.
    EXPECT_NE(errorLog.find("key=***"), std::string::npos);
    // The search covers the start of the session key in every file under Documents, not just the
    // two logs read above.
    EXPECT_EQ(everyFileUnder(root() / "Documents").find("91702e37"), std::string::npos);
}

TEST_F(NetworkTransportTest, TheFetchTimeLimitCountsTheWholeExchange) {
    ASSERT_TRUE(network().getKey());
    // A trickled reply keeps making progress, so a limit that started afresh with each piece might
    // never run out. Here 0.3 s for the whole exchange must cut off a reply that needs 0.5 s.
    service().injectFault("getFolders", LocalTestService::Fault::Trickle);
    network().setRequestTimeouts(0.3, 0.3);   // the reply would take 0.5 s
    network().setCurrentMethod(kMethodGetFolders);
    network().fetchXML(network().requestURL("getFolders", {}));
    EXPECT_EQ(network().error(), "XML error");
    // error() holds the general text for any failed list fetch; nsError() keeps the precise cause.
    EXPECT_EQ(network().nsError().code(), RequestTimedOutErrorType);

    // The fault is injected again because the first fetch used it up. With 5 s the same slow reply
    // gets through, and the error left by the first fetch is gone.
    service().injectFault("getFolders", LocalTestService::Fault::Trickle);
    network().setRequestTimeouts(5, 5);
    network().fetchXML(network().requestURL("getFolders", {}));
    EXPECT_FALSE(network().error());
    EXPECT_EQ(network().fetched().size(), 2u);
}

TEST_F(NetworkTransportTest, TheCommunicationErrorIsShownOncePerRun) {
    ASSERT_TRUE(network().getKey());
    // The last argument makes the fault last for two calls, one for each pass of the loop.
    service().injectFault("getFolders", LocalTestService::Fault::ServerErrorEmpty, 2);
    // The displayed flag is not cleared between passes, unlike in the fault test: the second fetch
    // still fails with "XML error" but adds no message.
    for (int i = 0; i < 2; ++i) {
        network().setCurrentMethod(kMethodGetFolders);
        network().fetchXML(network().requestURL("getFolders", {}));
        EXPECT_EQ(network().error(), "XML error");
    }
    EXPECT_EQ(communicationErrors(), 1);
    EXPECT_EQ(syncBarError(), "An error occured when communicating with Plinkora. #1211");
    // Said once on the screen too, with its reason.
    EXPECT_EQ(alertMessages(), std::vector<std::string>{std::string(SaveFailureAlert::kServiceErrorText) +
                                                        "\nThe server answered with HTTP status 500"});
}

TEST_F(NetworkTransportTest, AReplyThatIsNotUTF8IsFilteredBeforeParsing) {
    ASSERT_TRUE(network().getKey());
    // A form feed is not allowed in XML 1.0, so an unfiltered reply could not be parsed as a list.
    service().injectReply("getFolders", {200, "<folders num=\"1\"><folder id=\"1\">Caf\xC3 \x0C!</folder></folders>"});
    network().setCurrentMethod(kMethodGetFolders);
    network().fetchXML(network().requestURL("getFolders", {}));
    EXPECT_FALSE(network().error());
    ASSERT_EQ(network().fetched().size(), 1u);
    // C3 before a space makes no character: its Latin-1 letter "Ã", and the
    // space stays; the form feed reads as its picture.
    EXPECT_EQ(network().fetched()[0][kFolder].string(), "Caf\u00C3 \xE2\x90\x8C!");
}

TEST_F(NetworkTransportTest, RawFetchFiltersEveryReplyAndReportsFailures) {
    service().injectReply("getSearches", {200, "<s>\x0C" "ok</s>"});
    platform::Error error;
    auto bytes = network().fetchDataAtURL(network().requestURL("getSearches", {}), &error);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, "<s>\xE2\x90\x8Cok</s>");   // the form feed as its picture

    // Each kind of failure has its own code: a bad status, an empty body and a refused connection
    // can be told apart by the caller.
    service().injectFault("getSearches", LocalTestService::Fault::ServerErrorEmpty);
    EXPECT_FALSE(network().fetchDataAtURL(network().requestURL("getSearches", {}), &error));
    EXPECT_EQ(error.code(), ServerErrorStatusErrorType);

    // Status 200 is not enough: a reply without a body counts as a failure.
    service().injectReply("getSearches", {200, ""});
    EXPECT_FALSE(network().fetchDataAtURL(network().requestURL("getSearches", {}), &error));
    EXPECT_EQ(error.code(), PZErrorServiceReply);

    service().refuseConnections(true);
    EXPECT_FALSE(network().fetchDataAtURL(network().requestURL("getSearches", {}), &error));
    EXPECT_EQ(error.code(), ConnectionFailureErrorType);
    service().refuseConnections(false);
}

// The stall holds the call for 30 s and the fetch's own limit is 60 s: a
// cancel that ends it at once is far inside both, even on a loaded machine.
TEST_F(NetworkTransportTest, AStalledFetchCancelledFromAnotherThreadEndsLongBeforeItsTimeLimit) {
    ASSERT_TRUE(network().getKey());
    service().injectFault("getFolders", LocalTestService::Fault::Stall);
    network().setCurrentMethod(kMethodGetFolders);
    // The fetch blocks, so it runs on a worker. The loop below waits until the service has counted
    // the call, so the cancel meets a fetch under way and not one that has yet to start.
    std::thread worker([&] { network().fetchXML(network().requestURL("getFolders", {})); });
    while (service().callCount("getFolders") == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    auto cancelled = std::chrono::steady_clock::now();
    network().cancelSync();
    // The join comes before error() is read, since the worker is the one that sets it.
    worker.join();
    EXPECT_LT(secondsSince(cancelled), 20.0);
    EXPECT_EQ(network().error(), "Sync Canceled");
    EXPECT_EQ(communicationErrors(), 0);   // a cancelled run shows no communication error
    EXPECT_EQ(syncBarError(), "");
    service().releaseStalls();
}

TEST_F(NetworkTransportTest, FormPostsAndTheirFailures) {
    // Echoing the note proves the round trip: "a;b=c&d" comes back whole only if its separators
    // were escaped in the form and decoded again.
    service().addMethod("addNote", [](const LocalTestService::Request& r, LocalTestService::Account*) {
        LocalTestService::Reply reply;
        reply.body = "note " + r.field("note") + " saved";
        reply.contentType = "text/plain";
        return reply;
    });
    ASSERT_TRUE(network().getKey());
    // Getting the key may already have sent bytes, so the post is measured against the count
    // before it.
    std::int64_t sentBefore = network().bytesSent();
    auto reply = network().sendForm("addNote", {{"id", "9"}, {"note", "a;b=c&d"}});
    ASSERT_TRUE(reply) << network().error().value_or("");
    EXPECT_EQ(*reply, "note a;b=c&d saved");
    EXPECT_GT(network().bytesSent(), sentBefore + 100);
    auto call = service().calls().back();
    EXPECT_EQ(call.httpMethod, "POST");
    EXPECT_EQ(call.field("key"), network().key());

    // An empty reply fails the post even with status 200.
    service().injectReply("addNote", {200, "", "text/plain"});
    EXPECT_FALSE(network().sendForm("addNote", {{"id", "9"}}));
    EXPECT_EQ(network().error(), "failed");

    service().injectReply("addNote", {500, "trouble", "text/plain"});
    EXPECT_FALSE(network().sendForm("addNote", {{"id", "9"}}));
    EXPECT_EQ(network().error(), "failed");
    EXPECT_EQ(network().nsError().code(), ServerErrorStatusErrorType);

    service().injectFault("addNote", LocalTestService::Fault::Stall);
    // The three posts above were calls one to three, so the stalled one is the fourth. Adding or
    // removing an addNote call earlier in this test means changing that 4, or the cancel comes at
    // the wrong moment.
    std::thread canceller([&] {
        while (service().callCount("addNote") < 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        network().cancelSync();
    });
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(network().sendForm("addNote", {{"id", "9"}}));
    // Joining first makes sure the cancelling thread is done with the network object before its
    // error is read.
    canceller.join();
    EXPECT_LT(secondsSince(started), 20.0);   // the stall alone would hold it 30 s
    EXPECT_EQ(network().error(), "Sync Canceled");
    service().releaseStalls();
    EXPECT_EQ(everyFileUnder(root() / "Documents").find(network().key()), std::string::npos);
}

TEST_F(NetworkTransportTest, ByteReport) {
    // Bytes are shown as they are up to 1535; from 1536, one and a half K, the unit is K, and from
    // 1048576 it is M. Fractions are cut, not rounded: 1048575 / 1024 is just under 1024 and gives
    // "1023K".
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "0"}, {1535, "1535"}, {1536, "1K"}, {1048575, "1023K"}, {1048576, "1M"}, {5 * 1048576 + 7, "5M"}};
    for (const auto& [bytes, text] : cases) EXPECT_EQ(Network::byteCountText(bytes), text);

    // A real fetch makes the counters non-zero, so the zeros after the report show that logging
    // resets them.
    fetchFolders();
    ASSERT_GT(network().bytesSent(), 0);
    network().logBytesUsed();
    EXPECT_EQ(network().bytesSent(), 0);
    EXPECT_EQ(network().bytesReceived(), 0);
    std::string log = readFile(docPath("Network.log"));
    EXPECT_NE(log.find(" bytes."), std::string::npos);
    EXPECT_NE(log.find("] Sent "), std::string::npos);
    EXPECT_NE(log.find("] Received "), std::string::npos);
}

}  // namespace
