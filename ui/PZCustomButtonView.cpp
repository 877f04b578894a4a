/*
 * Spreads one highlighted state over the control and its whole view tree, and swaps two background
 * images to match. The tracking callbacks go through highlightAll, which records the state, passes
 * it down and asks for a redraw; drawRect then puts the fitting background behind the content.
 */
#include "ui/PZCustomButtonView.hpp"

#include "platform/Label.hpp"

namespace {
// The highlighted state last passed down to the content, shared by every such control.
bool lastPassedDown = false;
}  // namespace

void PZCustomButtonView::setControl(platform::View& view, bool highlighted) {
    if (auto* control = dynamic_cast<platform::Control*>(&view))
        control->setHighlighted(highlighted);
    else if (auto* label = dynamic_cast<platform::Label*>(&view))
        label->setHighlighted(highlighted);
    else if (auto* image = dynamic_cast<platform::ImageView*>(&view))
        image->setHighlighted(highlighted);
    // Done for views without a highlighted state too, so a label inside a plain container is still
    // reached.
    for (const auto& subview : view.subviews()) setControl(*subview, highlighted);
}

void PZCustomButtonView::highlightAll(bool highlighted) {
    lastPassedDown = highlighted;
    // Starts at the control itself, so isHighlighted() in drawRect agrees with the content.
    setControl(*this, highlighted);
    setNeedsDisplay();
}

bool PZCustomButtonView::beginTrackingWithTouch(const platform::Touch&, const platform::Event&) {
    highlightAll(true);
    return true;
}

void PZCustomButtonView::touchesMoved(const platform::Touch& touch, const platform::Event& event) {
    platform::Control::touchesMoved(touch, event);
    // Compared with the last state passed down, so a move that changes nothing does not walk the
    // tree again.
    if (isTracking() && isHighlighted() != lastPassedDown) highlightAll(isHighlighted());
}

void PZCustomButtonView::endTrackingWithTouch(const platform::Touch&, const platform::Event&) { highlightAll(false); }

void PZCustomButtonView::cancelTrackingWithEvent(const platform::Event&) { highlightAll(false); }

void PZCustomButtonView::drawRect(const platform::Rect& rect) {
    const auto& shown = isHighlighted() ? selectedBackgroundView_ : backgroundView_;
    const auto& other = isHighlighted() ? backgroundView_ : selectedBackgroundView_;
    if (other && other->superview() == this) other->removeFromSuperview();
    if (!shown) return;
    // The background keeps its own origin and takes only the size.
    shown->setFrame(platform::Rect(shown->frame().origin, rect.size));
    insertSubview(shown, 0);
}
