// The coordinator's start-up and shut-down work on a real database file:
// first-run defaults and the start tab, the start-up's push registration and
// timer, the start-up chores on their worker threads, the once-per-cycle
// clean-up, the icon badge and the rating reminder.

#include <gtest/gtest.h>

#include "tests/navigation/DescribedScreen.hpp"

#include <cmath>

#include "tests/app/CoordinatorFixture.hpp"

#include "app/PZLockManager.hpp"
#include "platform/EventStore.hpp"
#include "platform/LocalNotifications.hpp"
#include "platform/UserDefaults.hpp"
#include "services/PZEventKit.hpp"
#include "services/PZLocationManager.hpp"
#include "store/Context.hpp"
#include "store/Location.hpp"
#include "store/Tag.hpp"

namespace {

// Drives the coordinator's start, chores and clean-up by setting preferences, database rows and
// platform services, calling one entry point and reading the result back from the same shared
// state. Tables of cases run inside a single test body, so the fixture's reset comes once per
// table and each case has to set again what an earlier one changed. Chores run on worker threads
// and are joined before their results are read. A clean-up raises a flag that turns further
// clean-ups into no-ops, so a test wanting a second one lowers it first with
// setCleanUpDone(false).
class CoordinatorStartupTest : public CoordinatorFixture {
protected:
    // Raises the two flags that make doInitialStartup skip its one-time work: without the first it
    // stores the first-run defaults over the test's preferences, without the second it clears the
    // last folder edit.
    static void returningUser() {
        PZPrefs::setReturnVisitor(true);
        PZPrefs::setVersion217FullSync(true);
    }
    // Writes the row by SQL instead of through Task::save, so only the table learns of it; columns
    // not named here keep the table's defaults.
    std::uint32_t taskDue(std::uint32_t due) {
        return insertRow("INSERT INTO tasks (title, duedate) VALUES ('t', " + std::to_string(due) + ")");
    }
};

TEST_F(CoordinatorStartupTest, AUserIdOfOneCharacterMakesBothSyncsManual) {
    struct Case {
        std::optional<std::string> userid;
        bool manual;
    };
    const Case cases[] = {{std::nullopt, true}, {"", true}, {"7", true}, {"\u00e9", true}, {"u7", false}};
    makeTabs();
    for (const Case& c : cases) {
        // Without this the first case would run as a first start, whose defaults also make both
        // syncs manual and would hide the rule under test.
        returningUser();
        // Removing the key keeps "no user id stored" apart from the empty string, which is a case
        // of its own.
        if (c.userid) PZPrefs::setLoginUserid(*c.userid);
        else PZPrefs::loginUseridRemove();
        // Both settings go back to automatic before each call, because a manual case leaves 1 and
        // true behind and the "u7" case expects to find 0 and false.
        PZPrefs::setStartupSyncType(0);
        PZPrefs::setSyncOnEditType(false);
        PZPlinkoraSingleton::doInitialStartup();
        EXPECT_EQ(PZPrefs::startupSyncType(), c.manual ? 1 : 0) << c.userid.value_or("(none)");
        EXPECT_EQ(PZPrefs::syncOnEditType(), c.manual) << c.userid.value_or("(none)");
    }
}

TEST_F(CoordinatorStartupTest, TheFirstRunStoresItsDefaults) {
    makeTabs();
    // A login of two characters keeps the short-id rule out of play, so the manual sync settings
    // checked below can only come from the first-run defaults.
    PZPrefs::setLoginUserid("u7");
    PZPlinkoraSingleton::doInitialStartup();
    EXPECT_TRUE(PZPrefs::returnVisitor());
    EXPECT_TRUE(PZPrefs::version217FullSync());
    EXPECT_EQ(PZPrefs::startupSyncType(), 1);
    EXPECT_TRUE(PZPrefs::syncOnEditType());
    EXPECT_EQ(PZPrefs::alertSound(), "sub.caf");
    EXPECT_EQ(PZPrefs::hotlistPriority(), 3);
    EXPECT_EQ(PZPrefs::hotlistDueDate(), 7);
    EXPECT_EQ(PZPrefs::hideMonths(), 2);
    EXPECT_TRUE(PZPrefs::useLocationManager());
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey("hasDividers"));

