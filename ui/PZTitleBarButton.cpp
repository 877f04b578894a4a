/*
 * Shows a localized title in a label and fits the view's width to it. A new title or a locale
 * change goes through refresh, which sets the label text and requests the layout that measures it.
 */
#include "ui/PZTitleBarButton.hpp"

#include "platform/Device.hpp"
#include "shell/PZLocalization.hpp"

PZTitleBarButton::PZTitleBarButton() : PZTitleBarButton(platform::Rect(0, 0, 100, 44)) {}

PZTitleBarButton::PZTitleBarButton(const platform::Rect& frame)
    : View(frame), titleLabel_(std::make_shared<platform::Label>(bounds())) {
    setOpaque(false);
    addSubview(titleLabel_);
}

PZTitleBarButton::~PZTitleBarButton() {
    if (localeObserver_) platform::NotificationCenter::defaultCenter().removeObserver(localeObserver_);
}

void PZTitleBarButton::awakeFromNib() {
    // A second call must not register again: the first token would be overwritten and its
    // observer, which captures this, never removed.
    if (localeObserver_) return;
    localeObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        platform::kCurrentLocaleDidChangeNotification, nullptr, [this](const platform::Notification&) { refresh(); });
}

void PZTitleBarButton::setTitle(const std::string& title) {
    if (title == title_) return;
    title_ = title;
    refresh();
}

void PZTitleBarButton::refresh() {
    // title_ keeps the unlocalized key, so each refresh can look it up anew.
    titleLabel_->setText(PZLocalization::localizedString(title_));
    setNeedsLayout();
}

void PZTitleBarButton::layoutSubviews() {
    // As wide as the text shown, plus 6.
    const double width = platform::TextMeasure::sizeWithFont(titleLabel_->text(), titleLabel_->font()).width + 6;
    // Origin and height stay; text 80 points wide gives a width of 86.
    platform::Rect f = frame();
    f.size.width = width;
    setFrame(f);
    titleLabel_->setFrame(platform::Rect(0, 0, width, f.height()));
}

void PZTitleBarButton::drawRect(const platform::Rect& rect) {
    if (auto* context = platform::GraphicsContext::current()) {
        context->setFillColor(platform::Color::rgba(1, 0, 0, 0.2));
        context->fillRect(rect);
    }
}
