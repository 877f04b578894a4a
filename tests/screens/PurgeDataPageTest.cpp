// The "Purge Data" page on a real database file, driven from the settings
// root as a user would: only the widest chosen purge runs, "Cancel" deletes
// nothing, "delete all" leaves the stamps at 0, nothing queued and the stacks
// at their roots, a failing delete is reported and changes no preference, a
// running sync ends before the deletes while the screen says so and takes
// nothing else, a purge waiting at a quit is done or said at the next launch,
// what comes from outside meanwhile and would change a record (a link, a
// position, an address, a reminders import) is taken once it has reported,
// a completion not yet sent is kept (and said) until a sync has sent it,
// another program's write lock is waited for once, and the confirmation
// forgets a page that is gone.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <sqlite3.h>

#include "app/PZPlinkoraSingleton.hpp"
#include "app/PlinkoraAppDelegate.hpp"
#include "platform/Driver.hpp"
#include "platform/EventStore.hpp"
#include "platform/LocationServices.hpp"
#include "platform/LocalNotifications.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/ScreenRenderer.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/Window.hpp"
#include "screens/notebook_settings/settings/AboutController.hpp"
#include "screens/notebook_settings/settings/PurgeDataController.hpp"
#include "services/PZEventKit.hpp"
#include "services/PZGeocodeLookupManager.hpp"
#include "services/PZLocationManager.hpp"
#include "shell/HeldEvents.hpp"
#include "shell/PZPrefs.hpp"
#include "shell/ShellNotifications.hpp"
#include "store/Location.hpp"
#include "store/PlinkoraDB.hpp"
#include "tests/screens/SettingsFixture.hpp"
#include "tests/support/HeldWrite.hpp"
#include "ui/PZStyle.hpp"

namespace {

class PurgeDataPageTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        platform::LocalNotifications::shared().cancelAllLocalNotifications();
        platform::NotificationCenter::defaultCenter().addObserver(
            NotificationSyncDone, nullptr, [this](const platform::Notification&) { ++syncDone_; }, this);
    }
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(this);
        if (delegate_) {
            platform::Application::reset();
            delegate_.reset();
        }
        SettingsFixture::TearDown();
    }

    // The application launched as on a device: its delegate receives what
    // comes from outside (links), its window holds the three tabs.
    void launchApplication() {
        delegate_ = std::make_shared<PlinkoraAppDelegate>();
        platform::Application::launch(delegate_, std::nullopt);
        runUntilIdle();
    }
    int selectedTab() const { return coordinator().tabBarController()->selectedIndex(); }
    // The titles of the stored tasks, oldest first.
    std::vector<std::string> taskTitles() {
        std::vector<std::string> titles;
        for (const auto& row : db_->findBySQL("SELECT title FROM tasks ORDER BY pk")) titles.push_back(row["title"].stringValue());
        return titles;
    }
    // Waits (real time) for the purge's report.
    static bool reported() {
        return platform::RunLoop::main().runUntil([] {
            auto alert = platform::AlertView::frontmostAlert();
            return alert && alert->title() != "Deleting your data...";
        });
    }

    PurgeDataController* openPurge() {
        // The row lies below the phone's first screenful.
        if (!PZStyle::isTablet()) platform::Driver::scroll("down");
        EXPECT_TRUE(tap("Purge Data"));
        auto* page = dynamic_cast<PurgeDataController*>(PZStyle::isTablet() ? detail() : top());
        EXPECT_NE(page, nullptr);
        return page;
    }
    std::uint32_t task(const std::string& title, long completed) {
        return insertRow("INSERT INTO tasks (title, completed) VALUES ('" + title + "', " + std::to_string(completed) + ")");
    }
    std::size_t rows(const std::string& table) { return db_->findBySQL("SELECT * FROM " + table).size(); }
    void setStamps(long value) {
        PZPrefs::setLastaddedit(value);
        PZPrefs::setLastFolderEdit(value);
        PZPrefs::setLastDelete(value);
        PZPrefs::setDefaultFolder(value);
    }
    static std::size_t scheduled() {
        return platform::LocalNotifications::shared().scheduledLocalNotifications().size();
    }
    static void scheduleOne() {
        platform::LocalNotification n;
        n.fireDate = 4102444800;
        n.alertBody = "Call Ann";
        platform::LocalNotifications::shared().scheduleLocalNotification(n);
    }
    void fillStore() {
        task("open", 0);
        task("done", wall(2026, 3, 9));
        insertRow("INSERT INTO folders (name) VALUES ('Work')");
        insertRow("INSERT INTO contexts (name) VALUES ('Home')");
        insertRow("INSERT INTO goals (name) VALUES ('Run')");
        insertRow("INSERT INTO locations (name) VALUES ('Shop')");
        insertRow("INSERT INTO notebook (name) VALUES ('Ideas')");
        insertRow("INSERT INTO queuedDeletes (type, pk) VALUES (1, 77)");
        insertRow("INSERT INTO savedSearches (pk, title, search) VALUES (1, 'Mine', '')");
    }

    void quitWhileAPurgeWaits(bool heldWrite);
    void linksWhileThePurgeWaits(bool quit);
    void completionNotYetSent(bool addOnItsWay);
    // A quick add's sync with Sync on Edit, its add at the service (held
    // there by `hold`) and unanswered; the added task.
    std::shared_ptr<Task> quickAddOnItsWay(LocalTestService& service, const std::function<void()>& hold) {
        PZPrefs::setSyncOnEditType(false);   // sync on edit
        auto quick = Task::emptyTask();
        quick->setTitle(std::string("Quick"));
        EXPECT_NE(quick->save(), 0u);
        hold();
        // Its own add: one more than the service has had so far.
        const int adds = service.callCount("addTask");
        SyncBarController::sharedController().syncTask(static_cast<std::int32_t>(quick->rowid()));
        EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return service.callCount("addTask") > adds; }));
        return quick;
    }
    // On the settings root: the purge page opened, one switch on and the purge confirmed.
    PurgeDataController* confirmPurge(const std::string& switchLabel) {
        auto* page = openPurge();
        EXPECT_TRUE(toggle(switchLabel));
        EXPECT_TRUE(tap("Purge Data Now"));
        EXPECT_TRUE(answer("Delete Them"));
        return page;
    }

    int syncDone_ = 0;
    std::shared_ptr<PlinkoraAppDelegate> delegate_;
};

