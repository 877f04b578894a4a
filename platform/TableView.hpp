#pragma once
// A table of sections and rows from a data source, reporting to a delegate.
// Cells exist only for the rows in view and are reused by identifier. Batch
// updates are checked against the data source's counts as the platform
// checks them: a count that does not add up, or an index path outside the
// table, is an inconsistency. It is reported (see setInconsistencyHandler),
// the operation answers false and the table reloads from its data source.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ScrollView.hpp"
#include "platform/TableViewCell.hpp"

namespace platform {

class TableView;

enum class TableViewStyle { Plain, Grouped };
enum class TableViewRowAnimation { Fade, Right, Left, Top, Bottom, None, Middle, Automatic };
enum class TableViewScrollPosition { None, Top, Middle, Bottom };
enum class TableViewCellSeparatorStyle { None, SingleLine, SingleLineEtched };

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSectionsInTableView(TableView& table) { return 1; }
    virtual int tableViewNumberOfRowsInSection(TableView& table, int section) = 0;
    virtual TableViewCellRef tableViewCellForRowAtIndexPath(TableView& table, IndexPath path) = 0;
    // No value: no title.
    virtual std::optional<std::string> tableViewTitleForHeaderInSection(TableView& table, int section) {
        return std::nullopt;
    }
    virtual std::optional<std::string> tableViewTitleForFooterInSection(TableView& table, int section) {
        return std::nullopt;
    }
    virtual bool tableViewCanEditRowAtIndexPath(TableView& table, IndexPath path) { return true; }
    // Rows can be moved only when the data source moves rows (respondsToMoveRow).
    virtual bool tableViewCanMoveRowAtIndexPath(TableView& table, IndexPath path) { return respondsToMoveRow(); }
    // Deleting and inserting by the user is offered only when the data source
    // commits edits: override respondsToCommitEditingStyle together with it.
    virtual void tableViewCommitEditingStyle(TableView& table, TableViewCellEditingStyle style, IndexPath path) {}
    virtual bool respondsToCommitEditingStyle() const { return false; }
    // The user moved a row (the table has already moved it): override
    // respondsToMoveRow together with it.
    virtual void tableViewMoveRowAtIndexPath(TableView& table, IndexPath from, IndexPath to) {}
    virtual bool respondsToMoveRow() const { return false; }
    // A row that only parts one group of rows from the next and shows
    // nothing (no text, no touch): the terminal neither draws nor counts it.
    virtual bool tableViewRowIsBlankSeparator(TableView& table, IndexPath path) { return false; }
    // A row that parts groups and shows only the next group's title: the
    // terminal draws the title as a header line, without an address.
    virtual bool tableViewRowIsGroupTitle(TableView& table, IndexPath path) { return false; }
};

// Every operation is optional; the defaults behave as a delegate without it
// (no value or null: the table's own default).
class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<double> tableViewHeightForRowAtIndexPath(TableView& table, IndexPath path) {
        return std::nullopt;
    }
    virtual std::optional<double> tableViewHeightForHeaderInSection(TableView& table, int section) {
        return std::nullopt;
    }
    virtual std::optional<double> tableViewHeightForFooterInSection(TableView& table, int section) {
        return std::nullopt;
    }
    virtual std::shared_ptr<View> tableViewViewForHeaderInSection(TableView& table, int section) { return nullptr; }
    virtual std::shared_ptr<View> tableViewViewForFooterInSection(TableView& table, int section) { return nullptr; }
    virtual void tableViewWillDisplayCell(TableView& table, TableViewCell& cell, IndexPath path) {}
    // No value refuses the selection; another path selects that row instead.
    virtual std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView& table, IndexPath path) { return path; }
    virtual void tableViewDidSelectRowAtIndexPath(TableView& table, IndexPath path) {}
    virtual std::optional<IndexPath> tableViewWillDeselectRowAtIndexPath(TableView& table, IndexPath path) {
        return path;
    }
    virtual void tableViewDidDeselectRowAtIndexPath(TableView& table, IndexPath path) {}
    virtual void tableViewAccessoryButtonTappedForRowWithIndexPath(TableView& table, IndexPath path) {}
    virtual TableViewCellEditingStyle tableViewEditingStyleForRowAtIndexPath(TableView& table, IndexPath path) {
        return TableViewCellEditingStyle::Delete;
    }
    virtual std::optional<std::string> tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(TableView& table,
                                                                                                  IndexPath path) {
        return std::nullopt;
    }
    virtual bool tableViewShouldIndentWhileEditingRowAtIndexPath(TableView& table, IndexPath path) { return true; }
    virtual void tableViewWillBeginEditingRowAtIndexPath(TableView& table, IndexPath path) {}
    virtual void tableViewDidEndEditingRowAtIndexPath(TableView& table, IndexPath path) {}
    virtual IndexPath tableViewTargetIndexPathForMoveFromRowAtIndexPath(TableView& table, IndexPath from,
                                                                        IndexPath proposed) {
        return proposed;
    }
};

