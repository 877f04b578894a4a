/*
 * Drives a TableView in a window and checks its cells, selection, batch updates, editing, moves
 * and layout. Rows serves as both data source and delegate: it answers from nested vectors and
 * logs the calls whose order matters. A test changes those vectors first and then tells the table,
 * which compares the announced change with the new counts. A mismatch makes the update call return
 * false and sends a message to a process-wide handler, which the fixture collects in reported.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/TableView.hpp"
#include "tests/platform/ToolkitFixture.hpp"

using namespace platform;

namespace {

// Sections of titled rows; every call is logged.
struct Rows : TableViewDataSource, TableViewDelegate {
    // The model the table is checked against; sections[s][r] is the title of row r in section s.
    std::vector<std::vector<std::string>> sections;
    std::vector<std::string> log;
    // Counts cells that had to be built because none was waiting for reuse.
    int made = 0;
    bool refuseSelect = false;
    bool commits = true;
    bool moves = true;

    int numberOfSectionsInTableView(TableView&) override { return static_cast<int>(sections.size()); }
    int tableViewNumberOfRowsInSection(TableView&, int s) override {
        return static_cast<int>(sections[static_cast<size_t>(s)].size());
    }
    TableViewCellRef tableViewCellForRowAtIndexPath(TableView& t, IndexPath p) override {
        // Asks for a used cell first and builds one only when there is none. The identifier must
        // match the one given to new cells, or nothing would come back for reuse.
        auto cell = t.dequeueReusableCellWithIdentifier("Row");
        if (!cell) {
            cell = std::make_shared<TableViewCell>(TableViewCellStyle::Default, "Row");
            ++made;
        }
        // Set for reused cells as well, since those still belong to the row they showed before.
        cell->textLabel().setText(sections[static_cast<size_t>(p.section)][static_cast<size_t>(p.row)]);
        return cell;
    }
    std::optional<std::string> tableViewTitleForHeaderInSection(TableView&, int s) override {
        return "Section " + std::to_string(s);
    }
    void tableViewCommitEditingStyle(TableView& t, TableViewCellEditingStyle, IndexPath p) override {
        log.push_back("commit delete " + p.description());
        auto& rows = sections[static_cast<size_t>(p.section)];
        // The row leaves the data before the table is told, because the table checks the announced
        // deletion against the new count: 3 rows with 1 deleted must leave 2.
        rows.erase(rows.begin() + p.row);
        t.deleteRowsAtIndexPaths({p}, TableViewRowAnimation::Fade);
    }
    bool respondsToCommitEditingStyle() const override { return commits; }
    void tableViewMoveRowAtIndexPath(TableView&, IndexPath from, IndexPath to) override {
        log.push_back("move " + from.description() + " to " + to.description());
        auto& a = sections[static_cast<size_t>(from.section)];
        // Copied out before the erase, which would destroy or overwrite the string.
        std::string moved = a[static_cast<size_t>(from.row)];
        a.erase(a.begin() + from.row);
        auto& b = sections[static_cast<size_t>(to.section)];
        // The target row counts positions after the removal, which matters when a and b are the
        // same section. Moving row 0 to 2 in a0, a1, a2 leaves a1, a2 and then inserts at 2,
        // giving a1, a2, a0. The table is not told here, unlike in the commit above, as it started
        // the move itself.
        b.insert(b.begin() + to.row, moved);
    }
    bool respondsToMoveRow() const override { return moves; }

    std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView&, IndexPath p) override {
        log.push_back("will select " + p.description());
        // An empty result refuses the selection, so no "did select" follows.
        if (refuseSelect) return std::nullopt;
        return p;
    }
    void tableViewDidSelectRowAtIndexPath(TableView&, IndexPath p) override { log.push_back("did select " + p.description()); }
    void tableViewDidDeselectRowAtIndexPath(TableView&, IndexPath p) override {
        log.push_back("did deselect " + p.description());
    }
    void tableViewWillBeginEditingRowAtIndexPath(TableView&, IndexPath p) override {
        log.push_back("will begin editing " + p.description());
    }
    void tableViewDidEndEditingRowAtIndexPath(TableView&, IndexPath p) override {
        log.push_back("did end editing " + p.description());
    }
    IndexPath tableViewTargetIndexPathForMoveFromRowAtIndexPath(TableView&, IndexPath from, IndexPath proposed) override {
        log.push_back("target " + proposed.description());
        return proposed.section == 1 ? from : proposed;  // nothing may move into section 1
    }
};

// Makes n titles numbered from zero: names("a", 3) gives a0, a1, a2.
std::vector<std::string> names(const std::string& prefix, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
    return out;
}

class TableViewTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        // The inconsistency count is static and would carry over from earlier tests.
        TableView::resetInconsistencies();
        TableView::setInconsistencyHandler([this](const std::string& m) { reported.push_back(m); });
        table = std::make_shared<TableView>(Rect(0, 0, 320, 220));
        // The table gets plain pointers to rows, so rows must outlive its use by the table.
        table->setDataSource(&rows);
        table->setDelegate(&rows);
        window = windowWith(table);
    }
    void TearDown() override {
        // The handler is static and captures this fixture, so it has to go before the fixture
        // does.
        TableView::setInconsistencyHandler(nullptr);
        ToolkitFixture::TearDown();
    }
    // Declared before table and window, and therefore destroyed after them.
    Rows rows;
    std::shared_ptr<TableView> table;
    std::shared_ptr<Window> window;
    std::vector<std::string> reported;
};

}  // namespace

TEST_F(TableViewTest, OnlyRowsInViewHaveCellsAndReuseHandsBackResetCells) {
    rows.sections = {names("a", 20)};
    table->reloadData();
    // 220 points: header 22, then rows of 44 -> rows 0..4 in view.
    EXPECT_EQ(table->indexPathsForVisibleRows().size(), 5u);
    EXPECT_EQ(rows.made, 5);
    // A row outside the view has no cell, even though the data source knows of it.
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 10}), nullptr);
    // Row 2 starts below the header and two rows: 22 + 2 * 44 = 110.
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 2}), Rect(0, 110, 320, 44));

    ASSERT_TRUE(table->tapRow({0, 1}));
    TableViewCell* selectedCell = table->cellForRowAtIndexPath({0, 1});
    ASSERT_TRUE(selectedCell && selectedCell->isSelected());
    // The view now covers 600 to 820, which is rows 13 to 18. Row 1 is far outside, so its cell is
    // free for another row.
    table->setContentOffset({0, 600});
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 1}), nullptr);
    EXPECT_LE(rows.made, 10) << "cells that left the view came back for new rows";
    // Comparing pointers proves that the very cell that was selected is in use again, and the loop
    // shows that it came back unselected.
    bool sawReused = false;
    for (auto* c : table->visibleCells()) {
        EXPECT_FALSE(c->isSelected()) << c->textLabel().text();
        sawReused = sawReused || c == selectedCell;
    }
    EXPECT_TRUE(sawReused);
    table->setContentOffset({0, 0});
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 1})->isSelected()) << "the table remembers the selection";
}

TEST_F(TableViewTest, SelectionAsksTheDelegateAndDeselectsTheOldRow) {
    rows.sections = {names("a", 3)};
    table->reloadData();
    table->tapRow({0, 0});
    table->tapRow({0, 2});
    rows.refuseSelect = true;
    table->tapRow({0, 1});
    // The old row is deselected only after the delegate has agreed to the new one. The refused tap
    // on row 1 therefore logs a single line and leaves row 2 selected.
    EXPECT_EQ(rows.log, (std::vector<std::string>{"will select 0.0", "did select 0.0", "will select 0.2",
                                                  "did deselect 0.0", "did select 0.2", "will select 0.1"}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 2}));
    // A touch on a cell goes the same way.
    rows.refuseSelect = false;
    rows.log.clear();
    tapView(*window, *table->cellForRowAtIndexPath({0, 1}));
    EXPECT_EQ(rows.log, (std::vector<std::string>{"will select 0.1", "did deselect 0.2", "did select 0.1"}));
}

TEST_F(TableViewTest, BatchUpdatesAreCheckedAgainstTheDataSourcesCounts) {
    rows.sections = {names("a", 3), names("b", 2)};
    table->reloadData();
    table->selectRowAtIndexPath(IndexPath{0, 2}, false, TableViewScrollPosition::None);
    // Remembered to show below that the same cell object moves along with its row.
    TableViewCell* kept = table->cellForRowAtIndexPath({0, 2});

    // A correct batch: one row in, one row out.
    rows.sections[0].insert(rows.sections[0].begin(), "new");
    rows.sections[1].erase(rows.sections[1].begin());
    table->beginUpdates();
    table->insertRowsAtIndexPaths({{0, 0}}, TableViewRowAnimation::Top);
    table->deleteRowsAtIndexPaths({{1, 0}}, TableViewRowAnimation::Bottom);
    // Counts are compared when the batch ends: section 0 goes from 3 to 4 with one insert, section
    // 1 from 2 to 1 with one delete. The selected row 2 becomes row 3, as the new row went in
    // above it.
    EXPECT_TRUE(table->endUpdates());
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ(table->numberOfRowsInSection(0), 4);
    EXPECT_EQ(table->indexPathForSelectedRow(), (IndexPath{0, 3})) << "the selection follows its row";
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 3}), kept) << "a row that stays keeps its cell";

    // The data source forgot to add the row it announces.
    EXPECT_FALSE(table->insertRowsAtIndexPaths({{0, 1}}, TableViewRowAnimation::Top));
    // Outside a batch the check comes at once. With 4 rows before and 1 inserted the table expects
    // 5, but the data source still answers 4.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0], "invalid update: section 0 holds 4 rows after the update, but held 4 before, with 1 "
                           "inserted, 0 deleted, 0 moved in and 0 moved out");
    EXPECT_EQ(TableView::inconsistencyCount(), 1);

    // Rows and sections that do not exist.
    EXPECT_FALSE(table->deleteRowsAtIndexPaths({{1, 5}}, TableViewRowAnimation::Fade));
    rows.sections.push_back({"c"});
    // The table knows sections 0 and 1 and the data source now has three, so the new one would be
    // index 2, not 3. The refusal makes the table reload, which brings it to three sections, and
    // index 3 then becomes the right one for the next insert.
    EXPECT_FALSE(table->insertSections({3}, TableViewRowAnimation::Fade));
    EXPECT_EQ(table->numberOfSections(), 3) << "the table reloaded from its data source after the fault";
    rows.sections.push_back({"d"});
    EXPECT_TRUE(table->insertSections({3}, TableViewRowAnimation::Fade));
    EXPECT_EQ(reported.size(), 3u);
    EXPECT_FALSE(table->endUpdates()) << "an end without a beginning";
}

TEST_F(TableViewTest, RowsCanBeToldOfInSteps) {
    rows.sections = {{}};
    table->reloadData();
    // A long section told of in batches, each batch checked on its own.
    for (int told = 0; told < 250; told += 100) {
        // Cuts the last step short: the batches cover rows 0 to 99, 100 to 199 and 200 to 249.
        int next = std::min(told + 100, 250);
        // The data source grows only by the rows of this batch. Adding all 250 at the start would
        // make the first insert of 100 fail the count check.
        for (int i = told; i < next; ++i) rows.sections[0].push_back("r" + std::to_string(i));
        std::vector<IndexPath> batch;
        for (int i = told; i < next; ++i) batch.push_back({0, i});
        EXPECT_TRUE(table->insertRowsAtIndexPaths(batch, TableViewRowAnimation::Top));
    }
    EXPECT_EQ(table->numberOfRowsInSection(0), 250);
    EXPECT_TRUE(reported.empty());
    EXPECT_TRUE(table->scrollToRowAtIndexPath({0, 249}, TableViewScrollPosition::Bottom, false));
    // Scrolling must have brought the last row into view, since only rows in view have cells. Row
    // 250 is one past the end and is refused.
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 249}));
    EXPECT_FALSE(table->scrollToRowAtIndexPath({0, 250}, TableViewScrollPosition::Bottom, false));
}

TEST_F(TableViewTest, SwipeToDeleteNeedsACommittingDataSourceAndConfirmation) {
    rows.sections = {names("a", 3)};
    table->reloadData();
    rows.commits = false;
    // Refused without a trace: the log checked below has no editing lines for this attempt.
    EXPECT_FALSE(table->swipeToDelete({0, 1}));
    rows.commits = true;
    ASSERT_TRUE(table->swipeToDelete({0, 1}));
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 1})->showingDeleteConfirmation());
    EXPECT_EQ(table->deleteConfirmationTitle(), "Delete");
    table->tapRow({0, 2});  // a tap elsewhere only takes the button away
    ASSERT_TRUE(table->swipeToDelete({0, 1}));
    ASSERT_TRUE(table->confirmDelete());
    // The first pair comes from the swipe that was called off, and the tap that ended it selected
    // nothing. In the second round the commit runs before editing ends.
    EXPECT_EQ(rows.log, (std::vector<std::string>{"will begin editing 0.1", "did end editing 0.1",
                                                  "will begin editing 0.1", "commit delete 0.1",
                                                  "did end editing 0.1"}));
    EXPECT_EQ(table->numberOfRowsInSection(0), 2);
    EXPECT_TRUE(reported.empty());
    table->setEditing(true, false);
    EXPECT_FALSE(table->swipeToDelete({0, 0})) << "no swipes while editing";
    // In editing mode the delete control takes the place of the swipe, but confirmation is still
    // needed. Row 0 is a0 here, and a1 went earlier, so only a2 remains.
    EXPECT_TRUE(table->tapDeleteControl({0, 0}));
    EXPECT_TRUE(table->confirmDelete());
    EXPECT_EQ(rows.sections[0], (std::vector<std::string>{"a2"}));
}

TEST_F(TableViewTest, MovesAskForTheTargetAndTellTheDataSource) {
    rows.sections = {names("a", 3), names("b", 1)};
    table->reloadData();
    EXPECT_FALSE(table->moveRowByUser({0, 0}, {0, 2})) << "only while editing";
    table->setEditing(true, false);
    EXPECT_TRUE(table->cellForRowAtIndexPath({0, 0})->showsReorderControl());
    EXPECT_TRUE(table->moveRowByUser({0, 0}, {0, 2}));
    // After the first move row 1 is a2. The delegate turns the proposed {1, 0} back into {0, 1},
    // so the call succeeds but the data source is not asked to move anything.
    EXPECT_TRUE(table->moveRowByUser({0, 1}, {1, 0}));  // retargeted to where it was
    EXPECT_EQ(rows.log, (std::vector<std::string>{"target 0.2", "move 0.0 to 0.2", "target 1.0"}));
    EXPECT_EQ(rows.sections[0], (std::vector<std::string>{"a1", "a2", "a0"}));
    EXPECT_EQ(table->cellForRowAtIndexPath({0, 2})->textLabel().text(), "a0");
    // A data source that does not take moves blocks them even while the table is editing.
    rows.moves = false;
    EXPECT_FALSE(table->moveRowByUser({0, 0}, {0, 1}));
    EXPECT_TRUE(reported.empty());
}

// Row heights are asked for once per row when the rows are loaded and then kept. Setting a header
// or footer view only shifts positions, while a reload or a batch update measures every row again.
TEST_F(TableViewTest, AHeaderOrFooterViewSetAgainPlacesTheRowsWithoutAskingTheirHeights) {
    struct Measured : Rows {
        int asked = 0;
        double height = 30;
        std::optional<double> tableViewHeightForRowAtIndexPath(TableView&, IndexPath) override {
            ++asked;
            return height;
        }
    } measured;
    measured.sections = {names("a", 3), names("b", 2)};
    table->setDataSource(&measured);
    table->setDelegate(&measured);
    table->reloadData();
    // One question for each of the 3 + 2 rows.
    EXPECT_EQ(measured.asked, 5);
    const double content = table->contentSize().height;

    auto footer = std::make_shared<View>(Rect(0, 0, 320, 40));
    table->setTableFooterView(footer);
    auto header = std::make_shared<View>(Rect(0, 0, 320, 10));
    table->setTableHeaderView(header);
    EXPECT_EQ(measured.asked, 5);
    // The header's 10 points and the footer's 40 are added to the content. The footer was placed
    // first, so it must also move down by 10 when the header arrives.
    EXPECT_EQ(table->contentSize().height, content + 50);
    EXPECT_EQ(footer->frame().y(), content + 10);
    // Table header 10, section header 22, three rows of 30, then the second section header 22: row
    // {1, 0} starts at 144.
    EXPECT_EQ(table->rectForRowAtIndexPath({1, 0}).y(), 10 + 22 + 3 * 30 + 22);

    // A reload and a batch update ask again.
    measured.height = 50;
    table->reloadData();
    EXPECT_EQ(measured.asked, 10);
    EXPECT_EQ(table->rectForRowAtIndexPath({0, 1}), Rect(0, 10 + 22 + 50, 320, 50));
    measured.sections[0].push_back("a3");
    table->insertRowsAtIndexPaths({{0, 3}}, TableViewRowAnimation::Top);
    // The insert leaves six rows, and each is asked about again, not just the new one: 10 + 6 =
    // 16.
    EXPECT_EQ(measured.asked, 16);
    // measured is local to this test and ends before the fixture's table does, so the table is
    // pointed back at rows.
    table->setDataSource(&rows);
    table->setDelegate(&rows);
}