constexpr const char* kDeleteAll = "Delete ALL tasks, notebooks, folders, contexts, goals, locations and Saved Searches";
constexpr const char* kWaitForThePurge =
    "\"Deleting your data...\" is under way: it takes no answer; wait for it (wait SECONDS) or quit";

TEST_F(PurgeDataPageTest, TheWidestChosenPurgeRunsAfterConfirmation) {
    const std::uint32_t now = wall(2026, 3, 10, 9, 30);
    const std::uint32_t open = task("open", 0);
    const std::uint32_t old = task("old", now - 40 * 86400);
    const std::uint32_t recent = task("recent", now - 2 * 86400);
    const std::uint32_t folder = insertRow("INSERT INTO folders (name) VALUES ('Work')");
    openSettings(false);
    auto* page = openPurge();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), "Purge Data");
    EXPECT_FALSE(page->purgeButton()->isEnabled());
    EXPECT_EQ(page->purgeButton()->title(), "Purge Data Now");
    drawn();
    const std::string screen = platform::ScreenRenderer::renderKeyWindow();
    for (const char* shown : {"Caution!", "Delete completed tasks older than 1", "Delete all completed tasks",
                              "Delete ALL tasks, notebooks", "Purge Data Now"})
        EXPECT_NE(screen.find(shown), std::string::npos) << shown << "\n" << screen;

    // Nothing chosen: the button does nothing.
    page->purgeButtonPushed();
    EXPECT_EQ(platform::AlertView::frontmostAlert(), nullptr);

    ASSERT_TRUE(toggle("Delete completed tasks older than 1 month"));
    EXPECT_TRUE(page->purgeButton()->isEnabled());
    ASSERT_TRUE(toggle("Delete all completed tasks"));
    ASSERT_TRUE(tap("Purge Data Now"));
    EXPECT_EQ(alertText(), "Confirm Deletion: You are trying to permanently delete ALL of your completed tasks.  "
                           "Are you sure?");
    ASSERT_TRUE(answer("Delete Them"));
    EXPECT_EQ(column("title", old), "<no row>");
    EXPECT_EQ(column("title", recent), "<no row>");
    EXPECT_EQ(column("title", open), "open");
    EXPECT_EQ(column("name", folder, "folders"), "Work");
    EXPECT_EQ(alertText(), "Success: Your data has been deleted");
    ASSERT_TRUE(answer("OK"));
    runUntilIdle();
    EXPECT_EQ(top(), root_.get());
    EXPECT_EQ(syncDone_, 1);
    // The switches are off again when the page comes back.
    for (const auto& control : {page->switchOld(), page->switchComp(), page->switchAll()}) EXPECT_FALSE(control->isOn());
    EXPECT_FALSE(page->purgeButton()->isEnabled());
}

TEST_F(PurgeDataPageTest, OnlyTheOldTasksGoWhenOnlyTheirSwitchIsOn) {
    const std::uint32_t now = wall(2026, 3, 10, 9, 30);
    const std::uint32_t edge = task("edge", now - 30 * 86400);   // exactly a month: stays
    const std::uint32_t old = task("old", now - 30 * 86400 - 60);
    openSettings(false);
    ASSERT_NE(openPurge(), nullptr);
    ASSERT_TRUE(toggle("Delete completed tasks older than 1 month"));
    ASSERT_TRUE(tap("Purge Data Now"));
    EXPECT_EQ(alertText(), "Confirm Deletion: You are trying to permanently delete ALL of your tasks that were "
                           "completed more than 1 month ago.  Are you sure?");
    // The purge runs at the moment the tasks were dated from: each tap moves
    // the clock on past the touches of the tests run before this one.
    pin(2026, 3, 10, 9, 30);
    ASSERT_TRUE(answer("Delete Them"));
    EXPECT_EQ(column("title", edge), "edge");
    EXPECT_EQ(column("title", old), "<no row>");
}

