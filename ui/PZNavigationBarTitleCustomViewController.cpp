/*
 * Controls what a screen shows in its navigation item's title position. The title type picks
 * between label, logo and platform title, and is asked again at each title change. The label is
 * made on the first title that needs it, the logo on first use. A separate switch hides one and
 * shows the other, resizing the view that holds them. The base controller is told of each title in
 * every case.
 */
#include "ui/PZNavigationBarTitleCustomViewController.hpp"

#include "platform/NavigationController.hpp"

#include "platform/Device.hpp"
#include "platform/Font.hpp"
#include "ui/PZNavigationBarCustomTitle.hpp"
#include "ui/PZStyle.hpp"

PZNavigationBarTitleCustomViewController::PZNavigationBarTitleCustomViewController(std::string nibName)
    : platform::ViewController(std::move(nibName)) {}

// The navigation item is held by shared pointers and can outlive the screen, so it is made to let
// go of the label or logo and the title.
PZNavigationBarTitleCustomViewController::~PZNavigationBarTitleCustomViewController() {
    platform::NavigationItem& item = navigationItem();
    item.setTitleView(nullptr);
    item.setTitle("");
}

void PZNavigationBarTitleCustomViewController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    if (navigationBarTitleType() == kTitleTypeLogo) showPlinkoraLogo();
    view()->setBackgroundColor(PZStyle::pzStyle().baseBackgroundColor());
}

const std::shared_ptr<platform::ImageView>& PZNavigationBarTitleCustomViewController::logoImageView() {
    // The image view is kept after the first call, so showing the logo again reuses it.
    if (!logoImageView_)
        logoImageView_ = std::make_shared<platform::ImageView>(platform::Image::imageNamed("logoSmall.png"));
    return logoImageView_;
}

void PZNavigationBarTitleCustomViewController::showPlinkoraLogo() {
    const auto& logo = logoImageView();
    navigationItem().setTitleView(logo);
    // Needed because updateTitleView may have hidden this same image view earlier.
    logo->setHidden(false);
}

void PZNavigationBarTitleCustomViewController::setTitle(const std::string& title) {
    platform::ViewController::setTitle(title);
    // The type is virtual and may change between calls, so the label is made or dropped here and
    // not in the constructor.
    if (navigationBarTitleType() == kTitleTypeLabel) {
        if (!titleLabel_) {
            titleLabel_ = std::make_shared<platform::Label>(platform::Rect());
            titleLabel_->setBackgroundColor(platform::Color::clear());
            PZNavigationBarCustomTitle::applyTitleStyle(*titleLabel_);
            navigationItem().setTitleView(titleLabel_);
        }
    } else if (titleLabel_) {
        // Runs only if a label existed, so a logo already placed as title view is left alone.
        navigationItem().setTitleView(nullptr);
        titleLabel_.reset();
    }
    // titleString_ starts without a value, so even an empty first title counts as new. While the
    // custom title is disabled, the label and its stored text stay as they are.
    if (!titleLabel_ || customTitleDisabled_ || titleString_ == title) return;
    titleString_ = title;
    titleLabel_->setText(title);
    titleLabel_->sizeToFit();
    if (platform::View* superview = titleLabel_->superview()) {
        platform::Rect frame = titleLabel_->frame();
        // Centres the fitted label: 100 points wide in a 320-point superview puts it at x 110.
        // Without a superview it keeps its place.
        frame.origin.x = (superview->frame().width() - frame.width()) / 2;
        titleLabel_->setFrame(frame);
    }
}

const std::shared_ptr<platform::NavigationItem>& PZNavigationBarTitleCustomViewController::navigationItemRef() {
    // Both conditions must hold; on a phone an item that was set is ignored and the base's item is
    // used.
    if (platform::Device::isPad() && navigationTitleItem_) return navigationTitleItem_;
    return platform::ViewController::navigationItemRef();
}

void PZNavigationBarTitleCustomViewController::setCustomTitleDisabled(bool disabled) {
    // An unchanged value returns early, so the views are not resized again for nothing.
    if (disabled == customTitleDisabled_) return;
    customTitleDisabled_ = disabled;
    updateTitleView();
}

void PZNavigationBarTitleCustomViewController::updateTitleView() {
    const auto& logo = logoImageView();
    if (customTitleDisabled_) {
        if (titleLabel_) titleLabel_->setHidden(true);
        logo->setHidden(false);
        // The holder takes the logo's size but keeps its origin.
        if (platform::View* superview = logo->superview())
            superview->setFrame(platform::Rect(superview->frame().origin, logo->frame().size));
        return;
    }
    logo->setHidden(true);
    // Title types without a label end here, with the logo hidden.
    if (!titleLabel_) return;
    titleLabel_->setHidden(false);
    // Measured text plus 8 points of room: a 92-point title gives 100. With no title stored yet
    // the width is just 8.
    double width = platform::TextMeasure::sizeWithFont(titleString_.value_or(""), titleLabel_->font()).width + 8;
    if (platform::View* superview = titleLabel_->superview()) {
        platform::Rect frame = superview->frame();
        frame.size.width = width;
        superview->setFrame(frame);
        titleLabel_->setFrame(platform::Rect(frame.origin, platform::Size{width, frame.height()}));
    } else {
        platform::Rect frame = titleLabel_->frame();
        frame.size.width = width;
        titleLabel_->setFrame(frame);
    }
}

void PZNavigationBarTitleCustomViewController::presentModalViewController(
    std::shared_ptr<platform::ViewController> controller, bool animated) {
    // Set before the base call, so code that runs during the presentation already sees it.
    modalPushed_ = true;
    platform::ViewController::presentModalViewController(std::move(controller), animated);
}

bool PZNavigationBarTitleCustomViewController::shouldAutorotateToInterfaceOrientation(
    platform::InterfaceOrientation o) const {
    return o == platform::InterfaceOrientation::Portrait;
}

void PZNavigationBarTitleCustomViewController::showNavigationItemInOwnBar() {
    // Does nothing without a view. Only direct subviews are searched, and a bar found there has
    // its whole item list replaced by this one item.
    if (!view()) return;
    for (const auto& sub : view()->subviews())
        if (auto bar = std::dynamic_pointer_cast<platform::NavigationBar>(sub)) bar->setItems({navigationItemRef()});
}
