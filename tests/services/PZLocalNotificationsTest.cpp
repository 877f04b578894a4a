// One task's alarm as a local notification: the alarm moment in the device's
// zone (across a daylight-saving change), the 60 s lead, the alert type, the
// texts and sound, and cancelling.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "app/PZPrefs.hpp"
#include "platform/Device.hpp"
#include "platform/LocalNotifications.hpp"
#include "services/PZLocalNotifications.hpp"
#include "store/PlinkoraDB.hpp"
#include "store/Task.hpp"
#include "tests/store/StoreFixture.hpp"
#include "tests/support/PinnedCalendar.hpp"

namespace {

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
        t->saveWithoutNotification();
        return t;
    }
    static std::vector<platform::LocalNotification> scheduled() {
        return platform::LocalNotifications::shared().scheduledLocalNotifications();
    }
};

TEST_F(PZLocalNotificationsTest, AlarmMomentInTheDevicesZone) {
    struct Case {
        const char* what;
        std::uint32_t day, time;
        std::int32_t reminder;
        std::uint32_t expectedUTC;
    };
    const Case cases[] = {
        {"no due time: noon less the reminder (EST)", calendarWallSeconds(2026, 3, 2), 0, 15,
         calendarWallSeconds(2026, 3, 2, 16, 45)},
        {"after the change to summer time (EDT)", calendarWallSeconds(2026, 3, 9), 9 * 3600, 60,
         calendarWallSeconds(2026, 3, 9, 12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = task(c.day, c.time, c.reminder);
        auto instant = PZLocalNotifications::alarmInstantForTask(*t);
        ASSERT_TRUE(instant);
        EXPECT_EQ(*instant, static_cast<double>(c.expectedUTC));
    }
}

TEST_F(PZLocalNotificationsTest, ScheduledWithItsTextsOrCancelled) {
    PZPrefs::setAlertSound("sub.caf");
    auto t = task(calendarWallSeconds(2026, 3, 2), 0, 15);
    PZLocalNotifications::scheduleLocalNotificationForTask(*t);
    auto list = scheduled();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].alertAction, "View Details");
    EXPECT_EQ(list[0].alertBody.rfind("Call in ", 0), 0u) << list[0].alertBody;
    EXPECT_EQ(list[0].soundName, std::optional<std::string>("sub.caf"));
    EXPECT_EQ(list[0].userInfo.at("NotificationType"), platform::Value("Alert"));
    PZLocalNotifications::scheduleLocalNotificationForTask(*t);   // replaced, not doubled
    EXPECT_EQ(scheduled().size(), 1u);

    PZPrefs::setAlertType(2);   // server push: the local one goes, none is made
    PZLocalNotifications::scheduleLocalNotificationForTask(*t);
    EXPECT_TRUE(scheduled().empty());
    PZPrefs::setAlertType(1);

    PZLocalNotifications::scheduleLocalNotificationForTask(*t);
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
    for (int i = 0; i < 70; ++i) tasks.push_back(task(calendarWallSeconds(2026, 3, 2 + i), 0, 15));
    platform::LocalNotifications::shared().reset();
    PZLocalNotifications::updateAllLocalNotifications();
    auto list = scheduled();
    ASSERT_EQ(list.size(), 64u);
    double latest = 0;
    for (const auto& n : list) latest = std::max(latest, n.fireDate);
    EXPECT_EQ(latest, *PZLocalNotifications::alarmInstantForTask(*tasks[63]));
    // Nothing pending is moved or doubled by a second refresh.
    PZLocalNotifications::updateAllLocalNotifications();
    EXPECT_EQ(scheduled().size(), 64u);
}

TEST_F(PZLocalNotificationsTest, FullRefreshBringsPendingAlarmsUpToDate) {
    for (long alertType : {1L, 2L}) {
        SCOPED_TRACE(alertType);
        platform::LocalNotifications::shared().reset();
        PZPrefs::setAlertType(1);
        auto moved = task(calendarWallSeconds(2026, 3, 3), 0, 15);
        auto completed = task(calendarWallSeconds(2026, 3, 4), 0, 15);
        auto soon = task(calendarWallSeconds(2026, 3, 1), 9 * 3600 + 31 * 60, 30);   // rings 60 s from now
        auto fresh = task(calendarWallSeconds(2026, 3, 6), 0, 15);
        auto pendingFor = [](const Task& t, double shift) {
            auto n = *PZLocalNotifications::notificationForTask(t);
            n.fireDate += shift;
            return n;
        };
        auto completedAlarm = pendingFor(*completed, 0);
        completed->setCompleted(calendarWallSeconds(2026, 3, 1));
        completed->saveWithoutNotification();
        auto goneAlarm = pendingFor(*fresh, 0);
        goneAlarm.userInfo["TaskID"] = platform::Value(static_cast<std::int64_t>(fresh->rowid() + 1000));
        platform::LocalNotification place;
        place.fireDate = calendarWallSeconds(2026, 3, 1, 15);
        place.userInfo = {{"NotificationType", platform::Value("Location")}, {"LocationID", platform::Value(-1)}};

        auto& center = platform::LocalNotifications::shared();
        center.reset();
        for (const auto& n : {pendingFor(*moved, -3600), completedAlarm, pendingFor(*soon, -600), goneAlarm, place})
            center.scheduleLocalNotification(n);
        PZPrefs::setAlertType(alertType);
        PZLocalNotifications::updateAllLocalNotifications();

        std::map<std::int64_t, double> byTask;
        int places = 0;
        for (const auto& n : scheduled()) {
            auto id = n.userInfo.find("TaskID");
            if (id == n.userInfo.end()) {
                ++places;
                continue;
            }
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

}  // namespace
