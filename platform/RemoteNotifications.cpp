/*
 * Keeps one process-wide record of registration calls, plus a separate mask of allowed types,
 * behind a single mutex. Registering leaves the allowed mask as it is.
 */
#include "platform/RemoteNotifications.hpp"

#include <mutex>

namespace platform {

namespace {

struct NotificationState {
    // Guards the fields below. Each public method holds it throughout, so none may call another:
    // the mutex is not recursive.
    std::mutex lock;
    unsigned enabled = 0;
    // Repeats and zero masks are kept: registering 5 twice gives {5, 5}.
    std::vector<unsigned> registrations;
    bool registered = false;
    int unregistrations = 0;
};

NotificationState& notificationState() {
    static NotificationState* s = new NotificationState();   // never destroyed
    return *s;
}

}  // namespace

void RemoteNotifications::registerForRemoteNotificationTypes(unsigned types) {
    std::lock_guard<std::mutex> guard(notificationState().lock);
    notificationState().registrations.push_back(types);
    notificationState().registered = true;
}

void RemoteNotifications::unregisterForRemoteNotifications() {
    std::lock_guard<std::mutex> guard(notificationState().lock);
    notificationState().registered = false;
    // Counts every call, even with no registration before it; the recorded masks stay.
    ++notificationState().unregistrations;
}

unsigned RemoteNotifications::enabledRemoteNotificationTypes() {
    std::lock_guard<std::mutex> guard(notificationState().lock);
    return notificationState().enabled;
}

void RemoteNotifications::setEnabledRemoteNotificationTypes(unsigned types) {
    std::lock_guard<std::mutex> guard(notificationState().lock);
    notificationState().enabled = types;
}

std::vector<unsigned> RemoteNotifications::registrations() {
    std::lock_guard<std::mutex> guard(notificationState().lock);
    // The copy is made before the guard unlocks, so later registrations cannot alter the caller's
    // vector.
    return notificationState().registrations;
}

bool RemoteNotifications::isRegistered() {
    std::lock_guard<std::mutex> guard(notificationState().lock);
    return notificationState().registered;
}

int RemoteNotifications::unregistrations() {
    std::lock_guard<std::mutex> guard(notificationState().lock);
    return notificationState().unregistrations;
}

void RemoteNotifications::reset() {
    // One lock spans all four writes, so no other thread reads a half-cleared record.
    std::lock_guard<std::mutex> guard(notificationState().lock);
    notificationState().enabled = 0;
    notificationState().registrations.clear();
    notificationState().registered = false;
    notificationState().unregistrations = 0;
}

}  // namespace platform
