#include "services/PZLocalNotifications.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>
#include <map>
#include <optional>
#include <vector>

#include "platform/Device.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/PlinkoraDB.hpp"
#include "store/Task.hpp"
#include "values/PZAlarm.hpp"
#include "values/PZValueText.hpp"

namespace {

constexpr double kMinimumLead = 60.0;
constexpr long kAlertTypeLocal = 1;

platform::LocalNotifications& center() { return platform::LocalNotifications::shared(); }

bool qualifies(const Task& task) { return task.duedate() != 0 && task.reminder() != 0 && task.completed() == 0; }

// The task row id an alarm notification carries; none for another kind of notification.
std::optional<std::uint32_t> taskIDOf(const platform::LocalNotification& notification) {
    auto id = notification.userInfo.find(PZLocalNotifications::kTaskID);
    if (id == notification.userInfo.end()) return std::nullopt;
    return static_cast<std::uint32_t>(id->second.integerValue());
}

// Takes the first notification of that task out of the list, if any.
void removeFirstOfTask(std::vector<platform::LocalNotification>& list, std::uint32_t rowid) {
    auto it = std::find_if(list.begin(), list.end(),
                           [rowid](const platform::LocalNotification& n) { return taskIDOf(n) == rowid; });
    if (it != list.end()) list.erase(it);
}

}  // namespace

bool PZLocalNotifications::isLocalNotificationServiceAvailable() { return center().available(); }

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

bool PZLocalNotifications::populateLocalNotification(platform::LocalNotification& notification, const Task& task) {
    if (!isLocalNotificationServiceAvailable() || PZPrefs::alertType() != kAlertTypeLocal) return false;
    auto instant = alarmInstantForTask(task);
    if (!instant || *instant - pzvalues::systemNow() < kMinimumLead) return false;
    notification.fireDate = *instant;
    notification.timeZone = platform::Device::timeZoneIdentifier();
    notification.alertBody = pzvalues::format(
        PZLocalization::localizedString("%@ in %@."),
        {task.title().value_or(""),
         PZAlarm::localizedDescriptionForReminder(static_cast<std::uint32_t>(task.reminder()), true)});
    notification.alertAction = PZLocalization::localizedString("View Details");
    auto sound = PZPrefs::alertSound();
    notification.soundName = sound && !sound->empty() ? sound : std::nullopt;
    notification.applicationIconBadgeNumber = 0;
    notification.userInfo = {{kNotificationType, platform::Value(kTypeAlert)},
                             {kTaskID, platform::Value(static_cast<std::int64_t>(task.rowid()))}};
    return true;
}

std::optional<platform::LocalNotification> PZLocalNotifications::notificationForTask(const Task& task) {
    platform::LocalNotification notification;
    if (!populateLocalNotification(notification, task)) return std::nullopt;
    return notification;
}

void PZLocalNotifications::scheduleLocalNotificationForTask(const Task& task) {
    if (!isLocalNotificationServiceAvailable()) return;
    // The pending one is replaced in one hold of the list, so that two
    // copies saving the task leave one alarm.
    const std::uint32_t rowid = task.rowid();
    center().updateScheduledLocalNotifications(
        [rowid, notification = notificationForTask(task)](std::vector<platform::LocalNotification>& list) {
            removeFirstOfTask(list, rowid);
            if (notification) list.push_back(*notification);
        });
}

void PZLocalNotifications::updateAllLocalNotifications() { updateAllLocalNotificationsThreaded(); }

void PZLocalNotifications::updateAllLocalNotificationsThreaded() {
    if (!isLocalNotificationServiceAvailable()) return;
    // The tasks are read first (their look-ups take the database lock,
    // never taken under the list's); the list is read and the alarms
    // scheduled in one hold of it, so that another copy refreshing at the
    // same moment finds what this one added, and adds nothing twice.
    const auto next = Task::findNext64Alarms();
    const double now = pzvalues::systemNow();
    // The alarm moment of each task with a pending alarm (none: gone, or no
    // longer qualifying).
    std::map<std::uint32_t, std::optional<double>> instants;
    for (const auto& notification : center().scheduledLocalNotifications()) {
        auto id = taskIDOf(notification);
        if (!id || instants.count(*id)) continue;
        auto task = Task::taskWithID(*id);
        instants[*id] = task ? alarmInstantForTask(*task) : std::nullopt;
    }
    std::vector<platform::LocalNotification> upcoming;
    for (const auto& task : next)
        if (auto notification = notificationForTask(*task);
            notification && notification->fireDate - now > kMinimumLead)
            upcoming.push_back(std::move(*notification));

    center().updateScheduledLocalNotifications([instants, upcoming, now](std::vector<platform::LocalNotification>& list) {
        const std::vector<platform::LocalNotification> pending = list;
        std::vector<platform::LocalNotification> toSchedule;
        for (const auto& notification : pending) {
            auto id = taskIDOf(notification);
            if (!id) continue;   // not a task alarm (a location alert)
            auto known = instants.find(*id);
            if (known == instants.end()) continue;   // scheduled since the tasks were read: up to date
            const auto& instant = known->second;
            if (!instant) {
                std::erase(list, notification);
                continue;
            }
            if (*instant - now > kMinimumLead && *instant != notification.fireDate) {
                platform::LocalNotification moved = notification;
                moved.fireDate = *instant;
                moved.identifier.clear();
                std::erase(list, notification);
                toSchedule.push_back(std::move(moved));
            }
        }
        for (const auto& notification : upcoming) {
            // Matched against the list as it was before the loop above.
            const auto id = taskIDOf(notification);
            if (std::none_of(pending.begin(), pending.end(),
                             [&](const platform::LocalNotification& n) { return taskIDOf(n) == id; }))
                toSchedule.push_back(notification);
        }
        list.insert(list.end(), toSchedule.begin(), toSchedule.end());
    });
}

