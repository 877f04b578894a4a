/*
 * Coordinates the application: start-up and clean-up, the three tabs, the replay of the screens
 * that were up, the one popover and the sync bar. One shared object, never destroyed, holds the
 * navigation stacks and tablet containers, and tabs are addressed by index: 0 tasks, 1 notebook, 2
 * settings. Start-up picks a tab, then a timer starts either the task cache or a sync; clean-up
 * saves the screens, the badge and the quit time, which a later start-up or return reads to decide
 * what to show. The popover's delegate calls come here first and are passed on to whoever opened
 * it. The chores run on a worker thread and share only a locked set of task ids and an atomic
 * cycle counter with the rest.
 */
#include "app/PZPlinkoraSingleton.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <set>

#include "navigation/AppState.hpp"
#include "app/MasterViewController.hpp"
#include "shell/PZDevice.hpp"
#include "app/PZLockManager.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "lists/FieldNames.hpp"
#include "lists/ListItemNotifications.hpp"
#include "lists/ListSelectionProperties.hpp"
#include "lists/TaskListQuery.hpp"
#include "platform/AlertView.hpp"
#include "platform/Clock.hpp"
#include "platform/Device.hpp"
#include "platform/LocalNotifications.hpp"
#include "platform/NavigationController.hpp"
#include "platform/RemoteNotifications.hpp"
#include "platform/TabBarController.hpp"
#include "platform/Thread.hpp"
#include "platform/Window.hpp"
#include "screens/editing/TaskDetailsViewControllerS1.hpp"
#include "screens/notebook_settings/MasterSettingsViewController.hpp"
#include "screens/notebook_settings/NotebookListViewControllerS1.hpp"
#include "screens/tasklists/GroupListControllerS1.hpp"
#include "screens/tasklists/RootViewController.hpp"
#include "screens/tasklists/TodoListViewController.hpp"
#include "services/PZEventKit.hpp"
#include "services/PZLocalNotifications.hpp"
#include "services/PZLocationManager.hpp"
#include "store/Context.hpp"
#include "store/DBDatabase.hpp"
#include "store/Tag.hpp"
#include "store/Task.hpp"
#include "store/TextTools.hpp"
#include "sync/Network.hpp"
#include "sync/PZAppStatistics.hpp"
#include "sync/SyncBarController.hpp"
#include "sync/SyncButtonController.hpp"
#include "ui/UIViewControllerNavigation.hpp"

namespace {

constexpr double kStatusSlideUp = 0.30000001;   // as the single-precision 0.3 reads
constexpr double kStatusSlideDown = 0.5;
constexpr double kRemoveStatusAfter = 1.0;
// Height kept free when a popover asks for its size: on a screen 1024 high the tallest popover is
// 924.
constexpr double kPopoverScreenMargin = 100;
constexpr const char* kRectKey = "CGRect";

constexpr double kWakeCacheAfter = 1.0;
constexpr double kLongAbsence = 900;        // seconds away after which the start page comes back
constexpr double kWakeSyncAfter = 3.0;
constexpr double kRatingPromptAfter = 2.0;
constexpr long kRatingLaunches = 100;       // more activations than this
constexpr double kRatingDays = 30;          // and more days than this since the first
constexpr unsigned kRemoteNotificationTypes = platform::RemoteNotifications::kTypeBadge |
                                              platform::RemoteNotifications::kTypeSound |
                                              platform::RemoteNotifications::kTypeAlert;

// Expired optional tasks are handled by one chores run at a time, and each
// at most once a cycle (from one clean-up to the next): a task more than one
// period overdue is still expired after its step on, and a second run, at
// once or when a home screen appears again, must leave it there.
struct HandledOptionalTasks {
    // Held for the whole find-and-handle loop, not just for access to the fields, so that two
    // chores runs can't both find the same task before either has handled it.
    std::mutex lock;
    // Starts equal to `choresCycle`, so the first run finds an empty set that already belongs to
    // its cycle.
    std::uint64_t cycle = 0;             // the cycle `ids` belong to
    std::set<std::uint32_t> ids;         // the tasks handled in it
};
HandledOptionalTasks& handledOptionalTasks() {
    static auto* handled = new HandledOptionalTasks();   // never destroyed: a chores run may outlive statics
    return *handled;
}
// Counts the cycles; the clean-up starts a new one without waiting for a running chores run.
std::atomic<std::uint64_t> choresCycle{0};

// Rewrites a filter list that holds entries with those that survive, in
// their order: trimmed, not empty, and either `none` or one of the names
// `listExisting` answers. That is asked only for a filter with entries: the
// tag list is a scan of every open task, which a launch without a tag filter
// does not wait for.
void cleanFilter(std::vector<std::string> (*read)(), void (*write)(const std::vector<std::string>&),
                 const char* none, const std::function<std::set<std::string>()>& listExisting) {
    // With `none` "0" and the existing names {"3", "7"}, the entries {" 3 ", "", "9", "0"} become
    // {"3", "0"}: the first is trimmed, the blank and the unknown 9 go, and "0" stays although no
    // row has it. Duplicates are kept.
    std::vector<std::string> entries = read();
    if (entries.empty()) return;
    const std::set<std::string> existing = listExisting();
    std::vector<std::string> kept;
    for (const std::string& entry : entries) {
        std::string trimmed = texttools::trimWhitespace(entry);
        if (!trimmed.empty() && (trimmed == none || existing.count(trimmed) > 0)) kept.push_back(std::move(trimmed));
    }
    // Written even when no entry survives, so a filter whose names have all gone ends up empty,
    // and the next run then returns early.
    write(kept);
}

}  // namespace

