#include "app/PZPlinkoraSingleton.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

#include "app/AppState.hpp"
#include "app/PZDevice.hpp"
#include "app/PZLocalization.hpp"
#include "app/PZPrefs.hpp"
#include "lists/ListSelectionProperties.hpp"
#include "lists/TaskListQuery.hpp"
#include "platform/Clock.hpp"
#include "platform/Device.hpp"
#include "platform/LocalNotifications.hpp"
#include "platform/NavigationController.hpp"
#include "platform/RemoteNotifications.hpp"
#include "platform/TabBarController.hpp"
#include "platform/Thread.hpp"
#include "platform/Window.hpp"
#include "services/PZLocalNotifications.hpp"
#include "store/Context.hpp"
#include "store/Tag.hpp"
#include "store/Task.hpp"
#include "store/TextTools.hpp"
#include "sync/Network.hpp"
#include "sync/PZAppStatistics.hpp"
#include "sync/SyncBarController.hpp"

namespace {

constexpr double kStatusSlideUp = 0.30000001;   // as the single-precision 0.3 reads
constexpr double kStatusSlideDown = 0.5;
constexpr double kRemoveStatusAfter = 1.0;
constexpr double kPopoverScreenMargin = 100;
constexpr const char* kRectKey = "CGRect";

constexpr double kWakeCacheAfter = 1.0;
constexpr double kWakeSyncAfter = 3.0;
constexpr double kRatingPromptAfter = 2.0;
constexpr long kRatingLaunches = 100;       // more activations than this
constexpr double kRatingDays = 30;          // and more days than this since the first
constexpr unsigned kRemoteNotificationTypes = platform::RemoteNotifications::kTypeBadge |
                                              platform::RemoteNotifications::kTypeSound |
                                              platform::RemoteNotifications::kTypeAlert;

// Expired optional tasks are handled by one chores run at a time.
std::mutex& optionalTasksLock() {
    static std::mutex* lock = new std::mutex();   // never destroyed: a chores run may outlive statics
    return *lock;
}

// Rewrites a filter list (when it holds entries) with the entries that
// survive: trimmed, not empty, and either `none` or one of `existing`; in
// their order.
void cleanFilter(std::vector<std::string> (*read)(), void (*write)(const std::vector<std::string>&),
                 const char* none, const std::set<std::string>& existing) {
    std::vector<std::string> entries = read();
    if (entries.empty()) return;
    std::vector<std::string> kept;
    for (const std::string& entry : entries) {
        std::string trimmed = texttools::trimWhitespace(entry);
        if (!trimmed.empty() && (trimmed == none || existing.count(trimmed) > 0)) kept.push_back(std::move(trimmed));
    }
    write(kept);
}

}  // namespace

PZPlinkoraSingleton& PZPlinkoraSingleton::sharedPZPlinkora() {
    static PZPlinkoraSingleton* shared = new PZPlinkoraSingleton();   // never destroyed
    return *shared;
}

PZPlinkoraSingleton::PZPlinkoraSingleton() { registerHandlers(); }

