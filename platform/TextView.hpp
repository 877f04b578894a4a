/*
 * Declares a scrolling text view that takes its scrolling from ScrollView and its text and editing
 * from TextInput, and the delegate that can refuse or follow each step. Two flags govern editing:
 * editable_ decides whether the view may take focus, editing_ records that a session is open, and
 * edits are accepted only while both are true.
 */
#pragma once
// A multi-line, scrollable text view with its delegate. A typed line break is
// a change like any other character (the delegate may refuse it).

#include <memory>
#include <string>

#include "platform/Font.hpp"
#include "platform/ScrollView.hpp"
#include "platform/TextInput.hpp"

namespace platform {

class TextView;

// Posted with the view itself as the sender, each one after the matching delegate call.
inline constexpr const char* kTextViewTextDidBeginEditingNotification = "UITextViewTextDidBeginEditingNotification";
inline constexpr const char* kTextViewTextDidChangeNotification = "UITextViewTextDidChangeNotification";
inline constexpr const char* kTextViewTextDidEndEditingNotification = "UITextViewTextDidEndEditingNotification";

// Every operation is optional: the defaults answer YES and do nothing.
// The text view's scroll reports come through ScrollViewDelegate.
class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool textViewShouldBeginEditing(TextView& view) { return true; }
    virtual void textViewDidBeginEditing(TextView& view) {}
    virtual bool textViewShouldEndEditing(TextView& view) { return true; }
    virtual void textViewDidEndEditing(TextView& view) {}
    // Asked before the text in `range` gives way to `replacement`; false refuses the edit. Without
    // a delegate the change is allowed.
    virtual bool textViewShouldChangeTextInRange(TextView& view, Range range, const std::string& replacement) {
        return true;
    }
    virtual void textViewDidChange(TextView& view) {}
    virtual void textViewDidChangeSelection(TextView& view) {}
};

class TextView : public ScrollView, public TextInput {
public:
    TextView() = default;
    explicit TextView(const Rect& frame) : ScrollView(frame) {}
    std::string kindName() const override { return "TextView"; }

    TextViewDelegate* delegate() const { return delegate_; }
    // The delegate is not owned: it must outlive the view or be replaced before it goes. Null
    // turns the editing callbacks off, and each question then counts as answered yes.
    void setDelegate(TextViewDelegate* d);

    using TextInput::text;
    void setText(std::string t);
    const Font& font() const { return font_; }
    void setFont(const Font& f) { font_ = f; }
    const OptionalColor& textColor() const { return textColor_; }
    void setTextColor(OptionalColor c) { textColor_ = std::move(c); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    bool isEditable() const { return editable_; }
    // Switching this off during a session does not end it: editing_ stays true and focus is kept,
    // but textInputAcceptsEdits() answers false until it is switched on again.
    void setEditable(bool e) { editable_ = e; }
    const std::shared_ptr<View>& inputAccessoryView() const { return accessory_; }
    void setInputAccessoryView(std::shared_ptr<View> v) { accessory_ = std::move(v); }
    // The last range asked to be scrolled into view.
    Range lastScrolledRange() const { return scrolledRange_; }
    void scrollRangeToVisible(Range r) { scrolledRange_ = r; }

    bool isEditing() const { return editing_; }
    // Checked before the delegate is asked, so a view that is not editable gets no
    // textViewShouldBeginEditing call.
    bool canBecomeFirstResponder() const override { return editable_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // The return key types a line break.
    bool pressReturn() { return typeText("\n"); }
    void touchesEnded(const Touch& touch, const Event& event) override;

    Size sizeThatFits(Size size) const override;

protected:
    bool textInputShouldChange(Range range, const std::string& replacement) override;
    void textInputDidChange() override;
    bool textInputAcceptsEdits() const override { return editing_ && editable_; }
    // Goes through replaceRange, so a selection is replaced by the break; with nothing selected
    // the break is inserted.
    bool textInputTypedLineBreak() override { return replaceRange(selectedRange(), "\n"); }
    void textInputDidChangeSelection() override;

private:
    TextViewDelegate* delegate_ = nullptr;
    Font font_ = Font::systemFont(12);
    OptionalColor textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    bool editable_ = true;
    // Changes only after ScrollView has agreed to take or give up focus, so a refusal leaves it as
    // it was.
    bool editing_ = false;
    std::shared_ptr<View> accessory_;
    Range scrolledRange_;
};

}  // namespace platform
