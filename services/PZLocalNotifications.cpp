#include "services/PZLocalNotifications.hpp"

#include <algorithm>
#include <vector>

#include "app/PZLocalization.hpp"
#include "app/PZPrefs.hpp"
#include "platform/Device.hpp"
#include "store/Task.hpp"
#include "values/PZAlarm.hpp"
#include "values/PZValueText.hpp"

namespace {

constexpr double kMinimumLead = 60.0;
constexpr long kAlertTypeLocal = 1;

bool qualifies(const Task& task) { return task.duedate() != 0 && task.reminder() != 0 && task.completed() == 0; }

// The task row id an alarm notification carries; none for another kind of notification.
std::optional<std::int64_t> taskIDOf(const platform::LocalNotification& notification) {
    auto id = notification.userInfo.find(PZLocalNotifications::kTaskID);
    if (id == notification.userInfo.end()) return std::nullopt;
    return id->second.integerValue();
}

}  // namespace

std::optional<double> PZLocalNotifications::alarmInstantForTask(const Task& task) {
    if (!qualifies(task)) return std::nullopt;
    double local = task.DueDateTimeDefaultToNoon();
    // Wall-clock seconds to a true moment with the zone's offset at that
    // moment (not today's), so an alarm after a daylight-saving change rings
    // at its own local time.
    double guess = local - pzvalues::defaultZoneOffsetAt(local);
    double instant = local - pzvalues::defaultZoneOffsetAt(guess);
    return instant - static_cast<double>(task.reminder()) * 60.0;
}

std::optional<platform::LocalNotification> PZLocalNotifications::notificationForTask(const Task& task) {
    auto instant = alarmInstantForTask(task);
    if (!instant) return std::nullopt;
    platform::LocalNotification notification;
    notification.fireDate = *instant;
    notification.timeZone = platform::Device::timeZoneIdentifier();
    notification.alertBody = pzvalues::format(
        PZLocalization::localizedString("%@ in %@."),
        {task.title().value_or(""),
         PZAlarm::localizedDescriptionForReminder(static_cast<std::uint32_t>(task.reminder()), true)});
    notification.alertAction = PZLocalization::localizedString("View Details");
    auto sound = PZPrefs::alertSound();
    if (sound && !sound->empty()) notification.soundName = *sound;
    notification.applicationIconBadgeNumber = 0;
    notification.userInfo[kNotificationType] = platform::Value("Alert");
    notification.userInfo[kTaskID] = platform::Value(static_cast<std::int64_t>(task.rowid()));
    return notification;
}

void PZLocalNotifications::scheduleLocalNotificationForTask(const Task& task) {
    cancelLocalNotificationForTaskID(task.rowid());
    auto notification = notificationForTask(task);
    if (!notification || PZPrefs::alertType() != kAlertTypeLocal) return;
    if (notification->fireDate - pzvalues::systemNow() < kMinimumLead) return;
    platform::LocalNotifications::shared().scheduleLocalNotification(*notification);
}

void PZLocalNotifications::updateAllLocalNotifications() {
    auto& center = platform::LocalNotifications::shared();
    const auto next = Task::findNext64Alarms();
    const auto pending = center.scheduledLocalNotifications();
    const double now = pzvalues::systemNow();
    std::vector<platform::LocalNotification> toSchedule;

    for (const auto& notification : pending) {
        auto id = taskIDOf(notification);
        if (!id) continue;
        auto task = Task::taskWithID(static_cast<std::uint32_t>(*id));
        auto instant = task ? alarmInstantForTask(*task) : std::nullopt;
        if (!instant) {
            center.cancelLocalNotification(notification);
            continue;
        }
        if (*instant - now > kMinimumLead && *instant != notification.fireDate) {
            platform::LocalNotification moved = notification;
            moved.fireDate = *instant;
            center.cancelLocalNotification(notification);
            toSchedule.push_back(std::move(moved));
        }
    }

    const bool local = PZPrefs::alertType() == kAlertTypeLocal;
    for (const auto& task : next) {
        // Matched against the list as it was before the loop above.
        const auto rowid = static_cast<std::int64_t>(task->rowid());
        bool isPending = std::any_of(pending.begin(), pending.end(),
                                     [rowid](const platform::LocalNotification& n) { return taskIDOf(n) == rowid; });
        if (isPending || !local) continue;
        auto notification = notificationForTask(*task);
        if (notification && notification->fireDate - now > kMinimumLead) toSchedule.push_back(std::move(*notification));
    }

    for (const auto& notification : toSchedule) center.scheduleLocalNotification(notification);
}

void PZLocalNotifications::cancelLocalNotificationForTaskID(std::uint32_t rowid) {
    auto& center = platform::LocalNotifications::shared();
    for (const auto& pending : center.scheduledLocalNotifications()) {
        auto id = taskIDOf(pending);
        if (id && static_cast<std::uint32_t>(*id) == rowid) {
            center.cancelLocalNotification(pending);
            return;
        }
    }
}
