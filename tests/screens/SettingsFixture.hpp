#pragma once
// Tests of the settings screens: the coordinator's fixture on a real
// database file, the settings root on the settings tab (a phone's stack or
// the tablet's settings container), the lock, the sync coordinator, alerts
// and the shared sync button as in a new process. Taps go through the
// toolkit's driver, as a user's would.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/DualSettingsViewController.hpp"
#include "app/PZLockManager.hpp"
#include "platform/AlertView.hpp"
#include "platform/Driver.hpp"
#include "platform/NetworkReachability.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/TableView.hpp"
#include "platform/Window.hpp"
#include "sync/HTTPConnection.hpp"
#include "sync/Network.hpp"
#include "tests/support/LocalTestService.hpp"
#include "tests/support/LocalTestServiceSearches.hpp"
#include "screens/notebook_settings/MasterSettingsViewController.hpp"
#include "screens/notebook_settings/SettingsControllerS1.hpp"
#include "sync/SyncBarController.hpp"
#include "sync/SyncButtonController.hpp"
#include "tests/app/CoordinatorFixture.hpp"

class SettingsFixture : public CoordinatorFixture {
protected:
    void SetUp() override {
        CoordinatorFixture::SetUp();
        forgetSettings();
    }
    void TearDown() override {
        if (service_) service_->releaseStalls();
        platform::WorkerThread::cancelAndJoinAll();
        forgetSettings();
        root_.reset();
        if (service_) {
            Network::sharedNetwork().resetState();
            service_.reset();
            platform::NetworkReachability::resetSimulation();
            HTTPConnection::setTrustedCertificatesFile("");
        }
        CoordinatorFixture::TearDown();
    }
    static void forgetSettings() {
        platform::AlertView::resetAll();
        PZLockManager::sharedLockManager().reset();
        SyncBarController::sharedController().reset();
        SyncButtonController::resetSharedObject();
    }

    // The settings tab shown with the settings root, on a phone or a tablet.
    void openSettings(bool tablet) {
        platform::Device::setKind(tablet ? platform::DeviceKind::Tablet : platform::DeviceKind::Phone);
        root_ = std::make_shared<SettingsControllerS1>();
        if (!tablet) {
            makeTabs({nullptr, nullptr, root_});
        } else {
            tasks_ = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
            notebook_ = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
            settings_ = std::make_shared<platform::NavigationController>(root_);
            masterSettings_ = std::make_shared<MasterSettingsViewController>(settings_);
            tabs_ = std::make_shared<MasterTabBarController>();
            tabs_->setViewControllers({tasks_, notebook_, masterSettings_});
            coordinator().setMasterSettingsViewController(masterSettings_);
            show();
            masterSettings_->view();
        }
        coordinator().goToTab(2);
        runUntilIdle();
    }

    // The tablet's settings tab with a tasks master (its detail pane and the
    // screen that presents from it) beside, as the coordinator knows them.
    void openSettingsWithTasksMaster() {
        openSettings(true);
        masterTasks_ = std::make_shared<MasterViewController>(tasks_);
        coordinator().setMasterTaskViewController(masterTasks_);
        masterTasks_->view();
        runUntilIdle();
    }

    // A local test service that the client uses and trusts, reachable, with
    // saved searches served (whole syncs run against it).
    LocalTestService& startService() {
        service_ = std::make_unique<LocalTestService>();
        service_->useForClient();
        LocalTestServiceSearches::addMethods(*service_);
        platform::NetworkReachability::simulateFlags(platform::kReachabilityFlagReachable);
        Network::sharedNetwork().resetState();
        Network::sharedNetwork().setRequestTimeouts(60, 60);
        return *service_;
    }
    LocalTestService& service() { return *service_; }
    // The service started with Ann's account, and the application logged in to it.
    LocalTestService& startServiceLoggedIn() {
        auto& service = startService();
        service.addAccount("ann@example.com", "secret1", "12345");
        PZPrefs::setLoginEmail("ann@example.com");
        PZPrefs::setLoginPassword("secret1");
        PZPrefs::setLoginUserid("12345");
        return service;
    }
    // Waits (real time) until no sync runs and no worker is left, then runs
    // what they handed to the main thread.
    void waitForSyncEnd() {
        ASSERT_TRUE(platform::RunLoop::main().runUntil([] {
            return !SyncBarController::sharedController().syncInProgress() &&
                   platform::WorkerThread::runningCount() == 0;
        }));
        runUntilIdle();
    }

    // Taps what is titled so (a row, a bar button ...) on the screen as drawn;
    // the driver's answer. Each tap is a new touch, a moment after the last
    // (a cell takes two touches of one moment for one).
    bool tap(const std::string& title) {
        drawn();
        return platform::Driver::tapTitled(title).ok;
    }
    // Flips the switch of the row titled so, on the screen as drawn.
    bool toggle(const std::string& title) {
        drawn();
        return platform::Driver::toggle(title).ok;
    }
    void drawn() {
        // Touch moments never repeat within the process (the cells remember the last one across tests).
        static double lastTouch = 0;
        const double moment = std::max(clock().monotonic(), lastTouch) + 0.001;
        clock().advance(moment - clock().monotonic());
        lastTouch = moment;
        if (auto* window = platform::Window::keyWindow()) window->updateDisplay();
    }
    static bool answer(const std::string& button) { return platform::Driver::answer(button).ok; }

    // The screen on top of the settings stack.
    platform::ViewController* top() const { return settings_ ? settings_->topViewController() : nullptr; }
    // The tablet's settings detail pane's screen.
    platform::ViewController* detail() const {
        return masterSettings_ ? masterSettings_->currentDetailViewController() : nullptr;
    }
    // The frontmost alert's title and message ("" when none).
    static std::string alertText() {
        auto alert = platform::AlertView::frontmostAlert();
        return alert ? alert->title() + ": " + alert->message() : "";
    }

    // The titles of the shown rows of a table screen, group by group (hidden groups left out).
    static std::vector<std::vector<std::string>> shownTitles(PZTableViewController& screen) {
        std::vector<std::vector<std::string>> out;
        for (const auto& group : screen.groups()) {
            if (group->isHidden()) continue;
            std::vector<std::string> titles;
            for (const auto& row : group->visibleRows()) titles.push_back(row->title());
            out.push_back(titles);
        }
        return out;
    }
    // The titles of the checked rows.
    static std::vector<std::string> checked(PZTableViewController& screen) { return screen.titlesOfSelectedRows(); }

    // Counts the posts of a notification from now on (until the fixture ends).
    int* count(const char* name) {
        auto counter = std::make_shared<int>(0);
        counters_.push_back(counter);
        platform::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [counter](const platform::Notification&) { ++*counter; }, counter.get());
        return counter.get();
    }

    std::shared_ptr<SettingsControllerS1> root_;
    std::unique_ptr<LocalTestService> service_;
    std::vector<std::shared_ptr<int>> counters_;
};
