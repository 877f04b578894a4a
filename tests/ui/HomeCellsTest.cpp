// The home cells: the list cell's title, icons, accessory icons and custom
// accessory view from its row; the count badge bound to a group cell's row;
// the header cell's arrow; the section header's reports.

#include <gtest/gtest.h>

#include "lists/PZItemDescriptor.hpp"
#include "tests/support/TestEnvironment.hpp"
#include "ui/CellS1.hpp"
#include "ui/FieldListSectionHeaderView.hpp"
#include "ui/GroupCellS1.hpp"
#include "ui/HomeSortByHeaderCell.hpp"
#include "ui/PZStyle.hpp"

namespace {

class HomeCellsTest : public TestEnvironment {};

// Both reports go into one list with their section number, so a test can check which came, for
// which section and in what order.
struct SectionHeaderRecorder : FieldListSectionHeaderViewDelegate {
    std::vector<std::string> heard;
    void fieldListSectionHeaderViewSectionTapped(FieldListSectionHeaderView&, int section) override {
        heard.push_back("tapped " + std::to_string(section));
    }
    void fieldListSectionHeaderViewDisclosureButtonSelectedForSection(FieldListSectionHeaderView&, int section) override {
        heard.push_back("disclosure " + std::to_string(section));
    }
};

TEST_F(HomeCellsTest, TheListCellShowsItsRowAndItsOwnAccessoryIcons) {
    CellS1 cell("id");
    auto row = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, 3, "Errands", PZListTypeContext);
    // The row is given a controller only so that the check below can show that the cell's copy
    // lacks it.
    row.setController(std::make_shared<platform::ViewController>());
    cell.setItemDescriptor(row);
    EXPECT_EQ(cell.title(), "Errands");
    EXPECT_EQ(cell.titleLabel()->text(), "Errands");
    EXPECT_EQ(cell.accessibilityLabel(), "Errands");
    EXPECT_EQ(cell.itemDescriptor()->controller(), nullptr);   // the copy holds no screen
    EXPECT_EQ(cell.groupIcon()->image(), PZStyle::pzStyle().displayListIconForType(PZListTypeContext, 0));
    // The same cell is used again for a row of another kind, so the icon of the first row must be
    // cleared and not merely left unset.
    cell.setItemDescriptor(PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindMore, 0, "All", 2));
    EXPECT_EQ(cell.groupIcon()->image(), nullptr);

    const struct {
        int type;
        bool disclosure, check;
    } cases[] = {{1, true, false}, {3, false, true}, {0, false, false}, {2, false, false}};
    // The order matters because one cell runs through all cases: type 3 must hide the disclosure
    // icon that type 1 showed, and type 0 must hide the check mark again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        cell.setAccessoryType(c.type);
        // The cell shows its own icons, so the built-in accessory stays at None whatever type was
        // asked for; otherwise two accessories could appear.
        EXPECT_EQ(cell.accessoryType(), platform::TableViewCellAccessoryType::None);
        EXPECT_EQ(!cell.disclosureIcon()->isHidden(), c.disclosure);
        EXPECT_EQ(!cell.checkmarkIcon()->isHidden(), c.check);
    }

    auto first = std::make_shared<platform::View>(platform::Rect(0, 0, 20, 20));
    auto second = std::make_shared<platform::View>(platform::Rect(0, 0, 20, 20));
    cell.setAccView(first);
    EXPECT_EQ(first->superview(), &cell.contentView());
    cell.setAccView(second);
    // Setting a new accessory view has to take the old one out of the content view, or the two
    // would lie on top of each other.
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(second->superview(), &cell.contentView());
}

TEST_F(HomeCellsTest, AGroupCellBindsItsBadgeExceptForAGroupListRow) {
    GroupCellS1 cell("SubgroupIdentifier");
    cell.setItemDescriptor(PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, 2, "Home", PZListTypeContext));
    ASSERT_TRUE(cell.countBadge()->descriptor());
    EXPECT_EQ(cell.countBadge()->descriptor()->groupID(), 2);
    // The spoken text is the title followed by the badge's own label, so it changes along with the
    // counts.
    EXPECT_EQ(cell.accessibilityLabel(), "Home, " + cell.countBadge()->badgeAccessibilityLabel());
    cell.setItemDescriptor(PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindMore, 0, "Contexts", 2));
    // The cell showed the list Home just before; a descriptor left in place would go on showing
    // that list's count in a row that stands for a group of lists.
    EXPECT_FALSE(cell.countBadge()->descriptor());

    // The home's list rows show the disclosure icon, the help row neither icon.
    for (const auto& made : {GroupCellS1::homeTopCell("Top3Cell"), GroupCellS1::homeSubGroupCell("SubgroupIdentifier")}) {
        EXPECT_FALSE(made->disclosureIcon()->isHidden());
        EXPECT_TRUE(made->checkmarkIcon()->isHidden());
    }
    auto help = GroupCellS1::homeSubGroupHelpCell("SubgroupHelpIdentifier");
    EXPECT_TRUE(help->disclosureIcon()->isHidden());
    EXPECT_TRUE(help->checkmarkIcon()->isHidden());
}

// Upper case is applied to the label only: the accessibility text keeps Contexts as it was given.
TEST_F(HomeCellsTest, TheHeaderCellShowsItsTitleUpperCasedAndWhetherItIsOpen) {
    HomeSortByHeaderCell cell;
    cell.setTitle("Contexts");
    EXPECT_EQ(cell.titleLabel()->text(), "CONTEXTS");
    cell.setExpanded(true);
    // The arrow's type is -1 while the section is open and 1 while it is closed.
    EXPECT_EQ(cell.expandView()->sortAccessoryType(), -1);
    EXPECT_EQ(cell.accessibilityLabel(), "Contexts,expanded");
    cell.setExpanded(false);
    EXPECT_EQ(cell.expandView()->sortAccessoryType(), 1);
    // A closed section adds nothing to the spoken title; only the open state is announced.
    EXPECT_EQ(cell.accessibilityLabel(), "Contexts");
}

TEST_F(HomeCellsTest, TheSegmentedHeaderCarriesItsControlBesideTheTitle) {
    auto control = std::make_shared<PZSegmentButton>(platform::Rect(0, 0, 120, 28));
    HomeSortBySegmentedCell cell(control);
    cell.setTitle("Sort by");
    EXPECT_EQ(cell.titleLabel()->text(), "SORT BY");
    EXPECT_EQ(control->superview(), &cell.contentView());
    // The cell moves the control from (0, 0) to (100, 6) and keeps its size of 120 by 28.
    EXPECT_EQ(control->frame(), platform::Rect(100, 6, 120, 28));
}

TEST_F(HomeCellsTest, TheSectionHeaderReportsTapsAndItsDisclosureButton) {
    SectionHeaderRecorder recorder;
    auto header = FieldListSectionHeaderView::fieldListSectionHeaderViewWithTitle("CONTEXT", 2, &recorder);
    EXPECT_EQ(header->title(), "CONTEXT");
    EXPECT_EQ(header->accessibilityLabel(), "CONTEXT");
    // The two ways in are reported separately: toggling the list counts as a tap on the section,
    // the button's touch-up as a disclosure, each with section 2.
    header->toggleSectionList();
    header->disclosureButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(recorder.heard, (std::vector<std::string>{"tapped 2", "disclosure 2"}));
    header->setDelegate(nullptr);
    header->toggleSectionList();   // no delegate: nothing
    // The list still holds the two earlier entries, so the toggle without a delegate neither
    // failed nor reached the old one.
    EXPECT_EQ(recorder.heard.size(), 2u);
}

}  // namespace
