#include "screens/tasklists/SortFieldSelection.hpp"

#include "shell/PZLocalization.hpp"

namespace {
std::weak_ptr<SortFieldSelection>& last() {
    static auto* chooser = new std::weak_ptr<SortFieldSelection>();   // main thread only
    return *chooser;
}

std::shared_ptr<SortFieldSelection> makeChooser(std::int32_t rank, bool subtasks) {
    auto chooser = std::make_shared<SortFieldSelection>(rank, subtasks);
    chooser->setTitle(PZLocalization::localizedString("Sort"));
    last() = chooser;
    return chooser;
}
}  // namespace

std::shared_ptr<SortFieldSelection> SortFieldSelection::presentSortFieldSelectorForSortRank(std::int32_t rank,
                                                                                          platform::View*) {
    return makeChooser(rank, false);
}

std::shared_ptr<SortFieldSelection> SortFieldSelection::presentSubtaskSortFieldSelectorForSortRank(
    std::int32_t rank, platform::ViewController* parent) {
    auto chooser = makeChooser(rank, true);
    if (parent) parent->presentModalViewController(chooser, true);
    return chooser;
}

std::shared_ptr<SortFieldSelection> SortFieldSelection::lastPresented() { return last().lock(); }

TaskFilterSelection& TaskFilterSelection::sharedObject() {
    static auto* shared = new TaskFilterSelection();
    return *shared;
}

void TaskFilterSelection::showTaskFilterSelectionViewWithParent(platform::ViewController*, const platform::Rect& rect) {
    lastShown_ = 1;
    lastRect_ = rect;
}

void TaskFilterSelection::showSubtaskFilterSelectionViewWithParent(platform::ViewController*,
                                                                   const platform::Rect& rect) {
    lastShown_ = 2;
    lastRect_ = rect;
}
