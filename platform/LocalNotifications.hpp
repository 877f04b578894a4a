#pragma once
// Local notifications: the application's list of scheduled notifications
// (alarms that fire at a moment). Headless: the list is kept in memory and
// read by tests and the terminal driver; nothing fires by itself.

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Value.hpp"

namespace platform {

struct LocalNotification {
    double fireDate = 0;                      // true seconds since 1970
    std::string timeZone;                     // the zone identifier the fire date was set in
    std::string alertBody;
    std::string alertAction;
    std::optional<std::string> soundName;     // none: silent
    long applicationIconBadgeNumber = 0;
    Dictionary userInfo;
};

class LocalNotifications {
public:
    static LocalNotifications& shared();

    void scheduleLocalNotification(const LocalNotification& notification);
    // Cancels the first scheduled notification equal in fire date and user info.
    void cancelLocalNotification(const LocalNotification& notification);
    void cancelAllLocalNotifications();
    std::vector<LocalNotification> scheduledLocalNotifications() const;

    // Forgets everything (tests).
    void reset() { cancelAllLocalNotifications(); }

private:
    LocalNotifications() = default;
    mutable std::mutex lock_;
    std::vector<LocalNotification> scheduled_;
};

}  // namespace platform
