#pragma once
// The coordinator of the application shell, one per process: holds the
// controllers the application delegate hands it (the sync bar controller,
// the navigation stacks), shows the one tablet popover, and is the
// main-thread end of the sync engine's progress reports.
//
// Popovers: at most one at a time. Openers go through
// popoverWithContentViewController / presentPopoverFromRect; the coordinator
// remembers where it was presented (to present it again after a rotation),
// resizes it on NotificationPopoverContentDidChangeSize and dismisses it on
// NotificationDismissPopover and NotificationPasscodeRequest when the
// opener's delegate agrees. It is the popover controller's own delegate and
// relays to the opener's.
//
// Sync glue: creation hands updateSyncStatus to Network::setStatusDisplay,
// so the sync engine's statuses (texts, per-cents, and none at the end of a
// full sync) drive the sync bar.
//
// Start-up and clean-up: the first-run defaults and the start tab
// (doInitialStartup), the start-up after the passcode (doStartup: the alarm
// type, push registration, the start-up timer), the start-up chores that the
// two home screens start on a worker thread each time they appear, the
// clean-up run once per cycle at every exit, the icon badge and the rating
// reminder.
//
// Main thread only, but for startupChores.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/Geometry.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/PopoverController.hpp"
#include "platform/RunLoop.hpp"
#include "platform/TabBarController.hpp"
#include "platform/Value.hpp"

namespace platform {
class NavigationController;
class TabBarController;
class View;
class ViewController;
class WorkerThread;
}  // namespace platform
class SyncBarController;

// Asks the coordinator to resize the popover: user info "CGRect" holds the
// content's frame (a rectangle value, see platform::rectValue).
inline constexpr const char* NotificationPopoverContentDidChangeSize = "NotificationPopoverContentDidChangeSize";
// Asks the coordinator to dismiss the popover (when its delegate agrees).
inline constexpr const char* NotificationDismissPopover = "NotificationDismissPopover";
// Posted when the interface has finished turning; the popover is presented again.
inline constexpr const char* NotificationDeviceDidFinishRotating = "NotificationDeviceDidFinishRotating";
// Posted by the passcode lock when it asks for the passcode.
inline constexpr const char* NotificationPasscodeRequest = "NotificationPasscodeRequest";

// Posted whenever a tab is about to be selected; open task and page screens bring themselves up to date.
inline constexpr const char* NotificationSyncVisible = "NotificationSyncVisible";

class PZPlinkoraSingleton : public platform::PopoverControllerDelegate, public platform::TabBarControllerDelegate {
public:
    // Created on first use, never destroyed.
    static PZPlinkoraSingleton& sharedPZPlinkora();
    PZPlinkoraSingleton(const PZPlinkoraSingleton&) = delete;
    PZPlinkoraSingleton& operator=(const PZPlinkoraSingleton&) = delete;

    // The application is not active.
    bool isSleeping() const { return sleeping_.load(); }
    void setSleeping(bool v) { sleeping_.store(v); }

    // The sync coordinator (the application's one instance).
    SyncBarController& syncBarController();

    // ---- what launch hands over (null until then) ----
    std::shared_ptr<platform::TabBarController> tabBarController() const { return tabBarController_; }
    void setTabBarController(std::shared_ptr<platform::TabBarController> controller);
    // The tasks stack (tab 0).
    std::shared_ptr<platform::NavigationController> taskNavigationController() const { return taskNavigationController_; }
    void setTaskNavigationController(std::shared_ptr<platform::NavigationController> controller);
    // The notebook stack (tab 1).
    std::shared_ptr<platform::NavigationController> noteBookNavigationController() const {
        return noteBookNavigationController_;
    }
    void setNoteBookNavigationController(std::shared_ptr<platform::NavigationController> controller);
    // The settings stack (tab 2; the sync button lives on its bar).
    std::shared_ptr<platform::NavigationController> settingsNavigationController() const;
    void setSettingsNavigationController(std::shared_ptr<platform::NavigationController> controller);

    // ---- start-up and clean-up ----
    // First-run defaults, then the start tab; once, at launch.
    static void doInitialStartup();
    // The alarm type when none was chosen, push registration, the location
    // radius default, and a timer: 1 s to start caching tasks when the
    // start-and-quit sync is off, 3 s to a full sync when it is on and a user
    // is logged in, none otherwise.
    void doStartup();
    // Starts startupChores on a new worker "com.plinkora.startupchores"
    // (several may run at once; joined at shutdown).
    static std::shared_ptr<platform::WorkerThread> startStartupChores();
    // The chores: without a login, expired optional tasks are handled (one
    // run at a time, so a task is never handled twice); the context and tag
    // filters lose entries that name nothing any more.
    void startupChores();
    // Once per cycle: the location and navigation state, the preferences and
    // the badge are saved, the quit time written; when terminating (or
    // without multitasking) the sync is stopped too.
    void doCleanup(bool terminating);
    bool isCleanUpDone() const { return cleanUpDone_.load(); }
    void setCleanUpDone(bool v) { cleanUpDone_.store(v); }
    // The icon badge: the number of open tasks of the list the badge setting picks.
    static void setBadge();
    static long applicationBadgeCount();
    // After more than 100 activations and 30 days, once ever: a local
    // notification asking for a rating, 2 s from now.
    static void happyUserPrompt();
    // Push notifications of the types badge, sound and alert.
    void registerForRemoteNotifications();
    void unregistrForRemoteNotifications();
    // The start-up timer's targets: a full sync (NotificationSyncNow), or caching the tasks.
    void doWakeSync();
    void doWakeCache();
    // The timer the last doStartup set (null when it set none).
    const platform::TimerRef& startupTimer() const { return startupTimer_; }

