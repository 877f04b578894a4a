/*
 * Runs an editing session from gaining focus to losing it: the delegate is asked first, the state
 * changes next, then the delegate and last the notification centre are told. The textInput hooks
 * turn TextInput's questions and reports into delegate calls.
 */
#include "platform/TextView.hpp"

#include "platform/NotificationCenter.hpp"
#include "platform/Window.hpp"

namespace platform {

void TextView::setDelegate(TextViewDelegate* d) {
    delegate_ = d;
    // TextViewDelegate is also a ScrollViewDelegate, so one object receives both kinds of report.
    setScrollDelegate(d);
}

void TextView::setText(std::string t) {
    storeText(std::move(t));
    setNeedsDisplay();
}

bool TextView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!canBecomeFirstResponder()) return false;
    if (delegate_ && !delegate_->textViewShouldBeginEditing(*this)) return false;
    if (!ScrollView::becomeFirstResponder()) return false;
    // Keeps the view alive through the callbacks below, which may drop its last owner; null if no
    // shared_ptr owns it.
    auto keep = weak_from_this().lock();
    // Set before the delegate hears of it, so isEditing() is already true inside
    // textViewDidBeginEditing.
    editing_ = true;
    if (delegate_) delegate_->textViewDidBeginEditing(*this);
    NotificationCenter::defaultCenter().post(kTextViewTextDidBeginEditingNotification, this);
    Keyboard::show();
    return true;
}

bool TextView::resignFirstResponder() {
    if (!isFirstResponder()) return true;
    if (delegate_ && !delegate_->textViewShouldEndEditing(*this)) return false;
    if (!ScrollView::resignFirstResponder()) return false;
    auto keep = weak_from_this().lock();
    editing_ = false;
    if (delegate_) delegate_->textViewDidEndEditing(*this);
    NotificationCenter::defaultCenter().post(kTextViewTextDidEndEditingNotification, this);
    if (!Responder::isHandingOver()) Keyboard::hide();
    return true;
}

void TextView::touchesEnded(const Touch& touch, const Event& event) {
    if (editable_ && !isFirstResponder()) becomeFirstResponder();
}

Size TextView::sizeThatFits(Size size) const {
    // Width 320 measures the text at 304; a text 40 high then gives 320 by 56. The height passed
    // in is ignored.
    Size s = TextMeasure::sizeWithFont(text(), font_, Size{size.width - 16, 1e9});
    return {size.width, s.height + 16};
}

bool TextView::textInputShouldChange(Range range, const std::string& replacement) {
    return !delegate_ || delegate_->textViewShouldChangeTextInRange(*this, range, replacement);
}

void TextView::textInputDidChangeSelection() {
    if (delegate_) delegate_->textViewDidChangeSelection(*this);
}

void TextView::textInputDidChange() {
    setNeedsDisplay();
    if (delegate_) delegate_->textViewDidChange(*this);
    NotificationCenter::defaultCenter().post(kTextViewTextDidChangeNotification, this);
}

}  // namespace platform
