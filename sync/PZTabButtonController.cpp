/*
 * Puts a button on a navigation controller's bar and keeps its visibility in step with the
 * incoming screen. setTitle attaches the button and registers for delegate calls; from then on
 * navigationControllerWillShowViewController asks the next screen whether it wants the button and
 * picks show, hide or cross-fade by comparing the answer with showing_. The navigation controller
 * and the last screen are held weakly, so both are locked before use.
 */
#include "sync/PZTabButtonController.hpp"

#include <algorithm>

#include "platform/Device.hpp"
#include "platform/Font.hpp"
#include "shell/PZLocalization.hpp"
#include "ui/AddTabButtonView.hpp"
#include "ui/PZStyle.hpp"

PZTabButtonController::PZTabButtonController() : button_(AddTabButtonView::makeAddTabButton()) {
    button_->setBackgroundImage(PZStyle::pzStyle().backgroundImageForAddButton(), platform::ControlStateNormal);
    button_->addTarget(this, [this](platform::Control&) { tabButtonAction(); }, platform::ControlEventTouchUpInside);
    // Goes to the view itself, because showing_ is still false and this class's hideWithAnimation
    // would return at once.
    button_->hideWithAnimation(false);
}

PZTabButtonController::~PZTabButtonController() {
    button_->removeTarget(this);
    button_->removeFromSuperview();
    // Cleared only while it is still this object, so a delegate installed later by other code
    // stays.
    if (auto nc = navigationController_.lock())
        if (nc->delegate() == this) nc->setDelegate(nullptr);
}

void PZTabButtonController::setTitle(const std::string& title,
                                     const std::shared_ptr<platform::NavigationController>& navigationController) {
    title_ = title;
    if (auto old = navigationController_.lock())
        if (old != navigationController && old->delegate() == this) old->setDelegate(nullptr);
    // Stored before setButtonTitle runs below, which locks it to read the bar width.
    navigationController_ = navigationController;
    if (navigationController) {
        navigationController->setDelegate(this);
        navigationController->navigationBar().addSubview(button_);
    }
    setButtonTitle(title);
}

void PZTabButtonController::setButtonTitle(const std::string& title) {
    std::string localized = PZLocalization::localizedString(title);
    double textWidth = platform::TextMeasure::width(localized, button_->titleLabel()->font());
    if (button_->titleForState(platform::ControlStateNormal) != localized) {
        button_->setTitle(localized, platform::ControlStateNormal);
        platform::Rect frame = button_->frame();
        // A 50 point text gives a width of 70 and, on a 320 point bar, x = 320 - 70 - 5 = 245; a
        // 100 point text is held to 90, so x = 225.
        frame.size.width = std::min(textWidth + kTitlePadding, kMaximumButtonWidth);
        double barWidth = 0;
        if (auto nc = navigationController_.lock()) barWidth = nc->navigationBar().frame().size.width;
        frame.origin.x = barWidth - frame.size.width - kRightMargin;
        button_->setFrame(frame);
    }
    title_ = title;
}

void PZTabButtonController::showWithAnimation(bool animated) {
    if (showing_) return;
    button_->showWithAnimation(animated);
    button_->setEnabled(true);
    showing_ = true;
}

void PZTabButtonController::hideWithAnimation(bool animated) {
    if (!showing_) return;
    button_->hideWithAnimation(animated);
    button_->setEnabled(false);
    showing_ = false;
}

void PZTabButtonController::crossFade() {
    if (platform::Device::isPad())
        showWithAnimation(false);
    else
        button_->crossFade();
}

float PZTabButtonController::buttonWidth() const { return static_cast<float>(button_->frame().size.width); }

void PZTabButtonController::navigationControllerWillShowViewController(platform::NavigationController&,
                                                                       platform::ViewController& vc, bool animated) {
    // A screen that does not adopt the protocol casts to null and counts as not wanting the
    // button.
    auto* asker = dynamic_cast<PZTabButtonControllerDelegate*>(&vc);
    bool wants = asker && asker->shouldShowTabButton();
    auto last = lastViewController_.lock();
    if (showing_ == wants) {
        // Only a button on screen has anything to fade; on a tablet the fade
        // would otherwise show a button the new screen does not want.
        if (showing_ && last && last.get() != &vc) crossFade();
    } else if (wants) {
        showWithAnimation(animated);
    } else {
        hideWithAnimation(animated);
    }
    // Weak, so this does not keep a popped screen alive; once it is gone, the next screen gets no
    // cross-fade.
    lastViewController_ = vc.weak_from_this();
}
