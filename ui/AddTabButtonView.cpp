/*
 * Moves and fades the button by changing its own frame and alpha. Hiding and showing share one
 * slide routine that differs only in the target y, while the cross-fade chains two animations, the
 * second started by the first one's completion.
 */
#include "ui/AddTabButtonView.hpp"

#include "platform/View.hpp"

AddTabButtonView::AddTabButtonView() : platform::Button(platform::Rect(0, kShownY, 60, 30)) {}

std::shared_ptr<AddTabButtonView> AddTabButtonView::makeAddTabButton() {
    auto button = std::make_shared<AddTabButtonView>();
    button->titleLabel()->setFont(platform::Font::boldSystemFont(12));
    button->setTitleColor(platform::Color::whiteColor());
    return button;
}

// The completion holds only a weak reference, so a pending fade does not keep the button alive; if
// it is gone by then, the fade back is skipped.
void AddTabButtonView::crossFade() {
    std::weak_ptr<platform::Object> weak = weak_from_this();
    platform::ViewAnimation::animate(
        kFadeSeconds, [this] { setAlpha(kFadedAlpha); },
        [weak](bool) {
            auto self = std::dynamic_pointer_cast<AddTabButtonView>(weak.lock());
            if (!self) return;
            platform::ViewAnimation::animate(kFadeSeconds, [self] { self->setAlpha(1.0); });
        });
}

void AddTabButtonView::hideWithAnimation(bool animated) { moveToY(kHiddenY, animated); }

void AddTabButtonView::showWithAnimation(bool animated) { moveToY(kShownY, animated); }

// Replaces only y, keeping the x and size the frame has when the move runs.
void AddTabButtonView::moveToY(double y, bool animated) {
    auto move = [this, y] {
        platform::Rect frame = this->frame();
        frame.origin.y = y;
        setFrame(frame);
    };
    if (animated)
        platform::ViewAnimation::animate(kSlideSeconds, move);
    else
        move();
}
