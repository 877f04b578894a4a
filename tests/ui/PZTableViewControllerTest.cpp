/*
 * Drives a table screen as its table and its users would: build groups, show them, tap or call,
 * then read back the rows, cells, check marks and reports. A recording delegate stands at the far
 * end and turns each callback into a line of text, so one vector comparison checks content and
 * order together. Two row numberings run through the tests: groups count hidden groups and hidden
 * rows, while the table counts what is shown and gives later sections an extra header-cell row.
 * Settings changed after a screen is shown mostly need a reload or an update call before the table
 * reflects them.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "platform/ScreenRenderer.hpp"
#include "platform/Window.hpp"
#include "shell/PZPrefs.hpp"
#include "tests/ui/TableScreenFixture.hpp"
#include "ui/PZStyle.hpp"
#include "ui/PZTableViewController.hpp"
#include "ui/PZTableViewEditableCell.hpp"
#include "ui/PZTableViewSortableCell.hpp"
#include "ui/PZTableViewSwitchCell.hpp"

using platform::IndexPath;
using Op = PZTableViewControllerDelegate::Operation;

namespace {

// Records every report; answers the operations in `implemented` with the answers given.
struct RecordingDelegate : PZTableViewControllerDelegate {
    // Empty by default, so a fresh delegate claims no optional operation although all of them are
    // overridden below. Tests switch operations on by adding them here.
    std::set<Op> implemented;
    bool willSelectAnswer = true;
    bool didSelectAnswer = false;
    float height = 33;
    std::vector<std::string> reports;

    // Decides whether an operation counts as implemented. The answers below matter only once this
    // says yes, which lets one class play delegates with different sets of operations.
    bool respondsTo(Op op) const override { return implemented.count(op) > 0; }
    void pzTableViewControllerDismiss(PZTableViewController&) override { reports.push_back("dismiss"); }
    void pzTableViewControllerDidLoad(PZTableViewController&) override { reports.push_back("didLoad"); }
    void pzTableViewControllerWillAppear(PZTableViewController&) override { reports.push_back("willAppear"); }
    void pzTableViewControllerDidAppear(PZTableViewController&) override { reports.push_back("didAppear"); }
    // The flag goes into the text, so a wrong value fails the same comparison as a wrong order.
    void pzTableViewControllerWillDisappear(PZTableViewController&, bool exiting) override {
        reports.push_back(std::string("willDisappear ") + (exiting ? "exiting" : "staying"));
    }
    void pzTableViewControllerDidDisappear(PZTableViewController&, bool exiting) override {
        reports.push_back(std::string("didDisappear ") + (exiting ? "exiting" : "staying"));
    }
    bool pzTableViewControllerWillSelectRowWithData(PZTableViewController&, PZTableDataRow& row) override {
        reports.push_back("willSelect " + row.title());
        return willSelectAnswer;
    }
    // Records the dismiss argument as the screen passed it. The answer returned is a separate
    // matter: it decides what the screen does afterwards, as the selection cases show.
    bool pzTableViewControllerDidSelectRowWithData(PZTableViewController&, PZTableDataRow& row, bool dismiss) override {
        reports.push_back("didSelect " + row.title() + (dismiss ? " dismiss" : " stay"));
        return didSelectAnswer;
    }
    void pzTableViewControllerDidSelectDisclosureRowWithData(PZTableViewController&, PZTableDataRow& row) override {
        reports.push_back("disclosure " + row.title());
    }
    // Leaves no report, so height queries made by the table during layout cannot disturb the
    // expected sequences.
    float pzTableViewControllerHeightForRowAtIndexPath(PZTableViewController&, IndexPath) override { return height; }
    // Reads the state from the row's descriptor at the time of the call, so " on" in the report
    // shows that the new value was stored before the delegate heard of it. The row must have a
    // descriptor, as it is dereferenced unchecked.
    void pzTableViewControllerSwitchValueChangedForRowWithData(PZTableViewController&, PZTableDataRow& row) override {
        reports.push_back("switch " + row.title() + (row.itemDescriptor()->on() ? " on" : " off"));
    }
    void pzTableViewControllerShouldUpdateSelection(PZTableViewController&) override {
        reports.push_back("updateSelection");
    }
    void pzTableViewControllerRightButtonAction(PZTableViewController&) override { reports.push_back("rightButton"); }
    bool pzTableViewControllerShouldShowTabButton(PZTableViewController&) override { return true; }
};

// Uses each title as the row's data too, so a row can be looked up with PZRowData("e") as well as
// by its text. An empty list gives a group without rows, which several tests rely on.
PZTableDataGroupRef group(std::vector<std::string> titles, std::string header = "") {
    auto g = std::make_shared<PZTableDataGroup>();
    for (auto& title : titles) g->addRow(PZTableDataRow::pzTableViewRowWithTitle(title, PZRowData(title)));
    g->setHeaderText(std::move(header));
    return g;
}

class TableScreen : public TableScreenFixture {
protected:
    // Hands over the fixture's own delegate from the start, so reports made while the screen loads
    // and appears are caught as well.
    std::shared_ptr<PZTableViewController> show(PZTableViewController::Groups groups) {
        return showWith(std::move(groups), &delegate);
    }
    // Asks the screen directly, as the table would. The result is dereferenced unchecked, so the
    // path must be one the screen gives a height for.
    double height(IndexPath path) { return *screen->tableViewHeightForRowAtIndexPath(*screen->table(), path); }
    // The sort fields "Due" and "Title" in sortable cells, filled by the hook of `sortList`.
    void showSortFields(PZTableViewControllerDelegate* sortList) {
        // Cell type 8 selects the sortable cell. It has to be set before the groups are shown,
        // because the cells are made from the rows.
        auto g = group({"Due", "Title"});
        for (auto& row : g->rows()) row->setCellType(8);
        show({g});
        // The screen was shown with the fixture's delegate, so cells made so far never went
        // through this hook. The reload discards them, and the layout pass builds the new ones
        // that sortableCellAt() then looks up.
        screen->setDelegate(sortList);
        screen->table()->reloadData();
        screen->table()->layoutIfNeeded();
    }
    // Gives null when the cell at that row is of another type, so callers check the result before
    // using it.
    PZTableViewSortableCell* sortableCellAt(int row) {
        return dynamic_cast<PZTableViewSortableCell*>(screen->table()->cellForRowAtIndexPath(IndexPath::indexPathForRow(row, 0)));
    }

    RecordingDelegate delegate;
};

}  // namespace

// A section after the first starts with a header-cell row, which is why two data rows count as 3
// there. A visible group without rows still gets its section but counts 0, so the sections behind
// it keep their numbers. A hidden group gets no section at all.
TEST_F(TableScreen, SectionsAndRowsOfTheThreeNumberings) {
    struct Case {
        const char* what;
        // A function rather than a ready list, so each case builds its groups only when it runs.
        std::function<PZTableViewController::Groups()> groups;
        bool fix;
        std::vector<int> rows;
    } cases[] = {
        {"empty middle group", [] { return PZTableViewController::Groups{group({"a", "b"}), group({}), group({"c", "d"})}; },
         false, {2, 0, 3}},
        {"always visible middle group",
         [] {
             // Being always visible keeps the header-cell row although there are no data rows,
             // hence the count of 1 where the case before has 0.
             auto middle = group({});
             middle->setAlwaysVisible(true);
             return PZTableViewController::Groups{group({"a"}), middle, group({"c"})};
         },
         false, {1, 1, 2}},
        {"hidden group and hidden rows",
         [] {
             // The hidden group vanishes from the counts, leaving two sections. In the last one
             // "c" is hidden too, so the header cell and "d" make 2.
             auto hidden = group({"x"});
             hidden->setHidden(true);
             auto last = group({"c", "d"});
             last->rows()[0]->setHidden(true);
             return PZTableViewController::Groups{group({"a"}), hidden, last};
         },
         false, {1, 2}},
        {"one group: no header cells", [] { return PZTableViewController::Groups{group({"a", "b"})}; }, false, {2}},
        {"fix row", [] { return PZTableViewController::Groups{group({})}; }, true, {1}},
        {"fix row only when empty", [] { return PZTableViewController::Groups{group({"a"})}; }, true, {1}},
    };
    for (const auto& c : cases) {
        show(c.groups());
        // Set after the screen is shown, so the table must be reloaded to ask for its counts
        // again. With the flag on, an empty single group counts 1 and a group that already has a
        // row gains none.
        screen->setUseMovableCellFix(c.fix);
        screen->table()->reloadData();
        EXPECT_EQ(rowCounts(), c.rows) << c.what;
    }
}

// Group 1 is hidden, so group 2 becomes section 1 of the table. Its row "c" is hidden as well:
// shown row 0 is "d", and the header cell pushes it to table row 1. The path for group 2, shown
// row 0 is therefore row 1 in section 1.
TEST_F(TableScreen, ConversionsBetweenNumberings) {
    auto hidden = group({"h"});
    hidden->setHidden(true);
    auto last = group({"c", "d", "e"}, "Last");
    last->rows()[0]->setHidden(true);
    show({group({"a", "b"}), hidden, last});
    struct Case {
        int groupIndex, shownRow;
        std::optional<IndexPath> table;
        const char* title;
    } cases[] = {
        {0, 1, IndexPath::indexPathForRow(1, 0), "b"},
        {2, 0, IndexPath::indexPathForRow(1, 1), "d"},  // after the header-cell row
        {2, 1, IndexPath::indexPathForRow(2, 1), "e"},
        {2, 2, std::nullopt, ""},                        // past the shown rows
        {1, 0, std::nullopt, ""},                        // a hidden group scrolls nowhere
        {3, 0, std::nullopt, ""},
        {-1, 0, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        auto path = screen->tablePathForGroupRow(c.groupIndex, c.shownRow);
        EXPECT_EQ(path, c.table) << c.groupIndex << "/" << c.shownRow;
        // The cases without a table path end here; there is nothing to convert back and the
        // optional must not be dereferenced.
        if (!path) continue;
        EXPECT_EQ(screen->pzRowForIndexPath(*path)->title(), c.title);
        // The two conversions must undo each other for a data row, whichever groups, rows or
        // header cells lie before it.
        EXPECT_EQ(screen->convertToInternalIndexPath(screen->convertToExternalIndexPath(*path)), path);
    }
    // The header cell takes up a table row but has no data row behind it, so code that looks up
    // rows by table path must expect null.
    EXPECT_EQ(screen->pzRowForIndexPath(IndexPath::indexPathForRow(0, 1)), nullptr);  // the header cell
    EXPECT_TRUE(screen->isRowGroupSeparatorAtIndexPath(IndexPath::indexPathForRow(0, 1)));
    EXPECT_FALSE(screen->isRowGroupSeparatorAtIndexPath(IndexPath::indexPathForRow(0, 0)));

    // Scrolling goes to the table's row, past the hidden group and the header cell.
    last->rows()[2]->setChecked(true);
    screen->scrollToFirstCheckedRow();
    screen->scrollToRowWithData(PZRowData("e"), -1);
    screen->scrollToRowWithData(PZRowData("h"), 1);  // hidden group: nothing
    screen->scrollToRowWithData(PZRowData("e"), 7);  // out of range: nothing
}

// The position tells a cell where it lies among its section's data rows, not counting the header
// cell: 0 for the first, 2 for one in the middle, 4 for the last and 6 for a row on its own. So
// "m", alone under its header, gets 6, and "x", "y", "z" get 0, 2, 4.
TEST_F(TableScreen, CellsPositionsAndHeights) {
    auto middle = group({"m"});
    middle->rows()[0]->setCellType(5);
    middle->rows()[0]->setItemDescriptor(PZItemDescriptor::pzListItemWithGroupID(9, "m"));
    auto last = group({"x", "y", "z"}, "Header");
    // A file name on a single row overrides the usual choice of cell for that row only.
    last->rows()[1]->setCellNIBName("OneOffCell");
    show({group({"a", "b"}), middle, last, group({}, "")});
    auto& table = *screen->table();

    struct Case {
        IndexPath path;
        int position;
    } positions[] = {
        {IndexPath::indexPathForRow(0, 0), 0}, {IndexPath::indexPathForRow(1, 0), 4},
        {IndexPath::indexPathForRow(1, 1), 6}, {IndexPath::indexPathForRow(1, 2), 0},
        {IndexPath::indexPathForRow(2, 2), 2}, {IndexPath::indexPathForRow(3, 2), 4},
    };
    for (const auto& c : positions) EXPECT_EQ(screen->positionForCellAtIndexPath(c.path), c.position) << c.path.row;

    // Calling the data-source method directly makes the cell and, as a side effect, writes the
    // index paths that are checked below into the row.
    auto switchCell = std::dynamic_pointer_cast<PZTableViewSwitchCell>(
        screen->tableViewCellForRowAtIndexPath(table, IndexPath::indexPathForRow(1, 1)));
    ASSERT_TRUE(switchCell);
    EXPECT_EQ(switchCell->reuseIdentifier(), "PZTableViewSwitchCell");
    // The row keeps both numberings: row 0 by its group, row 1 in the table, where the header cell
    // comes first.
    EXPECT_EQ(middle->rows()[0]->indexPath(), IndexPath::indexPathForRow(0, 1));
    EXPECT_EQ(middle->rows()[0]->internalIndexPath(), IndexPath::indexPathForRow(1, 1));
    auto oneOff = screen->tableViewCellForRowAtIndexPath(table, IndexPath::indexPathForRow(2, 2));
    EXPECT_EQ(oneOff->reuseIdentifier(), "");  // never recycled

    // 33 by default, 5 more on a section's last row; the header cell 10 without text.
    EXPECT_EQ(height(IndexPath::indexPathForRow(0, 0)), 33);
    // "b" closes its section and so is 33 + 5 = 38 high, room for the shadow that the positions 4
    // and 6 bring.
    EXPECT_EQ(height(IndexPath::indexPathForRow(1, 0)), 38);
    EXPECT_EQ(height(IndexPath::indexPathForRow(0, 1)), 10);
    EXPECT_GT(height(IndexPath::indexPathForRow(0, 2)), 10);
    delegate.implemented = {Op::HeightForRow};
    delegate.height = 50;
    // The delegate's height replaces the default 33, not the shadow: the last row still gets its 5
    // points, 50 + 5 = 55. A delegate therefore returns the height of the row alone.
    EXPECT_EQ(height(IndexPath::indexPathForRow(0, 0)), 50);
    EXPECT_EQ(height(IndexPath::indexPathForRow(1, 0)), 55);
    delegate.implemented.clear();
    // With the delegate's heights withdrawn, resizing leaves the measuring to the cell class. The
    // expected value is taken from that class at the table's full width, so it follows changes to
    // the cell's measurements.
    screen->setAllowsCellTitleResizing(true);
    EXPECT_EQ(height(IndexPath::indexPathForRow(0, 0)),
              PZTableViewCell::heightForRowWithRowData(*screen->pzRowForIndexPath(IndexPath::indexPathForRow(0, 0)),
                                                       static_cast<float>(table.frame().size.width)));
}

TEST_F(TableScreen, FixRowIsThreePointsAndCannotBeSelected) {
    show({group({})});
    screen->setUseMovableCellFix(true);
    screen->table()->reloadData();
    // The group has no rows, so this is the filler row that the flag adds. It gets neither the
    // default 33 nor the 5 points of a last row.
    EXPECT_EQ(height(IndexPath::indexPathForRow(0, 0)), 3);
    EXPECT_FALSE(screen->tableViewWillSelectRowAtIndexPath(*screen->table(), IndexPath::indexPathForRow(0, 0)));
}

TEST_F(TableScreen, SelectionByActionAndDelegateAnswer) {
    struct Case {
        const char* what;
        std::int32_t action;
        std::set<Op> implemented;
        bool answer;
        // Seconds to let pass after the tap. The two cases with action 2 look at either side of
        // the 0.7 second delay: at 0.5 the row is still selected and nothing has closed, at 0.8
        // the dismissal is reported and the selection gone.
        double wait;
        std::vector<std::string> reports;
        bool selectedAfter;
    } cases[] = {
        {"no optional operation: stays", 1, {}, false, 0, {}, false},
        {"action 0, NO", 0, {Op::DidSelectRow}, false, 0, {"didSelect b stay"}, false},
        {"action 0, YES reloads, stays", 0, {Op::DidSelectRow}, true, 0, {"didSelect b stay"}, false},
        {"action 1, NO stays", 1, {Op::DidSelectRow, Op::Dismiss}, false, 0, {"didSelect b dismiss"}, false},
        {"action 1, YES closes at once", 1, {Op::DidSelectRow, Op::Dismiss}, true, 0, {"didSelect b dismiss", "dismiss"},
         false},
        {"action 2, YES: highlight first", 2, {Op::DidSelectRow, Op::Dismiss}, true, 0.5, {"didSelect b dismiss"}, true},
        {"action 2, YES: closes after 0.7 s", 2, {Op::DidSelectRow, Op::Dismiss}, true, 0.8,
         {"didSelect b dismiss", "dismiss"}, false},
        {"will-select NO", 1, {Op::WillSelectRow, Op::DidSelectRow, Op::Dismiss}, false, 0, {"willSelect b"}, false},
    };
    for (const auto& c : cases) {
        // Assigning over the same object keeps its address, which the screens are given, while the
        // reports and answers of the previous case are wiped.
        delegate = RecordingDelegate();
        delegate.implemented = c.implemented;
        delegate.didSelectAnswer = c.answer;
        // Gives NO in just the case that implements the operation; in the others the answer is
        // never asked for.
        delegate.willSelectAnswer = !c.implemented.count(Op::WillSelectRow);
        show({group({"a", "b"})});
        screen->setAction(c.action);
        screen->table()->tapRow(IndexPath::indexPathForRow(1, 0));
        // Moves time forward by the case's wait, which is what lets the delayed closing come due.
        advance(c.wait);
        EXPECT_EQ(delegate.reports, c.reports) << c.what;
        EXPECT_EQ(screen->table()->indexPathForSelectedRow().has_value(), c.selectedAfter) << c.what;
    }
}

// A disclosure row goes through will-select like others but then reports its own operation in
// place of did-select, and does not close the screen even though the delegate answers YES.
TEST_F(TableScreen, DisclosureRowsAndTheDismissingRowFlag) {
    delegate.implemented = {Op::WillSelectRow, Op::DidSelectRow, Op::DidSelectDisclosureRow, Op::Dismiss};
    delegate.didSelectAnswer = true;
    auto g = group({"more", "bye"});
    g->rows()[0]->setDisclosureCell(true);
    // No action is set on the screen, and by default a selection stays. The flag alone turns this
    // row's selection into a dismissing one.
    g->rows()[1]->setSelectionDismissesTableView(true);
    show({g});
    screen->table()->tapRow(IndexPath::indexPathForRow(0, 0));
    screen->table()->tapRow(IndexPath::indexPathForRow(1, 0));
    EXPECT_EQ(delegate.reports, (std::vector<std::string>{"willSelect more", "disclosure more", "willSelect bye",
                                                         "didSelect bye dismiss", "dismiss"}));
    EXPECT_FALSE(screen->table()->indexPathForSelectedRow());
}

TEST_F(TableScreen, ScreenWithoutDismissOperationPopsOnAPhone) {
    // Dismiss is left out on purpose. With no delegate to close the screen, it has to leave the
    // navigation stack by itself.
    delegate.implemented = {Op::DidSelectRow};
    delegate.didSelectAnswer = true;
    show({group({"a"})});
    screen->setAction(1);
    screen->table()->tapRow(IndexPath::indexPathForRow(0, 0));
    // Lets the pop finish before the stack is inspected.
    runUntilIdle();
    EXPECT_NE(navigation->topViewController(), screen.get());
}

TEST_F(TableScreen, SwitchStoresThenReports) {
    delegate.implemented = {Op::SwitchValueChanged};
    auto g = group({"Sound"});
    g->rows()[0]->setCellType(5);
    g->rows()[0]->setItemDescriptor(PZItemDescriptor::pzListItemWithGroupID(4, "Sound"));
    show({g});
    auto cell = std::dynamic_pointer_cast<PZTableViewSwitchCell>(
        screen->tableViewCellForRowAtIndexPath(*screen->table(), IndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(cell && cell->cellSwitch());
    // The switch carries the descriptor's group id as its tag.
    EXPECT_EQ(cell->cellSwitch()->tag(), 4);
    // Setting the value in code does not notify anyone, so the event is sent separately, as a
    // finger on the switch would cause.
    cell->cellSwitch()->setOn(true);
    cell->cellSwitch()->sendActionsForControlEvents(platform::ControlEventValueChanged);
    EXPECT_TRUE(g->rows()[0]->itemDescriptor()->on());
    EXPECT_EQ(delegate.reports, std::vector<std::string>{"switch Sound on"});
}

// Dismiss is not among the operations and no action is set, so the tap reports its selection and
// leaves the screen in place. The pop afterwards supplies the disappearing half, with the flag
// saying that the screen is on its way out.
TEST_F(TableScreen, ReportOrderOverOneAppearance) {
    delegate.implemented = {Op::DidLoad,      Op::WillAppear,  Op::DidAppear, Op::WillDisappear,
                            Op::DidDisappear, Op::WillSelectRow, Op::DidSelectRow};
    show({group({"a"})});
    screen->table()->tapRow(IndexPath::indexPathForRow(0, 0));
    navigation->popViewControllerAnimated(false);
    runUntilIdle();
    EXPECT_EQ(delegate.reports,
              (std::vector<std::string>{"didLoad", "willAppear", "didAppear", "willSelect a", "didSelect a stay",
                                        "willDisappear exiting", "didDisappear exiting"}));
}

TEST_F(TableScreen, StaticPageDelegate) {
    // A page whose reports are class-level: one static object serves every screen.
    struct Page {
        // The local static is built on first use and lives until the program ends, so its address
        // stays good for any screen that points to it.
        static RecordingDelegate& delegate() {
            static RecordingDelegate page;
            return page;
        }
    };
    Page::delegate().implemented = {Op::DidSelectRow};
    // The object outlives the test, so reports left from an earlier run in the same process would
    // otherwise be counted here.
    Page::delegate().reports.clear();
    show({group({"a"})});
    // Replaces the fixture's delegate after the screen has been shown; later reports go to the new
    // one alone.
    screen->setDelegate(&Page::delegate());
    screen->table()->tapRow(IndexPath::indexPathForRow(0, 0));
    EXPECT_EQ(Page::delegate().reports, std::vector<std::string>{"didSelect a stay"});
}

// The overload taking a shared pointer makes the screen an owner, unlike the one taking a raw
// pointer, where the caller must keep the delegate alive.
TEST_F(TableScreen, OwnedDelegateIsKeptAndFreed) {
    auto owned = std::make_shared<RecordingDelegate>();
    owned->implemented = {Op::DidSelectRow};
    // Watches the delegate without keeping it alive, so it can tell whether the screen holds a
    // reference.
    std::weak_ptr<RecordingDelegate> watch = owned;
    show({group({"a"})});
    screen->setDelegate(std::shared_ptr<PZTableViewControllerDelegate>(owned));
    // Drops the test's own reference. From here on only the screen can be keeping the delegate,
    // which the next check confirms and the tap then uses.
    owned.reset();
    ASSERT_FALSE(watch.expired());
    screen->table()->tapRow(IndexPath::indexPathForRow(0, 0));
    EXPECT_EQ(watch.lock()->reports, std::vector<std::string>{"didSelect a stay"});
}

// Three reloads give three requests to update the selection, though only the last one changes the
// groups. A delegate must therefore not take the request as a sign of new data.
TEST_F(TableScreen, ReloadFromDataSourceAlwaysAsksToUpdateTheSelection) {
    delegate.implemented = {Op::ShouldUpdateSelection};
    show({group({"a"})});
    screen->reloadGroupsFromDataDelegate();  // no data source
    screen->setTableDataSource([] { return PZTableViewController::Groups{}; });
    // An empty answer is treated as no answer, so a data source cannot clear the table this way.
    screen->reloadGroupsFromDataDelegate();  // an empty answer keeps the groups
    EXPECT_EQ(screen->groups()[0]->rows()[0]->title(), "a");
    screen->setTableDataSource([] { return PZTableViewController::Groups{group({"new"})}; });
    screen->reloadGroupsFromDataDelegate();
    EXPECT_EQ(screen->groups()[0]->rows()[0]->title(), "new");
    EXPECT_EQ(delegate.reports, (std::vector<std::string>{"updateSelection", "updateSelection", "updateSelection"}));
}

// With groups of two rows and one row, the calls use indexes past the end or below zero and must
// be ignored. They share one screen, so a change slipping through in one case would also show in
// the cases after it.
TEST_F(TableScreen, GroupIndexesOutOfRangeChangeNothing) {
    show({group({"a", "b"}), group({"c"})});
    using Call = std::function<void(PZTableViewController&)>;
    struct Case {
        const char* what;
        Call call;
    } cases[] = {
        {"title, group", [](PZTableViewController& s) { s.setTitle("x", IndexPath::indexPathForRow(0, 2)); }},
        {"title, row", [](PZTableViewController& s) { s.setTitle("x", IndexPath::indexPathForRow(2, 0)); }},
        {"subtitle, negative", [](PZTableViewController& s) { s.setSubtitle("x", IndexPath::indexPathForRow(-1, -1)); }},
        {"select data", [](PZTableViewController& s) { s.selectRowWithData(PZRowData("a"), 5); }},
        {"select group id", [](PZTableViewController& s) { s.selectRowWithGroupID(1, 5); }},
        {"select at path", [](PZTableViewController& s) { s.selectRowAtIndexPath(IndexPath::indexPathForRow(9, 0), true); }},
        {"set selected", [](PZTableViewController& s) { s.setSelected(true, IndexPath::indexPathForRow(0, 9)); }},
        {"field name", [](PZTableViewController& s) { EXPECT_FALSE(s.setPropertyWithName("titel", "x")); }},
        {"match field", [](PZTableViewController& s) { s.selectRowMatchingValue(1, "noField", -1); }},
        {"hide group", [](PZTableViewController& s) { s.setGroupHidden(4, true); }},
        {"reload row", [](PZTableViewController& s) {
             s.reloadRowAtIndexPath(IndexPath::indexPathForRow(5, 0), platform::TableViewRowAnimation::None);
         }},
        {"select value", [](PZTableViewController& s) { s.selectRowWithValue(platform::Value("a"), 3); }},
        {"select descriptor", [](PZTableViewController& s) { s.selectRowWithItemDescriptor(PZItemDescriptor(), 3); }},
        {"title check", [](PZTableViewController& s) { s.setRowWithCaseInsensitiveTitleChecked("A", 3); }},
        {"title checks", [](PZTableViewController& s) { s.setRowsWithCaseInsensitiveTitlesChecked({"A", "C"}, 3); }},
        {"fewer title lists than groups", [](PZTableViewController& s) { s.updateTitles({{"a"}}); }},
        {"fewer titles than rows", [](PZTableViewController& s) { s.updateTitles({{}, {}}); }},
        {"hide row, group", [](PZTableViewController& s) {
             // Hiding a row is bracketed by an update block, and the block must also close
             // properly when nothing in it had an effect.
             s.beginUpdates();
             s.setRowAtIndexPath(IndexPath::indexPathForRow(0, 7), true);
             s.endUpdates();
         }},
        {"hide row, row", [](PZTableViewController& s) {
             s.beginUpdates();
             s.setRowAtIndexPath(IndexPath::indexPathForRow(2, 0), true);
             s.setRowAtIndexPath(IndexPath::indexPathForRow(-1, 1), true);
             s.endUpdates();
         }},
        {"remove at a path", [](PZTableViewController& s) {
             // Removal uses the table's numbering, in which row 0 of section 1 is the header cell.
             // setSelected() uses the numbering of the groups, in which that same path means "c".
             EXPECT_FALSE(s.removeRowAtIndexPath(IndexPath::indexPathForRow(4, 0)));
             EXPECT_FALSE(s.removeRowAtIndexPath(IndexPath::indexPathForRow(0, 6)));
             EXPECT_FALSE(s.removeRowAtIndexPath(IndexPath::indexPathForRow(0, 1)));  // the header-cell row
         }},
        {"insert at a path", [](PZTableViewController& s) {
             s.insertRow(PZTableDataRow::pzTableViewRowWithTitle("z", PZRowData()), IndexPath::indexPathForRow(0, 6));
         }},
        {"scroll", [](PZTableViewController& s) { s.scrollToRowWithData(PZRowData("a"), 9); }},
    };
    for (const auto& c : cases) {
        c.call(*screen);
        // Checks after each call that no row is selected, no title changed and no row came or
        // went. The second section counts 2 because its one row follows a header cell.
        EXPECT_EQ(screen->titlesOfSelectedRows(), std::vector<std::string>{}) << c.what;
        EXPECT_EQ(screen->groups()[0]->rows()[0]->title(), "a") << c.what;
        EXPECT_EQ(screen->groups()[1]->rows()[0]->title(), "c") << c.what;
        EXPECT_EQ(rowCounts(), (std::vector<int>{2, 2})) << c.what;
    }
    // A group that does not exist counts as not hidden, so callers get an answer rather than a
    // failure.
    EXPECT_FALSE(screen->groupIsHidden(4));
    EXPECT_FALSE(screen->groupIsHidden(-3));
    // Valid indexes as a counterpart: the same methods do act when the target exists.
    screen->setTitle("B", IndexPath::indexPathForRow(1, 0));
    EXPECT_EQ(screen->groups()[0]->rows()[1]->title(), "B");
    // Group index -1 searches all groups, so "c" is found in the second.
    screen->selectRowWithData(PZRowData("c"), -1);
    EXPECT_EQ(screen->titlesOfSelectedRows(), std::vector<std::string>{"c"});
}

// Moving a check mark in single selection means clearing the old one, so the target must be known
// to exist first. If an operation cleared before it checked the index, "b" would lose its mark
// with nothing marked in its place.
TEST_F(TableScreen, CheckMarkOperationsOutOfRangeLeaveTheCheckedRow) {
    using Call = std::function<void(PZTableViewController&)>;
    // Kept in a variable because it is both given to row "a" and searched for, and its row id 10
    // is what the "entryRowID" case looks for. With group index 2 none of these searches may reach
    // it.
    const PZItemDescriptor descriptor = PZItemDescriptor::pzItemDescripterWithTypeRowID(1, 10, "a");
    struct Case {
        const char* what;
        Call call;
    } cases[] = {
        {"data", [](PZTableViewController& s) { s.selectRowWithData(PZRowData("a"), 2); }},
        {"group id", [](PZTableViewController& s) { s.selectRowWithGroupID(0, 2); }},
        {"value", [](PZTableViewController& s) { s.selectRowWithValue(platform::Value("a"), 2); }},
        {"descriptor", [&](PZTableViewController& s) { s.selectRowWithItemDescriptor(descriptor, 2); }},
        {"field", [](PZTableViewController& s) { s.selectRowMatchingValue(10, "entryRowID", 2); }},
        {"title", [](PZTableViewController& s) { s.setRowWithCaseInsensitiveTitleChecked("A", 2); }},
        {"titles", [](PZTableViewController& s) { s.setRowsWithCaseInsensitiveTitlesChecked({"A", "C"}, 2); }},
        {"set selected, group", [](PZTableViewController& s) { s.setSelected(true, IndexPath::indexPathForRow(0, 2)); }},
        {"set selected, row", [](PZTableViewController& s) { s.setSelected(true, IndexPath::indexPathForRow(2, 0)); }},
        {"set selected, negative row", [](PZTableViewController& s) {
             s.setSelected(true, IndexPath::indexPathForRow(-1, 1));
         }},
        {"unset, row", [](PZTableViewController& s) { s.setSelected(false, IndexPath::indexPathForRow(2, 0)); }},
        {"select at path, group", [](PZTableViewController& s) {
             s.selectRowAtIndexPath(IndexPath::indexPathForRow(0, 2), true);
         }},
        {"select at path, row", [](PZTableViewController& s) {
             s.selectRowAtIndexPath(IndexPath::indexPathForRow(2, 0), true);
         }},
    };
    show({group({"a", "b"}), group({"c"})});
    screen->groups()[0]->rows()[0]->setItemDescriptor(descriptor);
    // Held for the whole test, so each case can check the row itself and the cell that shows it.
    auto b = screen->groups()[0]->rows()[1];
    // The check mark exists twice, in the row and as an icon in its cell. Without a linked cell
    // the second half could not be verified.
    ASSERT_NE(b->cell(), nullptr);
    for (bool multiple : {false, true}) {
        screen->setAllowsMultipleSelections(multiple);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (multiple ? ", multiple" : ", single"));
            // Every case starts with "b" as the only checked row, whatever the previous one did,
            // and with its cell brought into line.
            screen->setAllUnchecked();
            b->setSelectedAndUpdateCell(true);
            c.call(*screen);
            EXPECT_EQ(screen->titlesOfSelectedRows(), std::vector<std::string>{"b"});
            EXPECT_FALSE(b->cell()->checkmarkIcon()->isHidden()) << "b's cell keeps its check mark";
        }
    }
    // In range the same operations move the check mark.
    screen->setAllowsMultipleSelections(false);
    screen->setSelected(true, IndexPath::indexPathForRow(0, 1));
    EXPECT_EQ(screen->titlesOfSelectedRows(), std::vector<std::string>{"c"});
    // Searching in group 0 still removes the mark from "c" in group 1: single selection holds for
    // the whole screen, not for each group.
    screen->selectRowWithItemDescriptor(descriptor, 0);
    EXPECT_EQ(screen->titlesOfSelectedRows(), std::vector<std::string>{"a"});
}

// The first group has no header cell, so its header text is shown in the table's header view. The
// view is 15 points taller than the label, whose height depends on the text.
TEST_F(TableScreen, TableHeaderAndFooter) {
    show({group({"a"}, "First header"), group({"b"})});
    EXPECT_EQ(screen->tableHeaderLabel()->text(), "First header");
    EXPECT_EQ(screen->tableHeaderLabel()->frame().origin.x, 20);
    EXPECT_EQ(screen->table()->tableHeaderView()->frame().size.height,
              screen->tableHeaderLabel()->frame().size.height + 15);
    // The header can take its text from the first group or from the screen, so both are emptied.
    // With no text left the view keeps a fixed height of 20 in place of label plus 15.
    screen->groups()[0]->setHeaderText("");
    screen->setTableHeaderText("");
    // Setting texts alone does not lay the header out again; this call does.
    screen->updateTableHeader();
    EXPECT_EQ(screen->tableHeaderLabel()->text(), "");
    EXPECT_EQ(screen->table()->tableHeaderView()->frame().size.height, 20);
    screen->setTableFooterText("Footer");
    screen->updateTableFooter();
    EXPECT_EQ(screen->tableFooterLabel()->text(), "Footer");
    EXPECT_EQ(screen->table()->tableFooterView()->frame().size.height,
              screen->tableFooterLabel()->frame().size.height + 15);
}

// A header text longer than a line (an empty list's explanation, a field
// editor's warning) is measured for its lines and shown on all of them, as
// the first group's header and as the screen's own centred text.
TEST_F(TableScreen, AHeaderTextOfSeveralLinesIsShownWhole) {
    const std::string first = "There are no folders to display.\nTap + to add your first folder.";
    const std::string own = "This task does not have a due-date so this alarm will never happen.";
    show({group({"a"}, first), group({"b"})});
    for (const std::string& text : {first, own}) {
        // The first group's text is removed before the screen's own is set, so what is rendered
        // can only come from the latter.
        if (text == own) {
            screen->groups()[0]->setHeaderText("");
            screen->setTableHeaderText(own);
            screen->updateTableHeader();
        }
        // Draws the header as text in 38 columns, so a text that wraps comes back as several
        // lines.
        const auto lines = platform::ScreenRenderer::renderView(*screen->table()->tableHeaderView(), 38);
        std::string shown;
        // Strips the indentation and joins the lines with single spaces, which restores the text
        // across its wraps. Each line must hold something other than blanks: for a blank one the
        // search finds nothing and substr throws.
        for (const auto& l : lines) shown += l.substr(l.find_first_not_of(' ')) + " ";
        EXPECT_GT(lines.size(), 1u) << text;
        // Looks for the last 20 characters, because a label that is too short loses the end of its
        // text first.
        EXPECT_NE(shown.find(text.substr(text.size() - 20)), std::string::npos) << shown;
    }
}

TEST_F(TableScreen, AuxiliaryViewsShrinkTheTable) {
    show({group({"a"})});
    const double full = screen->view()->frame().size.height;
    screen->setTopAuxiliaryView(std::make_shared<platform::View>(platform::Rect(0, 0, 100, 40)));
    screen->setBottomAuxiliaryView(std::make_shared<platform::View>(platform::Rect(0, 0, 100, 30)));
    EXPECT_EQ(screen->table()->frame().origin.y, 40);
    // The table gives up the heights of both views, 40 + 30 = 70, and starts at 40 below the top
    // one.
    EXPECT_EQ(screen->table()->frame().size.height, full - 70);
    // The view came in 100 wide and is stretched to the screen's width; only its height is kept.
    EXPECT_EQ(screen->topAuxiliaryView()->frame().size.width, screen->view()->frame().size.width);
    EXPECT_EQ(screen->bottomAuxiliaryView()->frame().origin.y, full - 30);
}

TEST_F(TableScreen, RotationLockOnAPhone) {
    show({group({"a"})});
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::LandscapeLeft));
    // The lock restricts a phone to portrait and leaves portrait itself allowed.
    PZPrefs::setLockRotation(true);
    EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::LandscapeLeft));
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::Portrait));
    // The lock is still on here; a tablet ignores it.
    platform::Device::setKind(platform::DeviceKind::Tablet);
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation::LandscapeLeft));
}

namespace {

// Sets each sort field's arrow from its cell hook, as the sort-field list does.
struct SortListDelegate : RecordingDelegate {
    // Ignores the set of the base class and claims the cell hook alone, so the other recorded
    // operations stay silent with this delegate.
    bool respondsTo(Op op) const override { return op == Op::ConfigureCell; }
    void pzTableViewControllerConfigureCell(PZTableViewController&, PZTableDataRow& row, PZTableViewCell* cell) override {
        // The cast gives null for another kind of cell and for a null pointer, and the hook then
        // does nothing.
        if (auto* sortable = dynamic_cast<PZTableViewSortableCell*>(cell))
            sortable->direction()->setSortAccessoryType(row.title() == "Due" ? 1 : 0);
    }
};

}  // namespace

TEST_F(TableScreen, SortableCellsShowTheArrowAndNoSelection) {
    SortListDelegate sortList;
    showSortFields(&sortList);
    auto* due = sortableCellAt(0);
    ASSERT_NE(due, nullptr);
    EXPECT_EQ(due->reuseIdentifier(), "PZTableViewSortIndicator");
    EXPECT_EQ(due->direction()->sortAccessoryType(), 1);
    EXPECT_TRUE(due->direction()->isDescendantOfView(due));
    // The tap goes through the normal selection path, yet the cell must not end up selected.
    screen->table()->tapRow(IndexPath::indexPathForRow(0, 0));
    EXPECT_FALSE(due->isSelected());
}

TEST_F(TableScreen, ASortableCellsArrowIsDrawnWithItsTriangles) {
    SortListDelegate sortList;
    showSortFields(&sortList);
    using platform::Rect;
    // Each triangle is 11 wide and 7 high, the northern above y 7 and the southern below it. A
    // triangle that is not shown is collapsed to height 0 at that middle line rather than hidden,
    // so the frames alone tell which arrow is visible.
    const Rect upShown(0, 0, 11, 7), upGone(0, 7, 11, 0), downShown(0, 7, 11, 7), downGone(0, 7, 11, 0);
    for (int row : {0, 1}) ASSERT_NE(sortableCellAt(row), nullptr);
    const auto& title = sortableCellAt(1)->direction();
    ASSERT_NE(title->northTriangle(), nullptr);
    ASSERT_NE(title->southTraingle(), nullptr);
    EXPECT_TRUE(title->northTriangle()->isDescendantOfView(title.get()));
    EXPECT_TRUE(title->southTraingle()->isDescendantOfView(title.get()));
    EXPECT_EQ(title->northTriangle()->frame(), upGone) << "no arrow on a field that is not sorted on";
    EXPECT_EQ(title->southTraingle()->frame(), downGone);
    // Row "Due" got direction 1 from the hook, which shows the southern triangle only.
    const auto& due = sortableCellAt(0)->direction();
    EXPECT_EQ(due->northTriangle()->frame(), upGone) << "the hook's downward arrow";
    EXPECT_EQ(due->southTraingle()->frame(), downShown);

    struct Case {
        std::int32_t direction;
        Rect north, south;
    } cases[] = {
        {0, upGone, downGone},
        {-1, upShown, downGone},
        {1, upGone, downShown},
        {2, upGone, downShown},   // only stored: the arrow of 1 stays
    };
    // All cases act on one arrow, and their order matters: the 2 at the end keeps the frames of
    // the 1 before it.
    for (const auto& c : cases) {
        due->setSortAccessoryType(c.direction);
        EXPECT_EQ(due->sortAccessoryType(), c.direction);
        EXPECT_EQ(due->northTriangle()->frame(), c.north) << c.direction;
        EXPECT_EQ(due->southTraingle()->frame(), c.south) << c.direction;
    }
    // Built in code, without a hook: no arrow yet.
    auto fresh = PZTableViewSortableCell::pzSortableCellWithReuseIdentifier("any");
    ASSERT_NE(fresh->direction()->northTriangle(), nullptr);
    EXPECT_EQ(fresh->direction()->northTriangle()->frame(), upGone);
    EXPECT_EQ(fresh->direction()->southTraingle()->frame(), downGone);
}

TEST_F(TableScreen, EditableCellTitleFollowsTyping) {
    auto g = group({"Name"});
    g->rows()[0]->setCellType(2);
    // "Name" has 4 characters, so "ab" fills the row up to its 6 and a further "c" would be the
    // seventh.
    g->rows()[0]->setMaximumCharacters(6);
    show({g});
    auto* cell = dynamic_cast<PZTableViewEditableCell*>(screen->table()->cellForRowAtIndexPath(IndexPath::indexPathForRow(0, 0)));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->rowData(), g->rows()[0]);
    auto& field = *cell->titleTextField();
    // The field must have the focus before text can be typed into it.
    ASSERT_TRUE(field.becomeFirstResponder());
    // An empty range at 4 puts the cursor behind "Name", so typed text is appended rather than
    // inserted or replacing something.
    field.setSelectedRange(platform::Range{4, 0});
    EXPECT_TRUE(field.typeText("ab"));
    EXPECT_EQ(cell->title(), "Nameab");
    EXPECT_FALSE(field.typeText("c"));  // past the row's maximum
    EXPECT_EQ(cell->title(), "Nameab");
    EXPECT_EQ(g->rows()[0]->title(), "Name");  // edits are not written back to the row
}

// The row is shared and can live longer than the screen that showed it. Its links to the table
// must then end without leaving a dangling pointer, and its index path must still be answerable.
TEST_F(TableScreen, ARowOutlivingItsScreenKeepsItsOwnIndexPath) {
    auto g = group({"a"}, "");
    auto later = group({"b"}, "Later");
    show({g, later});
    // Making the cell is what gives the row its path in the table, row 1 after the header cell.
    screen->tableViewCellForRowAtIndexPath(*screen->table(), IndexPath::indexPathForRow(1, 1));
    PZTableDataRowRef row = later->rows()[0];
    EXPECT_EQ(row->internalIndexPath(), IndexPath::indexPathForRow(1, 1));
    // The navigation controller, the window and the fixture can each keep the screen alive, so all
    // of them let go before the row is examined.
    navigation.reset();
    window->setRootViewController(nullptr);
    screen.reset();
    runUntilIdle();
    EXPECT_EQ(row->table(), nullptr);
    // Without a table the row falls back to its path by group. The header cell no longer counts,
    // so row 1 becomes row 0 in the same section.
    EXPECT_EQ(row->internalIndexPath(), IndexPath::indexPathForRow(0, 1));
}

// The choice depends on the factory and on the device. On a phone all but the modal factory use
// one file; on a tablet the others split into a file with a title bar and one without, and the
// modal one keeps its file on both.
TEST_F(TableScreen, FactoriesPickTheirInterfaceFilesByDevice) {
    using Factory = std::shared_ptr<PZTableViewController> (*)(PZTableDataGroupRef);
    struct Case {
        const char* what;
        Factory make;
        const char* phoneFile;
        const char* tabletFile;
        bool titleBar;  // the file has its own title bar (on the tablet for "PZTableView_iPad")
    };
    const Case cases[] = {
        {"groups", [](PZTableDataGroupRef g) { return PZTableViewController::pzTableViewControllerWithTitle("T", PZTableViewController::Groups{g}); },
         "PZTableViewS1", "PZTableView_iPad", true},
        {"one group", [](PZTableDataGroupRef g) { return PZTableViewController::pzTableViewControllerWithTitle("T", g); },
         "PZTableViewS1", "PZTableView_iPad", true},
        {"no title bar", [](PZTableDataGroupRef g) { return PZTableViewController::pzTableViewControllerNoNavbarWithTitle("T", PZTableViewController::Groups{g}); },
         "PZTableViewS1", "PZTableViewNoNavbar_iPad", false},
        {"no title bar, one group", [](PZTableDataGroupRef g) { return PZTableViewController::pzTableViewControllerNoNavbarWithTitle("T", g); },
         "PZTableViewS1", "PZTableViewNoNavbar_iPad", false},
        {"parent view (not used)", [](PZTableDataGroupRef g) {
             // The view has no other effect than steering a tablet to the file without a title
             // bar.
             return PZTableViewController::pzTableViewControllerWithTitle("T", PZTableViewController::Groups{g},
                                                                          std::make_shared<platform::View>());
         }, "PZTableViewS1", "PZTableViewNoNavbar_iPad", false},
        {"modal", [](PZTableDataGroupRef g) { return PZTableViewController::pzTableViewControllerForModalWithTitle("T", g); },
         "PZTableViewWithNavbarS1", "PZTableViewWithNavbarS1", true},
    };
    for (bool tablet : {false, true}) {
        // Set before the factory runs, because the file name is already fixed when the factory
        // returns.
        platform::Device::setKind(tablet ? platform::DeviceKind::Tablet : platform::DeviceKind::Phone);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (tablet ? " on a tablet" : " on a phone"));
            auto g = group({"a", "b"});
            auto made = c.make(g);
            EXPECT_EQ(made->nibName(), tablet ? c.tabletFile : c.phoneFile);
            ASSERT_EQ(made->groups().size(), 1u);
            EXPECT_EQ(made->groups()[0], g);
            EXPECT_EQ(made->titleSave(), "T");
            // Asking for the view loads the interface file; the table and title bar are examined
            // only after this.
            made->view();
            ASSERT_TRUE(made->table());
            EXPECT_EQ(made->table()->numberOfRowsInSection(0), 2);
            // "PZTableViewS1" has no bar of its own, so a phone gets one only from the modal file.
            // For "groups" this gives false on a phone and true on a tablet; for "modal" it is
            // true on both.
            const bool bar = c.titleBar && (tablet || std::string(c.phoneFile) != "PZTableViewS1");
            if (bar) {
                // The file's own bar carries the title and the right button; the table starts below it.
                ASSERT_TRUE(made->navTitleItem());
                EXPECT_EQ(made->navTitleItem()->title(), "T");
                EXPECT_EQ(made->rightNavigationItem(), made->navTitleItem());
                EXPECT_EQ(made->table()->frame().origin.y, 44);
                EXPECT_EQ(made->navigationItem().title(), "") << "the screen's own item is left alone";
            } else {
                EXPECT_FALSE(made->navTitleItem());
                EXPECT_EQ(made->table()->frame().origin.y, 0);
                // With no bar in the file, the title goes to the item that the surrounding
                // navigation controller shows.
                EXPECT_EQ(made->navigationItem().title(), "T");
            }
            EXPECT_EQ(made->table()->accessibilityLabel(), "T");
        }
    }
}

TEST_F(TableScreen, AScreensOwnFileWiresItsOutlets) {
    // A file of a page's own: a toolbar whose title item shows the title, a
    // navigation item for the right button, the table.
    platform::InterfaceFile::registerBuilder("OwnTablePage", [](platform::Object* owner) {
        // The owner passed to the builder is the screen being loaded. The builder fills its
        // outlets through the setters below, and what it leaves out stays empty.
        auto* page = dynamic_cast<PZTableViewController*>(owner);
        auto root = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 416));
        auto toolbar = std::make_shared<platform::Toolbar>();
        auto title = std::make_shared<platform::BarButtonItem>("", platform::BarButtonItemStyle::Plain);
        toolbar->setItems({title});
        root->addSubview(toolbar);
        // Placed under the toolbar by the file itself: 44 + 372 fills the root's height of 416.
        // The screen must leave this frame as it is.
        auto table = std::make_shared<TableViewS1>(platform::Rect(0, 44, 320, 372));
        root->addSubview(table);
        page->setTable(table);
        page->setToolbar(toolbar);
        page->setTitleItem(title);
        page->setRightNavigationItem(std::make_shared<platform::NavigationItem>());
        page->setView(root);
        return std::vector<std::shared_ptr<platform::Object>>{root};
    });
    auto page = PZTableViewController::pzTableViewControllerWithTitle("Page", {group({"a"})}, "OwnTablePage");
    page->setDelegate(&delegate);
    page->view();
    ASSERT_TRUE(page->titleItem());
    EXPECT_EQ(page->titleItem()->title(), "Page");
    EXPECT_EQ(page->navigationItem().title(), "") << "the title item comes first";
    EXPECT_EQ(page->table()->frame(), platform::Rect(0, 44, 320, 372));
    EXPECT_EQ(page->table()->numberOfRowsInSection(0), 1);
    EXPECT_FALSE(page->tableHeaderLabel()) << "a file without header labels lays out no header";
    // Both updates must also return quietly when there are no labels to fill.
    page->updateTableHeader();
    page->updateTableFooter();

    delegate.implemented = {Op::RightButtonAction};
    // The button goes to the item the file supplied, and the screen's own item stays without one.
    page->setRightNavbarButtonSystemItem(platform::BarButtonSystemItem::Add);
    EXPECT_FALSE(page->navigationItem().rightBarButtonItem());
    auto button = page->rightNavigationItem()->rightBarButtonItem();
    ASSERT_TRUE(button);
    // Runs the button's action directly in place of a tap, which must arrive at the delegate.
    button->action()(*button);
    EXPECT_EQ(delegate.reports.back(), "rightButton");

    // A file that gives no table, or a name no file has: the plain table screen.
    platform::InterfaceFile::registerBuilder("EmptyPage", [](platform::Object*) {
        // The name is known, but nothing is built and no outlet is set. The other name below has
        // no builder at all, and both must end in the same usable screen.
        return std::vector<std::shared_ptr<platform::Object>>{};
    });
    for (const char* name : {"EmptyPage", "NoSuchPage"}) {
        auto plain = PZTableViewController::pzTableViewControllerWithTitle("Plain", {group({"a"})}, name);
        plain->view();
        ASSERT_TRUE(plain->table()) << name;
        EXPECT_EQ(plain->table()->numberOfRowsInSection(0), 1) << name;
    }
}

TEST_F(TableScreen, CellFilesLeaveTheirCellInTheOutletWhichIsClearedAtOnce) {
    auto g = group({"switch", "plain", "one-off"});
    g->rows()[0]->setCellType(5);
    // Names the file of the standard cell explicitly, so the third row loads the same file as a
    // plain row but by way of the one-off path.
    g->rows()[2]->setCellNIBName(PZStyle::pzStyle().pzTableViewCellNIBName());
    show({g});
    auto& table = *screen->table();
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        auto cell = screen->tableViewCellForRowAtIndexPath(table, IndexPath::indexPathForRow(row, 0));
        ASSERT_TRUE(cell);
        // The outlet only hands a cell over from the file to the screen. It must be empty again
        // after each row, whether the cell came by type, by default or by file name.
        EXPECT_FALSE(screen->tableViewCell());
    }
    auto switchCell = std::dynamic_pointer_cast<PZTableViewSwitchCell>(
        screen->tableViewCellForRowAtIndexPath(table, IndexPath::indexPathForRow(0, 0)));
    ASSERT_TRUE(switchCell);
    EXPECT_TRUE(switchCell->cellSwitch()) << "the cell of the file, with its switch";
}

TEST_F(TableScreen, TheTabButtonShowsOnlyWhenTheDelegateAsksForIt) {
    show({group({"a"})});
    // Starts from the base class, since the controller that owns the button knows the screen only
    // as that. The cast then crosses over to the other interface, which works only while the
    // screen class inherits from both.
    auto* asked = dynamic_cast<PZTabButtonControllerDelegate*>(
        static_cast<platform::ViewController*>(screen.get()));
    ASSERT_NE(asked, nullptr) << "the tab-button controller finds the screen";
    // The recording delegate would answer true, but the operation is not in its set, so the screen
    // must not ask and falls back to false.
    EXPECT_FALSE(asked->shouldShowTabButton()) << "without the operation";
    delegate.implemented = {Op::ShouldShowTabButton};
    EXPECT_TRUE(asked->shouldShowTabButton());
}
