#pragma once
// Local notifications: the application's list of scheduled notifications
// (alerts that fire at a moment). Headless: the list is kept in memory and
// read by tests and the terminal driver; once keepInFile() is called it is
// also kept in a file, as the device's notification centre keeps it across
// the application's runs. A notification whose fire date the
// shared clock has reached (or that has none: fire date 0) is delivered: it
// leaves the list and goes to the receiver the application installed, on the
// main thread. Delivery runs from the main run loop (a timer per scheduled
// notification) and whenever deliverDueNotifications() is called, so a test
// that sets the clock by hand delivers with that call.

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Value.hpp"

namespace platform {

struct LocalNotification {
    double fireDate = 0;                      // true seconds since 1970; 0: none (fires at once)
    std::string timeZone;                     // the zone identifier the fire date was set in
    std::string alertBody;
    std::string alertAction;
    std::optional<std::string> soundName;     // none: silent
    long applicationIconBadgeNumber = 0;
    Dictionary userInfo;
};

class LocalNotifications {
public:
    using Receiver = std::function<void(const LocalNotification&)>;

    static LocalNotifications& shared();

    // Whether the device can schedule local notifications (yes unless set).
    bool available() const;
    void setAvailable(bool available);

    void scheduleLocalNotification(const LocalNotification& notification);
    // Cancels the first scheduled notification equal in fire date and user info.
    void cancelLocalNotification(const LocalNotification& notification);
    void cancelAllLocalNotifications();
    std::vector<LocalNotification> scheduledLocalNotifications() const;

    // Where delivered notifications go (main thread); none: they are only recorded.
    void setReceiver(Receiver receiver);
    // Delivers every scheduled notification that is due now, in list order.
    // Main thread.
    void deliverDueNotifications();
    // Every notification delivered so far, oldest first.
    std::vector<LocalNotification> delivered() const;

    // From now on the scheduled list is kept in the file at `path` (a binary
    // property list, written whole through a temporary file after every
    // change), as the device keeps it while the application is not running.
    // What an earlier run left there is read first: a notification whose
    // moment came meanwhile is shown as the device shows one that fires with
    // the application away (its alert and its sound noted outside the
    // screen) and counts as delivered, without reaching the receiver; the
    // others are scheduled again. A file that cannot be read, or is not such
    // a list, is reported on the console, moved aside as found (".unreadable")
    // and taken as empty. Main thread, before the application launches.
    void keepInFile(const std::string& path);
    // The file the terminal application keeps the list in: in Paths::device().
    static std::string defaultFilePath();

    // Forgets everything: the list, the receiver, the deliveries, the file
    // (no longer written); available again (tests).
    void reset();

private:
    LocalNotifications() = default;
    // Writes the list to the file, when there is one; lock_ held.
    void writeLocked();
    // Delivery by the main loop at the notification's moment.
    static void scheduleDelivery(const LocalNotification& notification);
    mutable std::mutex lock_;
    bool available_ = true;
    std::vector<LocalNotification> scheduled_;
    std::vector<LocalNotification> delivered_;
    Receiver receiver_;
    std::string file_;   // empty: kept in memory only
};

}  // namespace platform
