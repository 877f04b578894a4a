/*
 * Gives tests a table screen that is ready to inspect or touch. SetUp only makes the window, and
 * showWith builds the screen from the caller's groups, so it has to run before rowCounts or any
 * use of screen, which is null until then.
 */
#pragma once
// A window whose navigation controller shows a declared table screen pushed
// onto a plain root screen, its table loaded and laid out.

#include <memory>
#include <vector>

#include "platform/NavigationController.hpp"
#include "platform/Window.hpp"
#include "tests/support/TestEnvironment.hpp"
#include "ui/PZTableViewController.hpp"

class TableScreenFixture : public TestEnvironment {
protected:
    void SetUp() override {
        TestEnvironment::SetUp();
        window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 480));
        platform::Application::registerWindow(window);
    }

    std::shared_ptr<PZTableViewController> showWith(PZTableViewController::Groups groups,
                                                    PZTableViewControllerDelegate* delegate) {
        screen = PZTableViewController::pzTableViewControllerWithTitle("Title", std::move(groups));
        // The delegate is in place before the push, so the screen can use it from its first load.
        // It is a plain pointer that the caller keeps alive.
        screen->setDelegate(delegate);
        navigation = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        navigation->pushViewController(screen, false);
        runUntilIdle();
        // Work left by the push runs first; the reload then reads the settled groups, and the
        // layout puts the rows in place.
        screen->table()->reloadData();
        screen->table()->layoutIfNeeded();
        return screen;
    }
    std::vector<int> rowCounts() {
        std::vector<int> counts;
        for (int s = 0; s < screen->table()->numberOfSections(); ++s)
            counts.push_back(screen->table()->numberOfRowsInSection(s));
        return counts;
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::NavigationController> navigation;
    std::shared_ptr<PZTableViewController> screen;
};