    // A second start is a returning user's: what the user changed stays.
    PZPrefs::setAlertSound("bell.caf");
    // Like the sound, this differs from its default (2 against 3), so storing the defaults a
    // second time would show.
    PZPrefs::setHotlistPriority(2);
    PZPlinkoraSingleton::doInitialStartup();
    EXPECT_EQ(PZPrefs::alertSound(), "bell.caf");
    EXPECT_EQ(PZPrefs::hotlistPriority(), 2);
}

TEST_F(CoordinatorStartupTest, AnOlderVersionsFolderStampIsClearedOnce) {
    makeTabs();
    // A return visitor whose full-sync flag is still unset stands for someone coming from an older
    // version; that combination triggers the clearing.
    PZPrefs::setReturnVisitor(true);
    PZPrefs::setLastFolderEdit(1700000000);
    PZPlinkoraSingleton::doInitialStartup();
    EXPECT_EQ(PZPrefs::lastFolderEdit(), 0);
    EXPECT_TRUE(PZPrefs::version217FullSync());

    // The first start raised the flag, so this new stamp must survive the second one; clearing it
    // at each start would lose it.
    PZPrefs::setLastFolderEdit(1700000500);
    PZPlinkoraSingleton::doInitialStartup();
    EXPECT_EQ(PZPrefs::lastFolderEdit(), 1700000500);
}

TEST_F(CoordinatorStartupTest, TheStartTabFollowsTheStartPageAndTheSavedStack) {
    StateItem notebookFolders = AppState::notebookFolderListWithID(4);
    StateItem recentNotes = AppState::groupListWithType(4198, 0);
    struct Case {
        const char* startPage;
        std::vector<StateItem> saved;
        bool tablet;
        int tab;
    };
    // With WhereverIWas the next saved item picks the tab, and an empty stack gives tab 0. The
    // notebook folder list picks tab 1 only on a tablet; on a phone the same item leads to tab 0.
    // A fixed start page ignores what was saved: TasksHotlist with a saved settings root still
    // opens tab 0.
    const Case cases[] = {
        {"WhereverIWas", {}, false, 0},
        {"WhereverIWas", {AppState::stateItemWithType(StateItem::SettingsRoot)}, false, 2},
        {"WhereverIWas", {AppState::notebookPageWithID(3)}, false, 1},
        {"WhereverIWas", {AppState::stateItemWithType(StateItem::TasksHome), AppState::taskWithID(2)}, false, 0},
        {"WhereverIWas", {notebookFolders}, false, 0},
        {"WhereverIWas", {notebookFolders}, true, 1},
        {"WhereverIWas", {recentNotes}, true, 1},
        {"WhereverIWas", {AppState::groupListWithType(1, 4)}, true, 0},
        {"NotebookHomePage", {}, false, 1},
        {"TasksHotlist", {AppState::stateItemWithType(StateItem::SettingsRoot)}, false, 0},
        {"TasksHome", {}, true, 0},
    };
    for (const Case& c : cases) {
        platform::Device::setKind(c.tablet ? platform::DeviceKind::Tablet : platform::DeviceKind::Phone);
        // Builds a new tab bar for each case after the device kind is set. Tablet cases use the
        // plain stacks too, without the three containers, since only the selected index matters
        // here.
        makeTabs();
        // Starts from a tab other than the expected one (1 when 2 is expected, otherwise 2), so a
        // start that never touches the selection fails in every case.
        tabs_->setSelectedIndex(c.tab == 2 ? 1 : 2);   // somewhere else first
        returningUser();
        PZPrefs::setStartPageName(c.startPage);
        saveStackOf(c.saved);
        PZPlinkoraSingleton::doInitialStartup();
        EXPECT_EQ(tabs_->selectedIndex(), c.tab) << c.startPage << " " << c.saved.size() << " " << c.tablet;
        // Looking at the next item takes nothing.
        EXPECT_EQ(appState().restoreStack().size(), c.saved.size());
    }
}

