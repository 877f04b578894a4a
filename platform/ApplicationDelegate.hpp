#pragma once
// The application's delegate and the platform's application events. The
// platform starts the event loop with one delegate (Application::run) and
// tells it, on the main thread, of the launch, of every lifecycle change in
// the platform's order (coming back: will-enter-foreground, then
// did-become-active; leaving: will-resign-active, then did-enter-background),
// of termination and memory warnings, of links opened from outside, of push
// notifications and of local notifications. Each lifecycle event is also
// posted as a notification (object nil) after the delegate has been told.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Error.hpp"
#include "platform/LocalNotifications.hpp"
#include "platform/Value.hpp"

namespace platform {

inline constexpr const char* kApplicationDidBecomeActiveNotification = "UIApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationWillResignActiveNotification = "UIApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidEnterBackgroundNotification = "UIApplicationDidEnterBackgroundNotification";
inline constexpr const char* kApplicationWillTerminateNotification = "UIApplicationWillTerminateNotification";
inline constexpr const char* kApplicationDidReceiveMemoryWarningNotification =
    "UIApplicationDidReceiveMemoryWarningNotification";
// (kApplicationWillEnterForegroundNotification is declared with the window.)

// What the application was launched for: a local notification the user
// opened, a location event, a push notification's payload.
struct LaunchOptions {
    std::optional<LocalNotification> localNotification;
    bool location = false;
    std::optional<Dictionary> remoteNotification;
};

// Every operation is optional: the defaults do nothing (answer YES for the launch, NO for a link).
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // No options: an ordinary launch.
    virtual bool applicationDidFinishLaunchingWithOptions(const std::optional<LaunchOptions>& options) { return true; }
    virtual void applicationDidBecomeActive() {}
    virtual void applicationWillResignActive() {}
    virtual void applicationDidEnterBackground() {}
    virtual void applicationWillEnterForeground() {}
    virtual void applicationWillTerminate() {}
    virtual void applicationDidReceiveMemoryWarning() {}
    // A link of the application's own scheme, opened from outside.
    virtual bool applicationOpenURL(const std::string& url, const std::string& sourceApplication) { return false; }
    virtual void applicationDidReceiveRemoteNotification(const Dictionary& payload) {}
    virtual void applicationDidReceiveLocalNotification(const LocalNotification& notification) {}
    // The push device token (bytes), or why registration failed.
    virtual void applicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::string& token) {}
    virtual void applicationDidFailToRegisterForRemoteNotificationsWithError(const Error& error) {}
};

}  // namespace platform
