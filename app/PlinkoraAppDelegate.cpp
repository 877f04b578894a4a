/*
 * Turns the platform's launch, activation, background and quit events into ordered calls on the
 * shared coordinator, the preferences, the passcode lock, the record store and the sync bar. A
 * launch hands the controllers to the coordinator, settles the account of the records and shows
 * the window; start-up then runs at once, or waits under a lock for the passcode notice that leads
 * to authenticationFinished. Links and pushes end at a task on tab 0, while local notifications go
 * on to the coordinator. The flags for sleeping, cold start, restoring and waiting carry state
 * from one event to the next.
 */
#include "app/PlinkoraAppDelegate.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include "navigation/AppState.hpp"
#include "app/MasterViewController.hpp"
#include "app/PZIncomingLink.hpp"
#include "app/PZLockManager.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Clock.hpp"
#include "platform/Device.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/RunLoop.hpp"
#include "screens/editing/AddTaskController.hpp"
#include "screens/editing/QuickAddTask.hpp"
#include "screens/notebook_settings/MasterSettingsViewController.hpp"
#include "screens/notebook_settings/settings/PurgeDataController.hpp"
#include "screens/tasklists/RootViewController.hpp"
#include "services/DefaultGroupReset.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "services/PZLocalNotifications.hpp"
#include "services/PZLocationManager.hpp"
#include "services/PZSoundManager.hpp"
#include "shell/ErrorLogger.hpp"
#include "shell/FileLoggerBase.hpp"
#include "shell/HeldEvents.hpp"
#include "shell/PZDevice.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "shell/PrefsAutosave.hpp"
#include "store/AccountLink.hpp"
#include "store/PlinkoraDB.hpp"
#include "store/Tag.hpp"
#include "store/Task.hpp"
#include "sync/SyncBarController.hpp"
#include "sync/SyncButtonController.hpp"
#include "ui/PZStyle.hpp"
#include "ui/UIViewControllerNavigation.hpp"

namespace {

PZPlinkoraSingleton& coordinator() { return PZPlinkoraSingleton::sharedPZPlinkora(); }
// A launch that opens a task: from the task's alarm, or from a push naming it.
bool launchOpensATask(const std::optional<platform::LaunchOptions>& options) {
    if (!options) return false;
    if (options->localNotification && PZLocalNotifications::isLocalNotificationServiceAvailable()) {
        const platform::Value info(options->localNotification->userInfo);
        // The same type and range tests as in handleLocalNotification, so a location alert or an
        // alert that names no task does not count as opening one.
        const std::int64_t taskID = info[PZLocalNotifications::kTaskID].integerValue();
        if (info[PZLocalNotifications::kNotificationType].stringValue() == PZLocalNotifications::kTypeAlert &&
            taskID >= 1 && taskID <= INT32_MAX)
            return true;
    }
    // The same test as the push branch of startPage: the two must agree, or the saved stack would
    // be held back for a task that is never opened.
    return options->remoteNotification &&
           PZIncomingLink::idValue(platform::Value(*options->remoteNotification)["plinkora"]) > 0;
}

}  // namespace

PlinkoraAppDelegate::PlinkoraAppDelegate() {
    PZPrefs::convertToNewDisplayOrderPreference();
    // Registered first, since the load on the next line asks for the file by its name.
    registerInterfaceFiles();
    platform::InterfaceFile::load("MainWindow", this);
}

PlinkoraAppDelegate::~PlinkoraAppDelegate() {
    // The observers' handlers and the alerts refer to this object by plain pointer, so both have
    // to let go of it before it is gone.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    platform::AlertView::forgetDelegate(this);
    // The tab bar is shared and can outlive this object; a delegate that someone else has set
    // since is left in place.
    if (tabBarController_ && tabBarController_->delegate() == this) tabBarController_->setDelegate(nullptr);
}

SyncBarController& PlinkoraAppDelegate::syncBarController() const { return SyncBarController::sharedController(); }

// ---- launch ---------------------------------------------------------------------------------------

void PlinkoraAppDelegate::settleAccountAtLaunch() {
    // Done before the test for an open store, so it happens even when the records cannot be
    // reached.
    PZPrefs::forgetSecretsOfNoLogin();
    if (!PlinkoraDB::sharedDB().isOpen()) return;
    const std::string userid = PZPrefs::isLoginValid() ? PZPrefs::loginUserid().value_or("") : "";
    // A failure is only logged and the launch goes on.
    if (platform::Error reason; !AccountLink::settle(userid, PZPrefs::loginEmail().value_or(""), reason))
        ErrorLogger::sharedErrorLogger().log("The account of the records could not be settled at the launch: " +
                                             reason.localizedDescription());
}