TEST_F(CoordinatorStartupTest, OnAPhoneOnlyTheTasksHomeStartPageReplaysWithoutAnimation) {
    struct Case {
        const char* startPage;
        bool tablet;
        bool before;
        bool after;
    };
    // On a phone the two fixed pages begin with the opposite of the expected value, which shows
    // that the setting is written. The tablet cases begin with both values and keep them, so there
    // the start must leave the setting alone.
    const Case cases[] = {
        {"TasksHome", false, true, false},   {"TasksHotlist", false, false, true},
        {"TasksHome", true, true, true},     {"TasksHotlist", true, false, false},
        {"WhereverIWas", false, false, false},
    };
    for (const Case& c : cases) {
        platform::Device::setKind(c.tablet ? platform::DeviceKind::Tablet : platform::DeviceKind::Phone);
        makeTabs();
        returningUser();
        PZPrefs::setStartPageName(c.startPage);
        appState().setShouldAnimateControllerPushes(c.before);
        PZPlinkoraSingleton::doInitialStartup();
        EXPECT_EQ(appState().shouldAnimateControllerPushes(), c.after) << c.startPage << " " << c.tablet;
    }
}

TEST_F(CoordinatorStartupTest, TheAlarmTypeIsChosenOnceByTheServiceTheLoginAndPush) {
    struct Case {
        long stored;
        bool service;
        const char* userid;
        unsigned pushTypes;
        long chosen;
    };
    // A stored -1 means nothing has been chosen yet; 0 and 1 are choices and stay. Without the
    // local notification service the result is 2 whatever the login. With it, 2 needs both a login
    // and some enabled push type: "u7" with 4 gives 2, while "u7" with 0 and "7" with 7 fall back
    // to local alarms, 1.
    const Case cases[] = {
        {-1, false, "u7", 7, 2}, {-1, false, "7", 0, 2},  {-1, true, "u7", 4, 2},
        {-1, true, "u7", 0, 1},  {-1, true, "7", 7, 1},   {0, true, "u7", 7, 0},
        {1, false, "u7", 7, 1},
    };
    // A task whose alarm rings tomorrow: local alarms chosen schedule it.
    insertRow("INSERT INTO tasks (title, duedate, reminder) VALUES ('call', " + std::to_string(wall(2026, 3, 11)) +
              ", 15)");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stored) + " " + std::to_string(c.service) + " " + c.userid + " " +
                     std::to_string(c.pushTypes));
        // Drops what the previous case scheduled, so the count below belongs to this case alone.
        platform::LocalNotifications::shared().reset();
        platform::LocalNotifications::shared().setAvailable(c.service);
        platform::RemoteNotifications::setEnabledRemoteNotificationTypes(c.pushTypes);
        PZPrefs::setLoginUserid(c.userid);
        // Badges by push would make a login register for push, and then local alarms are not
        // rescheduled even when type 1 is chosen.
        PZPrefs::setRemoteBadges(false);
        PZPrefs::setAlertType(c.stored);
        coordinator().doStartup();
        EXPECT_EQ(PZPrefs::alertType(), c.chosen);
        // The last case keeps the stored type 1 but has no service, so the chosen type alone does
        // not decide: nothing can be scheduled there.
        const bool scheduled = c.chosen == 1 && c.service;
        EXPECT_EQ(platform::LocalNotifications::shared().scheduledLocalNotifications().size(), scheduled ? 1u : 0u);
    }
}

TEST_F(CoordinatorStartupTest, PushRegistrationNeedsALoginAndPushedAlarmsOrBadges) {
    struct Case {
        const char* userid;
        long alertType;
        bool remoteBadges;
        bool registers;
    };
    // Registration needs a login and at least one reason, alarm type 2 or remote badges. The "7"
    // case has both reasons and still must not register, because one character is no login.
    const Case cases[] = {
        {"u7", 2, false, true},  {"u7", 1, true, true},   {"u7", 1, false, false},
        {"7", 2, true, false},   {"u7", 0, false, false},
    };
    for (const Case& c : cases) {
        // Registrations pile up in a shared list, so one left from an earlier case would make a
        // case that must not register look as if it had.
        platform::RemoteNotifications::reset();
        PZPrefs::setLoginUserid(c.userid);
        PZPrefs::setAlertType(c.alertType);
        PZPrefs::setRemoteBadges(c.remoteBadges);
        coordinator().doStartup();
        auto registrations = platform::RemoteNotifications::registrations();
        EXPECT_EQ(!registrations.empty(), c.registers) << c.userid << " " << c.alertType << " " << c.remoteBadges;
        if (!registrations.empty()) {
            EXPECT_EQ(registrations.back(), 7u);
        }
    }
}

