#pragma once
// The choosers of a list's sort fields. (Their rows come with the sort
// field selection; until then a chooser is a titled screen that records the
// rank it was opened for.)

#include <cstdint>
#include <memory>

#include "platform/View.hpp"
#include "platform/ViewController.hpp"

class SortFieldSelection : public platform::ViewController {
public:
    SortFieldSelection(std::int32_t rank, bool subtasks) : rank_(rank), subtasks_(subtasks) {}
    // The chooser of a list's sort field of the rank (1-3), shown from the button.
    static std::shared_ptr<SortFieldSelection> presentSortFieldSelectorForSortRank(std::int32_t rank,
                                                                                  platform::View* inView);
    // The chooser of the subtask list's sort field, presented by the parent.
    static std::shared_ptr<SortFieldSelection> presentSubtaskSortFieldSelectorForSortRank(
        std::int32_t rank, platform::ViewController* parent);
    // The last chooser opened (tests and the terminal).
    static std::shared_ptr<SortFieldSelection> lastPresented();

    std::int32_t rank() const { return rank_; }
    bool subtasks() const { return subtasks_; }

private:
    std::int32_t rank_;
    bool subtasks_;
};

// The filter choosers of a list.
class TaskFilterSelection {
public:
    static TaskFilterSelection& sharedObject();
    void showTaskFilterSelectionViewWithParent(platform::ViewController* parent, const platform::Rect& fromRect);
    void showSubtaskFilterSelectionViewWithParent(platform::ViewController* parent, const platform::Rect& fromRect);
    // What was last opened: 0 none, 1 the task filters, 2 the subtask filters.
    int lastShown() const { return lastShown_; }
    const platform::Rect& lastRect() const { return lastRect_; }
    void reset() { lastShown_ = 0; }

private:
    int lastShown_ = 0;
    platform::Rect lastRect_;
};
