#pragma once
// The coordinator on a real database file: the task fixture (clock pinned,
// UTC, en_US), a phone unless a test turns it into a tablet, the coordinator,
// the saved navigation state and the recently used groups as in a new
// process, and the three tab stacks handed over as launch would.

#include <memory>
#include <vector>

#include "navigation/AppState.hpp"
#include "app/MasterTabBarController.hpp"
#include "app/MasterViewController.hpp"
#include "navigation/MostRecentlyUsedPrefs.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "platform/NavigationController.hpp"
#include "platform/RemoteNotifications.hpp"
#include "platform/TabBarController.hpp"
#include "platform/ViewController.hpp"
#include "platform/Window.hpp"
#include "screens/notebook_settings/MasterSettingsViewController.hpp"
#include "screens/notebook_settings/NotebookListViewControllerS1.hpp"
#include "screens/notebook_settings/NotebookViewControllerS1.hpp"
#include "screens/tasklists/GroupListControllerS1.hpp"
#include "screens/tasklists/RootViewController.hpp"
#include "screens/tasklists/TodoListViewController.hpp"
#include "shell/HeldEvents.hpp"
#include "shell/PZPrefs.hpp"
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
        HeldEvents::reset();
        coordinator().reset();
        AppState::sharedAppState().reset();
        MostRecentlyUsedPrefs::sharedObject().reset();
        TodoListViewController::forgetScreens();
        GroupListControllerS1::forgetScreens();
        NotebookListViewControllerS1::forgetScreens();
    }

    static PZPlinkoraSingleton& coordinator() { return PZPlinkoraSingleton::sharedPZPlinkora(); }
    static AppState& appState() { return AppState::sharedAppState(); }

    // The three tab stacks (tasks, notebook, settings), each starting with the given screen or a plain one.
    void makeStacks(std::vector<std::shared_ptr<platform::ViewController>> roots) {
        roots.resize(3);
        for (auto& root : roots)
            if (!root) root = std::make_shared<platform::ViewController>();
        tasks_ = std::make_shared<platform::NavigationController>(roots[0]);
        notebook_ = std::make_shared<platform::NavigationController>(roots[1]);
        settings_ = std::make_shared<platform::NavigationController>(roots[2]);
    }

    // A window whose root is a tab bar of three stacks (tasks, notebook,
    // settings), each starting with the given screen or a plain one; handed
    // to the coordinator.
    void makeTabs(std::vector<std::shared_ptr<platform::ViewController>> roots = {}) {
        makeStacks(std::move(roots));
        tabs_ = std::make_shared<MasterTabBarController>();
        tabs_->setViewControllers({tasks_, notebook_, settings_});
        show();
    }

    // The application as it starts: on a phone the three stacks, on a tablet
    // the three containers around them, with the two home screens and a
    // plain settings root.
    void launch(bool tablet) {
        platform::Device::setKind(tablet ? platform::DeviceKind::Tablet : platform::DeviceKind::Phone);
        if (!tablet) {
            makeTabs({std::make_shared<RootViewController>(), std::make_shared<NotebookViewControllerS1>()});
            return;
        }
        makeContainers({std::make_shared<RootViewController>(), std::make_shared<NotebookViewControllerS1>()});
    }

    // The tablet's three containers around stacks starting with the given
    // screens or plain ones; handed to the coordinator and shown.
    void makeContainers(std::vector<std::shared_ptr<platform::ViewController>> roots) {
        makeStacks(std::move(roots));
        masterTasks_ = std::make_shared<MasterViewController>(tasks_);
        masterNotebook_ = std::make_shared<MasterNotebookPageViewController>(notebook_);
        masterSettings_ = std::make_shared<MasterSettingsViewController>(settings_);
        tabs_ = std::make_shared<MasterTabBarController>();
        tabs_->setViewControllers({masterTasks_, masterNotebook_, masterSettings_});
        coordinator().setMasterTaskViewController(masterTasks_);
        coordinator().setMasterNoteBookViewController(masterNotebook_);
        coordinator().setMasterSettingsViewController(masterSettings_);
        show();
        // Every container lays its panes out at launch.
        for (auto* container : std::initializer_list<platform::ViewController*>{masterTasks_.get(), masterNotebook_.get(),
                                                                               masterSettings_.get()})
            container->view();
    }

    // As launch does: the controllers are handed over, then the window is shown.
    void show() {
        coordinator().setTabBarController(tabs_);
        coordinator().setTaskNavigationController(tasks_);
        coordinator().setNoteBookNavigationController(notebook_);
        coordinator().setSettingsNavigationController(settings_);
        window_ = std::make_shared<platform::Window>(platform::Screen::bounds());
        window_->setRootViewController(tabs_);
        window_->makeKeyAndVisible();
        platform::Application::registerWindow(window_);
        runUntilIdle();
    }

    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<MasterTabBarController> tabs_;
    std::shared_ptr<MasterViewController> masterTasks_, masterNotebook_;
    std::shared_ptr<MasterSettingsViewController> masterSettings_;
    std::shared_ptr<platform::NavigationController> tasks_, notebook_, settings_;
};