// What the last batch update changed (for tests and the renderer).
struct TableUpdate {
    std::vector<IndexPath> insertedRows, deletedRows, reloadedRows;
    std::vector<std::pair<IndexPath, IndexPath>> movedRows;
    std::vector<int> insertedSections, deletedSections, reloadedSections;
    std::vector<TableViewRowAnimation> animations;
};

class TableView : public ScrollView {
public:
    explicit TableView(const Rect& frame = Rect(0, 0, 320, 416), TableViewStyle style = TableViewStyle::Plain);
    ~TableView() override;
    std::string kindName() const override { return "TableView"; }

    TableViewStyle style() const { return style_; }
    TableViewDataSource* dataSource() const { return dataSource_; }
    void setDataSource(TableViewDataSource* d) { dataSource_ = d; }
    // Rows that only part groups, as the data source says: a blank one is
    // neither drawn nor counted, a group title is drawn as a header line;
    // neither has an address to tap, move or swipe.
    bool rowIsBlankSeparator(IndexPath path) {
        return dataSource_ && dataSource_->tableViewRowIsBlankSeparator(*this, path);
    }
    bool rowIsGroupTitle(IndexPath path) { return dataSource_ && dataSource_->tableViewRowIsGroupTitle(*this, path); }
    bool rowPartsGroups(IndexPath path) { return rowIsBlankSeparator(path) || rowIsGroupTitle(path); }
    TableViewDelegate* delegate() const { return delegate_; }
    void setDelegate(TableViewDelegate* d);

    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double h) { rowHeight_ = h; }
    double sectionHeaderHeight() const { return sectionHeaderHeight_; }
    void setSectionHeaderHeight(double h) { sectionHeaderHeight_ = h; }
    double sectionFooterHeight() const { return sectionFooterHeight_; }
    void setSectionFooterHeight(double h) { sectionFooterHeight_ = h; }
    TableViewCellSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewCellSeparatorStyle s) { separatorStyle_ = s; }
    const OptionalColor& separatorColor() const { return separatorColor_; }
    void setSeparatorColor(OptionalColor c) { separatorColor_ = std::move(c); }
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> v) { backgroundView_ = std::move(v); }
    const std::shared_ptr<View>& tableHeaderView() const { return tableHeaderView_; }
    void setTableHeaderView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& tableFooterView() const { return tableFooterView_; }
    void setTableFooterView(std::shared_ptr<View> v);
    bool allowsSelection() const { return allowsSelection_; }
    void setAllowsSelection(bool a) { allowsSelection_ = a; }
    bool allowsSelectionDuringEditing() const { return allowsSelectionDuringEditing_; }
    void setAllowsSelectionDuringEditing(bool a) { allowsSelectionDuringEditing_ = a; }
    bool allowsMultipleSelection() const { return allowsMultipleSelection_; }
    void setAllowsMultipleSelection(bool a) { allowsMultipleSelection_ = a; }

    // Asks the data source for everything again; the selection is cleared.
    void reloadData();
    bool hasLoaded() const { return loaded_; }
    // The counts the table knows (up to date after reloads and updates).
    int numberOfSections();
    int numberOfRowsInSection(int section);
    // A title the data source gives a section ("" for none).
    std::string titleForHeaderInSection(int section);
    std::string titleForFooterInSection(int section);
    bool isValidIndexPath(IndexPath path);

    // Changes; inside beginUpdates/endUpdates they are checked together at the
    // end, outside each one is checked at once. False on an inconsistency.
    void beginUpdates();
    bool endUpdates();
    bool insertRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation a);
    bool deleteRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation a);
    bool reloadRowsAtIndexPaths(const std::vector<IndexPath>& paths, TableViewRowAnimation a);
    bool moveRowAtIndexPath(IndexPath from, IndexPath to);
    bool insertSections(const std::vector<int>& sections, TableViewRowAnimation a);
    bool deleteSections(const std::vector<int>& sections, TableViewRowAnimation a);
    bool reloadSections(const std::vector<int>& sections, TableViewRowAnimation a);
    const TableUpdate& lastUpdate() const { return lastUpdate_; }

    // Cells.
    TableViewCellRef dequeueReusableCellWithIdentifier(const std::string& identifier);
    // The cell shown for a row, null when the row is not in view.
    TableViewCell* cellForRowAtIndexPath(IndexPath path);
    std::vector<TableViewCell*> visibleCells();
    std::vector<IndexPath> indexPathsForVisibleRows();
    std::optional<IndexPath> indexPathForCell(const TableViewCell* cell) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point p);
    // The header or footer view shown for a section, null when none.
    View* headerViewForSection(int section);
    View* footerViewForSection(int section);
    // Whether a section has a header to show, in view or not: a title, or a
    // view of the delegate's (asked for now, and kept, when not made yet).
    bool sectionHasHeader(int section);

    // Geometry (content coordinates).
    Rect rectForSection(int section);
    Rect rectForHeaderInSection(int section);
    Rect rectForFooterInSection(int section);
    Rect rectForRowAtIndexPath(IndexPath path);
    double heightOfRow(IndexPath path);

    // Selection in code: no delegate calls.
    void selectRowAtIndexPath(std::optional<IndexPath> path, bool animated, TableViewScrollPosition position);
    void deselectRowAtIndexPath(IndexPath path, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const;
    std::vector<IndexPath> indexPathsForSelectedRows() const;
    // False (and a reported inconsistency) for a row that does not exist.
    bool scrollToRowAtIndexPath(IndexPath path, TableViewScrollPosition position, bool animated);

    // Editing.
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);

    // What the user does (touches on cells, the driver).
    // A tap on a row: highlight, will-select, deselect the old row, select, did-select.
    bool tapRow(IndexPath path);
    // A tap on a detail disclosure button.
    bool tapAccessoryButton(IndexPath path);
    // A swipe across a row outside editing mode: shows its delete button when
    // the data source commits edits, the row can be edited and its style is delete.
    bool swipeToDelete(IndexPath path);
    // The delete control of a row in editing mode: shows its delete button.
    bool tapDeleteControl(IndexPath path);
    // The insert control of a row in editing mode.
    bool tapInsertControl(IndexPath path);
    // The row showing its delete button, if any.
    std::optional<IndexPath> deleteConfirmationRow() const { return deleteConfirmation_; }
    std::string deleteConfirmationTitle();
    // The delete button: the data source commits the delete.
    bool confirmDelete();
    // A tap elsewhere: the delete button goes away.
    void cancelDeleteConfirmation();
    // A drag of a row's reorder control in editing mode onto a place: the
    // delegate may retarget, the table moves the row, the data source is told.
    bool moveRowByUser(IndexPath from, IndexPath proposed);

    // Touches on cells arrive here.
    void cellTouchBegan(TableViewCell& cell);
    void cellTouchEnded(TableViewCell& cell);
    void cellTouchCancelled(TableViewCell& cell);

    void layoutSubviews() override;

    // Inconsistencies: reported to the handler (by default a console line).
    using InconsistencyHandler = std::function<void(const std::string& message)>;
    static void setInconsistencyHandler(InconsistencyHandler handler);
    static int inconsistencyCount();
    static std::string lastInconsistency();
    static void resetInconsistencies();

    // A shown table laid over this one's rows (a search's results table), or null.
    TableView* coveringTable() const;

