#include "platform/LocalNotifications.hpp"

#include <algorithm>

namespace platform {

LocalNotifications& LocalNotifications::shared() {
    static LocalNotifications* instance = new LocalNotifications();   // never destroyed
    return *instance;
}

void LocalNotifications::scheduleLocalNotification(const LocalNotification& notification) {
    std::lock_guard<std::mutex> guard(lock_);
    scheduled_.push_back(notification);
}

void LocalNotifications::cancelLocalNotification(const LocalNotification& notification) {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = std::find_if(scheduled_.begin(), scheduled_.end(), [&](const LocalNotification& n) {
        return n.fireDate == notification.fireDate && n.userInfo == notification.userInfo;
    });
    if (it != scheduled_.end()) scheduled_.erase(it);
}

void LocalNotifications::cancelAllLocalNotifications() {
    std::lock_guard<std::mutex> guard(lock_);
    scheduled_.clear();
}

std::vector<LocalNotification> LocalNotifications::scheduledLocalNotifications() const {
    std::lock_guard<std::mutex> guard(lock_);
    return scheduled_;
}

}  // namespace platform
