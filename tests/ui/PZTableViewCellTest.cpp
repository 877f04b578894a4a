#include <gtest/gtest.h>

#include <string>

#include "platform/Device.hpp"
#include "tests/ui/CellFixture.hpp"
#include "ui/PZStyle.hpp"
#include "ui/PZTableDataRow.hpp"
#include "ui/PZTableViewCell.hpp"

using platform::Device;
using platform::DeviceKind;
using platform::Rect;

namespace {

class GenericCell : public CellTable {
protected:
    std::shared_ptr<PZTableViewCell> cellWith(const std::string& title, int style, const std::string& detail,
                                              int position = 0) {
        auto cell = PZTableViewCell::pzTableViewCell();
        cell->setTitle(title);
        cell->setCellStyle(style);
        cell->setDetailText(detail);
        cell->setPosition(position);
        cell->layoutIfNeeded();
        return cell;
    }
};

std::shared_ptr<PZTableDataRow> row(std::string title, std::string subtitle = "") {
    auto r = std::make_shared<PZTableDataRow>();
    r->setTitle(std::move(title));
    r->setSubtitle(std::move(subtitle));
    return r;
}

}  // namespace

TEST_F(GenericCell, ComesFromItsInterfaceFile) {
    auto cell = PZTableViewCell::pzTableViewCell();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->reuseIdentifier(), "PZTableViewCell");
    EXPECT_EQ(cell->shadowHeight(), 5);
    EXPECT_EQ(cell->titleLabel()->font(), PZStyle::pzStyle().pzTableViewCellFontForCellPart(1));
    EXPECT_EQ(&cell->textLabel(), cell->titleLabel().get());
    EXPECT_NE(PZTableViewCell::pzTableViewCell(), cell);
}

