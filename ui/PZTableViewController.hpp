#pragma once
// The declared table screen: shows an array of groups (PZTableDataGroup) as a
// grouped table and reports what the user does to its delegate.
//
// Three numberings meet here. Sections are the shown groups; a section after
// the first starts with a header-cell row when there are two or more sections
// and its group has shown rows or is always visible; an empty first section
// may show a blank fix row. Table index paths count those rows; the screen's
// own ("external") paths leave them out; group indexes count hidden groups
// too. Every conversion between them lives in the "numbering" block below.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Label.hpp"
#include "platform/NavigationController.hpp"
#include "platform/RunLoop.hpp"
#include "platform/TableView.hpp"
#include "platform/ViewController.hpp"
#include "sync/PZTabButtonController.hpp"
#include "ui/PZCustomDeleteCoverView.hpp"
#include "ui/PZInterfaceFiles.hpp"
#include "ui/PZTableDataGroup.hpp"
#include "ui/PZTableViewDeletableCell.hpp"
#include "ui/TableViewS1.hpp"

class PZTableViewController;

// What a table screen reports. Every operation is optional: a delegate says
// which it implements (`respondsTo`) and the screen asks before each call.
// A page whose reports are class-level passes one static delegate object.
class PZTableViewControllerDelegate {
public:
    enum Operation {
        Dismiss, DidLoad, WillAppear, DidAppear, WillDisappear, DidDisappear, WillSelectRow, DidSelectRow,
        DidSelectDisclosureRow, WillDeleteRow, WantsToMoveRow, DidMoveRow, ConfigureCell, HeightForRow,
        SwitchValueChanged, ShouldShowTabButton, RightButtonAction, ShouldUpdateSelection,
    };
    virtual ~PZTableViewControllerDelegate() = default;
    virtual bool respondsTo(Operation operation) const = 0;

    virtual void pzTableViewControllerDismiss(PZTableViewController&) {}
    virtual void pzTableViewControllerDidLoad(PZTableViewController&) {}
    virtual void pzTableViewControllerWillAppear(PZTableViewController&) {}
    virtual void pzTableViewControllerDidAppear(PZTableViewController&) {}
    virtual void pzTableViewControllerWillDisappear(PZTableViewController&, bool exiting) {}
    virtual void pzTableViewControllerDidDisappear(PZTableViewController&, bool exiting) {}
    virtual bool pzTableViewControllerWillSelectRowWithData(PZTableViewController&, PZTableDataRow&) { return true; }
    virtual bool pzTableViewControllerDidSelectRowWithData(PZTableViewController&, PZTableDataRow&, bool willDismiss) {
        return false;
    }
    virtual void pzTableViewControllerDidSelectDisclosureRowWithData(PZTableViewController&, PZTableDataRow&) {}
    virtual bool pzTableViewControllerWillDeleteRowWithData(PZTableViewController&, PZTableDataRow&) { return false; }
    virtual bool pzTableViewControllerWantsToMoveRowWithData(PZTableViewController&, PZTableDataRow&,
                                                            platform::IndexPath to) {
        return true;
    }
    virtual void pzTableViewControllerDidMoveRowWithData(PZTableViewController&, PZTableDataRow&,
                                                        platform::IndexPath from, platform::IndexPath to) {}
    virtual void pzTableViewControllerConfigureCell(PZTableViewController&, PZTableDataRow&, PZTableViewCell*) {}
    virtual float pzTableViewControllerHeightForRowAtIndexPath(PZTableViewController&, platform::IndexPath) {
        return 33;
    }
    virtual void pzTableViewControllerSwitchValueChangedForRowWithData(PZTableViewController&, PZTableDataRow&) {}
    virtual bool pzTableViewControllerShouldShowTabButton(PZTableViewController&) { return false; }
    virtual void pzTableViewControllerRightButtonAction(PZTableViewController&) {}
    virtual void pzTableViewControllerShouldUpdateSelection(PZTableViewController&) {}
};

