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

#include "app/AppState.hpp"
#include "lists/PZItemDescriptor.hpp"
#include "platform/RunLoop.hpp"
#include "platform/TableView.hpp"
#include "screens/editing/QuickAddTask.hpp"
#include "ui/FieldListSectionHeaderView.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"
#include "ui/TableViewS1.hpp"

class Task;

class RootViewController : public PZNavigationBarTitleCustomViewController,
                           public StateItemProtocol,
                           public FieldListSectionHeaderViewDelegate,
                           public QuickAddDelegate,
                           public platform::TableViewDataSource,
                           public platform::TableViewDelegate {
public:
    static constexpr double kTopRowHeight = 45;
    static constexpr double kSpacerHeight = 26;
    static constexpr double kRowHeight = 33;
    static constexpr double kHeaderHeight = 33;
    static constexpr double kLastHeaderDelay = 0.25;

    RootViewController();
    ~RootViewController() override;

    // --- lists ------------------------------------------------------------------
    const std::vector<PZItemDescriptor>& masterList() const { return masterList_; }
    const std::vector<std::int32_t>& topList() const { return topList_; }
    std::vector<PZItemDescriptor>& topData() { return topData_; }
    const std::vector<std::int32_t>& bottomList() const { return bottomList_; }
    std::vector<PZItemDescriptor>& bottomData() { return bottomData_; }
    const std::shared_ptr<TableViewS1>& table() const { return table_; }
    std::shared_ptr<FieldListSectionHeaderView> lastHeader() const { return lastHeader_.lock(); }
    bool starting() const { return starting_; }

    // The rows of a section item, by its list type.
    static std::vector<PZItemDescriptor> listItemsForRowData(PZItemDescriptor& item);
    void buildLists();
    void updateTableCellLists();
    void saveExpandedFields();
    // The row at a table path (null for the spacer and outside the table).
    PZItemDescriptor* dataForRowAtIndexPath(platform::IndexPath path);
    void performActionOnTable(PZItemDescriptor* row);
    // Opens the row's screen: kept in the row, made on the first tap.
    void showListForData(PZItemDescriptor* row);
    void expandSection(int section);
    void collapseSection(int section);
    void setLastHeaderPosition(int position);
    void refreshBadgesAndRows();

    // --- section headers ----------------------------------------------------------
    void fieldListSectionHeaderViewSectionTapped(FieldListSectionHeaderView& header, int section) override;
    void fieldListSectionHeaderViewDisclosureButtonSelectedForSection(FieldListSectionHeaderView& header,
                                                                      int section) override;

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
    int numberOfSectionsInTableView(platform::TableView&) override;
    int tableViewNumberOfRowsInSection(platform::TableView&, int section) override;
    platform::TableViewCellRef tableViewCellForRowAtIndexPath(platform::TableView&, platform::IndexPath path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&, platform::IndexPath path) override;
    std::optional<double> tableViewHeightForHeaderInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView&, int section) override;
    std::optional<platform::IndexPath> tableViewWillSelectRowAtIndexPath(platform::TableView&,
                                                                       platform::IndexPath path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView&, platform::IndexPath path) override;

    // --- view controller ------------------------------------------------------------------
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    int rowsIn(int section) const;
    void languageChanged();
    void settingsChanged();
    std::vector<std::int32_t> wantedTopList() const;

    std::shared_ptr<TableViewS1> table_;
    std::vector<PZItemDescriptor> masterList_;
    std::vector<std::int32_t> topList_;
    std::vector<PZItemDescriptor> topData_;
    std::vector<std::int32_t> bottomList_;
    std::vector<PZItemDescriptor> bottomData_;
    std::weak_ptr<FieldListSectionHeaderView> lastHeader_;
    std::vector<std::shared_ptr<FieldListSectionHeaderView>> headers_;
    bool starting_ = true;
    std::shared_ptr<QuickAddTask> quickAddTaskController_;
    platform::TimerRef lastHeaderTimer_;
};
