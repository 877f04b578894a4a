// One task's alarm as a local notification: the alarm moment in the device's
// zone (across a daylight-saving change), the 60 s lead, the alert type, the
// texts and sound, and cancelling; whether an alarm that came due still
// stands (a cancel lost while another copy held the list).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "platform/AtomicFile.hpp"
#include "platform/Console.hpp"
#include "platform/Device.hpp"
#include "platform/LocalNotifications.hpp"
#include "platform/OutsideEvents.hpp"
#include "platform/RunLoop.hpp"
#include "services/PZLocalNotifications.hpp"
#include "shell/PZPrefs.hpp"
#include "store/PlinkoraDB.hpp"
#include "store/Task.hpp"
#include "tests/store/StoreFixture.hpp"
#include "tests/support/PinnedCalendar.hpp"

namespace {

// Tests how a task's due date, due time and reminder become a pending local notification, and when
// that one is moved, cancelled, refused or left alone. The fixture pins the zone to New York, the
// clock to 09:00 on March 1st 2026 and the alert type to 1, under which alarms are local. Its
// task() helper saves a task, and that save already schedules the alarm, so tests that want a
// pending list of their own reset the notification center afterwards. The center is shared by the
// whole process and is therefore emptied before and after a test.
class PZLocalNotificationsTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        platform::Device::setTimeZoneIdentifier("America/New_York");
        platform::Device::setLocaleIdentifier("en_US");
        platform::LocalNotifications::shared().reset();
        PZPrefs::setAlertType(1);
        clock().set(calendarWallSeconds(2026, 3, 1, 14));   // 09:00 in New York (EST)
    }
    void TearDown() override {
        // The center outlives the test, so pending alarms are dropped here and cannot reach the
        // next one.
        platform::LocalNotifications::shared().reset();
        StoreFixture::TearDown();
    }
    // A saved task due on the wall-clock day given, at a due time (0: none), with an alarm.
    std::shared_ptr<Task> task(std::uint32_t dueDay, std::uint32_t dueTime, std::int32_t reminder) {
        auto t = Task::emptyTask();
        t->setTitle(std::string("Call"));
        t->setDuedate(dueDay);
        t->setDuetime(dueTime);
        t->setReminder(reminder);
        // Despite its name this save schedules the alarm when the task qualifies, so callers find
        // it pending without a further call.
        t->saveWithoutNotification();
        return t;
    }
    // The task ids of the scheduled task alarms, in list order.
    static std::vector<std::int64_t> pendingTaskIDs() {
        std::vector<std::int64_t> ids;
        for (const auto& n : scheduled()) {
            auto id = n.userInfo.find("TaskID");
            if (id != n.userInfo.end()) ids.push_back(id->second.integerValue());
        }
        return ids;
    }
    // Names a LocationID but no TaskID, which is how the tests tell it from a task's alarm.
    static platform::LocalNotification locationAlert() {
        platform::LocalNotification place;
        place.fireDate = calendarWallSeconds(2026, 3, 1, 15);
        place.userInfo = {{"NotificationType", platform::Value("Location")}, {"LocationID", platform::Value(-1)}};
        return place;
    }
    static std::vector<platform::LocalNotification> scheduled() {
        return platform::LocalNotifications::shared().scheduledLocalNotifications();
    }
    // The task ids of the notifications a kept list's file holds, shown or not, in order.
    static std::vector<std::int64_t> sortedTaskIDsInFile(const std::string& file) {
        std::vector<std::int64_t> ids;
        if (auto bytes = platform::AtomicFile::read(file))
            if (auto stored = platform::Value::fromPropertyList(*bytes))
                for (const auto& entry : (*stored)["ScheduledLocalNotifications"].array())
                    ids.push_back(entry["UserInfo"]["TaskID"].integerValue());
        std::sort(ids.begin(), ids.end());
        return ids;
    }
};

