#include "platform/RemoteNotifications.hpp"

#include <mutex>

namespace platform {

namespace {

struct State {
    std::mutex lock;
    unsigned enabled = 0;
    std::vector<unsigned> registrations;
    bool registered = false;
    int unregistrations = 0;
};

State& state() {
    static State* s = new State();   // never destroyed
    return *s;
}

}  // namespace

void RemoteNotifications::registerForRemoteNotificationTypes(unsigned types) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().registrations.push_back(types);
    state().registered = true;
}

void RemoteNotifications::unregisterForRemoteNotifications() {
    std::lock_guard<std::mutex> guard(state().lock);
    state().registered = false;
    ++state().unregistrations;
}

unsigned RemoteNotifications::enabledRemoteNotificationTypes() {
    std::lock_guard<std::mutex> guard(state().lock);
    return state().enabled;
}

void RemoteNotifications::setEnabledRemoteNotificationTypes(unsigned types) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().enabled = types;
}

std::vector<unsigned> RemoteNotifications::registrations() {
    std::lock_guard<std::mutex> guard(state().lock);
    return state().registrations;
}

bool RemoteNotifications::isRegistered() {
    std::lock_guard<std::mutex> guard(state().lock);
    return state().registered;
}

int RemoteNotifications::unregistrations() {
    std::lock_guard<std::mutex> guard(state().lock);
    return state().unregistrations;
}

void RemoteNotifications::reset() {
    std::lock_guard<std::mutex> guard(state().lock);
    state().enabled = 0;
    state().registrations.clear();
    state().registered = false;
    state().unregistrations = 0;
}

}  // namespace platform
