// The coordinator's part in outside events: what the launch options name,
// task alarms and location alerts, and the alarm alert's buttons.
#include <cstdint>
#include <optional>

#include "navigation/AppState.hpp"
#include "app/MasterViewController.hpp"
#include "app/PZIncomingLink.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "platform/AlertView.hpp"
#include "platform/ApplicationDelegate.hpp"
#include "platform/Device.hpp"
#include "platform/LocalNotifications.hpp"
#include "platform/NavigationController.hpp"
#include "platform/Window.hpp"
#include "services/PZLocalNotifications.hpp"
#include "services/PZLocationManager.hpp"
#include "services/PZSoundManager.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"

namespace {

// The last task alarm shown while the application was active (row id 0: none yet).
struct LastAlarm {
    std::int32_t taskID = 0;
    // Kept with the row id because one task can ring at several times: only the same id with the
    // same date counts as a repeat.
    std::optional<double> fireDate;
};

LastAlarm& lastAlarmShown() {
    static auto* last = new LastAlarm();   // never destroyed
    return *last;
}

}  // namespace

// Row id 0 matches no alarm that reaches the comparison, so after this even the alarm shown last
// is shown again.
void PZPlinkoraSingleton::forgetLastAlarmShown() { lastAlarmShown() = LastAlarm(); }

void PZPlinkoraSingleton::startPage(const std::optional<platform::LaunchOptions>& options) {
    // From now on (the database open) an alarm that came due is shown only
    // while its task still rings then: a cancel that waited for another
    // copy's hold on the alarm list may never have reached it.
    platform::LocalNotifications::shared().setDeliveryCheck(PZLocalNotifications::notificationStillStands);
    // The delivery check above is set before this return, so that a launch without options has it
    // too.
    if (!options) return;
    PZPlinkoraSingleton& self = sharedPZPlinkora();
    if (PZLocalNotifications::isLocalNotificationServiceAvailable() && options->localNotification)
        self.handleLocalNotification(*options->localNotification);
    if (PZLocationManager::serviceIsAvailable() && options->location && !PZPrefs::useRegionMonitoring())
        PZLocationManager::sharedLocation().enableBackgroundLocationNotifications(true);
    if (options->remoteNotification) {
        // An id of 0 counts as no task named; the launch then goes on without changing the tab.
        const std::uint32_t pzid = PZIncomingLink::idValue(platform::Value(*options->remoteNotification)["plinkora"]);
        if (pzid > 0) {
            self.goToTab(0);
            self.showTaskWithPZID(pzid);
        }
    }
}

void PZPlinkoraSingleton::handleLocalNotification(const platform::LocalNotification& n) {
    // Raised before the content is looked at, so a location alert or a notification without user
    // info sets it as well.
    AppState::sharedAppState().setHandlingLocalNotification(true);
    platform::LocalNotifications::shared().cancelLocalNotification(n);
    if (n.userInfo.empty()) return;
    const platform::Value info(n.userInfo);
    const std::string type = info[PZLocalNotifications::kNotificationType].stringValue();
    if (type == PZLocalNotifications::kTypeLocation) {
        // The range is tested in 64 bits before the narrowing: 4294967297 would otherwise turn
        // into location 1. The value -1 selects the list sorted by distance, and 0 or any other
        // negative number shows nothing.
        const std::int64_t v = info[PZLocalNotifications::kLocationID].integerValue();
        if (v == -1)
            showTodoListSortedByDistance();
        else if (v > 0 && v <= INT32_MAX)
            showLocationList(static_cast<std::int32_t>(v));
        return;
    }
    if (type != PZLocalNotifications::kTypeAlert) return;
    const std::int64_t taskID = info[PZLocalNotifications::kTaskID].integerValue();
    // Stored in the member because the alert's button handler needs the id after this call has
    // returned.
    localTaskID_ = taskID >= 1 && taskID <= INT32_MAX ? static_cast<std::int32_t>(taskID) : 0;
    if (localTaskID_ < 1) return;   // the rating reminder names no task
    if (platform::Application::applicationState() == platform::Application::kStateActive) {
        LastAlarm& last = lastAlarmShown();
        if (last.taskID == localTaskID_ && last.fireDate == std::optional<double>(n.fireDate)) return;
        last = {localTaskID_, n.fireDate};
        if (auto sound = PZPrefs::alertSound(); sound && !sound->empty())
            PZSoundManager::sharedPZSoundManager().playSoundNamed(*sound);
        std::vector<std::string> others;
        // With a modal view up the alert has a lone "OK" and so no button 1, the index that the
        // handler acts on.
        if (!modalViewShowing()) others.push_back(PZLocalization::localizedString("View Task"));
        auto alert = platform::AlertView::create(
            PZLocalization::localizedString("Reminder"), n.alertBody, this,
            PZLocalization::localizedString(modalViewShowing() ? "OK" : "Dismiss"), others);
        alert->show();
        return;
    }
    // Outside the active state the task opens without asking, unless a modal view is in the way.
    if (!modalViewShowing()) {
        goToTab(0);
        showTaskWithID(static_cast<std::uint32_t>(localTaskID_));
    }
}

void PZPlinkoraSingleton::alertViewClickedButtonAtIndex(platform::AlertView&, int buttonIndex) {
    if (buttonIndex != 1) return;
    // On a tablet the tasks tab is held by the container, elsewhere by the navigation stack; the
    // cast gives both branches one pointer type.
    platform::ViewController* tasks = platform::Device::isPad()
                                          ? static_cast<platform::ViewController*>(masterTaskViewController_.get())
                                          : taskNavigationController_.get();
    // Tested again here because a view may have been presented since the alert was created.
    if (tasks && tasks->presentedViewController()) return;
    goToTab(0);
    if (localTaskID_ >= 1) showTaskWithID(static_cast<std::uint32_t>(localTaskID_));
    showPendingTask();
}