TEST_F(CoordinatorStartupTest, LocalAlarmsAreRescheduledWhenNoPushRegistrationTakesTheirPlace) {
    // A task whose alarm rings tomorrow, inserted behind the alarms' back.
    insertRow("INSERT INTO tasks (title, duedate, duetime, reminder) VALUES ('call', " +
              std::to_string(wall(2026, 3, 11)) + ", " + std::to_string(wall(1970, 1, 1, 15)) + ", 15)");
    PZPrefs::setLoginUserid("u7");
    PZPrefs::setAlertType(1);
    // Badges alone are reason enough to register for push, even though the alarm type is local.
    PZPrefs::setRemoteBadges(true);
    coordinator().doStartup();   // registers for push: the alarms are left alone
    EXPECT_TRUE(platform::LocalNotifications::shared().scheduledLocalNotifications().empty());

    // With the badges off no reason for push is left, so the same start now schedules the task.
    // The row was in the table both times; only this setting differs.
    PZPrefs::setRemoteBadges(false);
    coordinator().doStartup();
    EXPECT_EQ(platform::LocalNotifications::shared().scheduledLocalNotifications().size(), 1u);
}

TEST_F(CoordinatorStartupTest, TheStartUpTimerCachesSyncsOrWaits) {
    int syncRequests = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        NotificationSyncNow, nullptr, [&syncRequests](const platform::Notification&) { ++syncRequests; });
    struct Case {
        long syncType;
        const char* userid;
        double after;   // 0: no timer
        bool syncs;
    };
    // Sync type 1 gives a one-second timer with or without a login and never requests a sync. Type
    // 0 waits three seconds and then posts one request, but only with a login; otherwise no timer
    // is left at all.
    const Case cases[] = {{1, "u7", 1.0, false}, {1, "7", 1.0, false}, {0, "u7", 3.0, true}, {0, "7", 0, false}};
    for (const Case& c : cases) {
        syncRequests = 0;
        PZPrefs::setStartupSyncType(c.syncType);
        PZPrefs::setLoginUserid(c.userid);
        // Type 0 counts as a choice already made, so doStartup does not pick an alarm type during
        // this test.
        PZPrefs::setAlertType(0);
        coordinator().doStartup();
        const platform::TimerRef& timer = coordinator().startupTimer();
        if (c.after == 0) {
            // The case before this one had a timer, so the check also shows that a start without
            // work does not keep the old one.
            EXPECT_FALSE(timer) << c.syncType << " " << c.userid;
            continue;
        }
        ASSERT_TRUE(timer);
        // The fire time is on the monotonic clock, not the wall clock, so the remaining delay has
        // to be measured against that one.
        EXPECT_DOUBLE_EQ(timer->fireTime() - clock().monotonic(), c.after);
        // Stops a hundredth of a second short, at 0.99 or 2.99 seconds, to prove the timer does
        // not fire early; the next step reaches the exact time.
        advance(c.after - 0.01);
        EXPECT_EQ(syncRequests, 0);
        advance(0.01);
        EXPECT_FALSE(timer->isValid());
        EXPECT_EQ(syncRequests, c.syncs ? 1 : 0) << c.syncType << " " << c.userid;
    }
}

TEST_F(CoordinatorStartupTest, AZeroLocationRadiusGetsTheLocalesDefault) {
    PZPrefs::setAlertType(0);
    const std::pair<const char*, double> cases[] = {{"en_US", 1609}, {"de_DE", 1000}, {"fr_FR", 1000}};
    for (const auto& [locale, radius] : cases) {
        platform::Device::setLocaleIdentifier(locale);
        // Only a zero radius is replaced, so it is zeroed for each locale; otherwise de_DE would
        // keep the 1609 that en_US has just stored.
        PZPrefs::setLocationInsideRadius(0);
        coordinator().doStartup();
        EXPECT_EQ(PZPrefs::locationInsideRadius(), radius) << locale;
    }
    // The locale is still fr_FR, whose default is 1000, so an unchanged 250 shows that a radius
    // the user set wins.
    PZPrefs::setLocationInsideRadius(250);
    coordinator().doStartup();
    EXPECT_EQ(PZPrefs::locationInsideRadius(), 250);
}