PZPlinkoraSingleton& PZPlinkoraSingleton::sharedPZPlinkora() {
    // The language makes this initialisation happen once, also with several threads calling. The
    // constructor must not call this function itself: entering the initialisation of a static
    // again while it runs is undefined behaviour.
    static PZPlinkoraSingleton* shared = new PZPlinkoraSingleton();   // never destroyed
    return *shared;
}

PZPlinkoraSingleton::PZPlinkoraSingleton() { registerHandlers(); }

void PZPlinkoraSingleton::registerHandlers() {
    auto& center = platform::NotificationCenter::defaultCenter();
    // `reset()` calls this again on the same object. Without the removal each handler would be
    // registered twice and run twice for one notification.
    center.removeObserver(this);
    center.addObserver(NotificationPopoverContentDidChangeSize, nullptr,
                       [this](const platform::Notification& n) { updatePopoverSize(n); }, this);
    center.addObserver(NotificationDismissPopover, nullptr, [this](const platform::Notification&) { dismissPopover(); },
                       this);
    center.addObserver(NotificationDeviceDidFinishRotating, nullptr,
                       [this](const platform::Notification&) { redisplayPopover(); }, this);
    center.addObserver(NotificationPasscodeRequest, nullptr, [this](const platform::Notification&) { dismissPopover(); },
                       this);
    // The sync engine's statuses reach the bar through this coordinator.
    Network::setStatusDisplay([](const std::optional<std::string>& status) {
        sharedPZPlinkora().updateSyncStatus(status);
    });
}

void PZPlinkoraSingleton::reset() {
    // The delegate is taken off before the reference is dropped: somebody else may still hold the
    // popover, and it must not call back into a coordinator that has forgotten it.
    if (popover_) popover_->setDelegate(nullptr);
    popover_.reset();
    popoverDelegate_ = nullptr;
    popoverRect_ = platform::Rect();
    popoverView_.reset();
    popoverArrowDirection_ = 0;
    popoverAnimated_ = false;
    settingsNavigationController_.reset();
    // The sync button was laid on the settings stack forgotten here.
    SyncButtonController::resetSharedObject();
    taskNavigationController_.reset();
    noteBookNavigationController_.reset();
    tabBarController_.reset();
    sleeping_ = false;
    cleanUpDone_ = false;
    // A new cycle, so the chores may handle tasks again that were already handled before the
    // reset.
    ++choresCycle;
    startupTimer_.reset();
    masterTaskViewController_.reset();
    masterNoteBookViewController_.reset();
    masterSettingsViewController_.reset();
    rootViewController_.reset();
    modalViewShowing_ = false;
    taskToShow_.reset();
    lastTaskControllerPushed_.reset();
    localTaskID_ = 0;
    lastTaskIDShown_ = 0;
    currentEditingText_.reset();
    forgetLastAlarmShown();
    // Puts the observers and the status display back to a known state. This is harmless when they
    // are still in place, as the old registrations are removed first.
    registerHandlers();
}

SyncBarController& PZPlinkoraSingleton::syncBarController() { return SyncBarController::sharedController(); }

std::shared_ptr<platform::NavigationController> PZPlinkoraSingleton::settingsNavigationController() const {
    return settingsNavigationController_;
}

void PZPlinkoraSingleton::setSettingsNavigationController(std::shared_ptr<platform::NavigationController> controller) {
    settingsNavigationController_ = std::move(controller);
}

void PZPlinkoraSingleton::setTabBarController(std::shared_ptr<platform::TabBarController> controller) {
    tabBarController_ = std::move(controller);
}

void PZPlinkoraSingleton::setTaskNavigationController(std::shared_ptr<platform::NavigationController> controller) {
    taskNavigationController_ = std::move(controller);
}

void PZPlinkoraSingleton::setNoteBookNavigationController(std::shared_ptr<platform::NavigationController> controller) {
    noteBookNavigationController_ = std::move(controller);
}

void PZPlinkoraSingleton::setMasterTaskViewController(std::shared_ptr<MasterViewController> controller) {
    masterTaskViewController_ = std::move(controller);
}

void PZPlinkoraSingleton::setMasterNoteBookViewController(std::shared_ptr<MasterViewController> controller) {
    masterNoteBookViewController_ = std::move(controller);
}

void PZPlinkoraSingleton::setMasterSettingsViewController(std::shared_ptr<MasterSettingsViewController> controller) {
    masterSettingsViewController_ = std::move(controller);
}

std::shared_ptr<RootViewController> PZPlinkoraSingleton::rootViewController() {
    // Looked up on first use, because the tasks stack is handed over after this object is made.
    // The result is kept until `reset()`; while the stack is missing, empty or has another kind of
    // screen at its root, the answer is null and the next call tries again.
    if (!rootViewController_ && taskNavigationController_ && !taskNavigationController_->viewControllers().empty())
        rootViewController_ =
            std::dynamic_pointer_cast<RootViewController>(taskNavigationController_->viewControllers().front());
    return rootViewController_;
}

// --- start-up ------------------------------------------------------------------------------

