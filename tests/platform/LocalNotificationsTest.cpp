// Local notifications: delivery when the fire date is reached on the shared
// clock (or at once without one), to the application's receiver; the list
// kept in its file across runs, what came due between two runs shown at the
// second, and a file that cannot be read.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/Console.hpp"
#include "platform/LocalNotifications.hpp"
#include "platform/OutsideEvents.hpp"
#include "platform/Paths.hpp"
#include "tests/platform/LoopFixture.hpp"

namespace {

using platform::LocalNotification;
using platform::LocalNotifications;

class LocalNotificationsTest : public LoopFixture {
protected:
    LocalNotification at(double fireDate, const char* name) {
        LocalNotification n;
        n.fireDate = fireDate;
        n.userInfo = {{"name", platform::Value(name)}};
        return n;
    }
    std::vector<std::string> names(const std::vector<LocalNotification>& list) {
        std::vector<std::string> out;
        for (const auto& n : list) out.push_back(n.userInfo.at("name").stringValue());
        return out;
    }
    static std::string file() { return LocalNotifications::defaultFilePath(); }
    static std::string bytesOf(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // The process ends and another starts: the device keeps only the file.
    void nextRun(double secondsLater) {
        LocalNotifications::shared().reset();
        platform::RunLoop::main().reset();
        platform::OutsideEvents::reset();
        clock().set(clock().now() + secondsLater);
    }
};

TEST_F(LocalNotificationsTest, DueNotificationsGoToTheReceiverInOrder) {
    auto& center = LocalNotifications::shared();
    std::vector<LocalNotification> received;
    center.setReceiver([&](const LocalNotification& n) { received.push_back(n); });
    const double now = clock().now();
    center.scheduleLocalNotification(at(now + 10, "later"));
    center.scheduleLocalNotification(at(0, "at once"));
    center.scheduleLocalNotification(at(now - 5, "overdue"));
    EXPECT_TRUE(received.empty());   // delivered by the main loop, not while scheduling

    runUntilIdle();
    EXPECT_EQ(names(received), (std::vector<std::string>{"at once", "overdue"}));
    EXPECT_EQ(names(center.scheduledLocalNotifications()), (std::vector<std::string>{"later"}));

    advance(9);
    EXPECT_EQ(received.size(), 2u);
    advance(1);
    EXPECT_EQ(names(received), (std::vector<std::string>{"at once", "overdue", "later"}));
    EXPECT_TRUE(center.scheduledLocalNotifications().empty());
    EXPECT_EQ(center.delivered().size(), 3u);
}

TEST_F(LocalNotificationsTest, ACancelledNotificationIsNeverDelivered) {
    auto& center = LocalNotifications::shared();
    int received = 0;
    center.setReceiver([&](const LocalNotification&) { ++received; });
    auto n = at(clock().now() + 10, "cancelled");
    center.scheduleLocalNotification(n);
    center.cancelLocalNotification(n);
    clock().set(clock().now() + 20);   // the clock set by hand: delivery on request
    center.deliverDueNotifications();
    advance(20);
    EXPECT_EQ(received, 0);
}

TEST_F(LocalNotificationsTest, TheScheduledListIsKeptInItsFileAcrossRuns) {
    auto& center = LocalNotifications::shared();
    center.keepInFile(file());
    const double now = clock().now();
    LocalNotification alarm = at(now + 600, "alarm");
    alarm.timeZone = "Europe/Amsterdam";
    alarm.alertBody = "Call Ann in 15 minutes.";
    alarm.alertAction = "View Details";
    alarm.soundName = "bell.caf";
    alarm.applicationIconBadgeNumber = 3;
    alarm.userInfo["TaskID"] = platform::Value(42);
    center.scheduleLocalNotification(alarm);
    center.scheduleLocalNotification(at(now + 900.25, "silent"));
    center.scheduleLocalNotification(at(now + 1200, "cancelled"));
    center.cancelLocalNotification(at(now + 1200, "cancelled"));

    nextRun(60);
    std::vector<LocalNotification> received;
    center.setReceiver([&](const LocalNotification& n) { received.push_back(n); });
    center.keepInFile(file());
    const auto kept = center.scheduledLocalNotifications();
    ASSERT_EQ(names(kept), (std::vector<std::string>{"alarm", "silent"}));
    EXPECT_EQ(kept[0].fireDate, now + 600);
    EXPECT_EQ(kept[0].timeZone, "Europe/Amsterdam");
    EXPECT_EQ(kept[0].alertBody, "Call Ann in 15 minutes.");
    EXPECT_EQ(kept[0].alertAction, "View Details");
    EXPECT_EQ(kept[0].soundName, "bell.caf");
    EXPECT_EQ(kept[0].applicationIconBadgeNumber, 3);
    EXPECT_EQ(kept[0].userInfo, alarm.userInfo);
    EXPECT_EQ(kept[1].fireDate, now + 900.25);
    EXPECT_EQ(kept[1].soundName, std::nullopt);
    EXPECT_TRUE(center.delivered().empty());
    EXPECT_TRUE(platform::OutsideEvents::take().empty());

    // Still pending: delivered in this run when its moment comes, and gone from the file.
    advance(540);
    EXPECT_EQ(names(received), (std::vector<std::string>{"alarm"}));
    nextRun(0);
    center.keepInFile(file());
    EXPECT_EQ(names(center.scheduledLocalNotifications()), (std::vector<std::string>{"silent"}));

    // Cancelling them all leaves an empty list for the next run.
    center.cancelAllLocalNotifications();
    nextRun(0);
    center.keepInFile(file());
    EXPECT_TRUE(center.scheduledLocalNotifications().empty());
}

// What came due while no run was there is shown as the device shows it, in
// the order it fired (its alert, then its sound when it has one), counts as
// delivered and leaves the file; the application's receiver does not hear
// of it. What is still ahead stays scheduled.
TEST_F(LocalNotificationsTest, WhatCameDueBetweenTwoRunsIsShownAtTheSecond) {
    auto& center = LocalNotifications::shared();
    center.keepInFile(file());
    const double now = clock().now();
    LocalNotification later = at(now + 100, "later");
    later.alertBody = "Pay rent in 1 hour.";
    LocalNotification first = at(now + 10, "first");
    first.alertBody = "Call Ann in 15 minutes.";
    first.soundName = "bell.caf";
    center.scheduleLocalNotification(later);
    center.scheduleLocalNotification(first);
    center.scheduleLocalNotification(at(now + 1000, "ahead"));

    nextRun(500);
    int received = 0;
    center.setReceiver([&](const LocalNotification&) { ++received; });
    center.keepInFile(file());
    EXPECT_EQ(platform::OutsideEvents::take(),
              (std::vector<std::string>{"(notification: Call Ann in 15 minutes.)", "(sound: bell.caf)",
                                        "(notification: Pay rent in 1 hour.)"}));
    EXPECT_EQ(names(center.delivered()), (std::vector<std::string>{"first", "later"}));
    EXPECT_EQ(names(center.scheduledLocalNotifications()), (std::vector<std::string>{"ahead"}));
    runUntilIdle();
    EXPECT_EQ(received, 0);

    // Shown once: the next run finds only what is still ahead.
    nextRun(0);
    center.keepInFile(file());
    EXPECT_TRUE(platform::OutsideEvents::take().empty());
    EXPECT_EQ(names(center.scheduledLocalNotifications()), (std::vector<std::string>{"ahead"}));
}

// Threads that schedule and cancel at once (a sync worker saving tasks while
// the main thread does) leave the file holding the list as it ends.
TEST_F(LocalNotificationsTest, ChangesFromSeveralThreadsLeaveTheFileAsTheListEnds) {
    auto& center = LocalNotifications::shared();
    center.keepInFile(file());
    const double now = clock().now();
    constexpr int kThreads = 4, kEach = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                const std::string name = std::to_string(t) + "." + std::to_string(i);
                const LocalNotification n = at(now + 60 + i, name.c_str());
                center.scheduleLocalNotification(n);
                if (i % 2) center.cancelLocalNotification(n);
            }
        });
    for (auto& thread : threads) thread.join();
    std::vector<std::string> kept = names(center.scheduledLocalNotifications());
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(kThreads * (kEach + 1) / 2));

    nextRun(0);
    center.keepInFile(file());
    EXPECT_EQ(names(center.scheduledLocalNotifications()), kept);
}

