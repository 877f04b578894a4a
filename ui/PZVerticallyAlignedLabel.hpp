#pragma once
// A label that puts its text at the top, in the middle or at the bottom of
// its bounds. Main thread only.

#include <cstdint>

#include "platform/Label.hpp"

class PZVerticallyAlignedLabel : public platform::Label {
public:
    static constexpr std::int32_t kAlignTop = 0;
    static constexpr std::int32_t kAlignMiddle = 1;
    static constexpr std::int32_t kAlignBottom = 2;

    PZVerticallyAlignedLabel() = default;
    explicit PZVerticallyAlignedLabel(const platform::Rect& frame) : platform::Label(frame) {}

    // Middle unless set; a change redraws.
    std::int32_t verticalAlignment() const { return verticalAlignment_; }
    void setVerticalAlignment(std::int32_t alignment);

    // The text's rectangle at the top of the bounds, moved down by half the
    // free height (middle) or all of it (bottom). The label draws its text there.
    platform::Rect textRectForBounds(const platform::Rect& bounds, int numberOfLines) const override;

    // The smaller of the line height times the number of lines and the
    // text's height within the label's width (at most 999 points); 0 for a
    // label of 0 lines.
    double heightForContents() const;

private:
    std::int32_t verticalAlignment_ = kAlignMiddle;
};
