#pragma once
// The notebook home screen, the first screen of the notebook stack (the
// second tab on a phone, the notebook master pane on a tablet): one grouped
// table whose first section holds "All Notes" and the header picture,
// followed by one collapsible section per kind of notebook list: "Folder"
// (while the folder field is shown: the recently used folders, then "Any
// Folder" and "No Folder", or "More..." once five are listed, or a help row
// when none was used) and "Recent" (Added, Modified). A row opens its page
// list; "More..." and a header's disclosure button open the group list. The
// open sections are kept in "NotebookExpandedFieldList". "Add Note" opens
// the quick-add sheet for a page, whose new page is shown.
//
// Each time it appears it starts the coordinator's start-up chores on a new
// worker thread and, while a saved stack is being restored, takes its own
// item off the saved stack and opens the screen saved above it. It saves
// itself as the notebook screens. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "app/AppState.hpp"
#include "lists/PZItemDescriptor.hpp"
#include "platform/RunLoop.hpp"
#include "platform/TableView.hpp"
#include "screens/editing/QuickAddNotebookPage.hpp"
#include "screens/notebook_settings/NotebookHomeRestore.hpp"
#include "ui/FieldListSectionHeaderView.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"
#include "ui/TableViewS1.hpp"

class NotebookViewControllerS1 : public PZNavigationBarTitleCustomViewController,
                                 public StateItemProtocol,
                                 public NotebookHomeRestore,
                                 public FieldListSectionHeaderViewDelegate,
                                 public QuickAddDelegate,
                                 public platform::TableViewDataSource,
                                 public platform::TableViewDelegate {
public:
    static constexpr double kTopRowHeight = 45;
    static constexpr double kPictureHeight = 26;
    static constexpr double kRowHeight = 33;
    static constexpr double kHeaderHeight = 33;
    static constexpr double kLastHeaderDelay = 0.25;
    // Recently used folders listed before "More..." takes the place of "Any Folder" and "No Folder".
    static constexpr std::size_t kRecentFolderLimit = 5;
    // The interface file of the header picture row.
    static constexpr const char* kHeaderPictureFile = "NotebookHomeHeaderView";

    NotebookViewControllerS1();
    ~NotebookViewControllerS1() override;

    // --- lists ------------------------------------------------------------------------
    std::vector<PZItemDescriptor>& topData() { return topData_; }
    std::vector<PZItemDescriptor>& bottomData() { return bottomData_; }
    const std::vector<std::int32_t>& bottomList() const { return bottomList_; }
    const std::shared_ptr<TableViewS1>& table() const { return table_; }
    std::shared_ptr<FieldListSectionHeaderView> lastHeader() const { return lastHeader_.lock(); }
    bool starting() const { return starting_; }

    // The entries of a section row (none for anything but a page row); sets
    // the row's subgroup count.
    static std::vector<PZItemDescriptor> listItemsForRowData(PZItemDescriptor& item);
    void buildLists();
    void updateTableCellLists();
    void updateShadows();
    void saveExpandedFields();
    // The row at a table path (null for the header picture and outside the table).
    PZItemDescriptor* dataForRowAtIndexPath(platform::IndexPath path);
    void performActionOnTable(PZItemDescriptor* row);
    // Opens the row's screen: kept in the row, made on the first tap.
    void showListForData(PZItemDescriptor* row);
    void expandSection(int section);
    void collapseSection(int section);
    void setLastHeaderPosition(int position);

    // --- section headers ----------------------------------------------------------------
    void fieldListSectionHeaderViewSectionTapped(FieldListSectionHeaderView& header, int section) override;
    void fieldListSectionHeaderViewDisclosureButtonSelectedForSection(FieldListSectionHeaderView& header,
                                                                      int section) override;

    // --- quick add ------------------------------------------------------------------------
    void showQuickAddNoteController();
    const std::shared_ptr<QuickAddNotebookPage>& quickAddNoteController() const { return quickAddNoteController_; }
    // A page added with the Add button is handed to the page sync; a page is
    // shown; the sheet goes, dismissed by the screen that presented it.
    void modelObjectAdded(const std::shared_ptr<DBModelObject>& object, std::int32_t listType) override;

    // --- opening by id and restoring ---------------------------------------------------------
    void showPageForGroupID(std::int32_t groupID) override;
    void showPageDetailForPageID(std::int32_t pageID) override;
    void showRecentListForGroupID(std::int32_t groupID) override;
    // On a tablet the page opens by name; on a phone "NotebookAll" opens
    // without animation, a folder list page the Folder section's list, any
    // other the Recent section's list.
    void showSavedPageNamed(const std::string& pageName) override;

    // --- state ------------------------------------------------------------------------------
    std::optional<StateItem> controllerState() override;
    int navigationBarTitleType() const override { return 1; }
    bool shouldShowTabButton() const { return true; }
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;

    // --- table ----------------------------------------------------------------------------------
    int numberOfSectionsInTableView(platform::TableView&) override;
    int tableViewNumberOfRowsInSection(platform::TableView&, int section) override;
    platform::TableViewCellRef tableViewCellForRowAtIndexPath(platform::TableView&, platform::IndexPath path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&, platform::IndexPath path) override;
    std::optional<double> tableViewHeightForHeaderInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView&, int section) override;
    std::optional<platform::IndexPath> tableViewWillSelectRowAtIndexPath(platform::TableView&,
                                                                       platform::IndexPath path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView&, platform::IndexPath path) override;

    // --- view controller --------------------------------------------------------------------------
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

private:
    int rowsIn(int section) const;
    void settingsChanged();
    // The section row of a list type; null without one.
    PZItemDescriptor* sectionRowOfType(std::int32_t listType);

    std::shared_ptr<TableViewS1> table_;
    std::vector<PZItemDescriptor> topData_;
    std::vector<std::int32_t> bottomList_;
    std::vector<PZItemDescriptor> bottomData_;
    std::weak_ptr<FieldListSectionHeaderView> lastHeader_;
    std::vector<std::shared_ptr<FieldListSectionHeaderView>> headers_;
    bool starting_ = true;
    std::shared_ptr<QuickAddNotebookPage> quickAddNoteController_;
    platform::TimerRef lastHeaderTimer_;
};