TEST_F(CoordinatorStartupTest, TheChoresKeepOnlyFilterEntriesThatNameSomething) {
    insertRow("INSERT INTO contexts (pk, name) VALUES (12, 'Home')");
    insertRow("INSERT INTO contexts (pk, name) VALUES (13, 'Work')");
    // Tags are known from the tasks that carry them, and one column can hold several: "work,
    // Errands" yields two tags.
    for (const char* tags : {"home", "work, Errands"}) insertRow(std::string("INSERT INTO tasks (title, tag) VALUES ('t', '") + tags + "')");
    // Entries are trimmed and must then match a key exactly as text: " 12 " is kept and stored
    // back as "12", while "12.0" and "013" go although contexts 12 and 13 exist. "0" stays without
    // a row of its own; "99" and the empty entry name nothing.
    PZPrefs::setContextNamesToFilter({" 12 ", "0", "99", "", "12.0", "013"});
    // "<" stays although no task has such a tag. "gone" is on no task, and "errands" is dropped
    // beside the "Errands" that a task really carries.
    PZPrefs::setTagNamesToFilter({"<", "home", "gone", "Errands", "errands"});

    auto chores = PZPlinkoraSingleton::startStartupChores();
    EXPECT_EQ(chores->name(), "com.plinkora.startupchores");
    chores->join();
    EXPECT_EQ(PZPrefs::contextNamesToFilter(), (std::vector<std::string>{"12", "0"}));
    EXPECT_EQ(PZPrefs::tagNamesToFilter(), (std::vector<std::string>{"<", "home", "Errands"}));

    // Empty filters stay empty, and nothing is listed for them: the tag list
    // (a scan of every open task) is left to the first screen that shows tags.
    PZPrefs::setContextNamesToFilter({});
    PZPrefs::setTagNamesToFilter({});
    // The first run listed the tags, so the index is emptied here; only then does a count of 0 at
    // the end prove that the second run did not list them again.
    Tag::resetIndex();
    PZPlinkoraSingleton::startStartupChores()->join();
    EXPECT_TRUE(PZPrefs::contextNamesToFilter().empty());
    EXPECT_TRUE(PZPrefs::tagNamesToFilter().empty());
    EXPECT_EQ(Tag::count(), 0u);
}

TEST_F(CoordinatorStartupTest, ChoresRunsOfOneCycleHandleAnExpiredOptionalTaskOnce) {
    // Optional, weekly, due ten days ago: two weeks overdue. One run moves it
    // on one week, to three days ago, where it is still expired; two runs at
    // once, or a later run in the same cycle, leave what one run leaves.
    const auto moved = [this](std::uint32_t id) { return column("duedate", id); };
    // The two runs below race on separate threads, and one pass could miss a bad interleaving, so
    // the whole scenario is repeated on a fresh task.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Task::destroyAll();
        auto weekly = Task::emptyTask();
        weekly->setTitle("Maybe weekly");
        weekly->setDuedate(wall(2026, 2, 28, 12));
        weekly->setRepeatA("Every 1 Week");
        weekly->setDatesig(3);
        ASSERT_NE(weekly->save(), 0u);
        const auto id = weekly->rowid();
        // Only the id is needed from here on, so the handle is dropped before the worker threads
        // start changing the row.
        weekly.reset();

        auto first = PZPlinkoraSingleton::startStartupChores();
        // Started before the first run is joined, so the two can overlap. If both handled the
        // task, the date would go from 28 February past 7 March to 14 March.
        auto second = PZPlinkoraSingleton::startStartupChores();
        first->join();
        second->join();
        EXPECT_EQ(moved(id), std::to_string(wall(2026, 3, 7, 12)));
        EXPECT_EQ(column("completed", id), "0");
        EXPECT_EQ(Task::count(), 1u);

        PZPlinkoraSingleton::startStartupChores()->join();   // the home screen appears again
        EXPECT_EQ(moved(id), std::to_string(wall(2026, 3, 7, 12)));

        // The next cycle handles what is still expired, once more.
        coordinator().doCleanup(false);
        // The clean-up ended the cycle and this opens the next, in which the chores may handle the
        // task again: 7 March is still before the pinned 10 March, so it moves to 14 March and is
        // no longer expired.
        coordinator().setCleanUpDone(false);
        PZPlinkoraSingleton::startStartupChores()->join();
        EXPECT_EQ(moved(id), std::to_string(wall(2026, 3, 14, 12)));
        EXPECT_EQ(Task::count(), 1u);
        // Closes the cycle once more, so that the next round's chores are not held back by the run
        // made in this one.
        coordinator().doCleanup(false);
        coordinator().setCleanUpDone(false);
    }
}

