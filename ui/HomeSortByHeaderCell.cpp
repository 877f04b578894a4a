/*
 * Builds the home's header cells, whose titles are upper-cased on the way to CellS1.
 * HomeSortByHeaderCell also keeps the plain title, and both its setters end in
 * updateAccessibility, so the spoken label follows the latest title and open state. The other two
 * classes place a caller's control beside a title and paint the band behind one.
 */
#include "ui/HomeSortByHeaderCell.hpp"

#include "shell/PZLocalization.hpp"
#include "ui/PZStyle.hpp"

namespace {
std::string upper(const std::string& text) { return CellS1::upperCased(text); }
}  // namespace

HomeSortByHeaderCell::HomeSortByHeaderCell(std::string reuseIdentifier)
    : CellS1(std::move(reuseIdentifier)),
      expandView_(std::make_shared<PZDirectionIndicatorView>(platform::Rect(290, 9, 11, 14))) {
    expandView_->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin);
    contentView().addSubview(expandView_);
}

void HomeSortByHeaderCell::setTitle(std::string title) {
    plainTitle_ = title;
    CellS1::setTitle(upper(title));
    updateAccessibility();
}

// The first call counts as a change even for false, so the arrow gets its direction; initialised_
// is still false then, which turns the animation off, and must be set only afterwards.
void HomeSortByHeaderCell::setExpanded(bool expanded) {
    const bool changed = !initialised_ || expanded != expanded_;
    expanded_ = expanded;
    if (changed) expandView_->setSortAccessoryType(expanded ? -1 : 1, initialised_);
    initialised_ = true;
    updateAccessibility();
}

void HomeSortByHeaderCell::updateAccessibility() {
    setAccessibilityLabel(expanded_ ? plainTitle_ + "," + PZLocalization::localizedString("expanded") : plainTitle_);
}

HomeSortBySegmentedCell::HomeSortBySegmentedCell(std::shared_ptr<PZSegmentButton> control, std::string reuseIdentifier)
    : CellS1(std::move(reuseIdentifier)), segmentedControl_(std::move(control)) {
    // Without a control the cell shows just its title.
    if (segmentedControl_) {
        const platform::Size size = segmentedControl_->frame().size;
        segmentedControl_->setFrame(platform::Rect(100, 6, size.width, size.height));
        contentView().addSubview(segmentedControl_);
    }
}

void HomeSortBySegmentedCell::setTitle(std::string title) { CellS1::setTitle(upper(title)); }

void SortByHeaderCellBackground::drawRect(const platform::Rect&) {
    auto* context = platform::GraphicsContext::current();
    if (!context) return;
    context->setBlendMode("multiply");
    const auto& colour = PZStyle::pzStyle().taskCellTitleOverlayColor();
    if (!colour) return;
    context->setFillColor(*colour);
    // Runs half a point past the bottom edge: a height of 44 is filled to 44.5.
    context->fillRect(platform::Rect(0, 0, kBandWidth, bounds().height() + 0.5));
}
