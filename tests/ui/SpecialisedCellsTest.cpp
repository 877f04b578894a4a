/*
 * Drives table cells that carry a delete button, a reorder control, a section title, a count badge
 * or a switch, and checks their frames, visibility and reports. The DeleteButton fixture puts one
 * deletable cell at row 1 of the table it inherits from CellTable. Its touches go through the
 * window, so they land on whatever view lies on top; the tests then read the cell, the cover that
 * opening lays over the screen, and the list of commits. The other tests use CellTable directly.
 * After a change of position, a test marks the cell for layout and lays it out before it reads
 * frames.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "platform/ViewController.hpp"
#include "tests/ui/CellFixture.hpp"
#include "ui/PZButton.hpp"
#include "ui/PZStyle.hpp"
#include "ui/PZTableViewBadgedCell.hpp"
#include "ui/PZTableViewDeletableCell.hpp"
#include "ui/PZTableViewHeaderCell.hpp"
#include "ui/PZTableViewSwitchCell.hpp"

using platform::Rect;

namespace {

template <class Cell>
std::shared_ptr<Cell> load(const std::string& name) {
    return platform::InterfaceFile::loadFirst<Cell>(name, nullptr);
}

// The row counts as fixed unliveMovable is passed as true; MovableCellLeavesAFixedRowAlone depends
// on that default meaning no reordering.
std::shared_ptr<PZTableDataRow> deletableRow(bool liveMovable = false) {
    auto r = std::make_shared<PZTableDataRow>();
    r->setTitle("Groceries");
    r->setDeleteable(true);
    r->setLiveMovable(liveMovable);
    return r;
}

class DeleteButton : public CellTable {
protected:
    void SetUp() override {
        CellTable::SetUp();
        data = deletableRow();
        // The row stands at index path 0.1 of the screen's own numbering.
        cells[0] = std::make_shared<platform::TableViewCell>();
        // Row 0 holds a plain cell, so this one gets row 1 and its commits carry the path {0, 1}.
        // A commit that fell back to the first row would therefore be noticed.
        cell = show(load<PZTableViewDeletableCell>(PZStyle::pzStyle().pzTableViewDeletableCellNIBName()), data, 1);
        cell->setAccessoryType(1);
    }
    void tapEditButton(double time) {
        const platform::Point p = centreOf(*cell->editButton());
        touch(p, p, time);
    }
    // Open and closed share the right edge at 300: the view is 63 wide from 237 when open and 0
    // wide at 300 when closed. The button's own x moves the other way, from -63 to 0, so the two
    // offsets add up to 237 in both states (300 - 63 and 237 + 0) and the growing view uncovers
    // the button.
    bool isOpen() const {
        const Rect f = cell->deleteButtonView()->frame();
        return cell->isEditingDelete() && f.width() == 63 && f.x() == 320 - 20 - 63 &&
               cell->deleteButton()->frame().x() == 0;
    }
    bool isClosed() const {
        const Rect f = cell->deleteButtonView()->frame();
        return !cell->isEditingDelete() && f.width() == 0 && f.x() == 320 - 20 &&
               cell->deleteButton()->frame().x() == -63;
    }
    // Meaningful only while the button is open, since the closed view has no width. It reads the
    // current frame on every call.
    platform::Point insideDeleteButton() const { return centreOf(*cell->deleteButtonView()); }

    std::shared_ptr<PZTableDataRow> data;
    std::shared_ptr<PZTableViewDeletableCell> cell;
};

}  // namespace

TEST_F(DeleteButton, OpensOnTouchUpAndTheNextTouchDownCloses) {
    ASSERT_TRUE(isClosed());
    const platform::Point edit = centreOf(*cell->editButton());
    // The touch down alone changes nothing on a closed cell; opening waits for the touch up.
    // Closing works the other way round, on the touch down.
    window->touchBegan(edit, 1);
    EXPECT_TRUE(isClosed());
    window->touchEnded(edit, 1.1);
    EXPECT_TRUE(isOpen());
    EXPECT_EQ(cell->editButtonLine()->transform(), platform::AffineTransform::rotation(3 * std::numbers::pi / 2));
    EXPECT_EQ(cell->disclosureIcon()->alpha(), 0);
    EXPECT_TRUE(cell->reorderControl()->isHidden());
    // Opening asks for exactly one cover and hands over the frame of the delete button view, which
    // is how the cover can tell a touch on the button from one beside it.
    ASSERT_EQ(coverRects.size(), 1u);
    EXPECT_EQ(coverRects[0], cell->deleteButtonView()->frame());
    ASSERT_TRUE(cover);
    auto animations = platform::ViewAnimation::recorded();
    ASSERT_FALSE(animations.empty());
    EXPECT_EQ(animations.back().duration, 0.2);

    // While the cover lies over the screen it takes that tap; without it the
    // next tap closes on its touch down and does not reopen on its touch up.
    EXPECT_EQ(window->hitTest(edit), cover.get());
    // The hit test above returns the cover, so it has to leave the window before a touch can reach
    // the edit button again.
    cover->removeFromSuperview();
    window->touchBegan(edit, 2);
    EXPECT_TRUE(isClosed());
    // The button is closed by now, yet this still tells that it was open before the touch down.
    // The touch up that follows must not open it again.
    EXPECT_TRUE(cell->lastEditing());
    window->touchEnded(edit, 2.1);
    EXPECT_TRUE(isClosed());
    EXPECT_TRUE(cell->editButtonLine()->transform().isIdentity());
    EXPECT_EQ(cell->disclosureIcon()->alpha(), 1);
    // Still one: closing asks for no further cover.
    EXPECT_EQ(coverRects.size(), 1u);

    // And the tap after opens again.
    tapEditButton(3);
    EXPECT_TRUE(isOpen());
    EXPECT_TRUE(commits.empty());
}

TEST_F(DeleteButton, TheCoverDecidesBetweenDeleteAndClose) {
    // An x of 100 is well to the left of the open button, which spans 237 to 300.
    const platform::Point outside{100, 300};
    struct Case {
        const char* what;
        bool beginInside, endInside;
        bool deletes;
    } cases[] = {
        {"inside to outside closes", true, false, false},
        {"outside to inside closes", false, true, false},
        {"outside to outside closes", false, false, false},
        {"inside to inside deletes", true, true, true},
    };
    // Each pass moves the clock on three times, so the first case taps at 11, touches down at 12
    // and lifts at 13, and no touch is earlier than the one before.
    double time = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        commits.clear();
        tapEditButton(time += 1);
        ASSERT_TRUE(isOpen());
        ASSERT_TRUE(cover && !cover->isHidden());
        // Both ends of the touch count: only a touch that begins and ends on the button deletes.
        // The cover receives the touch in every case, even when the point lies over the button.
        EXPECT_EQ(window->touchBegan(c.beginInside ? insideDeleteButton() : outside, time += 1), cover.get());
        EXPECT_EQ(cover->startedInDeleteButton(), c.beginInside);
        window->touchEnded(c.endInside ? insideDeleteButton() : outside, time += 1);
        // The cover retires after one touch, whatever the outcome, and stops taking touches as
        // well as being hidden.
        EXPECT_TRUE(cover->isHidden());
        EXPECT_FALSE(cover->isUserInteractionEnabled());
        if (c.deletes) {
            // The cell leaves its button to the table screen, which decides what happens to the row.
            ASSERT_EQ(commits.size(), 1u);
            EXPECT_EQ(commits[0].first, platform::TableViewCellEditingStyle::Delete);
            EXPECT_EQ(commits[0].second, (platform::IndexPath{0, 1}));
            EXPECT_TRUE(isOpen());
        } else {
            EXPECT_TRUE(commits.empty());
            EXPECT_TRUE(isClosed());
        }
        cover->removeFromSuperview();
        // A delete leaves the button open, so it is closed by hand here. Without this, a case
        // placed after the deleting one would begin with a tap that closes, and its isOpen check
        // would stop the test.
        if (cell->isEditingDelete()) cell->setEditButtonVisible(false);
    }
}

TEST_F(DeleteButton, ACancelledTouchClosesAndTheButtonItselfDeletes) {
    tapEditButton(1);
    window->touchBegan(insideDeleteButton(), 2);
    // The touch began on the button, where lifting it would delete. Cancelling closes instead and
    // commits nothing.
    window->touchCancelled(2.1);
    EXPECT_TRUE(isClosed());
    EXPECT_TRUE(cover->isHidden());
    EXPECT_TRUE(commits.empty());

    // The delete button's own action asks the data source.
    cell->deleteButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    // The button is closed at this point, so its action commits without looking at the open state,
    // and the one commit comes from the action and not from the cancelled touch.
    ASSERT_EQ(commits.size(), 1u);
    EXPECT_EQ(commits[0].second, (platform::IndexPath{0, 1}));

    // A data source that commits no edits is not asked; a row without an index path deletes nothing.
    data->setIndexPath(std::nullopt);
    // The path comes from the row's data and not from the cell's place in the table: the cell is
    // still shown at row 1, but with the path cleared the count stays at 1.
    cell->deleteButtonAction(nullptr);
    EXPECT_EQ(commits.size(), 1u);
}

TEST_F(DeleteButton, ASwipeOpensTheButtonWhichTheRowShowsOnlyOpenAndOnlyWhenTheRowCanBeDeleted) {
    // The terminal reads the row with its buttons: they lie in the content view.
    EXPECT_TRUE(cell->editbuttonContainer()->isDescendantOfView(&cell->contentView()));
    EXPECT_TRUE(cell->deleteButtonView()->isDescendantOfView(&cell->contentView()));
    EXPECT_FALSE(cell->openOwnDeleteButtonView()) << "shut";
    // Unlike a tap on the edit button, this does not toggle: a second call leaves the button open
    // and returns true again. The result tells whether the row has an open button afterwards.
    EXPECT_TRUE(cell->openOwnDeleteButton());
    EXPECT_TRUE(isOpen());
    EXPECT_EQ(cell->openOwnDeleteButtonView(), cell->deleteButton().get());
    EXPECT_TRUE(cell->openOwnDeleteButton()) << "open already, it stays open";
    EXPECT_TRUE(isOpen());

    // A row that cannot be deleted shows no edit button, and a swipe opens nothing.
    cell->setEditButtonVisible(false);
    data->setDeleteable(false);
    // Clearing the deletable flag only changes the data. The edit button's container is hidden by
    // the next layout, which layoutIfNeeded runs only for a cell that has been marked.
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    EXPECT_TRUE(cell->editbuttonContainer()->isHidden());
    EXPECT_FALSE(cell->openOwnDeleteButton());
    EXPECT_TRUE(isClosed());
}

// One cell goes through all the positions, so the order of the cases matters. Position 1 sets the
// edit button's y back to 7 but leaves the delete button where position 6 put it, which is why the
// last case expects 4 and 7.
TEST_F(DeleteButton, LayoutOfTheDeleteParts) {
    struct Case {
        int position;
        double deleteY, editY;
    } cases[] = {{0, 7, 7}, {2, 7, 7}, {4, 4, 4}, {6, 4, 4}, {1, 4, 7}};  // only 4 and 6 move the delete button
    for (const auto& c : cases) {
        cell->setPosition(c.position);
        cell->setNeedsLayout();
        cell->layoutIfNeeded();
        EXPECT_EQ(cell->deleteButtonView()->frame().y(), c.deleteY) << c.position;
        EXPECT_EQ(cell->editbuttonContainer()->frame().y(), c.editY) << c.position;
    }
    // The platform's own delete control stays hidden for a deletable row, even while editing.
    table->setEditing(true, false);
    cell->setEditing(true, false);
    cell->layoutIfNeeded();
    EXPECT_TRUE(cell->editControl()->isHidden());

    auto& button = *cell->deleteButton();
    ASSERT_TRUE(button.backgroundImageForState(platform::ControlStateNormal));
    EXPECT_EQ(button.backgroundImageForState(platform::ControlStateNormal)->name(), "delete_button.png");
    // The left 7 points of the image keep their width when it is stretched; a top cap of 0 sets no
    // such limit on the height.
    EXPECT_EQ(button.backgroundImageForState(platform::ControlStateNormal)->leftCapWidth(), 7);
    EXPECT_EQ(button.backgroundImageForState(platform::ControlStateNormal)->topCapHeight(), 0);
}

TEST_F(CellTable, MovableCellPlacesItsReorderControlAndDivider) {
    auto cell = show(load<PZTableViewMovableCell>(PZStyle::pzStyle().pzTableViewMovableCellNIBName()),
                     deletableRow(true), 0);
    const Rect divider = cell->dividerLine()->frame();
    struct Case {
        int position;
        Rect divider;
        // The division by 2.0 keeps the half: (44 - 44 - 5) / 2.0 is -2.5, where whole numbers
        // would give -2. The control is as high as the row, so centring it in the 39 points above
        // the last 5 moves its top above the row.
        double reorderY;
    } cases[] = {
        {1, divider, (44 - 44) / 2.0},
        {4, {divider.x(), 0, divider.width(), 44 - 5}, (44 - 44 - 5) / 2.0},
        {6, {divider.x(), 0, divider.width(), 44 - 5}, (44 - 44 - 5) / 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.position);
        // Positions 4 and 6 shorten the divider to 39, so each case begins again from the frame
        // measured first.
        cell->dividerLine()->setFrame(divider);
        cell->setPosition(c.position);
        cell->setNeedsLayout();
        cell->layoutIfNeeded();
        EXPECT_EQ(cell->dividerLine()->frame(), c.divider);
        const Rect reorder = cell->reorderControl()->frame();
        // The control is 32 wide and starts at 267, so it ends at 299. A row that cannot be moved
        // leaves it at 288, flush with the right edge.
        EXPECT_EQ(reorder.x(), 320 - 53);
        EXPECT_EQ(reorder.y(), c.reorderY);
        EXPECT_EQ(reorder.size, (platform::Size{32, 44}));
    }

    // Closing the delete button shows the reorder control again once the animation ends.
    cell->setEditButtonVisible(true);
    EXPECT_TRUE(cell->reorderControl()->isHidden());
    cell->setEditButtonVisible(false);
    // Read before the run loop turns, while the closing animation is still pending. After
    // runUntilIdle this check would fail.
    EXPECT_TRUE(cell->reorderControl()->isHidden());
    runUntilIdle();
    EXPECT_FALSE(cell->reorderControl()->isHidden());
}

TEST_F(CellTable, MovableCellLeavesAFixedRowAlone) {
    auto fixed = deletableRow(false);
    auto cell = show(load<PZTableViewMovableCell>(PZStyle::pzStyle().pzTableViewMovableCellNIBName()), fixed, 0);
    const Rect divider = cell->dividerLine()->frame();
    // Position 4 shortens the divider of a movable row, so an unchanged frame here shows that the
    // row's own flag decides.
    cell->setPosition(4);
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->dividerLine()->frame(), divider);
    EXPECT_EQ(cell->reorderControl()->frame().x(), 320 - 32);  // where the platform puts it
}

// The row count alone picks the file: one row gets the file without a shadow, two and three get
// the other. The text decides only whether the label shows; an empty text is still set on it. The
// file name doubles as the reuse identifier, so the two kinds are never reused for each other.
TEST_F(CellTable, HeaderCellsBySectionSize) {
    struct Case {
        int rows;
        std::string text;
        const char* file;
        bool labelShown;
    } cases[] = {
        {1, "Sounds", "PZTableViewHeaderCellNoShadowS1", true},
        {3, "Sounds", "PZTableViewHeaderCellS1", true},
        {2, "", "PZTableViewHeaderCellS1", false},
        {1, "", "PZTableViewHeaderCellNoShadowS1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " '" + c.text + "'");
        EXPECT_EQ(PZTableViewHeaderCell::nibNameForSectionRowCount(c.rows), c.file);
        auto cell = PZTableViewHeaderCell::headerCellForSection(c.rows, c.text);
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->reuseIdentifier(), c.file);
        EXPECT_EQ(cell->selectionStyle(), platform::TableViewCellSelectionStyle::None);
        EXPECT_EQ(cell->label()->shadowColor().has_value(), c.rows != 1);
        EXPECT_EQ(!cell->label()->isHidden(), c.labelShown);
        EXPECT_EQ(cell->label()->text(), c.text);
    }
}

TEST_F(CellTable, BadgeAndSwitchCells) {
    const PZStyle& style = PZStyle::pzStyle();
    auto badged = load<PZTableViewBadgedCell>(style.pzTableViewBadgedCellNIBName());
    ASSERT_TRUE(badged && badged->countBadge() && badged->badgeView());
    EXPECT_EQ(badged->countBadge()->view()->superview(), badged->badgeView().get());
    for (int position : {0, 4, 6}) {
        badged->setPosition(position);
        badged->setNeedsLayout();
        badged->layoutIfNeeded();
        const double shadow = position == 0 ? 0 : 5;
        // The badge is centred in what the shadow leaves of the row. With a badge 20 high, y would
        // be 12 at position 0 and 9.5 at positions 4 and 6, which is 2.5 higher.
        EXPECT_EQ(badged->badgeView()->frame().y(), (44 - shadow - badged->badgeView()->frame().height()) / 2);
    }

    auto switchCell = load<PZTableViewSwitchCell>(style.pzTableViewSwitchCellNIBName());
    ASSERT_TRUE(switchCell && switchCell->cellSwitch());
    // The switch sits directly in the content view and not in a container. contentView returns a
    // reference, hence the comparison by address.
    EXPECT_EQ(switchCell->cellSwitch()->superview(), &switchCell->contentView());

    auto subtitled = load<PZTableViewSwitchSubtitleCell>(style.pzTableViewSwitchSubtitleCellNIBName());
    ASSERT_TRUE(subtitled && subtitled->cellSwitch());
    subtitled->setCellStyle(2);
    subtitled->setDetailText("Import every list");
    subtitled->layoutIfNeeded();
    EXPECT_FALSE(subtitled->detailTextLabel2()->isHidden());
    EXPECT_EQ(subtitled->detailTextLabel2()->text(), "Import every list");
}
