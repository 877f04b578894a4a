#pragma once
// The sort field chooser: a small table screen on which the user picks the
// field of the first, second or third sort of the task lists, or flips its
// direction by picking the field already chosen. Each choice is stored in
// the preferences at once; NotificationTaskSortCriteriaChanged tells the
// lists to re-sort. The screen is its own delegate.
//
// Ranks count from 0 (first sort) to 2 (third); the list screen's sort
// buttons are tagged 1 to 3 and go through sortRankForButtonTag.
//
// TaskFilterSelection, beside it, presents the list filter screen.

#include <cstdint>
#include <memory>

#include "platform/PopoverController.hpp"
#include "platform/View.hpp"
#include "platform/ViewController.hpp"
#include "ui/PZTableViewController.hpp"

class TaskListFilterViewController;

class SortFieldSelection : public PZTableViewController, public PZTableViewControllerDelegate {
public:
    SortFieldSelection(std::int32_t rank, bool subtasks);

    // The rank a sort button of the list screen (tagged 1 to 3) opens.
    static std::int32_t sortRankForButtonTag(std::int32_t tag) { return tag - 1; }
    // The "Sort1st", "Sort2nd", "Sort3rd" identifier and the title of a rank;
    // empty for any other rank.
    static std::string identifierForRank(std::int32_t rank);
    static std::string titleForRank(std::int32_t rank);
    // The rows offered, in order: one sort cell per sort code the shown
    // fields allow; the Distance row on its own cell file.
    static PZTableDataGroupRef buildSortFieldsArray();

    // The chooser of a rank for the main lists: in the coordinator's popover
    // from the view's frame on a tablet (nothing when it refuses), else
    // presented modally by the top screen of the tasks stack.
    static std::shared_ptr<SortFieldSelection> presentSortFieldSelectorForSortRank(std::int32_t rank,
                                                                                  platform::View* inView);
    // The chooser for the subtask list, always presented modally by the parent.
    static std::shared_ptr<SortFieldSelection> presentSubtaskSortFieldSelectorForSortRank(
        std::int32_t rank, platform::ViewController* parent);
    // The last chooser made, while it lives (tests and the terminal).
    static std::shared_ptr<SortFieldSelection> lastPresented();

    std::int32_t rank() const { return rank_; }
    bool subtasks() const { return subtasks_; }
    bool displayingSubtasks() const { return subtasks_; }
    bool modified() const { return modified_; }
    // The stored field of this chooser's rank.
    long rankField() const;
    // The direction shown for this chooser's rank (reversed for the fields
    // that sort highest first).
    int shownDirection() const;

    // --- its own delegate ---------------------------------------------------
    bool respondsTo(Operation operation) const override;
    void pzTableViewControllerDidLoad(PZTableViewController&) override;
    void pzTableViewControllerConfigureCell(PZTableViewController&, PZTableDataRow& row, PZTableViewCell* cell) override;
    float pzTableViewControllerHeightForRowAtIndexPath(PZTableViewController&, platform::IndexPath path) override;
    bool pzTableViewControllerDidSelectRowWithData(PZTableViewController&, PZTableDataRow& row,
                                                   bool willDismiss) override;
    void pzTableViewControllerRightButtonAction(PZTableViewController&) override;
    void pzTableViewControllerWillDisappear(PZTableViewController&, bool exiting) override;

private:
    static std::shared_ptr<SortFieldSelection> make(std::int32_t rank, bool subtasks);

    std::int32_t rank_;
    bool subtasks_;
    bool modified_ = false;
    std::weak_ptr<platform::ViewController> parentController_;
};

// The process-wide presenter of the list filter screen.
class TaskFilterSelection {
public:
    static TaskFilterSelection& sharedObject();
    TaskFilterSelection(const TaskFilterSelection&) = delete;
    TaskFilterSelection& operator=(const TaskFilterSelection&) = delete;

    // A new filter screen: presented modally by the parent on a phone; on a
    // tablet in the coordinator's popover from the rectangle in the parent's
    // view, when the coordinator agrees.
    void showTaskFilterSelectionViewWithParent(platform::ViewController* parent, const platform::Rect& fromRect);
    // The same for the subtask list, always presented modally by the parent.
    void showSubtaskFilterSelectionViewWithParent(platform::ViewController* parent, const platform::Rect& fromRect);
    // The popover takes the screen's content size.
    void resizePopover();
    // Closes the screen: the coordinator's popover on a tablet (not for
    // subtasks), else the modal screen.
    void dismissTaskListFilterView();

    // What was last opened: 0 none, 1 the task filters, 2 the subtask filters.
    int lastShown() const { return lastShown_; }
    const platform::Rect& lastRect() const { return lastRect_; }
    bool displayingSubtasks() const { return displayingSubtasks_; }
    // The filter screen now shown, while it lives.
    std::shared_ptr<TaskListFilterViewController> filterViewController() const { return controller_.lock(); }
    void reset() { lastShown_ = 0; }

private:
    TaskFilterSelection() = default;
    void show(platform::ViewController* parent, const platform::Rect& fromRect, bool subtasks);

    int lastShown_ = 0;
    platform::Rect lastRect_;
    bool displayingSubtasks_ = false;
    std::weak_ptr<platform::ViewController> parent_;
    std::weak_ptr<TaskListFilterViewController> controller_;
};
