// The application delegate on a real database: launch with the main window's
// three tabs, the lifecycle (passcode, the 900 s rule, clean-up once), links
// of the application's own scheme, pushes and alarm notifications, location
// alerts armed again at launch.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/PZIncomingLink.hpp"
#include "app/PZLockManager.hpp"
#include "app/PlinkoraAppDelegate.hpp"
#include "platform/ApplicationDelegate.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/Driver.hpp"
#include "platform/LocationServices.hpp"
#include "platform/SystemSound.hpp"
#include "screens/editing/TaskDetailsViewControllerS1.hpp"
#include "screens/notebook_settings/SettingsControllerS1.hpp"
#include "services/PZLocalNotifications.hpp"
#include "services/PZLocationManager.hpp"
#include "shell/PZDevice.hpp"
#include "store/Location.hpp"
#include "store/PlinkoraDB.hpp"
#include "tests/app/CoordinatorFixture.hpp"
#include "tests/navigation/DescribedScreen.hpp"
#include "tests/support/SQLiteTestVFS.hpp"

namespace {

class AppDelegateTest : public CoordinatorFixture {
protected:
    void SetUp() override {
        CoordinatorFixture::SetUp();
        PZLockManager::sharedLockManager().reset();
        platform::Device::setMultitaskingSupported(true);
        platform::NotificationCenter::defaultCenter().addObserver(
            NotificationSyncStarted, nullptr, [this](const platform::Notification&) { ++syncsStarted_; }, this);
    }
    void TearDown() override {
        platform::Application::reset();
        delegate_.reset();
        PZLockManager::sharedLockManager().reset();
        platform::AlertView::reset();
        CoordinatorFixture::TearDown();
    }

    // Makes a new delegate at each call, so a test can launch several times. The loop is run until
    // idle so that work the launch left for later passes is done before the test looks.
    void launchApp(const std::optional<platform::LaunchOptions>& options = std::nullopt) {
        delegate_ = std::make_shared<PlinkoraAppDelegate>();
        platform::Application::launch(delegate_, options);
        runUntilIdle();
    }
    int selectedTab() const { return delegate_->tabBarController()->selectedIndex(); }
    static std::shared_ptr<platform::AlertView> alert() { return platform::AlertView::frontmostAlert(); }
    static std::int64_t taskCount() { return static_cast<std::int64_t>(Task::findAllTasks().size()); }

    // A pzid of 0 leaves the task without a server id, as one the service has not stored yet.
    std::shared_ptr<Task> savedTask(const std::string& title, std::uint32_t pzid = 0) {
        auto task = Task::emptyTask();
        task->setTitle(title);
        if (pzid) task->setPzid(pzid);
        task->save();
        return task;
    }

    // Leaves for `seconds` and comes back.
    void away(double seconds) {
        platform::Application::enterBackground();
        // The clock moves only between the two calls, so the delegate measures the absence as
        // exactly `seconds`.
        clock().advance(seconds);
        platform::Application::enterForeground();
        runUntilIdle();
    }