void PZPlinkoraSingleton::doInitialStartup() {
    // A non-zero start-up sync type makes `doStartup()` schedule the task cache instead of a sync,
    // so a device without a login starts no sync by timer.
    if (!PZPrefs::isLoginValid()) {
        // No account on this device: nothing syncs by itself.
        PZPrefs::setStartupSyncType(1);
        PZPrefs::setSyncOnEditType(true);
    }
    PZPrefs::registerDefaults();
    if (PZPrefs::returnVisitor()) {
        // Runs once for an installation: the flag set below keeps later launches from throwing
        // away the folder edit time again.
        if (!PZPrefs::version217FullSync()) {
            PZPrefs::setLastFolderEdit(0);   // the folders are fetched again at the next full sync
            PZPrefs::setVersion217FullSync(true);
        }
    } else {
        // First launch: the starting values are stored. The full sync flag is set here too, so
        // that the second launch, which takes the branch above, does not reset the folder edit
        // time of an installation that never needed it.
        PZPrefs::setUseDividers(true);
        PZPrefs::setReturnVisitor(true);
        PZPrefs::setVersion217FullSync(true);
        PZPrefs::setStartupSyncType(1);
        PZPrefs::setSyncOnEditType(true);
        PZPrefs::setAlertSound("sub.caf");
        PZPrefs::setHotlistPriority(3);
        PZPrefs::setHotlistDueDate(7);
        PZPrefs::setHideMonths(2);
        PZPrefs::setUseLocationManager(true);
    }

    // The index follows `stackOfTab()`. Tasks (0) is the answer whenever nothing below says
    // otherwise, also when no saved screen is left.
    int tab = 0;
    if (PZPrefs::startPageIsWhereIWas()) {
        // The saved item is only looked at here; it has to stay in place, as `restore()` reads it
        // again to replay it.
        if (auto next = AppState::sharedAppState().lookAtNextRestoreState()) {
            if (next->type() == StateItem::SettingsRoot) {
                tab = 2;
            } else if (next->type() == StateItem::Notebook) {
                // On a tablet the notebook's folder and recent lists are saved as group lists, the
                // type the task groups also have, so the page name in the next branch decides the
                // tab.
                tab = 1;
            } else if (next->type() == StateItem::GroupList && platform::Device::isPad() &&
                       (next->pageName() == "NotebookFolderList" || next->pageName() == "NotebookRecentList")) {
                tab = 1;
            }
        }
    } else if (PZPrefs::startPageIsNotebookHome()) {
        tab = 1;
    } else if (!platform::Device::isPad()) {
        // A phone that opens on a page other than home gets there without visible pushes.
        // `restore()` turns the animation on again once the start page is up.
        AppState::sharedAppState().setShouldAnimateControllerPushes(!PZPrefs::startPageIsHome());
    }
    sharedPZPlinkora().goToTab(tab);
}

void PZPlinkoraSingleton::doStartup() {
    // A negative type is replaced by a real choice here, so this decision is made once and a later
    // choice by the user is left alone.
    if (PZPrefs::alertType() < 0) {
        // Never chosen: by push when a user is logged in and push is allowed, else local.
        if (!PZLocalNotifications::isLocalNotificationServiceAvailable())
            PZPrefs::setAlertType(2);
        else if (PZPrefs::isLoginValid() && platform::RemoteNotifications::enabledRemoteNotificationTypes() != 0)
            PZPrefs::setAlertType(2);
        else
            PZLocalNotifications::setAlertType(1);
    }
    if (PZPrefs::isLoginValid() && (PZPrefs::alertType() == 2 || PZPrefs::remoteBadges()))
        registerForRemoteNotifications();
    else if (PZPrefs::alertType() == 1)
        PZLocalNotifications::updateAllLocalNotifications();

    // Zero counts as not set yet, so a radius stored before is kept.
    if (PZPrefs::locationInsideRadius() == 0)
        PZPrefs::setLocationInsideRadius(PZLocalization::usesMetricSystem() ? 1000 : 1609);

    auto& loop = platform::RunLoop::main();
    // At most one start-up timer exists. A non-zero sync type fills the task cache after 1 second;
    // zero with a login syncs after 3 seconds, and the cache is then started by
    // `removeSyncStatus()` when the sync ends; zero without a login schedules nothing.
    startupTimer_.reset();
    if (PZPrefs::startupSyncType() != 0) {
        startupTimer_ =
            loop.scheduleTimer(kWakeCacheAfter, false, [](platform::Timer&) { sharedPZPlinkora().doWakeCache(); });
    } else if (PZPrefs::isLoginValid()) {
        startupTimer_ =
            loop.scheduleTimer(kWakeSyncAfter, false, [](platform::Timer&) { sharedPZPlinkora().doWakeSync(); });
    }
}

void PZPlinkoraSingleton::doWakeSync() { platform::NotificationCenter::defaultCenter().post(NotificationSyncNow, this); }

// Called by the start-up timer when no sync is due at launch; otherwise the caching waits for the
// end of the sync.
void PZPlinkoraSingleton::doWakeCache() { Task::startCachingTasks(); }

void PZPlinkoraSingleton::registerForRemoteNotifications() {
    platform::RemoteNotifications::registerForRemoteNotificationTypes(kRemoteNotificationTypes);
}

void PZPlinkoraSingleton::unregistrForRemoteNotifications() {
    platform::RemoteNotifications::unregisterForRemoteNotifications();
}

// --- start-up chores (worker thread) -------------------------------------------------------------

std::shared_ptr<platform::WorkerThread> PZPlinkoraSingleton::startStartupChores() {
    return platform::WorkerThread::start("com.plinkora.startupchores", [] { sharedPZPlinkora().startupChores(); });
}

