/*
 * Paints the style's title overlay colour over the drawn area in multiply mode, in a shape chosen
 * by the stored position. setPosition only stores the value and asks for a redraw; drawRect does
 * the painting, tracing the rounded shapes as closed paths.
 */
#include "ui/MultiplyModeBlender.hpp"

#include <numbers>

#include "ui/PZStyle.hpp"

void MultiplyModeBlender::setPosition(int position) {
    if (position_ == position) return;
    position_ = position;
    setNeedsDisplay();
}

void MultiplyModeBlender::drawRect(const platform::Rect& rect) {
    View::drawRect(rect);
    // Tested before the context is touched, so a position such as 2 or 4 leaves its fill colour
    // and blend mode alone.
    if (position_ != 0 && position_ != 1 && position_ != 3 && position_ != 5) return;
    auto* context = platform::GraphicsContext::current();
    if (!context) return;
    constexpr double pi = std::numbers::pi;
    constexpr double r = 10;
    const double w = rect.width(), h = rect.height();
    context->setFillColor(PZStyle::pzStyle().taskCellTitleOverlayColor().value_or(platform::Color::clear()));
    context->setBlendMode("multiply");
    switch (position_) {
        case 0:  // rounded top-left corner
            context->moveTo(0, h);
            context->lineTo(0, r);
            // About the centre (10, 10), the angles pi to 3 * pi / 2 lead from (0, 10) to (10, 0),
            // where the top edge starts.
            context->addArc(r, r, r, pi, 3 * pi / 2, false);
            context->lineTo(w, 0);
            context->lineTo(w, h);
            context->closePath();
            context->fillPath();
            break;
        case 1:
            context->fillRect(rect);
            break;
        case 3:  // rounded bottom-left corner
            context->moveTo(0, 0);
            context->lineTo(0, h - r);
            // The angle falls from pi to pi / 2 here, so the last argument is true, unlike for the
            // rising arcs of the other shapes.
            context->addArc(r, h - r, r, pi, pi / 2, true);
            context->lineTo(w, h);
            context->lineTo(w, 0);
            context->closePath();
            context->fillPath();
            break;
        case 5:  // both left corners rounded
            context->moveTo(0, r);
            context->addArc(r, r, r, pi, 3 * pi / 2, false);
            context->lineTo(w, 0);
            context->lineTo(w, h);
            context->lineTo(r, h);
            // Runs from (10, h) to (0, h - 10); closing the path then draws the left edge.
            context->addArc(r, h - r, r, pi / 2, pi, false);
            context->closePath();
            context->fillPath();
            break;
    }
}
