#pragma once
// The button that draws the in-cell delete button.

#include "platform/Control.hpp"

class PZButton : public platform::Button {
public:
    using Button::Button;
    // Loading from an interface file: the normal background is
    // "delete_button.png", stretchable with a left cap of 7 and a top cap of 0.
    void awakeFromNib();
};