TEST_F(CoordinatorStartupTest, WithALoginTheChoresLeaveOptionalTasksToTheService) {
    // With no login the chores handle expired optional tasks themselves, as in the test before;
    // the login is what must stop them here.
    PZPrefs::setLoginUserid("u7");
    auto once = Task::emptyTask();
    once->setTitle("Maybe");
    once->setDuedate(wall(2026, 3, 5, 12));
    once->setDatesig(3);
    ASSERT_NE(once->save(), 0u);
    PZPlinkoraSingleton::startStartupChores()->join();
    // Reading the title back from the table proves that the row still exists under its id, five
    // days overdue and untouched.
    EXPECT_EQ(column("title", once->rowid()), "Maybe");
}

TEST_F(CoordinatorStartupTest, TheCleanUpRunsOncePerCycleAndWritesTheQuitTime) {
    makeTabs();
    // Field 8 counts undated tasks as well, so each taskDue(0) adds one to the badge and shows
    // whether it was worked out again.
    PZPrefs::setBadgeField(8);
    taskDue(0);
    // The quit time is kept in whole seconds, so the clock's fraction is cut off before comparing.
    const long start = static_cast<long>(std::floor(clock().now()));

    coordinator().doCleanup(false);
    EXPECT_TRUE(coordinator().isCleanUpDone());
    EXPECT_TRUE(coordinator().isSleeping());
    EXPECT_EQ(PZPrefs::quitTime(), start);
    EXPECT_TRUE(PZPrefs::quitNormally());
    EXPECT_EQ(platform::Application::applicationIconBadgeNumber(), 1);
    // Saved to disk: a new process reads it.
    platform::UserDefaults::standard().reset();
    EXPECT_EQ(PZPrefs::quitTime(), start);

    // The background and terminate calls of the same cycle do nothing more.
    clock().advance(30);
    // A clean-up that really ran would now show a badge of 2 and a quit time 30 seconds later; the
    // old values prove that both calls were skipped.
    taskDue(0);
    coordinator().doCleanup(false);
    coordinator().doCleanup(true);
    EXPECT_EQ(PZPrefs::quitTime(), start);
    EXPECT_EQ(platform::Application::applicationIconBadgeNumber(), 1);
    EXPECT_TRUE(coordinator().isCleanUpDone());

    // The next cycle runs it again.
    coordinator().setCleanUpDone(false);
    coordinator().doCleanup(false);
    EXPECT_EQ(PZPrefs::quitTime(), start + 30);
    EXPECT_EQ(platform::Application::applicationIconBadgeNumber(), 2);
}

TEST_F(CoordinatorStartupTest, TerminatingStopsTheSyncAndSendsTheBarToSleep) {
    makeTabs();
    SyncBarController& bar = SyncBarController::sharedController();
    coordinator().doCleanup(false);   // a multitasking device leaving: the sync may go on
    EXPECT_FALSE(bar.sleeping());

    // Without lowering the flag the terminating call would be skipped as a repeat, and the bar
    // would stay awake.
    coordinator().setCleanUpDone(false);
    coordinator().doCleanup(true);
    EXPECT_TRUE(bar.sleeping());
    EXPECT_FALSE(bar.syncInProgress());

    // Without multitasking every clean-up stops it.
    bar.setSleeping(false);
    platform::Device::setMultitaskingSupported(false);
    coordinator().setCleanUpDone(false);
    // Passes false just like the first call of this test, so the missing multitasking is the only
    // reason left for the bar to go to sleep.
    coordinator().doCleanup(false);
    EXPECT_TRUE(bar.sleeping());
}

TEST_F(CoordinatorStartupTest, TheCleanUpSavesTheStackOnlyForWhereverIWas) {
    // Each screen carries a fixed state item, so the saved stack can be predicted without building
    // the real lists and task pages.
    makeTabs({std::make_shared<DescribedScreen>(AppState::stateItemWithType(StateItem::TasksHome))});
    tasks_->pushViewController(std::make_shared<DescribedScreen>(AppState::groupListWithType(1, 3)), false);
    tasks_->pushViewController(std::make_shared<DescribedScreen>(AppState::taskWithID(8)), false);
    tabs_->setSelectedIndex(0);

    PZPrefs::setStartPageName("WhereverIWas");
    coordinator().doCleanup(false);
    appState().reset();   // the next start
    std::vector<std::int32_t> types;
    for (const StateItem& item : appState().restoreStack()) types.push_back(item.type());
    // The order runs from the root to the top screen: the tasks home is 6, the group list 2 and
    // the task 3. Restoring relies on it, since the screens have to be pushed in that order.
    EXPECT_EQ(types, (std::vector<std::int32_t>{6, 2, 3}));

    PZPrefs::setStartPageName("TasksHotlist");
    coordinator().setCleanUpDone(false);
    // Not saving is not enough here: the three items written by the earlier clean-up must be gone
    // too, or a later start would find an outdated stack.
    coordinator().doCleanup(false);
    appState().reset();
    EXPECT_TRUE(appState().restoreStack().empty());
    EXPECT_FALSE(appState().lookAtNextRestoreState());
}