TEST_F(PZLocalNotificationsTest, AlarmMomentInTheDevicesZone) {
    struct Case {
        const char* what;
        std::uint32_t nowUTC;
        std::uint32_t day, time;
        std::int32_t reminder;
        std::uint32_t expectedUTC;
    };
    // Due days are wall-clock digits, expected moments are UTC. The first case is noon less 15
    // minutes, 11:45 EST, which is 16:45 UTC. The second is 08:00 on March 9th, already EDT, so
    // 12:00 UTC; the offset in force on March 1st would give 13:00. The third is 08:00 on November
    // 2nd, EST again, so 13:00 UTC although the clock still stands in summer time.
    const Case cases[] = {
        {"no due time: noon less the reminder (EST)", calendarWallSeconds(2026, 3, 1, 14), calendarWallSeconds(2026, 3, 2),
         0, 15, calendarWallSeconds(2026, 3, 2, 16, 45)},
        {"after the change to summer time (EDT)", calendarWallSeconds(2026, 3, 1, 14), calendarWallSeconds(2026, 3, 9),
         9 * 3600, 60, calendarWallSeconds(2026, 3, 9, 12)},
        {"after the change back, set in summer (EST)", calendarWallSeconds(2026, 10, 1, 13),
         calendarWallSeconds(2026, 11, 2), 9 * 3600, 60, calendarWallSeconds(2026, 11, 2, 13)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The clock is set before the task is made, because the save inside task() schedules
        // against the current time.
        clock().set(c.nowUTC);
        auto t = task(c.day, c.time, c.reminder);
        auto instant = PZLocalNotifications::alarmInstantForTask(*t);
        ASSERT_TRUE(instant);
        EXPECT_EQ(*instant, static_cast<double>(c.expectedUTC));
        // Scheduled by the save itself, at that moment.
        auto pending = PZLocalNotifications::localNotificationForTaskID(t->rowid(), scheduled());
        ASSERT_TRUE(pending);
        // Alarms of earlier cases may still be pending, so this one is found by its task ID and
        // not by its position.
        EXPECT_EQ(pending->fireDate, static_cast<double>(c.expectedUTC));
    }
}

TEST_F(PZLocalNotificationsTest, ScheduledWithItsTextsOrCancelled) {
    PZPrefs::setAlertSound("sub.caf");
    auto t = task(calendarWallSeconds(2026, 3, 2), 0, 15);
    // The save has already scheduled this alarm; scheduling it again must still leave a single
    // entry.
    PZLocalNotifications::scheduleLocalNotificationForTask(*t);
    auto list = scheduled();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].alertAction, "View Details");
    // rfind with position 0 tests for a prefix. The rest of the text depends on the time left, so
    // only its beginning is pinned.
    EXPECT_EQ(list[0].alertBody.rfind("Call in ", 0), 0u) << list[0].alertBody;
    EXPECT_EQ(list[0].soundName, std::optional<std::string>("sub.caf"));
    EXPECT_EQ(list[0].userInfo.at("NotificationType"), platform::Value("Alert"));
    PZLocalNotifications::scheduleLocalNotificationForTask(*t);   // replaced, not doubled
    EXPECT_EQ(scheduled().size(), 1u);

    PZPrefs::setAlertType(2);   // server push: the local one goes, none is made
    // Scheduling first removes the task's pending alarm and only then looks at whether a local one
    // is wanted, so with push chosen the call amounts to a cancel.
    PZLocalNotifications::scheduleLocalNotificationForTask(*t);
    EXPECT_TRUE(scheduled().empty());
    PZPrefs::setAlertType(1);

    PZLocalNotifications::scheduleLocalNotificationForTask(*t);
    // A cancel for an ID that has no alarm must not take away a neighbour's.
    PZLocalNotifications::cancelLocalNotificationForTaskID(t->rowid() + 1);   // another task's
    EXPECT_EQ(scheduled().size(), 1u);
    PZLocalNotifications::cancelLocalNotificationForTaskID(t->rowid());
    EXPECT_TRUE(scheduled().empty());
}

