/*
 * Gives the button its stretchable background on loading, or none without the image.
 */
#include "ui/PZButton.hpp"

void PZButton::awakeFromNib() {
    auto image = platform::Image::imageNamed("delete_button.png");
    setBackgroundImage(image ? image->stretchableImageWithLeftCapWidth(7, 0) : nullptr, platform::ControlStateNormal);
}
