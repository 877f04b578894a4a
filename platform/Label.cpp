/*
 * Measures a label's text and places it within the bounds for drawing. Both measuring methods turn
 * the line limit into a height cap, and measure a single line with Clip instead of WordWrap.
 */
#include "platform/Label.hpp"

#include <cmath>

namespace platform {

void Label::setText(std::string t) {
    if (t == text_) return;
    text_ = std::move(t);
    setNeedsDisplay();
}

void Label::setFont(const Font& f) {
    font_ = f;
    setNeedsDisplay();
}

Size Label::sizeThatFits(Size size) const {
    if (text_.empty()) return {0, 0};
    double maxHeight = numberOfLines_ > 0 ? font_.lineHeight() * numberOfLines_ : 1e9;
    LineBreakMode mode = numberOfLines_ == 1 ? LineBreakMode::Clip : LineBreakMode::WordWrap;
    // A single line is measured as if the width had no end, so the offered width does not narrow
    // the answer; otherwise a width of 0 or less counts as no limit.
    double width = numberOfLines_ == 1 ? 1e9 : (size.width > 0 ? size.width : 1e9);
    return TextMeasure::sizeWithFont(text_, font_, Size{width, maxHeight}, mode);
}

Rect Label::textRectForBounds(const Rect& bounds, int numberOfLines) const {
    double maxHeight = numberOfLines > 0 ? font_.lineHeight() * numberOfLines : bounds.height();
    LineBreakMode mode = numberOfLines == 1 ? LineBreakMode::Clip : LineBreakMode::WordWrap;
    Size s = TextMeasure::sizeWithFont(text_, font_, Size{bounds.width(), std::min(maxHeight, bounds.height())}, mode);
    double x = bounds.x();
    // In bounds at x 10 and 100 wide, a text 40 wide starts at 40 when centred and at 70 on the
    // right; Left stays at 10.
    if (alignment_ == TextAlignment::Center) x += (bounds.width() - s.width) / 2;
    if (alignment_ == TextAlignment::Right) x += bounds.width() - s.width;
    // Text is centred vertically in a label, as the platform draws it.
    return {x, bounds.y() + std::floor((bounds.height() - s.height) / 2), s.width, s.height};
}

void Label::drawTextInRect(const Rect& rect) {
    if (auto* ctx = GraphicsContext::current()) ctx->drawText(text_, rect);
}

void Label::drawRect(const Rect& rect) { drawTextInRect(textRectForBounds(bounds(), numberOfLines_)); }

}  // namespace platform
