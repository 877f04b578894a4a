#include "ui/PZNavigationBarCustomTitle.hpp"

#include "app/PZLocalization.hpp"
#include "platform/Device.hpp"
#include "platform/NotificationCenter.hpp"

// --- PZNavigationTitleItem ------------------------------------------------------------------

const std::string& PZNavigationTitleItem::title() const {
    return titleLabel_ ? titleLabel_->text() : platform::NavigationItem::title();
}

void PZNavigationTitleItem::setTitle(std::string title) {
    if (!titleLabel_) {
        platform::NavigationItem::setTitle(std::move(title));
        return;
    }
    titleLabel_->setText(std::move(title));
    titleLabel_->sizeToFit();
}

// --- PZNavigationBarCustomTitle -------------------------------------------------------------

void PZNavigationBarCustomTitle::applyTitleStyle(platform::Label& label) {
    // THEME-PENDING: titleBarFont, navigationBarTitleTextColor,
    // navigationBarTitleTextShadowColor, navigationBarTitleShadowOffset.
    label.setFont(platform::Font::withName("HelveticaNeue-Bold", 17.2));
    label.setTextColor(platform::Color::rgba(0, 0.167, 0.548));
    label.setShadowColor(platform::Color::rgba(252.0 / 255, 254.0 / 255, 254.0 / 255, 0.75));
    label.setShadowOffset(platform::Size{0, 1});
}

std::shared_ptr<platform::Label> PZNavigationBarCustomTitle::makeTitleLabel() {
    auto label = std::make_shared<platform::Label>(platform::Rect(0, 0, 200, 28));
    applyTitleStyle(*label);
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setOpaque(false);
    label->setBackgroundColor(platform::Color::clear());
    return label;
}

PZNavigationBarCustomTitle::PZNavigationBarCustomTitle(std::string storedTitle)
    : platform::NavigationItem(storedTitle), myTitle_(std::move(storedTitle)), titleLabel_(makeTitleLabel()) {
    titleLabel_->setText(myTitle_);
    setTitleView(titleLabel_);
    platform::NotificationCenter::defaultCenter().addObserver(
        platform::kCurrentLocaleDidChangeNotification, nullptr,
        [this](const platform::Notification&) { updateTitle(); }, this);
}

PZNavigationBarCustomTitle::~PZNavigationBarCustomTitle() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void PZNavigationBarCustomTitle::setTitle(std::string title) {
    if (title == myTitle_) return;
    myTitle_ = std::move(title);
    platform::NavigationItem::setTitle(myTitle_);
    updateTitle();
}

void PZNavigationBarCustomTitle::updateTitle() { titleLabel_->setText(PZLocalization::localizedString(myTitle_)); }

// --- PZCustomBarTitle -----------------------------------------------------------------------

PZCustomBarTitle::PZCustomBarTitle()
    : platform::BarButtonItem(std::shared_ptr<platform::View>()), label_(PZNavigationBarCustomTitle::makeTitleLabel()) {
    setCustomView(label_);
}

std::shared_ptr<PZCustomBarTitle> PZCustomBarTitle::pzCustomBarTitleWithTitle(const std::string& title) {
    auto item = std::make_shared<PZCustomBarTitle>();
    item->setTitle(title);
    return item;
}

void PZCustomBarTitle::setTitle(std::string title) {
    label_->setText(title);
    platform::BarButtonItem::setTitle(std::move(title));
}
