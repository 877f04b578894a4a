#pragma once
// The tasks home screen, the first screen of the tasks stack: one grouped
// table whose first section holds the top lists (All Tasks, the Hotlist and
// Starred while shown) and a spacer, followed by one collapsible section per
// task field the user shows (folders, contexts, goals, locations, due dates,
// priorities, tags, statuses), then Recent and Searches. Each row carries a
// count badge. A row opens its task list (or its page); a section's header
// opens and closes it, its disclosure button opens the field's group list.
// The "Add Task" button opens quick add; this screen saves what it makes.
//
// Each time it appears it starts the coordinator's start-up chores on a new
// worker thread and, while a saved stack is being restored, has the
// coordinator go on restoring. It saves itself as the tasks home screen.
//
// The rows own their cells and the screens they opened (kept in the row and
// reused on the next tap); a cell keeps its copy of the row without them.
// The section items' row lists are shared and changed in place. Main thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "lists/PZItemDescriptor.hpp"
#include "navigation/AppState.hpp"
#include "screens/editing/QuickAddTask.hpp"
#include "ui/HomeTableController.hpp"

class Task;

class RootViewController : public HomeTableController, public StateItemProtocol, public QuickAddDelegate {
public:
    static constexpr double kSpacerHeight = 26;

    RootViewController();
    ~RootViewController() override;

    // --- lists ------------------------------------------------------------------
    const std::vector<PZItemDescriptor>& masterList() const { return masterList_; }
    const std::vector<std::int32_t>& topList() const { return topList_; }

    // The rows of a section item, by its list type.
    std::vector<PZItemDescriptor> listItemsForRowData(PZItemDescriptor& item) override;
    void buildLists();
    void updateTableCellLists();
    void saveExpandedFields() override;
    void refreshBadgesAndRows();

    // --- quick add ------------------------------------------------------------------
    void showQuickAddTaskController();
    const std::shared_ptr<QuickAddTask>& quickAddTaskController() const { return quickAddTaskController_; }
    std::shared_ptr<Task> addTaskWithTitle(const std::string& title);
    std::shared_ptr<Task> addSubtaskWithTitle(const std::string& title, std::int32_t parent);
    void modelObjectAdded(const std::shared_ptr<DBModelObject>& object, std::int32_t listType) override;

    // --- state --------------------------------------------------------------------------
    std::optional<StateItem> controllerState() override;
    int navigationBarTitleType() const override { return 1; }
    bool shouldShowTabButton() const { return true; }
    void authenticationFinished() {}
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;

    // --- table ------------------------------------------------------------------------
    // The top rows, then the spacer; a section's entries.
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&, platform::IndexPath path) override;

    // --- view controller ------------------------------------------------------------------
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

protected:
    // A top row, or the spacer after them.
    platform::TableViewCellRef topSectionCell(platform::TableView& table, platform::IndexPath path,
                                              PZItemDescriptor* row) override;
    // A page row or "More..." opens the group list, any other row its task list.
    std::shared_ptr<platform::ViewController> makeScreenForRow(PZItemDescriptor& row) override;
    // Pushed with animation; the coordinator keeps it as the last task screen pushed.
    void pushScreen(const std::shared_ptr<platform::ViewController>& screen) override;
    void openPageNamed(const std::string& pageName) override;

private:
    void languageChanged();
    void settingsChanged();
    std::vector<std::int32_t> wantedTopList() const;

    std::vector<PZItemDescriptor> masterList_;
    std::vector<std::int32_t> topList_;
    std::shared_ptr<QuickAddTask> quickAddTaskController_;
};
