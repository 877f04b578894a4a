// The application's state and switches: idle timer, activity indicator, icon badge and background-task grants.
#include "platform/Window.hpp"

#include <map>
#include <mutex>
#include <string>

#include "platform/OutsideEvents.hpp"

namespace platform {

namespace {

// The lock guards every other field. It is not recursive, so nothing may call back into these
// functions while holding it.
struct SwitchesState {
    std::mutex lock;
    Application::State applicationState = Application::kStateActive;
    bool idleTimerDisabled = false;
    bool activityIndicator = false;
    long badgeNumber = 0;
    bool refuseGrants = false;
    // Starts at 1, since 0 is kInvalidBackgroundTask.
    Application::BackgroundTaskIdentifier nextIdentifier = 1;
    // Sorted by identifier, which is the order activeBackgroundTasks() and expireBackgroundTasks()
    // go through them.
    std::map<Application::BackgroundTaskIdentifier, std::function<void()>> grants;
};

SwitchesState& switchesState() {
    static SwitchesState* s = new SwitchesState();   // never destroyed: workers may still end grants at exit
    return *s;
}

}  // namespace

Application::State Application::applicationState() {
    std::lock_guard<std::mutex> guard(switchesState().lock);
    return switchesState().applicationState;
}

// Only stores the state; telling the delegate and posting the notification is left to the caller.
void Application::setApplicationState(State s) {
    std::lock_guard<std::mutex> guard(switchesState().lock);
    switchesState().applicationState = s;
}

void Application::setIdleTimerDisabled(bool disabled) {
    std::lock_guard<std::mutex> guard(switchesState().lock);
    switchesState().idleTimerDisabled = disabled;
}

bool Application::idleTimerDisabled() {
    std::lock_guard<std::mutex> guard(switchesState().lock);
    return switchesState().idleTimerDisabled;
}

void Application::setNetworkActivityIndicatorVisible(bool visible) {
    std::lock_guard<std::mutex> guard(switchesState().lock);
    switchesState().activityIndicator = visible;
}

bool Application::networkActivityIndicatorVisible() {
    std::lock_guard<std::mutex> guard(switchesState().lock);
    return switchesState().activityIndicator;
}

// Writes a line only on a change: setting 5 twice notes "(badge: 5)" once, and a following 0 notes
// "(badge: none)".
void Application::setApplicationIconBadgeNumber(long number) {
    {
        // This inner block releases the lock before the note is written, so code outside this file
        // does not run under it.
        std::lock_guard<std::mutex> guard(switchesState().lock);
        if (switchesState().badgeNumber == number) return;
        switchesState().badgeNumber = number;
    }
    // The icon's badge is seen outside the application: a line says what it shows now.
    OutsideEvents::note(number == 0 ? "(badge: none)" : "(badge: " + std::to_string(number) + ")");
}

long Application::applicationIconBadgeNumber() {
    std::lock_guard<std::mutex> guard(switchesState().lock);
    return switchesState().badgeNumber;
}

// A refused request uses up no identifier and its handler is dropped without being called.
Application::BackgroundTaskIdentifier Application::beginBackgroundTask(std::function<void()> expirationHandler) {
    std::lock_guard<std::mutex> guard(switchesState().lock);
    if (switchesState().refuseGrants) return kInvalidBackgroundTask;
    BackgroundTaskIdentifier id = switchesState().nextIdentifier++;
    // The unsigned counter goes from 4294967295 to 0; stepping on to 1 keeps the refusal value
    // from being given out as a grant.
    if (switchesState().nextIdentifier == kInvalidBackgroundTask) switchesState().nextIdentifier = 1;
    switchesState().grants[id] = std::move(expirationHandler);
    return id;
}

// The handler goes with the grant, uncalled.
void Application::endBackgroundTask(BackgroundTaskIdentifier identifier) {
    std::lock_guard<std::mutex> guard(switchesState().lock);
    switchesState().grants.erase(identifier);
}

std::vector<Application::BackgroundTaskIdentifier> Application::activeBackgroundTasks() {
    std::lock_guard<std::mutex> guard(switchesState().lock);
    std::vector<BackgroundTaskIdentifier> ids;
    for (const auto& [id, handler] : switchesState().grants) ids.push_back(id);
    return ids;
}

void Application::setBackgroundTasksRefused(bool refused) {
    std::lock_guard<std::mutex> guard(switchesState().lock);
    switchesState().refuseGrants = refused;
}

// Works on copies of the handlers, so ending a grant meanwhile does not disturb the loop. It does
// not stop a copy already taken either: if the handler of grant 1 ends grant 2, the handler of 2
// is still called.
void Application::expireBackgroundTasks() {
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard<std::mutex> guard(switchesState().lock);
        for (const auto& [id, handler] : switchesState().grants) handlers.push_back(handler);
    }
    // Outside the lock: a handler may end its grant.
    for (auto& handler : handlers) {
        // A grant may have been asked for with an empty handler, and calling an empty
        // std::function throws.
        if (handler) handler();
    }
}

// The identifier counter is left as it is: after grants 1 to 3 the next one is 4, so a late end of
// an old grant does not hit a new one. The badge goes back to 0 without a note, and the dropped
// handlers are not called.
void Application::resetSwitches() {
    std::lock_guard<std::mutex> guard(switchesState().lock);
    switchesState().applicationState = kStateActive;
    switchesState().idleTimerDisabled = false;
    switchesState().activityIndicator = false;
    switchesState().badgeNumber = 0;
    switchesState().refuseGrants = false;
    switchesState().grants.clear();
}

}  // namespace platform
