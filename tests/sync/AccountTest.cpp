// Account calls and the session key against the local test service.

#include <functional>

#include "shell/PZDevice.hpp"
#include "tests/sync/SyncTestEnvironment.hpp"
#include "ui/SaveFailureAlert.hpp"

namespace {

// The key expected for password "secret", token "tok123" and user id "12345", as the first test
// sets them; change one of them and this must change too.
constexpr const char* kDerivedKey = "91702e37dcb26f581efc4b4b5524e3ca";

class AccountTest : public SyncTest {
protected:
    // Everything but the secret store: the logs and the user-defaults file.
    std::string logsAndDefaults() {
        // Written out first, or values still in memory would be missed by the search of the files.
        platform::UserDefaults::standard().synchronize();
        std::string all;
        // A folder that does not exist yet adds nothing; with neither there, the result is empty.
        for (const char* folder : {"Documents", "Preferences"})
            if (std::filesystem::exists(root() / folder)) all += everyFileUnder(root() / folder);
        return all;
    }
};

TEST_F(AccountTest, TheKeyIsDerivedFromPasswordTokenAndUserIdAndLives14000Seconds) {
    signIn("ann@example.com", "secret", "12345");
    service().setNextToken("tok123");
    network().setInternetON(true);
    // Read before the key is fetched. The clock moves by advance(), so the expiry can be compared
    // to the exact second.
    const auto start = static_cast<std::int64_t>(clock().now());
    ASSERT_TRUE(network().getKey());
    EXPECT_EQ(network().key(), kDerivedKey);
    EXPECT_EQ(network().keyExpires(), start + 14000);
    EXPECT_EQ(PZPrefs::apiKey(), kDerivedKey);
    EXPECT_EQ(PZPrefs::apiKeyExpires(), start + 14000);

    auto call = service().calls().back();
    EXPECT_EQ(call.method, "getToken");
    // The token is what the key is made from, so this request goes out without one.
    EXPECT_FALSE(call.has("key"));
    std::vector<std::string> names;
    for (const auto& field : call.fields) names.push_back(field.first);
    // Compares the order of the fields as well as their presence; a field added to the request has
    // to be added here in its place.
    EXPECT_EQ(names, (std::vector<std::string>{"method", "version", "vers", "nuid", "dev", "os", "userid", "r"}));
    EXPECT_EQ(call.field("version"), "13");
    EXPECT_EQ(call.field("nuid"), "n" + PZDevice::uniqueIdentifier());
    EXPECT_EQ(call.field("dev"), "iPhone5,1");
    EXPECT_EQ(call.field("userid"), "12345");

    // Within its life the key is used as it is.
    clock().advance(14000);
    // At start + 14000 the key still counts as valid, the last second included; one second more,
    // at start + 14001, brings the second getToken.
    ASSERT_TRUE(network().getKey());
    EXPECT_EQ(service().callCount("getToken"), 1);

    // Past it, a new token is fetched even though the key text is still stored.
    clock().advance(1);
    service().setNextToken("tok456");
    ASSERT_TRUE(network().getKey());
    EXPECT_EQ(service().callCount("getToken"), 2);
    // The service's own derivation with the new token gives the expected value, which shows that
    // tok456 was used and not the old key kept.
    EXPECT_EQ(network().key(), LocalTestService::sessionKey("secret", "tok456", "12345"));
    // The preferences do return the key, yet neither it nor the password may stand in the logs or
    // the defaults file.
    EXPECT_EQ(logsAndDefaults().find(network().key()), std::string::npos);
    EXPECT_EQ(logsAndDefaults().find("secret"), std::string::npos);
}

TEST_F(AccountTest, AStoredKeyIsUsedUntilItsExpiry) {
    signIn();
    network().setInternetON(true);
    PZPrefs::setAPIKey("storedkey");
    // Ten seconds of life left: the stored text is taken as it is and no token is asked for.
    PZPrefs::setAPIKeyExpires(static_cast<long>(clock().now()) + 10);
    ASSERT_TRUE(network().getKey());
    EXPECT_EQ(network().key(), "storedkey");
    EXPECT_EQ(service().callCount("getToken"), 0);

    // The client starts over while the stored key text stays. With its expiry one second past, the
    // date alone has to cause the fetch.
    network().resetState();
    network().setInternetON(true);
    PZPrefs::setAPIKeyExpires(static_cast<long>(clock().now()) - 1);
    ASSERT_TRUE(network().getKey());
    EXPECT_NE(network().key(), "storedkey");
    EXPECT_EQ(service().callCount("getToken"), 1);
}

TEST_F(AccountTest, MissingOrBlankCredentialsShowTheirAlertOnceAndSendNothing) {
    struct Case {
        // nullopt leaves the preference removed, while "" stores an empty text; the two can lead
        // to different messages.
        std::optional<std::string> email, password;
        const char* message;
    };
    // With both missing, synchronization counts as not set up. One missing, empty or a single
    // character long ("x", "a") counts as blank.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "You have not setup synchronization yet."},
        {"ann@example.com", std::nullopt, "Your Plinkora account email or password was blank."},
        {"ann@example.com", "x", "Your Plinkora account email or password was blank."},
        {"a", "secret", "Your Plinkora account email or password was blank."},
        {"ann@example.com", "", "Your Plinkora account email or password was blank."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        platform::AlertView::reset();
        // Alerts and client are both reset for each case, since each expects exactly one message
        // and leaves displayedAlert() set.
        network().resetState();
        network().setInternetON(true);
        PZPrefs::loginEmailRemove();
        PZPrefs::loginPasswordRemove();
        if (c.email) PZPrefs::setLoginEmail(*c.email);
        if (c.password) PZPrefs::setLoginPassword(*c.password);
        EXPECT_FALSE(network().getKey());
        EXPECT_FALSE(network().getKey());   // a second failure shows nothing more
        auto messages = alertMessages();
        ASSERT_EQ(messages.size(), 1u);
        // rfind from position 0 tests for a prefix: the alert may say more after this sentence.
        EXPECT_EQ(messages[0].rfind(c.message, 0), 0u);
        EXPECT_TRUE(network().displayedAlert());
    }
    // Checked after the loop, so it covers all the cases: the credentials are judged before any
    // request, the user id look-up included.
    EXPECT_TRUE(service().calls().empty());
}

TEST_F(AccountTest, TheUserIdIsLookedUpWhenMissing) {
    // Email and password hold the characters that separate fields in a query (; = & ? +), so a
    // missed escape would split or change a field.
    service().addAccount("a;b=c&d?e+f@example.com", "p;a=s&s?+", "4711");
    PZPrefs::setLoginEmail("a;b=c&d?e+f@example.com");
    PZPrefs::setLoginPassword("p;a=s&s?+");
    network().setInternetON(true);
    ASSERT_TRUE(network().getKey());
    EXPECT_EQ(PZPrefs::loginUserid(), "4711");
    auto calls = service().calls();
    // No user id is stored, so getKey() makes two calls, and in this order: getToken has to send
    // the id that getUserid returned.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].method, "getUserid");
    // In the email ; becomes %3B, = %3D, & %26, ? %3F and + %2B, while @ stays as it is.
    EXPECT_EQ(calls[0].query, "method=getUserid;email=a%3Bb%3Dc%26d%3Fe%2Bf@example.com;pass=p%3Ba%3Ds%26s%3F%2B");
    EXPECT_EQ(calls[0].field("pass"), "p;a=s&s?+");
    EXPECT_EQ(calls[1].method, "getToken");
    EXPECT_EQ(calls[1].field("userid"), "4711");
    EXPECT_EQ(logsAndDefaults().find("p;a=s"), std::string::npos);
}

TEST_F(AccountTest, UserIdLookUp) {
    service().addAccount("ann@example.com", "secret", "12345");
    // An id from before, so that the failed look-up has something to clear.
    PZPrefs::setLoginUserid("old");
    EXPECT_FALSE(network().getUserIDFromEmail("ann@example.com", "wrong"));
    EXPECT_FALSE(PZPrefs::loginUserid().has_value());   // no old user id is left behind, nor an empty one
    EXPECT_EQ(network().error(), "Invalid email or password");

    EXPECT_TRUE(network().getUserIDFromEmail("ann@example.com", "secret"));
    EXPECT_EQ(PZPrefs::loginUserid(), "12345");
    // The client has to be released after an answered call, or the next one would be refused as
    // busy.
    EXPECT_FALSE(network().usingNetwork());

    // A failed request is logged with its address, the password hidden.
    service().injectFault("getUserid", LocalTestService::Fault::ServerErrorEmpty);
    EXPECT_FALSE(network().getUserIDFromEmail("ann@example.com", "secret"));
    std::string errorLog = readFile(docPath("plinkora_error.log"));
    // The address stays readable in the log but for the password, which is replaced by three
    // asterisks.
    EXPECT_NE(errorLog.find("method=getUserid;email=ann@example.com;pass=***"), std::string::npos);
    EXPECT_EQ(logsAndDefaults().find("secret"), std::string::npos);

    // Refused while another call runs.
    network().setUsingNetwork(true);
    EXPECT_FALSE(network().getUserIDFromEmail("ann@example.com", "secret"));
    // Released again, so that the next failure comes from the missing network and not from a busy
    // client.
    network().setUsingNetwork(false);

    // Without the network nothing is sent and the failure says why.
    platform::NetworkReachability::simulateFlags(0);
    service().clearCalls();
    EXPECT_FALSE(network().getUserIDFromEmail("ann@example.com", "secret"));
    EXPECT_EQ(network().error(), "No Network");
    EXPECT_TRUE(service().calls().empty());
}

TEST_F(AccountTest, AccountCreation) {
    EXPECT_TRUE(network().createNewAccount("new@example.com", "pass word"));
    auto created = service().account("new@example.com");
    ASSERT_TRUE(created);
    EXPECT_EQ(created->password, "pass word");
    // The id the service gave the new account is stored at once, without a look-up by the test.
    EXPECT_EQ(PZPrefs::loginUserid(), created->userid);

    // The same address again: the service refuses, and the user id stored before does not make it a success.
    EXPECT_FALSE(network().createNewAccount("new@example.com", "other"));
    EXPECT_EQ(network().error(), "Email already in use");
    // A refused creation keeps the stored id, unlike a failed look-up, which removes it.
    EXPECT_EQ(PZPrefs::loginUserid(), created->userid);
}

// While a sync holds the client, the look-up and the creation are refused
// and say so apart from a failure: nothing is sent, the stored user id and
// the client's key stay. Answered, they say they were not refused.
TEST_F(AccountTest, ALookUpOrCreationRefusedWhileASyncRunsSaysSoAndTouchesNothing) {
    service().addAccount("ann@example.com", "secret", "12345");
    // Both calls take the same shape, so that one loop holds them to the same rules.
    const std::function<bool(bool*)> calls[] = {
        [this](bool* refused) { return network().getUserIDFromEmail("ann@example.com", "secret", refused); },
        [this](bool* refused) { return network().createNewAccount("carol@example.com", "carols-pass", refused); },
    };
    for (const auto& call : calls) {
        PZPrefs::setLoginUserid("12345");
        service().clearCalls();
        network().setUsingNetwork(true);
        bool refused = false;
        EXPECT_FALSE(call(&refused));
        EXPECT_TRUE(refused);
        // The refused call did not take the client, so it must not release it on its way out.
        EXPECT_TRUE(network().usingNetwork()) << "the sync still holds the client";
        EXPECT_EQ(PZPrefs::loginUserid(), "12345");
        EXPECT_TRUE(service().calls().empty());
        network().setUsingNetwork(false);
        // refused is still true from the call before, so the check below passes only if an
        // answered call writes false into it.
        EXPECT_TRUE(call(&refused));
        EXPECT_FALSE(refused);
    }
}

TEST_F(AccountTest, ABlockedApplicationTurnsItsSyncsOff) {
    signIn();
    service().setBlocked("ann@example.com", true);
    network().setInternetON(true);
    network().setDisplayedAlert(true);   // the block alert shows whatever was shown before
    // Both start at values the block has to change: the startup type goes from 0 to 1, the
    // timezone setting from true to false.
    PZPrefs::setStartupSyncType(0);
    PZPrefs::setShouldSyncTimezone(true);
    EXPECT_FALSE(network().getKey());
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"This app has been blocked from syncing at Plinkora."});
    EXPECT_EQ(PZPrefs::startupSyncType(), 1);
    EXPECT_TRUE(PZPrefs::syncOnEditType());
    EXPECT_FALSE(PZPrefs::shouldSyncTimezone());
    // Passes for a key that is missing, empty or at most two characters long.
    EXPECT_FALSE(PZPrefs::apiKey().value_or("").size() > 2);
}

