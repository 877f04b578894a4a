#include "platform/LocalNotifications.hpp"

#include <algorithm>

#include "platform/Clock.hpp"
#include "platform/RunLoop.hpp"

namespace platform {

LocalNotifications& LocalNotifications::shared() {
    static LocalNotifications* instance = new LocalNotifications();   // never destroyed
    return *instance;
}

bool LocalNotifications::available() const {
    std::lock_guard<std::mutex> guard(lock_);
    return available_;
}

void LocalNotifications::setAvailable(bool available) {
    std::lock_guard<std::mutex> guard(lock_);
    available_ = available;
}

void LocalNotifications::scheduleLocalNotification(const LocalNotification& notification) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        scheduled_.push_back(notification);
    }
    // The main loop delivers it when its moment comes (at once when it has none).
    double wait = notification.fireDate - Clock::shared().now();
    RunLoop::main().scheduleTimer(wait > 0 ? wait : 0, false, [](Timer&) { shared().deliverDueNotifications(); });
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

void LocalNotifications::setReceiver(Receiver receiver) {
    std::lock_guard<std::mutex> guard(lock_);
    receiver_ = std::move(receiver);
}

void LocalNotifications::deliverDueNotifications() {
    std::vector<LocalNotification> due;
    Receiver receiver;
    {
        std::lock_guard<std::mutex> guard(lock_);
        const double now = Clock::shared().now();
        auto firstLater = std::stable_partition(scheduled_.begin(), scheduled_.end(),
                                                [now](const LocalNotification& n) { return n.fireDate <= now; });
        due.assign(scheduled_.begin(), firstLater);
        scheduled_.erase(scheduled_.begin(), firstLater);
        delivered_.insert(delivered_.end(), due.begin(), due.end());
        receiver = receiver_;
    }
    // Outside the lock: the receiver may schedule or cancel.
    if (!receiver) return;
    for (const auto& notification : due) receiver(notification);
}

std::vector<LocalNotification> LocalNotifications::delivered() const {
    std::lock_guard<std::mutex> guard(lock_);
    return delivered_;
}

void LocalNotifications::reset() {
    std::lock_guard<std::mutex> guard(lock_);
    available_ = true;
    scheduled_.clear();
    delivered_.clear();
    receiver_ = nullptr;
}

}  // namespace platform
