/*
 * Creates cells that carry a direction indicator in their content view, from an interface file
 * when possible and otherwise in code.
 */
#include "ui/PZTableViewSortableCell.hpp"

#include "platform/ViewController.hpp"

// The indicator ends at x 301, and its flexible left margin keeps it at the right as the content
// widens.
PZTableViewSortableCell::PZTableViewSortableCell(std::string reuseIdentifier)
    : PZTableViewCell(std::move(reuseIdentifier)),
      direction_(PZDirectionIndicatorView::indicatorWithTriangles(platform::Rect(290, 15, 11, 14))) {
    // In the content, not as the accessory view, which the row sets.
    direction_->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin);
    contentView().addSubview(direction_);
}

std::shared_ptr<PZTableViewSortableCell> PZTableViewSortableCell::pzSortableCellWithReuseIdentifier(const std::string&) {
    // A failed load falls through as well.
    if (platform::InterfaceFile::exists("PZSortableCellS1"))
        if (auto cell = platform::InterfaceFile::loadFirst<PZTableViewSortableCell>("PZSortableCellS1", nullptr))
            return cell;
    return std::make_shared<PZTableViewSortableCell>();
}
