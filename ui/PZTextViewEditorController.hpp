#pragma once
// A screen with one multi-line text view and a Save button: pushed onto a
// navigation stack (or shown in a popover on a tablet), it lets the user edit
// a text up to a character limit (UTF-16 units; 0 means none) and hands the
// text to its delegate when the user saves and when the screen goes away.
// The return key saves. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/RunLoop.hpp"
#include "platform/TextView.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"

class SNPDelegateController;

// Both operations are optional; the defaults behave as a delegate without them.
class PZTextViewEditorDelegate {
public:
    virtual ~PZTextViewEditorDelegate() = default;
    // YES when the text was accepted and the screen may close.
    virtual bool saveButtonPressedWithText(const std::string& text) { return false; }
    // The screen is about to disappear, showing this text.
    virtual void textViewWillDisappearWithText(const std::string& text) {}
};

class PZTextViewEditorController : public PZNavigationBarTitleCustomViewController,
                                   public platform::TextViewDelegate {
public:
    // How long after the return key the text is saved.
    static constexpr double kReturnSaveDelay = 0.01;

    PZTextViewEditorController();
    PZTextViewEditorController(const PZTextViewEditorController&) = delete;
    PZTextViewEditorController& operator=(const PZTextViewEditorController&) = delete;
    ~PZTextViewEditorController() override;

    // A new screen from the interface file "PZTextViewEditor" with the title.
    static std::shared_ptr<PZTextViewEditorController> textViewEditorControllerWithTitle(const std::string& title);

    const std::string& text() const { return text_; }
    // A different text is stored and, once the view exists, shown.
    void setText(const std::string& text);
    const std::shared_ptr<platform::TextView>& textView() const { return textView_; }
    void setTextView(std::shared_ptr<platform::TextView> view) { textView_ = std::move(view); }
    const platform::BarButtonItemRef& saveButton() const { return saveButton_; }
    PZTextViewEditorDelegate* delegate() const { return delegate_; }
    void setDelegate(PZTextViewEditorDelegate* delegate) { delegate_ = delegate; }
    std::uint32_t characterLimit() const { return characterLimit_; }
    void setCharacterLimit(std::uint32_t limit) { characterLimit_ = limit; }
    // Set once the limit was hit; never cleared.
    bool exceededFieldLength() const { return exceededFieldLength_; }
    const std::shared_ptr<SNPDelegateController>& snippetExpander() const { return snippetExpander_; }

    // The snippet proxy goes between the text view and this screen; the
    // Save button goes to the right of the navigation bar; the text is shown.
    void viewDidLoad() override;
    // The text view becomes first responder.
    void viewDidAppear(bool animated) override;
    // Tells the delegate the text; a save the return key asked for and
    // that has not run yet is dropped.
    void viewWillDisappear(bool animated) override;
    // Asks the delegate to take the text; when it does, the screen is popped.
    void save();
    // The application returns to the foreground: tells the snippet proxy.
    void willEnterForeground();

    double popoverHeight() const { return 300; }
    platform::Size contentSizeForViewInPopover() const override { return {320, popoverHeight()}; }

    // A line break is never inserted: it saves after 0.01 s. A change past
    // the limit leaves the text cut to it (vibrating the first time).
    bool textViewShouldChangeTextInRange(platform::TextView& view, platform::Range range,
                                         const std::string& replacement) override;

private:
    void cancelPendingSave();

    std::string text_;
    std::shared_ptr<platform::TextView> textView_;
    platform::BarButtonItemRef saveButton_;
    PZTextViewEditorDelegate* delegate_ = nullptr;
    std::uint32_t characterLimit_ = 0;
    bool exceededFieldLength_ = false;
    std::shared_ptr<SNPDelegateController> snippetExpander_;
    platform::TimerRef saveTimer_;
};
