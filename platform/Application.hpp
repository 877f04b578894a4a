#pragma once
// Process-wide switches of the running application that the phone platform
// keeps for it: the idle timer (whether the device may sleep), the network
// activity indicator, and background-task grants (time the application may
// go on working after it leaves the foreground, with a handler called when
// that time runs out). Here nothing sleeps and no time runs out on its own;
// tests refuse grants or let them expire.

#include <cstdint>
#include <functional>
#include <vector>

namespace platform {

class Application {
public:
    // While disabled, the device does not sleep.
    static void setIdleTimerDisabled(bool disabled);
    static bool idleTimerDisabled();

    static void setNetworkActivityIndicatorVisible(bool visible);
    static bool networkActivityIndicatorVisible();

    using BackgroundTaskIdentifier = std::uint32_t;
    static constexpr BackgroundTaskIdentifier kInvalidBackgroundTask = 0;

    // A new grant with its expiry handler; kInvalidBackgroundTask when refused.
    // Any thread.
    static BackgroundTaskIdentifier beginBackgroundTask(std::function<void()> expirationHandler);
    // Ends a grant; ending an unknown or ended one does nothing.
    static void endBackgroundTask(BackgroundTaskIdentifier identifier);
    // The grants not yet ended, oldest first.
    static std::vector<BackgroundTaskIdentifier> activeBackgroundTasks();

    // ---- tests ----
    // Grants asked for while set are refused.
    static void setBackgroundTasksRefused(bool refused);
    // Calls the expiry handler of every active grant, on the calling thread
    // (the grants stay active until their owner ends them).
    static void expireBackgroundTasks();
    // Back to the starting state (no grants, idle timer on, indicator off).
    static void reset();
};

}  // namespace platform