// Each fault of the token call: alert 3 with 1101, the communication error
// once, and no key stored. A fault of the request or its reply is the run's
// one alert itself: "Sync Failed" with its reason, beside the communication
// error.
TEST_F(AccountTest, FaultsOfTheTokenCall) {
    signIn();
    // Short, so that the stalled case runs into its timeout after a fraction of a second.
    network().setRequestTimeouts(0.3, 0.3);
    using Fault = LocalTestService::Fault;
    struct Case {
        const char* name;
        std::function<void()> inject;
        bool communicationError;
        // Compared as a prefix, and only for cases with a communication error; the error reply
        // leaves it empty.
        std::string said = "";   // the "Sync Failed" alert's message as it begins
    };
    const std::string unreadable = SaveFailureAlert::kUnreadableReplyText;
    const Case cases[] = {
        {"refused", [&] { service().refuseConnections(true); }, true,
         std::string(SaveFailureAlert::kUnreachableText) + "\n"},
        {"stall", [&] { service().injectFault("getToken", Fault::Stall); }, true, SaveFailureAlert::kNoAnswerText},
        {"500 empty", [&] { service().injectFault("getToken", Fault::ServerErrorEmpty); }, true,
         std::string(SaveFailureAlert::kServiceErrorText) + "\nThe server answered with HTTP status 500"},
        {"truncated", [&] { service().injectFault("getToken", Fault::TruncatedXML); }, true, unreadable},
        {"truncated after the token",
         [&] { service().injectReply("getToken", {200, "<reply><token>tok999</token><more"}); }, true, unreadable},
        {"malformed", [&] { service().injectFault("getToken", Fault::MalformedBytes); }, true, unreadable},
        {"an error reply", [&] { service().injectFault("getToken", Fault::KeyDidNotValidate); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::AlertView::reset();
        // Cleared because the alert of the case before would otherwise count as this run's one
        // alert and silence the next.
        network().setDisplayedAlert(false);
        network().setInternetON(true);
        c.inject();
        // The count runs on through the cases, so each is measured against its own start.
        int before = communicationErrors();
        EXPECT_FALSE(network().getKey());
        // Both faults would last beyond their case, so they are lifted after each one; for the
        // others this changes nothing.
        service().refuseConnections(false);
        service().releaseStalls();
        // Neither the client nor the preferences may keep a key after a failure, or the next case
        // could succeed without a call.
        EXPECT_EQ(network().key(), "");
        EXPECT_FALSE(PZPrefs::apiKey());
        EXPECT_EQ(communicationErrors(), before + (c.communicationError ? 1 : 0));
        // The communication error already counts as this run's one alert.
        auto messages = alertMessages();
        if (c.communicationError) {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].rfind(c.said, 0), 0u) << messages[0];
        } else {
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_NE(messages[0].find("Error 1101"), std::string::npos);
        }
    }
    EXPECT_EQ(logsAndDefaults().find("secret"), std::string::npos);
}

