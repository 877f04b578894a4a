#pragma once
// A list screen of the task or notebook side as the application shows it,
// for the benchmarks: a phone window holding a navigation stack (the
// coordinator's tasks and notebook stacks), on the seeded database of
// bench/SeededDatabase.hpp with the application's own settings. Opening a
// list makes its screen from the list's descriptor as a fresh process
// would (no screen kept from an earlier opening), pushes it and draws the
// window as the terminal shows it; closing pops it and forgets it.

#include <memory>
#include <string>

#include "app/PZPlinkoraSingleton.hpp"
#include "lists/PZItemDescriptor.hpp"
#include "platform/NavigationController.hpp"
#include "platform/RunLoop.hpp"
#include "platform/ScreenRenderer.hpp"
#include "platform/Window.hpp"
#include "screens/notebook_settings/NotebookListViewControllerS1.hpp"
#include "screens/tasklists/TodoListViewController.hpp"

class ListScreenBench {
public:
    ListScreenBench() {
        root_ = std::make_shared<platform::ViewController>();
        stack_ = std::make_shared<platform::NavigationController>(root_);
        auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
        coordinator.setTaskNavigationController(stack_);
        coordinator.setNoteBookNavigationController(stack_);
        window_ = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 480));
        window_->setRootViewController(stack_);
        window_->makeKeyAndVisible();
        platform::Application::registerWindow(window_);
    }
    ~ListScreenBench() {
        close();
        auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
        coordinator.setTaskNavigationController(nullptr);
        coordinator.setNoteBookNavigationController(nullptr);
    }
    ListScreenBench(const ListScreenBench&) = delete;
    ListScreenBench& operator=(const ListScreenBench&) = delete;

    // The task list of a type and group, opened and drawn.
    const std::shared_ptr<TodoListViewController>& openTasks(std::int32_t listType, std::int32_t groupID) {
        close();
        PZItemDescriptor item = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, groupID, "", listType);
        tasks_ = std::dynamic_pointer_cast<TodoListViewController>(
            TodoListViewController::todoListViewControllerWithItemDescripter(item));
        stack_->pushViewController(tasks_, false);
        draw();
        return tasks_;
    }

    // The notebook list of a type and group, opened and drawn.
    const std::shared_ptr<NotebookListViewControllerS1>& openPages(std::int32_t listType, std::int32_t groupID) {
        close();
        PZItemDescriptor item = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, groupID, "", listType);
        pages_ = NotebookListViewControllerS1::notebookListViewControllerWithItemDescripter(item);
        stack_->pushViewController(pages_, false);
        draw();
        return pages_;
    }

    void close() {
        if (tasks_ || pages_) stack_->popToRootViewControllerAnimated(false);
        tasks_.reset();
        pages_.reset();
        TodoListViewController::forgetScreens();
        NotebookListViewControllerS1::forgetScreens();
        platform::RunLoop::main().runUntilIdle();
    }

    // The window as the terminal prints it after a command; its length.
    std::size_t draw() {
        platform::RunLoop::main().runUntilIdle();
        return platform::ScreenRenderer::render(*window_).size();
    }

    const std::shared_ptr<TodoListViewController>& tasks() const { return tasks_; }
    const std::shared_ptr<NotebookListViewControllerS1>& pages() const { return pages_; }

private:
    std::shared_ptr<platform::ViewController> root_;
    std::shared_ptr<platform::NavigationController> stack_;
    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<TodoListViewController> tasks_;
    std::shared_ptr<NotebookListViewControllerS1> pages_;
};