void PZPlinkoraSingleton::startupChores() {
    // The chores work on records of their own, never on the ones the screens
    // hold: what they complete, move on and delete reaches the screens
    // through the rows, and the screens hear of it on the main thread.
    DBDatabase::PrivateRecords ownRecords;
    if (!PZPrefs::isLoginValid()) {
        // Found and handled under one lock: a second run finds the tasks moved on, gone or handled.
        HandledOptionalTasks& handled = handledOptionalTasks();
        std::lock_guard<std::mutex> guard(handled.lock);
        // The counter is read once, so the comparison and the stored value agree even if a
        // clean-up raises it in between. In that case this run finishes under the old cycle and
        // the next one clears the set.
        if (const std::uint64_t cycle = choresCycle.load(); handled.cycle != cycle) {
            handled.ids.clear();
            handled.cycle = cycle;
        }
        // `insert().second` is true only the first time an id enters the set. Say task 12 is two
        // periods overdue: the first run moves it on one period, the second run still finds it
        // expired, but 12 is already in the set and it is left alone until the next cycle.
        for (const auto& task : Task::findExpiredOptionalTasks())
            if (handled.ids.insert(task->rowid()).second) task->handleOptionalTask();
    }

    // Contexts are filtered by row id ("0": no context), tags by title ("<": no tag).
    cleanFilter(&PZPrefs::contextNamesToFilter, &PZPrefs::setContextNamesToFilter, "0", [] {
        // Ids are collected as text because the filter stores them as text, and the comparison in
        // `cleanFilter()` is by exact string.
        std::set<std::string> contextIDs;
        for (const auto& context : Context::findAllContexts()) contextIDs.insert(context->rowidString());
        return contextIDs;
    });
    cleanFilter(&PZPrefs::tagNamesToFilter, &PZPrefs::setTagNamesToFilter, "<", [] {
        std::set<std::string> tagTitles;
        for (const auto& tag : Tag::findAllTags()) tagTitles.insert(tag->title());
        return tagTitles;
    });
}

// --- clean-up ------------------------------------------------------------------------------------

void PZPlinkoraSingleton::doCleanup(bool terminating) {
    // The sync stops when the application goes away: on a device without
    // multitasking, and at termination, also after the background's clean-up
    // (which leaves a sync running on a multitasking device).
    auto stopSync = [this] {
        SyncBarController& bar = syncBarController();
        bar.setSleeping(true);
        // An add whose answer does not come within a moment is left: the
        // task stays here, to be sent by the next sync.
        bar.cancelSyncLeaving();
        // A duration of 0 takes the bar down at once, as there may be no time left for an
        // animation.
        if (bar.syncBarUp()) bar.slideDownSyncBar(0);
    };
    // The full clean-up runs once until `cleanUpDone_` is cleared. A termination that follows a
    // clean-up made for the background does just the part left out then, stopping the sync, and
    // does not overwrite the saved screens and quit time.
    if (!cleanUpDone_) {
        ++choresCycle;
        if (PZPrefs::showLocation()) PZLocationManager::sharedLocation().saveToPreferences();
        saveRestoreState();
        setBadge();
        // Set before the sync is stopped: from here on `updateSyncStatus()` takes the bar down
        // instead of raising it, so a late status can't bring it up again.
        setSleeping(true);
        if (!PZDevice::multitaskingIsSupported() || terminating) stopSync();
        // Whole seconds, rounded down. `startupRestoreCold()` compares this with the clock to tell
        // a short absence from a long one.
        PZPrefs::setQuitTime(static_cast<long>(std::floor(platform::Clock::shared().now())));
        PZPrefs::setQuitNormally(true);
        // The settings file is written once (with its sync to disk): the
        // authentication time saves everything set above; the save after it
        // writes only when that did not (a locked application).
        PZLockManager::sharedLockManager().updateForAppExiting();
        PZPrefs::save();
    } else if (terminating) {
        stopSync();
    }
    cleanUpDone_ = true;
}

// --- badge and rating reminder ----------------------------------------------------------------

long PZPlinkoraSingleton::applicationBadgeCount() {
    // Counts by query with the same selection properties a list of that type and group would use,
    // including the subtasks preference.
    auto count = [](std::int32_t listType, std::int32_t groupID) {
        return static_cast<long>(TaskListQuery::numberOfTasksWithSelectionProperties(
            ListSelectionProperties::selectionProperties(listType, groupID, PZPrefs::usingSubtasks())));
    };
    // The preference picks the list that is counted. 0 gives no badge and runs no query; a value
    // without a case of its own falls to the last line.
    switch (PZPrefs::badgeField()) {
        case 0: return 0;
        case 1: return count(101, 0);
        case 2: return count(5, 1);
        case 3: return count(5, 2);
        case 4: return count(12, 0);
        case 5: return count(9, 3);
        case 6: return count(11, 1);
        // The sum of cases 2 and 3: with 3 tasks in one list and 4 in the other the badge shows 7.
        case 7: return count(5, 1) + count(5, 2);
        case 8: return count(100, 1);
        default: return count(0, 0);
    }
}

void PZPlinkoraSingleton::setBadge() { platform::Application::setApplicationIconBadgeNumber(applicationBadgeCount()); }

void PZPlinkoraSingleton::happyUserPrompt() {
    // Exactly 100 launches is not enough, the 101st is the first that can prompt.
    if (PZPrefs::didPromptUserForRating() || PZPrefs::numberOfLaunches() <= kRatingLaunches) return;
    auto first = PZPrefs::firstLaunch();
    double now = platform::Clock::shared().now();
    // An unknown first launch counts as 0 days, so nobody is prompted without a start date.
    // Exactly 30 days, 2,592,000 seconds, gives 30.0 and does not pass the test below either; one
    // second more does.
    double days = first ? (now - first->secondsSince1970) / 86400.0 : 0;
    if (days <= kRatingDays) return;
    // Stored before the notification is scheduled and before the availability check, so the user
    // is asked at most once, and a device without local notifications does not go through this
    // again at each call.
    PZPrefs::setPromptUserForRating();
    if (!PZLocalNotifications::isLocalNotificationServiceAvailable()) return;
    platform::LocalNotification notification;
    notification.fireDate = now + kRatingPromptAfter;
    notification.timeZone = platform::Device::timeZoneIdentifier();
    notification.soundName = "default";
    notification.alertBody =
        PZLocalization::localizedString("Please consider reviewing and rating Plinkora in the iTunes app store");
    notification.alertAction = PZLocalization::localizedString("App Store");
    notification.userInfo = {{"NotificationType", platform::Value("Alert")},
                             {"RateApplication", platform::Value(true)}};
    platform::LocalNotifications::shared().scheduleLocalNotification(notification);
}

