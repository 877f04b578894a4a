#pragma once
// The base of most screens that are not tables of rows. It owns what the
// navigation bar shows in its title position: by default a title label in
// the theme's title font and colours, or the application's small logo, or
// the platform's plain title (the title type, which subclasses choose). It
// keeps the screen upright on a phone unless a subclass allows more, and
// records that the screen presented a modal screen. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "platform/ImageView.hpp"
#include "platform/Label.hpp"
#include "platform/ViewController.hpp"

class PZNavigationBarTitleCustomViewController : public platform::ViewController {
public:
    // Title types.
    static constexpr int kTitleTypePlatform = 0;
    static constexpr int kTitleTypeLogo = 1;
    static constexpr int kTitleTypeLabel = 2;

    explicit PZNavigationBarTitleCustomViewController(std::string nibName = "");
    ~PZNavigationBarTitleCustomViewController() override;

    // 0 the platform's title, 1 the logo, 2 the custom title label (the base's answer).
    virtual int navigationBarTitleType() const { return kTitleTypeLabel; }

    // Shows the logo for title type 1; the view takes the theme's base background.
    void viewDidLoad() override;
    // Makes the logo the navigation item's title view and shows it.
    void showPlinkoraLogo();

    // Stores the title; with title type 2 the title label shows it (made on
    // the first title), sized to fit and centred in its superview. The same
    // text again changes nothing; other title types drop the label.
    void setTitle(const std::string& title) override;

    // On a tablet the screen's own navigation item, when one is set.
    const std::shared_ptr<platform::NavigationItem>& navigationItemRef() override;
    const std::shared_ptr<platform::NavigationItem>& navigationTitleItem() const { return navigationTitleItem_; }
    void setNavigationTitleItem(std::shared_ptr<platform::NavigationItem> item) {
        navigationTitleItem_ = std::move(item);
    }

    // YES shows the logo in place of the title label.
    bool customTitleDisabled() const { return customTitleDisabled_; }
    void setCustomTitleDisabled(bool disabled);
    // Switches between the title label and the logo.
    void updateTitleView();

    // A screen presented on its own whose view holds a navigation bar (from
    // its interface file): that bar shows the screen's navigation item.
    void showNavigationItemInOwnBar();

    // Set whenever the screen presents a modal screen; the screen clears it.
    bool modalPushed() const { return modalPushed_; }
    void setModalPushed(bool pushed) { modalPushed_ = pushed; }
    void presentModalViewController(std::shared_ptr<platform::ViewController> controller, bool animated) override;

    // Upright portrait only.
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;

    const std::shared_ptr<platform::Label>& titleLabel() const { return titleLabel_; }
    void setTitleLabel(std::shared_ptr<platform::Label> label) { titleLabel_ = std::move(label); }
    // The logo, made on first use from "logoSmall.png".
    const std::shared_ptr<platform::ImageView>& logoImageView();
    // The text last put into the title label.
    const std::optional<std::string>& titleString() const { return titleString_; }
    void setTitleString(std::optional<std::string> text) { titleString_ = std::move(text); }

private:
    std::shared_ptr<platform::Label> titleLabel_;
    std::shared_ptr<platform::ImageView> logoImageView_;
    std::optional<std::string> titleString_;
    std::shared_ptr<platform::NavigationItem> navigationTitleItem_;
    bool customTitleDisabled_ = false;
    bool modalPushed_ = false;
};