TEST_F(PZLocalNotificationsTest, AtLeastSixtySecondsAhead) {
    // Now is 09:00 EST on March 1st; a task due that day at 09:31 rings at reminder minutes before.
    auto t = task(calendarWallSeconds(2026, 3, 1), 9 * 3600 + 31 * 60, 30);   // rings 09:01: 60 s ahead
    PZLocalNotifications::scheduleLocalNotificationForTask(*t);
    EXPECT_EQ(scheduled().size(), 1u);
    clock().set(calendarWallSeconds(2026, 3, 1, 14, 0, 30));   // 30 s before it rings
    // At 09:00:30 the alarm at 09:01 is only 30 s away. Scheduling again drops the pending entry
    // and does not put it back.
    PZLocalNotifications::scheduleLocalNotificationForTask(*t);
    EXPECT_TRUE(scheduled().empty());
    auto silent = task(calendarWallSeconds(2026, 3, 5), 0, 5);
    PZLocalNotifications::scheduleLocalNotificationForTask(*silent);
    ASSERT_EQ(scheduled().size(), 1u);
    EXPECT_EQ(scheduled()[0].soundName, std::nullopt);   // no sound chosen: silent
}

// ---- the full refresh ----

TEST_F(PZLocalNotificationsTest, FullRefreshSchedulesTheEarliestSixtyFour) {
    std::vector<std::shared_ptr<Task>> tasks;
    // One task a day; day numbers past 31 carry over into the following months, so i = 30 gives
    // April 1st.
    for (int i = 0; i < 70; ++i) tasks.push_back(task(calendarWallSeconds(2026, 3, 2 + i), 0, 15));
    // Drops what the saves scheduled, so that the list below is the refresh's work alone.
    platform::LocalNotifications::shared().reset();
    PZLocalNotifications::updateAllLocalNotifications();
    auto list = scheduled();
    ASSERT_EQ(list.size(), 64u);
    double latest = 0;
    for (const auto& n : list) latest = std::max(latest, n.fireDate);
    // The 64 earliest are tasks 0 to 63. Together with the count, the latest moment shows that
    // none of the last six took a place.
    EXPECT_EQ(latest, *PZLocalNotifications::alarmInstantForTask(*tasks[63]));
    // Nothing pending is moved or doubled by a second refresh.
    PZLocalNotifications::updateAllLocalNotifications();
    EXPECT_EQ(scheduled().size(), 64u);
}

TEST_F(PZLocalNotificationsTest, FullRefreshBringsPendingAlarmsUpToDate) {
    // The push pass has to come second: the first pass's tasks stay in the store, and a refresh
    // under local alarms would schedule them as well.
    for (long alertType : {1L, 2L}) {
        SCOPED_TRACE(alertType);
        platform::LocalNotifications::shared().reset();
        PZPrefs::setAlertType(1);
        auto moved = task(calendarWallSeconds(2026, 3, 3), 0, 15);
        auto completed = task(calendarWallSeconds(2026, 3, 4), 0, 15);
        auto soon = task(calendarWallSeconds(2026, 3, 1), 9 * 3600 + 31 * 60, 30);   // rings 60 s from now
        auto fresh = task(calendarWallSeconds(2026, 3, 6), 0, 15);
        // Builds the alarm a task would have now and shifts its moment by some seconds, to stand
        // for one made before the task was changed.
        auto pendingFor = [](const Task& t, double shift) {
            auto n = *PZLocalNotifications::notificationForTask(t);
            n.fireDate += shift;
            return n;
        };
        // Built while the task is still open, because a completed task yields no notification to
        // copy.
        auto completedAlarm = pendingFor(*completed, 0);
        completed->setCompleted(calendarWallSeconds(2026, 3, 1));
        completed->saveWithoutNotification();
        auto goneAlarm = pendingFor(*fresh, 0);
        // An ID far above any row in the store, so the alarm belongs to no task. The fresh task
        // itself is left without a pending alarm.
        goneAlarm.userInfo["TaskID"] = platform::Value(static_cast<std::int64_t>(fresh->rowid() + 1000));
        const platform::LocalNotification place = locationAlert();

        auto& center = platform::LocalNotifications::shared();
        // The saves above scheduled alarms of their own; after this the list holds just the five
        // entries added next.
        center.reset();
        for (const auto& n : {pendingFor(*moved, -3600), completedAlarm, pendingFor(*soon, -600), goneAlarm, place})
            center.scheduleLocalNotification(n);
        PZPrefs::setAlertType(alertType);
        // One refresh has to correct the moved alarm, cancel those of the completed and the
        // unknown task, keep the one too close to change and leave the location alert.
        PZLocalNotifications::updateAllLocalNotifications();

        std::map<std::int64_t, double> byTask;
        int places = 0;
        for (const auto& n : scheduled()) {
            auto id = n.userInfo.find("TaskID");
            if (id == n.userInfo.end()) {
                ++places;
                continue;
            }
            // Checked before the assignment, which would silently replace a second alarm of the
            // same task.
            EXPECT_EQ(byTask.count(id->second.integerValue()), 0u) << "one alarm per task";
            byTask[id->second.integerValue()] = n.fireDate;
        }
        EXPECT_EQ(places, 1);   // the location alert is left alone
        std::map<std::int64_t, double> expected{
            {moved->rowid(), *PZLocalNotifications::alarmInstantForTask(*moved)},          // moved to its moment
            {soon->rowid(), *PZLocalNotifications::alarmInstantForTask(*soon) - 600},      // too close to move
        };
        // New alarms only while they are local notifications.
        if (alertType == 1) expected[fresh->rowid()] = *PZLocalNotifications::alarmInstantForTask(*fresh);
        EXPECT_EQ(byTask, expected);
    }
}