TEST_F(PurgeDataPageTest, CancelDeletesNothingAndLeavesThePage) {
    fillStore();
    setStamps(9);
    openSettings(false);
    ASSERT_NE(openPurge(), nullptr);
    ASSERT_TRUE(toggle("Delete ALL tasks, notebooks, folders, contexts, goals, locations and Saved Searches"));
    ASSERT_TRUE(tap("Purge Data Now"));
    EXPECT_EQ(alertText(), "Confirm Deletion: You are trying to permanently delete ALL of your data.  Are you sure?");
    ASSERT_TRUE(answer("Cancel"));
    runUntilIdle();
    EXPECT_EQ(top(), root_.get());
    EXPECT_EQ(rows("tasks"), 2u);
    EXPECT_EQ(rows("folders"), 1u);
    EXPECT_EQ(PZPrefs::lastAddEdit(), 9);
    EXPECT_EQ(syncDone_, 0);
}

TEST_F(PurgeDataPageTest, DeletingEverythingEmptiesTheDeviceAndStartsTheStacksAgain) {
    fillStore();
    setStamps(9);
    scheduleOne();
    openSettings(false);
    // A list open on the tasks tab and a page on the notebook tab.
    tasks_->pushViewController(std::make_shared<platform::ViewController>(), false);
    notebook_->pushViewController(std::make_shared<platform::ViewController>(), false);
    runUntilIdle();
    ASSERT_NE(openPurge(), nullptr);
    ASSERT_TRUE(toggle("Delete ALL tasks, notebooks, folders, contexts, goals, locations and Saved Searches"));
    ASSERT_TRUE(toggle("Delete all completed tasks"));
    ASSERT_TRUE(tap("Purge Data Now"));
    ASSERT_TRUE(answer("Delete Them"));
    for (const char* table : {"tasks", "folders", "contexts", "goals", "locations", "notebook", "queuedDeletes",
                              "savedSearches", "prefs"})
        EXPECT_EQ(rows(table), 0u) << table;
    EXPECT_EQ(alertText(), "Success: Your data has been deleted");
    EXPECT_EQ(PZPrefs::lastAddEdit(), 0);
    EXPECT_EQ(PZPrefs::lastFolderEdit(), 0);
    EXPECT_EQ(PZPrefs::lastDelete(), 0);
    EXPECT_EQ(PZPrefs::defaultFolder(), 0);
    EXPECT_EQ(scheduled(), 0u);
    EXPECT_EQ(tasks_->viewControllers().size(), 1u);
    EXPECT_EQ(notebook_->viewControllers().size(), 1u);
    EXPECT_EQ(syncDone_, 1);
}

TEST_F(PurgeDataPageTest, AFailingDeleteIsReportedAndChangesNoPreference) {
    fillStore();
    setStamps(9);
    scheduleOne();
    db_->executeSQL("CREATE TRIGGER keepFolders BEFORE DELETE ON folders BEGIN SELECT RAISE(ABORT, 'kept'); END");
    openSettings(false);
    ASSERT_NE(openPurge(), nullptr);
    ASSERT_TRUE(toggle("Delete ALL tasks, notebooks, folders, contexts, goals, locations and Saved Searches"));
    ASSERT_TRUE(tap("Purge Data Now"));
    ASSERT_TRUE(answer("Delete Them"));
    EXPECT_EQ(alertText(), "Purge Failed: Some of your data could not be deleted: Folders.");
    EXPECT_EQ(rows("folders"), 1u);
    EXPECT_EQ(rows("tasks"), 0u);
    // The stamps, defaults and alarms stay, so the next sync still matches what is stored.
    EXPECT_EQ(PZPrefs::lastAddEdit(), 9);
    EXPECT_EQ(PZPrefs::defaultFolder(), 9);
    EXPECT_EQ(scheduled(), 1u);
    ASSERT_TRUE(answer("OK"));

    // A task purge that fails says so too.
    task("done", 5);
    db_->executeSQL("CREATE TRIGGER keepTasks BEFORE DELETE ON tasks BEGIN SELECT RAISE(ABORT, 'kept'); END");
    root_->viewDidAppear(false);
    ASSERT_NE(openPurge(), nullptr);
    ASSERT_TRUE(toggle("Delete all completed tasks"));
    ASSERT_TRUE(tap("Purge Data Now"));
    ASSERT_TRUE(answer("Delete Them"));
    EXPECT_EQ(alertText(), "Purge Failed: Some of your data could not be deleted: Completed tasks.");
    EXPECT_EQ(rows("tasks"), 1u);
}

// A trigger that skips the row raises no error: the rows still there are what
// tells the purge failed.
TEST_F(PurgeDataPageTest, ADeleteSkippedByATriggerIsReportedAsFailed) {
    struct Case {
        const char* switchLabel;
        const char* alert;
    };
    const Case cases[] = {
        {"Delete all completed tasks", "Purge Failed: Some of your data could not be deleted: Completed tasks."},
        {"Delete completed tasks older than 1 month",
         "Purge Failed: Some of your data could not be deleted: Tasks completed more than 1 month ago."},
        {"Delete ALL tasks, notebooks, folders, contexts, goals, locations and Saved Searches",
         "Purge Failed: Some of your data could not be deleted: Tasks."},
    };
    task("open", 0);
    task("done", 5);
    db_->executeSQL("CREATE TRIGGER skipTasks BEFORE DELETE ON tasks BEGIN SELECT RAISE(IGNORE); END");
    openSettings(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switchLabel);
        ASSERT_NE(openPurge(), nullptr);
        ASSERT_TRUE(toggle(c.switchLabel));
        ASSERT_TRUE(tap("Purge Data Now"));
        ASSERT_TRUE(answer("Delete Them"));
        EXPECT_EQ(alertText(), c.alert);
        EXPECT_EQ(rows("tasks"), 2u);
        ASSERT_TRUE(answer("OK"));
        root_->viewDidAppear(false);
    }
}

