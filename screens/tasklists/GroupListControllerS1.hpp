#pragma once
// The group list screen: every group of one grouping (all folders, contexts,
// goals in their three levels, locations, saved searches, or the rows of any
// other home section; on the notebook side the notebook folders or the
// recent notebook lists), each row opening its list: a task list, or a page
// list for the notebook groupings. Opened from a home section's disclosure
// button, by the coordinator for a page named after a grouping, and while a
// saved stack is restored. Its right button adds a task ("Add Task") or a
// notebook page ("Add Note") through the quick-add sheet.
//
// The factory answers the screen already made for that list type while one
// is alive (ui/ListScreenCache). The rows are rebuilt from the grouping's
// lists whenever the screen appears, a sync ends, the grouping's settings
// change or the theme changes. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>

#include "navigation/AppState.hpp"
#include "lists/PZItemDescriptor.hpp"
#include "screens/editing/QuickAddController.hpp"
#include "ui/PZTableViewController.hpp"

class GroupListControllerS1 : public PZTableViewController,
                              public PZTableViewControllerDelegate,
                              public QuickAddDelegate,
                              public StateItemProtocol {
public:
    // The right button's titles, by the side the grouping is on.
    static constexpr const char* kAddTaskTitle = "Add Task";
    static constexpr const char* kAddNoteTitle = "Add Note";

    explicit GroupListControllerS1(PZItemDescriptor listItem);
    ~GroupListControllerS1() override;

    // The screen of the descriptor: the one it carries, else the one alive
    // for its list type, else a new one; the descriptor carries it afterwards.
    static std::shared_ptr<GroupListControllerS1> groupListControllerWithItemDescriptor(PZItemDescriptor& listItem);
    // The rows of a grouping: one group per list of its groups, a row per
    // group (titled by it, the group's descriptor its data, shown in the
    // group cell with its counts and a disclosure mark); the goals' first
    // three groups headed by their level.
    static Groups groupListForItemDescriptor(const PZItemDescriptor& listItem);
    // The screen's identifier and help-hint key for a raw list type (none for a grouping without).
    static std::optional<std::string> identifierForListType(std::int32_t rawListType);
    static std::optional<long> footerHintKeyForListType(std::int32_t rawListType);
    const PZItemDescriptor& itemDescriptor() const { return listItem_; }

    // Forgets the screens made so far (tests, as a new process).
    static void forgetScreens();

    // Opens a row's list (nothing for no descriptor): the screen kept in the
    // row, else a new one (a page list for the notebook groupings, else a
    // task list), pushed animated.
    void showListForData(PZItemDescriptor* row);
    // The right button: the task or page quick-add sheet, by the button's title.
    void showQuickAddController();
    // The sheet opened last; null once it has gone.
    std::shared_ptr<QuickAddController> quickAddController() const { return quickAddController_.lock(); }
    // A page is handed to the page sync and its detail opens; a task is
    // synced (added with the Add button) or opened in its details; a cancel
    // only closes. The sheet is dismissed by the screen that presented it.
    void modelObjectAdded(const std::shared_ptr<DBModelObject>& object, std::int32_t listType) override;
    // Takes the next saved screen and opens it above this one.
    void restore();

    std::optional<StateItem> controllerState() override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;

    void viewDidLoad() override;

    // ---- its own delegate ----
    bool respondsTo(Operation op) const override;
    void pzTableViewControllerWillAppear(PZTableViewController&) override;
    void pzTableViewControllerDidAppear(PZTableViewController&) override;
    void pzTableViewControllerDidSelectDisclosureRowWithData(PZTableViewController&, PZTableDataRow& row) override;
    bool pzTableViewControllerShouldShowTabButton(PZTableViewController&) override { return true; }

private:
    bool notebookGrouping() const;
    void settingsChangedNotification();
    void updateFooterHint();
    // Opens a list above this screen, made for the descriptor by its side.
    void pushListFor(PZItemDescriptor& list, bool animated);

    PZItemDescriptor listItem_;
    std::weak_ptr<QuickAddController> quickAddController_;
};