class PZTableViewController : public platform::ViewController,
                              public platform::TableViewDataSource,
                              public platform::TableViewDelegate,
                              public PZTableRowHost,
                              public PZTabButtonControllerDelegate,
                              public PZCellEditingDelegate,
                              public PZCellOutletOwner {
public:
    using Groups = std::vector<PZTableDataGroupRef>;
    // What a tap on an ordinary row does.
    enum Action : std::int32_t { ActionStay = 0, ActionClose = 1, ActionCloseAfterShowing = 2 };

    PZTableViewController(std::string nibName, std::string title, Groups groups);
    ~PZTableViewController() override;

    // --- making a screen -------------------------------------------------------
    static std::string nibNameForStyle(int style, bool showTitleBar);
    static std::shared_ptr<PZTableViewController> pzTableViewControllerWithTitle(std::string title, Groups groups);
    static std::shared_ptr<PZTableViewController> pzTableViewControllerNoNavbarWithTitle(std::string title,
                                                                                        Groups groups);
    static std::shared_ptr<PZTableViewController> pzTableViewControllerWithTitle(std::string title, Groups groups,
                                                                                std::string nibName);
    // The view argument is not used: a screen without a title bar.
    static std::shared_ptr<PZTableViewController> pzTableViewControllerWithTitle(
        std::string title, Groups groups, const std::shared_ptr<platform::View>& parentView);
    // The same around one group.
    static std::shared_ptr<PZTableViewController> pzTableViewControllerWithTitle(std::string title,
                                                                                PZTableDataGroupRef group);
    static std::shared_ptr<PZTableViewController> pzTableViewControllerNoNavbarWithTitle(std::string title,
                                                                                        PZTableDataGroupRef group);
    static std::shared_ptr<PZTableViewController> pzTableViewControllerForModalWithTitle(std::string title,
                                                                                        PZTableDataGroupRef group);
    // Registers the screen's own interface files (the table with its header
    // and footer, with or without a title bar); done at the first load.
    static void registerInterfaceFiles();

    // --- interface-file outlets (set by the builders of the screen's files) -----
    void setTable(std::shared_ptr<TableViewS1> t) { table_ = std::move(t); }
    void setTableHeaderLabel(std::shared_ptr<platform::Label> l) { tableHeaderLabel_ = std::move(l); }
    void setTableFooterLabel(std::shared_ptr<platform::Label> l) { tableFooterLabel_ = std::move(l); }
    const std::shared_ptr<platform::View>& tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(std::shared_ptr<platform::View> v) { tableHeaderView_ = std::move(v); }
    const std::shared_ptr<platform::View>& tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(std::shared_ptr<platform::View> v) { tableFooterView_ = std::move(v); }
    void setHeaderShadowView(std::shared_ptr<platform::ImageView> v) { headerShadowView_ = std::move(v); }
    // Carries the right bar button (else the screen's own navigation item does).
    const std::shared_ptr<platform::NavigationItem>& rightNavigationItem() const { return rightNavigationItem_; }
    void setRightNavigationItem(std::shared_ptr<platform::NavigationItem> i) { rightNavigationItem_ = std::move(i); }
    const platform::BarButtonItemRef& rightNavbarButton() const { return rightNavbarButton_; }
    void setRightNavbarButton(platform::BarButtonItemRef b) { rightNavbarButton_ = std::move(b); }
    // Shows the title when set (before `navTitleItem` and the screen's own title).
    const platform::BarButtonItemRef& titleItem() const { return titleItem_; }
    void setTitleItem(platform::BarButtonItemRef b) { titleItem_ = std::move(b); }
    const std::shared_ptr<platform::Toolbar>& toolbar() const { return toolbar_; }
    void setToolbar(std::shared_ptr<platform::Toolbar> t) { toolbar_ = std::move(t); }
    // The title item of a file's own title bar.
    const std::shared_ptr<platform::NavigationItem>& navTitleItem() const { return navTitleItem_; }
    void setNavTitleItem(std::shared_ptr<platform::NavigationItem> i) { navTitleItem_ = std::move(i); }
    const std::shared_ptr<platform::View>& clearHighlightView() const { return clearHighlightView_; }
    void setClearHighlightView(std::shared_ptr<platform::View> v) { clearHighlightView_ = std::move(v); }
    // The cell outlet: a cell file loaded with this screen as owner leaves its
    // cell here; the screen takes it and clears the outlet at once.
    const std::shared_ptr<platform::TableViewCell>& tableViewCell() const { return tableViewCell_; }
    void setTableViewCell(std::shared_ptr<platform::TableViewCell> cell) override { tableViewCell_ = std::move(cell); }

    // --- fields -----------------------------------------------------------------
    const std::shared_ptr<TableViewS1>& table() const { return table_; }
    Groups& groups() { return groups_; }
    void setGroups(Groups groups) { groups_ = std::move(groups); }
    Groups& groupsAdded() { return groupsAdded_; }
    std::int32_t action() const { return action_; }
    void setAction(std::int32_t a) { action_ = a; }
    // Retained.
    void setDelegate(std::shared_ptr<PZTableViewControllerDelegate> d) {
        ownedDelegate_ = std::move(d);
        delegate_ = ownedDelegate_.get();
    }
    // Not retained: for a static page delegate, or a page that owns this
    // screen and is its delegate (retaining it would make a cycle).
    void setDelegate(PZTableViewControllerDelegate* d) {
        ownedDelegate_.reset();
        delegate_ = d;
    }
    PZTableViewControllerDelegate* delegate() const { return delegate_; }
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string v) { identifier_ = std::move(v); }
    std::int32_t numericIdentifier() const { return numericIdentifier_; }
    void setNumericIdentifier(std::int32_t v) { numericIdentifier_ = v; }
    bool allowsMultipleSelections() const { return allowsMultipleSelections_; }
    void setAllowsMultipleSelections(bool v) { allowsMultipleSelections_ = v; }
    bool isEditable() const { return editable_; }
    void setEditable(bool v) { editable_ = v; }
    bool allowsCellTitleResizing() const { return allowsCellTitleResizing_; }
    void setAllowsCellTitleResizing(bool v) { allowsCellTitleResizing_ = v; }
    const std::shared_ptr<platform::Label>& tableHeaderLabel() const { return tableHeaderLabel_; }
    const std::shared_ptr<platform::Label>& tableFooterLabel() const { return tableFooterLabel_; }
    const std::string& tableHeaderText() const { return tableHeaderText_; }
    void setTableHeaderText(std::string text);
    const std::string& tableFooterText() const { return tableFooterText_; }
    void setTableFooterText(std::string text) { tableFooterText_ = std::move(text); }
    std::int32_t cellStyle() const { return cellStyle_; }
    void setCellStyle(std::int32_t v) { cellStyle_ = v; }
    const std::string& titleSave() const { return titleSave_; }
    float navigationBarHeight() const { return navigationBarHeight_; }
    const std::shared_ptr<platform::View>& topAuxiliaryView() const { return topAuxiliaryView_; }
    void setTopAuxiliaryView(std::shared_ptr<platform::View> v);
    const std::shared_ptr<platform::View>& bottomAuxiliaryView() const { return bottomAuxiliaryView_; }
    void setBottomAuxiliaryView(std::shared_ptr<platform::View> v);
    const std::shared_ptr<platform::ImageView>& headerShadowView() const { return headerShadowView_; }
    const PZRowData& userData() const { return userData_; }
    void setUserData(PZRowData v) { userData_ = std::move(v); }
    bool useMovableCellFix() const { return useMovableCellFix_; }
    void setUseMovableCellFix(bool v) { useMovableCellFix_ = v; }
    // Asked for fresh groups by reloadGroupsFromDataDelegate (the operation
    // holds its object); an empty answer keeps the groups.
    void setTableDataSource(std::function<Groups()> source) { tableDataSource_ = std::move(source); }
    std::int32_t updateLevel() const { return updateLevel_; }

    // --- numbering ----------------------------------------------------------------
    int sectionCount() const;
    // The n-th shown group; null past the end.
    PZTableDataGroupRef pzDataGroupAtIndex(int section) const;
    // The index in `groups` of a section's group; -1 past the end.
    int groupIndexForSection(int section) const;
    // The section of the group at an index in `groups`; none for a hidden group or one out of range.
    std::optional<int> sectionForGroupIndex(int groupIndex) const;
    bool sectionHasHeaderCell(int section) const;
    bool sectionHasMovableCellFix(int section) const;
    bool isRowGroupSeparatorAtIndexPath(platform::IndexPath path) const;
    std::optional<platform::IndexPath> convertToInternalIndexPath(platform::IndexPath path) const override;
    platform::IndexPath convertToExternalIndexPath(platform::IndexPath path) const;
    // The table path of shown row `row` of the group at `groupIndex` in `groups`; none when not shown.
    std::optional<platform::IndexPath> tablePathForGroupRow(int groupIndex, int row) const;
    // The row model at a table path / at an external path; null for a header-cell or fix row.
    PZTableDataRowRef pzRowForIndexPath(platform::IndexPath tablePath) const;
    PZTableDataRowRef dataForRowAtIndexPath(platform::IndexPath path) const;
    int positionForCellAtIndexPath(platform::IndexPath tablePath);

    // --- groups and reloading -------------------------------------------------------
    void reloadGroups();
    void reloadGroupsFromDataDelegate();
    void updateTitles(const std::vector<std::vector<std::string>>& titles);
    void reloadRowAtIndexPath(platform::IndexPath path, platform::TableViewRowAnimation animation);
    void setTitle(const std::string& title, platform::IndexPath path);
    void setSubtitle(const std::string& subtitle, platform::IndexPath path);
    bool emptyGroups() const;
    bool empty() const;
    void reloadList();

    // --- check marks (group indexes count hidden groups; negative: all groups) -------
    // A group index or row out of range changes no check mark.
    void selectRowWithData(const PZRowData& data, int group);
    void selectRowWithGroupID(std::int32_t groupID, int group);
    void selectRowWithValue(const platform::Value& value, int group);
    void selectRowWithItemDescriptor(const PZItemDescriptor& descriptor, int group);
    void selectRowMatchingValue(const platform::Value& value, const std::string& field, int group);
    void setRowWithCaseInsensitiveTitleChecked(const std::string& title, int group);
    void setRowsWithCaseInsensitiveTitlesChecked(const std::vector<std::string>& titles, int group);
    void setSelected(bool selected, platform::IndexPath path);
    void selectRowAtIndexPath(platform::IndexPath path, bool update);
    void setAllUnchecked();
    std::vector<std::string> titlesOfSelectedRows() const;
    std::vector<std::int32_t> rowIDsOfSelectedRows() const;
    bool setPropertyWithName(const std::string& name, const platform::Value& value);

    // --- look-ups and scrolling ---------------------------------------------------------
    PZTableDataRowRef pzRowForRowID(std::int32_t rowID) const;
    PZTableDataRowRef pzRowForGroupID(std::int32_t groupID) const;
    std::optional<platform::IndexPath> indexPathForRowWithID(std::int32_t rowID) const;
    std::optional<platform::IndexPath> indexPathForRowWithGroupID(std::int32_t groupID) const;
    void scrollToFirstCheckedRow();
    void scrollToRowWithData(const PZRowData& data, int group);

    // --- other ----------------------------------------------------------------------------
    void setRightNavbarButtonSystemItem(platform::BarButtonSystemItem item);
    void dismissSelf();
    // The state that reopens this screen, asked of the screen itself; none by default.
    virtual std::shared_ptr<platform::Object> pzTableViewControllerState() { return nullptr; }
    std::shared_ptr<platform::Object> controllerState() { return pzTableViewControllerState(); }
    bool shouldShowTabButton() override;
    void updateTableHeader();
    void updateTableFooter();
    void layoutTable();
    // A switch cell's switch changed (its tag names the row's group id).
    void switchValueChangedAction(platform::Switch& sender);
    void setGroupHidden(int groupIndex, bool hidden);
    bool groupIsHidden(int groupIndex) const;

    // --- editing --------------------------------------------------------------------------------
    void setEditing(bool editing, bool animated) override;
    // Changes a group at a table index path.
    void insertRow(PZTableDataRowRef row, platform::IndexPath tablePath);
    PZTableDataRowRef removeRowAtIndexPath(platform::IndexPath tablePath);
    // Removes, with animation, the first shown row standing for the descriptor.
    void removeRowWithItemDescriptor(const PZItemDescriptor& descriptor);
    void cellWillBeginEditing(PZTableViewDeletableCell& cell, platform::Rect deleteButtonRect) override;
    const std::shared_ptr<PZCustomDeleteCoverView>& deleteCover() const { return deleteCover_; }

    // --- show/hide batches ------------------------------------------------------------------------
    void beginUpdates() { ++updateLevel_; }
    // Applies the batch at the outermost end; an end without a begin does nothing.
    void endUpdates();
    // Path: group index in `groups`, row index among all the group's rows.
    void setRowAtIndexPath(platform::IndexPath path, bool hidden);
    void updateCellPositionsForSection(int section);

    // --- popover sizing -------------------------------------------------------------------------------
    float popoverHeight();
    platform::Size contentSizeForViewInPopover() const override;
    void setGroupsAndReload(Groups groups);

    // --- view controller ---------------------------------------------------------------------
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;

    // --- table data source and delegate ---------------------------------------------------------
    int numberOfSectionsInTableView(platform::TableView&) override { return sectionCount(); }
    int tableViewNumberOfRowsInSection(platform::TableView&, int section) override;
    platform::TableViewCellRef tableViewCellForRowAtIndexPath(platform::TableView&, platform::IndexPath path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView&, platform::IndexPath path) override;
    std::optional<double> tableViewHeightForHeaderInSection(platform::TableView&, int section) override;
    std::optional<double> tableViewHeightForFooterInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::View> tableViewViewForHeaderInSection(platform::TableView&, int section) override;
    std::shared_ptr<platform::View> tableViewViewForFooterInSection(platform::TableView&, int section) override;
    std::optional<platform::IndexPath> tableViewWillSelectRowAtIndexPath(platform::TableView&,
                                                                       platform::IndexPath path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView&, platform::IndexPath path) override;
    bool tableViewCanEditRowAtIndexPath(platform::TableView&, platform::IndexPath path) override;
    // The header-cell row of a group without header text.
    bool tableViewRowIsBlankSeparator(platform::TableView&, platform::IndexPath path) override;
    bool tableViewRowIsGroupTitle(platform::TableView&, platform::IndexPath path) override;
    bool tableViewCanMoveRowAtIndexPath(platform::TableView&, platform::IndexPath path) override;
    bool respondsToCommitEditingStyle() const override { return true; }
    bool respondsToMoveRow() const override { return true; }
    platform::TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(platform::TableView&,
                                                                              platform::IndexPath path) override;
    void tableViewCommitEditingStyle(platform::TableView&, platform::TableViewCellEditingStyle style,
                                     platform::IndexPath path) override;
    platform::IndexPath tableViewTargetIndexPathForMoveFromRowAtIndexPath(platform::TableView&, platform::IndexPath from,
                                                                          platform::IndexPath proposed) override;
    void tableViewMoveRowAtIndexPath(platform::TableView&, platform::IndexPath from, platform::IndexPath to) override;

    // --- row callbacks ------------------------------------------------------------------------------
    void pzTableDataRowConfigureCell(PZTableDataRow& row, PZTableViewCell* cell) override;

