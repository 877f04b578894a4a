#pragma once
// The task list screen: one list (a list type and a group) of tasks. The
// factory answers the screen already made for that list while one is alive,
// so that opening a list again finds its screen. (The list itself comes with
// the task list screens.)

#include <memory>

#include "lists/PZItemDescriptor.hpp"
#include "platform/ViewController.hpp"

class TodoListViewController : public platform::ViewController {
public:
    explicit TodoListViewController(PZItemDescriptor listItem);

    // The screen of the descriptor: the one it carries, else the one alive
    // for its list, else a new one; the descriptor carries it afterwards.
    static std::shared_ptr<TodoListViewController> todoListViewControllerWithItemDescripter(PZItemDescriptor& listItem);
    // Switches this screen to another list.
    void displayListForItemDescripter(const PZItemDescriptor& listItem);
    const PZItemDescriptor& itemDescriptor() const { return listItem_; }

    // Forgets the screens made so far (tests, as a new process).
    static void forgetScreens();

private:
    PZItemDescriptor listItem_;
};
