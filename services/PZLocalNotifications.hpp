#pragma once
// Task alarms as local notifications. A task qualifies for an alarm when it
// has a due date and a reminder and is open; its alarm rings `reminder`
// minutes before the due moment (the due day at its due time, or at noon).
// Class-level operations on the caller's thread; the platform's list of
// scheduled notifications is the only state. While the platform cannot
// schedule local notifications every operation but setAlertType does nothing.
//
// This class also owns the user-info of every local notification the system
// schedules: task alarms ("Alert" with TaskID) and location alerts
// ("Location" with LocationID, -1 for several places at once).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/LocalNotifications.hpp"

class Task;

class PZLocalNotifications {
public:
    PZLocalNotifications() = delete;

    // The user-info keys and kinds.
    static constexpr const char* kNotificationType = "NotificationType";
    static constexpr const char* kTaskID = "TaskID";
    static constexpr const char* kLocationID = "LocationID";
    static constexpr const char* kTypeAlert = "Alert";
    static constexpr const char* kTypeLocation = "Location";

    // The platform can schedule local notifications.
    static bool isLocalNotificationServiceAvailable();

    // Brings one task's notification up to date: a task that does not
    // qualify loses its pending one; otherwise the pending one is replaced by
    // a new one when alarms are local notifications (alert type 1) and the
    // alarm is at least 60 s ahead.
    static void scheduleLocalNotificationForTask(const Task& task);
    // The full refresh, on the calling thread (see the Threaded form).
    static void updateAllLocalNotifications();
    // Pending task alarms whose task is gone or no longer qualifies are
    // cancelled, those whose alarm moved (more than 60 s ahead) are scheduled
    // again at the new moment, and the next 64 alarms not yet pending are
    // added when alarms are local notifications. Nothing pending is cancelled
    // to make room; location alerts are left alone. The tasks are read
    // first; the list is read and changed in one hold of it, so a copy
    // refreshing at the same moment adds nothing this one added.
    static void updateAllLocalNotificationsThreaded();
    // Cancels the first scheduled notification of that task, if any.
    static void cancelLocalNotificationForTaskID(std::uint32_t rowid);
    // Cancels every scheduled notification of the application, location alerts included.
    static void cancelAllLocalNotifications();
    // Changes how alarms are delivered: leaving local notifications cancels
    // them all, coming to them schedules the next 64; the type is stored in
    // any case (also while the service is unavailable).
    static void setAlertType(long type);

    // Whether a notification that came due is still to be shown (the
    // platform's delivery check, set at launch): a task alarm only while its
    // task exists, qualifies and rings at the notification's moment, and
    // while alarms are not switched to push or off; any other kind always.
    // A cancel that never reached the platform's list (it waited for
    // another copy's lock, and the process ended) so shows nothing. A task
    // that cannot be read, a database not open, or an alarm timed in
    // another zone than the device's now: shown.
    static bool notificationStillStands(const platform::LocalNotification& notification);

    // The task's alarm moment in true seconds since 1970; none when it does not qualify.
    static std::optional<double> alarmInstantForTask(const Task& task);
    // The notification of a task's alarm; none when the task does not qualify.
    static std::optional<platform::LocalNotification> notificationForTask(const Task& task);
    // Fills the notification as notificationForTask builds one; false (and
    // the notification untouched) when the task does not qualify.
    static bool populateLocalNotification(platform::LocalNotification& notification, const Task& task);

    // The first notification of the list carrying that TaskID; none when none does.
    static std::optional<platform::LocalNotification> localNotificationForTaskID(
        std::uint32_t rowid, const std::vector<platform::LocalNotification>& list);
    // Its index; -1 when none.
    static int notificationIndexForTaskID(std::uint32_t rowid, const std::vector<platform::LocalNotification>& list);
    // Some notification of the list has the same fire date and TaskID.
    static bool notificationIsAlreadyPending(const platform::LocalNotification& notification,
                                             const std::vector<platform::LocalNotification>& list);
    // The number of notifications scheduled now.
    static unsigned localNotificationCount();

    // "UINotification:<TaskID> <fire date>" for the log.
    static std::string description(const platform::LocalNotification& notification);
};