TEST_F(CoordinatorStartupTest, TheBadgeCountsTheListTheSettingPicks) {
    for (int i = 0; i < 3; ++i) taskDue(wall(2026, 3, 5 + i, 12));   // overdue
    for (int i = 0; i < 2; ++i) taskDue(wall(2026, 3, 10, 12));      // due today
    taskDue(wall(2026, 3, 20, 12));                                   // later
    insertRow("INSERT INTO tasks (title, starred) VALUES ('starred', 1)");
    // The rows are three overdue, two due today, one later and one starred without a date. Field 2
    // counts the overdue (3), field 3 today's (2), field 7 both (5), field 4 the starred one (1),
    // field 8 the whole set (7), and field 0 shows no badge.
    const std::pair<long, long> cases[] = {{0, 0}, {2, 3}, {3, 2}, {7, 5}, {4, 1}, {8, 7}};
    for (const auto& [field, badge] : cases) {
        PZPrefs::setBadgeField(field);
        EXPECT_EQ(PZPlinkoraSingleton::applicationBadgeCount(), badge) << field;
    }
    PZPrefs::setBadgeField(7);
    // applicationBadgeCount only returns the number; this call is what puts it on the icon.
    PZPlinkoraSingleton::setBadge();
    EXPECT_EQ(platform::Application::applicationIconBadgeNumber(), 5);
}

TEST_F(CoordinatorStartupTest, TheRatingReminderComesAfterAHundredActivationsAndThirtyDaysOnce) {
    PZPrefs::setFirstLaunch();
    const double first = clock().now();
    struct Case {
        long launches;
        double days;
        bool prompted;
    };
    // Both limits are exclusive: 100 launches fail even after 31 days, and 101 launches fail at
    // exactly 30 days but pass at 30.01, which is 864 seconds later. The prompting case has to
    // come last, because the mark it leaves blocks any further reminder.
    const Case cases[] = {{100, 31, false}, {101, 30, false}, {101, 29, false}, {101, 30.01, true}};
    for (const Case& c : cases) {
        platform::LocalNotifications::shared().reset();
        platform::UserDefaults::standard().setInteger("numberOfLaunches", c.launches);
        // Set from the first launch instead of advanced, because the cases are not in order of
        // time: 31 days, then 30, then 29.
        clock().set(first + c.days * 86400);
        PZPlinkoraSingleton::happyUserPrompt();
        EXPECT_EQ(PZPrefs::didPromptUserForRating(), c.prompted) << c.launches << " " << c.days;
        EXPECT_EQ(platform::LocalNotifications::shared().scheduledLocalNotifications().size(), c.prompted ? 1u : 0u);
    }
    auto scheduled = platform::LocalNotifications::shared().scheduledLocalNotifications();
    ASSERT_EQ(scheduled.size(), 1u);
    const platform::LocalNotification& n = scheduled[0];
    EXPECT_DOUBLE_EQ(n.fireDate, clock().now() + 2.0);
    EXPECT_EQ(n.alertBody, "Please consider reviewing and rating Plinkora in the iTunes app store");
    EXPECT_EQ(n.alertAction, "App Store");
    EXPECT_EQ(n.soundName, "default");
    EXPECT_EQ(n.timeZone, "UTC");
    EXPECT_EQ(n.userInfo.at("NotificationType").string(), "Alert");
    EXPECT_TRUE(n.userInfo.at("RateApplication").boolValue());

    // Once ever.
    clock().advance(86400 * 100);
    // Launches and days are both far past their limits now, so only the mark left by the first
    // reminder can hold back a second one.
    platform::UserDefaults::standard().setInteger("numberOfLaunches", 500);
    PZPlinkoraSingleton::happyUserPrompt();
    EXPECT_EQ(platform::LocalNotifications::shared().scheduledLocalNotifications().size(), 1u);
}

