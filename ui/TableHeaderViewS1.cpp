/*
 * Draws the rounded edges of grouped sections as filled paths that lie mostly outside the view's
 * own height, with a shadow along the edge. Each drawing sets its shadow before the fill and
 * clears it afterwards, so that it does not carry over to whatever is drawn next in the same
 * context.
 */
#include "ui/TableHeaderViewS1.hpp"

#include <numbers>

#include "platform/TableView.hpp"
#include "ui/PZStyle.hpp"

namespace {

constexpr double pi = std::numbers::pi;

// A theme without a cell background gives a clear fill.
platform::Color cellFill() { return PZStyle::pzStyle().cellBackgroundColor().value_or(platform::Color::clear()); }

}  // namespace

void TableHeaderViewS1::drawRect(const platform::Rect& rect) {
    auto* context = platform::GraphicsContext::current();
    if (!context) return;
    const double w = rect.width(), h = rect.height();
    const double inset = w > 320 ? 17 : 11;
    // e is where the straight edge ends and the corner begins. A width of 320 gives 303 and a
    // right side at 309; a width of 768 gives 745 and 751.
    const double e = w - 6 - inset;
    context->moveTo(-2, h - 0.5);
    context->lineTo(e, h - 0.5);
    // The arc's centre is 6 below the edge, so it starts exactly where the line ended and turns
    // down into the right side.
    context->addArc(e, h - 0.5 + 6, 6, 3 * pi / 2, 2 * pi, false);
    context->lineTo(e + 6, h + 4);
    context->lineTo(-2, h + 4);
    context->closePath();
    context->setShadow({0.81915, -0.57358}, 3, platform::Color::white(0, 0.2));
    context->setFillColor(cellFill());
    context->fillPath();
    context->setShadow({0, 0}, 0, std::nullopt);
}

void HomeGroupTableHeader::drawRect(const platform::Rect& rect) {
    // The base edge is drawn first, so the band lies over it where they meet.
    TableHeaderViewS1::drawRect(rect);
    auto* context = platform::GraphicsContext::current();
    if (!context) return;
    const double w = rect.width();
    context->moveTo(-2, -4);
    context->lineTo(w + 2, -4);
    context->lineTo(w + 2, 0.5);
    context->lineTo(-2, 0.5);
    context->closePath();
    context->setShadow({0, 1}, 8, platform::Color::white(0.25, 0.9));
    context->setFillColor(platform::Color::white(0.85, 0.9));
    context->fillPath();
    context->setShadow({0, 0}, 0, std::nullopt);
}

void TableFooterViewS1::drawRect(const platform::Rect& rect) {
    auto* context = platform::GraphicsContext::current();
    if (!context) return;
    const double w = rect.width();
    context->moveTo(-2, -11.5);
    context->lineTo(w - 9, -11.5);
    context->lineTo(w - 9, -5.5);
    // Mirrors the header's corner: from the right side at w - 9 the arc turns to the bottom edge
    // at y 0.5, ending at w - 15.
    context->addArc(w - 15, -5.5, 6, 2 * pi, pi / 2, false);
    context->lineTo(-2, 0.5);
    context->closePath();
    context->setShadow({-0.81915, 0.57358}, 4.5, platform::Color::white(0, 0.2));
    context->setFillColor(cellFill());
    context->fillPath();
    context->setShadow({0, 0}, 0, std::nullopt);
}

void BackgroundTrackingFooter::setShowBackground(bool show) {
    setBackgroundColor(show ? PZStyle::pzStyle().baseBackgroundColor() : platform::Color::clear());
    setNeedsDisplay();
}

void TableHeaderAnimated::drawRect(const platform::Rect&) {
    // Under a parent that is not a table view the cast gives null and nothing happens.
    if (auto* table = dynamic_cast<platform::TableView*>(superview())) table->setTableHeaderView(sharedView());
}