TEST_F(PZLocalNotificationsTest, SixtySecondsAheadIsScheduledByASaveButNotByARefresh) {
    auto t = task(calendarWallSeconds(2026, 3, 1), 9 * 3600 + 31 * 60, 30);   // rings 09:01: exactly 60 s ahead
    // At the limit the two paths differ: a save accepts an alarm exactly 60 s ahead, a refresh
    // wants more than that.
    EXPECT_EQ(pendingTaskIDs(), (std::vector<std::int64_t>{t->rowid()}));
    platform::LocalNotifications::shared().reset();
    PZLocalNotifications::updateAllLocalNotifications();
    EXPECT_TRUE(scheduled().empty());
}

TEST_F(PZLocalNotificationsTest, ASaveThatEndsTheAlarmCancelsIt) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the changes capture nothing; each one works
        // on the task it is handed.
        void (*change)(Task&);
    };
    const Case cases[] = {
        {"due date cleared", [](Task& t) { t.setDuedate(0); }},
        {"reminder cleared", [](Task& t) { t.setReminder(0); }},
        {"completed", [](Task& t) { t.setCompleted(calendarWallSeconds(2026, 3, 1, 9)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = task(calendarWallSeconds(2026, 3, 5), 0, 15);
        // Index 0 shows that the alarm is there before the change and that the previous case left
        // nothing behind.
        ASSERT_EQ(PZLocalNotifications::notificationIndexForTaskID(t->rowid(), scheduled()), 0);
        c.change(*t);
        t->save();
        EXPECT_EQ(PZLocalNotifications::notificationIndexForTaskID(t->rowid(), scheduled()), -1);
        EXPECT_TRUE(scheduled().empty());
    }
}

TEST_F(PZLocalNotificationsTest, TheNext64AreOpenTasksOnly) {
    std::vector<std::shared_ptr<Task>> tasks;
    for (int i = 0; i < 70; ++i) tasks.push_back(task(calendarWallSeconds(2026, 3, 2 + i), 0, 15));
    // Completing a task within the first 64 shows where the limit applies. If completed tasks were
    // dropped only after 64 rows had been read, 63 alarms would come back.
    tasks[3]->setCompleted(calendarWallSeconds(2026, 3, 1));   // among the earliest: takes no row
    tasks[3]->saveWithoutNotification();
    platform::LocalNotifications::shared().reset();
    PZLocalNotifications::updateAllLocalNotifications();
    auto ids = pendingTaskIDs();
    EXPECT_EQ(ids.size(), 64u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), tasks[3]->rowid()), 0);
    // Tasks 0 to 64 without number 3 make 64 alarms, so task 64 moves up into the last place and
    // task 65 just misses it.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), tasks[64]->rowid()), 1);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), tasks[65]->rowid()), 0);
}