TEST_F(AccountTest, NoTokenShowsAlert3With1101) {
    signIn();
    network().setInternetON(true);
    // A token of one character in an otherwise good reply counts as no token.
    service().injectReply("getToken", LocalTestService::xml("<token>x</token>"));
    EXPECT_FALSE(network().getKey());
    auto messages = alertMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0],
              "Unable to sign in to Plinkora. Please go into your Synchronization Settings and check your email login "
              "and password. Error 1101");
}

TEST_F(AccountTest, AnUnknownUserShowsAlert3With1001) {
    // The service has no such account and no user id is stored, so getKey() already fails at the
    // look-up: 1001 instead of 1101, and getToken is never sent.
    PZPrefs::setLoginEmail("nobody@example.com");
    PZPrefs::setLoginPassword("secret");
    network().setInternetON(true);
    EXPECT_FALSE(network().getKey());
    auto messages = alertMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Error 1001"), std::string::npos);
    EXPECT_EQ(service().callCount("getToken"), 0);
}

// The refused-key rule of the list fetches, with a list call of the test's own.
class RefusedKeyTest : public AccountTest {
protected:
    void SetUp() override {
        AccountTest::SetUp();
        signIn();
        // One context with a known name, so that a fetch that got through can be told by its
        // content.
        service().withAccount("ann@example.com", [](LocalTestService::Account& a) {
            a.kinds["contexts"].add({{"name", "Calls"}}, 100);
        });
        // Answers with the account's contexts as they stand at the time of the call, names escaped
        // for XML.
        service().addMethod("getContexts", [](const LocalTestService::Request&, LocalTestService::Account* a) {
            const auto& table = a->kinds["contexts"];
            std::string body = "<contexts num=\"" + std::to_string(table.records.size()) + "\">";
            for (const auto& [id, record] : table.records)
                body += "<context id=\"" + std::to_string(id) + "\">" +
                        LocalTestService::xmlEscape(record.fields.at("name")) + "</context>";
            return LocalTestService::xml(body + "</contexts>");
        });
        network().setInternetON(true);
        // Allows one renewal of a refused key; a renewal uses it up.
        network().setTryOnceMore(true);
        // The key is fetched before the calls are cleared, so the tests count only the token calls
        // that a refusal causes.
        ASSERT_TRUE(network().getKey());
        service().clearCalls();
    }

