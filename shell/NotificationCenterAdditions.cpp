/*
 * Delivers a notification on the main thread by one of three routes: posted directly, queued, or
 * run there while the caller waits.
 */
#include "shell/NotificationCenterAdditions.hpp"

#include "platform/RunLoop.hpp"

void NotificationCenterAdditions::postNotificationOnMainThread(const platform::Notification& notification,
                                                               bool waitUntilDone) {
    // Tested first, so the main thread never waits for itself.
    if (platform::RunLoop::isMainThread()) {
        platform::NotificationCenter::defaultCenter().post(notification);
        return;
    }
    // The object travels as a plain pointer, so a caller that does not wait must keep it alive
    // until the observers have run.
    if (!waitUntilDone) {
        platform::NotificationCenter::defaultCenter().postOnMainThread(notification.name, notification.object,
                                                                       notification.userInfo);
        return;
    }
    platform::RunLoop::main().performOnMain(
        [notification] { platform::NotificationCenter::defaultCenter().post(notification); }, true);
}

void NotificationCenterAdditions::postNotificationOnMainThreadWithName(const std::string& name, const void* object,
                                                                       const platform::Dictionary& userInfo,
                                                                       bool waitUntilDone) {
    postNotificationOnMainThread(platform::Notification{name, object, userInfo}, waitUntilDone);
}
