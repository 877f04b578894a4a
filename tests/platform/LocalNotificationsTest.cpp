// Local notifications: delivery when the fire date is reached on the shared
// clock (or at once without one), to the application's receiver.

#include <gtest/gtest.h>

#include "platform/LocalNotifications.hpp"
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

}  // namespace
