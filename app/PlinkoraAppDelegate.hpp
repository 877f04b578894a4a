#pragma once
// The object the platform starts the event loop with. It owns the window,
// the tab bar, the sync bar controller and the three navigation stacks
// (tasks, notebook, settings) with their tablet containers, all made by the
// main-window interface file ("MainWindow"), hands them to the coordinator,
// and turns every lifecycle event into a fixed sequence of calls on the
// coordinator, the preferences, the passcode lock, the sync coordinator and
// the alarm and count services. It also receives links of the application's
// own scheme and push notifications, and passes local notifications to the
// coordinator. Main thread only.
//
// Choices: the locale observer is registered again at each activation (the
// resign-active step removes every registration); the coordinator observes
// NotificationSyncDone once (a registration is replaced, not added).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/AlertView.hpp"
#include "platform/ApplicationDelegate.hpp"
#include "platform/NavigationController.hpp"
#include "platform/TabBarController.hpp"
#include "platform/ViewController.hpp"
#include "platform/Window.hpp"

class MasterSettingsViewController;
struct PZIncomingLink;
class MasterViewController;
class QuickAddTask;
class SyncBarController;

class PlinkoraAppDelegate : public platform::Object,
                            public platform::ApplicationDelegate,
                            public platform::TabBarControllerDelegate,
                            public platform::AlertViewDelegate {
public:
    // The first preference upgrade, then the main-window interface file.
    PlinkoraAppDelegate();
    ~PlinkoraAppDelegate() override;

    // ---- the platform's entry points ----
    bool applicationDidFinishLaunchingWithOptions(const std::optional<platform::LaunchOptions>& options) override;
    void applicationDidBecomeActive() override;
    void applicationWillResignActive() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;
    void applicationWillTerminate() override;
    void applicationDidReceiveMemoryWarning() override;
    // A plinkora:// link: opens or adds a task ("task.html"); any other page
    // is accepted and changes nothing. NO only for no link at all. While
    // outside events are held (HeldEvents: a purge waits) a task link is
    // opened once they are released.
    bool applicationOpenURL(const std::string& url, const std::string& sourceApplication) override;
    bool applicationHandleOpenURL(const std::string& url) { return applicationOpenURL(url, ""); }
    void applicationDidReceiveRemoteNotification(const platform::Dictionary& payload) override;
    void applicationDidReceiveLocalNotification(const platform::LocalNotification& notification) override;
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(const std::string& token) override;
    void applicationDidFailToRegisterForRemoteNotificationsWithError(const platform::Error&) override {}
    // Portrait, upside-down portrait, landscape left and right.
    static unsigned supportedInterfaceOrientationsForWindow() { return 30; }
    // The push alert's "View Task" (index 1).
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int buttonIndex) override;

    // ---- own operations ----
    void setupTabBar();
    void userLanguageChanged();
    void goToTab(int index);
    bool tabBarControllerShouldSelectViewController(platform::TabBarController& tbc,
                                                    platform::ViewController& vc) override;
    void tabBarControllerDidSelectViewController(platform::TabBarController& tbc, platform::ViewController& vc) override;
    // After a correct passcode: the deferred start-up.
    void authenticationFinished();

    // ---- what the main-window file supplies ----
    const std::shared_ptr<platform::Window>& window() const { return window_; }
    const std::shared_ptr<platform::TabBarController>& tabBarController() const { return tabBarController_; }
    SyncBarController& syncBarController() const;
    const std::shared_ptr<platform::NavigationController>& navigationController() const { return navigationController_; }
    const std::shared_ptr<platform::NavigationController>& noteBookNavigationController() const {
        return noteBookNavigationController_;
    }
    const std::shared_ptr<platform::NavigationController>& settingsNavigationController() const {
        return settingsNavigationController_;
    }
    const std::shared_ptr<MasterViewController>& masterViewController() const { return masterViewController_; }
    const std::shared_ptr<MasterViewController>& masterNoteBookViewController() const {
        return masterNoteBookViewController_;
    }
    const std::shared_ptr<MasterSettingsViewController>& masterSettingsViewController() const {
        return masterSettingsViewController_;
    }
    const std::shared_ptr<QuickAddTask>& quickAdd() const { return quickAdd_; }
    void setQuickAdd(std::shared_ptr<QuickAddTask> q) { quickAdd_ = std::move(q); }

    std::int32_t remoteNoteID() const { return remoteNoteID_; }
    bool isSleeping() const { return sleeping_; }
    bool isColdStart() const { return coldStart_; }
    bool restoringState() const { return restoringState_; }
    bool isWaitingForAuthentication() const { return waitingForAuthentication_; }
    // The push alert shown last (null when none).
    const std::shared_ptr<platform::AlertView>& remoteAlert() const { return remoteAlert_; }

    // Registers the main-window interface file ("MainWindow"); harmless to repeat.
    static void registerInterfaceFiles();
    // The launch's step before any sync: the secrets of a login the settings
    // no longer name go, and the records hold the numbers of the login's
    // account or of none (records of another account, left by a change of
    // account ended between the settings and the records, are unlinked to go
    // to it as additions: AccountLink::settle), or of an account not known,
    // which the first sync judges. Not done (logged), no sync runs under the
    // login (Network::getKey says why).
    static void settleAccountAtLaunch();

private:
    friend struct MainWindowOutlets;
    void authenticate();
    void observeAuthentication();
    void observeLocale();
    // Opens the link's task, or adds one with its title when none is found.
    void openTaskLink(const PZIncomingLink& link);

    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<platform::TabBarController> tabBarController_;
    std::shared_ptr<platform::NavigationController> navigationController_;
    std::shared_ptr<platform::NavigationController> settingsNavigationController_;
    std::shared_ptr<platform::NavigationController> noteBookNavigationController_;
    std::shared_ptr<MasterViewController> masterViewController_;
    std::shared_ptr<MasterSettingsViewController> masterSettingsViewController_;
    std::shared_ptr<MasterViewController> masterNoteBookViewController_;
    std::shared_ptr<platform::TabBarItem> taskTabBarItem_, notebookTabBarItem_, settingsTabBarItem_;
    std::shared_ptr<QuickAddTask> quickAdd_;
    std::shared_ptr<platform::AlertView> remoteAlert_;
    std::int32_t remoteNoteID_ = 0;
    bool sleeping_ = false;
    bool coldStart_ = false;
    bool restoringState_ = false;
    bool waitingForAuthentication_ = false;
};