    // A list fetch as the sync steps write it.
    void getContexts() {
        // Counted on entry, so a repeat through the callback below shows as a second run.
        ++runs;
        network().setCurrentMethod(kMethodGetContexts);
        network().fetchXML(network().requestURL("getContexts", {}));
        // The callback enters this method again. When the check returns true the outer run stops
        // here, leaving received as a nested run may have filled it.
        if (network().listFetchFailed(1009, true, [this] { getContexts(); })) return;
        received = network().fetched();
    }

    int runs = 0;
    platform::Array received;
};

TEST_F(RefusedKeyTest, ARefusedKeyIsRenewedOnceAndTheCallRepeated) {
    service().invalidateSessionKeys();
    // A copy taken before the fetch, as the renewal replaces the client's key.
    std::string oldKey = network().key();
    getContexts();
    // Run 1 is refused, a new token is fetched, and run 2 gets the list: two getContexts calls
    // around one getToken.
    EXPECT_EQ(runs, 2);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0][kContext].string(), "Calls");
    EXPECT_EQ(service().callCount("getToken"), 1);
    EXPECT_EQ(service().callCount("getContexts"), 2);
    EXPECT_NE(network().key(), oldKey);
    EXPECT_EQ(PZPrefs::apiKey(), network().key());
    EXPECT_FALSE(network().tryOnceMore());
    EXPECT_FALSE(network().cancelSyncFlag());
    EXPECT_TRUE(alertMessages().empty());
}

