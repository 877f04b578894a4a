/*
 * Adjusts the text rectangle computed by the base label so that the text sits at the chosen
 * height.
 */
#include "ui/PZVerticallyAlignedLabel.hpp"

#include <algorithm>

void PZVerticallyAlignedLabel::setVerticalAlignment(std::int32_t alignment) {
    verticalAlignment_ = alignment;
    setNeedsDisplay();
}

platform::Rect PZVerticallyAlignedLabel::textRectForBounds(const platform::Rect& bounds, int numberOfLines) const {
    platform::Rect rect = platform::Label::textRectForBounds(bounds, numberOfLines);
    rect.origin.y = bounds.y();
    // For bounds 40 high and text 18 high, 22 is free: middle moves the text down 11, bottom 22.
    // An alignment value other than these two leaves it at the top.
    double freeHeight = bounds.height() - rect.height();
    if (verticalAlignment_ == kAlignMiddle)
        rect.origin.y += freeHeight / 2;
    else if (verticalAlignment_ == kAlignBottom)
        rect.origin.y += freeHeight;
    return rect;
}

double PZVerticallyAlignedLabel::heightForContents() const {
    double lines = font().lineHeight() * numberOfLines();
    double textHeight = platform::TextMeasure::sizeWithFont(text(), font(), platform::Size{bounds().width(), 999},
                                                            platform::LineBreakMode::WordWrap)
                            .height;
    return std::min(lines, textHeight);
}