bool PlinkoraAppDelegate::applicationDidFinishLaunchingWithOptions(
    const std::optional<platform::LaunchOptions>& options) {
    UIViewControllerNavigation::hijack();
    // Set before anything can finish an authentication: authenticationFinished passes the flag on
    // and then clears it.
    coldStart_ = true;
    PZPlinkoraSingleton& c = coordinator();
    // The coordinator gets its controllers before the steps below that work through it, such as
    // authenticate, which asks it for the root view controller.
    c.setTabBarController(tabBarController_);
    c.setTaskNavigationController(navigationController_);
    c.setNoteBookNavigationController(noteBookNavigationController_);
    c.setSettingsNavigationController(settingsNavigationController_);
    c.setMasterTaskViewController(masterViewController_);
    c.setMasterNoteBookViewController(masterNoteBookViewController_);
    c.setMasterSettingsViewController(masterSettingsViewController_);
    // The shared sync button lives on the settings stack's bar: made now that
    // the stack exists, before any sync can start or end.
    SyncButtonController::sharedObject();
    PZStyle::pzStyle().setBarColors();
    AppState::sharedAppState().setShouldAnimateControllerPushes(false);
    FileLogger::sharedFileLogger();
    sleeping_ = false;
    c.setCleanUpDone(false);
    restoringState_ = true;
    // The result is dropped: the call is here so that the shared store exists before the steps
    // that use records.
    PlinkoraDB::sharedDB();
    Tag::syncOnNextIdle();
    setupTabBar();
    PZPlinkoraSingleton::doInitialStartup();
    // A deleted group stops being the default of new tasks, whoever deleted it.
    DefaultGroupReset::startObserving();
    // A setting changed from now on is on disk within seconds, not only at the quit.
    PrefsAutosave::start();
    // Before any sync.
    settleAccountAtLaunch();
    // Only a radius of exactly 1000 is replaced. The new value no longer matches the test, so
    // later launches leave it alone, as they do any other radius.
    if (PZPrefs::locationInsideRadius() == 1000 && !PZLocalization::usesMetricSystem())
        PZPrefs::setLocationInsideRadius(1609);
    PZPrefs::convertToNewStartPagePreference();
    if (platform::Device::isPad()) PZPrefs::upgradeStartPageForiPad();
    // (On a tablet the containers hold their stacks' views from their own loading on.)
    if (platform::ViewController* selected = tabBarController_->selectedViewController()) {
        // The bar is placed in the view of the selected tab; with no tab selected it is not added
        // here.
        syncBarController().positionSyncBarInView(*selected->view());
        selected->view()->addSubview(syncBarController().view());
    }
    // The task a launch opens wins over the saved stack: marked before the
    // tasks home screen appears with the window and starts replaying it.
    if (launchOpensATask(options)) AppState::sharedAppState().setHandlingLocalNotification(true);
    window_->setRootViewController(tabBarController_);
    window_->makeKeyAndVisible();
    platform::Application::registerWindow(window_);
    // A container that the interface file did not supply is null and skipped. The layout runs once
    // the window has its root and is visible.
    for (TabletContainer* container : {static_cast<TabletContainer*>(masterViewController_.get()),
                                       static_cast<TabletContainer*>(masterNoteBookViewController_.get()),
                                       static_cast<TabletContainer*>(masterSettingsViewController_.get())})
        if (container) container->layoutDualView();
    authenticate();
    // The platform's region and significant-change monitoring goes with the
    // process that started it: location alerts that are on are armed again
    // now, not only when the application next leaves.
    if (PZPrefs::showLocation() && PZPrefs::shouldGenerateLocationAlerts())
        PZLocationManager::sharedLocation().enableBackgroundLocationNotifications(true);
    PZPlinkoraSingleton::startPage(options);
    c.setSleeping(false);
    syncBarController().setSleeping(false);
    // Under a lock doStartup is put off until the passcode notice arrives; without one it runs
    // here.
    if (PZLockManager::sharedLockManager().isAppLocked())
        observeAuthentication();
    else
        c.doStartup();
    Task::createTableIndexes();
    restoringState_ = false;
    observeLocale();
    PZSoundManager::sharedPZSoundManager().load();
    // Called under a lock too. On a tablet authenticationFinished calls it once more after the
    // passcode, with the cold start flag still set for the first one.
    c.startupRestoreCold(coldStart_);
    // Both timers fire once, after the launch has returned. They capture nothing and fetch the
    // coordinator when they run, so they do not depend on this object.
    platform::RunLoop::main().scheduleTimer(4.0, false, [](platform::Timer&) { coordinator().sendAppStatistics(); });
    platform::RunLoop::main().scheduleTimer(3.0, false, [](platform::Timer&) { coordinator().importNewReminders(); });
    // A purge confirmed before the last run ended and never done says so.
    PurgeDataController::reportPurgeLeftUndone();
    return true;
}