TEST_F(PZLocalNotificationsTest, ChangingTheAlertType) {
    std::vector<std::shared_ptr<Task>> tasks;
    for (int i = 0; i < 66; ++i) tasks.push_back(task(calendarWallSeconds(2026, 3, 2 + i), 0, 15));
    platform::LocalNotifications::shared().scheduleLocalNotification(locationAlert());
    // Saves are not held to 64: 66 task alarms and the location alert are all pending.
    ASSERT_EQ(PZLocalNotifications::localNotificationCount(), 67u);

    // Leaving local alarms empties the whole list, unlike a refresh under push, which spares
    // location alerts.
    PZLocalNotifications::setAlertType(2);   // every notification goes, location alerts too
    EXPECT_EQ(PZPrefs::alertType(), 2);
    EXPECT_EQ(PZLocalNotifications::localNotificationCount(), 0u);

    PZLocalNotifications::setAlertType(1);   // the next 64 come back
    EXPECT_EQ(PZPrefs::alertType(), 1);
    // Only task alarms are rebuilt from the store, the earliest 64 of the 66. The location alert
    // does not come back.
    EXPECT_EQ(PZLocalNotifications::localNotificationCount(), 64u);
    PZLocalNotifications::setAlertType(1);   // unchanged: nothing more
    EXPECT_EQ(PZLocalNotifications::localNotificationCount(), 64u);

    PZLocalNotifications::setAlertType(0);
    EXPECT_EQ(PZLocalNotifications::localNotificationCount(), 0u);
    // Going from 0 to 2 touches no notifications, because neither type uses local ones.
    PZLocalNotifications::setAlertType(2);   // neither side local: only stored
    EXPECT_EQ(PZPrefs::alertType(), 2);
    EXPECT_EQ(PZLocalNotifications::localNotificationCount(), 0u);
}

TEST_F(PZLocalNotificationsTest, WithoutTheServiceNothingIsScheduledOrCancelled) {
    auto& center = platform::LocalNotifications::shared();
    auto t = task(calendarWallSeconds(2026, 3, 5), 0, 15);
    // Built while the service is still there; the lookups at the end need a notification that
    // would otherwise match.
    auto pending = *PZLocalNotifications::notificationForTask(*t);
    center.setAvailable(false);
    EXPECT_FALSE(PZLocalNotifications::isLocalNotificationServiceAvailable());

    // This save would normally schedule an alarm. The final count of one shows that it did not.
    auto later = task(calendarWallSeconds(2026, 3, 6), 0, 15);
    PZLocalNotifications::updateAllLocalNotifications();
    PZLocalNotifications::cancelLocalNotificationForTaskID(t->rowid());
    PZLocalNotifications::cancelAllLocalNotifications();
    // Clearing the reminder normally cancels the pending alarm, but without the service even that
    // leaves the list alone.
    t->setReminder(0);
    t->save();
    PZLocalNotifications::setAlertType(2);
    EXPECT_EQ(PZPrefs::alertType(), 2);   // still stored
    PZLocalNotifications::setAlertType(1);
    EXPECT_EQ(PZPrefs::alertType(), 1);
    // The center is asked directly because PZLocalNotifications reports a count of 0 while the
    // service is away.
    EXPECT_EQ(center.scheduledLocalNotifications().size(), 1u);   // the one from before, untouched
    EXPECT_EQ(PZLocalNotifications::notificationForTask(*later), std::nullopt);
    EXPECT_EQ(PZLocalNotifications::localNotificationCount(), 0u);
    // The lookups refuse before searching: even a list handed to them that holds the very alarm
    // gives no match.
    EXPECT_EQ(PZLocalNotifications::notificationIndexForTaskID(t->rowid(), {pending}), -1);
    EXPECT_FALSE(PZLocalNotifications::notificationIsAlreadyPending(pending, {pending}));
}

