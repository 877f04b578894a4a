#pragma once
// One button laid on a navigation controller's bar, shown only on the
// screens that ask for it (they adopt PZTabButtonControllerDelegate and
// answer YES). The controller becomes the navigation controller's delegate
// to follow the screens it shows. Main thread only.

#include <memory>
#include <string>

#include "platform/NavigationController.hpp"

class AddTabButtonView;

// Adopted by screens that want the tab button on their navigation bar.
class PZTabButtonControllerDelegate {
public:
    virtual ~PZTabButtonControllerDelegate() = default;
    virtual bool shouldShowTabButton() = 0;
};

class PZTabButtonController : public platform::NavigationControllerDelegate {
public:
    // The widest a button gets, and its gap to the bar's right edge.
    static constexpr double kMaximumButtonWidth = 90;
    static constexpr double kRightMargin = 5;
    static constexpr double kTitlePadding = 20;

    // Makes the button (hidden), with the theme's background and
    // tabButtonAction as its touch-up-inside action.
    PZTabButtonController();
    ~PZTabButtonController() override;
    PZTabButtonController(const PZTabButtonController&) = delete;
    PZTabButtonController& operator=(const PZTabButtonController&) = delete;

    // Keeps the title and (not owned) the navigation controller, becomes its
    // delegate, lays the button on its bar and titles it. A null navigation
    // controller only keeps the title.
    void setTitle(const std::string& title, const std::shared_ptr<platform::NavigationController>& navigationController);
    // Titles the button with the translation of `title`, as wide as the text
    // plus 20 points (at most 90), 5 points from the bar's right edge.
    void setButtonTitle(const std::string& title);
    void showWithAnimation(bool animated);
    void hideWithAnimation(bool animated);
    // A tablet leaves the button as it is; a phone fades it out and in.
    void crossFade();
    float buttonWidth() const;
    // The button's action; nothing in the base.
    virtual void tabButtonAction() {}

    void navigationControllerWillShowViewController(platform::NavigationController& nc, platform::ViewController& vc,
                                                    bool animated) override;

    const std::shared_ptr<AddTabButtonView>& button() const { return button_; }
    // The untranslated title.
    const std::string& title() const { return title_; }
    std::shared_ptr<platform::NavigationController> navigationController() const { return navigationController_.lock(); }
    bool showing() const { return showing_; }

private:
    std::shared_ptr<AddTabButtonView> button_;
    std::string title_;
    std::weak_ptr<platform::NavigationController> navigationController_;
    std::weak_ptr<platform::Object> lastViewController_;
    bool showing_ = false;
};