    // ---- tabs ----
    // Selects tab 0 tasks, 1 notebook, 2 settings, asking and telling this
    // coordinator as the tab bar's delegate would be.
    void goToTab(int index);
    // Posts NotificationSyncVisible; a tap on the selected tab of a tablet
    // pops that tab's stack to its root and is refused.
    bool tabBarControllerShouldSelectViewController(platform::TabBarController& tbc,
                                                    platform::ViewController& vc) override;
    // The sync bar moves into the selected tab's view.
    void tabBarControllerDidSelectViewController(platform::TabBarController& tbc, platform::ViewController& vc) override;

    // ---- navigation state ----
    // Saves the selected tab's stack when the start page is "WhereverIWas",
    // else empty state.
    void saveRestoreState();

    // ---- the one popover (tablet) ----
    // Dismisses a shown popover without animation, then makes a new one with
    // the content and keeps the opener's delegate (not owned). True when a
    // popover exists afterwards.
    bool popoverWithContentViewController(std::shared_ptr<platform::ViewController> content,
                                          platform::PopoverControllerDelegate* delegate);
    // Remembers where, then presents the popover there.
    void presentPopoverFromRect(const platform::Rect& rect, platform::View* inView, unsigned arrowDirections,
                                bool animated);
    // False without a popover; else dismisses it and forgets it and its delegate.
    bool dismissPopoverAnimated(bool animated);
    // Presents the popover again where it was (after a rotation).
    void redisplayPopover();
    // The popover's content size from the notification's "CGRect": its
    // width, and its height held to the vertical screen dimension less 100.
    void updatePopoverSize(const platform::Notification& notification);
    // Dismisses the popover only when its delegate answers the should-dismiss
    // question and agrees; the answer of dismissPopoverAnimated, else false.
    bool dismissPopover();
    const std::shared_ptr<platform::PopoverController>& popover() const { return popover_; }
    platform::PopoverControllerDelegate* popoverDelegate() const { return popoverDelegate_; }

    // The popover controller's delegate (a tap outside): relayed to the opener's.
    bool popoverControllerShouldDismissPopover(platform::PopoverController& pc) override;
    void popoverControllerDidDismissPopover(platform::PopoverController& pc) override;

    // ---- sync glue (main thread) ----
    // A status text, or none when a full sync has finished (then "100", and
    // 1.0 s later removeSyncStatus). While sleeping only slides the bar down.
    void updateSyncStatus(const std::optional<std::string>& status);
    // Slides the bar down, posts NotificationSyncDone (no user info) and starts caching tasks.
    void removeSyncStatus();
    // Queues NotificationSyncDone with the user info for when the main loop
    // is idle (coalesced by name: the first one waiting is posted), then
    // brings every task alarm up to date.
    void postSyncDoneNotification(const std::optional<platform::Dictionary>& userInfo);
    // Observer of NotificationSyncDone: brings every task alarm up to date.
    void syncDoneNotification();

    // Does nothing: sync workers perform it on the main thread to wake its run loop.
    void doNothing() {}

    // The weekly usage report (the launch's 4 s timer): whether it is due is
    // decided by the report itself.
    void sendAppStatistics();

    // Forgets the popover and the handed-over controllers,
    // and registers the notification handlers and the status display again
    // (tests, as a new process).
    void reset();

private:
    PZPlinkoraSingleton();
    // What creation registers: the notification handlers and the sync engine's status display.
    void registerHandlers();

    std::atomic<bool> sleeping_{false};
    std::atomic<bool> cleanUpDone_{false};
    platform::TimerRef startupTimer_;
    std::shared_ptr<platform::TabBarController> tabBarController_;
    std::shared_ptr<platform::NavigationController> taskNavigationController_;
    std::shared_ptr<platform::NavigationController> noteBookNavigationController_;
    std::shared_ptr<platform::NavigationController> settingsNavigationController_;

    std::shared_ptr<platform::PopoverController> popover_;
    platform::PopoverControllerDelegate* popoverDelegate_ = nullptr;
    platform::Rect popoverRect_;
    std::weak_ptr<platform::View> popoverView_;
    unsigned popoverArrowDirection_ = 0;
    bool popoverAnimated_ = false;
};
