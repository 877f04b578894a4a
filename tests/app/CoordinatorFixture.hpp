#pragma once
// The coordinator on a real database file: the task fixture (clock pinned,
// UTC, en_US), a phone unless a test turns it into a tablet, the coordinator,
// the saved navigation state and the recently used groups as in a new
// process, and the three tab stacks handed over as launch would.

#include <memory>
#include <vector>

#include "app/AppState.hpp"
#include "app/MostRecentlyUsedPrefs.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "app/PZPrefs.hpp"
#include "platform/NavigationController.hpp"
#include "platform/RemoteNotifications.hpp"
#include "platform/TabBarController.hpp"
#include "platform/ViewController.hpp"
#include "platform/Window.hpp"
#include "sync/Network.hpp"
#include "tests/store/TaskFixture.hpp"

class CoordinatorFixture : public TaskFixture {
protected:
    void SetUp() override {
        TaskFixture::SetUp();
        platform::Device::setKind(platform::DeviceKind::Phone);
        platform::Device::setPreferredLanguages({"en"});
        platform::Device::setSystemVersion("6.1");
        forgetShell();
    }
    void TearDown() override {
        platform::WorkerThread::cancelAndJoinAll();
        forgetShell();
        Network::setStatusDisplay(nullptr);
        TaskFixture::TearDown();
    }

    static void forgetShell() {
        coordinator().reset();
        AppState::sharedAppState().reset();
        MostRecentlyUsedPrefs::sharedObject().reset();
    }

    static PZPlinkoraSingleton& coordinator() { return PZPlinkoraSingleton::sharedPZPlinkora(); }
    static AppState& appState() { return AppState::sharedAppState(); }

    // A window whose root is a tab bar of three stacks (tasks, notebook,
    // settings), each starting with the given screen or a plain one; handed
    // to the coordinator.
    void makeTabs(std::vector<std::shared_ptr<platform::ViewController>> roots = {}) {
        roots.resize(3);
        for (auto& root : roots)
            if (!root) root = std::make_shared<platform::ViewController>();
        tasks_ = std::make_shared<platform::NavigationController>(roots[0]);
        notebook_ = std::make_shared<platform::NavigationController>(roots[1]);
        settings_ = std::make_shared<platform::NavigationController>(roots[2]);
        tabs_ = std::make_shared<platform::TabBarController>();
        tabs_->setViewControllers({tasks_, notebook_, settings_});
        window_ = std::make_shared<platform::Window>(platform::Screen::bounds());
        window_->setRootViewController(tabs_);
        window_->makeKeyAndVisible();
        platform::Application::registerWindow(window_);
        coordinator().setTabBarController(tabs_);
        coordinator().setTaskNavigationController(tasks_);
        coordinator().setNoteBookNavigationController(notebook_);
        coordinator().setSettingsNavigationController(settings_);
        runUntilIdle();
    }

    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<platform::TabBarController> tabs_;
    std::shared_ptr<platform::NavigationController> tasks_, notebook_, settings_;
};
