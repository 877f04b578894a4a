#pragma once
// Local notifications: the application's list of scheduled notifications
// (alerts that fire at a moment). Headless: the list is kept in memory and
// read by tests and the terminal driver; once keepInFile() is called it is
// kept in a file instead, as the device's notification centre keeps it
// across the application's runs, and every copy of the application on that
// data folder shares it. A notification whose fire date the
// shared clock has reached (or that has none: fire date 0) is delivered: it
// leaves the list and goes to the receiver the application installed, on the
// main thread, unless the application's delivery check refuses it. Delivery runs from the main run loop (a timer per scheduled
// notification) and whenever deliverDueNotifications() is called, so a test
// that sets the clock by hand delivers with that call.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/RunLoop.hpp"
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

    bool operator==(const LocalNotification&) const = default;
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
    // Reads and changes the scheduled list in one hold of it (with a file:
    // read, changed and written back under the file's lock), so that no other
    // copy or thread changes it between what `update` reads and what it
    // schedules. `update` is given the scheduled notifications as they stand
    // (every copy's) and edits them: one it takes out is cancelled, one it
    // adds is scheduled (with a new identifier), one it changes is kept as
    // changed. It runs with the list's locks held: it takes no other lock and
    // calls nothing of this class; it may run later, on the list as it stands
    // then, when another copy holds the file's lock too long (see keepInFile).
    using Update = std::function<void(std::vector<LocalNotification>& scheduled)>;
    void updateScheduledLocalNotifications(Update update);

    // Where delivered notifications go (main thread); none: they are only recorded.
    void setReceiver(Receiver receiver);
    // Whether a notification that came due is still to be shown: asked on
    // the main thread just before it is shown (given to the receiver, or
    // shown as fired while no run was there), with none of the list's locks
    // held. One it refuses leaves the list unshown and does not count as
    // delivered. Set by the application once it can answer (at launch); a
    // change that waited for the file's lock in a run that has ended never
    // reached the file, so the list may hold what that run took out.
    // None: every one is shown.
    using DeliveryCheck = std::function<bool(const LocalNotification&)>;
    void setDeliveryCheck(DeliveryCheck check);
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
    // screen) and counts as delivered, without reaching the receiver. That
    // is done on the main loop's next turn, once the application has
    // launched and set its delivery check (a refused one leaves the file
    // unshown). It stays in the file, marked as being shown by this
    // process, until those lines are shown (OutsideEvents::shown()), so that
    // a run that ends before leaves it to the next launch; another running
    // copy does not deliver it meanwhile. The others are scheduled again. A file that
    // cannot be read, or is not such a list, is reported on the console,
    // moved aside as found (".unreadable") and taken as empty.
    // A copy waits at most kLockWait seconds for another to let the lock go
    // (a copy stopped while it holds it holds it for as long as it is
    // stopped): then the console says so, and changes are kept in this
    // process, in order, and made when the lock is free again (tried every
    // second on the main loop, and by every later change); what comes due
    // meanwhile is delivered then. A lock file that cannot be opened (a
    // folder in its place, another user's file) is said on the console
    // once, and the changes go ahead without it. Main thread, before the
    // application launches.
    void keepInFile(const std::string& path);
    static constexpr double kLockWait = 3.0;
    // The file the terminal application keeps the list in: in Paths::device().
    static std::string defaultFilePath();

    // Forgets everything: the list, the receiver and the delivery check, the
    // deliveries, the file (no longer written); available again (tests).
    void reset();

    // A process as a mark names it: its id and the moment it started (in
    // the system's clock ticks since boot; 0 when unknown), so that a later
    // process given the same id is not taken for it.
    struct Process {
        long pid = 0;
        long long started = 0;
        bool operator==(const Process&) const = default;
    };
    // This process.
    static Process self();
    // Whether the process has ended: no process has its id, or the one that
    // has it started at another moment. A mark without a start (written by
    // an earlier version) is taken as running while its id is in use.
    static bool processEnded(const Process& process);

private:
    // A notification of the list; `shownBy` is the process showing it as
    // fired with no run there (pid 0: scheduled, not yet due or not yet taken).
    struct Kept {
        LocalNotification notification;
        Process shownBy;
    };
    // A change answers whether it changed the list. One kept for later runs
    // after this call has returned: it holds what it needs by value.
    using Change = std::function<bool(std::vector<Kept>&)>;
    enum class Later { keep, drop };

    LocalNotifications() = default;
    // Applies `change` to the list as it stands now and keeps the result
    // when `change` answers true: with a file, the file's list read and
    // written under the file's lock, after the changes kept for later;
    // without, the list in memory. When the file's lock stays held by
    // another copy, `change` is kept for later (Later::keep) or not made
    // (Later::drop); answers whether it was made now. lock_ held.
    bool changeLocked(const Change& change, Later later);
    // The list as it stands now (with the changes kept for later); lock_ held.
    std::vector<Kept> currentLocked() const;
    // The fired notification of `identifier` has been shown: it leaves the list.
    void forgetShown(const std::string& identifier, unsigned run);
    // Those this process marked as shown, of the identifiers, leave the list; lock_ held.
    void forgetShownLocked(std::vector<std::string> identifiers);
    // What came due while no run was there, marked as shown by this launch
    // (keepInFile), is shown unless the delivery check refuses it. Main thread.
    void showFiredWhileAway(std::vector<LocalNotification> fired, unsigned run);
    // Tried every second while changes wait for the file's lock: once it is
    // free they are made and what came due meanwhile is delivered.
    void retryHeldChanges();
    void armRetryLocked() const;
    // Delivery by the main loop at the notification's moment.
    static void scheduleDelivery(const LocalNotification& notification);
    mutable std::mutex lock_;
    bool available_ = true;
    std::vector<Kept> scheduled_;   // without a file
    std::vector<LocalNotification> delivered_;
    Receiver receiver_;
    DeliveryCheck check_;
    std::string file_;   // empty: kept in memory only
    unsigned run_ = 0;   // moves on with every reset()
    // While another copy holds the file's lock past the wait: the changes
    // waiting for it, in order, and the timer that tries again.
    // (Reads take the lock too.)
    mutable bool lockHeldElsewhere_ = false;
    std::vector<Change> held_;
    mutable std::shared_ptr<Timer> retry_;
    mutable bool lockProblemSaid_ = false;   // a lock file that cannot be opened, said once
};

}  // namespace platform
