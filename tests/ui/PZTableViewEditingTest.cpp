/*
 * Drives a table screen through swipes, deletions, moves, batched hiding, cell reuse, popover
 * sizing and title edits, then compares what the table shows with what the groups hold. Small
 * builders make the groups, and the fixture puts them on a screen together with a delegate that
 * records what it is told. A deletion goes from the table to the screen, from there to the
 * delegate, and back to the screen, which drops the row because the delegate asks for it. Index
 * paths are built row first, section second. A later section with shown rows starts with a header
 * cell at table row 0, so table positions and group row indexes differ there.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Window.hpp"
#include "tests/ui/TableScreenFixture.hpp"
#include "ui/PZTableViewController.hpp"
#include "ui/PZTableViewEditableCell.hpp"

using platform::IndexPath;
using Op = PZTableViewControllerDelegate::Operation;

namespace {

// Each descriptor gets type 1 and the code of the title's first character as its row ID, so "a"
// gives 97. Deletion finds rows by descriptor, so titles used together are best kept to different
// first letters.
PZTableDataGroupRef editingGroup(std::vector<std::string> titles, std::string header = "") {
    auto g = std::make_shared<PZTableDataGroup>();
    for (auto& title : titles) {
        auto row = PZTableDataRow::pzTableViewRowWithTitle(title, PZRowData(title));
        row->setItemDescriptor(PZItemDescriptor::pzItemDescripterWithTypeRowID(1, static_cast<int>(title[0]), title));
        g->addRow(row);
    }
    g->setHeaderText(std::move(header));
    return g;
}

// Rows drawn in deletable cells, each with its delete button.
PZTableDataGroupRef deletableGroup(std::vector<std::string> titles) {
    auto g = editingGroup(std::move(titles));
    // Cell type 3 makes the table hand out PZTableViewDeletableCell objects. The cover and reuse
    // tests cast to that class and stop if the cast gives null.
    for (auto& row : g->rows()) {
        row->setCellType(3);
        row->setDeleteable(true);
    }
    return g;
}

// Reads the group's own list, hidden rows included. That is why the move test finds "h" in its
// results although the table does not show that row.
std::vector<std::string> rowTitles(const PZTableDataGroup& g) {
    std::vector<std::string> out;
    for (const auto& row : g.rows()) out.push_back(row->title());
    return out;
}

// Removes rows the user deletes; answers moves as told.
struct EditingDelegate : PZTableViewControllerDelegate {
    PZTableViewController* screen = nullptr;
    bool removes = true;
    bool acceptsMoves = true;
    std::vector<std::string> reports;
    // Has to list exactly the operations overridden below: an override added without its operation
    // here would still be answered with false.
    bool respondsTo(Op op) const override {
        return op == Op::WillDeleteRow || op == Op::WantsToMoveRow || op == Op::DidMoveRow;
    }
    // The title is recorded before the removal, so nothing reads the row once the screen has
    // dropped it. The answer is true even when removes is false; only the call back into the
    // screen takes the row out.
    bool pzTableViewControllerWillDeleteRowWithData(PZTableViewController& s, PZTableDataRow& row) override {
        reports.push_back("delete " + row.title());
        if (removes) s.removeRowWithItemDescriptor(*row.itemDescriptor());
        return true;
    }
    // False leaves both groups in their old order, which the last case of the move test checks.
    bool pzTableViewControllerWantsToMoveRowWithData(PZTableViewController&, PZTableDataRow&, IndexPath) override {
        return acceptsMoves;
    }
    void pzTableViewControllerDidMoveRowWithData(PZTableViewController&, PZTableDataRow& row, IndexPath,
                                                IndexPath to) override {
        // Written as section/row, the reverse of the argument order of indexPathForRow: row 2 of
        // section 0 reads "0/2".
        reports.push_back("moved " + row.title() + " to " + std::to_string(to.section) + "/" + std::to_string(to.row));
    }
};

class TableEditing : public TableScreenFixture {
protected:
    void show(PZTableViewController::Groups groups) {
        // The delegate is a fixture member passed by address, so its flags and reports carry over
        // when one test calls show several times.
        showWith(std::move(groups), &delegate);
        delegate.screen = screen.get();
    }
    EditingDelegate delegate;
};

}  // namespace

// The same deleteable row is asked for its editing style twice, inside and outside whole-table
// editing, to show that the mode and not the row decides the answer.
TEST_F(TableEditing, WholeTableEditingShowsNoDeleteButtonsASwipeDoes) {
    auto g = editingGroup({"a", "b"});
    for (auto& row : g->rows()) row->setDeleteable(true);
    show({g});
    const IndexPath first = IndexPath::indexPathForRow(0, 0);
    EXPECT_TRUE(screen->table()->swipeToDelete(first));
    EXPECT_EQ(screen->table()->deleteConfirmationRow(), first);
    // The open confirmation is closed first, so that the checks in editing mode start from a table
    // with no delete button showing.
    screen->table()->cancelDeleteConfirmation();
    screen->setEditing(true, false);
    EXPECT_EQ(screen->tableViewEditingStyleForRowAtIndexPath(*screen->table(), first),
              platform::TableViewCellEditingStyle::None);
    // The row is still marked deleteable here, yet its control cannot be tapped, which agrees with
    // the style None reported above.
    EXPECT_FALSE(screen->table()->tapDeleteControl(first));
    screen->setEditing(false, false);
    EXPECT_EQ(screen->tableViewEditingStyleForRowAtIndexPath(*screen->table(), first),
              platform::TableViewCellEditingStyle::Delete);
}

TEST_F(TableEditing, DeletingTheLastRowOfALaterSectionTakesItsHeaderCell) {
    auto last = editingGroup({"x"}, "Later");
    last->rows()[0]->setDeleteable(true);
    auto first = editingGroup({"a", "b"});
    first->rows()[1]->setDeleteable(true);
    show({first, last, editingGroup({"z"})});
    // The two later sections hold one row each but count two, because a header cell comes first.
    // The group with "z" has an empty header text and still gets one.
    ASSERT_EQ(rowCounts(), (std::vector<int>{2, 2, 2}));

    // Table row 1 of section 1 is "x", since row 0 there is the header cell.
    ASSERT_TRUE(screen->table()->swipeToDelete(IndexPath::indexPathForRow(1, 1)));
    ASSERT_TRUE(screen->table()->confirmDelete());
    // The emptied section stays in the table with a count of 0, so the section after it keeps
    // index 2. A section that vanished would shift every later index path.
    EXPECT_EQ(rowCounts(), (std::vector<int>{2, 0, 2}));
    const auto& update = screen->table()->lastUpdate();
    // Compared as sets, because the order in which the header cell and the row are listed does not
    // matter, only that both went in one update.
    EXPECT_EQ(std::set<IndexPath>(update.deletedRows.begin(), update.deletedRows.end()),
              (std::set<IndexPath>{IndexPath::indexPathForRow(0, 1), IndexPath::indexPathForRow(1, 1)}));
    EXPECT_EQ(update.animations, std::vector<platform::TableViewRowAnimation>{platform::TableViewRowAnimation::Fade});

    // The first section has no header cell, so table row 1 is "b", the second row of the group.
    // This deletion reports Bottom where the one that emptied a section reported Fade.
    ASSERT_TRUE(screen->table()->swipeToDelete(IndexPath::indexPathForRow(1, 0)));
    ASSERT_TRUE(screen->table()->confirmDelete());
    EXPECT_EQ(screen->table()->lastUpdate().animations,
              std::vector<platform::TableViewRowAnimation>{platform::TableViewRowAnimation::Bottom});
    EXPECT_EQ(rowTitles(*first), std::vector<std::string>{"a"});
    EXPECT_EQ(delegate.reports, (std::vector<std::string>{"delete x", "delete b"}));
}

// The delegate is told about the deletion and answers true but does not call the screen back. The
// row staying shows that the screen does not remove rows by itself.
TEST_F(TableEditing, ARefusingDelegateKeepsTheRow) {
    delegate.removes = false;
    auto g = editingGroup({"a"});
    g->rows()[0]->setDeleteable(true);
    show({g});
    ASSERT_TRUE(screen->table()->swipeToDelete(IndexPath::indexPathForRow(0, 0)));
    screen->table()->confirmDelete();
    EXPECT_EQ(rowTitles(*g), std::vector<std::string>{"a"});
    EXPECT_EQ(rowCounts(), std::vector<int>{1});
}

// Each case is a user's drag given in table positions, with the group contents expected
// afterwards. Section 1 shows its header cell at 0, "x" at 1 and "y" at 2, because "h" is hidden
// and takes no position.
TEST_F(TableEditing, Moves) {
    struct Case {
        const char* what;
        bool accepts;
        // In the second case row 2 of section 1 is "y" and the target, row 1, is "x", so "y" lands
        // just before "x" and after the hidden "h". In the first, "a" dropped on the header cell
        // also goes after "h", before the first shown row. In the third, row 0 to row 2 counts the
        // target after the row is lifted out: "a" ends up last.
        IndexPath from, to;
        std::vector<std::string> first, second;
    } cases[] = {
        {"onto the header cell: top of the section", true, IndexPath::indexPathForRow(0, 0), IndexPath::indexPathForRow(0, 1),
         {"b", "c"}, {"h", "a", "x", "y"}},
        {"past a hidden row: before the shown row at the target", true, IndexPath::indexPathForRow(2, 1),
         IndexPath::indexPathForRow(1, 1), {"a", "b", "c"}, {"h", "y", "x"}},
        {"within the first section", true, IndexPath::indexPathForRow(0, 0), IndexPath::indexPathForRow(2, 0),
         {"b", "c", "a"}, {"h", "x", "y"}},
        {"a refusing delegate", false, IndexPath::indexPathForRow(0, 0), IndexPath::indexPathForRow(2, 0),
         {"a", "b", "c"}, {"h", "x", "y"}},
    };
    for (const auto& c : cases) {
        delegate.acceptsMoves = c.accepts;
        auto first = editingGroup({"a", "b", "c"});
        auto second = editingGroup({"h", "x", "y"});
        // The hidden row puts group indexes and table positions out of step, so code that used a
        // table row directly as a group index would fail these cases.
        second->rows()[0]->setHidden(true);
        for (const auto& g : {first, second})
            for (auto& row : g->rows()) row->setMovable(true);
        show({first, second});
        screen->setEditing(true, false);
        screen->table()->moveRowByUser(c.from, c.to);
        // The groups themselves are compared and not the cells, since a move has to change the
        // stored order to last through a reload.
        EXPECT_EQ(rowTitles(*first), c.first) << c.what;
        EXPECT_EQ(rowTitles(*second), c.second) << c.what;
    }
}

TEST_F(TableEditing, Batches) {
    using Step = std::function<void(PZTableViewController&)>;
    // Each step runs inside a batch the loop has opened, starting from counts 2 and 3: "a" and
    // "b", then header cell, "x" and "y", with "z" hidden. The bool given to setRowAtIndexPath is
    // true to hide and false to show. Its index path counts the group's own rows, hidden ones
    // included and without the header cell, unlike the table positions used for moves.
    struct Case {
        const char* what;
        Step step;
        std::vector<int> rows;
    } cases[] = {
        {"hide one row", [](PZTableViewController& s) { s.setRowAtIndexPath(IndexPath::indexPathForRow(1, 0), true); },
         {1, 3}},
        {"marks matching the state", [](PZTableViewController& s) { s.setRowAtIndexPath(IndexPath::indexPathForRow(0, 0), false); },
         {2, 3}},
        {"hide a later section's last rows with the header cell",
         [](PZTableViewController& s) {
             // Group rows 0 and 1 are "x" and "y". With "z" already hidden nothing is left to
             // show, so the header cell goes too and the count falls from 3 to 0, not to 1.
             s.setRowAtIndexPath(IndexPath::indexPathForRow(0, 1), true);
             s.setRowAtIndexPath(IndexPath::indexPathForRow(1, 1), true);
         },
         {2, 0}},
        {"show a later section's first row with its header cell",
         [](PZTableViewController& s) {
             s.setRowAtIndexPath(IndexPath::indexPathForRow(0, 1), true);
             s.setRowAtIndexPath(IndexPath::indexPathForRow(1, 1), true);
             // Closes the batch the loop opened, so that the hiding is applied first, then opens
             // another for the loop's own endUpdates to close. Without the pair, hiding and
             // showing "y" would fall into a single batch.
             s.endUpdates();
             s.beginUpdates();
             s.setRowAtIndexPath(IndexPath::indexPathForRow(1, 1), false);
         },
         {2, 2}},
        {"show and hide in one section", [](PZTableViewController& s) {
             // Group row 2 is the hidden "z". Showing it while "x" is hidden leaves header cell,
             // "y" and "z", so the count stays 3 although the rows changed.
             s.setRowAtIndexPath(IndexPath::indexPathForRow(2, 1), false);
             s.setRowAtIndexPath(IndexPath::indexPathForRow(0, 1), true);
         },
         {2, 3}},
        {"out of range", [](PZTableViewController& s) {
             // Row 0 of a section that does not exist, row 9 of a section with two rows, and
             // negative indexes: each mark is ignored and the batch still ends normally.
             s.setRowAtIndexPath(IndexPath::indexPathForRow(0, 5), true);
             s.setRowAtIndexPath(IndexPath::indexPathForRow(9, 0), true);
             s.setRowAtIndexPath(IndexPath::indexPathForRow(-1, -1), true);
         },
         {2, 3}},
        {"nested: applies once at the outermost end", [](PZTableViewController& s) {
             // The loop's begin makes the level 1 and this one 2. The inner end brings it back to
             // 1, so the table still counts 2 rows until the loop's own end applies the mark.
             s.beginUpdates();
             s.setRowAtIndexPath(IndexPath::indexPathForRow(1, 0), true);
             s.endUpdates();
             EXPECT_EQ(s.table()->numberOfRowsInSection(0), 2);  // not yet
         },
         {1, 3}},
    };
    for (const auto& c : cases) {
        auto second = editingGroup({"x", "y", "z"});
        // Gives the steps a row to show as well as rows to hide.
        second->rows()[2]->setHidden(true);
        show({editingGroup({"a", "b"}), second});
        ASSERT_EQ(rowCounts(), (std::vector<int>{2, 3}));
        screen->beginUpdates();
        c.step(*screen);
        screen->endUpdates();
        screen->table()->layoutIfNeeded();
        EXPECT_EQ(rowCounts(), c.rows) << c.what;
        // Catches a step that leaves the begin and end calls out of balance, which would hold back
        // later batches.
        EXPECT_EQ(screen->updateLevel(), 0) << c.what;
    }
}

TEST_F(TableEditing, EndWithoutBeginChangesNothingAndTheNextBatchApplies) {
    show({editingGroup({"a", "b"})});
    // The level has to stop at 0. If two stray ends took it to -2, the next begin would reach only
    // -1 and the batch after it could not be told from a nested one.
    screen->endUpdates();
    screen->endUpdates();
    EXPECT_EQ(screen->updateLevel(), 0);
    screen->beginUpdates();
    screen->setRowAtIndexPath(IndexPath::indexPathForRow(0, 0), true);
    screen->endUpdates();
    EXPECT_EQ(rowCounts(), std::vector<int>{1});
    // Hiding keeps the row in its group, so index 0 is still "a" there, while table position 0 now
    // shows "b".
    EXPECT_TRUE(screen->groups()[0]->rows()[0]->isHidden());
    // Positions recomputed: the one row left is a single.
    auto* cell = dynamic_cast<CellBaseS1*>(screen->table()->cellForRowAtIndexPath(IndexPath::indexPathForRow(0, 0)));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->position(), 6);
}

TEST_F(TableEditing, PopoverSizeNotificationOnlyOnAHeightChangeOnATablet) {
    std::vector<double> posted;
    // Collects the height of each posted rectangle, so the number of entries is also the number of
    // notifications.
    platform::NotificationCenter::defaultCenter().addObserver(
        NotificationPopoverContentDidChangeSize, nullptr, [&](const platform::Notification& n) {
            posted.push_back(platform::rectFromValue(n.userInfo.at("CGRect")).size.height);
        });
    struct Case {
        bool tablet;
        int rows;
        bool posts;
    } cases[] = {{true, 2, false}, {true, 3, true}, {false, 3, false}};
    // Each case starts with two rows and reloads with the given number: two rows leave the height
    // as it was, three change it, and on a phone even a change posts nothing.
    for (const auto& c : cases) {
        platform::Device::setKind(c.tablet ? platform::DeviceKind::Tablet : platform::DeviceKind::Phone);
        show({editingGroup({"a", "b"})});
        // Drops whatever building the screen may have posted, so that only the reload below
        // counts.
        posted.clear();
        std::vector<std::string> rows;
        for (int i = 0; i < c.rows; ++i) rows.push_back(std::string(1, static_cast<char>('a' + i)));
        screen->setGroupsAndReload({editingGroup(rows)});
        // An assertion that stops the test, because posted[0] is read further down and must exist.
        ASSERT_EQ(posted.size(), c.posts ? 1u : 0u) << c.tablet << " " << c.rows;
        const float height = screen->popoverHeight();
        if (c.posts) {
            // The posted rectangle is 100 higher than the popover height, while the size given to
            // the popover below is the plain height.
            EXPECT_EQ(posted[0], height + 100);
        }
        EXPECT_EQ(screen->contentSizeForViewInPopover().height, height);
        EXPECT_EQ(screen->contentSizeForViewInPopover().width, 320);
    }
}

TEST_F(TableEditing, TheDeleteCoverLiesOverTheScreenAndLeadsToTheDelegate) {
    auto g = deletableGroup({"a", "b"});
    show({g});
    auto* cell = dynamic_cast<PZTableViewDeletableCell*>(
        screen->table()->cellForRowAtIndexPath(IndexPath::indexPathForRow(1, 0)));
    ASSERT_NE(cell, nullptr);
    // Touches are sent to the window, so the middle of a view's own bounds is first converted to
    // window coordinates.
    auto centre = [](const platform::View& v) { return v.convertPointToWindow({v.bounds().midX(), v.bounds().midY()}); };
    EXPECT_FALSE(screen->deleteCover());
    // Start and end at the same point, 0.1 apart, make a tap on the cell's edit button, which
    // opens its delete button.
    window->touchBegan(centre(*cell->editButton()), 1);
    window->touchEnded(centre(*cell->editButton()), 1.1);
    ASSERT_TRUE(cell->isEditingDelete());

    // Made on first use over the whole view, at y 0, the button's place in the view's coordinates.
    auto cover = screen->deleteCover();
    // The cover has to exist before anything is read from it. It was absent before the tap, so
    // opening the button is what creates it.
    ASSERT_TRUE(cover);
    EXPECT_EQ(cover->superview(), screen->view().get());
    EXPECT_EQ(cover->frame(), platform::Rect(0, 0, screen->view()->frame().size.width,
                                             screen->view()->frame().size.height));
    EXPECT_EQ(cover->backgroundColor(), platform::OptionalColor(platform::Color::clear()));
    EXPECT_FALSE(cover->isHidden());
    EXPECT_TRUE(cover->isUserInteractionEnabled());
    EXPECT_EQ(cover->delegate().get(), static_cast<PZCustomDeleteCoverViewCellDelegate*>(cell));
    // The button's bounds are converted to the screen's view. Because the cover fills that view
    // from its origin, the same numbers are valid inside the cover.
    EXPECT_EQ(cover->deleteButtonRect(),
              cell->deleteButtonView()->convertRect(cell->deleteButtonView()->bounds(), screen->view().get()));

    // A tap on the button through the cover: the delegate is told and removes the row.
    const platform::Point button = centre(*cell->deleteButtonView());
    // The point was worked out before this touch, as the cell may move or close once its row goes.
    // The cover takes the touch even though the button lies under it.
    EXPECT_EQ(window->touchBegan(button, 2), cover.get());
    window->touchEnded(button, 2.1);
    EXPECT_EQ(delegate.reports, (std::vector<std::string>{"delete b"}));
    EXPECT_EQ(rowTitles(*g), (std::vector<std::string>{"a"}));
    // The cover is hidden and not thrown away, which lets the next cell use it again.
    EXPECT_TRUE(cover->isHidden());

    // The next delete button uses the same cover.
    auto* first = dynamic_cast<PZTableViewDeletableCell*>(
        screen->table()->cellForRowAtIndexPath(IndexPath::indexPathForRow(0, 0)));
    ASSERT_NE(first, nullptr);
    window->touchBegan(centre(*first->editButton()), 3);
    window->touchEnded(centre(*first->editButton()), 3.1);
    EXPECT_EQ(screen->deleteCover(), cover);
    EXPECT_FALSE(cover->isHidden());
    // The delegate must move to the cell opened last. If it still pointed at the earlier cell, a
    // tap would concern the row already deleted.
    EXPECT_EQ(cover->delegate().get(), static_cast<PZCustomDeleteCoverViewCellDelegate*>(first));
}

// A cell whose delete button was open when its row went is drawn closed,
// with its arrow, for the row it shows next.
TEST_F(TableEditing, ARecycledCellShowsItsDeleteButtonClosed) {
    auto g = deletableGroup({"a", "b", "c"});
    show({g});
    auto* cell = dynamic_cast<PZTableViewDeletableCell*>(
        screen->table()->cellForRowAtIndexPath(IndexPath::indexPathForRow(1, 0)));
    ASSERT_NE(cell, nullptr);
    auto centre = [](const platform::View& v) { return v.convertPointToWindow({v.bounds().midX(), v.bounds().midY()}); };
    window->touchBegan(centre(*cell->editButton()), 1);
    window->touchEnded(centre(*cell->editButton()), 1.1);
    ASSERT_TRUE(cell->isEditingDelete());
    const platform::Point button = centre(*cell->deleteButtonView());
    window->touchBegan(button, 2);
    window->touchEnded(button, 2.1);
    ASSERT_EQ(rowTitles(*g), (std::vector<std::string>{"a", "c"}));

    // A row added now is drawn in the cell that showed "b" (the last one the table put aside).
    auto added = PZTableDataRow::pzTableViewRowWithTitle("d", PZRowData("d"));
    // The character 'd' becomes 100, the same kind of ID that editingGroup gives its rows.
    added->setItemDescriptor(PZItemDescriptor::pzItemDescripterWithTypeRowID(1, 'd', "d"));
    added->setCellType(3);
    added->setDeleteable(true);
    // Two rows are left, "a" and "c", so index 2 appends the new one.
    screen->insertRow(added, IndexPath::indexPathForRow(2, 0));
    screen->table()->reloadData();
    // Makes sure the old cell really is used again; with a fresh cell the checks below would pass
    // without testing anything.
    ASSERT_EQ(screen->table()->cellForRowAtIndexPath(IndexPath::indexPathForRow(2, 0)), cell);
    int shown = 0;
    for (platform::TableViewCell* visible : screen->table()->visibleCells()) {
        auto* deletable = dynamic_cast<PZTableViewDeletableCell*>(visible);
        if (!deletable) continue;
        ++shown;
        // Puts the row's title into any failure message, since the checks run for several cells.
        SCOPED_TRACE(deletable->dataRow() ? deletable->dataRow()->title() : "");
        EXPECT_FALSE(deletable->isEditingDelete());
        EXPECT_EQ(deletable->deleteButtonView()->frame().size.width, 0);
        ASSERT_TRUE(deletable->disclosureIcon());
        EXPECT_EQ(deletable->disclosureIcon()->alpha(), 1);
    }
    // The loop skips cells of other classes, so without this count it could pass after checking
    // none.
    EXPECT_EQ(shown, 3);
}

TEST_F(TableEditing, OnATabletTheSharedPopoverTakesTheScreensSizeWhenItAppears) {
    platform::Device::setKind(platform::DeviceKind::Tablet);
    auto content = PZTableViewController::pzTableViewControllerWithTitle("Pick", {editingGroup({"a", "b"})});
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    ASSERT_TRUE(coordinator.popoverWithContentViewController(content, nullptr));
    // A size unlike the expected one, so that a match afterwards can only come from the screen
    // setting it.
    coordinator.popover()->setPopoverContentSize({500, 500});
    content->view();
    content->setGroups({editingGroup({"a", "b", "c", "d"})});
    // Called by hand after the groups have grown from two rows to four, so the size must follow
    // the current groups and not those the screen was made with.
    content->viewWillAppear(false);
    const float height = content->popoverHeight();
    EXPECT_EQ(coordinator.popover()->popoverContentSize(), (platform::Size{320, height}));
    // Header 20 + footer 20 + four rows of 33, the last 5 more, + the tablet's title bar of 44.
    EXPECT_EQ(height, 20 + 20 + 4 * 33 + 5 + 44);
    // The coordinator is shared, so the popover is closed before the phone half asks it for
    // another.
    coordinator.dismissPopoverAnimated(false);

    // On a phone the popover is left alone.
    platform::Device::setKind(platform::DeviceKind::Phone);
    auto phone = PZTableViewController::pzTableViewControllerWithTitle("Pick", {editingGroup({"a"})});
    ASSERT_TRUE(coordinator.popoverWithContentViewController(phone, nullptr));
    coordinator.popover()->setPopoverContentSize({500, 500});
    phone->view();
    phone->viewWillAppear(false);
    EXPECT_EQ(coordinator.popover()->popoverContentSize(), (platform::Size{500, 500}));
    coordinator.dismissPopoverAnimated(false);
}

TEST_F(TableEditing, TitleEditsStayInTheFieldAndAreNotWrittenBack) {
    auto g = editingGroup({"Name"});
    // Cell type 2 gives a cell with a text field. The limit of 10 leaves room for the five
    // characters of "Named".
    g->rows()[0]->setCellType(2);
    g->rows()[0]->setMaximumCharacters(10);
    show({g});
    auto* cell = dynamic_cast<PZTableViewEditableCell*>(
        screen->table()->cellForRowAtIndexPath(IndexPath::indexPathForRow(0, 0)));
    ASSERT_NE(cell, nullptr);
    auto& field = *cell->titleTextField();
    ASSERT_TRUE(field.becomeFirstResponder());  // begin: reported to the screen, which keeps nothing
    // A caret after the fourth character with nothing selected, so the typed "d" is added to
    // "Name" and replaces nothing.
    field.setSelectedRange(platform::Range{4, 0});
    ASSERT_TRUE(field.typeText("d"));
    ASSERT_TRUE(field.resignFirstResponder());  // end, with the field's text
    EXPECT_EQ(field.text(), "Named");
    // The field and the row now differ on purpose: the edit lives only in the field, and the
    // reload below fills the cell from the row.
    EXPECT_EQ(g->rows()[0]->title(), "Name");
    screen->table()->reloadData();
    auto* again = dynamic_cast<PZTableViewEditableCell*>(
        screen->table()->cellForRowAtIndexPath(IndexPath::indexPathForRow(0, 0)));
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->title(), "Name") << "a cell filled again shows the row's own title";
}