protected:
    bool delegateResponds(PZTableViewControllerDelegate::Operation op) const {
        return delegate_ && delegate_->respondsTo(op);
    }
    float rowHeight(platform::IndexPath tablePath);

private:
    void buildTableView(bool titleBar);
    std::shared_ptr<platform::TableViewCell> makeCell(platform::IndexPath tablePath);
    std::shared_ptr<PZTableViewCell> cellForRow(PZTableDataRow& row);
    // Unchecks every row unless several may be checked, then asks one group
    // (or each in order until one matches); a group index past the groups
    // changes nothing.
    void checkInGroups(int group, const std::function<bool(PZTableDataGroup&)>& check, bool uncheckFirst = true);
    PZTableDataGroupRef groupAt(int groupIndex) const;
    // A group index of 0 or more that is past the groups (negative means all groups).
    bool namesNoGroup(int groupIndex) const;
    // Changes the shown row at a group index and row, then redraws it; nothing out of range.
    void changeRow(platform::IndexPath path, const std::function<void(PZTableDataRow&)>& change);
    void scrollTo(int groupIndex, int shownRow);

    std::shared_ptr<TableViewS1> table_;
    Groups groups_, groupsAdded_;
    std::int32_t action_ = ActionStay;
    std::shared_ptr<PZTableViewControllerDelegate> ownedDelegate_;
    PZTableViewControllerDelegate* delegate_ = nullptr;
    std::string identifier_;
    std::int32_t numericIdentifier_ = 0;
    bool allowsMultipleSelections_ = false;
    bool editable_ = false;
    bool allowsCellTitleResizing_ = false;
    std::shared_ptr<platform::Label> tableHeaderLabel_, tableFooterLabel_;
    std::string tableHeaderText_, tableFooterText_;
    std::int32_t cellStyle_ = 0;
    std::string titleSave_;
    float navigationBarHeight_ = 0;
    std::shared_ptr<platform::View> topAuxiliaryView_, bottomAuxiliaryView_;
    std::shared_ptr<platform::ImageView> headerShadowView_;
    PZRowData userData_;
    bool useMovableCellFix_ = false;
    std::function<Groups()> tableDataSource_;
    std::int32_t updateLevel_ = 0;
    std::shared_ptr<platform::View> tableHeaderView_, tableFooterView_;
    std::shared_ptr<platform::NavigationItem> rightNavigationItem_, navTitleItem_;
    platform::BarButtonItemRef rightNavbarButton_, titleItem_;
    std::shared_ptr<platform::Toolbar> toolbar_;
    std::shared_ptr<platform::View> clearHighlightView_;
    std::shared_ptr<platform::TableViewCell> tableViewCell_;
    float contentTop_ = 0;  // below the file's own title bar
    platform::TimerRef dismissTimer_;
    bool editingFromEditButton_ = false;
    std::shared_ptr<PZCustomDeleteCoverView> deleteCover_;
};
