// The weekly usage report against the local test service: when it is sent,
// what it holds, and that it holds nothing secret.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <set>
#include <string>

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Clock.hpp"
#include "platform/NetworkReachability.hpp"
#include "platform/Thread.hpp"
#include "shell/PZDevice.hpp"
#include "shell/PZPrefs.hpp"
#include "sync/PZAppStatistics.hpp"
#include "tests/support/ScreensRecords.hpp"
#include "tests/sync/RecordSyncTestEnvironment.hpp"

namespace {

// The fixture's service records each call it gets, and the report's due date lives in the
// preferences. The tests read both, since a date can be set without any report arriving.
class AppStatisticsTest : public RecordSyncTest {
protected:
    void SetUp() override {
        RecordSyncTest::SetUp();
        // Dropped after the base set-up, so that a test counts only the calls made from its own
        // start on.
        service().clearCalls();
    }

    // The reports the service received.
    std::vector<LocalTestService::Request> reports() {
        // Copies, so a report can still be read after the service has logged more calls or had its
        // log cleared.
        std::vector<LocalTestService::Request> out;
        for (auto& call : service().calls())
            if (call.path == LocalTestService::kStatisticsPath) out.push_back(call);
        return out;
    }
    // The fixture's clock, which tests move by hand with advance. The exact comparisons with now()
    // + 604800 need it to stand still while a report is sent.
    static double now() { return platform::Clock::shared().now(); }
    // Empty while no date is stored, which is how the tests tell a device that has not yet tried
    // to report from one that has.
    static std::optional<double> nextDate() {
        auto next = PZPrefs::nextSendStatisticsDate();
        return next ? std::optional<double>(next->secondsSince1970) : std::nullopt;
    }
};

// The complete list of names in a report. A value added to or removed from the report has to
// change here and in the count of 33 that the first test checks.
const std::set<std::string> kKeys = {
    "nuid", "fields", "pzid", "dalarm", "lalarm", "first", "uses", "tasks", "gps", "radius", "sensitivity",
    "notes", "lang", "code", "start", "badge", "rbadge", "syncs", "synce", "synct", "p_dets", "p_font", "p_rot",
    "p_dual", "p_multi", "p_div", "sort", "hash", "model", "appver", "osver", "alrmsnd", "locsnd",
};

TEST_F(AppStatisticsTest, FirstReportSendsEveryValueAndSetsTheNextDateAWeekAhead) {
    localTask("one");
    localTask("two");
    localPage("page", "text");
    PZPrefs::setLocationInsideRadius(250.4);
    PZPrefs::setLocationSensitivity(0.25);
    // With no date stored the report is due at once; a date left over here would make the test
    // depend on the clock.
    ASSERT_FALSE(nextDate());

    // Sends on the calling thread and returns when the attempt is over, so the result can be read
    // straight away. sendAppStatistics, used further down, needs a wait.
    PZAppStatistics::sendStatisticsThearded();

    auto sent = reports();
    ASSERT_EQ(sent.size(), 1u);
    const auto& report = sent.front();
    EXPECT_EQ(report.httpMethod, "POST");
    std::set<std::string> keys;
    for (const auto& [name, value] : report.fields) keys.insert(name);
    EXPECT_EQ(keys, kKeys);
    // The set above swallows repeats, so the count is what catches a name sent twice.
    EXPECT_EQ(report.fields.size(), 33u);

    EXPECT_EQ(report.field("nuid"), PZDevice::uniqueIdentifier());
    EXPECT_EQ(report.field("pzid"), "12345");
    EXPECT_EQ(report.field("tasks"), "2");
    EXPECT_EQ(report.field("notes"), "1");
    EXPECT_EQ(report.field("radius"), "250");
    EXPECT_EQ(report.field("sensitivity"), "0.2");   // "%.1f" of 0.25 rounds to even
    EXPECT_EQ(report.field("model"), "iPhone5,1");
    EXPECT_EQ(report.field("osver"), "6.1");
    EXPECT_EQ(report.field("lang"), "en");
    EXPECT_EQ(report.field("alrmsnd"), "NotSet");
    EXPECT_EQ(report.field("locsnd"), "NotSet");
    EXPECT_EQ(report.field("code"), "0");
    EXPECT_EQ(report.field("gps"), report.field("lalarm"));
    std::string hash = report.field("hash");
    // An MD5 digest is 16 bytes, hence 32 hexadecimal digits; the next check also rules out
    // capitals.
    EXPECT_EQ(hash.size(), 32u);
    EXPECT_TRUE(std::all_of(hash.begin(), hash.end(), [](char c) { return std::isxdigit(c) && !std::isupper(c); }));

    ASSERT_TRUE(nextDate());
    // 604800 is 7 * 24 * 3600, a week in seconds, counted from the moment of sending.
    EXPECT_EQ(*nextDate(), now() + 604800.0);
}

TEST_F(AppStatisticsTest, AtMostOneReportAWeek) {
    PZAppStatistics::sendStatisticsThearded();
    double next = nextDate().value_or(0);
    clock().advance(3600);   // a launch an hour later
    PZAppStatistics::sendStatisticsThearded();
    EXPECT_EQ(reports().size(), 1u);
    EXPECT_EQ(nextDate(), next);

    // 3600 + (604800 - 3600) puts the clock exactly on the stored date, so this pins the boundary:
    // a report is due at its date, not only after it.
    clock().advance(604800.0 - 3600);   // the next date itself has come
    PZAppStatistics::sendStatisticsThearded();
    EXPECT_EQ(reports().size(), 2u);
    EXPECT_EQ(nextDate(), now() + 604800.0);
}

TEST_F(AppStatisticsTest, UnreachableHostSendsNothingAndKeepsTheDate) {
    platform::NetworkReachability::simulateFlags(0u);
    PZAppStatistics::sendStatisticsThearded();
    EXPECT_FALSE(nextDate());

    // A date 10 s in the past makes the report due, so only the unreachable host can hold it back.
    // The date staying as it was leaves the report due for a later try.
    PZPrefs::setNextSendStatisticsDate(platform::Date{now() - 10});
    PZAppStatistics::sendStatisticsThearded();
    EXPECT_EQ(nextDate(), now() - 10);
    EXPECT_TRUE(reports().empty());
}

TEST_F(AppStatisticsTest, AFailedReportStillWaitsAWeek) {
    // The host counts as reachable, but nothing answers there.
    service().refuseConnections(true);
    PZAppStatistics::sendStatisticsThearded();
    service().refuseConnections(false);
    EXPECT_EQ(nextDate(), now() + 604800.0);
    // The service accepts connections again here, so the empty list shows that the new date, not
    // the network, stops the second try.
    PZAppStatistics::sendStatisticsThearded();
    EXPECT_TRUE(reports().empty());
}

TEST_F(AppStatisticsTest, NoUserSendsAnEmptyAccount) {
    PZPrefs::loginUseridRemove();
    PZAppStatistics::sendStatisticsThearded();
    auto sent = reports();
    ASSERT_EQ(sent.size(), 1u);
    // Checked apart from the value, to tell a name sent with an empty value from one left out.
    EXPECT_TRUE(sent.front().has("pzid"));
    EXPECT_EQ(sent.front().field("pzid"), "");
}

TEST_F(AppStatisticsTest, TheReportCarriesNoEmailPasswordKeyOrPasscode) {
    const std::string passcode = "pq-7";
    PZPrefs::setPasscode(passcode);
    // An empty string is found at position 0 of any text, so an empty key would make the search
    // below fail for every field.
    ASSERT_FALSE(network().key().empty());
    PZPrefs::setUserLanguage("fr");
    PZPrefs::setAlertSound("bell.caf");
    PZAppStatistics::sendStatisticsThearded();
    auto sent = reports();
    ASSERT_EQ(sent.size(), 1u);
    // Searched for as parts of each value, so a secret embedded in a longer text is found too. The
    // passcode must therefore be one that ordinary values do not contain: "1" would match the code
    // field itself.
    const std::string secrets[] = {kEmail, "example.com", "secret", network().key(), passcode};
    for (const auto& [name, value] : sent.front().fields)
        for (const auto& secret : secrets) EXPECT_EQ(value.find(secret), std::string::npos) << name << " holds " << secret;
    // Only whether a passcode is set goes out: "1" here, "0" in the first test, where none was
    // set.
    EXPECT_EQ(sent.front().field("code"), "1");
    EXPECT_EQ(sent.front().field("lang"), "fr");
    EXPECT_EQ(sent.front().field("alrmsnd"), "bell.caf");
}

TEST_F(AppStatisticsTest, TheCoordinatorSendsItOnAWorkerOfItsOwn) {
    PZPlinkoraSingleton::sharedPZPlinkora().sendAppStatistics();
    // Waits for both: the date shows that the attempt was made, and no running worker shows that
    // it has finished.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return platform::WorkerThread::runningCount() == 0 && nextDate(); }));
    EXPECT_EQ(reports().size(), 1u);
}

// A report whose answer the service holds is not waited for when every
// worker is stopped, as they are when the application ends: the stop takes
// a moment, not the report's time limit (10 s without a byte moving). A
// failed report still waits a week.
TEST_F(AppStatisticsTest, AReportTheServiceHoldsEndsWhenEveryWorkerIsStopped) {
    service().injectFault("", LocalTestService::Fault::Stall);
    PZPlinkoraSingleton::sharedPZPlinkora().sendAppStatistics();
    // The stop has to meet a worker already waiting for its answer; stopping before the request
    // arrived would prove nothing about the wait.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return !reports().empty(); }));
    // Real time, since the fixture's clock does not advance while the workers are joined.
    const auto stopping = std::chrono::steady_clock::now();
    platform::WorkerThread::cancelAndJoinAll();
    // Well under the 10 s limit, yet with room for a slow machine.
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - stopping).count(), 3.0);
    EXPECT_EQ(nextDate(), now() + 604800.0);
    service().releaseStalls();
}