// A file that cannot be read as the list is reported once, kept aside as it
// was found, and the run starts with an empty list, which it keeps in a new file.
TEST_F(LocalNotificationsTest, AFileThatCannotBeReadIsSetAsideAndTheListStartsEmpty) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"no property list", "not a list"},
        {"empty", ""},
        {"another kind of list", platform::Value(platform::Array{platform::Value(1)}).toXMLPropertyList()},
        {"a fire date that is a text",
         platform::Value(platform::Dictionary{
                             {"ScheduledLocalNotifications",
                              platform::Value(platform::Array{platform::Value(
                                  platform::Dictionary{{"FireDate", platform::Value("tomorrow")}})})}})
             .toXMLPropertyList()},
    };
    auto& center = LocalNotifications::shared();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(platform::Paths::device());
        std::ofstream(file(), std::ios::binary) << c.bytes;
        nextRun(0);
        platform::Console::startCapture();
        center.keepInFile(file());
        const auto lines = platform::Console::stopCapture();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find(file() + ".unreadable"), std::string::npos) << lines[0];
        EXPECT_EQ(bytesOf(file() + ".unreadable"), c.bytes);
        EXPECT_TRUE(center.scheduledLocalNotifications().empty());

        center.scheduleLocalNotification(at(clock().now() + 60, "new"));
        nextRun(0);
        center.keepInFile(file());
        EXPECT_EQ(names(center.scheduledLocalNotifications()), (std::vector<std::string>{"new"}));
    }
}

}  // namespace