TEST_F(PZLocalNotificationsTest, LookUpsAnswerTheFirstMatch) {
    auto alarm = [](std::int64_t taskID, double fireDate) {
        platform::LocalNotification n;
        n.fireDate = fireDate;
        // The body holds both task ID and moment, so two alarms of one task can be told apart when
        // a lookup returns a copy.
        n.alertBody = "alarm " + std::to_string(taskID) + " at " + std::to_string(fireDate);
        n.userInfo = {{"NotificationType", platform::Value("Alert")}, {"TaskID", platform::Value(taskID)}};
        return n;
    };
    const std::vector<platform::LocalNotification> list{locationAlert(), alarm(7, 100), alarm(9, 200), alarm(7, 300)};
    // Task 7 stands at positions 1 and 3, and the first wins. The location alert at position 0 has
    // no task ID and is passed over.
    EXPECT_EQ(PZLocalNotifications::notificationIndexForTaskID(7, list), 1);
    EXPECT_EQ(PZLocalNotifications::notificationIndexForTaskID(9, list), 2);
    EXPECT_EQ(PZLocalNotifications::notificationIndexForTaskID(8, list), -1);
    EXPECT_EQ(PZLocalNotifications::notificationIndexForTaskID(7, {}), -1);
    EXPECT_EQ(PZLocalNotifications::localNotificationForTaskID(7, list)->alertBody, list[1].alertBody);
    EXPECT_EQ(PZLocalNotifications::localNotificationForTaskID(8, list), std::nullopt);
    // Pending means the same task and the same moment: (7, 300) is in the list, while (7, 200)
    // pairs one alarm's task with another's time.
    EXPECT_TRUE(PZLocalNotifications::notificationIsAlreadyPending(alarm(7, 300), list));
    EXPECT_FALSE(PZLocalNotifications::notificationIsAlreadyPending(alarm(7, 200), list));   // same task, other moment
    EXPECT_FALSE(PZLocalNotifications::notificationIsAlreadyPending(alarm(8, 100), list));
    // A fire date of 100 s after the epoch prints as 00:01:40 UTC, in UTC even though the device's
    // zone is New York.
    EXPECT_EQ(PZLocalNotifications::description(list[1]), "UINotification:7 1970-01-01 00:01:40 +0000");
    EXPECT_EQ(PZLocalNotifications::description(list[0]), "UINotification:(null) 2026-03-01 15:00:00 +0000");
}

// ---- a notification that came due ----