// --- tabs ------------------------------------------------------------------------------------------

void PZPlinkoraSingleton::goToTab(int index) {
    if (!tabBarController_) return;
    const auto& tabs = tabBarController_->viewControllers();
    // An index outside the tabs is ignored: with three tabs 0 to 2 are accepted, and the cast
    // below can't see a negative number.
    if (index < 0 || index >= static_cast<int>(tabs.size())) return;
    // Makes the two delegate calls that a tap makes, around the change of index. The answer is not
    // used, but the call matters: on a tablet, going to the tab that is already selected takes its
    // stack back to the root.
    tabBarControllerShouldSelectViewController(*tabBarController_, *tabs[static_cast<std::size_t>(index)]);
    tabBarController_->setSelectedIndex(index);
    tabBarControllerDidSelectViewController(*tabBarController_, *tabs[static_cast<std::size_t>(index)]);
}

bool PZPlinkoraSingleton::tabBarControllerShouldSelectViewController(platform::TabBarController& tbc,
                                                                     platform::ViewController& vc) {
    // Posted before any of the checks, so it also goes out for a tap on the tab that is already
    // up.
    platform::NotificationCenter::defaultCenter().post(NotificationSyncVisible, this);
    if (&vc != tbc.selectedViewController()) return true;
    if (!platform::Device::isPad()) return true;   // the tab bar pops the stack
    // A tap on the selected tab of a tablet takes its stack back to the root.
    if (auto stack = stackOfTab(tbc.selectedIndex())) stack->popToRootViewControllerAnimated(true);
    return false;
}

void PZPlinkoraSingleton::tabBarControllerDidSelectViewController(platform::TabBarController&,
                                                                  platform::ViewController& vc) {
    // The dual view is laid out again when its tab comes up. A tab whose controller is no
    // container is skipped by the cast.
    if (platform::Device::isPad())
        if (auto* container = dynamic_cast<TabletContainer*>(&vc)) container->layoutDualView();
    SyncBarController& bar = syncBarController();
    // There is one sync bar for all tabs. Adding it to the new tab's view takes it out of the one
    // it was in, and its position has to be worked out again for the new view.
    vc.view()->addSubview(bar.view());
    bar.positionSyncBarInView(*vc.view());
}

// The numbering shared with `containerOfTab()`, `doInitialStartup()` and the `goToTab()` callers;
// a tab that moves must move in all of them. The stack can be null when it has not been handed
// over yet.
std::shared_ptr<platform::NavigationController> PZPlinkoraSingleton::stackOfTab(int index) const {
    switch (index) {
        case 0: return taskNavigationController_;
        case 1: return noteBookNavigationController_;
        case 2: return settingsNavigationController_;
        default: return nullptr;
    }
}

// Same numbering as `stackOfTab()`. The pointer does not own the container, so it is for use at
// once, not for keeping.
TabletContainer* PZPlinkoraSingleton::containerOfTab(int index) const {
    switch (index) {
        case 0: return masterTaskViewController_.get();
        case 1: return masterNoteBookViewController_.get();
        case 2: return masterSettingsViewController_.get();
        default: return nullptr;
    }
}

// --- pages, start page and restore -------------------------------------------------------------

namespace {

// Does nothing for a missing stack or one that already shows its root, so callers need no check of
// their own. Not animated, since another screen usually follows directly.
void popToRoot(const std::shared_ptr<platform::NavigationController>& stack) {
    if (stack && stack->viewControllers().size() > 1) stack->popToRootViewControllerAnimated(false);
}

// These types open as a plain list of tasks; in `showPageNamed()` every other type without a
// screen of its own opens as a list of groups.
bool isTaskListPage(std::int32_t listType) {
    return listType == PZListTypeAllTasks || listType == PZListTypeHotlist || listType == PZListTypeStarred;
}

}  // namespace

void PZPlinkoraSingleton::showPageNamed(const std::string& name, bool animated) {
    PZPlinkoraSingleton& self = sharedPZPlinkora();
    // An empty name is what `restore()` passes when no start page is stored: the user then stays
    // on the home screen.
    if (name.empty() || name == "TasksAddTask") return;
    if (name == "NotebookHomePage") {
        self.goToTab(1);
        return;
    }
    if (name == "NotebookAll") {
        self.goToTab(1);
        PZItemDescriptor all = PZItemDescriptor::pzItemDescripterWithType(PZItemKindNotebookPage, PZListTypeAllNotes);
        all.setGroupID(-1);
        // A tablet's list is announced by notification and not pushed here, while a phone shows
        // the list screen itself. The same split returns for task lists below.
        if (platform::Device::isPad())
            ListItemNotifications::post(DisplayNotebookPageList, all);
        else
            NotebookListViewControllerS1::showNotebookListViewControllerWithItemDescripter(all);
        return;
    }
    std::optional<PZItemDescriptor> page;
    for (const PZItemDescriptor& row : FieldNames::listArrayTranslated(false)) {
        if (row.pageName() == name) {
            page = row;
            break;
        }
    }
    // A name that matches no row leaves everything as it is, because the stack is popped only
    // after this point.
    if (!page) return;
    page->setTitle(name);
    popToRoot(self.taskNavigationController_);
    // A row can bring its own screen. Only without one is a screen built from the list type.
    std::shared_ptr<platform::ViewController> screen = page->controller();
    if (!screen) {
        if (isTaskListPage(page->displayListType()))
            screen = TodoListViewController::todoListViewControllerWithItemDescripter(*page);
        else
            screen = GroupListControllerS1::groupListControllerWithItemDescriptor(*page);
    }
    // Asked after the stack went back to its root, so that a screen which is still in use is not
    // shown a second time.
    if (!screen || !UIViewControllerNavigation::viewHasBeenPopped(*screen)) return;
    self.lastTaskControllerPushed_ = screen;
    if (platform::Device::isPad()) {
        // The screen travels in the descriptor's controller. The all-tasks type is the same for
        // every page here and does not say which page was asked for.
        auto shown = PZItemDescriptor::pzItemDescripterWithDisplayListType(PZListTypeAllTasks, 0, std::string());
        shown->setController(screen);
        ListItemNotifications::post(DisplayTaskList, *shown);
    } else if (self.taskNavigationController_) {
        self.taskNavigationController_->pushViewController(screen, animated);
    }
}

