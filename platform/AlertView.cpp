#include "platform/AlertView.hpp"

#include <algorithm>

namespace platform {

namespace {

// The visible alerts, frontmost last. Alerts are a main-thread affair, like
// every view; the list needs no lock.
std::vector<std::shared_ptr<AlertView>>& visibleList() {
    static auto* list = new std::vector<std::shared_ptr<AlertView>>();
    return *list;
}

}  // namespace

AlertView::AlertView(std::string title, std::string message, AlertViewDelegate* delegate,
                     const std::string& cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)), message_(std::move(message)), delegate_(delegate) {
    if (!cancelButtonTitle.empty()) {
        buttons_.push_back(cancelButtonTitle);
        cancelIndex_ = 0;
    }
    for (auto& t : otherButtonTitles) buttons_.push_back(std::move(t));
}

std::shared_ptr<AlertView> AlertView::create(std::string title, std::string message,
                                             AlertViewDelegate* delegate,
                                             const std::string& cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles) {
    return std::make_shared<AlertView>(std::move(title), std::move(message), delegate,
                                       cancelButtonTitle, std::move(otherButtonTitles));
}

int AlertView::addButtonWithTitle(const std::string& title) {
    buttons_.push_back(title);
    return numberOfButtons() - 1;
}

std::string AlertView::buttonTitleAtIndex(int index) const {
    if (index < 0 || index >= numberOfButtons()) return "";
    return buttons_[static_cast<size_t>(index)];
}

int AlertView::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_) return i;
    return -1;
}

void AlertView::show() {
    if (visible_) return;
    visible_ = true;
    visibleList().push_back(shared_from_this());
}

void AlertView::removeFromVisible() {
    auto& list = visibleList();
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& a) { return a.get() == this; }),
               list.end());
    visible_ = false;
}

void AlertView::dismissWithClickedButtonIndex(int buttonIndex, bool) {
    if (!visible_) return;
    auto self = shared_from_this();  // the list may hold the last reference
    removeFromVisible();
    if (delegate_) delegate_->alertViewDidDismissWithButtonIndex(*this, buttonIndex);
}

bool AlertView::pressButtonAtIndex(int index) {
    if (!visible_ || index < 0 || index >= numberOfButtons()) return false;
    auto self = shared_from_this();
    if (delegate_) delegate_->alertViewClickedButtonAtIndex(*this, index);
    if (!visible_) return true;  // the delegate took it away itself
    removeFromVisible();
    if (delegate_) delegate_->alertViewDidDismissWithButtonIndex(*this, index);
    return true;
}

bool AlertView::pressButtonWithTitle(const std::string& title) {
    auto it = std::find(buttons_.begin(), buttons_.end(), title);
    if (it == buttons_.end()) return false;
    return pressButtonAtIndex(static_cast<int>(it - buttons_.begin()));
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() { return visibleList(); }

std::shared_ptr<AlertView> AlertView::frontmostAlert() {
    auto& list = visibleList();
    return list.empty() ? nullptr : list.back();
}

void AlertView::forgetDelegate(AlertViewDelegate* delegate) {
    for (auto& a : visibleList())
        if (a->delegate_ == delegate) a->delegate_ = nullptr;
}

void AlertView::reset() {
    auto list = std::move(visibleList());
    visibleList().clear();
    for (auto& a : list) a->visible_ = false;
}

}  // namespace platform
