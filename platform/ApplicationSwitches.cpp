// The application's state and switches: idle timer, activity indicator, icon badge and background-task grants.
#include "platform/Window.hpp"

#include <map>
#include <mutex>
#include <string>

#include "platform/OutsideEvents.hpp"

namespace platform {

namespace {

struct State {
    std::mutex lock;
    Application::State applicationState = Application::kStateActive;
    bool idleTimerDisabled = false;
    bool activityIndicator = false;
    long badgeNumber = 0;
    bool refuseGrants = false;
    Application::BackgroundTaskIdentifier nextIdentifier = 1;
    std::map<Application::BackgroundTaskIdentifier, std::function<void()>> grants;
};

State& state() {
    static State* s = new State();   // never destroyed: workers may still end grants at exit
    return *s;
}

}  // namespace

Application::State Application::applicationState() {
    std::lock_guard<std::mutex> guard(state().lock);
    return state().applicationState;
}

void Application::setApplicationState(State s) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().applicationState = s;
}

void Application::setIdleTimerDisabled(bool disabled) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().idleTimerDisabled = disabled;
}

bool Application::idleTimerDisabled() {
    std::lock_guard<std::mutex> guard(state().lock);
    return state().idleTimerDisabled;
}

void Application::setNetworkActivityIndicatorVisible(bool visible) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().activityIndicator = visible;
}

bool Application::networkActivityIndicatorVisible() {
    std::lock_guard<std::mutex> guard(state().lock);
    return state().activityIndicator;
}

void Application::setApplicationIconBadgeNumber(long number) {
    {
        std::lock_guard<std::mutex> guard(state().lock);
        if (state().badgeNumber == number) return;
        state().badgeNumber = number;
    }
    // The icon's badge is seen outside the application: a line says what it shows now.
    OutsideEvents::note(number == 0 ? "(badge: none)" : "(badge: " + std::to_string(number) + ")");
}

long Application::applicationIconBadgeNumber() {
    std::lock_guard<std::mutex> guard(state().lock);
    return state().badgeNumber;
}

Application::BackgroundTaskIdentifier Application::beginBackgroundTask(std::function<void()> expirationHandler) {
    std::lock_guard<std::mutex> guard(state().lock);
    if (state().refuseGrants) return kInvalidBackgroundTask;
    BackgroundTaskIdentifier id = state().nextIdentifier++;
    if (state().nextIdentifier == kInvalidBackgroundTask) state().nextIdentifier = 1;
    state().grants[id] = std::move(expirationHandler);
    return id;
}

void Application::endBackgroundTask(BackgroundTaskIdentifier identifier) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().grants.erase(identifier);
}

std::vector<Application::BackgroundTaskIdentifier> Application::activeBackgroundTasks() {
    std::lock_guard<std::mutex> guard(state().lock);
    std::vector<BackgroundTaskIdentifier> ids;
    for (const auto& [id, handler] : state().grants) ids.push_back(id);
    return ids;
}

void Application::setBackgroundTasksRefused(bool refused) {
    std::lock_guard<std::mutex> guard(state().lock);
    state().refuseGrants = refused;
}

void Application::expireBackgroundTasks() {
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard<std::mutex> guard(state().lock);
        for (const auto& [id, handler] : state().grants) handlers.push_back(handler);
    }
    // Outside the lock: a handler may end its grant.
    for (auto& handler : handlers) {
        if (handler) handler();
    }
}

void Application::resetSwitches() {
    std::lock_guard<std::mutex> guard(state().lock);
    state().applicationState = kStateActive;
    state().idleTimerDisabled = false;
    state().activityIndicator = false;
    state().badgeNumber = 0;
    state().refuseGrants = false;
    state().grants.clear();
}

}  // namespace platform