void PZPlinkoraSingleton::startupRestoreCold(bool cold) {
    if (modalViewShowing()) return;
    // A warm return restores only after more than 900 seconds away: with a quit time of 10000, a
    // return at 10900 leaves the screens alone and one at 10901 restores. A cold start skips this
    // test.
    if (!cold && !(platform::Clock::shared().now() > static_cast<double>(PZPrefs::quitTime()) + kLongAbsence)) return;
    if (PZPrefs::startPageIsNOTWhereIWas()) {
        goToTab(0);
        AppState::sharedAppState().resetRestore();
        restore();
    } else if (platform::Device::isPad()) {
        restore();
    }
    // A phone's screens replay their own items as they appear, from the tasks home screen on.
}

void PZPlinkoraSingleton::restore() {
    AppState& state = AppState::sharedAppState();
    if (PZPrefs::startPageIsWhereIWas()) {
        auto next = state.lookAtNextRestoreState();
        // While an alarm is being handled nothing is replayed; the end of this method then drops
        // the saved items and clears the mark.
        if (next && !state.handlingLocalNotification()) {
            switch (next->type()) {
                case StateItem::SettingsRoot:
                    // The stack goes back to its root before the tab changes, so the tab comes up
                    // on its root screen and not on an old page. The saved item is not taken here.
                    popToRoot(settingsNavigationController_);
                    goToTab(2);
                    break;
                case StateItem::Notebook:
                    popToRoot(noteBookNavigationController_);
                    goToTab(1);
                    break;
                case StateItem::TasksHome: processGroupRestore(); break;
                // Other items are replayed only on a tablet. A phone reaches its lists from the
                // tasks home item, so an item of another kind at the front is dropped.
                default:
                    if (platform::Device::isPad())
                        processGroupRestore();
                    else
                        state.clearRestore();
                    break;
            }
        }
    } else {
        // Cleared first: the home screen appearing on the tab change finds no restore under way.
        state.clearRestore();
        goToTab(0);
        popToRoot(taskNavigationController_);
        // The tab and its root come first, then the page is pushed on top without animation.
        // Pushes are animated again from the next line on.
        showPageNamed(PZPrefs::startPageName().value_or(""), false);
        state.setShouldAnimateControllerPushes(true);
    }
    if (state.handlingLocalNotification()) {
        // An alarm being handled wins over the saved stack.
        state.setHandlingLocalNotification(false);
        state.clearRestore();
    }
}

void PZPlinkoraSingleton::processGroupRestore() {
    AppState& state = AppState::sharedAppState();
    const bool tablet = platform::Device::isPad();
    popToRoot(taskNavigationController_);
    // Saved phone stacks begin with the home screen, which is already up, so its item is dropped
    // to reach the page above it. On a tablet the first item is used directly.
    if (!tablet) state.popNextRestoreState();   // the tasks home screen's own item
    if (auto item = state.popNextRestoreState()) {
        // The task detail is recognised by its page name before the types are tested, as it opens
        // by row id and not through a list descriptor.
        if (item->pageName() == "TasksTaskDetail") {
            if (tablet && taskNavigationController_) taskNavigationController_->popToRootViewControllerAnimated(false);
            // Read after the pops above, so the detail is opened from the screen that is on top
            // now. It is null without a stack.
            platform::ViewController* top =
                taskNavigationController_ ? taskNavigationController_->topViewController() : nullptr;
            TaskDetailsViewControllerS1::showTaskWithID(item->rowid(), item->displayType(), top);
        } else if (item->type() == StateItem::GroupList || item->type() == StateItem::LocationMap) {
            const std::int32_t listType = item->displayType();
            // Each kind is found again by what identifies it: a map by the location's row id, a
            // tag list by its title (its group is passed as 0), and the others by row id without a
            // title.
            std::optional<PZItemDescriptor> list;
            if (item->type() == StateItem::LocationMap)   // the map opens as the home's row opens it
                list = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, item->rowid(), item->title(),
                                                                        PZListTypeLocation);
            else if (listType == PZListTypeTag)
                list = PZItemDescriptor::pzItemDescripterWithDisplayListType(listType, 0, item->title());
            else
                list = PZItemDescriptor::pzItemDescripterWithDisplayListType(listType, item->rowid(), std::nullopt);
            if (list) {
                // The notebook mark is one bit in the raw type, tested by mask because other bits
                // may be set beside it. It decides which notification a tablet gets and which
                // screen a phone builds.
                const bool notebook = (list->displayListTypeRaw() & PZListTypeNotebookFlag) != 0;
                if (tablet) {
                    ListItemNotifications::post(notebook ? DisplayNotebookPageList : DisplayTaskList, *list);
                } else if (taskNavigationController_) {
                    std::shared_ptr<platform::ViewController> screen;
                    if (notebook)
                        screen = NotebookListViewControllerS1::notebookListViewControllerWithItemDescripter(*list);
                    else if (list->type() == PZItemKindMore)
                        screen = GroupListControllerS1::groupListControllerWithItemDescriptor(*list);
                    else
                        screen = TodoListViewController::todoListViewControllerWithItemDescripter(*list);
                    taskNavigationController_->pushViewController(screen, false);
                }
            }
        } else if (item->pageName() && !item->pageName()->empty()) {
            // What is neither a task detail, a group list nor a map is opened by name, the same
            // way as a start page. Items without a name are passed over.
            showPageNamed(*item->pageName(), false);
        }
    }
    // Called on every path, also when no item was left, so that the state does not go on counting
    // a restore as under way.
    state.finishedRestoringView();
}

