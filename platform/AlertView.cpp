/*
 * Models alerts and action sheets as objects in one shared list, without drawing anything. Showing
 * a sheet puts it at the front of the list, and the one at the back is frontmost. A button press
 * tells the delegate about the click, removes the sheet and then reports the dismissal, while a
 * dismissal from code skips the click. A hold condition can make the frontmost queries answer null
 * while the list stays as it is. The list shares ownership of its sheets, but delegates are plain
 * pointers that forgetDelegate clears.
 */
#include "platform/AlertView.hpp"

#include <algorithm>

#include "platform/SheetHold.hpp"

namespace platform {

namespace {

// The visible alerts and sheets, frontmost last. Like every view they are a
// main-thread affair; the list needs no lock.
std::vector<std::shared_ptr<ButtonSheet>>& visibleList() {
    static auto* list = new std::vector<std::shared_ptr<ButtonSheet>>();
    return *list;
}

std::function<bool()>& holdCondition() {
    static auto* condition = new std::function<bool()>();
    return *condition;
}

template <class T>
std::vector<std::shared_ptr<T>> visibleOfKind() {
    // Keeps the list order, so the last element is the frontmost of its kind.
    std::vector<std::shared_ptr<T>> out;
    for (auto& s : visibleList())
        if (auto t = std::dynamic_pointer_cast<T>(s)) out.push_back(t);
    return out;
}

}  // namespace

// ---- ButtonSheet ----------------------------------------------------------------

ButtonSheet::ButtonSheet(std::string title, const std::string& cancelButtonTitle,
                         std::vector<std::string> otherButtonTitles)
    : title_(std::move(title)) {
    // Here the cancel button comes first: "Cancel" with one other button "OK" gives them indexes 0
    // and 1. An empty cancel title adds no button.
    if (!cancelButtonTitle.empty()) {
        buttons_.push_back(cancelButtonTitle);
        cancelIndex_ = 0;
    }
    for (auto& t : otherButtonTitles) buttons_.push_back(std::move(t));
}

int ButtonSheet::addButtonWithTitle(const std::string& title) {
    buttons_.push_back(title);
    return numberOfButtons() - 1;
}

std::string ButtonSheet::buttonTitleAtIndex(int index) const {
    if (index < 0 || index >= numberOfButtons()) return "";
    return buttons_[static_cast<size_t>(index)];
}

// Skips only the cancel button, so a destructive button counts as an other button. The answer is
// -1 when nothing else is there.
int ButtonSheet::firstOtherButtonIndex() const {
    for (int i = 0; i < numberOfButtons(); ++i)
        if (i != cancelIndex_) return i;
    return -1;
}

void ButtonSheet::show() {
    // A second call while the sheet is up changes nothing, which keeps it from entering the list
    // twice.
    if (visible_) return;
    visible_ = true;
    // One sheet holds the screen at a time: a sheet shown while another is
    // up waits behind those already waiting, and comes up in its turn.
    auto& list = visibleList();
    // With A up, showing B and then C makes the list C, B, A; once A goes, B is at the back and
    // comes up next. shared_from_this needs the sheet to be owned by a shared_ptr already, as
    // create provides.
    list.insert(list.begin(), shared_from_this());
}

void ButtonSheet::removeFromVisible() {
    auto& list = visibleList();
    list.erase(std::remove_if(list.begin(), list.end(), [this](const auto& a) { return a.get() == this; }),
               list.end());
    visible_ = false;
}

// Reports only the dismissal, never a click, and passes the index on without checking its range.
// The second argument is ignored.
void ButtonSheet::dismissWithClickedButtonIndex(int buttonIndex, bool) {
    if (!visible_) return;
    auto self = shared_from_this();  // the list may hold the last reference
    removeFromVisible();
    tellDismissed(buttonIndex);
}

bool ButtonSheet::pressButtonAtIndex(int index) {
    if (!visible_ || index < 0 || index >= numberOfButtons()) return false;
    // Keeps the sheet alive through both delegate calls, even if the delegate drops its own
    // reference during the first.
    auto self = shared_from_this();
    tellClicked(index);
    // In that case dismissWithClickedButtonIndex has already reported the dismissal, and going on
    // would report it twice.
    if (!visible_) return true;  // the delegate took it away itself
    // Removed before the delegate hears of it, so that during the callback the list already shows
    // the next sheet and this one may be shown again.
    removeFromVisible();
    tellDismissed(index);
    return true;
}

bool ButtonSheet::pressButtonWithTitle(const std::string& title) {
    // When two buttons share a title, the first one is pressed.
    auto it = std::find(buttons_.begin(), buttons_.end(), title);
    if (it == buttons_.end()) return false;
    return pressButtonAtIndex(static_cast<int>(it - buttons_.begin()));
}

// Answers a copy, so a caller can go through it while sheets come and go.
std::vector<std::shared_ptr<ButtonSheet>> ButtonSheet::visibleSheets() { return visibleList(); }

std::shared_ptr<ButtonSheet> ButtonSheet::frontmostSheet() {
    auto& list = visibleList();
    // While sheets are held the answer is null, although they stay in the list and keep their
    // places.
    return list.empty() || sheetsHeld() ? nullptr : list.back();
}

void holdSheetsWhile(std::function<bool()> condition) { holdCondition() = std::move(condition); }

bool sheetsHeld() {
    const auto& condition = holdCondition();
    // Asked anew at each call. Without a condition set, nothing is held.
    return condition && condition();
}

void ButtonSheet::resetAll() {
    // The local list keeps the sheets alive until their flags are cleared. No delegate is told.
    auto list = std::move(visibleList());
    // A moved-from vector has no guaranteed content, so it is emptied explicitly.
    visibleList().clear();
    for (auto& a : list) a->visible_ = false;
}

// ---- AlertView ------------------------------------------------------------------

AlertView::AlertView(std::string title, std::string message, AlertViewDelegate* delegate,
                     const std::string& cancelButtonTitle, std::vector<std::string> otherButtonTitles)
    : ButtonSheet(std::move(title), cancelButtonTitle, std::move(otherButtonTitles)),
      message_(std::move(message)), delegate_(delegate) {}

std::shared_ptr<AlertView> AlertView::create(std::string title, std::string message,
                                             AlertViewDelegate* delegate,
                                             const std::string& cancelButtonTitle,
                                             std::vector<std::string> otherButtonTitles) {
    return std::make_shared<AlertView>(std::move(title), std::move(message), delegate,
                                       cancelButtonTitle, std::move(otherButtonTitles));
}

void AlertView::tellClicked(int index) {
    if (delegate_) delegate_->alertViewClickedButtonAtIndex(*this, index);
}

void AlertView::tellDismissed(int index) {
    if (delegate_) delegate_->alertViewDidDismissWithButtonIndex(*this, index);
}

std::vector<std::shared_ptr<AlertView>> AlertView::visibleAlerts() { return visibleOfKind<AlertView>(); }

std::shared_ptr<AlertView> AlertView::frontmostAlert() {
    // Only alerts are considered, so the answer may be an alert that waits behind an action sheet.
    auto list = visibleAlerts();
    return list.empty() || sheetsHeld() ? nullptr : list.back();
}

// Has to run before the delegate is destroyed, since a visible alert would otherwise call through
// a dangling pointer. The alerts stay up and their buttons still work, with nobody told.
void AlertView::forgetDelegate(AlertViewDelegate* delegate) {
    for (auto& a : visibleAlerts())
        if (a->delegate_ == delegate) a->delegate_ = nullptr;
}

// ---- ActionSheet ----------------------------------------------------------------

ActionSheet::ActionSheet(std::string title, ActionSheetDelegate* delegate, const std::string& cancelButtonTitle,
                         const std::string& destructiveButtonTitle, std::vector<std::string> otherButtonTitles)
    : ButtonSheet(std::move(title), "", {}), delegate_(delegate) {
    // The base class got no buttons, so the order is set here: destructive, others, cancel.
    // "Delete", then "Copy" and "Move", then "Cancel" take indexes 0 to 3. An empty title adds no
    // button and leaves its index unset.
    if (!destructiveButtonTitle.empty()) destructiveIndex_ = addButtonWithTitle(destructiveButtonTitle);
    for (auto& t : otherButtonTitles) addButtonWithTitle(t);
    if (!cancelButtonTitle.empty()) cancelIndex_ = addButtonWithTitle(cancelButtonTitle);
}

std::shared_ptr<ActionSheet> ActionSheet::create(std::string title, ActionSheetDelegate* delegate,
                                                 const std::string& cancelButtonTitle,
                                                 const std::string& destructiveButtonTitle,
                                                 std::vector<std::string> otherButtonTitles) {
    return std::make_shared<ActionSheet>(std::move(title), delegate, cancelButtonTitle, destructiveButtonTitle,
                                         std::move(otherButtonTitles));
}

void ActionSheet::tellClicked(int index) {
    if (delegate_) delegate_->actionSheetClickedButtonAtIndex(*this, index);
}

void ActionSheet::tellDismissed(int index) {
    if (delegate_) delegate_->actionSheetDidDismissWithButtonIndex(*this, index);
}

std::vector<std::shared_ptr<ActionSheet>> ActionSheet::visibleActionSheets() { return visibleOfKind<ActionSheet>(); }

// Works on visible action sheets as AlertView::forgetDelegate does on alerts. An object that is
// delegate to both kinds has to call both.
void ActionSheet::forgetDelegate(ActionSheetDelegate* delegate) {
    for (auto& a : visibleActionSheets())
        if (a->delegate_ == delegate) a->delegate_ = nullptr;
}

}  // namespace platform
