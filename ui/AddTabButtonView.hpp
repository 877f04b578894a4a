#pragma once
// The button laid on a navigation bar by PZTabButtonController: a platform
// button that slides up out of the bar and back, and fades out and in when
// the screen under it changes. It keeps no state of its own.

#include <memory>

#include "platform/Control.hpp"

class AddTabButtonView : public platform::Button {
public:
    // Where the button sits when shown, and where it goes when hidden.
    static constexpr double kShownY = 0;
    static constexpr double kHiddenY = -32;
    static constexpr double kSlideSeconds = 0.3;
    static constexpr double kFadeSeconds = 0.2;
    static constexpr double kFadedAlpha = 0.4;

    AddTabButtonView();
    // The button as the "AddTabButton" interface file holds it: 60 x 30 points
    // at the bar's top left, a bold 12-point white title.
    static std::shared_ptr<AddTabButtonView> makeAddTabButton();

    // Fades to alpha 0.4 in 0.2 s, then back to 1 in 0.2 s.
    void crossFade();
    // Slides the button away (frame y -32), in 0.3 s when animated, else at once.
    void hideWithAnimation(bool animated);
    // Brings it back into place (frame y 0), in 0.3 s when animated, else at once.
    void showWithAnimation(bool animated);

private:
    void moveToY(double y, bool animated);
};
