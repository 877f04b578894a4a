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
// Navigation: the tabs, the list pages by their page names, the start page
// or (for "WhereverIWas") the replay of the stack saved at the last exit, and
// a single task opened in the task details screen, at once or when the
// application next becomes active. On a tablet the tabs are the containers,
// which take the lists to show from DisplayTaskList and DisplayNotebookPageList.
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
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/AlertView.hpp"
#include "platform/Geometry.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/PopoverController.hpp"
#include "platform/RunLoop.hpp"
#include "platform/TabBarController.hpp"
#include "platform/Value.hpp"
#include "platform/WeakDelegate.hpp"
#include "shell/ShellNotifications.hpp"

namespace platform {
struct LaunchOptions;
struct LocalNotification;
class NavigationController;
class TabBarController;
class View;
class ViewController;
class WorkerThread;
}  // namespace platform
class MasterSettingsViewController;
class MasterViewController;
class RootViewController;
class SyncBarController;
class TabletContainer;
class Task;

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

class PZPlinkoraSingleton : public platform::PopoverControllerDelegate,
                            public platform::TabBarControllerDelegate,
                            public platform::AlertViewDelegate {
public:
    // Created on first use, never destroyed.
    static PZPlinkoraSingleton& sharedPZPlinkora();
    PZPlinkoraSingleton(const PZPlinkoraSingleton&) = delete;
    PZPlinkoraSingleton& operator=(const PZPlinkoraSingleton&) = delete;

    // The application is not active.
    bool isSleeping() const { return sleeping_.load(); }
    void setSleeping(bool v) { sleeping_.store(v); }

    // A modal screen is presented through a navigation screen (kept by the
    // modal-presentation hooks, UIViewControllerNavigation::hijack).
    bool modalViewShowing() const { return modalViewShowing_.load(); }
    void setModalViewShowing(bool v) { modalViewShowing_.store(v); }
    // The text being typed into a quick-add field or text view (as typed,
    // before any cut to a length limit); none once the entry was cleared.
    const std::optional<std::string>& currentEditingText() const { return currentEditingText_; }
    void setCurrentEditingText(std::optional<std::string> text) { currentEditingText_ = std::move(text); }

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
    // The tablet containers of the three tabs.
    std::shared_ptr<MasterViewController> masterTaskViewController() const { return masterTaskViewController_; }
    void setMasterTaskViewController(std::shared_ptr<MasterViewController> controller);
    std::shared_ptr<MasterViewController> masterNoteBookViewController() const { return masterNoteBookViewController_; }
    void setMasterNoteBookViewController(std::shared_ptr<MasterViewController> controller);
    std::shared_ptr<MasterSettingsViewController> masterSettingsViewController() const {
        return masterSettingsViewController_;
    }
    void setMasterSettingsViewController(std::shared_ptr<MasterSettingsViewController> controller);
    // The tasks home screen: the first screen of the tasks stack at the first
    // request, kept from then on.
    std::shared_ptr<RootViewController> rootViewController();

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
    // without multitasking) the sync is stopped too, an add on its way left
    // after a moment (SyncBarController::cancelSyncLeaving, which then runs
    // what waited for the sync's end: a confirmed purge). Termination
    // stops the sync also when the cycle's clean-up ran already.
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

    // ---- pages, start page and restore ----
    // Opens a page by its name: the notebook's home or all-pages list, or a
    // page of the tasks tab (its list screen pushed, or shown in the tablet's
    // tasks container), unless that screen is on a stack already. Nothing
    // for no name, "TasksAddTask" or an unknown name.
    static void showPageNamed(const std::string& name, bool animated);
    // At launch and after the passcode (cold), or after more than 900 s
    // away: the start page, or the replay of the saved stack.
    void startupRestoreCold(bool cold);
    // Opens the start page, or begins replaying the saved stack; an alarm
    // being handled wins over the saved stack.
    void restore();
    // Replays one saved item of the tasks tab.
    void processGroupRestore();
    // Saves the selected tab's stack (and the tablet's detail screen) when
    // the start page is "WhereverIWas", else empty state.
    void saveRestoreState();
    // The task of a server id waits for the next activation; an unknown one
    // shows "Sync Needed".
    void showTaskWithPZID(std::uint32_t pzid);
    // The task of a row id (none when missing) waits for the next activation.
    void showTaskWithID(std::uint32_t rowid);
    // Opens the waiting task in the task details screen.
    void showPendingTask();
    const std::shared_ptr<Task>& taskToShow() const { return taskToShow_; }
    // The task list of a location (nothing for 0), on the tasks tab.
    void showLocationList(std::int32_t locationID);
    // Every task, sorted by distance first, on the tasks tab.
    void showTodoListSortedByDistance();
    // The last list screen opened by page name.
    const std::shared_ptr<platform::ViewController>& lastTaskControllerPushed() const {
        return lastTaskControllerPushed_;
    }
    void setLastTaskControllerPushed(std::shared_ptr<platform::ViewController> screen) {
        lastTaskControllerPushed_ = std::move(screen);
    }
    // The task of the last alarm handled (0 none).
    std::int32_t localTaskID() const { return localTaskID_; }
    void setLocalTaskID(std::int32_t v) { localTaskID_ = v; }
    // The last task opened in the task details screen (kept by that screen).
    std::int32_t lastTaskIDShown() const { return lastTaskIDShown_; }
    void setLastTaskIDShown(std::int32_t v) { lastTaskIDShown_ = v; }

    // ---- events found at launch, alarm and location notifications ----
    // (PZPlinkoraSingletonAlarms.cpp)
    // A local notification, a location launch or a push payload found in the launch options.
    static void startPage(const std::optional<platform::LaunchOptions>& options);
    // A task alarm (an alert, once per task and fire date while active; the
    // task opened when the user opened the notification) or a location alert.
    void handleLocalNotification(const platform::LocalNotification& notification);
    // "View Task" (index 1) of the alarm alert opens the alarm's task.
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int buttonIndex) override;
    // Forgets the last alarm shown (tests, as a new process).
    static void forgetLastAlarmShown();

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
    platform::PopoverControllerDelegate* popoverDelegate() const { return popoverDelegate_.get(); }
    // Whether that screen is the one told of the popover (its destructor asks).
    bool popoverDelegateIs(const platform::PopoverControllerDelegate* delegate) const {
        return popoverDelegate_.is(delegate);
    }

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
    // The reminders import (the launch's 3 s timer): the reminders store is
    // opened and read again (nothing below system 6.0).
    void importNewReminders();

    // Forgets the popover, the handed-over controllers, the modal flag and the editing text,
    // and registers the notification handlers and the status display again
    // (tests, as a new process).
    void reset();

