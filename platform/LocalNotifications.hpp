#pragma once
// Local notifications: the application's list of scheduled notifications
// (alerts that fire at a moment). Headless: the list is kept in memory and
// read by tests and the terminal driver; once keepInFile() is called it is
// kept in a file instead, as the device's notification centre keeps it
// across the application's runs, and every copy of the application on that
// data folder shares it. A notification whose fire date the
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
    // Given by the list when the notification is scheduled (any value set
    // before is replaced), unique among every copy's; empty for one never
    // scheduled and for one kept by a version that gave none.
    std::string identifier;
};

class LocalNotifications {
public:
    using Receiver = std::function<void(const LocalNotification&)>;

    static LocalNotifications& shared();

    // Whether the device can schedule local notifications (yes unless set).
    bool available() const;
    void setAvailable(bool available);

    void scheduleLocalNotification(const LocalNotification& notification);
    // Cancels the scheduled notification with the identifier of
    // `notification` (nothing when it has left the list); one without an
    // identifier cancels the first scheduled one equal in fire date and user info.
    void cancelLocalNotification(const LocalNotification& notification);
    // Cancels every scheduled notification (of every copy, with a file).
    void cancelAllLocalNotifications();
    // With a file: what it holds now, whichever copy scheduled it.
    std::vector<LocalNotification> scheduledLocalNotifications() const;

    // Where delivered notifications go (main thread); none: they are only recorded.
    void setReceiver(Receiver receiver);
    // Delivers every scheduled notification that is due now, in list order
    // (with a file, every copy's: the first copy to deliver one takes it).
    // Main thread.
    void deliverDueNotifications();
    // Every notification delivered so far, oldest first.
    std::vector<LocalNotification> delivered() const;

    // From now on the scheduled list is kept in the file at `path` (a binary
    // property list, replaced whole through a temporary file), as the device
    // keeps it while the application is not running. Every change (schedule,
    // cancel, delivery) is made to what the file holds at that moment, under
    // a lock on the file `path`.lock beside it, so that copies of the
    // application on one data folder keep each other's notifications.
    // What an earlier run left there is read first: a notification whose
    // moment came meanwhile is shown as the device shows one that fires with
    // the application away (its alert and its sound noted outside the
    // screen) and counts as delivered, without reaching the receiver; it
    // stays in the file, marked as being shown by this process, until those
    // lines are shown (OutsideEvents::shown()), so that a run that ends
    // before leaves it to the next launch; another running copy does not
    // deliver it meanwhile. The others are scheduled again. A file that
    // cannot be read, or is not such a list, is reported on the console,
    // moved aside as found (".unreadable") and taken as empty. Main thread,
    // before the application launches.
    void keepInFile(const std::string& path);
    // The file the terminal application keeps the list in: in Paths::device().
    static std::string defaultFilePath();

    // Forgets everything: the list, the receiver, the deliveries, the file
    // (no longer written); available again (tests).
    void reset();

private:
    // A notification of the list; `shownBy` is the process showing it as
    // fired with no run there (0: scheduled, not yet due or not yet taken).
    struct Kept {
        LocalNotification notification;
        long shownBy = 0;
    };
    using Change = std::function<bool(std::vector<Kept>&)>;

    LocalNotifications() = default;
    // Applies `change` to the list as it stands now and keeps the result
    // when `change` answers true: with a file, the file's list read and
    // written under the file's lock; without, the list in memory. lock_ held.
    void changeLocked(const Change& change);
    // The list as it stands now; lock_ held.
    std::vector<Kept> currentLocked() const;
    // The fired notifications of `identifiers` have been shown: they leave the list.
    void forgetShown(const std::vector<std::string>& identifiers, unsigned run);
    // Delivery by the main loop at the notification's moment.
    static void scheduleDelivery(const LocalNotification& notification);
    mutable std::mutex lock_;
    bool available_ = true;
    std::vector<Kept> scheduled_;   // without a file
    std::vector<LocalNotification> delivered_;
    Receiver receiver_;
    std::string file_;   // empty: kept in memory only
    unsigned run_ = 0;   // moves on with every reset()
};

}  // namespace platform
