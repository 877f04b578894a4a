#pragma once
// The group list screen: the folders, contexts, goals, locations or saved
// searches of a list type, each opening its task list. The factory answers
// the screen already made for that list type while one is alive. (The list
// itself comes with the task list screens.)

#include <memory>

#include "lists/PZItemDescriptor.hpp"
#include "platform/ViewController.hpp"

class GroupListControllerS1 : public platform::ViewController {
public:
    explicit GroupListControllerS1(PZItemDescriptor listItem);

    // The screen of the descriptor: the one it carries, else the one alive
    // for its list type, else a new one; the descriptor carries it afterwards.
    static std::shared_ptr<GroupListControllerS1> groupListControllerWithItemDescriptor(PZItemDescriptor& listItem);
    const PZItemDescriptor& itemDescriptor() const { return listItem_; }

    // Forgets the screens made so far (tests, as a new process).
    static void forgetScreens();

private:
    PZItemDescriptor listItem_;
};
