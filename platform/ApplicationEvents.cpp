// The application's event loop with its delegate: launch, the lifecycle
// events in the platform's order, and what comes from outside.
#include <memory>

#include "platform/ApplicationDelegate.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/RunLoop.hpp"
#include "platform/Window.hpp"

namespace platform {

namespace {

// Returned by reference because launch() and forgetApplicationDelegate() replace what it holds.
std::shared_ptr<ApplicationDelegate>& delegateSlot() {
    static auto* slot = new std::shared_ptr<ApplicationDelegate>();   // never destroyed
    return *slot;
}

void postLifecycle(const char* name) { NotificationCenter::defaultCenter().post(name); }

// The state changes first, then the delegate hears, then the observers: both already read active
// from applicationState().
void becomeActive() {
    Application::setApplicationState(Application::kStateActive);
    // The local copy of the pointer keeps the delegate alive through the call, even when the call
    // itself replaces or clears the slot.
    if (auto d = delegateSlot()) d->applicationDidBecomeActive();
    postLifecycle(kApplicationDidBecomeActiveNotification);
}

void resignActive() {
    Application::setApplicationState(Application::kStateInactive);
    if (auto d = delegateSlot()) d->applicationWillResignActive();
    postLifecycle(kApplicationWillResignActiveNotification);
}

}  // namespace

// Takes back both things launch() installs: the retained delegate and the receiver of local
// notifications.
void forgetApplicationDelegate() {
    delegateSlot().reset();
    LocalNotifications::shared().setReceiver(nullptr);
}

// A borrowed pointer, null before a launch; it keeps nothing alive once the slot lets go of the
// delegate.
ApplicationDelegate* Application::delegate() { return delegateSlot().get(); }

// The delegate and the receiver are in place before the launch call, which runs in the inactive
// state. The application becomes active whatever the delegate answers; the answer is only passed
// back, and is true when there is no delegate.
bool Application::launch(std::shared_ptr<ApplicationDelegate> delegate, const std::optional<LaunchOptions>& options) {
    delegateSlot() = std::move(delegate);
    LocalNotifications::shared().setReceiver([](const LocalNotification& n) { receiveLocalNotification(n); });
    setApplicationState(kStateInactive);
    bool launched = true;
    if (auto d = delegateSlot()) launched = d->applicationDidFinishLaunchingWithOptions(options);
    becomeActive();
    return launched;
}

// The launch answer is not looked at: the loop runs even after a false. With a loop that returns
// 3, the delegate hears the launch, the loop runs, termination is announced and 3 comes back; an
// empty loop gives 0.
int Application::run(std::shared_ptr<ApplicationDelegate> delegate, const std::optional<LaunchOptions>& options,
                     const std::function<int()>& eventLoop) {
    launch(std::move(delegate), options);
    int status = eventLoop ? eventLoop() : 0;
    terminate();
    return status;
}

// Passes through inactive when coming from active, so the delegate hears both steps; from inactive
// only the second is told, and from background nothing happens.
void Application::enterBackground() {
    if (applicationState() == kStateBackground) return;
    if (applicationState() == kStateActive) resignActive();
    setApplicationState(kStateBackground);
    if (auto d = delegateSlot()) d->applicationDidEnterBackground();
    postLifecycle(kApplicationDidEnterBackgroundNotification);
}

// Only leaves the background. The state is inactive while will-enter-foreground is told, and
// becomeActive() then makes the second step.
void Application::enterForeground() {
    if (applicationState() != kStateBackground) return;
    setApplicationState(kStateInactive);
    if (auto d = delegateSlot()) d->applicationWillEnterForeground();
    postLifecycle(kApplicationWillEnterForegroundNotification);
    becomeActive();
}

// Goes to the background first, so ending from active tells resign, background and terminate in
// that order; when already in the background only terminate is told. The delegate stays in its
// slot.
void Application::terminate() {
    enterBackground();
    if (auto d = delegateSlot()) d->applicationWillTerminate();
    postLifecycle(kApplicationWillTerminateNotification);
}

void Application::receiveMemoryWarning() {
    if (auto d = delegateSlot()) d->applicationDidReceiveMemoryWarning();
    postLifecycle(kApplicationDidReceiveMemoryWarningNotification);
}

// False also when there is no delegate to ask.
bool Application::openIncomingURL(const std::string& url, const std::string& sourceApplication) {
    auto d = delegateSlot();
    return d && d->applicationOpenURL(url, sourceApplication);
}

void Application::receiveRemoteNotification(const Dictionary& payload) {
    if (auto d = delegateSlot()) d->applicationDidReceiveRemoteNotification(payload);
}

void Application::receiveLocalNotification(const LocalNotification& notification) {
    if (auto d = delegateSlot()) d->applicationDidReceiveLocalNotification(notification);
}

void Application::registeredForRemoteNotifications(const std::string& deviceToken) {
    if (auto d = delegateSlot()) d->applicationDidRegisterForRemoteNotificationsWithDeviceToken(deviceToken);
}

void Application::failedToRegisterForRemoteNotifications(const Error& error) {
    if (auto d = delegateSlot()) d->applicationDidFailToRegisterForRemoteNotificationsWithError(error);
}

}  // namespace platform