TEST_F(RefusedKeyTest, ASecondRefusalShowsAlert3AndCancelsTheRun) {
    // The fault is set for two calls, so the repeat with the renewed key is refused as well.
    service().injectFault("getContexts", LocalTestService::Fault::KeyDidNotValidate, 2);
    getContexts();
    EXPECT_EQ(runs, 2);
    EXPECT_TRUE(received.empty());
    // One renewal and no more: the second refusal ends the run, with the code 1009 that
    // getContexts() passes.
    EXPECT_EQ(service().callCount("getToken"), 1);
    EXPECT_TRUE(network().cancelSyncFlag());
    auto messages = alertMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("Error 1009"), std::string::npos);
}

TEST_F(RefusedKeyTest, AnotherErrorEndsTheRunWithoutRenewal) {
    // An error that does not concern the key: a new one would not help, so the call is not
    // repeated, yet the run is still cancelled with an alert.
    service().injectReply("getContexts", LocalTestService::error("Invalid ID number"));
    getContexts();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(service().callCount("getToken"), 0);
    EXPECT_TRUE(network().cancelSyncFlag());
    EXPECT_EQ(alertMessages().size(), 1u);
}

TEST_F(AccountTest, PushRegistration) {
    signIn();
    PZPrefs::setRemoteBadges(true);
    PZPrefs::setBadgeField(3);
    PZPrefs::setAlertSound("Bell Tower.caf");
    // The length is given because the token holds a zero byte; without it the string would end
    // after five bytes.
    const std::string token("\x01\x02\xab\xcd\xef\x00\x10\x20\x30", 9);
    // Lower-case hex in groups of four bytes: nine bytes make two full groups and a last one of a
    // single byte.
    EXPECT_EQ(Network::deviceTokenText(token), "<0102abcd ef001020 30>");

    // A registration the service does not take is sent again with the token.
    service().injectFault("registerDevToken", LocalTestService::Fault::ServerErrorEmpty);
    network().establishPush(token);
    // Still unregistered after the failure, which is why the second call below sends the token
    // once more.
    EXPECT_FALSE(network().registeredToken());

    network().establishPush(token);
    EXPECT_TRUE(network().registeredToken());
    EXPECT_FALSE(network().usingNetwork());
    auto call = service().calls().back();
    EXPECT_EQ(call.method, "registerDevToken");
    // Compared up to the nuid field, which depends on the device. The token text is escaped: < as
    // %3C, the spaces as %20 and > as %3E.
    EXPECT_EQ(call.query.substr(0, call.query.find(";nuid=")),
              "method=registerDevToken;devToken=%3C0102abcd%20ef001020%2030%3E");
    EXPECT_EQ(call.field("devToken"), "<0102abcd ef001020 30>");
    EXPECT_EQ(call.field("nuid"), PZDevice::uniqueIdentifier());
    EXPECT_EQ(call.field("badge"), "3");
    EXPECT_EQ(call.field("sound"), "Bell Tower.caf");
    EXPECT_EQ(call.field("key"), network().key());
    auto account = service().account("ann@example.com");
    EXPECT_EQ(account->settings["push.devToken"], "<0102abcd ef001020 30>");

    // Later registrations of the launch only update the choices.
    PZPrefs::setRemoteBadges(false);
    network().establishPush(token);
    call = service().calls().back();
    // Once registered, the token field is sent empty, though establishPush() was given the same
    // token.
    EXPECT_NE(call.query.find("devToken=;"), std::string::npos);
    // The badge field is still 3 in the preferences; with remote badges off, 0 is sent in its
    // place.
    EXPECT_EQ(call.field("badge"), "0");

    // Nothing while another call runs.
    service().clearCalls();
    network().setUsingNetwork(true);
    network().establishPush(token);
    EXPECT_TRUE(service().calls().empty());
}

}  // namespace
