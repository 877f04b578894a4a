/*
 * Draws row backgrounds straight into the current graphics context, the fill first and the lines
 * over it. The highlighted class reuses the base's right-edge line but replaces its drawRect, so
 * the plain fill does not run for it. Fill colours are read from the theme at each draw rather
 * than stored.
 */
#include "ui/DetailListCellBackground.hpp"

#include "ui/PZStyle.hpp"

namespace {

platform::Color rightEdgeColor() { return platform::Color::rgba(0.95, 0.946, 0.938); }

// A colour the theme leaves unset becomes clear, so that part of the drawing is invisible.
platform::Color themeColor(const platform::OptionalColor& color) { return color.value_or(platform::Color::clear()); }

}  // namespace

DetailListCellBackground::DetailListCellBackground(const platform::Rect& frame) : platform::View(frame) {
    setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
}

void DetailListCellBackground::strokeRightEdge(platform::GraphicsContext& context, const platform::Rect& rect) {
    // A stroke is centred on its path, so for a right edge at 320 the line covers 319 to 320.
    const double x = rect.maxX() - 0.5;
    context.setStrokeColor(rightEdgeColor());
    context.moveTo(x, rect.minY());
    context.lineTo(x, rect.maxY());
    context.strokePath();
}

void DetailListCellBackground::drawRect(const platform::Rect& rect) {
    auto* context = platform::GraphicsContext::current();
    if (!context) return;
    context->setFillColor(themeColor(PZStyle::pzStyle().cellBackgroundColor()));
    // The column left out is the one the edge line covers: a 320 wide rect is filled from 0 to
    // 319.
    context->fillRect(platform::Rect(rect.x(), rect.y(), rect.width() - 1, rect.height()));
    strokeRightEdge(*context, rect);
}

DetailListCellBackgroundHighlighted::DetailListCellBackgroundHighlighted(const platform::Rect& frame)
    : DetailListCellBackground(frame) {}

void DetailListCellBackgroundHighlighted::setNotebook(bool notebook) {
    if (notebook == notebook_) return;
    notebook_ = notebook;
    setNeedsDisplay();
}

void DetailListCellBackgroundHighlighted::drawRect(const platform::Rect& rect) {
    auto* context = platform::GraphicsContext::current();
    if (!context) return;
    const PZStyle& style = PZStyle::pzStyle();
    context->setFillColor(themeColor(style.cellHighlightColor()));
    context->fillRect(rect);
    strokeRightEdge(*context, rect);
    if (notebook_) return;
    const double y = rect.maxY() - 0.5;
    context->setStrokeColor(themeColor(style.detailListCellSeparatorColor()));
    context->moveTo(rect.minX(), y);
    context->lineTo(rect.maxX(), y);
    context->strokePath();
}