TEST_F(CoordinatorStartupTest, WithoutLocalNotificationsTheRatingReminderIsSpentButNotScheduled) {
    PZPrefs::setFirstLaunch();
    clock().advance(31 * 86400);
    platform::UserDefaults::standard().setInteger("numberOfLaunches", 101);
    platform::LocalNotifications::shared().setAvailable(false);
    PZPlinkoraSingleton::happyUserPrompt();
    // The mark is set although nothing could be scheduled, so the reminder is used up and will not
    // come later if the service becomes available.
    EXPECT_TRUE(PZPrefs::didPromptUserForRating());
    EXPECT_TRUE(platform::LocalNotifications::shared().scheduledLocalNotifications().empty());
}

TEST_F(CoordinatorStartupTest, TheCleanUpKeepsThePositionWhenLocationsShowAndStartsThePasscodeTimeOut) {
    makeTabs();
    auto here = std::make_shared<Location>();
    here->setCoordinate(PZCoordinate{52.5, 13.4});
    PZLocationManager::sharedLocation().setLastLocation(here);
    // The sign tells whether a field shows: -15 hides locations and 15 shows them. While they are
    // hidden, the known position must not be written to the preferences.
    PZPrefs::setFieldDisplayOrder({1, 2, -15});   // locations hidden
    coordinator().doCleanup(false);
    EXPECT_EQ(PZPrefs::lastKnownLocation(), nullptr);
    EXPECT_EQ(PZPrefs::lastSuccessfulAuthentication()->secondsSince1970, clock().now());

    PZPrefs::setFieldDisplayOrder({1, 15});
    clock().advance(60);
    // While the lock is up the clean-up must not renew the authentication time, or leaving the app
    // at the passcode request would count as having passed it. The time therefore stays at the
    // first clean-up, 60 seconds back.
    PZLockManager::sharedLockManager().setAppIsLocked(true);   // a passcode request is outstanding
    coordinator().setCleanUpDone(false);
    coordinator().doCleanup(false);
    PZLockManager::sharedLockManager().setAppIsLocked(false);
    auto kept = PZPrefs::lastKnownLocation();
    ASSERT_NE(kept, nullptr);
    EXPECT_DOUBLE_EQ(kept->lat(), 52.5);
    EXPECT_EQ(PZPrefs::lastSuccessfulAuthentication()->secondsSince1970, clock().now() - 60);
    // forgetShell does not reset the location manager, so the position is cleared here to keep it
    // out of later tests.
    PZLocationManager::sharedLocation().reset();
}

TEST_F(CoordinatorStartupTest, TheRemindersTimerImportsTheStoresReminders) {
    platform::Device::setSystemVersion("7.0");
    PZPrefs::setReminderType(1);
    PZEventKit::sharedObject()->reset();
    platform::Reminder milk;
    milk.calendarItemIdentifier = "r-1";
    milk.title = "Buy milk";
    platform::EventStore::addReminder(milk);
    coordinator().importNewReminders();
    advance(0.5);
    // Passing the timer's delay is not enough for the import to be finished, so the main run loop
    // turns until a task with the reminder's identifier can be found.
    EXPECT_TRUE(platform::RunLoop::main().runUntil([] { return Task::findTaskWithCalendarItemIdentifier("r-1") != nullptr; }));
    // Workers are joined before the shared event kit object is reset, so that none is still using
    // it.
    platform::WorkerThread::cancelAndJoinAll();
    PZEventKit::sharedObject()->reset();

    platform::Device::setSystemVersion("5.1");
    coordinator().importNewReminders();   // no reminders store on such a system
}

TEST_F(CoordinatorStartupTest, WithoutAFirstLaunchThereIsNoRatingReminder) {
    // 400 launches are more than enough, but setFirstLaunch was never called, so there is no day
    // to count the thirty from. The mark must stay unset as well, or the reminder would be used up
    // without having been shown.
    platform::UserDefaults::standard().setInteger("numberOfLaunches", 400);
    PZPlinkoraSingleton::happyUserPrompt();
    EXPECT_FALSE(PZPrefs::didPromptUserForRating());
}

}  // namespace