// A task alarm that came due stands only while its task is there, open and
// rings at the alarm's moment, and while alarms are local notifications;
// other notifications always stand.
TEST_F(PZLocalNotificationsTest, ADueAlarmStandsOnlyWhileItsTaskStillRingsThen) {
    // The alarm is made first, then the task or the alert type changes, and the check compares the
    // two. A changed title does not matter, since only the moment is compared. An alarm made in
    // another zone skips that comparison and stands although the reminder moved.
    struct Case {
        const char* what;
        void (*change)(Task&);   // after the alarm was made
        bool stands;
        const char* zone = nullptr;   // the alarm's own zone, when not the device's
        long alertType = 1;
    };
    const Case cases[] = {
        {"as it was made", [](Task&) {}, true},
        {"title changed", [](Task& t) { t.setTitle(std::string("Call back")); }, true},
        {"deleted", [](Task& t) { t.destroy(); }, false},
        {"completed", [](Task& t) { t.setCompleted(calendarWallSeconds(2026, 3, 1, 9)); }, false},
        {"due date cleared", [](Task& t) { t.setDuedate(0); }, false},
        {"reminder cleared", [](Task& t) { t.setReminder(0); }, false},
        {"reminder moved", [](Task& t) { t.setReminder(30); }, false},
        {"due time moved", [](Task& t) { t.setDuetime(10 * 3600); }, false},
        {"moved, made in another zone", [](Task& t) { t.setReminder(30); }, true, "Europe/Paris"},
        {"alarms by push", [](Task&) {}, false, nullptr, 2},
        {"alarms off", [](Task&) {}, false, nullptr, 0},
        {"alarm delivery not chosen yet", [](Task&) {}, true, nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier case may have left another alert type behind; the alarm must be built under
        // local alarms before the case's own type is set.
        PZPrefs::setAlertType(1);
        auto t = task(calendarWallSeconds(2026, 3, 5), 0, 15);
        auto alarm = *PZLocalNotifications::notificationForTask(*t);
        if (c.zone) alarm.timeZone = c.zone;
        c.change(*t);
        // A destroyed task has row ID 0, and saving it would write it to the store again.
        if (t->rowid() != 0) t->saveWithoutNotification();
        PZPrefs::setAlertType(c.alertType);
        EXPECT_EQ(PZLocalNotifications::notificationStillStands(alarm), c.stands);
    }
    // A location alert and the rating reminder (an alert naming no task) stand, whatever the alert type.
    platform::LocalNotification rating;
    // An alert without a TaskID has no task to be checked against, so neither a change of task nor
    // the alert type can refuse it.
    rating.userInfo = {{"NotificationType", platform::Value("Alert")}};
    for (long alertType : {1L, 2L}) {
        PZPrefs::setAlertType(alertType);
        EXPECT_TRUE(PZLocalNotifications::notificationStillStands(locationAlert()));
        EXPECT_TRUE(PZLocalNotifications::notificationStillStands(rating));
    }
}

// Tasks deleted, completed or given another alarm while another copy held
// the alarm list's lock: their changes wait for the lock and are lost when
// the process ends, so the list keeps their alarms. Neither a launch after
// the alarms' moment nor a launch running at that moment shows them (the
// application's check refuses them); an untouched task's alarm is shown.
TEST_F(PZLocalNotificationsTest, AnAlarmWhoseCancelWaitedForAnotherCopyAndWasLostIsNotShown) {
    const std::string file = platform::LocalNotifications::defaultFilePath();
    auto& center = platform::LocalNotifications::shared();
    for (const bool runningThen : {false, true}) {
        SCOPED_TRACE(runningThen ? "a launch running at their moment" : "a launch after their moment");
        // Lets go of the file before deleting it, so the second round starts with an empty list
        // and not with the first round's.
        center.reset();
        std::filesystem::remove(file);
        // The first round left the clock five days ahead, past the alarms this round is about to
        // make.
        clock().set(calendarWallSeconds(2026, 3, 1, 14));
        center.keepInFile(file);
        const double now = clock().now();
        auto titled = [&](const char* title) {
            auto t = task(calendarWallSeconds(2026, 3, 5), 0, 15);
            t->setTitle(std::string(title));
            t->save();
            return t;
        };
        auto kept = titled("Keep"), deleted = titled("Delete"), completed = titled("Complete"), moved = titled("Move");
        ASSERT_EQ(scheduled().size(), 4u);

        // Another copy holds the list's lock meanwhile.
        const int lock = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(lock, 0);
        // A flock lock belongs to the open file description, so this second descriptor shuts out
        // the center's own although both are in one process.
        ASSERT_EQ(::flock(lock, LOCK_EX), 0);
        // The notice about the held lock goes to the console. Capturing it proves that the changes
        // really met the lock and had to wait.
        platform::Console::startCapture();
        deleted->destroy();
        completed->setCompleted(calendarWallSeconds(2026, 3, 1, 9));
        completed->saveWithoutNotification();
        moved->setReminder(60);
        moved->saveWithoutNotification();
        const auto said = platform::Console::stopCapture();
        ASSERT_FALSE(said.empty());
        EXPECT_NE(said[0].find("has been held by another copy"), std::string::npos) << said[0];
        // The process ends with its changes waiting; the lock is let go.
        center.reset();
        // Dropping the main loop's queue discards the waiting changes, as the end of the process
        // would.
        platform::RunLoop::main().reset();
        ::close(lock);
        // The starting point for the rest: the file must still hold all four alarms, three of them
        // out of date.
        ASSERT_EQ(sortedTaskIDsInFile(file).size(), 4u) << "the cancels were lost";

        std::vector<std::string> shown;
        center.setReceiver([&](const platform::LocalNotification& n) { shown.push_back(n.alertBody); });
        // For the later launch the clock moves before the file is read, so the alarms of March 5th
        // are already past due when they load.
        if (!runningThen) clock().set(now + 5 * 86400);
        center.keepInFile(file);
        // As the application launches.
        center.setDeliveryCheck(PZLocalNotifications::notificationStillStands);
        // For the launch that is already running, the alarms come due one by one as time passes
        // through their moment.
        if (runningThen) advance(5 * 86400);
        runUntilIdle();
        for (const auto& line : platform::OutsideEvents::take())
            if (line.rfind("(notification: ", 0) == 0) shown.push_back(line);
        platform::OutsideEvents::shown();
        ASSERT_EQ(shown.size(), 1u) << ::testing::PrintToString(shown);
        EXPECT_NE(shown[0].find("Keep in 15 minutes."), std::string::npos) << shown[0];
        // Refused alarms leave the file as well as the shown one, so they cannot come up at the
        // next launch.
        EXPECT_TRUE(sortedTaskIDsInFile(file).empty());
    }
}

}  // namespace