protected:
    void didChangeContentOffset() override { layoutVisible(); }

private:
    // Adds a cell, header or footer view below a table laid over the rows.
    void addRowView(std::shared_ptr<View> view);
    struct SectionInfo {
        int rows = 0;
        double headerHeight = 0, footerHeight = 0;
        std::vector<double> rowHeights;
        std::string headerTitle, footerTitle;
    };
    struct PendingUpdate {
        TableUpdate changes;
        std::vector<SectionInfo> before;
    };

    void report(const std::string& message);
    void loadCounts(std::vector<SectionInfo>& into);
    void recomputeGeometry();
    void layoutVisible();
    void dropAllCells();
    void enqueue(TableViewCellRef cell);
    TableViewCellRef makeCell(IndexPath path);
    void configureShownCell(TableViewCell& cell, IndexPath path);
    bool applyUpdate(PendingUpdate& u);
    bool validate(const PendingUpdate& u, const std::vector<SectionInfo>& after, std::string& why) const;
    bool record(const std::function<void(TableUpdate&)>& change);
    double yOfSection(int section) const;
    // Where the sections, the header and footer views stand, and the content
    // size, from the heights known (a header or footer view set anew changes
    // no section's heights).
    void placeSections();
    void endSwipe();

    TableViewStyle style_;
    TableViewDataSource* dataSource_ = nullptr;
    TableViewDelegate* delegate_ = nullptr;
    double rowHeight_ = 44, sectionHeaderHeight_ = 22, sectionFooterHeight_ = 22;
    TableViewCellSeparatorStyle separatorStyle_ = TableViewCellSeparatorStyle::SingleLine;
    OptionalColor separatorColor_;
    std::shared_ptr<View> backgroundView_, tableHeaderView_, tableFooterView_;
    bool allowsSelection_ = true, allowsSelectionDuringEditing_ = false, allowsMultipleSelection_ = false;
    bool loaded_ = false;
    bool editing_ = false;
    std::vector<SectionInfo> sections_;
    std::vector<double> sectionTops_;
    std::map<IndexPath, TableViewCellRef> visible_;
    std::map<int, std::shared_ptr<View>> headers_, footers_;
    std::map<std::string, std::vector<TableViewCellRef>> reusePool_;
    std::set<IndexPath> selected_;
    std::optional<IndexPath> deleteConfirmation_;
    int updateDepth_ = 0;
    std::optional<PendingUpdate> pending_;
    TableUpdate lastUpdate_;
    bool inLayout_ = false;
};

}  // namespace platform
