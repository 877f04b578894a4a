/*
 * Gives a button stretchable backgrounds for its normal and highlighted states; an image that is
 * not found gives a null background.
 */
#include "ui/PZTintedButton.hpp"

namespace {
platform::ImageRef tinted(const char* name) {
    auto image = platform::Image::imageNamed(name);
    return image ? image->stretchableImageWithLeftCapWidth(11, 0) : nullptr;
}
}  // namespace

void PZTintedButton::awakeFromNib() {
    setBackgroundImage(tinted("button_tinted.png"), platform::ControlStateNormal);
    setBackgroundImage(tinted("button_tinted_highlighted.png"), platform::ControlStateHighlighted);
}
