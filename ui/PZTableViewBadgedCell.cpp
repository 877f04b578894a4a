/*
 * Centres the badge view in the height above the shadow, after the base layout.
 */
#include "ui/PZTableViewBadgedCell.hpp"

void PZTableViewBadgedCell::layoutSubviews() {
    PZTableViewCell::layoutSubviews();
    if (!badgeView_) return;
    platform::Rect f = badgeView_->frame();
    f.origin.y = (bounds().height() - shadow() - f.height()) / 2;
    badgeView_->setFrame(f);
}
