#pragma once
// The wrapper of one quick-add text field (or multi-line text view) of a
// screen: it keeps the text within a length limit (counted in UTF-16 units,
// as the platform counts characters), vibrates once in its life when the
// user types past the limit, keeps the coordinator's copy of the text being
// typed, enables the add button only while there is text, and reports to its
// delegate. The owning screen wires the field or view, the add button, the
// frame view and the delegate (as its interface file does), sets the limit,
// then loads the controller's view. Text-view messages reach the controller
// through the snippet-expansion proxy. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/Control.hpp"
#include "platform/TextField.hpp"
#include "platform/TextView.hpp"
#include "platform/ViewController.hpp"

class SNPDelegateController;
class PZTextController;

// Posted by the quick-add tab buttons: every text controller ends editing and empties its text.
inline constexpr const char* NotificationQuickEntryCancel = "NotificationQuickEntryCancel";

// Every operation is optional: without one (or without a delegate) every
// question is answered YES and nothing is told.
class PZTextControllerDelegate {
public:
    virtual ~PZTextControllerDelegate() = default;
    virtual bool pzTextControllerShouldBeginEditing(PZTextController& controller) { return true; }
    virtual void pzTextControllerDidBeginEditing(PZTextController& controller) {}
    virtual bool pzTextControllerShouldEndEditing(PZTextController& controller) { return true; }
    virtual void pzTextControllerDidEndEditing(PZTextController& controller) {}
    // A change would make the text `length` characters long, past the limit.
    virtual void pzTextControllerDidExceedLength(PZTextController& controller, std::int32_t length) {}
    // After every change request: the text as the change would make it.
    virtual void pzTextControllerTextDidChange(PZTextController& controller, const std::string& text) {}
    // The return key in the field, a line break typed in the view, or the add button.
    virtual bool pzTextControllerShouldReturn(PZTextController& controller) { return true; }
};

class PZTextController : public platform::ViewController,
                         public platform::TextFieldDelegate,
                         public platform::TextViewDelegate {
public:
    PZTextController();
    PZTextController(const PZTextController&) = delete;
    PZTextController& operator=(const PZTextController&) = delete;
    ~PZTextController() override;

    // The wiring. The field's delegate becomes this controller; the view's
    // becomes the snippet proxy once the view has loaded; the add button's
    // touch-up sends buttonAction. None of them is owned.
    std::shared_ptr<platform::TextField> textField() const { return textField_.lock(); }
    void setTextField(const std::shared_ptr<platform::TextField>& field);
    std::shared_ptr<platform::TextView> textView() const { return textView_.lock(); }
    void setTextView(const std::shared_ptr<platform::TextView>& view);
    std::shared_ptr<platform::Button> addButton() const { return addButton_.lock(); }
    void setAddButton(const std::shared_ptr<platform::Button>& button);
    // The frame around the quick-add field, for the owning screen's layout.
    std::shared_ptr<platform::View> quickAddFrameView() const { return quickAddFrameView_.lock(); }
    void setQuickAddFrameView(const std::shared_ptr<platform::View>& view) { quickAddFrameView_ = view; }
    PZTextControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(PZTextControllerDelegate* delegate) { delegate_ = delegate; }

    // The maximum length in characters (32 unless set).
    std::int32_t limit() const { return limit_; }
    void setLimit(std::int32_t limit) { limit_ = limit; }
    // Set once the limit was hit; never cleared.
    bool exceededFieldLength() const { return exceededFieldLength_; }
    const std::shared_ptr<SNPDelegateController>& snippetExpander() const { return snippetExpander_; }

    // The snippet proxy becomes the text view's delegate with this
    // controller behind it; the controller starts observing the return to
    // the foreground and NotificationQuickEntryCancel.
    void viewDidLoad() override;

    // The text view's text when one is wired, else the field's ("" without either).
    std::string text() const;
    void setText(const std::string& text);
    // The field's.
    std::string placeholder() const;
    void setPlaceholder(const std::string& placeholder);
    platform::TextFieldViewMode clearButtonMode() const;
    void setClearButtonMode(platform::TextFieldViewMode mode);
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;

    // The text view, else the field, becomes or resigns first responder.
    void beginEditing();
    void endEditing();
    // The text view, else the field, is emptied; the coordinator's editing text is cleared.
    void clearText();
    // The text view, else the field, resigns and is emptied; the
    // coordinator's editing text is cleared (also without either).
    void cancelEditing();
    // The add button's action: asks the delegate whether to return.
    void buttonAction();
    void sendDelegateNotifications();
    // The application returns to the foreground: tells the snippet proxy.
    void willEnterForeground();

    // Field delegate.
    bool textFieldShouldBeginEditing(platform::TextField& field) override;
    void textFieldDidBeginEditing(platform::TextField& field) override;
    bool textFieldShouldEndEditing(platform::TextField& field) override;
    void textFieldDidEndEditing(platform::TextField& field) override;
    bool textFieldShouldReturn(platform::TextField& field) override;
    bool textFieldShouldChangeCharactersInRange(platform::TextField& field, platform::Range range,
                                                const std::string& replacement) override;

    // Text view delegate (through the snippet proxy). A line break typed in
    // the view is never inserted: it asks the delegate whether to return.
    bool textViewShouldBeginEditing(platform::TextView& view) override;
    void textViewDidBeginEditing(platform::TextView& view) override;
    bool textViewShouldEndEditing(platform::TextView& view) override;
    void textViewDidEndEditing(platform::TextView& view) override;
    bool textViewShouldChangeTextInRange(platform::TextView& view, platform::Range range,
                                         const std::string& replacement) override;

private:
    // The length rule for a change of `current` (the field's or the view's
    // text); `store` puts a cut text in place. True when the change is accepted.
    bool applyLengthRule(const std::string& current, platform::Range range, const std::string& replacement,
                         const std::function<void(const std::string&)>& store);
    // Empties the text view, else the field (resigning first when asked), and the coordinator's text.
    void emptyText(bool resign);

    std::weak_ptr<platform::TextField> textField_;
    std::weak_ptr<platform::TextView> textView_;
    std::weak_ptr<platform::Button> addButton_;
    std::weak_ptr<platform::View> quickAddFrameView_;
    std::int32_t limit_ = 32;
    PZTextControllerDelegate* delegate_ = nullptr;
    bool exceededFieldLength_ = false;
    std::shared_ptr<SNPDelegateController> snippetExpander_;
};