TEST_F(PurgeDataPageTest, ARunningSyncIsCancelledBeforeTheDeletes) {
    auto& service = startServiceLoggedIn();
    fillStore();
    openSettings(false);
    ASSERT_NE(openPurge(), nullptr);
    ASSERT_TRUE(toggle("Delete ALL tasks, notebooks, folders, contexts, goals, locations and Saved Searches"));
    ASSERT_TRUE(tap("Purge Data Now"));

    // The sync waits for the service's first answer when the purge is confirmed.
    service.injectFault("getToken", LocalTestService::Fault::Stall);
    SyncBarController::sharedController().synchronizeEverything();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return service.callCount("getToken") >= 1; }));
    ASSERT_TRUE(SyncBarController::sharedController().syncInProgress());
    ASSERT_TRUE(answer("Delete Them"));
    // The purge runs once the sync has ended (waited for off the main thread).
    ASSERT_TRUE(platform::RunLoop::main().runUntil([] {
        auto alert = platform::AlertView::frontmostAlert();
        return alert && alert->title() != "Deleting your data...";
    }));
    EXPECT_FALSE(SyncBarController::sharedController().syncInProgress());
    EXPECT_EQ(alertText(), "Success: Your data has been deleted");

    service.releaseStalls();
    waitForSyncEnd();
    // The cancelled sync went no further: nothing fetched, no stamp written.
    EXPECT_EQ(service.callCount("getAccountInfo"), 0);
    EXPECT_EQ(PZPrefs::lastAddEdit(), 0);
    EXPECT_EQ(PZPrefs::lastFolderEdit(), 0);
    EXPECT_EQ(rows("tasks"), 0u);
}

// A quick add's sync has its add at the service, unanswered, when the purge
// of the completed tasks is confirmed: the command returns at once and the
// screen is drawn, but until the purge's report an alert with no button
// holds it, so nothing can be added, checked done, edited or confirmed again
// meanwhile; the purge runs once the add's answer came (the added task keeps
// the service's id), deletes what was completed at the confirmation and says
// "Success" once.
TEST_F(PurgeDataPageTest, WhileAPurgeWaitsForAnAddsAnswerTheScreenSaysSoAndTakesNoOtherInput) {
    auto& service = startServiceLoggedIn();
    const std::uint32_t done = task("done", 5);
    const std::uint32_t keep = task("Keep", 0);
    auto quick = quickAddOnItsWay(service, [&] { service.delayAnswer("addTask", 60); });
    openSettings(false);
    const auto start = std::chrono::steady_clock::now();
    auto* page = confirmPurge("Delete all completed tasks");
    ASSERT_NE(page, nullptr);
    drawn();   // the next screen is drawn
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0);
    EXPECT_EQ(column("title", done), "done") << "not before the sync has ended";
    EXPECT_TRUE(SyncBarController::sharedController().syncInProgress());
    EXPECT_EQ(alertText(), "Deleting your data...: ");
    EXPECT_NE(platform::ScreenRenderer::renderKeyWindow().find("Deleting your data..."), std::string::npos);
    EXPECT_TRUE(PurgeDataController::purgeWaiting());

    // What a person tries meanwhile is refused, so the purge finds nothing new.
    for (const char* command : {"tab Tasks", "tab Notes", "tap Purge Data Now", "toggle Delete all completed tasks",
                                "back", "answer OK", "answer Delete Them"}) {
        SCOPED_TRACE(command);
        EXPECT_FALSE(platform::Driver::run(command).ok);
        EXPECT_EQ(alertText(), "Deleting your data...: ");
    }
    // A second confirmation asked for in code starts nothing either.
    page->purgeButtonPushed();
    EXPECT_EQ(platform::AlertView::visibleAlerts().size(), 1u);

    service.releaseStalls();   // the add's answer comes
    ASSERT_TRUE(platform::RunLoop::main().runUntil([] {
        auto alert = platform::AlertView::frontmostAlert();
        return alert && alert->title() == "Success";
    }));
    EXPECT_EQ(platform::AlertView::visibleAlerts().size(), 1u) << "the waiting alert is gone, one report";
    EXPECT_FALSE(PurgeDataController::purgeWaiting());
    EXPECT_EQ(column("title", done), "<no row>");
    EXPECT_EQ(column("title", keep), "Keep");
    EXPECT_EQ(column("completed", keep), "0");
    ASSERT_TRUE(answer("OK"));
    waitForSyncEnd();
    EXPECT_EQ(platform::AlertView::frontmostAlert(), nullptr) << "one \"Success\" for one confirmation";
    auto kept = Task::taskWithID(quick->rowid());
    ASSERT_NE(kept, nullptr);
    EXPECT_GT(kept->pzid(), 0u) << "the add's answer was read";
    EXPECT_TRUE(platform::UserDefaults::standard().objectForKey("PurgeWaiting").isNull());
}

