/*
 * Draws a popover's background as a stretchable image with an arrow image on one side. Changes of
 * offset or direction only ask for a new layout; the layout pass then picks the arrow picture,
 * leaves a strip for it beside the background and places it along that edge.
 */
#include "ui/PZPopoverBackgroundView.hpp"

#include <cmath>

PZPopoverBackgroundView::PZPopoverBackgroundView() : PZPopoverBackgroundView(platform::Rect()) {}

PZPopoverBackgroundView::PZPopoverBackgroundView(const platform::Rect& frame)
    : arrowNorth_(platform::Image::imageNamed("popover_arrow_north.png")),
      arrowEast_(platform::Image::imageNamed("popover_arrow_east.png")),
      arrowSouth_(platform::Image::imageNamed("popover_arrow_south.png")),
      arrowWest_(platform::Image::imageNamed("popover_arrow_west.png")),
      arrowShown_(std::make_shared<platform::ImageView>()),
      background_(std::make_shared<platform::ImageView>()) {
    setFrame(frame);
    // The 30-point caps keep the left and top margins of the picture unstretched. If the image is
    // missing, the background view stays empty.
    if (auto image = platform::Image::imageNamed("popover_background.png"))
        background_->setImage(image->stretchableImageWithLeftCapWidth(30, 30));
    addSubview(background_);
    addSubview(arrowShown_);
}

void PZPopoverBackgroundView::setArrowOffset(double offset) {
    platform::PopoverBackgroundView::setArrowOffset(offset);
    // layoutSubviews is what reads the offset, so the stored value shows only after a new layout.
    setNeedsLayout();
}

void PZPopoverBackgroundView::setArrowDirection(unsigned direction) {
    platform::PopoverBackgroundView::setArrowDirection(direction);
    setNeedsLayout();
}

// Centres the arrow on an edge of this length, then adds the offset. With a base of 20 and a
// length of 320, offset 40 gives 190. Offset 145 gives 295, whose end at 315 passes 314, so it
// becomes 289; offset -147 gives 3, which becomes 9. The correction is one shift of 6, not a
// clamp.
double PZPopoverBackgroundView::arrowPosition(double length) const {
    double at = std::round((length - arrowBase()) / 2 + arrowOffset());
    if (at + arrowBase() > length - 6) at -= 6;
    if (at < 6) at += 6;
    return at;
}

void PZPopoverBackgroundView::layoutSubviews() {
    using platform::Rect;
    const double w = bounds().width(), h = bounds().height();
    const double base = arrowBase(), height = arrowHeight();
    // In each of the four directions the background gives up the arrow's height on that side. The
    // arrow sits 2 points in from the outer edge, so it overlaps the background by 2 and leaves no
    // gap.
    switch (arrowDirection()) {
        case platform::PopoverArrowDirectionUp:
            background_->setFrame(Rect(0, height, w, h - height));
            arrowShown_->setImage(arrowNorth_);
            arrowShown_->setFrame(Rect(arrowPosition(w), 2, base, height));
            break;
        case platform::PopoverArrowDirectionLeft:
            background_->setFrame(Rect(height, 0, w - height, h));
            arrowShown_->setImage(arrowWest_);
            arrowShown_->setFrame(Rect(2, arrowPosition(h), height, base));
            break;
        case platform::PopoverArrowDirectionDown:
            // The upward layout mirrored: the arrow below the frame.
            background_->setFrame(Rect(0, 0, w, h - height));
            arrowShown_->setImage(arrowSouth_);
            arrowShown_->setFrame(Rect(arrowPosition(w), h - height - 2, base, height));
            break;
        case platform::PopoverArrowDirectionRight:
            // The leftward layout mirrored: the arrow right of the frame.
            background_->setFrame(Rect(0, 0, w - height, h));
            arrowShown_->setImage(arrowEast_);
            arrowShown_->setFrame(Rect(w - height - 2, arrowPosition(h), height, base));
            break;
        // Other values set no picture, so the arrow view keeps the one from the last layout.
        default:
            background_->setFrame(Rect(0, 0, w, h - 10));
            arrowShown_->setFrame(Rect(0, 0, base, height));
            break;
    }
    // The arrow has to stay above the background, because the two overlap.
    bringSubviewToFront(arrowShown_.get());
}