    std::shared_ptr<PlinkoraAppDelegate> delegate_;
    int syncsStarted_ = 0;
};

TEST_F(AppDelegateTest, ALaunchShowsTheThreeTabsAndStartsAtOnceWithoutAPasscode) {
    launchApp();
    const auto& tabs = delegate_->tabBarController()->viewControllers();
    ASSERT_EQ(tabs.size(), 3u);
    EXPECT_EQ(tabs[0]->tabBarItem().title(), "Tasks");
    EXPECT_EQ(tabs[1]->tabBarItem().title(), "Notes");
    EXPECT_EQ(tabs[2]->tabBarItem().title(), "Settings");
    EXPECT_NE(dynamic_cast<SettingsControllerS1*>(delegate_->settingsNavigationController()->topViewController()),
              nullptr);
    EXPECT_EQ(coordinator().tabBarController(), delegate_->tabBarController());
    // The start-up timer serves as the sign that the start-up has run: it is set here, and stays
    // null in the locked launch until the passcode is accepted.
    EXPECT_NE(coordinator().startupTimer(), nullptr) << "the start-up ran inside the launch";
    EXPECT_EQ(PZLockManager::sharedLockManager().entryScreen(), nullptr);
    EXPECT_FALSE(delegate_->restoringState());
    EXPECT_TRUE(platform::Driver::selectTab("Settings").ok);
    EXPECT_EQ(selectedTab(), 2);
}

TEST_F(AppDelegateTest, ALockedLaunchStartsUpOnlyAfterThePasscode) {
    PZPrefs::setPasscode("2580");
    launchApp();
    ASSERT_NE(PZLockManager::sharedLockManager().entryScreen(), nullptr);
    EXPECT_EQ(coordinator().startupTimer(), nullptr);
    // The cold start lasts as long as the entry screen waits. Typing the passcode both sets the
    // start-up timer and ends the cold start, so the two are checked before and after it.
    EXPECT_TRUE(delegate_->isColdStart());
    ASSERT_TRUE(platform::Driver::type("2580").ok);
    EXPECT_NE(coordinator().startupTimer(), nullptr);
    EXPECT_FALSE(delegate_->isColdStart());
    EXPECT_FALSE(delegate_->isWaitingForAuthentication());
}

TEST_F(AppDelegateTest, AfterMoreThan900SecondsAwayTheStartPageComesBackUnlessItIsWhereverIWas) {
    struct Case {
        const char* startPage;
        double seconds;
        int tabAfter;
    } cases[] = {{"Home", 900, 2}, {"Home", 901, 0}, {"WhereverIWas", 901, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.startPage) + " " + std::to_string(c.seconds));
        PZPrefs::setStartPageName(c.startPage);
        launchApp();
        coordinator().goToTab(2);
        away(c.seconds);
        EXPECT_EQ(selectedTab(), c.tabAfter);
        // Ends this case's process before the next launch, so that neither the selected tab nor
        // the shell's state carries over.
        platform::Application::reset();
        forgetShell();
    }
}

TEST_F(AppDelegateTest, AModalScreenIsNeverResetAndThePasscodeCoverLeavesTheModalFlagAlone) {
    PZPrefs::setPasscode("2580");
    // An absence of 901 s is past the 900 s rule but well inside this timeout of 3600 s, counted
    // from an authentication made just now.
    PZPrefs::setPasscodeTimeout(3600);
    PZPrefs::setLastSuccessfulAuthentication(platform::Date{clock().now()});
    launchApp();
    coordinator().goToTab(2);
    away(901);
    EXPECT_EQ(selectedTab(), 0) << "the cover is no modal screen";

    // The second half repeats the absence under a real modal screen. 5000 s is past both the 900 s
    // rule and the passcode timeout, and still neither the tab nor the modal flag may change.
    coordinator().goToTab(2);
    auto modal = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    delegate_->settingsNavigationController()->presentModalViewController(modal, false);
    runUntilIdle();
    ASSERT_TRUE(coordinator().modalViewShowing());
    away(5000);
    EXPECT_EQ(selectedTab(), 2);
    EXPECT_TRUE(coordinator().modalViewShowing());
}

TEST_F(AppDelegateTest, LeavingRunsTheCleanUpOnceAndSyncsOnlyOnAMultitaskingDevice) {
    launchApp();
    platform::Application::setApplicationState(platform::Application::kStateActive);
    delegate_->applicationWillResignActive();
    EXPECT_EQ(PZPrefs::quitTime(), static_cast<long>(clock().now()));
    // 5 is a mark the clean-up would overwrite with the clock's time. Finding it unchanged after
    // the next lifecycle call shows that resigning had already used up this cycle's clean-up.
    PZPrefs::setQuitTime(5);
    delegate_->applicationDidEnterBackground();
    EXPECT_EQ(PZPrefs::quitTime(), 5) << "the second call in the cycle does nothing";

    platform::Device::setMultitaskingSupported(false);
    PZPrefs::setStartupSyncType(0);
    delegate_->applicationDidEnterBackground();
    // The count runs from SetUp, so zero covers the launch and both calls for the background, not
    // just the last one.
    EXPECT_EQ(syncsStarted_, 0);
}