void PZPlinkoraSingleton::saveRestoreState() {
    AppState& state = AppState::sharedAppState();
    if (PZPrefs::startPageIsNOTWhereIWas()) {
        // Writes an empty state instead of merely skipping the save, so that screens saved under
        // an earlier setting are not replayed later.
        state.saveEmptyState();
        return;
    }
    // Without a tab bar or a stack for the tab, the state saved earlier stays as it was.
    if (!tabBarController_) return;
    const int tab = tabBarController_->selectedIndex();
    auto stack = stackOfTab(tab);
    if (!stack) return;
    // On a tablet the detail side is not part of the tab's stack and is saved separately; a phone
    // passes null.
    TabletContainer* container = platform::Device::isPad() ? containerOfTab(tab) : nullptr;
    state.saveState(stack->viewControllers(), container ? container->currentDetailViewController() : nullptr);
}

void PZPlinkoraSingleton::showTaskWithPZID(std::uint32_t pzid) {
    // The task is only remembered here; `showPendingTask()` opens it later. When it is not found,
    // an alert is shown and a task remembered before stays pending.
    if (auto task = Task::findTaskWithPZID(pzid)) {
        taskToShow_ = std::move(task);
        return;
    }
    auto alert = platform::AlertView::create(
        PZLocalization::localizedString("Sync Needed"),
        PZLocalization::localizedString("Unable to view task because it has not been synced yet.  Please sync with Plinkora."),
        this, PZLocalization::localizedString("OK"), std::vector<std::string>{});
    alert->show();
}

// Replaces whatever was pending. If no task has this row id, nothing is pending afterwards and
// `showPendingTask()` returns without effect.
void PZPlinkoraSingleton::showTaskWithID(std::uint32_t rowid) { taskToShow_ = Task::findObjectWithID(rowid); }

void PZPlinkoraSingleton::showPendingTask() {
    if (!taskToShow_) return;
    TaskDetailsViewControllerS1::showTaskWithID(static_cast<std::int32_t>(taskToShow_->rowid()), 0, nullptr);
    // Cleared once shown, so a second call does not open the same task again.
    taskToShow_.reset();
    AppState::sharedAppState().setShouldAnimateControllerPushes(true);
}

void PZPlinkoraSingleton::showLocationList(std::int32_t locationID) {
    if (locationID == 0) return;
    // The index is set directly: on a tablet `goToTab()` would also pop the stack with animation
    // if this tab were already up, and the stack is popped below without one.
    if (tabBarController_) tabBarController_->setSelectedIndex(0);
    PZItemDescriptor list = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, locationID, std::string());
    list.setDisplayListType(PZListTypeLocation);
    auto screen = TodoListViewController::todoListViewControllerWithItemDescripter(list);
    if (!screen || !taskNavigationController_) return;
    // Popped only once the new screen exists, so a list that can't be built leaves the open
    // screens in place.
    popToRoot(taskNavigationController_);
    taskNavigationController_->pushViewController(screen, true);
}

void PZPlinkoraSingleton::showTodoListSortedByDistance() {
    // This changes the stored sort preference, so the order stays after the list is left.
    PZPrefs::setSortFieldFirst(16);   // distance
    if (tabBarController_) tabBarController_->setSelectedIndex(0);
    PZItemDescriptor all = PZItemDescriptor::pzItemDescripterWithTypeRowID(PZItemKindList, 0, std::nullopt,
                                                                           PZListTypeAllTasks);
    if (platform::Device::isPad()) {
        // As every tablet list: the tasks container shows it.
        ListItemNotifications::post(DisplayTaskList, all);
        return;
    }
    auto home = rootViewController();
    if (!home || !taskNavigationController_) return;
    // The whole stack is replaced by home and the new list, so Back leads to the home screen
    // whatever was open before.
    taskNavigationController_->setViewControllers({home, std::make_shared<TodoListViewController>(all)}, true);
}

// --- popovers ---------------------------------------------------------------------------------

bool PZPlinkoraSingleton::popoverWithContentViewController(std::shared_ptr<platform::ViewController> content,
                                                           platform::PopoverControllerDelegate* delegate) {
    // One popover at a time: the old one goes first, without animation, and its delegate is
    // forgotten before the new one is recorded.
    if (popover_) dismissPopoverAnimated(false);
    popover_ = std::make_shared<platform::PopoverController>(std::move(content));
    popoverDelegate_ = delegate;
    // The popover reports to this object, which passes the calls on to the given delegate. That
    // one is looked up for each call, so an owner that has gone is simply not told.
    popover_->setDelegate(this);
    return popover_ != nullptr;
}

void PZPlinkoraSingleton::presentPopoverFromRect(const platform::Rect& rect, platform::View* inView,
                                                 unsigned arrowDirections, bool animated) {
    // The four values are kept for `redisplayPopover()`, which presents the popover again after a
    // rotation with the same arguments.
    popoverRect_ = rect;
    // The view is not kept alive by this: the popover may outlast it. A view that no shared
    // pointer owns yields an empty reference.
    popoverView_ = inView ? std::static_pointer_cast<platform::View>(inView->weak_from_this().lock())
                          : std::shared_ptr<platform::View>();
    popoverArrowDirection_ = arrowDirections;
    popoverAnimated_ = animated;
    if (popover_) popover_->presentPopoverFromRect(rect, inView, arrowDirections, animated);
}