// A quit right after the confirmation, while the add's answer never comes:
// the quit's clean-up drops the add after a moment and the purge is done
// before it returns, within seconds. When the database refuses the purge
// then, the failure is said to nobody: the next launch says the purge was
// not done (once).
void PurgeDataPageTest::quitWhileAPurgeWaits(bool heldWrite) {
    auto& service = startServiceLoggedIn();
    const std::uint32_t done = task("done", 5);
    quickAddOnItsWay(service, [&] { service.injectFault("addTask", LocalTestService::Fault::Stall); });
    openSettings(false);
    ASSERT_NE(confirmPurge("Delete all completed tasks"), nullptr);
    ASSERT_EQ(alertText(), "Deleting your data...: ");

    std::optional<HeldWrite> held;
    if (heldWrite) held.emplace();
    platform::Application::setApplicationState(platform::Application::kStateBackground);
    const auto quit = std::chrono::steady_clock::now();
    PZPlinkoraSingleton::sharedPZPlinkora().doCleanup(true);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - quit).count(), 5.0);
    held.reset();
    platform::Application::setApplicationState(platform::Application::kStateActive);
    EXPECT_FALSE(PurgeDataController::purgeWaiting());
    EXPECT_EQ(column("title", done), heldWrite ? "done" : "<no row>");
    EXPECT_EQ(platform::UserDefaults::standard().objectForKey("PurgeWaiting").isNull(), !heldWrite)
        << "kept for the next launch only when not done";

    // The next launch.
    platform::AlertView::resetAll();
    PurgeDataController::reportPurgeLeftUndone();
    EXPECT_EQ(alertText(), heldWrite ? "Purge Not Done: The purge you confirmed before Plinkora last ended was not "
                                       "done: your data was not deleted."
                                     : "");
    platform::AlertView::resetAll();
    PurgeDataController::reportPurgeLeftUndone();
    EXPECT_EQ(alertText(), "") << "said once";
}

TEST_F(PurgeDataPageTest, APurgeWaitingAtAQuitIsDoneBeforeTheEnd) { quitWhileAPurgeWaits(false); }

TEST_F(PurgeDataPageTest, APurgeRefusedAtAQuitIsSaidAtTheNextLaunch) { quitWhileAPurgeWaits(true); }

// Logged in, a quick add's answer on its way: links opened from outside
// while the purge of everything waits change nothing under "Deleting your
// data..." (no tab moves, no task is saved), and what is typed meanwhile is
// told that the purge is under way and what can be done. Once the purge has
// reported, the links are opened in the order they came: their tasks are
// added after the deletes and kept. At a quit before the add's answer the
// quit's purge is done first, then the links' tasks are added.
void PurgeDataPageTest::linksWhileThePurgeWaits(bool quit) {
    auto& service = startServiceLoggedIn();
    launchApplication();
    quickAddOnItsWay(service, [&] {
        if (quit)
            service.injectFault("addTask", LocalTestService::Fault::Stall);
        else
            service.delayAnswer("addTask", 60);
    });
    const std::vector<std::string> before = taskTitles();
    ASSERT_TRUE(platform::Driver::selectTab("Settings").ok);
    ASSERT_TRUE(platform::Driver::scroll("down").ok);
    ASSERT_TRUE(tap("Purge Data"));
    ASSERT_TRUE(toggle(kDeleteAll));
    ASSERT_TRUE(tap("Purge Data Now"));
    ASSERT_TRUE(answer("Delete Them"));
    ASSERT_EQ(alertText(), "Deleting your data...: ");

    for (const char* title : {"From%20a%20link", "Then%20another"})
        EXPECT_TRUE(platform::Application::openIncomingURL(std::string("plinkora://plinkora.com/task.html?title=") +
                                                           title));
    runUntilIdle();
    EXPECT_EQ(selectedTab(), 2) << "the screen under the alert stays";
    EXPECT_EQ(taskTitles(), before) << "nothing saved while the purge waits";
    EXPECT_EQ(HeldEvents::waiting(), 2u);
    for (const char* command : {"tab Tasks", "tap Purge Data Now", "answer OK", "back"}) {
        const platform::DriverResult refused = platform::Driver::run(command);
        EXPECT_FALSE(refused.ok) << command;
        EXPECT_EQ(refused.message, kWaitForThePurge) << command;
    }

    if (quit) {
        platform::Application::terminate();
    } else {
        service.releaseStalls();   // the add's answer comes
        ASSERT_TRUE(reported());
        EXPECT_EQ(alertText(), "Success: Your data has been deleted");
        EXPECT_EQ(selectedTab(), 0) << "the links went to the tasks";
        waitForSyncEnd();
    }
    EXPECT_FALSE(HeldEvents::holding());
    // Added after the deletes, in the order they came (the sync of a link's
    // task brings the service's copies of what the purge deleted after them).
    std::vector<std::string> titles = taskTitles();
    titles.resize(std::min<std::size_t>(titles.size(), 2));
    EXPECT_EQ(titles, (std::vector<std::string>{"From a link", "Then another"}));
}

TEST_F(PurgeDataPageTest, LinksOpenedWhileThePurgeWaitsAreTakenOnceItHasReported) { linksWhileThePurgeWaits(false); }