TEST_F(AppDelegateTest, GoingToTheBackgroundAndQuittingLeaveEverySaveInTheDatabaseFileItself) {
    // The titles a copy of the database file alone holds (what a backup copies).
    auto titlesInACopyOfTheFile = [this] {
        const auto copy = root() / "copy.sql";
        std::filesystem::copy_file(PlinkoraDB::sharedDB().dbPath(), copy,
                                   std::filesystem::copy_options::overwrite_existing);
        std::vector<std::string> titles;
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open(copy.c_str(), &db), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT title FROM tasks ORDER BY pk", -1, &statement, nullptr) == SQLITE_OK)
            while (sqlite3_step(statement) == SQLITE_ROW)
                titles.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return titles;
    };
    launchApp();
    platform::Application::setApplicationState(platform::Application::kStateActive);
    savedTask("one");
    delegate_->applicationWillResignActive();
    // The once-only clean-up has already run when this task is saved, so the log must be copied
    // into the file by the background call as well, not as part of that clean-up alone.
    savedTask("two");   // after the clean-up, before the background
    delegate_->applicationDidEnterBackground();
    EXPECT_EQ(titlesInACopyOfTheFile(), (std::vector<std::string>{"one", "two"}));
    savedTask("three");
    // Quitting has to copy the log again: "three" was committed after the background call had
    // copied it.
    delegate_->applicationWillTerminate();
    EXPECT_EQ(titlesInACopyOfTheFile(), (std::vector<std::string>{"one", "two", "three"}));
}

// Launches counted by a file-system layer under SQLite that counts every
// flush of the database file and its log (made before the database opens).
class AppDelegateFlushTest : public AppDelegateTest {
protected:
    void SetUp() override {
        vfs_ = std::make_unique<SQLiteTestVFS>();
        AppDelegateTest::SetUp();
    }
    void TearDown() override {
        // An open SQLite connection keeps calling the file layer it was opened with, up to and
        // including its close. Destroying vfs_ before the connection is gone would leave it with a
        // dangling layer.
        AppDelegateTest::TearDown();   // the database is closed first
        vfs_.reset();
    }

    // A launch of the terminal application on the data folder: it opens All
    // Tasks, runs `session`, and quits as the terminal application does
    // (resign, background, terminate, the log copied once more after the
    // workers); the flushes it made, and the process's connection closed.
    int flushesOfALaunch(const std::function<void()>& session = [] {}) {
        // The old connection is closed before the count is read, so flushes made by closing it are
        // not charged to this launch.
        PlinkoraDB::resetSharedDB();
        forgetShell();
        platform::Application::reset();
        const int before = vfs_->syncs();
        launchApp();
        platform::Application::setApplicationState(platform::Application::kStateActive);
        EXPECT_TRUE(platform::Driver::tapTitled("All Tasks").ok);
        runUntilIdle();
        session();
        platform::Application::terminate();
        runUntilIdle();
        // Workers may still be saving. They are joined first so that whatever they committed is in
        // the log when it is copied for the last time.
        platform::WorkerThread::cancelAndJoinAll();
        PlinkoraDB::sharedDB().checkpointLog();
        // Read before the connection is closed below, so the result holds the launch, the session
        // and the quit, but nothing the close itself flushes.
        const int flushes = vfs_->syncs() - before;
        PlinkoraDB::resetSharedDB();
        return flushes;
    }
    // The database file and whether a log with anything in it stands beside it.
    std::vector<std::uint8_t> fileBytes() const {
        auto bytes = platform::AtomicFile::read(databasePath());
        return bytes ? *bytes : std::vector<std::uint8_t>{};
    }
    bool logHoldsFrames() const {
        std::error_code ec;
        const auto size = std::filesystem::file_size(databasePath() + "-wal", ec);
        // A missing log sets ec and an empty one has size 0. Both count as holding nothing, since
        // a log may stay behind at length zero after it was copied.
        return !ec && size > 0;
    }

    std::unique_ptr<SQLiteTestVFS> vfs_;
};