bool PZPlinkoraSingleton::dismissPopoverAnimated(bool animated) {
    if (!popover_) return false;
    // Emptied before the dismissal, so a call that comes in meanwhile finds no popover and can't
    // dismiss it twice. The local reference keeps the object alive until its delegate is cleared.
    auto shown = std::move(popover_);   // leaves popover_ empty
    popoverDelegate_ = nullptr;
    // Dismissed in code: the popover tells its delegate nothing.
    shown->dismissPopoverAnimated(animated);
    shown->setDelegate(nullptr);
    return true;
}

void PZPlinkoraSingleton::redisplayPopover() {
    if (!popover_) return;
    // The view may be gone by now, in which case null is passed with the remembered rectangle.
    auto view = popoverView_.lock();
    popover_->presentPopoverFromRect(popoverRect_, view.get(), popoverArrowDirection_, popoverAnimated_);
}

void PZPlinkoraSingleton::updatePopoverSize(const platform::Notification& notification) {
    auto entry = notification.userInfo.find(kRectKey);
    if (entry == notification.userInfo.end() || !popover_) return;
    platform::Rect rect = platform::rectFromValue(entry->second);
    // Only the height is limited. With a screen height of 1024 a request for 1000 becomes 924, and
    // one for 500 stays 500.
    double limit = static_cast<double>(PZDevice::verticalScreenDimension()) - kPopoverScreenMargin;
    popover_->setPopoverContentSize(platform::Size{rect.width(), std::min(rect.height(), limit)});
}

// The polite way, used for the dismiss and passcode notifications: the popover goes only if its
// delegate takes part in the question and agrees. With no delegate it stays and the answer is
// false, unlike `dismissPopoverAnimated()`, which asks nobody.
bool PZPlinkoraSingleton::dismissPopover() {
    auto delegate = popoverDelegate_.lock();
    if (!popover_ || !delegate || !delegate->respondsToShouldDismissPopover()) return false;
    if (!delegate->popoverControllerShouldDismissPopover(*popover_)) return false;
    // No animation while a saved stack is replayed.
    return dismissPopoverAnimated(AppState::sharedAppState().shouldAnimateControllerPushes());
}

bool PZPlinkoraSingleton::popoverControllerShouldDismissPopover(platform::PopoverController& pc) {
    // A delegate that does not ask answers YES (the default).
    auto delegate = popoverDelegate_.lock();
    return delegate ? delegate->popoverControllerShouldDismissPopover(pc) : true;
}

void PZPlinkoraSingleton::popoverControllerDidDismissPopover(platform::PopoverController& pc) {
    // Told first, while the popover and its delegate are still recorded here.
    if (auto delegate = popoverDelegate_.lock()) delegate->popoverControllerDidDismissPopover(pc);
    if (popover_.get() == &pc) popover_->setDelegate(nullptr);
    popover_.reset();
    popoverDelegate_ = nullptr;
}

// --- sync glue ---------------------------------------------------------------------------------

void PZPlinkoraSingleton::updateSyncStatus(const std::optional<std::string>& status) {
    SyncBarController& bar = syncBarController();
    // While sleeping no bar is raised and no timer set, so a sync that ends in this time does not
    // reach `removeSyncStatus()` from here.
    if (isSleeping()) {
        if (bar.syncBarUp()) bar.slideDownSyncBar(0);
        return;
    }
    // A status means the sync is running: the first one raises the bar, later ones only change it.
    // An empty status means the sync has ended and goes on to the lines below.
    if (status) {
        if (bar.syncBarUp())
            bar.update(platform::Value(*status));
        else
            bar.slideUpSyncBar(kStatusSlideUp, status);
        return;
    }
    // The bar is filled and stays for 1 second before it slides down. The timer is set even if no
    // bar was up, because `removeSyncStatus()` also announces the end of the sync.
    if (bar.syncBarUp()) bar.update(platform::Value("100"));
    platform::RunLoop::main().scheduleTimer(
        kRemoveStatusAfter, false, [](platform::Timer&) { sharedPZPlinkora().removeSyncStatus(); });
}

void PZPlinkoraSingleton::removeSyncStatus() {
    SyncBarController& bar = syncBarController();
    if (bar.syncBarUp()) bar.slideDownSyncBar(kStatusSlideDown);
    // Posted whether or not a bar had to be taken down. The caching that follows is also the first
    // one after a launch that began with a sync.
    platform::NotificationCenter::defaultCenter().post(NotificationSyncDone, this);
    Task::startCachingTasks();
}

void PZPlinkoraSingleton::postSyncDoneNotification(const std::optional<platform::Dictionary>& userInfo) {
    // The notification waits until the run loop is idle, but the local notifications are updated
    // before this method returns, so observers hear of the sync after that. Missing details become
    // an empty dictionary.
    platform::NotificationQueue::defaultQueue().enqueueWhenIdle(
        platform::Notification{NotificationSyncDone, this, userInfo.value_or(platform::Dictionary())}, true);
    PZLocalNotifications::updateAllLocalNotifications();
}

void PZPlinkoraSingleton::syncDoneNotification() { PZLocalNotifications::updateAllLocalNotifications(); }

void PZPlinkoraSingleton::sendAppStatistics() { PZAppStatistics::sendStatistics(); }

void PZPlinkoraSingleton::importNewReminders() {
    // The shared object can be null, and then nothing is imported. It is started before its store
    // is read again.
    if (PZEventKit* reminders = PZEventKit::sharedObject()) {
        reminders->startUp();
        reminders->rereadEventStore();
    }
}
