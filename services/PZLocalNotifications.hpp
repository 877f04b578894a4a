#pragma once
// Task alarms as local notifications. A task qualifies for an alarm when it
// has a due date and a reminder and is open; its alarm rings `reminder`
// minutes before the due moment (the due day at its due time, or at noon).
// Class-level operations on the caller's thread; the platform's list of
// scheduled notifications is the only state.

#include <cstdint>
#include <optional>

#include "platform/LocalNotifications.hpp"

class Task;

class PZLocalNotifications {
public:
    PZLocalNotifications() = delete;

    // The user-info keys of a task alarm.
    static constexpr const char* kNotificationType = "NotificationType";
    static constexpr const char* kTaskID = "TaskID";

    // Brings one task's notification up to date: a task that does not
    // qualify loses its pending one; otherwise the pending one is replaced by
    // a new one when alarms are local notifications (alert type 1) and the
    // alarm is at least 60 s ahead.
    static void scheduleLocalNotificationForTask(const Task& task);
    // The full refresh, on the calling thread: pending task alarms whose task
    // is gone or no longer qualifies are cancelled, those whose alarm moved
    // (more than 60 s ahead) are scheduled again at the new moment, and the
    // next 64 alarms not yet pending are added when alarms are local
    // notifications. Nothing pending is cancelled to make room; location
    // alerts are left alone.
    static void updateAllLocalNotifications();
    // Cancels the first scheduled notification of that task, if any.
    static void cancelLocalNotificationForTaskID(std::uint32_t rowid);

    // The task's alarm moment in true seconds since 1970; none when it does not qualify.
    static std::optional<double> alarmInstantForTask(const Task& task);
    // The notification of a task's alarm; none when the task does not qualify.
    static std::optional<platform::LocalNotification> notificationForTask(const Task& task);
};
