/*
 * Checks how a table group manages its rows, check marks and indexes, and how a single row fills
 * and drives the cell that shows it. The group tests build rows with predictable ids through one
 * helper, act on the group, then read the outcome back from the rows, hidden ones included. Two
 * ways of counting run through them: check marks and look-ups by index count shown rows, while
 * inserting and removing count all rows. The row tests bind a cell with configureCell and expect
 * later changes on either side to reach the other. Several tests loop over a table of cases and
 * build a fresh group per case, so no state carries over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Control.hpp"
#include "store/Tag.hpp"
#include "ui/PZTableDataGroup.hpp"
#include "ui/PZTableViewEditableCell.hpp"
#include "ui/PZTableViewSegmentedCell.hpp"
#include "ui/PZTableViewSwitchCell.hpp"

namespace {

// Every id follows from the position n: row data n, row id 10 + n, group id 20 + n. The third
// title therefore gets data 2, row id 12 and group id 22. The ranges do not overlap for short
// lists, so a look-up that compared the wrong field would find nothing instead of passing by luck.
// The expected numbers in the tests below depend on these offsets.
PZTableDataGroupRef groupOf(std::vector<std::string> titles, bool multiple = false) {
    auto group = std::make_shared<PZTableDataGroup>();
    int n = 0;
    for (auto& title : titles) {
        auto descriptor = PZItemDescriptor::pzItemDescripterWithTypeRowID(1, 10 + n, title);
        descriptor.setGroupID(20 + n);
        auto row = PZTableDataRow::pzTableViewRowWithTitle(title, PZRowData(n));
        row->setItemDescriptor(descriptor);
        group->addRow(row);
        ++n;
    }
    // Single choice is the default here; tests that need several marks at once must ask for it.
    group->setAllowsMultipleSelections(multiple);
    return group;
}

// Reads rows() directly, so hidden rows take part and the result is in storage order, not in the
// order of shown indexes.
std::vector<bool> checks(const PZTableDataGroup& group) {
    std::vector<bool> out;
    for (const auto& row : group.rows()) out.push_back(row->isChecked());
    return out;
}

// Like checks, this includes hidden rows, which is how a test can see that an operation left a
// hidden row alone.
std::vector<std::string> titles(const PZTableDataGroup& group) {
    std::vector<std::string> out;
    for (const auto& row : group.rows()) out.push_back(row->title());
    return out;
}

}  // namespace

// Two rows share the title "Same", so the cases show what a duplicate does in each mode, not just
// whether a match is found.
TEST(TableDataGroup, CheckByTestInSingleAndMultipleChoice) {
    struct Case {
        bool multiple;
        std::vector<bool> before;
        std::vector<bool> after;
    } cases[] = {
        // Single choice: both equal titles checked, the others unchecked.
        {false, {false, true, false, true}, {true, false, true, false}},
        // Multiple choice: only the first match is added; the others keep their states.
        {true, {false, true, false, true}, {true, true, false, true}},
    };
    for (const auto& c : cases) {
        auto group = groupOf({"Same", "B", "Same", "D"}, c.multiple);
        // The marks are set on the rows themselves, not through the group, so the single-choice
        // case can be given a starting state with two marks.
        for (std::size_t i = 0; i < c.before.size(); ++i) group->rows()[i]->setChecked(c.before[i]);
        EXPECT_TRUE(group->setRowWithTitleChecked("Same"));
        EXPECT_EQ(checks(*group), c.after) << "multiple " << c.multiple;
    }
    // When no title matches, the call reports false and no row ends up checked.
    auto group = groupOf({"Same", "B"});
    EXPECT_FALSE(group->setRowWithTitleChecked("none"));
    EXPECT_EQ(checks(*group), (std::vector<bool>{false, false}));
}

TEST(TableDataGroup, CheckMarkMatchers) {
    using Check = std::function<bool(PZTableDataGroup&)>;
    // The expected marks start from Alpha alone being checked. A value that matches no row still
    // clears Alpha, as in the case with the string "1", whereas an unknown field name leaves
    // Alpha's mark in place. Calls by index that fall outside the rows change nothing. The lambdas
    // around calls without a result return true only to fit the table, so for them the marks alone
    // carry the test.
    struct Case {
        const char* what;
        Check check;
        bool matched;
        std::vector<bool> after;
    } cases[] = {
        {"case-insensitive title", [](PZTableDataGroup& g) { return g.setRowWithCaseInsensitiveTitleChecked("bETA"); },
         true, {false, true, false}},
        {"data", [](PZTableDataGroup& g) { return g.setRowWithDataChecked(2); }, true, {false, false, true}},
        {"row id", [](PZTableDataGroup& g) { return g.setRowWithRowIDChecked(11); }, true, {false, true, false}},
        {"group id", [](PZTableDataGroup& g) { return g.setRowWithGroupIDChecked(20); }, true, {true, false, false}},
        {"row value", [](PZTableDataGroup& g) { return g.setRowWithRowValueChecked(platform::Value(1)); },
         true, {false, true, false}},
        {"row value of another kind", [](PZTableDataGroup& g) { return g.setRowWithRowValueChecked("1"); },
         false, {false, false, false}},
        {"field by name", [](PZTableDataGroup& g) { return g.setRowCheckedMatchingValue(12, "entryRowID"); },
         true, {false, false, true}},
        {"unknown field", [](PZTableDataGroup& g) { return g.setRowCheckedMatchingValue(12, "noSuchField"); },
         false, {true, false, false}},
        {"descriptor", [](PZTableDataGroup& g) { return g.setRowCheckedMatchingItemDescriptor(*g.rows()[1]->itemDescriptor()); },
         true, {false, true, false}},
        {"index, on", [](PZTableDataGroup& g) { g.setCheckedForRowAtIndex(2, true, true); return true; },
         true, {false, false, true}},
        {"index, off, leaves none", [](PZTableDataGroup& g) { g.setCheckedForRowAtIndex(0, false, false); return true; },
         true, {false, false, false}},
        {"index past the shown rows", [](PZTableDataGroup& g) { g.setCheckedForRowAtIndex(3, true, true); return true; },
         true, {true, false, false}},
        {"negative index", [](PZTableDataGroup& g) { g.toggleChecked(-1); return true; }, true, {true, false, false}},
        {"toggle past the end", [](PZTableDataGroup& g) { g.toggleChecked(3); return true; }, true, {true, false, false}},
        {"toggle another", [](PZTableDataGroup& g) { g.toggleChecked(1); return true; }, true, {false, true, false}},
        {"toggle the checked", [](PZTableDataGroup& g) { g.toggleChecked(0); return true; }, true, {false, false, false}},
    };
    for (const auto& c : cases) {
        auto group = groupOf({"Alpha", "Beta", "Gamma"});
        // Alpha starts out checked so that each case also shows whether the old mark is removed,
        // kept or toggled off.
        group->rows()[0]->setChecked(true);
        EXPECT_EQ(c.check(*group), c.matched) << c.what;
        EXPECT_EQ(checks(*group), c.after) << c.what;
    }
}

TEST(TableDataGroup, IndexOutsideTheShownRowsChangesNoCheckMark) {
    // Hidden rows count for the row operations but not for the check marks:
    // with A hidden, index 2 is below all rows but not below the shown ones.
    using Call = std::function<void(PZTableDataGroup&)>;
    // Each call here must be a no-op. With A hidden the shown rows are B at 0 and C at 1, so index
    // 2 is already out of range although the group stores three rows. Using the stored count as
    // the limit would let index 2 through.
    struct Case {
        const char* what;
        Call call;
    } cases[] = {
        {"check, updating the cell", [](PZTableDataGroup& g) { g.setCheckedForRowAtIndex(2, true, true); }},
        {"check, cell left", [](PZTableDataGroup& g) { g.setCheckedForRowAtIndex(2, true, false); }},
        {"uncheck", [](PZTableDataGroup& g) { g.setCheckedForRowAtIndex(2, false, true); }},
        {"check past all rows", [](PZTableDataGroup& g) { g.setCheckedForRowAtIndex(3, true, true); }},
        {"check a negative index", [](PZTableDataGroup& g) { g.setCheckedForRowAtIndex(-1, true, true); }},
        {"toggle", [](PZTableDataGroup& g) { g.toggleChecked(2); }},
        {"toggle a negative index", [](PZTableDataGroup& g) { g.toggleChecked(-1); }},
    };
    // Both modes are run because single choice also clears other marks: an index that is rejected
    // too late could already have cost B its mark.
    for (bool multiple : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (multiple ? ", multiple choice" : ", single choice"));
            auto group = groupOf({"A", "B", "C"}, multiple);
            group->rows()[0]->setHidden(true);
            auto cell = std::make_shared<PZTableViewCell>();
            // The cell is bound before the row is checked, so the mark has to reach a cell already
            // on display, and the test can then see whether the icon survives the call.
            group->rows()[1]->configureCell(cell);
            group->rows()[1]->setChecked(true);
            c.call(*group);
            EXPECT_EQ(checks(*group), (std::vector<bool>{false, true, false}));
            EXPECT_FALSE(cell->checkmarkIcon()->isHidden()) << "B's cell keeps its check mark";
        }
    }
    // In range, the shown row at the index is the one checked.
    auto group = groupOf({"A", "B", "C"});
    group->rows()[0]->setHidden(true);
    // Shown index 1 skips the hidden A and lands on C, which is stored at 2.
    group->setCheckedForRowAtIndex(1, true, true);
    EXPECT_EQ(checks(*group), (std::vector<bool>{false, false, true}));
    // The answer is a shown index as well, so it can be passed straight back to the calls that
    // take one.
    EXPECT_EQ(group->indexOfFirstCheckedRow(), 1);
}

TEST(TableDataGroup, LookUps) {
    auto group = groupOf({"A", "B", "C"});
    // Hiding A shifts the shown indexes: B becomes 0 and C becomes 1. The look-ups below that are
    // given A, or its ids 10 and 20, must behave as if it were absent.
    group->rows()[0]->setHidden(true);
    EXPECT_EQ(group->rowAtIndex(0)->title(), "B");
    EXPECT_EQ(group->rowAtIndex(1)->title(), "C");
    EXPECT_EQ(group->rowAtIndex(2), nullptr);
    EXPECT_EQ(group->rowAtIndex(-1), nullptr);
    EXPECT_EQ(group->visibleRowCount(), 2);
    // count agrees with visibleRowCount, so it is not the number of stored rows, which is still
    // three.
    EXPECT_EQ(group->count(), 2);
    EXPECT_EQ(group->rowForRowID(12)->title(), "C");
    EXPECT_EQ(group->rowForRowID(10), nullptr);  // hidden
    EXPECT_EQ(group->rowForGroupID(21)->title(), "B");

    EXPECT_EQ(group->rowTitleWithData(2), "C");
    EXPECT_EQ(group->rowTitleWithData(9), "");
    EXPECT_EQ(group->rowDataWithTitle("B"), PZRowData(1));
    // A title that is not found gives a result that tests false, which keeps it apart from a row
    // whose data is 0.
    EXPECT_FALSE(group->rowDataWithTitle("Z"));

    PZTableDataRow stranger;
    EXPECT_EQ(group->indexOfRow(group->rows()[2].get()), 1);
    // indexOfRow reports a missing row as 2147483647, the largest 32-bit signed value, unlike the
    // other index look-ups below, which use -1. Callers must not test its result for a negative
    // number.
    EXPECT_EQ(group->indexOfRow(&stranger), 2147483647);
    EXPECT_EQ(group->indexOfRow(group->rows()[0].get()), 2147483647);  // hidden
    struct Case {
        const char* what;
        // Each pair is evaluated when the table is built, so "first checked" is asked before any
        // row is checked and gives -1; its found half is just the constant 1. Group id 21 belongs
        // to B at shown index 0, and the + 1 brings it to the common expected value. The data 2
        // and the string "2" differ in kind and do not match.
        std::int32_t found, missing;
    } cases[] = {
        {"title", group->indexOfRowWithTitle("C"), group->indexOfRowWithTitle("A")},
        {"data", group->indexOfRowWithData(2), group->indexOfRowWithData("2")},
        {"descriptor", group->indexOfRowWithItemDescriptor(*group->rows()[2]->itemDescriptor()),
         group->indexOfRowWithItemDescriptor(PZItemDescriptor())},
        {"row id", group->indexOfRowWithID(12), group->indexOfRowWithID(99)},
        {"group id", group->indexOfRowWithGroupID(21) + 1, group->indexOfRowWithGroupID(20)},
        {"first checked", 1, group->indexOfFirstCheckedRow()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.found, 1) << c.what;
        EXPECT_EQ(c.missing, -1) << c.what;
    }
    group->rows()[0]->setChecked(true);  // hidden rows are not reported
    group->rows()[2]->setChecked(true);
    EXPECT_EQ(group->titlesOfSelctedRows(), std::vector<std::string>{"C"});
    // C was the third row built, so n is 2 and its ids are 12 and 22.
    EXPECT_EQ(group->rowIDsOfSelctedRows(), std::vector<std::int32_t>{12});
    EXPECT_EQ(group->groupIDsOfSelctedRows(), std::vector<std::int32_t>{22});
}

TEST(TableDataGroup, RowOperationsIgnoreIndexesOutOfRange) {
    using Op = std::function<void(PZTableDataGroup&)>;
    // Inserting and removing use stored positions, so index 0 is the hidden A and index 3, equal
    // to the size, is still a valid place to insert. In the case that removes several, 0 and 2
    // name positions before the call: A and C go and B stays. Removing 0 first and then applying 2
    // to the shortened list would wrongly keep C. Titles and named fields, by contrast, are
    // applied to shown rows only, with surplus titles dropped.
    struct Case {
        const char* what;
        Op op;
        std::vector<std::string> after;
    } cases[] = {
        {"insert at the end", [](PZTableDataGroup& g) { g.insertRow(PZTableDataRow::pzTableViewRowWithTitle("N", {}), 3); },
         {"A", "B", "C", "N"}},
        {"insert first", [](PZTableDataGroup& g) { g.insertRow(PZTableDataRow::pzTableViewRowWithTitle("N", {}), 0); },
         {"N", "A", "B", "C"}},
        {"insert past the end", [](PZTableDataGroup& g) { g.insertRow(PZTableDataRow::pzTableViewRowWithTitle("N", {}), 4); },
         {"A", "B", "C"}},
        {"insert before the start", [](PZTableDataGroup& g) { g.insertRow(PZTableDataRow::pzTableViewRowWithTitle("N", {}), -1); },
         {"A", "B", "C"}},
        {"remove hidden", [](PZTableDataGroup& g) { g.removeRowAtIndex(0); }, {"B", "C"}},
        {"remove past the end", [](PZTableDataGroup& g) { g.removeRowAtIndex(3); }, {"A", "B", "C"}},
        {"remove negative", [](PZTableDataGroup& g) { g.removeRowAtIndex(-1); }, {"A", "B", "C"}},
        {"remove several, some out of range", [](PZTableDataGroup& g) { g.removeRowAtIndexes({-2, 0, 2, 7}); }, {"B"}},
        {"remove last", [](PZTableDataGroup& g) { g.removeLastRow(); }, {"A", "B"}},
        {"remove last of none", [](PZTableDataGroup& g) { g.removeAllRows(); g.removeLastRow(); }, {}},
        {"fewer titles than shown rows", [](PZTableDataGroup& g) { g.updateTitles({"x"}); }, {"A", "x", "C"}},
        {"more titles than shown rows", [](PZTableDataGroup& g) { g.updateTitles({"x", "y", "z"}); }, {"A", "x", "y"}},
        {"field by name", [](PZTableDataGroup& g) { EXPECT_TRUE(g.setPropertyNamed("title", "t")); }, {"A", "t", "t"}},
        {"unknown field", [](PZTableDataGroup& g) { EXPECT_FALSE(g.setPropertyNamed("tilte", "t")); }, {"A", "B", "C"}},
        {"field of another kind", [](PZTableDataGroup& g) { EXPECT_FALSE(g.setPropertyNamed("title", 3)); }, {"A", "B", "C"}},
    };
    for (const auto& c : cases) {
        auto group = groupOf({"A", "B", "C"});
        // A is hidden in every case, so the expected titles tell the operations that count it from
        // those that pass over it.
        group->rows()[0]->setHidden(true);
        c.op(*group);
        EXPECT_EQ(titles(*group), c.after) << c.what;
    }
}

TEST(TableDataGroup, FlagsByNameReachOnlyShownRows) {
    auto group = groupOf({"A", "B"});
    group->rows()[1]->setHidden(true);
    EXPECT_TRUE(group->setPropertyNamed("disclosureCell", true));
    // A flag set by name accepts the number 1 as well as true.
    EXPECT_TRUE(group->setPropertyNamed("multilineTitle", 1));
    EXPECT_TRUE(group->rows()[0]->isDisclosureCell());
    EXPECT_TRUE(group->rows()[0]->isMultilineTitle());
    EXPECT_FALSE(group->rows()[1]->isDisclosureCell());
    EXPECT_TRUE(group->setPropertyNamed("maximumCharacters", 12));
    // The signed 12 given by name arrives in an unsigned field, hence the unsigned literal in the
    // comparison.
    EXPECT_EQ(group->rows()[0]->maximumCharacters(), 12u);
}

TEST(TableDataGroup, RemovingRenumbersRowsAndPositions) {
    auto group = groupOf({"A", "B", "C"});
    std::vector<std::shared_ptr<PZTableViewCell>> cells;
    // Every row gets its own cell and index path first, because the renumbering is observed
    // through both.
    for (int i = 0; i < 3; ++i) {
        auto cell = std::make_shared<PZTableViewCell>();
        cells.push_back(cell);
        group->rows()[i]->configureCell(cell);
        group->rows()[i]->setIndexPath(platform::IndexPath::indexPathForRow(i, 3));
    }
    group->removeRowAtIndex(1);
    ASSERT_EQ(group->rows().size(), 2u);
    // Removing B moves C from row 2 to row 1, while the second index path component stays 3. The
    // group has to rewrite the stored path, or C would keep pointing at a place that no longer
    // exists.
    EXPECT_EQ(group->rows()[0]->indexPath(), platform::IndexPath::indexPathForRow(0, 3));
    EXPECT_EQ(group->rows()[1]->indexPath(), platform::IndexPath::indexPathForRow(1, 3));
    // A cell's position depends on where its row stands in the group. With two rows left the first
    // has 0 and the last has 4; once A is removed too, C is the only row and its position becomes
    // 6. The cells must be updated along with the paths.
    EXPECT_EQ(cells[0]->position(), 0);
    EXPECT_EQ(cells[2]->position(), 4);
    group->removeRowAtIndex(0);
    EXPECT_EQ(group->rows()[0]->indexPath(), platform::IndexPath::indexPathForRow(0, 3));
    EXPECT_EQ(cells[2]->position(), 6);
}

TEST(TableDataGroup, Factories) {
    // The data can be a plain value or an item descriptor. A descriptor given as data also becomes
    // the row's item descriptor, which is why its group id 4 can be read back from the row.
    auto pairs = PZTableDataGroup::groupWithTitlesAndData({{"One", 1}, {"List", PZItemDescriptor::pzListItemWithGroupID(4, "L")}});
    ASSERT_EQ(pairs->rows().size(), 2u);
    EXPECT_EQ(pairs->rows()[0]->userData(), PZRowData(1));
    ASSERT_TRUE(pairs->rows()[1]->itemDescriptor());
    EXPECT_EQ(pairs->rows()[1]->itemDescriptor()->groupID(), 4);

    auto keys = PZTableDataGroup::groupWithArrayOfKeysAndValues({PZKeyValue("k", "v")});
    EXPECT_EQ(keys->rows()[0]->title(), "k");
    EXPECT_EQ(keys->rows()[0]->userData(), PZRowData("v"));
    EXPECT_TRUE(PZTableDataGroup::groupWithArrayOfKeysAndValues({})->rows().empty());

    auto made = PZTableDataRow::tableDataRowWithTitle("Home", 7, 1, nullptr, 1);
    ASSERT_TRUE(made->itemDescriptor());
    EXPECT_EQ(made->title(), "Home");
    EXPECT_EQ(made->itemDescriptor()->groupID(), 7);
    EXPECT_EQ(made->itemDescriptor()->displayListType(), 1);

    auto descriptor = PZItemDescriptor::pzListItemWithGroupID(2, "T");
    descriptor.setSubtitle("s");
    descriptor.setSubtitle2("s2");
    // The row takes its title and both subtitles from the descriptor, with no separate setters
    // needed.
    auto copied = PZTableDataRow::pzTableViewRowForItemDescripter(descriptor);
    EXPECT_EQ(copied->title(), "T");
    EXPECT_EQ(copied->subtitle(), "s");
    EXPECT_EQ(copied->subtitle2(), "s2");

    auto tag = std::make_shared<Tag>();
    tag->setTitle("Rec");
    auto listed = PZTableDataGroup::groupWithArrayOfListObjects(std::vector{tag});
    EXPECT_EQ(listed->rows()[0]->title(), "Rec");
    // The row data refers to the very Tag object that was passed in, since comparing shared
    // pointers compares identity and not content.
    EXPECT_EQ(listed->rows()[0]->userData().record(), tag);
}

TEST(TableDataRow, CheckingARowWithAnAccessoryImage) {
    auto row = PZTableDataRow::pzTableViewRowWithTitle("Bell", {});
    row->setAccessoryImageName("lock.png");
    ASSERT_TRUE(row->accessoryImageView());
    auto cell = std::make_shared<PZTableViewCell>();
    // Binding the cell puts the image view in its accessory slot; the checks below rely on the row
    // still reaching this cell.
    row->configureCell(cell);
    EXPECT_EQ(cell->accessoryView(), row->accessoryImageView());

    // The check mark and the accessory image exclude each other. Checking takes the image out of
    // the cell and hides it, but the row keeps the view, so unchecking can put the same one back.
    row->setChecked(true);
    EXPECT_EQ(cell->accessoryView(), nullptr);
    EXPECT_TRUE(row->accessoryImageView()->isHidden());
    EXPECT_FALSE(cell->checkmarkIcon()->isHidden());

    row->setChecked(false);
    EXPECT_EQ(cell->accessoryView(), row->accessoryImageView());
    EXPECT_FALSE(row->accessoryImageView()->isHidden());
    EXPECT_TRUE(cell->checkmarkIcon()->isHidden());

    row->setAccessoryImageName("");
    EXPECT_FALSE(row->accessoryImageView());
}

TEST(TableDataRow, FillingCells) {
    auto row = PZTableDataRow::pzTableViewRowWithTitle("Title", {});
    row->setSubtitle("detail");
    row->setDisclosureCell(true);
    row->setDisabled(true);
    row->setCellStyle(2);
    auto cell = std::make_shared<PZTableViewCell>();
    row->configureCell(cell);
    EXPECT_EQ(cell->title(), "Title");
    EXPECT_EQ(cell->detailText(), "detail");
    EXPECT_EQ(cell->cellStyle(), 2);
    // The link runs both ways after configureCell: the cell knows its row and the row knows its
    // cell.
    EXPECT_EQ(cell->dataRow(), row);
    EXPECT_EQ(row->cell(), cell);
    EXPECT_FALSE(cell->isUserInteractionEnabled());
    EXPECT_FALSE(cell->disclosureIcon()->isHidden());
    row->setChecked(true);
    // Filling the same cell again must give way to the check mark: the row is still a disclosure
    // row, yet its disclosure icon is now hidden.
    row->configureCell(cell);
    EXPECT_TRUE(cell->disclosureIcon()->isHidden());
    EXPECT_FALSE(cell->checkmarkIcon()->isHidden());

    auto badged = PZTableDataRow::pzTableViewRowWithTitle("Badge", {});
    // A badged row shows the disclosure icon without being marked as a disclosure cell, and its
    // subtitle is kept out of the detail text.
    badged->setBadgedCell(true);
    badged->setSubtitle("not shown");
    auto badgedCell = std::make_shared<PZTableViewCell>();
    badged->configureCell(badgedCell);
    EXPECT_EQ(badgedCell->detailText(), "");
    EXPECT_FALSE(badgedCell->disclosureIcon()->isHidden());
}

TEST(TableDataRow, SwitchAndSegmentTargetsStoreIntoTheRowsDescriptor) {
    auto row = PZTableDataRow::pzTableViewRowWithTitle("Sound", PZItemDescriptor::pzListItemWithGroupID(1, "S"));
    row->setSwitchSubtitleCell(true);
    row->setSubtitle2("second");
    auto cell = std::make_shared<PZTableViewSwitchSubtitleCell>();
    // The switch has to be in the cell before configureCell runs, so that the row can attach its
    // action to it.
    cell->setCellSwitch(std::make_shared<platform::Switch>());
    row->configureCell(cell);
    row->configureCell(cell);  // configured twice: still one action per change
    EXPECT_EQ(cell->detailTextLabel2()->text(), "second");
    cell->cellSwitch()->setOn(true);
    // Setting a control from code does not send its action, as in UIKit, so the test sends the
    // event a user's tap would cause.
    cell->cellSwitch()->sendActionsForControlEvents(platform::ControlEventValueChanged);
    EXPECT_TRUE(row->itemDescriptor()->on());
    // The enabled state is shared in both directions: a change on the switch shows up in the row,
    // and setting it on the row changes the switch.
    cell->cellSwitch()->setEnabled(false);
    EXPECT_FALSE(row->switchEnabled());
    row->setSwitchEnabled(true);
    EXPECT_TRUE(cell->cellSwitch()->isEnabled());

    auto segmentRow = PZTableDataRow::pzTableViewRowWithTitle("Size", PZItemDescriptor::pzListItemWithGroupID(1, "S"));
    segmentRow->setSegmentedCell(true);
    auto segmented = std::make_shared<PZTableViewSegmentedCell>();
    auto control = std::make_shared<platform::SegmentedControl>(std::vector<std::string>{"a", "b", "c"});
    segmented->setSegmentedControl(control);
    segmentRow->configureCell(segmented);
    control->setSelectedSegmentIndex(2);
    control->sendActionsForControlEvents(platform::ControlEventValueChanged);
    // The selected index itself is stored as the descriptor's value, so the third segment gives 2.
    EXPECT_EQ(segmentRow->itemDescriptor()->value(), 2);
}

TEST(TableDataRow, EditableTitleAcceptsUpToTheMaximum) {
    auto row = PZTableDataRow::pzTableViewRowWithTitle("ab", {});
    auto cell = std::make_shared<PZTableViewEditableCell>();
    row->configureCell(cell);
    EXPECT_EQ(cell->title(), "ab");
    auto& field = *cell->titleTextField();
    // All ranges are start and length against a field holding "ab". Adding "c" at the end gives 2
    // - 0 + 1 = 3 characters, which a maximum of 3 allows, while "cd" gives 4 and is refused.
    // Replacing both letters with three accented ones gives 2 - 2 + 3 = 3, although they take six
    // bytes in UTF-8. The range {5, 1} starts beyond the text, so no resulting length can be
    // worked out and the row lets it pass.
    struct Case {
        std::uint32_t maximum;
        platform::Range range;
        std::string replacement;
        bool accepted;
    } cases[] = {
        {0, {0, 2}, "", true},    // 0 accepts only a change that empties the field
        {0, {2, 0}, "c", false},
        {3, {2, 0}, "c", true},
        {3, {2, 0}, "cd", false},
        {3, {0, 2}, "éèê", true},  // counted as the field counts, not in bytes
        {3, {5, 1}, "x", true},    // a change that cannot be built is the field's to refuse
    };
    for (const auto& c : cases) {
        // The limit is changed on the row after the cell was filled, so it must be read at each
        // call and not fixed when the cell is configured.
        row->setMaximumCharacters(c.maximum);
        EXPECT_EQ(row->textFieldShouldChangeCharactersInRange(field, c.range, c.replacement), c.accepted)
            << c.maximum << " " << c.replacement;
    }
}
