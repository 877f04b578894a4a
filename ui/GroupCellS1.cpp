/*
 * Joins a list row to its count badge and keeps the spoken label in step with both. A new
 * descriptor goes to the base class first, then binds or clears the badge, triggers a recount and
 * rebuilds the label. Each layout pass rebuilds the label again, which picks up badge changes made
 * since. Row heights come from a static measure that caches its result in the row data.
 */
#include "ui/GroupCellS1.hpp"

#include <algorithm>

#include "platform/Font.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "ui/PZStyle.hpp"
#include "ui/PZTableDataRow.hpp"

namespace {
constexpr float kRowHeight = 33;
}  // namespace

GroupCellS1::GroupCellS1(std::string reuseIdentifier)
    : PZTableViewCell(std::move(reuseIdentifier)), countBadge_(std::make_shared<PZCountBadge>()) {
    auto holder = std::make_shared<platform::View>(platform::Rect(236, 12, 44, 20));
    // The flexible left margin keeps the badge at its distance from the right edge when the
    // content view changes width.
    holder->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin);
    holder->addSubview(countBadge_->view());
    contentView().addSubview(holder);
}

// The badge is shared and may outlive the cell, so its automatic updates are stopped here.
GroupCellS1::~GroupCellS1() { countBadge_->setAutomaticUpdates(false); }

// The home's list rows show the disclosure icon (they open a list); the
// help row does not.
std::shared_ptr<GroupCellS1> GroupCellS1::homeTopCell(const std::string& reuseIdentifier) {
    auto cell = std::make_shared<GroupCellS1>(reuseIdentifier);
    cell->setAccessoryType(1);
    return cell;
}
std::shared_ptr<GroupCellS1> GroupCellS1::groupCell(const std::string& reuseIdentifier) {
    return homeTopCell(reuseIdentifier);
}
std::shared_ptr<GroupCellS1> GroupCellS1::homeSubGroupCell(const std::string& reuseIdentifier) {
    auto cell = std::make_shared<GroupCellS1>(reuseIdentifier);
    cell->setAccessoryType(1);
    return cell;
}
std::shared_ptr<GroupCellS1> GroupCellS1::notebookHomeCell(const std::string& reuseIdentifier) {
    return homeSubGroupCell(reuseIdentifier);
}
std::shared_ptr<GroupCellS1> GroupCellS1::homeSubGroupHelpCell(const std::string& reuseIdentifier) {
    auto cell = std::make_shared<GroupCellS1>(reuseIdentifier);
    cell->countBadge()->clearDescriptor();
    return cell;
}

float GroupCellS1::heightForRowWithRowData(PZTableDataRow& row, float cellWidth) {
    if (!row.isMultilineTitle()) return kRowHeight;
    // A positive cached height is reused whatever cellWidth is passed, so it must be reset to 0
    // before a changed title or width can count.
    if (row.cellHeight() <= 0) {
        const float margin = PZStyle::isTablet() ? 32 : 10;
        const float deleteMargin = PZStyle::isTablet() ? 64 : 41;
        float width = cellWidth - margin;
        if (row.isDisclosureCell() || row.isChecked()) width -= 30;
        if (row.isMovable()) width -= 43;
        // The right side loses either the delete space or a second margin. On a phone, a 320 wide
        // deletable row with a disclosure icon leaves 320 - 10 - 30 - 41 = 239 points for the
        // title.
        width -= row.isDeleteable() ? deleteMargin : margin;
        const double height = platform::TextMeasure::sizeWithFont(row.title(), platform::Font::boldSystemFont(17),
                                                                  platform::Size{width, 100000})
                                  .height;
        row.setCellHeight(static_cast<float>(height) + 12);
    }
    // A title measured at 21 is cached as 33 and gives a row of 41.
    return std::max(kRowHeight, row.cellHeight() + 8);
}

void GroupCellS1::setItemDescriptor(std::optional<PZItemDescriptor> d) {
    PZTableViewCell::setItemDescriptor(std::move(d));
    const auto& item = itemDescriptor();
    if (!item || item->type() == PZItemKindMore)
        countBadge_->clearDescriptor();
    else
        countBadge_->setDescriptor(*item);
    // The recount follows the binding, so the badge already belongs to the new row; the label
    // comes last because it reads the badge.
    PZBadgeCountManager::sharedObject().recalculateBadgeCounts();
    updateAccessibilityLabel();
}

void GroupCellS1::updateAccessibilityLabel() {
    setAccessibilityLabel(title() + ", " + countBadge_->badgeAccessibilityLabel());
}

void GroupCellS1::layoutSubviews() {
    PZTableViewCell::layoutSubviews();
    updateAccessibilityLabel();
}
