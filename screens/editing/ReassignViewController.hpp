#pragma once
// The reassign screen: the users of the account a task can be handed to
// (PZPrefs::listOfAssignableUsers, name to user id), one group ordered by
// name without regard to case. Choosing a user hands the task and its
// subtasks to that user at once (they leave the lists, announced as
// deleted) and closes the screen; Cancel closes it. On a tablet it sits in a
// popover from the action button, on a phone it is presented modally by the
// tasks stack. The screen is its own table delegate. Main thread only.

#include <cstdint>
#include <memory>

#include "platform/PopoverController.hpp"
#include "ui/PZTableViewController.hpp"

class Task;

class ReassignViewController : public PZTableViewController,
                               public PZTableViewControllerDelegate,
                               public platform::PopoverControllerDelegate {
public:
    ReassignViewController();

    // Builds the screen for the task and shows it (from the bar button item
    // on a tablet); the screen, or null without a task.
    static std::shared_ptr<ReassignViewController> presentReassignModalViewForTask(std::shared_ptr<Task> task,
                                                                                  platform::BarButtonItem* fromItem);
    // The users, one row each (a descriptor of type 0, row id = the user's
    // id, title = the name), under the header "Reassign task to:".
    static PZTableDataGroupRef groupList();

    const std::shared_ptr<Task>& task() const { return task_; }
    void setTask(std::shared_ptr<Task> task) { task_ = std::move(task); }
    // The tablet's popover while it shows.
    std::shared_ptr<platform::PopoverController> popover() const { return popover_.lock(); }
    platform::Size contentSizeForViewInPopover() const override { return platform::Size{320, 460}; }

    // --- its own delegate -----------------------------------------------------
    bool respondsTo(Operation operation) const override;
    void pzTableViewControllerDidLoad(PZTableViewController&) override;
    // Reassigns the task to the row's user; answers true, so the screen closes.
    bool pzTableViewControllerDidSelectRowWithData(PZTableViewController&, PZTableDataRow& row,
                                                   bool willDismiss) override;
    // Cancel.
    void pzTableViewControllerRightButtonAction(PZTableViewController&) override;
    // Closes the screen: the popover on a tablet, the tasks stack's modal screen on a phone.
    void pzTableViewControllerDismiss(PZTableViewController&) override;

private:
    std::shared_ptr<Task> task_;
    // The popover holds the screen while it shows, so the screen does not hold it.
    std::weak_ptr<platform::PopoverController> popover_;
};