// While the purge of the completed tasks waits for an add's answer, every
// outside event that would change a stored record waits too: a position at
// a place with an open task (it marks the place entered), the address of a
// place's look-up, an import under way (its access answered meanwhile) and
// one asked for meanwhile, a link. None has changed anything until the
// purge has reported; then each is taken.
TEST_F(PurgeDataPageTest, EveryOutsideChangeWaitsForThePurgesReport) {
    auto& service = startServiceLoggedIn();
    platform::LocationServices::setEnabled(true);
    PZPrefs::setUseLocationManager(true);
    PZPrefs::setShouldGenerateLocationAlerts(true);
    PZPrefs::setLocationInsideRadius(1000);
    PZPrefs::setReminderType(1);
    platform::EventStore::reset();
    PZEventKit::sharedObject()->reset();
    PZGeocodeLookupManager::sharedGeocodeLookupManager().reset();
    PZLocationManager::sharedLocation().reset();
    auto placeAt = [](const std::string& name, double lat) {
        auto place = Location::groupWithName(name);
        place->setLat(lat);
        place->setLon(-98);
        EXPECT_NE(place->save(), 0u);
        return place;
    };
    auto shop = placeAt("Shop", 40);
    auto atShop = Task::emptyTask();
    atShop->setTitle(std::string("Buy bread"));
    atShop->setLocation(static_cast<std::int32_t>(shop->rowid()));
    ASSERT_NE(atShop->save(), 0u);
    auto office = placeAt("Office", 41);
    office->startGeocodeLookup();
    ASSERT_EQ(platform::LocationServices::pendingGeocodes(), 1u);
    auto addReminder = [](const char* id, const char* title) {
        platform::Reminder reminder;
        reminder.calendarItemIdentifier = id;
        reminder.title = std::string(title);
        platform::EventStore::addReminder(reminder);
    };
    addReminder("r-1", "Imported while the purge waits");
    const std::uint32_t done = task("done", 5);
    launchApplication();
    PZLocationManager::sharedLocation().updateCurrentLocation();   // the device is asked where it is
    ASSERT_TRUE(PZLocationManager::sharedLocation().locationManager()->isUpdatingLocation());
    quickAddOnItsWay(service, [&] { service.delayAnswer("addTask", 60); });
    ASSERT_TRUE(platform::Driver::selectTab("Settings").ok);
    ASSERT_TRUE(platform::Driver::scroll("down").ok);
    ASSERT_TRUE(tap("Purge Data"));
    ASSERT_TRUE(toggle("Delete all completed tasks"));
    ASSERT_TRUE(tap("Purge Data Now"));
    // An import asked for before the confirmation, its access answered only after it.
    platform::EventStore::holdAnswers(true);
    PZEventKit::sharedObject()->importRemindersModifiedSince(std::nullopt);
    ASSERT_TRUE(answer("Delete Them"));
    ASSERT_EQ(alertText(), "Deleting your data...: ");

    struct Event {
        const char* name;
        std::function<void()> deliver;
        std::function<bool()> taken;
    };
    const Event events[] = {
        {"a position at the shop",
         [] { platform::LocationServices::deliverFix({40, -98, 10, platform::Clock::shared().now()}); },
         [&] { return column("inside", shop->rowid(), "locations") == "1"; }},
        {"the office's address",
         [] { platform::LocationServices::answerGeocode(std::vector<std::string>{"1 Main St", "Springfield"}); },
         [&] { return column("geocode", office->rowid(), "locations") == "1 Main St, Springfield"; }},
        {"an import under way",
         [] {
             platform::EventStore::holdAnswers(false);
             EXPECT_TRUE(platform::RunLoop::main().runUntil([] { return !PZEventKit::sharedObject()->importing(); }));
         },
         [] { return Task::findTaskWithCalendarItemIdentifier("r-1") != nullptr; }},
        {"a reminders import",
         [&addReminder] {
             addReminder("r-2", "Imported later");
             PZPlinkoraSingleton::sharedPZPlinkora().importNewReminders();
             platform::RunLoop::main().runFor(1);   // its timer
         },
         [] { return Task::findTaskWithCalendarItemIdentifier("r-2") != nullptr; }},
        {"a link",
         [] { platform::Application::openIncomingURL("plinkora://plinkora.com/task.html?title=From%20a%20link"); },
         [this] {
             const auto titles = taskTitles();
             return std::find(titles.begin(), titles.end(), "From a link") != titles.end();
         }},
    };
    for (const Event& event : events) {
        SCOPED_TRACE(event.name);
        event.deliver();
        runUntilIdle();
        EXPECT_FALSE(event.taken());
        EXPECT_EQ(alertText(), "Deleting your data...: ");
    }
    EXPECT_EQ(HeldEvents::waiting(), std::size(events));

    service.releaseStalls();   // the add's answer comes
    ASSERT_TRUE(reported());
    EXPECT_EQ(alertText(), "Success: Your data has been deleted");
    EXPECT_EQ(column("title", done), "<no row>");
    for (const Event& event : events) {
        SCOPED_TRACE(event.name);
        EXPECT_TRUE(platform::RunLoop::main().runUntil(event.taken));
    }
    waitForSyncEnd();
    PZEventKit::sharedObject()->reset();
    PZLocationManager::sharedLocation().reset();
    PZGeocodeLookupManager::sharedGeocodeLookupManager().reset();
    platform::EventStore::reset();
}

TEST_F(PurgeDataPageTest, LinksHeldAtAQuitAreTakenAfterTheQuitsPurge) { linksWhileThePurgeWaits(true); }

