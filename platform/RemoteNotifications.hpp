#pragma once
// Push notifications as the application asks for them: registration for a
// mask of types (badge 1, sound 2, alert 4) and unregistering, recorded for
// tests and the terminal driver, and the types the user lets the
// application receive. Nothing is ever pushed here. Any thread.

#include <vector>

namespace platform {

class RemoteNotifications {
public:
    static constexpr unsigned kTypeBadge = 1;
    static constexpr unsigned kTypeSound = 2;
    static constexpr unsigned kTypeAlert = 4;

    static void registerForRemoteNotificationTypes(unsigned types);
    static void unregisterForRemoteNotifications();
    // The types the user lets the application receive (0 until set, as for
    // an application never registered).
    static unsigned enabledRemoteNotificationTypes();
    static void setEnabledRemoteNotificationTypes(unsigned types);

    // Every registration so far, oldest first (the masks), and whether the
    // last call was a registration rather than an unregistering.
    static std::vector<unsigned> registrations();
    static bool isRegistered();
    static int unregistrations();

    // Forgets all of it (tests).
    static void reset();
};

}  // namespace platform