void PlinkoraAppDelegate::authenticate() {
    // Raised before the lock is asked: if the success notice comes during the call,
    // authenticationFinished must already find the flag set or it would skip the start-up.
    waitingForAuthentication_ = true;
    PZLockManager::sharedLockManager().authenticateForDelegate(coordinator().rootViewController().get(), nullptr,
                                                               false, false);
}

void PlinkoraAppDelegate::observeAuthentication() {
    auto& center = platform::NotificationCenter::defaultCenter();
    // Removing first keeps a single handler however often this is called; two would run
    // authenticationFinished twice for one notice.
    center.removeObserver(this, PZPasscodeAuthenticationSuccededNotification);
    center.addObserver(PZPasscodeAuthenticationSuccededNotification, nullptr,
                       [this](const platform::Notification&) { authenticationFinished(); }, this);
}

void PlinkoraAppDelegate::observeLocale() {
    auto& center = platform::NotificationCenter::defaultCenter();
    // Called at the launch and at each activation, so the earlier registration is taken out before
    // a new one is made.
    center.removeObserver(this, platform::kCurrentLocaleDidChangeNotification);
    center.addObserver(platform::kCurrentLocaleDidChangeNotification, nullptr,
                       [this](const platform::Notification&) { userLanguageChanged(); }, this);
}

void PlinkoraAppDelegate::authenticationFinished() {
    // The flag lets the deferred start-up run once for an authentication asked for: a second
    // notice finds it cleared and does nothing. The restore runs with true after a cold launch and
    // with false once coldStart_ has been cleared, as on a later return to the foreground.
    if (waitingForAuthentication_) {
        coordinator().doStartup();
        if (platform::Device::isPad()) coordinator().startupRestoreCold(coldStart_);
        coldStart_ = false;
    }
    waitingForAuthentication_ = false;
}

void PlinkoraAppDelegate::setupTabBar() {
    tabBarController_->setDelegate(this);
    // All three containers are needed to replace the plain stacks. This has to come before the
    // tabs are read below, or the items and titles would go to controllers no longer in the bar.
    if (platform::Device::isPad() && masterViewController_ && masterNoteBookViewController_ &&
        masterSettingsViewController_) {
        tabBarController_->setViewControllers(
            {masterViewController_, masterNoteBookViewController_, masterSettingsViewController_}, false);
    }
    const auto& tabs = tabBarController_->viewControllers();
    // Items and titles are matched to the tabs by position, so their order must be that of the
    // controllers set above: tasks, notebook, settings.
    const std::shared_ptr<platform::TabBarItem> items[] = {taskTabBarItem_, notebookTabBarItem_, settingsTabBarItem_};
    const char* titles[] = {"Tasks", "Notes", "Settings"};
    // Bounded by both lists: with two tabs only indexes 0 and 1 are touched, and a fourth tab
    // would keep its own title.
    for (std::size_t i = 0; i < tabs.size() && i < 3; ++i) {
        // Without an item from the interface file the tab keeps its own, which still gets the
        // title.
        if (items[i]) tabs[i]->setTabBarItem(items[i]);
        tabs[i]->tabBarItem().setTitle(localized(titles[i]));
    }
}

void PlinkoraAppDelegate::userLanguageChanged() {
    // Without a tab bar an empty list stands in and the loop does nothing; the reference keeps
    // that temporary alive to the end of the function.
    const auto& tabs = tabBarController_ ? tabBarController_->viewControllers()
                                         : std::vector<std::shared_ptr<platform::ViewController>>{};
    const char* titles[] = {"Task", "Notes", "Settings"};
    for (std::size_t i = 0; i < tabs.size() && i < 3; ++i) tabs[i]->tabBarItem().setTitle(localized(titles[i]));
}

void PlinkoraAppDelegate::goToTab(int index) { coordinator().goToTab(index); }

bool PlinkoraAppDelegate::tabBarControllerShouldSelectViewController(platform::TabBarController& tbc,
                                                                     platform::ViewController& vc) {
    return coordinator().tabBarControllerShouldSelectViewController(tbc, vc);
}

void PlinkoraAppDelegate::tabBarControllerDidSelectViewController(platform::TabBarController& tbc,
                                                                  platform::ViewController& vc) {
    coordinator().tabBarControllerDidSelectViewController(tbc, vc);
}