bool PZLocalNotifications::notificationStillStands(const platform::LocalNotification& notification) {
    const auto id = taskIDOf(notification);
    if (!id) return true;   // a location alert, the rating reminder
    // Switched to push (or off): its cancel-all did not reach the list.
    if (const long type = PZPrefs::alertType(); type >= 0 && type != kAlertTypeLocal) return false;
    if (!PlinkoraDB::sharedDB().isOpen()) return true;
    DBDatabase::FailureWatch failures;
    const auto task = Task::taskWithID(*id);
    if (!task) return static_cast<bool>(failures.error());   // gone, unless the read failed
    const auto instant = alarmInstantForTask(*task);
    if (!instant) return false;   // completed, or its due date or alarm cleared
    // The moment is reckoned in the device's zone: one timed in another stands.
    if (!notification.timeZone.empty() && notification.timeZone != platform::Device::timeZoneIdentifier())
        return true;
    return *instant == notification.fireDate;
}

void PZLocalNotifications::cancelLocalNotificationForTaskID(std::uint32_t rowid) {
    if (!isLocalNotificationServiceAvailable()) return;
    center().updateScheduledLocalNotifications(
        [rowid](std::vector<platform::LocalNotification>& list) { removeFirstOfTask(list, rowid); });
}

void PZLocalNotifications::cancelAllLocalNotifications() {
    if (!isLocalNotificationServiceAvailable()) return;
    center().cancelAllLocalNotifications();
}

void PZLocalNotifications::setAlertType(long type) {
    const long current = PZPrefs::alertType();
    if (current == kAlertTypeLocal && type != kAlertTypeLocal) {
        cancelAllLocalNotifications();
    } else if (current != kAlertTypeLocal && type == kAlertTypeLocal) {
        // The refresh schedules only while the stored type is local.
        PZPrefs::setAlertType(kAlertTypeLocal);
        updateAllLocalNotifications();
    }
    PZPrefs::setAlertType(type);
}

std::optional<platform::LocalNotification> PZLocalNotifications::localNotificationForTaskID(
    std::uint32_t rowid, const std::vector<platform::LocalNotification>& list) {
    int index = notificationIndexForTaskID(rowid, list);
    if (index < 0) return std::nullopt;
    return list[static_cast<std::size_t>(index)];
}

int PZLocalNotifications::notificationIndexForTaskID(std::uint32_t rowid,
                                                     const std::vector<platform::LocalNotification>& list) {
    if (!isLocalNotificationServiceAvailable()) return -1;
    for (std::size_t i = 0; i < list.size(); ++i)
        if (taskIDOf(list[i]) == rowid) return static_cast<int>(i);
    return -1;
}

bool PZLocalNotifications::notificationIsAlreadyPending(const platform::LocalNotification& notification,
                                                        const std::vector<platform::LocalNotification>& list) {
    if (!isLocalNotificationServiceAvailable()) return false;
    const auto id = taskIDOf(notification);
    return std::any_of(list.begin(), list.end(), [&](const platform::LocalNotification& n) {
        return n.fireDate == notification.fireDate && taskIDOf(n) == id;
    });
}

unsigned PZLocalNotifications::localNotificationCount() {
    if (!isLocalNotificationServiceAvailable()) return 0;
    return static_cast<unsigned>(center().scheduledLocalNotifications().size());
}

std::string PZLocalNotifications::description(const platform::LocalNotification& notification) {
    auto id = notification.userInfo.find(kTaskID);
    std::string taskID = id == notification.userInfo.end() ? "(null)" : id->second.stringValue();
    std::time_t seconds = static_cast<std::time_t>(std::floor(notification.fireDate));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char date[40];
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S +0000", &utc);
    return pzvalues::format("UINotification:%@ %@", {taskID, std::string(date)});
}
