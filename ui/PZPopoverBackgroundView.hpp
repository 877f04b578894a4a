#pragma once
// The application's popover frame: a stretched background image and an
// arrow image on the side the popover points from, the arrow kept at least
// 6 points from the frame's ends. Main thread only.

#include <memory>

#include "platform/ImageView.hpp"
#include "platform/PopoverController.hpp"

class PZPopoverBackgroundView : public platform::PopoverBackgroundView {
public:
    PZPopoverBackgroundView();
    explicit PZPopoverBackgroundView(const platform::Rect& frame);

    static double arrowHeight() { return 12; }
    static double arrowBase() { return 25; }
    static platform::EdgeInsets contentViewInsets() { return {8, 8, 8, 8}; }
    static bool wantsDefaultContentAppearance() { return true; }

    // Each stores the value and asks for a new layout.
    void setArrowOffset(double offset) override;
    void setArrowDirection(unsigned direction) override;
    void layoutSubviews() override;

    const platform::ImageRef& arrowNorth() const { return arrowNorth_; }
    const platform::ImageRef& arrowEast() const { return arrowEast_; }
    const platform::ImageRef& arrowSouth() const { return arrowSouth_; }
    const platform::ImageRef& arrowWest() const { return arrowWest_; }
    const std::shared_ptr<platform::ImageView>& arrowShown() const { return arrowShown_; }
    const std::shared_ptr<platform::ImageView>& background() const { return background_; }

private:
    // The arrow's position along a side of `length` points: centred, moved by
    // the offset, kept 6 points from either end.
    double arrowPosition(double length) const;

    platform::ImageRef arrowNorth_, arrowEast_, arrowSouth_, arrowWest_;
    std::shared_ptr<platform::ImageView> arrowShown_;
    std::shared_ptr<platform::ImageView> background_;
};