// ---- lifecycle ------------------------------------------------------------------------------------

void PlinkoraAppDelegate::applicationDidBecomeActive() {
    sleeping_ = false;
    PZPlinkoraSingleton& c = coordinator();
    c.setCleanUpDone(false);
    authenticate();
    platform::Application::setIdleTimerDisabled(false);
    c.setSleeping(false);
    // Only where the device cannot multitask: elsewhere a sync begun on entering the background
    // may still be running, and its mark has to stay.
    if (!platform::Device::multitaskingSupported()) syncBarController().setSyncInProgress(false);
    syncBarController().setSleeping(false);
    // Once: a registration made at an earlier activation is replaced.
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(this, NotificationSyncDone);
    center.addObserver(NotificationSyncDone, nullptr,
                       [](const platform::Notification&) { coordinator().syncDoneNotification(); }, this);
    observeLocale();
    PZPrefs::incrementNumberOfLaunches();
    PZPrefs::setFirstLaunch();
    c.showPendingTask();
    PZBadgeCountManager::sharedObject().recalculateBadgeCounts();
}

void PlinkoraAppDelegate::applicationWillResignActive() {
    sleeping_ = true;
    PZLocalNotifications::updateAllLocalNotifications();
    if (PZPrefs::showLocation() && PZLocationManager::serviceIsAvailable())
        PZLocationManager::sharedLocation().enableBackgroundLocationNotifications(true);
    // Every registration of the delegate goes (the sync-done one is the
    // coordinator's handler, kept under this owner: it stays once made).
    auto& center = platform::NotificationCenter::defaultCenter();
    // Removed by name, because removing everything under this owner would take the sync-done
    // registration too. Returning to the foreground under a lock registers the passcode observer
    // again.
    center.removeObserver(this, PZPasscodeAuthenticationSuccededNotification);
    center.removeObserver(this, platform::kCurrentLocaleDidChangeNotification);
    PZLockManager::sharedLockManager().lockApplicationWithDelegate(coordinator().rootViewController().get());
    coordinator().doCleanup(false);
}

void PlinkoraAppDelegate::applicationDidEnterBackground() {
    coordinator().doCleanup(false);
    // The platform may end a process in the background without a word: the
    // file alone then holds everything (a copy of it is whole).
    PlinkoraDB::sharedDB().checkpointLog();
    // The sync starts only after the clean-up and the checkpoint, and only if the process can go
    // on running, the start-up sync type is 0 and the application is not locked.
    if (platform::Device::multitaskingSupported() && PZPrefs::startupSyncType() == 0 &&
        !PZLockManager::sharedLockManager().appIsLocked())
        syncBarController().synchronizeEverything();
    PZPlinkoraSingleton::happyUserPrompt();
}

void PlinkoraAppDelegate::applicationWillEnterForeground() {
    AppState& state = AppState::sharedAppState();
    PZPlinkoraSingleton& c = coordinator();
    // Off while screens may be replayed. The paths below that leave the user in place turn it on
    // again; the one that restores the start page leaves it off.
    state.setShouldAnimateControllerPushes(false);
    c.setCleanUpDone(false);
    restoringState_ = true;
    // The same choice as at the launch: start up now, or after the passcode.
    if (PZLockManager::sharedLockManager().isAppLocked())
        observeAuthentication();
    else
        c.doStartup();
    const double quit = static_cast<double>(PZPrefs::quitTime());
    // Rounded down to whole units like the stored quit time, and compared strictly. With a quit
    // time of 10000, a return at 10900.7 becomes 10900 and keeps the screen as it was, while 10901
    // is late enough for the start page.
    const double now = std::floor(platform::Clock::shared().now());
    if (c.modalViewShowing() || !(now > quit + 900)) {
        state.setShouldAnimateControllerPushes(true);
    } else if (PZPrefs::startPageIsNOTWhereIWas()) {
        goToTab(0);
        // The restore state is reset before restore() runs, so that it does not go on from where
        // an earlier restore stood.
        state.resetRestore();
        c.restore();
    } else {
        state.setShouldAnimateControllerPushes(true);
    }
    // The passcode observer, if one is needed, is registered by now, so a notice posted during
    // this call reaches authenticationFinished.
    authenticate();
    restoringState_ = false;
}

void PlinkoraAppDelegate::applicationWillTerminate() {
    // The clean-up comes before the checkpoint, so that any records it writes are taken into the
    // database file as well.
    coordinator().doCleanup(true);
    PlinkoraDB::sharedDB().checkpointLog();
}

