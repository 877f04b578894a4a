/*
 * Puts themed titles into navigation bars and bar items. The bar loads a title button on its first
 * draw and gives it to its first item. The plain title item treats its label's text as the title,
 * while the localising item keeps the untranslated title and derives the label's text from it,
 * again at each locale change. The bar button title uses the same label maker, so both look alike.
 */
#include "ui/PZNavigationBarCustomTitle.hpp"

#include "platform/Device.hpp"
#include "platform/NotificationCenter.hpp"
#include "shell/PZLocalization.hpp"
#include "ui/PZStyle.hpp"
#include "ui/PZTitleBarButton.hpp"

namespace {

const char* const kTitleBarButtonFile = "PZTitleBarButton";

// The interface file "PZTitleBarButton": a title button 100 x 44 points in the theme's title font.
std::vector<std::shared_ptr<platform::Object>> buildTitleBarButton(platform::Object*) {
    auto button = std::make_shared<PZTitleBarButton>(platform::Rect(0, 0, 100, 44));
    button->titleLabel()->setFont(PZStyle::pzStyle().titleBarFont());
    button->titleLabel()->setTextAlignment(platform::TextAlignment::Center);
    button->awakeFromNib();
    return {button};
}

}  // namespace

// --- PZNavigationBar ------------------------------------------------------------------------

void PZNavigationBar::drawRect(const platform::Rect& rect) {
    platform::NavigationBar::drawRect(rect);
    // Drawing happens many times, but the button is loaded and placed once.
    if (titleBarButton_) return;
    // Registers the builder only if the name is still free, so a file registered earlier under it
    // is used instead.
    if (!platform::InterfaceFile::exists(kTitleBarButtonFile))
        platform::InterfaceFile::registerBuilder(kTitleBarButtonFile, &buildTitleBarButton);
    titleBarButton_ = platform::InterfaceFile::loadFirst<PZTitleBarButton>(kTitleBarButtonFile, this);
    if (titleBarButton_ && !items().empty()) items().front()->setTitleView(titleBarButton_);
}

// --- PZNavigationTitleItem ------------------------------------------------------------------

const std::string& PZNavigationTitleItem::title() const {
    // With a label, its text is the only title read back; the base item's copy is used only before
    // a label is set.
    return titleLabel_ ? titleLabel_->text() : platform::NavigationItem::title();
}

void PZNavigationTitleItem::setTitle(std::string title) {
    if (!titleLabel_) {
        platform::NavigationItem::setTitle(std::move(title));
        return;
    }
    titleLabel_->setText(std::move(title));
    // Resized after the text is set, because the fit is measured from the new text.
    titleLabel_->sizeToFit();
}

// --- PZNavigationBarCustomTitle -------------------------------------------------------------

void PZNavigationBarCustomTitle::applyTitleStyle(platform::Label& label) {
    const PZStyle& style = PZStyle::pzStyle();
    label.setFont(style.titleBarFont());
    label.setTextColor(style.navigationBarTitleTextColor());
    label.setShadowColor(style.navigationBarTitleTextShadowColor());
    label.setShadowOffset(style.navigationBarTitleShadowOffset());
}

std::shared_ptr<platform::Label> PZNavigationBarCustomTitle::makeTitleLabel() {
    auto label = std::make_shared<platform::Label>(platform::Rect(0, 0, 200, 28));
    applyTitleStyle(*label);
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setOpaque(false);
    label->setBackgroundColor(platform::Color::clear());
    return label;
}

// The base receives the title before it is moved into myTitle_. The label is then filled from
// myTitle_, since storedTitle has been emptied.
PZNavigationBarCustomTitle::PZNavigationBarCustomTitle(std::string storedTitle)
    : platform::NavigationItem(storedTitle), myTitle_(std::move(storedTitle)), titleLabel_(makeTitleLabel()) {
    titleLabel_->setText(myTitle_);
    setTitleView(titleLabel_);
    // The handler holds a bare this, so the destructor has to remove the observer; otherwise a
    // later locale change would call into a destroyed item.
    platform::NotificationCenter::defaultCenter().addObserver(
        platform::kCurrentLocaleDidChangeNotification, nullptr,
        [this](const platform::Notification&) { updateTitle(); }, this);
}

PZNavigationBarCustomTitle::~PZNavigationBarCustomTitle() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void PZNavigationBarCustomTitle::setTitle(std::string title) {
    // Compared with the stored title and not with the label, whose text may be a translation.
    if (title == myTitle_) return;
    myTitle_ = std::move(title);
    platform::NavigationItem::setTitle(myTitle_);
    updateTitle();
}

// Looks up myTitle_ each time, never the text on show, so repeated locale changes do not translate
// a translation.
void PZNavigationBarCustomTitle::updateTitle() { titleLabel_->setText(PZLocalization::localizedString(myTitle_)); }

// --- PZCustomBarTitle -----------------------------------------------------------------------

PZCustomBarTitle::PZCustomBarTitle()
    : platform::BarButtonItem(std::shared_ptr<platform::View>()), label_(PZNavigationBarCustomTitle::makeTitleLabel()) {
    // The base is constructed before label_ exists, so it starts with a null view and gets the
    // label here.
    setCustomView(label_);
}

std::shared_ptr<PZCustomBarTitle> PZCustomBarTitle::pzCustomBarTitleWithTitle(const std::string& title) {
    auto item = std::make_shared<PZCustomBarTitle>();
    item->setTitle(title);
    return item;
}

void PZCustomBarTitle::setTitle(std::string title) {
    // The label takes a copy first; the base call then moves the string away.
    label_->setText(title);
    platform::BarButtonItem::setTitle(std::move(title));
}
