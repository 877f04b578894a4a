#pragma once
// A one-line text field with its delegate. The user's edits (typing, pasting,
// deleting, return, the clear button) go through the delegate's questions in
// the platform's order; text set in code asks nothing and sends nothing.

#include <memory>
#include <string>

#include "platform/Control.hpp"
#include "platform/TextInput.hpp"

namespace platform {

class TextField;

inline constexpr const char* kTextFieldTextDidBeginEditingNotification = "UITextFieldTextDidBeginEditingNotification";
inline constexpr const char* kTextFieldTextDidChangeNotification = "UITextFieldTextDidChangeNotification";
inline constexpr const char* kTextFieldTextDidEndEditingNotification = "UITextFieldTextDidEndEditingNotification";

// Every operation is optional: the defaults answer YES and do nothing,
// exactly as a delegate without the operation.
class TextFieldDelegate {
public:
    virtual ~TextFieldDelegate() = default;
    virtual bool textFieldShouldBeginEditing(TextField& field) { return true; }
    virtual void textFieldDidBeginEditing(TextField& field) {}
    virtual bool textFieldShouldEndEditing(TextField& field) { return true; }
    virtual void textFieldDidEndEditing(TextField& field) {}
    virtual bool textFieldShouldChangeCharactersInRange(TextField& field, Range range, const std::string& replacement) {
        return true;
    }
    virtual bool textFieldShouldClear(TextField& field) { return true; }
    virtual bool textFieldShouldReturn(TextField& field) { return true; }
};

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class KeyboardType { Default, ASCIICapable, NumbersAndPunctuation, URL, NumberPad, PhonePad, NamePhonePad, EmailAddress };
enum class ReturnKeyType { Default, Go, Google, Join, Next, Route, Search, Send, Yahoo, Done, EmergencyCall };
enum class TextAutocapitalizationType { None, Words, Sentences, AllCharacters };

class TextField : public Control, public TextInput {
public:
    TextField() = default;
    explicit TextField(const Rect& frame) : Control(frame) {}
    std::string kindName() const override { return "TextField"; }

    TextFieldDelegate* delegate() const { return delegate_; }
    void setDelegate(TextFieldDelegate* d) { delegate_ = d; }

    using TextInput::text;
    void setText(std::string t);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(std::string p) { placeholder_ = std::move(p); }
    const Font& font() const { return font_; }
    void setFont(const Font& f) { font_ = f; }
    const OptionalColor& textColor() const { return textColor_; }
    void setTextColor(OptionalColor c) { textColor_ = std::move(c); }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    TextBorderStyle borderStyle() const { return border_; }
    void setBorderStyle(TextBorderStyle b) { border_ = b; }
    TextFieldViewMode clearButtonMode() const { return clearMode_; }
    void setClearButtonMode(TextFieldViewMode m) { clearMode_ = m; }
    bool clearsOnBeginEditing() const { return clearsOnBegin_; }
    void setClearsOnBeginEditing(bool c) { clearsOnBegin_ = c; }
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType k) { keyboardType_ = k; }
    ReturnKeyType returnKeyType() const { return returnKeyType_; }
    void setReturnKeyType(ReturnKeyType r) { returnKeyType_ = r; }
    TextAutocapitalizationType autocapitalizationType() const { return autocap_; }
    void setAutocapitalizationType(TextAutocapitalizationType a) { autocap_ = a; }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool s) { secure_ = s; }
    bool enablesReturnKeyAutomatically() const { return enablesReturn_; }
    void setEnablesReturnKeyAutomatically(bool e) { enablesReturn_ = e; }
    const std::shared_ptr<View>& inputAccessoryView() const { return accessory_; }
    void setInputAccessoryView(std::shared_ptr<View> v) { accessory_ = std::move(v); }
    const std::shared_ptr<View>& leftView() const { return leftView_; }
    void setLeftView(std::shared_ptr<View> v) { leftView_ = std::move(v); }
    const std::shared_ptr<View>& rightView() const { return rightView_; }
    void setRightView(std::shared_ptr<View> v) { rightView_ = std::move(v); }

    bool isEditing() const { return editing_; }
    bool canBecomeFirstResponder() const override { return isEnabled(); }
    // Asks should-begin, then begins editing (did-begin, editing-did-begin event, keyboard).
    bool becomeFirstResponder() override;
    // Asks should-end, then ends editing (did-end, editing-did-end event, keyboard away).
    bool resignFirstResponder() override;

    // The return key: should-return, then the did-end-on-exit event (which
    // ends editing when someone listens to it).
    bool pressReturn();
    // The clear button: should-clear, then the text is emptied as a change.
    bool pressClearButton();

    // A tap on the field begins editing.
    void touchesEnded(const Touch& touch, const Event& event) override;

protected:
    bool textInputShouldChange(Range range, const std::string& replacement) override;
    void textInputDidChange() override;
    bool textInputAcceptsEdits() const override { return editing_; }
    bool textInputTypedLineBreak() override { return pressReturn(); }

private:
    TextFieldDelegate* delegate_ = nullptr;
    std::string placeholder_;
    Font font_ = Font::systemFont(17);
    OptionalColor textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    TextBorderStyle border_ = TextBorderStyle::None;
    TextFieldViewMode clearMode_ = TextFieldViewMode::Never;
    bool clearsOnBegin_ = false;
    KeyboardType keyboardType_ = KeyboardType::Default;
    ReturnKeyType returnKeyType_ = ReturnKeyType::Default;
    TextAutocapitalizationType autocap_ = TextAutocapitalizationType::Sentences;
    bool secure_ = false;
    bool enablesReturn_ = false;
    std::shared_ptr<View> accessory_, leftView_, rightView_;
    bool editing_ = false;
};

}  // namespace platform