void PlinkoraAppDelegate::applicationDidReceiveMemoryWarning() {
    if (!quickAdd_) return;
    // Whether the view is loaded is asked first, so a screen that has none is not asked for it. A
    // quick-add screen out of sight is let go, and one in view only gets the warning.
    if (!quickAdd_->isViewLoaded() || quickAdd_->view()->isHidden())
        quickAdd_.reset();
    else
        quickAdd_->didReceiveMemoryWarning();
}

void PlinkoraAppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::string& token) {
    // Stored before the notice is posted, so that an observer reacting to it finds the new token
    // in place.
    syncBarController().setToken(token);
    platform::NotificationCenter::defaultCenter().post(NotificationSyncPush, this);
}

// ---- links and pushes -----------------------------------------------------------------------------

bool PlinkoraAppDelegate::applicationOpenURL(const std::string& url, const std::string&) {
    if (url.empty()) return false;
    const PZIncomingLink link = PZIncomingLink::parse(url);
    if (!link.isTaskPage()) return true;
    // It may add a task: while the records must stay as they are (a purge
    // waits) it is opened afterwards, its task looked up then.
    std::weak_ptr<platform::Object> self = weak_from_this();
    // True means that the closure was kept for later; opening the link now as well would handle it
    // twice.
    if (HeldEvents::keepWhileHeld([self, link] {
            if (auto delegate = std::dynamic_pointer_cast<PlinkoraAppDelegate>(self.lock())) delegate->openTaskLink(link);
        }))
        return true;
    openTaskLink(link);
    return true;
}

void PlinkoraAppDelegate::openTaskLink(const PZIncomingLink& link) {
    std::shared_ptr<Task> task;
    const std::uint32_t id = PZIncomingLink::idValue(link.id), pzid = PZIncomingLink::idValue(link.pzid);
    // A row id means something only on the device that made the link, so a link with a uuid uses
    // it only if that is this device. With another device's uuid, id 12 and no pzid, nothing is
    // looked up and a new task is added, rather than an unrelated row 12 opened.
    if (link.uuid) {
        if (*link.uuid == PZDevice::uniqueIdentifier() && id != 0)
            task = Task::findObjectWithID(id);
        else if (pzid != 0)
            task = Task::findTaskWithPZID(pzid);
    } else if (pzid != 0) {
        // Without a uuid the pzid goes first, and the row id is tried only if the link has no
        // usable pzid.
        task = Task::findTaskWithPZID(pzid);
    } else if (id != 0) {
        task = Task::findObjectWithID(id);
    }
    goToTab(0);
    // The stack is taken back to its root first, so the task does not open on top of screens left
    // from before.
    if (navigationController_) navigationController_->popToRootViewControllerAnimated(false);
    if (task)
        coordinator().showTaskWithID(task->rowid());
    else
        AddTaskController::sharedObject().addTaskWithTitle(link.title);
}

void PlinkoraAppDelegate::applicationDidReceiveRemoteNotification(const platform::Dictionary& payload) {
    const platform::Value p(payload);
    const platform::Value& aps = p["aps"];
    if (aps["sound"].isString() && !aps["sound"].string().empty())
        PZSoundManager::sharedPZSoundManager().playSoundNamed(aps["sound"].string());
    // Limited before the cast to a signed number: 3000000000 is stored as 2147483647, where a
    // plain cast would make it negative.
    remoteNoteID_ = static_cast<std::int32_t>(std::min<std::uint32_t>(PZIncomingLink::idValue(p["plinkora"]), INT32_MAX));
    // A push that names no task has played its sound by now and does nothing more.
    if (remoteNoteID_ == 0) return;
    // Outside the active state the task opens directly; in the active state the alert asks first,
    // and its button handler reads the stored id.
    if (platform::Application::applicationState() != platform::Application::kStateActive) {
        goToTab(0);
        coordinator().showTaskWithPZID(static_cast<std::uint32_t>(remoteNoteID_));
        return;
    }
    remoteAlert_ = platform::AlertView::create(localized("Reminder"), aps["alert"].isString() ? aps["alert"].string() : "",
                                               this, localized("Dismiss"), {localized("View Task")});
    remoteAlert_->show();
}

void PlinkoraAppDelegate::alertViewClickedButtonAtIndex(platform::AlertView&, int buttonIndex) {
    // Index 0 is "Dismiss", which leaves the current screen as it is.
    if (buttonIndex != 1) return;
    goToTab(0);
    if (remoteNoteID_ >= 1) coordinator().showTaskWithPZID(static_cast<std::uint32_t>(remoteNoteID_));
    coordinator().showPendingTask();
}

void PlinkoraAppDelegate::applicationDidReceiveLocalNotification(const platform::LocalNotification& notification) {
    coordinator().handleLocalNotification(notification);
}
