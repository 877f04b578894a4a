/*
 * Works out what the collapsible home sections show, keeping no state between calls. On a reload
 * replaceRowsInPlace merges new entries into the section's existing vector; when a section opens
 * or closes, rowPaths lists the rows the table inserts or deletes; for drawing, sectionHeader and
 * entryCell supply the views. Section numbers start at 1, since section 0 holds the home's top
 * rows.
 */
#include "ui/HomeSections.hpp"

#include <algorithm>
#include <iterator>

#include "ui/FieldListSectionHeaderView.hpp"
#include "ui/GroupCellS1.hpp"
#include "ui/HomeSortByHeaderCell.hpp"
#include "ui/PZCountBadge.hpp"
#include "ui/PZStyle.hpp"

namespace {

// Rows name the same list (and so may keep the screen opened from the first).
bool sameList(const PZItemDescriptor& a, const PZItemDescriptor& b) {
    // The raw list type takes part, so lists that differ only in the notebook bit are different,
    // and a renamed entry does not inherit its old screen.
    return a.type() == b.type() && a.displayListTypeRaw() == b.displayListTypeRaw() && a.groupID() == b.groupID() &&
           a.title() == b.title();
}

}  // namespace

// A lone section is tested first because it is both first and last. Three closed sections give 0,
// 2, 3; opening the third turns its 3 into 2.
int HomeSections::headerPosition(int section, int sections, bool expanded) {
    if (sections == 1) return 7;
    if (section == 1) return 0;
    if (section == sections && !expanded) return 3;
    return 2;
}

void HomeSections::replaceRowsInPlace(std::vector<PZItemDescriptor>& rows, std::vector<PZItemDescriptor> fresh) {
    const std::size_t common = std::min(rows.size(), fresh.size());
    for (std::size_t i = 0; i < common; ++i) {
        // Must run before the move below overwrites rows[i] and its screen. Matching goes by
        // index, so an entry that shifts from 2 to 3 is not matched with its old self.
        if (sameList(rows[i], fresh[i])) fresh[i].setController(rows[i].controller());
        rows[i] = std::move(fresh[i]);
    }
    // With five old and three fresh entries, 0 to 2 are replaced and 3 and 4 erased; with equal
    // counts the erased range is empty.
    if (fresh.size() > common)
        rows.insert(rows.end(), std::make_move_iterator(fresh.begin() + static_cast<std::ptrdiff_t>(common)),
                    std::make_move_iterator(fresh.end()));
    else
        rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(common), rows.end());
}

std::vector<platform::IndexPath> HomeSections::rowPaths(int section, int count) {
    std::vector<platform::IndexPath> paths;
    for (int r = 0; r < count; ++r) paths.push_back(platform::IndexPath::indexPathForRow(r, section));
    return paths;
}

std::shared_ptr<CellS1> HomeSections::entryCell(platform::TableView& table, PZItemDescriptor& row,
                                                std::int32_t iconListType, bool lastRow) {
    std::shared_ptr<CellS1> cell;
    if (row.type() == PZItemKindNotice) {
        // A null cast means no reusable cell of this class, so one is made.
        auto help = std::dynamic_pointer_cast<GroupCellS1>(table.dequeueReusableCellWithIdentifier("SubgroupHelpIdentifier"));
        if (!help) help = GroupCellS1::homeSubGroupHelpCell("SubgroupHelpIdentifier");
        help->setItemDescriptor(row);
        help->countBadge()->clearDescriptor();
        help->groupIcon()->setImage(PZStyle::pzStyle().displayListIconForType(iconListType, 0));
        help->titleLabel()->setNumberOfLines(0);
        cell = help;
    } else if (row.type() == PZItemKindPageRow) {
        auto header = std::dynamic_pointer_cast<HomeSortByHeaderCell>(table.dequeueReusableCellWithIdentifier("GroupHeaderIdentifier"));
        if (!header) header = std::make_shared<HomeSortByHeaderCell>("GroupHeaderIdentifier");
        header->setItemDescriptor(row);
        header->setExpanded(row.subgroupCount() > 0);
        cell = header;
    } else {
        auto group = std::dynamic_pointer_cast<GroupCellS1>(table.dequeueReusableCellWithIdentifier("SubgroupIdentifier"));
        if (!group) group = GroupCellS1::homeSubGroupCell("SubgroupIdentifier");
        group->setItemDescriptor(row);
        cell = group;
    }
    row.setCell(cell);
    // Set on each use, since a reused cell still has the position of its former row.
    cell->setPosition(lastRow ? 3 : 1);
    return cell;
}

std::shared_ptr<FieldListSectionHeaderView> HomeSections::sectionHeader(const std::string& title, int section,
                                                                        int sections, bool expanded,
                                                                        FieldListSectionHeaderViewDelegate* delegate) {
    auto header = FieldListSectionHeaderView::fieldListSectionHeaderViewWithTitle(CellS1::upperCased(title), section, delegate);
    header->setAccessibilityLabel(title);
    header->setPosition(headerPosition(section, sections, expanded));
    return header;
}
