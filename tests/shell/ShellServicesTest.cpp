/*
 * Exercises the shell's device facts, interface language, numbered alerts and main-thread
 * notifications. The device and language tests set facts on platform::Device or a choice in
 * PZPrefs and compare what the services derive from them. Alerts and notifications sent from
 * worker threads are queued for the main thread, so those tests check that nothing has happened
 * yet, call runUntilIdle() and check again. Pasteboards, the string table cache and the alert's
 * logger are shared within the process, so tests clear or reset them around their use.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/Console.hpp"
#include "platform/Pasteboard.hpp"
#include "platform/Paths.hpp"
#include "platform/RunLoop.hpp"
#include "platform/UserDefaults.hpp"
#include "shell/ErrorLogger.hpp"
#include "shell/NotificationCenterAdditions.hpp"
#include "shell/PZAlert.hpp"
#include "shell/PZDevice.hpp"
#include "shell/PZFileLogger.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "tests/shell/ShellTestEnvironment.hpp"
#include "tests/support/WriteTrouble.hpp"

namespace {

class ShellServicesTest : public ShellTest {
protected:
    // Writes a strings table for one language into the test's own bundle. The cache is cleared
    // afterwards because a table looked up earlier would otherwise hide the new file.
    void useBundleWithTable(const std::string& language, const std::string& strings) {
        writeFile((ownBundle() / (language + ".lproj") / "Localizable.strings").string(), strings);
        platform::StringTable::clearCache();
    }
};

// ---- device facts ----

TEST_F(ShellServicesTest, SystemVersionNumbers) {
    const std::pair<const char*, long> cases[] = {
        {"6.1", 60100}, {"6.1.3", 60103}, {"5.0", 50000}, {"4.3.5", 40305}, {"7.0.1.2", 70000}, {"10", 100000},
    };
    for (const auto& [text, number] : cases) EXPECT_EQ(PZDevice::systemVersionNumber(text), number) << text;
    platform::Device::setSystemVersion("6.1.3");
    EXPECT_EQ(PZDevice::systemVersion(), 60103);
    EXPECT_EQ(PZDevice::iosVersion(), "6.1.3");
}

TEST_F(ShellServicesTest, HardwareNames) {
    // Codes the table does not know answer an empty string, even one close to a known code:
    // "iPad2,5" has a name, "iPad2,8" has none.
    const std::pair<const char*, const char*> cases[] = {
        {"iPhone3,3", "iPhone 4"}, {"iPad2,5", "iPad Mini"}, {"iPad3,6", "iPad 4"},
        {"x86_64", "Simulator"},   {"iPad2,8", ""},          {"iPhone9,9", ""},
    };
    for (const auto& [code, name] : cases) EXPECT_EQ(PZDevice::platformString(code), name) << code;
    platform::Device::setMachine("iPod5,1");
    EXPECT_EQ(PZDevice::platform(), "iPod5,1");
    EXPECT_EQ(PZDevice::model(), "iPod Touch 5G");
}

TEST_F(ShellServicesTest, UUIDText) {
    std::string a = PZDevice::createUUID(), b = PZDevice::createUUID();
    // 32 hexadecimal digits and 4 dashes, grouped 8-4-4-4-12, which puts the dashes at indexes 8,
    // 13, 18 and 23. An ASSERT, because the loop below relies on the length.
    ASSERT_EQ(a.size(), 36u);
    EXPECT_NE(a, b);
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            EXPECT_EQ(a[i], '-');
        }
        else EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(a[i])) || (a[i] >= 'A' && a[i] <= 'F')) << a;
    }
}

TEST_F(ShellServicesTest, InstallationIdentifierOutlivesTheProcess) {
    platform::Pasteboard::resetAll();
    std::string id = PZDevice::uniqueIdentifier();
    EXPECT_EQ(id.size(), 36u);
    EXPECT_EQ(PZDevice::uniqueIdentifier(), id);
    platform::Pasteboard::resetAll();  // as at the next launch: read back from its file
    EXPECT_EQ(PZDevice::uniqueIdentifier(), id);
    auto board = platform::Pasteboard::withName("com.plinkora.plinkora.uuid");
    EXPECT_TRUE(board->isPersistent());
    // These two bytes are not valid UTF-8, so the stored entry cannot be read as an identifier. A
    // new one must be made and stored in its place, as the repeated call confirms.
    board->setData(platform::Data{{0xFF, 0xFE}}, "UUID");
    std::string fresh = PZDevice::uniqueIdentifier();
    EXPECT_NE(fresh, id);
    EXPECT_EQ(PZDevice::uniqueIdentifier(), fresh);
    // Removes the stored board as well as the one in memory, so that no later test finds this
    // identifier.
    platform::Pasteboard::remove("com.plinkora.plinkora.uuid");
    platform::Pasteboard::resetAll();
}

// The settings folder cannot be written (a file stands where it should
// be): the identifier made is the one answered for the rest of the run,
// whichever thread asks first, and the console says the failed write of
// its pasteboard once, not at each write; again only after a write has
// gone through.
TEST_F(ShellServicesTest, WhileItsPasteboardCannotBeWrittenTheIdentifierHoldsForTheRunAndItsFailureIsSaidOnce) {
    const std::string kBoard = "com.plinkora.plinkora.uuid";
    // Both steps are needed to start without an identifier: resetAll() alone would let it be read
    // back from its file.
    platform::Pasteboard::remove(kBoard);
    platform::Pasteboard::resetAll();
    std::filesystem::create_directories(platform::Paths::preferences());
    // Counts the console lines that report a failed save of this one pasteboard, so other output
    // does not disturb the result.
    const auto said = [](const std::vector<std::string>& lines) {
        return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
            return line.find("Cannot save pasteboard com.plinkora.plinkora.uuid") != std::string::npos;
        });
    };
    std::string id;
    {
        FolderNotWritable notWritable(platform::Paths::preferences());
        platform::Console::startCapture();
        // Sized before the threads start, so the elements never move and each thread can write its
        // own answer without a lock. The answers are read only after the joins.
        std::vector<std::string> answers(8);
        std::vector<std::thread> threads;
        for (auto& answer : answers) threads.emplace_back([&answer] { answer = PZDevice::uniqueIdentifier(); });
        for (auto& thread : threads) thread.join();
        // A ninth request, from the main thread, must agree with the eight from the workers,
        // although none of them could save the identifier.
        id = PZDevice::uniqueIdentifier();
        for (const auto& answer : answers) EXPECT_EQ(answer, id);
        const auto lines = platform::Console::stopCapture();
        EXPECT_EQ(said(lines), 1) << ::testing::PrintToString(lines);
    }
    EXPECT_EQ(id.size(), 36u);
    auto board = platform::Pasteboard::withName(kBoard);
    platform::Console::startCapture();
    // A write that succeeds makes the next failure worth reporting again. Of the two failing
    // writes that follow, "again" is reported and "and again" stays silent, which gives the count
    // of 1.
    board->setString("written");   // the folder back: goes through
    {
        FolderNotWritable notWritable(platform::Paths::preferences());
        board->setString("again");
        board->setString("and again");
    }
    EXPECT_EQ(said(platform::Console::stopCapture()), 1);
    platform::Pasteboard::remove(kBoard);
    platform::Pasteboard::resetAll();
}

// ---- interface language ----

TEST_F(ShellServicesTest, DisplayLanguageTable) {
    struct Case {
        // The user's own choice: nullopt removes the setting, an empty string stores it with no
        // text. Both mean that the system's languages decide.
        std::optional<std::string> chosen;
        std::vector<std::string> preferred;
        std::string display;
        std::string locale;
    };
    // Without a choice the first preferred language counts, and one that is not supported displays
    // as "en". The locale doubles the language code and does not fall back: "pt" displays as "en"
    // but gives "pt_PT". A choice overrides both, so "ja" over a preferred "en" gives "ja" and
    // "ja_JA".
    const Case cases[] = {
        {std::nullopt, {"pt"}, "en", "pt_PT"},
        {std::nullopt, {"fr", "de"}, "fr", "fr_FR"},
        {"ja", {"en"}, "ja", "ja_JA"},
        {"", {"de"}, "de", "de_DE"},
        {"en", {"ru"}, "en", "en_EN"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.display + " " + c.locale);
        if (c.chosen) PZPrefs::setUserLanguage(*c.chosen);
        else platform::UserDefaults::standard().removeObject("UserLanguage");
        platform::Device::setPreferredLanguages(c.preferred);
        EXPECT_EQ(PZLocalization::displayLanguage(), c.display);
        EXPECT_EQ(PZLocalization::currentLocale(), c.locale);
        EXPECT_EQ(PZLocalization::currentLanguage().has_value(), c.chosen.has_value() && !c.chosen->empty());
        // This accessor ignores the user's choice and answers the system's first preferred
        // language.
        EXPECT_EQ(PZPrefs::currentLanguageLocale(), c.preferred.front());
    }
    // The order is part of the expectation, since vectors compare element by element.
    EXPECT_EQ(PZLocalization::supportedLanguages(),
              (std::vector<std::string>{"en", "nl", "fr", "de", "ja", "it", "es", "ru"}));
}

TEST_F(ShellServicesTest, TextsComeFromTheDisplayLanguagesTable) {
    useBundleWithTable("ja", "\"OK\" = \"\xE3\x81\xAF\xE3\x81\x84\";\n");
    platform::Device::setPreferredLanguages({"en"});
    // The ja table exists by now, but the display language is still "en", so the key itself comes
    // back.
    EXPECT_EQ(PZLocalization::localizedString("OK"), "OK");
    PZPrefs::setUserLanguage("ja");
    EXPECT_EQ(PZLocalization::localizedString("OK"), "\xE3\x81\xAF\xE3\x81\x84");
    EXPECT_EQ(PZLocalization::localizedString("Sync Failed"), "Sync Failed");  // no entry: the English key
    // Dates still follow the system locale.
    EXPECT_EQ(PZLocalization::currentLocaleForDates(), "en_US");
    // The choice is emptied and the system language is one without support, so the display
    // language falls back to "en" and the ja table is no longer consulted.
    platform::Device::setPreferredLanguages({"pt"});
    PZPrefs::setUserLanguage("");
    EXPECT_EQ(PZLocalization::localizedString("OK"), "OK");
}

TEST_F(ShellServicesTest, MeasuresAndClockStyleFollowTheSystemLocale) {
    EXPECT_FALSE(PZLocalization::usesMetricSystem());
    EXPECT_FALSE(PZLocalization::timeFormatIs24Hour());
    // Only the locale identifier changes between the two pairs of checks, so neither answer may be
    // kept from its first call.
    platform::Device::setLocaleIdentifier("de_DE");
    EXPECT_TRUE(PZLocalization::usesMetricSystem());
    EXPECT_TRUE(PZLocalization::timeFormatIs24Hour());
}

// ---- numbered alerts ----

TEST_F(ShellServicesTest, NumberedAlertsTable) {
    struct Case {
        int n;
        int error;
        std::string title;
        std::string message;
        // Whether the alert also writes its title and message to the network log.
        bool logged;
    };
    // The error number appears only in alerts 3, 5 and 6, written "Error 1001" or "Error 500" but
    // "Error #7" for a missing connection. Numbers without a text, such as 0 and 8, still bring up
    // an alert, with empty title and message, and log nothing.
    const Case cases[] = {
        {1, 0, "Synchronization",
         "You have not setup synchronization yet.  Please go into the Synchronization Settings section and enter your "
         "Plinkora account information.", true},
        {2, 0, "Sync Failed",
         "Your Plinkora account email or password was blank.  Please go into Settings and update it.", true},
        {3, 1001, "Sync Failed",
         "Unable to sign in to Plinkora. Please go into your Synchronization Settings and check your email login and "
         "password. Error 1001", true},
        {4, 0, "", "This app has been blocked from syncing at Plinkora.", false},
        {5, 7, "Network Unavailable", "Unable to connect to Plinkora. Error #7", true},
        {6, 500, "Network Error", "An error occured when communicating with Plinkora. Error 500", true},
        {0, 0, "", "", false},
        {8, 0, "", "", false},
    };
    PZFileLogger& network = PZFileLogger::sharedLogger();
    network.openLogFile();
    PZAlert::sharedAlert().setLogger(&network);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        // Alerts and log are emptied for each case, because the log is compared as a whole and the
        // frontmost alert must be this case's own.
        platform::AlertView::reset();
        network.clearLogFile();
        PZAlert::sharedAlert().showAlertWithParameters(c.n, c.error);
        EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());  // shown after the current event
        runUntilIdle();
        auto alert = platform::AlertView::frontmostAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), c.title);
        EXPECT_EQ(alert->message(), c.message);
        EXPECT_EQ(alert->buttonTitles(), std::vector<std::string>{"OK"});
        // The log must hold exactly the title and the message, each on its own line, with no
        // timestamp or divider.
        EXPECT_EQ(readFile(docPath("Network.log")), c.logged ? c.title + "\n" + c.message + "\n" : "");
        EXPECT_TRUE(alert->pressButtonWithTitle("OK"));
        EXPECT_FALSE(platform::AlertView::frontmostAlert());
    }
    // showAlert: gives no error number: 0.
    PZAlert::sharedAlert().showAlert(3);
    runUntilIdle();
    EXPECT_NE(platform::AlertView::frontmostAlert()->message().find("Error 0"), std::string::npos);
    // The alert object is shared, so its logger is taken off again; otherwise alerts of later
    // tests would go on writing to the network log.
    PZAlert::sharedAlert().setLogger(nullptr);
}

TEST_F(ShellServicesTest, AlertFromAWorkerThreadIsShownLaterOnTheMainThread) {
    std::thread worker([] { PZAlert::sharedAlert().showAlertWithParameters(5, 42); });
    // The join returns before the run loop has turned, which shows that showing an alert from a
    // worker does not wait for the main thread.
    worker.join();
    EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
    runUntilIdle();
    ASSERT_EQ(platform::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(platform::AlertView::frontmostAlert()->message(), "Unable to connect to Plinkora. Error #42");
}

// ---- main-thread posting ----

TEST_F(ShellServicesTest, PostingOnTheMainThread) {
    // Needs no lock although workers post: the observer that fills it runs on the main thread, the
    // same thread that reads the size.
    std::vector<std::string> seen;
    platform::NotificationCenter::defaultCenter().addObserver("Ping", nullptr, [&](const platform::Notification& n) {
        EXPECT_TRUE(platform::RunLoop::isMainThread());
        // One observer serves the posts with and without user info, so it accepts an empty
        // dictionary or the value 1 under "k".
        EXPECT_TRUE(n.userInfo.empty() || n.userInfo.at("k") == platform::Value(1));
        seen.push_back(n.name);
    });
    NotificationCenterAdditions::postNotificationOnMainThreadWithName("Ping", nullptr);
    EXPECT_EQ(seen.size(), 1u);  // on the main thread: at once

    std::thread worker([] { NotificationCenterAdditions::postNotificationOnMainThreadWithName("Ping", nullptr, {{"k", 1}}); });
    // The worker has finished but its notification is still queued, so the count stays at 1 until
    // the run loop is run.
    worker.join();
    EXPECT_EQ(seen.size(), 1u);
    runUntilIdle();
    EXPECT_EQ(seen.size(), 2u);

    // Waiting from a worker: the observers have run when the call returns.
    std::atomic<bool> returned{false};
    // The last argument, true, makes the worker wait for the observers. They can run only on the
    // main thread, so it must keep turning its run loop until the flag is set; joining first would
    // leave both threads waiting for each other. The flag is atomic because the worker sets it
    // while the main thread polls it.
    std::thread waiter([&] {
        NotificationCenterAdditions::postNotificationOnMainThreadWithName("Ping", nullptr, {}, true);
        returned = true;
    });
    while (!returned) runUntilIdle();
    waiter.join();
    EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
