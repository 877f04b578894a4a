/*
 * Runs a one-line field's focus changes, return key, clear button and taps past the delegate's
 * questions before acting. Once a focus change goes through, the delegate hears of it first, then
 * the control's actions, then the notification observers. Between the two, editing_ is true, which
 * lets the edits made through TextInput in; these come back here through the textInput hooks at
 * the end.
 */
#include "platform/TextField.hpp"

#include "platform/NotificationCenter.hpp"
#include "platform/Window.hpp"

namespace platform {

void TextField::setText(std::string t) {
    storeText(std::move(t));
    setNeedsDisplay();
}

bool TextField::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    if (delegate_ && !delegate_->textFieldShouldBeginEditing(*this)) return false;
    if (!Control::becomeFirstResponder()) return false;
    // Holds the shared owner, if there is one, until the return: the calls below may release the
    // last other reference while members are still in use.
    auto keep = weak_from_this().lock();
    editing_ = true;
    // Emptied before did-begin, so the delegate already finds the text gone; no change is
    // reported.
    if (clearsOnBegin_) storeText("");
    setSelectedRange(Range{utf16Length(text()), 0});
    if (delegate_) delegate_->textFieldDidBeginEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidBegin);
    NotificationCenter::defaultCenter().post(kTextFieldTextDidBeginEditingNotification, this);
    Keyboard::show();
    return true;
}

bool TextField::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    if (delegate_ && !delegate_->textFieldShouldEndEditing(*this)) return false;
    if (!Control::resignFirstResponder()) return false;
    auto keep = weak_from_this().lock();
    editing_ = false;
    if (delegate_) delegate_->textFieldDidEndEditing(*this);
    sendActionsForControlEvents(ControlEventEditingDidEnd);
    NotificationCenter::defaultCenter().post(kTextFieldTextDidEndEditingNotification, this);
    if (!Responder::isHandingOver()) Keyboard::hide();
    return true;
}

bool TextField::pressReturn() {
    if (!editing_) return false;
    if (delegate_ && !delegate_->textFieldShouldReturn(*this)) return false;
    // Without a listener the field keeps its focus, and the answer is still true.
    if (hasActionsForEvents(ControlEventEditingDidEndOnExit)) {
        sendActionsForControlEvents(ControlEventEditingDidEndOnExit);
        resignFirstResponder();
    }
    return true;
}

bool TextField::pressClearButton() {
    if (text().empty()) return false;
    if (delegate_ && !delegate_->textFieldShouldClear(*this)) return false;
    // Goes around replaceRange, so should-change is not asked; storeText is silent, hence the
    // explicit report.
    storeText("");
    textInputDidChange();
    return true;
}

void TextField::touchesEnded(const Touch& touch, const Event& event) {
    Control::touchesEnded(touch, event);
    if (isEnabled() && !isFirstResponder()) becomeFirstResponder();
}

bool TextField::textInputShouldChange(Range range, const std::string& replacement) {
    return !delegate_ || delegate_->textFieldShouldChangeCharactersInRange(*this, range, replacement);
}

void TextField::textInputDidChange() {
    setNeedsDisplay();
    sendActionsForControlEvents(ControlEventEditingChanged);
    NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification, this);
}

}  // namespace platform