// Logged in, "Done A" sent, then checked done while the service cannot be
// reached: the purge of the completed tasks keeps it (its completion is not
// on the service yet) and says so, also when the purge waited for an add's
// answer meanwhile. With the service back a sync sends the completion: the
// task stays completed there and here; the next purge deletes it.
void PurgeDataPageTest::completionNotYetSent(bool addOnItsWay) {
    auto& service = startServiceLoggedIn();
    PZPrefs::setSyncOnEditType(false);   // sync on edit
    auto doneA = Task::emptyTask();
    doneA->setTitle(std::string("Done A"));
    ASSERT_NE(doneA->save(), 0u);
    SyncBarController::sharedController().synchronizeEverything();
    waitForSyncEnd();
    const std::uint32_t pzid = doneA->pzid();
    ASSERT_GT(pzid, 0u);
    auto onService = [&] {
        std::string completed = "<none>";
        service.withAccount("ann@example.com", [&](LocalTestService::Account& account) {
            if (auto* record = account.kinds["tasks"].find(static_cast<long>(pzid)))
                completed = record->fields["completed"];
        });
        return completed;
    };
    ASSERT_EQ(onService(), "0");

    service.refuseConnections(true);
    doneA->completeTask();
    waitForSyncEnd();
    ASSERT_EQ(column("dirty", doneA->rowid()), "1");
    ASSERT_TRUE(SyncBarController::sharedController().showingError());
    platform::RunLoop::main().runFor(10);   // the sync bar's error goes
    // The failed sync says so on the screen too; answered.
    EXPECT_EQ(alertText().rfind("Sync Failed: The sync stopped: Plinkora could not be reached.", 0), 0u) << alertText();
    ASSERT_TRUE(answer("OK"));
    service.refuseConnections(false);
    if (addOnItsWay) quickAddOnItsWay(service, [&] { service.delayAnswer("addTask", 60); });
    const std::uint32_t never = task("Never sent", 5);

    openSettings(false);
    ASSERT_NE(confirmPurge("Delete all completed tasks"), nullptr);
    if (addOnItsWay) {
        EXPECT_EQ(alertText(), "Deleting your data...: ");
        service.releaseStalls();
    }
    ASSERT_TRUE(reported());
    EXPECT_EQ(alertText(), "Success: Your data has been deleted\n1 completed task was kept: changes to it may not "
                           "have reached Plinkora yet. Sync, then purge again.");
    EXPECT_NE(column("completed", doneA->rowid()), "0");
    EXPECT_EQ(column("title", never), "<no row>") << "never sent: deleted as before";
    ASSERT_TRUE(answer("OK"));
    waitForSyncEnd();

    SyncBarController::sharedController().synchronizeEverything();
    waitForSyncEnd();
    EXPECT_NE(onService(), "0") << "the completion reached the service";
    EXPECT_NE(column("completed", doneA->rowid()), "0") << "not brought back open";
    EXPECT_EQ(column("dirty", doneA->rowid()), "0");

    root_->viewDidAppear(false);
    ASSERT_NE(confirmPurge("Delete all completed tasks"), nullptr);
    ASSERT_TRUE(reported());
    EXPECT_EQ(alertText(), "Success: Your data has been deleted");
    EXPECT_EQ(column("title", doneA->rowid()), "<no row>");
}

TEST_F(PurgeDataPageTest, APurgeOfCompletedTasksKeepsACompletionNotYetSent) { completionNotYetSent(false); }

TEST_F(PurgeDataPageTest, APurgeWaitingForAnAddKeepsACompletionNotYetSent) { completionNotYetSent(true); }

// Another program holds the database's write lock: the purge waits for it
// once (not once per table or task), deletes nothing, resets nothing and
// says why, never "Success".
TEST_F(PurgeDataPageTest, APurgeTheDatabaseRefusesDeletesNothingAfterOneWaitAndSaysWhy) {
    struct Case {
        const char* switchLabel;
        const char* names;
    };
    const Case cases[] = {
        {"Delete ALL tasks, notebooks, folders, contexts, goals, locations and Saved Searches",
         "Contexts, Folders, Goals, Locations, Notebooks, Preferences, Queued Deletions, Saved Searches, Tasks"},
        {"Delete all completed tasks", "Completed tasks"},
        {"Delete completed tasks older than 1 month", "Tasks completed more than 1 month ago"},
    };
    fillStore();
    for (int i = 0; i < 6; ++i) task("done " + std::to_string(i), 5);
    setStamps(9);
    openSettings(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.switchLabel);
        {
            HeldWrite held;
            ASSERT_TRUE(held.held());
            // Each wait for the lock counted (and given up at once).
            int waits = 0;
            sqlite3_busy_handler(
                PlinkoraDB::sharedDB().sqliteDB(),
                [](void* counted, int tries) {
                    if (tries == 0) ++*static_cast<int*>(counted);
                    return 0;
                },
                &waits);
            ASSERT_NE(confirmPurge(c.switchLabel), nullptr);
            EXPECT_EQ(waits, 1) << "one wait, not one per table or task";
        }
        const std::string said = alertText();
        EXPECT_EQ(said.rfind(std::string("Purge Failed: Some of your data could not be deleted: ") + c.names + ".\n", 0),
                  0u)
            << said;
        EXPECT_NE(said.find("database is locked"), std::string::npos) << said;
        EXPECT_EQ(rows("tasks"), 8u);
        EXPECT_EQ(rows("folders"), 1u);
        EXPECT_EQ(PZPrefs::lastAddEdit(), 9);
        EXPECT_TRUE(platform::UserDefaults::standard().objectForKey("PurgeWaiting").isNull()) << "said now";
        ASSERT_TRUE(answer("OK"));
        root_->viewDidAppear(false);
    }
}

