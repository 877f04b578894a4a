/*
 * Draws a vertical ruler down the left edge, with longer, numbered ticks at multiples of 50.
 */
#include "app/RulerView.hpp"

void RulerView::drawRect(const platform::Rect& rect) {
    platform::GraphicsContext* context = platform::GraphicsContext::current();
    if (!context) return;
    context->note("font Helvetica 18");
    // A height of 100 gives ticks from 10 to 90, numbered only at 50.
    for (int y = 10; y < rect.height(); y += 10) {
        const bool labelled = y % 50 == 0;
        context->moveTo(0, y);
        context->lineTo(labelled ? 10 : 5, y);
        context->strokePath();
        if (labelled) context->drawText(std::to_string(y), platform::Rect(12, y, 60, 20));
    }
}
