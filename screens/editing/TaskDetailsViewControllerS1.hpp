#pragma once
// The task details screen of one task. While it is shown (from its appearing
// to its disappearing) it brings itself up to date on NotificationSyncVisible,
// which the coordinator posts before every tab change. (Its rows come with
// the task entry and editing screens.)

#include <cstdint>
#include <memory>

#include "platform/ViewController.hpp"

class TaskDetailsViewControllerS1 : public platform::ViewController {
public:
    TaskDetailsViewControllerS1(std::uint32_t taskID, std::int32_t type);
    ~TaskDetailsViewControllerS1() override;

    // Opens the screen for the task (nothing for a row id of 0 or less or a
    // missing task): on a tablet in the tasks container's detail pane, on a
    // phone pushed onto the tasks stack, animated unless a restore replays.
    // The screen opened, or null.
    static std::shared_ptr<TaskDetailsViewControllerS1> showTaskWithID(std::int32_t rowid, std::int32_t type, platform::ViewController* parent);

    std::uint32_t taskID() const { return taskID_; }
    std::int32_t type() const { return type_; }
    // Brings the screen up to date (observer of NotificationSyncVisible).
    void taskNotification();
    int refreshCount() const { return refreshCount_; }

    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Brings the rows and the note up to date with the task.
    void updateDetailElements();

    // ---- The task's actions (TaskDetailsActions.cpp) ----
    // The action button: the "Actions" sheet of what can be done to the task.
    void actionButtonPressed();
    // Makes the action button (actionButton_) and puts it in the navigation
    // item; the screen's setup calls it once.
    void installActionButton();
    // ---- end of the actions ----

private:
    // The action button in the navigation bar (made with the screen's view).
    std::shared_ptr<platform::BarButtonItem> actionButton_;
    std::uint32_t taskID_;
    std::int32_t type_;
    int refreshCount_ = 0;
};
