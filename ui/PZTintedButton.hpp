#pragma once
// A button with the application's tinted background, as interface files place it.

#include "platform/Control.hpp"

class PZTintedButton : public platform::Button {
public:
    using platform::Button::Button;

    // What loading from an interface file does: the normal and highlighted
    // backgrounds become "button_tinted.png" and
    // "button_tinted_highlighted.png", stretching right of an 11-point cap.
    void awakeFromNib();
};