TEST_F(AppStatisticsTest, StatisticsGoToTheServicesHost) {
    const std::pair<const char*, const char*> cases[] = {
        {"https://api.plinkora.com", "https://api.plinkora.com/private/stats.php"},
        {"https://127.0.0.1:8443/", "https://127.0.0.1:8443/private/stats.php"},
        {"https://user@host.example/base/path?x=1", "https://host.example/private/stats.php"},
        {"https://[::1]:8443/base", "https://[::1]:8443/private/stats.php"},
    };
    for (const auto& [address, url] : cases) {
        Network::setServiceAddress(address);
        EXPECT_EQ(PZAppStatistics::statisticsURL(), url) << address;
    }
}

// ---- the values ------------------------------------------------------------------------------

TEST_F(AppStatisticsTest, FieldsUsedTakesTheStoredOrderThenTheShownFields) {
    // Displayed fields come first, in slot order, then shown ones not yet named, in a fixed order.
    // In the first case slots 1 and 5 give Folder and DueDate; of the shown 5, 9 and 12, the 5 is
    // already named, so Priority and Star follow. In the last, the second 3 and the unknown -2 and
    // 40 add nothing.
    struct Case {
        const char* what;
        std::vector<long> displayed;   // "field%d" slots; a 0 is appended
        std::vector<long> shown;       // the stored field order (shown fields)
        bool timer;
        const char* fields;
    } cases[] = {
        {"the example", {1, 5}, {5, 9, 12}, false, "Folder,DueDate,Priority,Star"},
        {"nothing", {}, {}, false, ""},
        {"shown fields in their fixed order", {}, {16, 1, 9, 2}, true, "Priority,Folder,Context,Timer"},
        {"repeats and unknown types once", {3, 3, -2, 40, 8}, {8, 3}, false, "Goal,Length"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (long i = 0; i < static_cast<long>(c.displayed.size()); ++i) PZPrefs::setDisplayedFieldForIndex(i, c.displayed[i]);
        // The 0 ends the list. Without it slots from a longer earlier case would be read:
        // "nothing" writes only this 0 to slot 0, while slot 1 still holds the 5 of the case
        // before.
        PZPrefs::setDisplayedFieldForIndex(static_cast<long>(c.displayed.size()), 0);
        PZPrefs::setFieldDisplayOrder(c.shown);
        PZPrefs::setShowTimer(c.timer);
        EXPECT_EQ(PZAppStatistics::FieldsUsed(), c.fields);
    }
}

TEST_F(AppStatisticsTest, PreferenceValues) {
    // The reported values run opposite to the stored ones: start type 0 and edit type false give
    // "1", type 2 and true give "0".
    PZPrefs::setStartupSyncType(0);
    PZPrefs::setSyncOnEditType(false);
    EXPECT_EQ(PZAppStatistics::SyncOnStart(), "1");
    EXPECT_EQ(PZAppStatistics::SyncOnEdit(), "1");
    PZPrefs::setStartupSyncType(2);
    PZPrefs::setSyncOnEditType(true);
    EXPECT_EQ(PZAppStatistics::SyncOnStart(), "0");
    EXPECT_EQ(PZAppStatistics::SyncOnEdit(), "0");

    PZPrefs::setLocationSensitivity(3.04);
    EXPECT_EQ(PZAppStatistics::LocationSensitivity(), "3.0");
    // Rounded, not cut off: 99.6 gives "100", as 250.4 gives "250" in the first test.
    PZPrefs::setLocationInsideRadius(99.6);
    EXPECT_EQ(PZAppStatistics::LocationDistance(), "100");
    PZPrefs::setFirstLaunch();
    // Whole seconds; the cast drops any fraction of the clock's time.
    EXPECT_EQ(PZAppStatistics::DateOfFirstUse(), std::to_string(static_cast<long long>(now())));
}

TEST_F(AppStatisticsTest, HashIsTheSaltedIdentifierDigestInLowerCase) {
    // Known digests: MD5("") and MD5("abc").
    EXPECT_EQ(PZAppStatistics::MD5(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(PZAppStatistics::MD5("abc"), "900150983CD24FB0D6963F7D28E17F72");
    // The suffix goes after the identifier, and the digest is lowered afterwards because MD5
    // returns capitals. Changing either the suffix or the order changes every device's hash.
    std::string expected = PZAppStatistics::MD5(PZDevice::uniqueIdentifier() + "qorvexlimbatune");
    std::transform(expected.begin(), expected.end(), expected.begin(), [](unsigned char c) { return std::tolower(c); });
    EXPECT_EQ(PZAppStatistics::Hash(), expected);
    EXPECT_EQ(PZAppStatistics::getSysInfoByName("hw.machine"), "iPhone5,1");
    EXPECT_EQ(PZAppStatistics::getSysInfoByName("kern.unknown"), "");
}

TEST_F(AppStatisticsTest, TheReportChangesNoRecordTheScreensHold) {
    localTask("one");
    localPage("page", "text");
    ScreensRecords screens;
    // Makes sure both records are being watched; with none held, the empty lists at the end would
    // pass without testing anything.
    ASSERT_EQ(screens.size(), 2u);
    PZAppStatistics::sendStatistics();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([] { return platform::WorkerThread::runningCount() == 0; }));
    // Likewise shows that a report really went out, so that the untouched records mean something.
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_THAT(screens.touched(), ::testing::IsEmpty());
    EXPECT_THAT(screens.heardOffMain(), ::testing::IsEmpty());
}

}  // namespace