private:
    PZPlinkoraSingleton();
    // What creation registers: the notification handlers and the sync engine's status display.
    void registerHandlers();
    // The stack and the tablet container of tab 0, 1 or 2; null for another index.
    std::shared_ptr<platform::NavigationController> stackOfTab(int index) const;
    TabletContainer* containerOfTab(int index) const;

    std::atomic<bool> sleeping_{false};
    std::optional<std::string> currentEditingText_;
    std::atomic<bool> cleanUpDone_{false};
    platform::TimerRef startupTimer_;
    std::shared_ptr<platform::TabBarController> tabBarController_;
    std::shared_ptr<platform::NavigationController> taskNavigationController_;
    std::shared_ptr<platform::NavigationController> noteBookNavigationController_;
    std::shared_ptr<platform::NavigationController> settingsNavigationController_;
    std::shared_ptr<MasterViewController> masterTaskViewController_;
    std::shared_ptr<MasterViewController> masterNoteBookViewController_;
    std::shared_ptr<MasterSettingsViewController> masterSettingsViewController_;
    std::shared_ptr<RootViewController> rootViewController_;
    std::atomic<bool> modalViewShowing_{false};
    std::shared_ptr<Task> taskToShow_;
    std::shared_ptr<platform::ViewController> lastTaskControllerPushed_;
    std::int32_t localTaskID_ = 0;
    std::int32_t lastTaskIDShown_ = 0;

    std::shared_ptr<platform::PopoverController> popover_;
    // A screen gone while its popover stayed up (a link, a tab change) is not told.
    platform::WeakDelegate<platform::PopoverControllerDelegate> popoverDelegate_;
    platform::Rect popoverRect_;
    std::weak_ptr<platform::View> popoverView_;
    unsigned popoverArrowDirection_ = 0;
    bool popoverAnimated_ = false;
};
