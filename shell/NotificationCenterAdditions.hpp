#pragma once
// Posting a notification on the main thread from any thread: at once when
// the caller is on the main thread, otherwise handed to the main thread (the
// caller waits for the observers only when asked to).

#include <string>

#include "platform/NotificationCenter.hpp"

class NotificationCenterAdditions {
public:
    NotificationCenterAdditions() = delete;

    static void postNotificationOnMainThread(const platform::Notification& notification, bool waitUntilDone = false);
    static void postNotificationOnMainThreadWithName(const std::string& name, const void* object,
                                                     const platform::Dictionary& userInfo = {},
                                                     bool waitUntilDone = false);
};