TEST_F(PZLocalNotificationsTest, FillingAnExistingNotification) {
    PZPrefs::setAlertSound("sub.caf");
    auto t = task(calendarWallSeconds(2026, 3, 2), 0, 15);
    // Starts from a location alert with its own body and badge number, so that anything the
    // filling leaves behind would show.
    platform::LocalNotification existing = locationAlert();
    existing.alertBody = "old";
    existing.applicationIconBadgeNumber = 4;
    // Filling works on the caller's object and reports by its result whether it did; true means
    // that the task qualifies.
    ASSERT_TRUE(PZLocalNotifications::populateLocalNotification(existing, *t));
    // A notification built from nothing is the measure: filling an old one must arrive at the same
    // moment and text.
    const auto built = *PZLocalNotifications::notificationForTask(*t);
    EXPECT_EQ(existing.fireDate, built.fireDate);
    EXPECT_EQ(existing.alertBody, built.alertBody);
    EXPECT_EQ(existing.alertAction, "View Details");
    EXPECT_EQ(existing.soundName, std::optional<std::string>("sub.caf"));
    EXPECT_EQ(existing.applicationIconBadgeNumber, 0);
    EXPECT_EQ(existing.timeZone, "America/New_York");
    // The user info is replaced whole. Merged into the old one, the LocationID would remain and
    // the entry would name a place and a task at once.
    EXPECT_EQ(existing.userInfo, (platform::Dictionary{{"NotificationType", platform::Value("Alert")},
                                                       {"TaskID", platform::Value(static_cast<std::int64_t>(t->rowid()))}}));

    // A task that does not qualify (or rings too soon) leaves the notification as it was.
    struct Case {
        const char* what;
        std::uint32_t day, time;
        std::int32_t reminder;
    } cases[] = {
        {"no due date", 0, 0, 15},
        {"no reminder", calendarWallSeconds(2026, 3, 2), 0, 0},
        {"less than 60 s ahead", calendarWallSeconds(2026, 3, 1), 9 * 3600 + 30, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto other = task(c.day, c.time, c.reminder);
        platform::LocalNotification untouched = locationAlert();
        EXPECT_FALSE(PZLocalNotifications::populateLocalNotification(untouched, *other));
        // Both fields still equal a new location alert's, so a refusal has to be decided before
        // anything is written.
        EXPECT_EQ(untouched.userInfo, locationAlert().userInfo);
        EXPECT_EQ(untouched.fireDate, locationAlert().fireDate);
    }
    auto done = task(calendarWallSeconds(2026, 3, 2), 0, 15);
    // The completion is set on the object and not saved, so the refusal rests on the task passed
    // in and not on its stored row.
    done->setCompleted(calendarWallSeconds(2026, 3, 1));
    platform::LocalNotification untouched = locationAlert();
    EXPECT_FALSE(PZLocalNotifications::populateLocalNotification(untouched, *done));
    EXPECT_EQ(untouched.userInfo, locationAlert().userInfo);
}