TEST_F(PurgeDataPageTest, TheConfirmationForgetsAPageThatIsGone) {
    const std::uint32_t done = task("done", 5);
    openSettings(false);
    auto page = PurgeDataController::purgeDataController();
    settings_->pushViewController(page, false);
    runUntilIdle();
    ASSERT_TRUE(toggle("Delete all completed tasks"));
    ASSERT_TRUE(tap("Purge Data Now"));
    auto confirmation = platform::AlertView::frontmostAlert();
    ASSERT_NE(confirmation, nullptr);
    EXPECT_EQ(confirmation->delegate(), page.get());
    settings_->popViewControllerAnimated(false);
    runUntilIdle();
    page.reset();
    EXPECT_EQ(confirmation->delegate(), nullptr);
    ASSERT_TRUE(answer("Delete Them"));
    EXPECT_EQ(column("title", done), "done");
}

TEST_F(PurgeDataPageTest, TheLayoutFollowsTheOrientationOnAPhone) {
    PZPrefs::setLockRotation(false);
    openSettings(false);
    auto* page = openPurge();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->labelOld()->frame().size.width, 280);
    EXPECT_EQ(page->switchAll()->frame().origin.x, 113);
    EXPECT_EQ(page->scrollView()->contentSize().height, 480);
    EXPECT_EQ(page->scrollView()->frame().size.height, page->view()->frame().size.height - 44);
    ASSERT_TRUE(platform::Driver::rotate("landscape").ok);
    EXPECT_EQ(page->labelDescription()->frame().size.width, 440);
    EXPECT_EQ(page->switchComp()->frame().origin.x, 200);
    EXPECT_EQ(page->scrollView()->contentSize().width, page->view()->frame().size.width);
    ASSERT_TRUE(platform::Driver::rotate("portrait").ok);
    EXPECT_EQ(page->labelAll()->frame().size.width, 280);
    // Locked rotation keeps a phone upright.
    PZPrefs::setLockRotation(true);
    EXPECT_FALSE(page->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::LandscapeLeft));
}

// The scrolling settings pages lay themselves out in their own bounds: a
// second visit (the page then already placed below the bar) shows every
// control where the first did, and the purge page's last switch still takes
// a tap.
TEST_F(PurgeDataPageTest, ScrollingPagesSitWhereTheyDidOnTheFirstVisit) {
    struct Case {
        const char* row;
        std::function<platform::View*(platform::ViewController*)> scroller;
        std::function<platform::View*(platform::ViewController*)> lowest;
    };
    const Case cases[] = {
        {"Purge Data",
         [](platform::ViewController* c) { return static_cast<platform::View*>(dynamic_cast<PurgeDataController&>(*c).scrollView().get()); },
         [](platform::ViewController* c) { return static_cast<platform::View*>(dynamic_cast<PurgeDataController&>(*c).switchAll().get()); }},
        {"About",
         [](platform::ViewController* c) { return static_cast<platform::View*>(dynamic_cast<AboutController&>(*c).scrollView().get()); },
         [](platform::ViewController* c) { return dynamic_cast<AboutController&>(*c).theView().get(); }},
    };
    openSettings(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        std::vector<platform::Point> seen;
        for (int visit = 0; visit < 2; ++visit) {
            platform::Driver::scroll("top");
            platform::Driver::scroll("down");
            ASSERT_TRUE(tap(c.row));
            platform::ViewController* page = top();
            ASSERT_NE(page, root_.get());
            drawn();
            EXPECT_EQ(c.scroller(page)->frame().origin, (platform::Point{0, 0})) << "visit " << visit;
            const platform::View* lowest = c.lowest(page);
            seen.push_back(lowest->convertPointToWindow({0, 0}));
            ASSERT_TRUE(platform::Driver::back().ok);
            runUntilIdle();
        }
        EXPECT_EQ(seen[0], seen[1]);
    }
    // The switch that lay under the toolbar from the second visit on.
    fillStore();
    platform::Driver::scroll("down");
    ASSERT_TRUE(tap("Purge Data"));
    ASSERT_TRUE(toggle("Delete ALL tasks, notebooks, folders, contexts, goals, locations and Saved Searches"));
    ASSERT_TRUE(tap("Purge Data Now"));
    EXPECT_EQ(alertText(), "Confirm Deletion: You are trying to permanently delete ALL of your data.  Are you sure?");
    ASSERT_TRUE(answer("Cancel"));
}

TEST_F(PurgeDataPageTest, OnATabletThePurgeClearsTheDetailPanes) {
    task("done", 5);
    openSettingsWithTasksMaster();
    masterTasks_->displayDetail(std::make_shared<platform::ViewController>());
    runUntilIdle();
    auto* page = openPurge();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->purgeButton()->title(), "Purge");
    ASSERT_TRUE(toggle("Delete all completed tasks"));
    ASSERT_TRUE(tap("Purge"));
    ASSERT_TRUE(answer("Delete Them"));
    EXPECT_EQ(rows("tasks"), 0u);
    EXPECT_EQ(detail(), nullptr);
    EXPECT_EQ(masterTasks_->currentDetailViewController(), nullptr);
}

}  // namespace
