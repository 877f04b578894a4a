/*
 * Stores the height of the strip's line and asks for a redraw, because drawRect reads the height
 * only while drawing.
 */
#include "screens/editing/QuickAddView.hpp"

void QuickAddView::setLine(double line) {
    line_ = line;
    setNeedsDisplay();
}

void QuickAddView::drawRect(const platform::Rect& rect) {
    auto* context = platform::GraphicsContext::current();
    if (!context || line_ <= 0) return;
    context->setStrokeColor(platform::Color::lightGray());
    context->moveTo(0, line_);
    context->lineTo(rect.width(), line_);
    context->strokePath();
}
