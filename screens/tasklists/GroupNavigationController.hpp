#pragma once
// The tablet's group navigation column beside a container's list column: a
// narrow column of buttons, one per top list (All Tasks or All Notes,
// Hotlist, Starred) and one per grouping the user shows (folders, contexts,
// goals, places, due dates, priorities, tags, statuses, then Recent and
// Searches; on the notebook side Folder while folders are shown, and
// Recent). A top list's button opens its list at once (DisplayTaskList for
// the tasks column, scope 0, DisplayNotebookPageList for the notebook's,
// scope 1; the container shows it). A grouping's button opens a popover of
// that grouping's groups beside it; picking one opens its list the same way.
//
// The column's items are rebuilt and its buttons laid out at every
// appearance: a disabled item's button is hidden and takes no room, and the
// column is as tall as its buttons. An item caches its popover list (its
// `controller`); the popover list does not point back at it. Main thread only.

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "lists/PZItemDescriptor.hpp"
#include "platform/NavigationController.hpp"
#include "platform/PopoverController.hpp"
#include "platform/ViewController.hpp"
#include "screens/tasklists/GroupListPopoverController.hpp"
#include "screens/tasklists/GroupNavigationButtonController.hpp"

class GroupNavigationController : public platform::ViewController,
                                  public GroupListPopoverDelegate,
                                  public platform::PopoverControllerDelegate {
public:
    // Room above the first button and below the last.
    static constexpr double kMargin = 8;
    // The width of an item's rectangle.
    static constexpr double kItemWidth = 67;

    GroupNavigationController(std::weak_ptr<platform::NavigationController> target, int scope);
    ~GroupNavigationController() override;
    static std::shared_ptr<GroupNavigationController> groupNavigationControllerForTarget(
        const std::shared_ptr<platform::NavigationController>& target, int scope);

    std::shared_ptr<platform::NavigationController> target() const { return target_.lock(); }
    std::shared_ptr<platform::NavigationController> targetController() const { return target(); }
    int scope() const { return scope_; }

    // --- the buttons (made when the view loads) --------------------------------------
    GroupNavigationButtonLarge* allItemsButton() const { return allItems_.get(); }
    GroupNavigationButtonLarge* hotlistButton() const { return hotlist_.get(); }
    GroupNavigationButtonLarge* starredButton() const { return starred_.get(); }
    GroupNavigationButtonSmall* foldersButton() const { return folders_.get(); }
    GroupNavigationButtonSmall* contextsButton() const { return contexts_.get(); }
    GroupNavigationButtonSmall* goalsButton() const { return goals_.get(); }
    GroupNavigationButtonSmall* locationsButton() const { return locations_.get(); }
    GroupNavigationButtonSmall* dueDatesButton() const { return dueDates_.get(); }
    GroupNavigationButtonSmall* prioritiesButton() const { return priorities_.get(); }
    GroupNavigationButtonSmall* tagsButton() const { return tags_.get(); }
    GroupNavigationButtonSmall* statusButton() const { return status_.get(); }
    GroupNavigationButtonSmall* recentButton() const { return recent_.get(); }
    GroupNavigationButtonSmall* savedSearchButton() const { return savedSearch_.get(); }
    // The button that serves a list type (the notebook's types by their low
    // 12 bits), or null.
    GroupNavigationButtonController* buttonForListType(std::int32_t listType) const;

    // The column's items, as last built.
    const std::vector<PZItemDescriptor>& buttonData() const { return buttonData_; }
    // Rebuilds the items for the scope.
    void updateButtonList();
    // The items for a scope (each a page row, kind 8, with its enabled flag).
    static std::vector<PZItemDescriptor> buttonListForScope(int scope);
    // Places the enabled items' buttons one below the other and sizes the column.
    void layoutButtons();

    // A button was tapped: its tag names the list type.
    void buttonAction(int tag);
    // Opens an item (nothing for none): a top list at once, a grouping in a
    // popover beside its button, the item caching the popover's list.
    void showListForData(PZItemDescriptor* item);
    // The popover shown (retained), or null.
    const std::shared_ptr<platform::PopoverController>& popover() const { return popover_; }
    void dismissPopover() override;
    // A popover closed by a tap outside it is forgotten.
    void popoverControllerDidDismissPopover(platform::PopoverController& pc) override;

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    std::vector<platform::ViewController*> visibleChildViewControllers() const override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;

private:
    static void registerInterfaceFile();
    // The buttons added to the column, in the column's order.
    std::vector<GroupNavigationButtonController*> addedButtons() const;

    std::weak_ptr<platform::NavigationController> target_;
    int scope_;
    std::shared_ptr<GroupNavigationButtonLarge> allItems_, hotlist_, starred_;
    std::shared_ptr<GroupNavigationButtonSmall> folders_, contexts_, goals_, locations_, dueDates_, priorities_,
        tags_, status_, recent_, savedSearch_;
    std::vector<PZItemDescriptor> buttonData_;
    std::shared_ptr<platform::PopoverController> popover_;
};