TEST_F(GenericCell, RowHeights) {
    // With one point per character, a text of n characters fills a line of n points.
    const std::string line187(187, 'x');
    struct Case {
        const char* what;
        bool tablet, deletable, liveMovable, multiline;
        float leftMargin;
        std::string title, subtitle;
        int cellType;
        float height;
    } cases[] = {
        {"plain phone row", false, false, false, false, 0, "Title", "", 0, 33},
        {"one-line subtitle", false, false, false, false, 0, "Title", "Detail", 0, 33 + 0 + 1 + 6},
        {"two-line subtitle", false, false, false, false, 0, "Title", std::string(260, 's'), 0, 33 + 12 + 1 + 10},
        // Deletable and live-movable on a phone: 320 - (37 + 43 + 41 + 12) = 187 points of text.
        {"deletable movable, two lines", false, true, true, true, 0, line187 + line187, "", 0, 2 * 16 + 8},
        {"deletable movable, three lines", false, true, true, true, 0, line187 + line187 + "x", "", 0, 3 * 16 + 8},
        // A left margin of 20 replaces the deletable row's 41: 320 - (37 + 20 + 12) = 251.
        {"left margin, two lines", false, true, false, true, 20, std::string(502, 'x'), "", 0, 2 * 16 + 8},
        {"left margin, three lines", false, true, false, true, 20, std::string(503, 'x'), "", 0, 3 * 16 + 8},
        // A tablet's deletable row: 320 - (32 + 64 + 12) = 212.
        {"tablet deletable, two lines", true, true, false, true, 0, std::string(424, 'x'), "", 0, 2 * 16 + 8},
        {"tablet deletable, three lines", true, true, false, true, 0, std::string(425, 'x'), "", 0, 3 * 16 + 8},
        {"multi-line short title", false, false, false, true, 0, "Short", "", 0, 33},
        {"multi-line without title", false, false, false, true, 0, "", "", 0, 33},
        {"switch with subtitle, none given", false, false, false, false, 0, "Title", "", 6, 33 + 62},
        {"switch with subtitle", false, false, false, false, 0, "Title", "Detail", 6, 33 + 1 + 62 + 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Device::setKind(c.tablet ? DeviceKind::Tablet : DeviceKind::Phone);
        auto r = row(c.title, c.subtitle);
        r->setDeleteable(c.deletable);
        r->setLiveMovable(c.liveMovable);
        r->setMultilineTitle(c.multiline);
        r->setLeftMargin(c.leftMargin);
        r->setCellType(c.cellType);
        EXPECT_EQ(PZTableViewCell::heightForRowWithRowData(*r, 320), c.height);
        EXPECT_EQ(r->cellHeight(), c.height);
    }
    // A tablet that cannot report its idiom measures as a phone (41 for a deletable row).
    Device::setKind(DeviceKind::Tablet);
    Device::setReportsInterfaceIdiom(false);
    auto r = row(std::string(2 * (320 - (37 + 41 + 12)), 'x'));
    r->setDeleteable(true);
    r->setMultilineTitle(true);
    EXPECT_EQ(PZTableViewCell::heightForRowWithRowData(*r, 320), 2 * 16 + 8);
}

TEST_F(GenericCell, TitleOnlyAndIconsCentredAboveTheShadow) {
    for (int position : {0, 4, 6, 2}) {
        SCOPED_TRACE(position);
        auto cell = cellWith("Hello", 0, "Ignored", position);
        const double shadow = position == 4 || position == 6 ? 5 : 0;
        EXPECT_EQ(cell->titleLabel()->frame(), Rect(38, (44 - shadow - 16) / 2, 233, 16));
        EXPECT_TRUE(cell->rightSubtitle()->isHidden());
        EXPECT_TRUE(cell->bottomSubtitle()->isHidden());
        for (auto icon : {cell->groupIcon(), cell->disclosureIcon(), cell->checkmarkIcon()})
            EXPECT_EQ(icon->frame().y(), (44 - shadow - icon->frame().height()) / 2);
    }
    // A multi-line title makes the label as tall as its lines.
    auto cell = cellWith(std::string(300, 'x'), 0, "");
    EXPECT_EQ(cell->titleLabel()->frame().height(), 32);
}

TEST_F(GenericCell, DetailAtTheRight) {
    struct Case {
        const char* what;
        int titleLength, detailLength;
        bool disclosure;
        Rect title, detail;
    } cases[] = {
        // Beside the disclosure icon (x 283): the detail at 283 - 80 - 12; the title fits its text + 4.
        {"short texts", 5, 6, true, {38, 14, 9, 16}, {191, 12, 80, 20}},
        // A detail wider than its label grows to the left by its overflow and takes its width + 4.
        {"long detail", 5, 100, true, {38, 14, 9, 16}, {171, 12, 104, 20}},
        // ... but only up to the title's right edge.
        {"long detail, long title", 140, 100, true, {38, 14, 144, 16}, {182, 12, 104, 20}},
        // With no gap left it stays where it is.
        {"no gap", 153, 100, true, {38, 14, 157, 16}, {191, 12, 80, 20}},
        // A title that would reach the detail is cut 4 points before it.
        {"title cut", 160, 6, true, {38, 14, 149, 16}, {191, 12, 80, 20}},
        // Without icons the detail keeps its place.
        {"no icons", 5, 6, false, {38, 14, 9, 16}, {190, 12, 80, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto cell = PZTableViewCell::pzTableViewCell();
        cell->setAccessoryType(c.disclosure ? 1 : 0);
        cell->setTitle(std::string(static_cast<size_t>(c.titleLength), 't'));
        cell->setCellStyle(1);
        cell->setDetailText(std::string(static_cast<size_t>(c.detailLength), 'd'));
        cell->layoutIfNeeded();
        EXPECT_FALSE(cell->rightSubtitle()->isHidden());
        EXPECT_TRUE(cell->bottomSubtitle()->isHidden());
        EXPECT_EQ(cell->rightSubtitle()->text(), cell->detailText());
        EXPECT_EQ(cell->titleLabel()->frame(), c.title);
        EXPECT_EQ(cell->rightSubtitle()->frame(), c.detail);
    }
    // Without detail text the detail is hidden and the title spans the cell less 130.
    auto cell = cellWith("Hello", 1, "");
    EXPECT_TRUE(cell->rightSubtitle()->isHidden());
    EXPECT_EQ(cell->rightSubtitle()->frame().x(), 320 - 90);
    EXPECT_EQ(cell->titleLabel()->frame().width(), 320 - 130);
}

TEST_F(GenericCell, DetailInTheSecondLabelAndUnderTheTitle) {
    auto second = cellWith("Hello", 2, "");
    EXPECT_FALSE(second->detailTextLabel2()->isHidden());
    EXPECT_EQ(second->detailTextLabel2()->text(), "");
    EXPECT_TRUE(second->rightSubtitle()->isHidden());
    EXPECT_TRUE(second->bottomSubtitle()->isHidden());
    second->setDetailText("Seen");
    second->layoutIfNeeded();
    EXPECT_EQ(second->detailTextLabel2()->text(), "Seen");

    // Under the title: the title at y 3, the detail below it with as many lines as it needs.
    auto under = cellWith("Hello", 3, std::string(300, 'd'));
    const auto& bottom = *under->bottomSubtitle();
    EXPECT_FALSE(bottom.isHidden());
    EXPECT_TRUE(under->rightSubtitle()->isHidden());
    EXPECT_EQ(bottom.text(), std::string(300, 'd'));
    EXPECT_EQ(bottom.numberOfLines(), 0);
    EXPECT_EQ(bottom.font(), PZStyle::pzStyle().pzTableViewCellFontForCellPart(3));
    EXPECT_EQ(under->titleLabel()->frame().y(), 3);
    EXPECT_EQ(bottom.frame().y(), 16 + 3);
    EXPECT_EQ(bottom.frame().height(), 2 * 12);  // 300 points in a label of 233

    // No detail: the title is centred in the whole cell, shadow or not.
    auto alone = cellWith("Hello", 3, "", 4);
    EXPECT_TRUE(alone->bottomSubtitle()->isHidden());
    EXPECT_TRUE(alone->rightSubtitle()->isHidden());
    EXPECT_EQ(alone->titleLabel()->frame().y(), (44 - 16) / 2);
}

TEST_F(GenericCell, LiveMovableRowMovesTheDisclosureIcon) {
    auto r = row("Moves");
    r->setLiveMovable(true);
    auto cell = show(PZTableViewCell::pzTableViewCell(), r, 0);
    cell->setNeedsLayout();
    cell->layoutIfNeeded();
    EXPECT_EQ(cell->disclosureIcon()->frame().x(), 320 - 66);
}

TEST_F(GenericCell, AccessoryIconsOfTheListRowCell) {
    auto cell = PZTableViewCell::pzTableViewCell();
    struct Case {
        int type;
        bool disclosure, checkmark;
    } cases[] = {{1, true, false}, {2, true, false}, {3, false, true}, {7, false, true}, {0, false, false}};
    for (const auto& c : cases) {
        cell->platform::TableViewCell::setAccessoryType(platform::TableViewCellAccessoryType::Checkmark);
        cell->setAccessoryType(c.type);
        EXPECT_EQ(cell->accessoryType(), platform::TableViewCellAccessoryType::None) << c.type;
        EXPECT_EQ(!cell->disclosureIcon()->isHidden(), c.disclosure) << c.type;
        EXPECT_EQ(!cell->checkmarkIcon()->isHidden(), c.checkmark) << c.type;
    }
}

TEST_F(GenericCell, DeletableRowSelectsThroughItsOwnTouches) {
    auto r = row("Delete me");
    r->setDeleteable(true);
    auto cell = show(PZTableViewCell::pzTableViewCell(), r, 0);
    cell->setAccessoryType(1);  // the cell's own disclosure icon: the platform accessory stays none

    window->touchBegan(centreOf(*cell), 10);
    EXPECT_TRUE(cell->isHighlighted());
    window->touchEnded(centreOf(*cell), 10.1);
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_EQ(selections, (std::vector<platform::IndexPath>{{0, 0}}));
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);  // the table itself selected nothing

    // A cancelled touch only removes the highlight.
    window->touchBegan(centreOf(*cell), 11);
    window->touchCancelled(11.1);
    EXPECT_FALSE(cell->isHighlighted());
    EXPECT_EQ(selections.size(), 1u);
}

TEST_F(GenericCell, ATouchEndedTwiceSelectsOnce) {
    auto first = row("First"), second = row("Second");
    first->setDeleteable(true);
    second->setDeleteable(true);
    auto a = show(PZTableViewCell::pzTableViewCell(), first, 0);
    auto b = show(PZTableViewCell::pzTableViewCell(), second, 1);
    a->touchesBegan(platform::Touch{}, platform::Event{20});
    b->touchesBegan(platform::Touch{}, platform::Event{20});
    a->touchesEnded(platform::Touch{}, platform::Event{20.5});
    // The same event reaching the other cell is ignored: no selection, the highlight stays.
    b->touchesEnded(platform::Touch{}, platform::Event{20.5});
    EXPECT_EQ(selections, (std::vector<platform::IndexPath>{{0, 0}}));
    EXPECT_TRUE(b->isHighlighted());
    b->touchesEnded(platform::Touch{}, platform::Event{20.6});
    EXPECT_EQ(selections, (std::vector<platform::IndexPath>{{0, 0}, {0, 1}}));
}

TEST_F(GenericCell, WhoHandlesTheTouch) {
    // A plain row leaves the touch to the table, which selects the row itself.
    auto plain = show(PZTableViewCell::pzTableViewCell(), row("Plain"), 0);
    touch(centreOf(*plain), centreOf(*plain), 30);
    EXPECT_EQ(selections, (std::vector<platform::IndexPath>{{0, 0}}));
    EXPECT_EQ(table->indexPathForSelectedRow(), (platform::IndexPath{0, 0}));
    table->deselectRowAtIndexPath({0, 0}, false);
    selections.clear();

    // While the table edits, the cell handles it: it reports the row without the table selecting it.
    table->setEditing(true, false);
    plain->touchesBegan(platform::Touch{}, platform::Event{31});
    plain->touchesEnded(platform::Touch{}, platform::Event{31.1});
    EXPECT_EQ(selections, (std::vector<platform::IndexPath>{{0, 0}}));
    EXPECT_EQ(table->indexPathForSelectedRow(), std::nullopt);
}

TEST_F(GenericCell, PlatformDisclosureNeedsTheHighlight) {
    auto r = row("Disclosed");
    r->setLiveMovable(true);
    auto cell = show(PZTableViewCell::pzTableViewCell(), r, 0);
    cell->platform::TableViewCell::setAccessoryType(platform::TableViewCellAccessoryType::DisclosureIndicator);
    // An end without a highlight selects nothing when the platform shows its disclosure indicator ...
    cell->touchesEnded(platform::Touch{}, platform::Event{40});
    EXPECT_TRUE(selections.empty());
    // ... but a highlighted cell selects.
    cell->touchesBegan(platform::Touch{}, platform::Event{41});
    cell->touchesEnded(platform::Touch{}, platform::Event{41.1});
    EXPECT_EQ(selections.size(), 1u);
}

TEST_F(GenericCell, ACellTheTableDoesNotShowSelectsNothing) {
    auto r = row("Gone");
    r->setDeleteable(true);
    auto stray = PZTableViewCell::pzTableViewCell();
    stray->setDataRow(r);
    stray->setTable(table.get());
    stray->touchesBegan(platform::Touch{}, platform::Event{50});
    stray->touchesEnded(platform::Touch{}, platform::Event{50.1});
    EXPECT_TRUE(selections.empty());
    EXPECT_FALSE(stray->isHighlighted());
}

TEST_F(GenericCell, TheRowsLinkEndsWithTheCell) {
    auto r = row("Linked");
    {
        auto cell = PZTableViewCell::pzTableViewCell();
        cell->setDataRow(r);
        r->setCell(cell);
        EXPECT_EQ(r->cell(), cell);
    }
    EXPECT_EQ(r->cell(), nullptr);
}
