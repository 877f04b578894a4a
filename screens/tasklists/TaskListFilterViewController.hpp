#pragma once
// The list filter screen: hides kinds of tasks from every task list
// (completed tasks all, recent or none; negative priority; future tasks;
// deferred status; subtasks) and restricts the lists to chosen contexts and
// tags. A master switch turns all filtering off. Every choice goes to the
// preferences at once; leaving the screen posts
// NotificationFilterPropertiesChanged and the lists reload.
//
// Section 0 holds the show/hide rows; then the context list, then the tag
// list, each a header row followed (while open) by one row per group and a
// last no-group row. A list with no groups in the store has no section.
// Choosing every context (or tag) asks whether to turn that filter off.
//
// Presented through TaskFilterSelection. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "lists/PZItemDescriptor.hpp"
#include "platform/AlertView.hpp"
#include "platform/Control.hpp"
#include "platform/NavigationController.hpp"
#include "platform/RunLoop.hpp"
#include "platform/TableView.hpp"
#include "screens/tasklists/FilterCell.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"
#include "ui/TableViewS1.hpp"

class TaskListFilterViewController : public PZNavigationBarTitleCustomViewController,
                                     public FilterCellProtocol,
                                     public platform::AlertViewDelegate,
                                     public platform::TableViewDataSource,
                                     public platform::TableViewDelegate {
public:
    static constexpr double kFilterRowHeight = 60;
    static constexpr double kHeaderRowHeight = 43;
    static constexpr double kGroupRowHeight = 32;
    static constexpr double kReloadDelay = 0.3;
    // The group id of the context list's header row.
    static constexpr std::int32_t kContextHeaderGroup = 2147483647;

    TaskListFilterViewController();
    ~TaskListFilterViewController() override;

    // --- rows ---------------------------------------------------------------
    const std::vector<PZItemDescriptor>& tableData() const { return tableData_; }
    int segmentedCellCount() const { return segmentedCellCount_; }
    const std::vector<PZItemDescriptor>& contexts() const { return contexts_; }
    const std::vector<PZItemDescriptor>& tags() const { return tags_; }
    bool showContexts() const { return showContexts_; }
    bool showTags() const { return showTags_; }
    bool showingContextList() const { return showingContextList_; }
    bool showingTagsList() const { return showingTagsList_; }
    // The row waiting for the answer of the turn-the-filter-off question.
    const PZItemDescriptor* pendingItem() const;

    const std::shared_ptr<TableViewS1>& table() const { return table_; }
    const std::shared_ptr<platform::Switch>& masterSwitch() const { return masterSwitch_; }
    const std::shared_ptr<platform::Toolbar>& toolbar() const { return toolbar_; }
    // The row at a table path, or null.
    PZItemDescriptor* rowAtIndexPath(platform::IndexPath path);

    // --- actions --------------------------------------------------------------
    void updateFilterPreferenceForRowData(PZItemDescriptor* row, std::int32_t value);
    void updateFilterCounts();
    void setContextListEnabled(bool enabled);
    void setTagsListEnabled(bool enabled);
    void expandSection(int section);
    void collapseSection(int section);
    void masterSwitchChangedValue();
    void doneAction();
    void updateTableDataList();
    void updateTableDisplay();
    void sendPopoverChangedSizeNotification();
    platform::Size contentSizeForViewInPopover() const override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;

    // --- the cells' reports ---------------------------------------------------
    void filterCellSwitchDidChangeValue(FilterCell& cell, bool on) override;
    void filterCellButtonPushed(FilterCell& cell) override;
    void filterCellSegmentedButtonDidChangeValue(FilterCell& cell, std::int32_t value) override;
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int buttonIndex) override;

    // --- table ------------------------------------------------------------------
    int numberOfSectionsInTableView(platform::TableView&) override;
    int tableViewNumberOfRowsInSection(platform::TableView&, int section) override;
    platform::TableViewCellRef tableViewCellForRowAtIndexPath(platform::TableView&, platform::IndexPath path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&, platform::IndexPath path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView&, platform::IndexPath path) override;

    // --- view controller ----------------------------------------------------------
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

private:
    enum class ListKind { Contexts, Tags };
    // The list a section shows (section 1: contexts, or tags without contexts; 2: tags); null for another.
    std::vector<PZItemDescriptor>* listForSection(int section);
    const std::vector<PZItemDescriptor>* listForSection(int section) const;
    int sectionOfList(ListKind kind) const;
    void loadContexts();
    void loadTags();
    void setListEnabled(std::vector<PZItemDescriptor>& list, bool enabled);
    // Gives the row to its cell again and has it redraw.
    void redraw(PZItemDescriptor& row, bool animated = false);
    void askToDisable(ListKind kind, std::size_t index);
    double rowHeight(int section, int row) const;
    int rowsIn(int section) const;

    std::vector<PZItemDescriptor> tableData_;
    int segmentedCellCount_ = 0;
    std::vector<PZItemDescriptor> contexts_, tags_;
    std::optional<PZItemDescriptor> contextHeader_, tagHeader_;
    bool showContexts_ = false, showTags_ = false;
    bool showingContextList_ = false, showingTagsList_ = false;
    bool rowsLoaded_ = false;
    struct Pending {
        ListKind kind;
        std::size_t index;
    };
    std::optional<Pending> pendingItem_;
    std::shared_ptr<TableViewS1> table_;
    std::shared_ptr<platform::Switch> masterSwitch_;
    std::shared_ptr<platform::Toolbar> toolbar_;
    platform::TimerRef reloadTimer_;
};