TEST_F(AppDelegateFlushTest, ALaunchThatChangesNothingWritesNothingAndAnAddIsCopiedIntoTheFileOnceAtTheQuit) {
    // A data folder after a clean quit, the file marked by an earlier save.
    flushesOfALaunch([this] { savedTask("earlier"); });
    ASSERT_FALSE(logHoldsFrames());
    const auto quitFile = fileBytes();

    EXPECT_EQ(flushesOfALaunch(), 0) << "a launch that only reads flushes nothing";
    // Comparing the whole file catches a write that was never flushed, which the count of flushes
    // alone would miss.
    EXPECT_EQ(fileBytes(), quitFile) << "and leaves the file as it was";
    EXPECT_FALSE(logHoldsFrames());

    // One add: its commit, the mark in it (it starts the log, so SQLite
    // flushes the log's header first); then at the quit a new mark and one
    // copy of the log into the file (the log's flush, then the file's).
    EXPECT_EQ(flushesOfALaunch([this] { savedTask("added"); }), 2 + 1 + 2);
    EXPECT_FALSE(logHoldsFrames());
    sqlite3* alone = nullptr;
    // Opened after the log was found empty, so the rows read here can only come from the main
    // file. The inner query orders by pk to give the titles in the order they were saved.
    ASSERT_EQ(sqlite3_open_v2(databasePath().c_str(), &alone, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(alone, "SELECT group_concat(title) FROM (SELECT title FROM tasks ORDER BY pk)", -1,
                                 &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "earlier,added")
        << "the file alone holds every save";
    sqlite3_finalize(statement);
    sqlite3_close(alone);

    // Going to the background and coming back copies only what changed since.
    EXPECT_EQ(flushesOfALaunch([this] {
                  platform::Application::enterBackground();
                  platform::Application::enterForeground();
                  runUntilIdle();
              }),
              0);
}

TEST_F(AppDelegateTest, ARadiusOf1000BecomesAMileOnANonMetricLocaleOnly) {
    struct Case {
        const char* locale;
        double radius, after;
    } cases[] = {{"en_US", 1000, 1609}, {"fr_FR", 1000, 1000}, {"de_DE", 1000, 1000}, {"en_US", 500, 500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + std::to_string(c.radius));
        // Locale and radius are set before the launch because the launch is what converts the
        // stored radius.
        platform::Device::setLocaleIdentifier(c.locale);
        PZPrefs::setLocationInsideRadius(c.radius);
        launchApp();
        EXPECT_EQ(PZPrefs::locationInsideRadius(), c.after);
        platform::Application::reset();
        forgetShell();
    }
}

TEST_F(AppDelegateTest, LinksOpenTheirTaskOrAddOne) {
    launchApp();
    auto own = savedTask("Own", 0);
    auto synced = savedTask("Synced", 77);
    const std::string me = PZDevice::uniqueIdentifier();
    // Gives the row id of the task the link left to be shown, or 0 when there is none.
    auto open = [&](const std::string& url) {
        EXPECT_TRUE(platform::Application::openIncomingURL(url));
        auto shown = coordinator().taskToShow();
        return shown ? static_cast<std::int64_t>(shown->rowid()) : 0;
    };
    // The uuid is this device's, so id is a row id here and wins, although pzid=77 names the other
    // task.
    EXPECT_EQ(open("plinkora://x/task.html?id=" + std::to_string(own->rowid()) + "&pzid=77&title=Own&uuid=" + me),
              own->rowid());
    // With a foreign uuid the id is a row id of another device and means nothing here, so the
    // server id 77 picks the task.
    EXPECT_EQ(open("plinkora://x/task.html?id=1&pzid=77&title=Synced&uuid=OTHER"), synced->rowid());
    EXPECT_EQ(open("plinkora://x/task.html?pzid=77"), synced->rowid());

    const auto before = taskCount();
    coordinator().showPendingTask();
    // The id does match a row here, but the uuid is foreign and pzid=0 names no server record. The
    // link therefore adds a new task under its decoded title instead of opening "Own".
    open("plinkora://x/task.html?id=" + std::to_string(own->rowid()) + "&pzid=0&title=Caf%C3%A9%20bill&uuid=OTHER");
    open("plinkora://x/task.html");
    // %ZZ is no valid escape and stays as typed, %41 becomes A, and the byte FF, which cannot
    // occur in UTF-8, becomes U+FFFD. The title is then "%ZZA" followed by that mark.
    open("plinkora://x/task.html?id=0&title=%ZZ%41%FF");
    // A character beyond U+FFFF escaped as its two surrogates' bytes is that character; a lone one is not.
    open("plinkora://x/task.html?id=0&title=x%ED%A0%BD%ED%B8%80y%ED%B8%80");
    // Each of the four links adds one task, the one without any parameter too: it gets the title
    // "Untitled".
    EXPECT_EQ(taskCount(), before + 4);
    auto titles = [] {
        std::vector<std::string> t;
        for (auto& task : Task::findAllTasks()) t.push_back(task->title().value_or(""));
        return t;
    }();
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Café bill"), titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "Untitled"), titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "%ZZA\xEF\xBF\xBD"), titles.end());
    EXPECT_NE(std::find(titles.begin(), titles.end(), "x\U0001F600y\uFFFD\uFFFD\uFFFD"), titles.end());

    open("plinkora://x/notebook.html?id=1&title=Nothing");
    EXPECT_EQ(taskCount(), before + 4) << "another page changes nothing";
    EXPECT_FALSE(platform::Application::openIncomingURL(""));
}

TEST_F(AppDelegateTest, ALongLinkTitleIsCutByTheRecordWithoutSplittingAPair) {
    launchApp();
    std::string title;
    // 127 times "ab" makes 254 units, so the escaped emoji takes UTF-16 units 255 and 256. A cut
    // after 255 would keep half of the pair, so the whole pair goes and 254 units remain, all
    // ASCII, which makes the byte size 254 too.
    for (int i = 0; i < 127; ++i) title += "ab";
    title += "%F0%9F%98%80tail";  // the pair would straddle unit 255
    platform::Application::openIncomingURL("plinkora://x/task.html?title=" + title);
    auto added = Task::findAllTasks().back();
    EXPECT_EQ(added->title()->size(), 254u);
}

TEST_F(AppDelegateTest, TheLinkReaderTakesKeysAsPrefixesAndNumbersWithoutOverflow) {
    auto link = PZIncomingLink::parse("plinkora://host/x/task.html?id=5&pzid=9&title=T&uuid=U&id=6");
    EXPECT_TRUE(link.isTaskPage());
    EXPECT_EQ(link.id, 6) << "the last of a key counts";
    EXPECT_EQ(link.pzid, 9) << "\"pzid=\" is not read as \"id=\"";
    EXPECT_EQ(link.uuid, std::optional<std::string>("U"));
    struct Case {
        const char* text;
        std::int64_t value;
    } numbers[] = {{"12", 12}, {"+12", 12}, {"-3", -3}, {"12abc", 0}, {"", 0}, {"99999999999999999999", 0}, {"+-1", 0}};
    for (const auto& n : numbers) EXPECT_EQ(PZIncomingLink::integer(n.text), n.value) << n.text;
    // An id from outside is accepted only as a whole, non-negative number that fits 32 bits, or as
    // text holding just such a number. Anything else is 0, which stands for no id.
    EXPECT_EQ(PZIncomingLink::idValue(std::int64_t{-1}), 0u);
    EXPECT_EQ(PZIncomingLink::idValue(std::int64_t{1} << 40), 0u);
    EXPECT_EQ(PZIncomingLink::idValue(platform::Value("42")), 42u);
    EXPECT_EQ(PZIncomingLink::idValue(platform::Value("42; drop")), 0u);
    EXPECT_EQ(PZIncomingLink::idValue(platform::Value(42.5)), 0u);
}

TEST_F(AppDelegateTest, APushInTheForegroundOffersToViewItsTask) {
    launchApp();
    auto task = savedTask("Pushed", 4242);
    // The "plinkora" entry carries the server id as text, so "4242" has to be matched with the
    // pzid of the saved task, not with its row id.
    platform::Application::receiveRemoteNotification(
        platform::Dictionary{{"aps", platform::Dictionary{{"alert", "Due soon"}, {"sound", "../../etc/passwd"}}},
                             {"plinkora", "4242"}});
    ASSERT_NE(alert(), nullptr);
    EXPECT_EQ(alert()->message(), "Due soon");
    EXPECT_EQ(alert()->buttonTitles(), (std::vector<std::string>{"Dismiss", "View Task"}));
    ASSERT_TRUE(platform::Driver::answer("View Task").ok);
    EXPECT_NE(dynamic_cast<TaskDetailsViewControllerS1*>(delegate_->navigationController()->topViewController()),
              nullptr);
    EXPECT_EQ(platform::SystemSound::shared().played().size(), 0u) << "a sound name is no path";

    // The answered alert is cleared first, so that the null check below speaks only of the second
    // push. Its "12abc" is no whole number, so it names no record.
    platform::AlertView::reset();
    platform::Application::receiveRemoteNotification(platform::Dictionary{{"plinkora", "12abc"}});
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(delegate_->remoteNoteID(), 0);
}

TEST_F(AppDelegateTest, AlarmsShowOnceAndRemindersAndLocationsOpenWhatTheyName) {
    launchApp();
    auto task = savedTask("Alarmed");
    platform::LocalNotification alarm;
    alarm.fireDate = clock().now();
    alarm.alertBody = "Alarmed";
    alarm.userInfo = {{PZLocalNotifications::kNotificationType, PZLocalNotifications::kTypeAlert},
                      {PZLocalNotifications::kTaskID, static_cast<std::int64_t>(task->rowid())}};
    platform::Application::receiveLocalNotification(alarm);
    // The same alarm is delivered twice on purpose: the second one must not put another alert on
    // top of the first.
    platform::Application::receiveLocalNotification(alarm);
    EXPECT_EQ(platform::AlertView::visibleAlerts().size(), 1u);
    platform::AlertView::reset();

    // The type is that of an alarm but no task id is given, so there is nothing to alert about or
    // to open.
    platform::LocalNotification rating;
    rating.userInfo = {{PZLocalNotifications::kNotificationType, PZLocalNotifications::kTypeAlert}};
    platform::Application::receiveLocalNotification(rating);
    EXPECT_EQ(alert(), nullptr);
    EXPECT_EQ(coordinator().taskToShow(), nullptr);

    // A location notification opens a list and not a task: the first sort field becomes 16 and the
    // first tab is selected, also for the location id -1, which is no row of the database.
    platform::LocalNotification nearby;
    nearby.userInfo = {{PZLocalNotifications::kNotificationType, PZLocalNotifications::kTypeLocation},
                       {PZLocalNotifications::kLocationID, -1}};
    platform::Application::receiveLocalNotification(nearby);
    EXPECT_EQ(PZPrefs::sortFieldFirst(), 16);
    EXPECT_EQ(selectedTab(), 0);
}

TEST_F(AppDelegateTest, ALaunchFromAnAlarmOrAPushOpensItsTaskInsteadOfTheSavedStack) {
    insertRow("INSERT INTO folders (pk, name) VALUES (5, 'Errands')");
    const auto saved = insertRow("INSERT INTO tasks (title, folder) VALUES ('Saved', 5)");
    // One row serves both cases: the alarm names it by its row id 9, the push by its server id
    // 4242. The details screen must end up on row 9 either way.
    insertRow("INSERT INTO tasks (pk, title, pzid) VALUES (9, 'Alarmed', 4242)");
    PZPrefs::setStartPageName("WhereverIWas");

    platform::LocalNotification alarm;
    alarm.fireDate = clock().now();
    alarm.alertBody = "Alarmed";
    alarm.userInfo = {{PZLocalNotifications::kNotificationType, PZLocalNotifications::kTypeAlert},
                      {PZLocalNotifications::kTaskID, static_cast<std::int64_t>(9)}};
    platform::LaunchOptions fromAlarm;
    fromAlarm.localNotification = alarm;
    platform::LaunchOptions fromPush;
    fromPush.remoteNotification = platform::Dictionary{{"plinkora", "4242"}};

    const std::pair<const char*, platform::LaunchOptions> cases[] = {{"alarm", fromAlarm}, {"push", fromPush}};
    for (const auto& [what, options] : cases) {
        SCOPED_TRACE(what);
        // Saved anew for each case, because a launch that opens a notification's task empties the
        // saved stack. Its three levels would give three screens if it were restored; the expected
        // two show that it was not.
        saveStackOf({AppState::stateItemWithType(StateItem::TasksHome), AppState::groupListWithType(1, 5),
                     AppState::taskWithID(static_cast<std::int32_t>(saved))});
        launchApp(options);
        const auto& stack = delegate_->navigationController()->viewControllers();
        ASSERT_EQ(stack.size(), 2u) << "home and the task's details";
        EXPECT_NE(dynamic_cast<RootViewController*>(stack[0].get()), nullptr);
        auto* details = dynamic_cast<TaskDetailsViewControllerS1*>(stack[1].get());
        ASSERT_NE(details, nullptr);
        EXPECT_EQ(details->taskID(), 9u);
        EXPECT_TRUE(appState().restoreStack().empty());
        platform::Application::reset();
        forgetShell();
    }
}

// The platform's monitoring goes with the process: a launch with the Location
// field shown and location alerts on arms them again for the places with open
// tasks (by significant changes, or by regions), so that arriving there alerts
// before the application ever left.
TEST_F(AppDelegateTest, ALaunchWithLocationAlertsOnArmsThemAgain) {
    auto office = Location::groupWithName("Office");
    office->setLat(51.5074);
    office->setLon(-0.1278);
    ASSERT_NE(office->save(), 0u);
    auto task = Task::emptyTask();
    task->setTitle("Post the letters");
    task->setLocation(static_cast<std::int32_t>(office->rowid()));
    ASSERT_NE(task->save(), 0u);
    // A field's sign in the order says whether it is shown: 15 is the Location field shown, -15
    // the same field hidden. Each list starts from the default order and has only that entry
    // turned, whichever sign it had.
    std::vector<long> shown = PZPrefs::defaultFieldOrder(), hidden = shown;
    std::replace(shown.begin(), shown.end(), -15L, 15L);
    std::replace(hidden.begin(), hidden.end(), 15L, -15L);

    struct Case {
        const char* what;
        bool fieldShown, alerts, regions, armed;
    };
    // Alerts are armed only when the field is shown and alerts are on; the regions setting just
    // chooses the mechanism. Each of the last two cases lacks one of the two conditions.
    const Case cases[] = {
        {"significant changes", true, true, false, true},
        {"regions", true, true, true, true},
        {"alerts off", true, false, false, false},
        {"the Location field hidden", false, true, false, false},
    };
    auto& location = PZLocationManager::sharedLocation();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new process: the platform's location services as the device starts them.
        platform::LocationServices::reset();
        location.reset();
        PZPrefs::setFieldDisplayOrder(c.fieldShown ? shown : hidden);
        PZPrefs::setShouldGenerateLocationAlerts(c.alerts);
        PZPrefs::setUseRegionMonitoring(c.regions);
        const PZPosition away{{52.5, 1.0}, 10, platform::Date{clock().now()}};
        Location::updateLocationsLeavingOuterCircleCenteredAt(away);
        launchApp();
        // The arming runs in the background, so the manager's state is settled only after this
        // wait.
        location.joinBackgroundArming();
        const auto& manager = *location.locationManager();
        EXPECT_EQ(manager.isMonitoringSignificantLocationChanges(), c.armed && !c.regions);
        // One place has an open task, so regions mean exactly one region. The two checks together
        // show that the mechanisms exclude each other and that nothing is monitored when unarmed.
        EXPECT_EQ(manager.monitoredRegions().size(), c.armed && c.regions ? 1u : 0u);

        // The device moves to the office (its location services on from the first fix).
        platform::Application::setApplicationState(platform::Application::kStateActive);
        platform::LocationServices::setEnabled(true);
        // The first fix is more than 100 km from the office and the second, 5 s later, within
        // about 15 m of it, so the pair makes an arrival.
        platform::LocationServices::deliverFix({52.5, 1.0, 10, clock().now()});
        platform::LocationServices::deliverFix({51.5075, -0.1279, 10, clock().now() + 5});
        // Crossing into a region is reported by its own event, which the test has to send; the
        // fixes alone cover significant changes.
        if (c.regions) platform::LocationServices::enterRegion("Office");
        auto shownAlert = alert();
        EXPECT_EQ(shownAlert != nullptr, c.armed);
        if (shownAlert) {
            EXPECT_EQ(shownAlert->message(), "You are near the location Office.");
        }
        platform::AlertView::reset();
        platform::Application::reset();
        forgetShell();
    }
    // The location services and the shared manager outlive the test, so the last case's monitoring
    // is cleared for the tests that follow.
    platform::LocationServices::reset();
    location.reset();
}

}  // namespace
