/*
 * Lists the users a task can be given to and passes the chosen one to the task. The screen is its
 * own table delegate: the rows are built once in the constructor, and taps, the Cancel button and
 * dismissal come back through the pzTableViewController methods. The presenting method sets the
 * task before showing the screen, and dismissal follows the same split between tablet popover and
 * phone modal view.
 */
#include "screens/editing/ReassignViewController.hpp"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Task.hpp"
#include "store/TextTools.hpp"

ReassignViewController::ReassignViewController()
    : PZTableViewController("PZTableViewWithNavbarS1", PZLocalization::localizedString("Reassign Task"),
                            Groups{groupList()}) {
    setDelegate(static_cast<PZTableViewControllerDelegate*>(this));
    setIdentifier("Reassign");
    setAction(ActionClose);
    setCellStyle(0);
}

// Called while the base class is still being constructed, so it must not use the object's state.
// Without a stored user list the group has only its header.
PZTableDataGroupRef ReassignViewController::groupList() {
    std::vector<std::pair<std::string, std::int32_t>> users;
    if (auto listed = PZPrefs::listOfAssignableUsers())
        for (const auto& [name, id] : *listed) users.emplace_back(name, static_cast<std::int32_t>(id.integerValue()));
    // Sorting ignores case, so "Ann" comes before "bob"; names that differ only in case keep their
    // stored order.
    std::stable_sort(users.begin(), users.end(), [](const auto& a, const auto& b) {
        return texttools::foldCase(a.first) < texttools::foldCase(b.first);
    });
    PZTableDataGroup::Rows rows;
    // The user's id travels as the descriptor's row id, which the selection method reads back.
    for (const auto& [name, id] : users)
        rows.push_back(PZTableDataRow::pzTableViewRowWithTitle(
            name, PZItemDescriptor::pzItemDescripterWithTypeRowID(0, id, name)));
    auto group = PZTableDataGroup::groupWithRowsFromArray(std::move(rows));
    group->setHeaderText(PZLocalization::localizedString("Reassign task to:"));
    return group;
}

std::shared_ptr<ReassignViewController> ReassignViewController::presentReassignModalViewForTask(
    std::shared_ptr<Task> task, platform::BarButtonItem* fromItem) {
    if (!task) return nullptr;
    auto screen = std::make_shared<ReassignViewController>();
    screen->setTask(std::move(task));
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    if (platform::Device::isPad()) {
        auto popover = std::make_shared<platform::PopoverController>(screen);
        popover->setDelegate(screen.get());
        // popover_ does not own the popover, so the screen cannot keep it alive; dismissal checks
        // that it still exists.
        screen->popover_ = popover;
        // Without a button the popover is anchored to a one-point square at the origin.
        if (fromItem)
            popover->presentPopoverFromBarButtonItem(*fromItem, platform::PopoverArrowDirectionAny, true);
        else
            popover->presentPopoverFromRect(platform::Rect(0, 0, 1, 1), nullptr, platform::PopoverArrowDirectionAny,
                                            true);
        return screen;
    }
    // Without a task stack the screen is returned but not presented.
    if (auto navigation = coordinator.taskNavigationController()) navigation->presentModalViewController(screen, true);
    return screen;
}

// An operation handled by a new delegate method has to be added here, or the screen reports it as
// unsupported.
bool ReassignViewController::respondsTo(Operation operation) const {
    switch (operation) {
        case DidLoad: case DidSelectRow: case RightButtonAction: case Dismiss:
            return true;
        default:
            return false;
    }
}

void ReassignViewController::pzTableViewControllerDidLoad(PZTableViewController&) {
    setRightNavbarButtonSystemItem(platform::BarButtonSystemItem::Cancel);
}

bool ReassignViewController::pzTableViewControllerDidSelectRowWithData(PZTableViewController&, PZTableDataRow& row,
                                                                       bool) {
    // A screen without a task, or a row without a descriptor, reassigns nothing.
    if (task_ && row.itemDescriptor()) task_->reassignToUser(row.itemDescriptor()->entryRowID());
    return true;
}

void ReassignViewController::pzTableViewControllerRightButtonAction(PZTableViewController&) { dismissSelf(); }

void ReassignViewController::pzTableViewControllerDismiss(PZTableViewController&) {
    if (platform::Device::isPad()) {
        if (auto shown = popover_.lock()) shown->dismissPopoverAnimated(true);
    } else if (auto navigation = PZPlinkoraSingleton::sharedPZPlinkora().taskNavigationController()) {
        navigation->dismissModalViewControllerAnimated(true);
    }
}
