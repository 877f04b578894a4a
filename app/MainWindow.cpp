// The main-window interface file ("MainWindow"), owned by the application
// delegate: the window, the tab bar, the three navigation stacks with their
// first screens (tasks home, notebook home, settings root) and the three tab
// items; on a tablet also the three containers around the stacks (on a
// phone they would only take the stacks from the tab bar, so they are not made).
#include <memory>
#include <vector>

#include "app/MasterTabBarController.hpp"
#include "app/MasterViewController.hpp"
#include "app/PlinkoraAppDelegate.hpp"
#include "platform/Device.hpp"
#include "screens/notebook_settings/MasterSettingsViewController.hpp"
#include "screens/notebook_settings/NotebookViewControllerS1.hpp"
#include "screens/notebook_settings/SettingsControllerS1.hpp"
#include "screens/tasklists/RootViewController.hpp"

struct MainWindowOutlets {
    static std::vector<std::shared_ptr<platform::Object>> build(platform::Object* owner) {
        auto window = std::make_shared<platform::Window>(platform::Screen::bounds());
        auto tabs = std::make_shared<MasterTabBarController>();
        auto tasks = std::make_shared<platform::NavigationController>(std::make_shared<RootViewController>());
        auto notebook = std::make_shared<platform::NavigationController>(std::make_shared<NotebookViewControllerS1>());
        auto settings = std::make_shared<platform::NavigationController>(std::make_shared<SettingsControllerS1>());
        auto* delegate = dynamic_cast<PlinkoraAppDelegate*>(owner);
        if (delegate) {
            delegate->window_ = window;
            delegate->tabBarController_ = tabs;
            delegate->navigationController_ = tasks;
            delegate->noteBookNavigationController_ = notebook;
            delegate->settingsNavigationController_ = settings;
            delegate->taskTabBarItem_ = std::make_shared<platform::TabBarItem>("Tasks", nullptr, 0);
            delegate->notebookTabBarItem_ = std::make_shared<platform::TabBarItem>("Notes", nullptr, 1);
            delegate->settingsTabBarItem_ = std::make_shared<platform::TabBarItem>("Settings", nullptr, 2);
        }
        if (platform::Device::isPad()) {
            auto masterTasks = std::make_shared<MasterViewController>(tasks);
            auto masterNotebook = std::make_shared<MasterNotebookPageViewController>(notebook);
            auto masterSettings = std::make_shared<MasterSettingsViewController>(settings);
            if (delegate) {
                delegate->masterViewController_ = masterTasks;
                delegate->masterNoteBookViewController_ = masterNotebook;
                delegate->masterSettingsViewController_ = masterSettings;
            }
        } else {
            tabs->setViewControllers({tasks, notebook, settings});
        }
        return {window, tabs};
    }
};

void PlinkoraAppDelegate::registerInterfaceFiles() {
    if (!platform::InterfaceFile::exists("MainWindow"))
        platform::InterfaceFile::registerBuilder("MainWindow", &MainWindowOutlets::build);
}