void PZPlinkoraSingleton::registerHandlers() {
    auto& center = platform::NotificationCenter::defaultCenter();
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
    if (popover_) popover_->setDelegate(nullptr);
    popover_.reset();
    popoverDelegate_ = nullptr;
    popoverRect_ = platform::Rect();
    popoverView_.reset();
    popoverArrowDirection_ = 0;
    popoverAnimated_ = false;
    settingsNavigationController_.reset();
    taskNavigationController_.reset();
    noteBookNavigationController_.reset();
    tabBarController_.reset();
    sleeping_ = false;
    cleanUpDone_ = false;
    startupTimer_.reset();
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

// --- start-up ------------------------------------------------------------------------------

void PZPlinkoraSingleton::doInitialStartup() {
    if (!PZPrefs::isLoginValid()) {
        // No account on this device: nothing syncs by itself.
        PZPrefs::setStartupSyncType(1);
        PZPrefs::setSyncOnEditType(true);
    }
    PZPrefs::registerDefaults();
    if (PZPrefs::returnVisitor()) {
        if (!PZPrefs::version217FullSync()) {
            PZPrefs::setLastFolderEdit(0);   // the folders are fetched again at the next full sync
            PZPrefs::setVersion217FullSync(true);
        }
    } else {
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

    int tab = 0;
    if (PZPrefs::startPageIsWhereIWas()) {
        if (auto next = AppState::sharedAppState().lookAtNextRestoreState()) {
            if (next->type() == StateItem::SettingsRoot) {
                tab = 2;
            } else if (next->type() == StateItem::Notebook) {
                tab = 1;
            } else if (next->type() == StateItem::GroupList && platform::Device::isPad() &&
                       (next->pageName() == "NotebookFolderList" || next->pageName() == "NotebookRecentList")) {
                tab = 1;
            }
        }
    } else if (PZPrefs::startPageIsNotebookHome()) {
        tab = 1;
    } else if (!platform::Device::isPad()) {
        AppState::sharedAppState().setShouldAnimateControllerPushes(!PZPrefs::startPageIsHome());
    }
    sharedPZPlinkora().goToTab(tab);
}

void PZPlinkoraSingleton::doStartup() {
    if (PZPrefs::isLoginValid() && (PZPrefs::alertType() == 2 || PZPrefs::remoteBadges()))
        registerForRemoteNotifications();
    else if (PZPrefs::alertType() == 1)
        PZLocalNotifications::updateAllLocalNotifications();

    if (PZPrefs::locationInsideRadius() == 0)
        PZPrefs::setLocationInsideRadius(PZLocalization::usesMetricSystem() ? 1000 : 1609);

    auto& loop = platform::RunLoop::main();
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
    if (!PZPrefs::isLoginValid()) {
        // Found and handled under one lock: a second run finds the tasks already moved on or gone.
        std::lock_guard<std::mutex> guard(optionalTasksLock());
        for (const auto& task : Task::findExpiredOptionalTasks()) task->handleOptionalTask();
    }

    // Contexts are filtered by row id ("0": no context), tags by title ("<": no tag).
    std::set<std::string> contextIDs;
    for (const auto& context : Context::findAllContexts()) contextIDs.insert(context->rowidString());
    cleanFilter(&PZPrefs::contextNamesToFilter, &PZPrefs::setContextNamesToFilter, "0", contextIDs);

    std::set<std::string> tagTitles;
    for (const auto& tag : Tag::findAllTags()) tagTitles.insert(tag->title());
    cleanFilter(&PZPrefs::tagNamesToFilter, &PZPrefs::setTagNamesToFilter, "<", tagTitles);
}

// --- clean-up ------------------------------------------------------------------------------------

void PZPlinkoraSingleton::doCleanup(bool terminating) {
    if (!cleanUpDone_) {
        saveRestoreState();
        PZPrefs::save();
        setBadge();
        setSleeping(true);
        if (!PZDevice::multitaskingIsSupported() || terminating) {
            SyncBarController& bar = syncBarController();
            bar.setSleeping(true);
            bar.cancelSync();
            if (bar.syncBarUp()) bar.slideDownSyncBar(0);
        }
        PZPrefs::setQuitTime(static_cast<long>(std::floor(platform::Clock::shared().now())));
        PZPrefs::setQuitNormally(true);
        PZPrefs::save();
    }
    cleanUpDone_ = true;
}

// --- badge and rating reminder ----------------------------------------------------------------

long PZPlinkoraSingleton::applicationBadgeCount() {
    auto count = [](std::int32_t listType, std::int32_t groupID) {
        return static_cast<long>(TaskListQuery::numberOfTasksWithSelectionProperties(
            ListSelectionProperties::selectionProperties(listType, groupID, PZPrefs::usingSubtasks())));
    };
    switch (PZPrefs::badgeField()) {
        case 0: return 0;
        case 1: return count(101, 0);
        case 2: return count(5, 1);
        case 3: return count(5, 2);
        case 4: return count(12, 0);
        case 5: return count(9, 3);
        case 6: return count(11, 1);
        case 7: return count(5, 1) + count(5, 2);
        case 8: return count(100, 1);
        default: return count(0, 0);
    }
}

void PZPlinkoraSingleton::setBadge() { platform::Application::setApplicationIconBadgeNumber(applicationBadgeCount()); }

void PZPlinkoraSingleton::happyUserPrompt() {
    if (PZPrefs::didPromptUserForRating() || PZPrefs::numberOfLaunches() <= kRatingLaunches) return;
    auto first = PZPrefs::firstLaunch();
    double now = platform::Clock::shared().now();
    double days = first ? (now - first->secondsSince1970) / 86400.0 : 0;
    if (days <= kRatingDays) return;
    PZPrefs::setPromptUserForRating();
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

bool PZPlinkoraSingleton::tabBarControllerShouldSelectViewController(platform::TabBarController& tbc,
                                                                     platform::ViewController& vc) {
    platform::NotificationCenter::defaultCenter().post(NotificationSyncVisible, this);
    if (&vc != tbc.selectedViewController()) return true;
    if (!platform::Device::isPad()) return true;   // the tab bar pops the stack
    // A tap on the selected tab of a tablet takes its stack back to the root.
    std::shared_ptr<platform::NavigationController> stack;
    switch (tbc.selectedIndex()) {
        case 0: stack = taskNavigationController_; break;
        case 1: stack = noteBookNavigationController_; break;
        case 2: stack = settingsNavigationController_; break;
        default: break;
    }
    if (stack) stack->popToRootViewControllerAnimated(true);
    return false;
}

void PZPlinkoraSingleton::tabBarControllerDidSelectViewController(platform::TabBarController&,
                                                                  platform::ViewController& vc) {
    SyncBarController& bar = syncBarController();
    vc.view()->addSubview(bar.view());
    bar.positionSyncBarInView(*vc.view());
}

void PZPlinkoraSingleton::saveRestoreState() {
    AppState& state = AppState::sharedAppState();
    if (PZPrefs::startPageIsNOTWhereIWas()) {
        state.saveEmptyState();
        return;
    }
    if (!tabBarController_) return;
    std::shared_ptr<platform::NavigationController> stack;
    switch (tabBarController_->selectedIndex()) {
        case 0: stack = taskNavigationController_; break;
        case 1: stack = noteBookNavigationController_; break;
        case 2: stack = settingsNavigationController_; break;
        default: return;
    }
    if (stack) state.saveState(stack->viewControllers(), nullptr);
}

void PZPlinkoraSingleton::goToTab(int index) {
    if (!tabBarController_) return;
    const auto& tabs = tabBarController_->viewControllers();
    if (index < 0 || index >= static_cast<int>(tabs.size())) return;
    tabBarControllerShouldSelectViewController(*tabBarController_, *tabs[static_cast<std::size_t>(index)]);
    tabBarController_->setSelectedIndex(index);
    tabBarControllerDidSelectViewController(*tabBarController_, *tabs[static_cast<std::size_t>(index)]);
}

// --- popovers ---------------------------------------------------------------------------------

bool PZPlinkoraSingleton::popoverWithContentViewController(std::shared_ptr<platform::ViewController> content,
                                                           platform::PopoverControllerDelegate* delegate) {
    if (popover_) dismissPopoverAnimated(false);
    popover_ = std::make_shared<platform::PopoverController>(std::move(content));
    popoverDelegate_ = delegate;
    popover_->setDelegate(this);
    return popover_ != nullptr;
}

void PZPlinkoraSingleton::presentPopoverFromRect(const platform::Rect& rect, platform::View* inView,
                                                 unsigned arrowDirections, bool animated) {
    popoverRect_ = rect;
    popoverView_ = inView ? std::static_pointer_cast<platform::View>(inView->weak_from_this().lock())
                          : std::shared_ptr<platform::View>();
    popoverArrowDirection_ = arrowDirections;
    popoverAnimated_ = animated;
    if (popover_) popover_->presentPopoverFromRect(rect, inView, arrowDirections, animated);
}

bool PZPlinkoraSingleton::dismissPopoverAnimated(bool animated) {
    if (!popover_) return false;
    auto shown = std::move(popover_);   // leaves popover_ empty
    popoverDelegate_ = nullptr;
    // Dismissed in code: the popover tells its delegate nothing.
    shown->dismissPopoverAnimated(animated);
    shown->setDelegate(nullptr);
    return true;
}

void PZPlinkoraSingleton::redisplayPopover() {
    if (!popover_) return;
    auto view = popoverView_.lock();
    popover_->presentPopoverFromRect(popoverRect_, view.get(), popoverArrowDirection_, popoverAnimated_);
}

void PZPlinkoraSingleton::updatePopoverSize(const platform::Notification& notification) {
    auto entry = notification.userInfo.find(kRectKey);
    if (entry == notification.userInfo.end() || !popover_) return;
    platform::Rect rect = platform::rectFromValue(entry->second);
    double limit = static_cast<double>(PZDevice::verticalScreenDimension()) - kPopoverScreenMargin;
    popover_->setPopoverContentSize(platform::Size{rect.width(), std::min(rect.height(), limit)});
}

bool PZPlinkoraSingleton::dismissPopover() {
    if (!popover_ || !popoverDelegate_ || !popoverDelegate_->respondsToShouldDismissPopover()) return false;
    if (!popoverDelegate_->popoverControllerShouldDismissPopover(*popover_)) return false;
    // No animation while a saved stack is replayed.
    return dismissPopoverAnimated(AppState::sharedAppState().shouldAnimateControllerPushes());
}

bool PZPlinkoraSingleton::popoverControllerShouldDismissPopover(platform::PopoverController& pc) {
    // A delegate that does not ask answers YES (the default).
    return popoverDelegate_ ? popoverDelegate_->popoverControllerShouldDismissPopover(pc) : true;
}

void PZPlinkoraSingleton::popoverControllerDidDismissPopover(platform::PopoverController& pc) {
    if (popoverDelegate_) popoverDelegate_->popoverControllerDidDismissPopover(pc);
    if (popover_.get() == &pc) popover_->setDelegate(nullptr);
    popover_.reset();
    popoverDelegate_ = nullptr;
}

// --- sync glue ---------------------------------------------------------------------------------

void PZPlinkoraSingleton::updateSyncStatus(const std::optional<std::string>& status) {
    SyncBarController& bar = syncBarController();
    if (isSleeping()) {
        if (bar.syncBarUp()) bar.slideDownSyncBar(0);
        return;
    }
    if (status) {
        if (bar.syncBarUp())
            bar.update(platform::Value(*status));
        else
            bar.slideUpSyncBar(kStatusSlideUp, status);
        return;
    }
    if (bar.syncBarUp()) bar.update(platform::Value("100"));
    platform::RunLoop::main().scheduleTimer(
        kRemoveStatusAfter, false, [](platform::Timer&) { sharedPZPlinkora().removeSyncStatus(); });
}

void PZPlinkoraSingleton::removeSyncStatus() {
    SyncBarController& bar = syncBarController();
    if (bar.syncBarUp()) bar.slideDownSyncBar(kStatusSlideDown);
    platform::NotificationCenter::defaultCenter().post(NotificationSyncDone, this);
    Task::startCachingTasks();
}

void PZPlinkoraSingleton::postSyncDoneNotification(const std::optional<platform::Dictionary>& userInfo) {
    platform::NotificationQueue::defaultQueue().enqueueWhenIdle(
        platform::Notification{NotificationSyncDone, this, userInfo.value_or(platform::Dictionary())}, true);
    PZLocalNotifications::updateAllLocalNotifications();
}

void PZPlinkoraSingleton::syncDoneNotification() { PZLocalNotifications::updateAllLocalNotifications(); }

void PZPlinkoraSingleton::sendAppStatistics() { PZAppStatistics::sendStatistics(); }
