/*
 * Runs a text editing screen whose text reaches its delegate by two routes: save, which may pop
 * the screen, and the screen's disappearance, which reports the text whatever the outcome of a
 * save. Text set beforehand is stored and put into the text view when the view loads. Edits then
 * come in through the snippet proxy, which sits between the text view and this controller. The
 * return key only starts a short timer that leads to the same save as the button, and leaving the
 * screen cancels that timer.
 */
#include "ui/PZTextViewEditorController.hpp"

#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Window.hpp"
#include "shell/PZLocalization.hpp"
#include "snippets/SNPDelegateController.hpp"
#include "ui/PZTextLimit.hpp"

namespace {

const char* const kEditorFile = "PZTextViewEditor";

// The interface file "PZTextViewEditor": a plain view with the text view filling it.
std::vector<std::shared_ptr<platform::Object>> buildEditor(platform::Object* owner) {
    // An owner of another type gives null here; the view is still built, but nothing is wired to
    // it.
    auto* editor = dynamic_cast<PZTextViewEditorController*>(owner);
    auto view = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 416));
    view->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    auto textView = std::make_shared<platform::TextView>(platform::Rect(0, 0, 320, 416));
    textView->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    textView->setFont(platform::Font::systemFont(17));
    view->addSubview(textView);
    if (editor) {
        editor->setView(view);
        editor->setTextView(textView);
    }
    return {view};
}

}  // namespace

PZTextViewEditorController::PZTextViewEditorController() : PZNavigationBarTitleCustomViewController(kEditorFile) {
    // The builder is registered under a shared name, so editors created later find it and skip
    // this.
    if (!platform::InterfaceFile::exists(kEditorFile)) platform::InterfaceFile::registerBuilder(kEditorFile, &buildEditor);
}

PZTextViewEditorController::~PZTextViewEditorController() {
    cancelPendingSave();
    // The text view is shared and may outlive this screen, so the raw delegate pointer is cleared,
    // but only while it still points to this screen's proxy.
    if (textView_ && textView_->delegate() == snippetExpander_.get()) textView_->setDelegate(nullptr);
    // Others may hold the proxy too; it must not keep a pointer to a destroyed screen.
    if (snippetExpander_) snippetExpander_->setNextDelegate(nullptr);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<PZTextViewEditorController> PZTextViewEditorController::textViewEditorControllerWithTitle(
    const std::string& title) {
    auto editor = std::make_shared<PZTextViewEditorController>();
    editor->setTitle(title);
    return editor;
}

void PZTextViewEditorController::setText(const std::string& text) {
    // The comparison is with the last text set here, not with what the user has typed: typing
    // never updates text_, so current edits must be read from the text view.
    if (text == text_) return;
    text_ = text;
    if (textView_) textView_->setText(text_);
}

void PZTextViewEditorController::viewDidLoad() {
    snippetExpander_ = std::make_shared<SNPDelegateController>();
    if (textView_) textView_->setDelegate(snippetExpander_.get());
    snippetExpander_->setNextDelegate(this);
    platform::NotificationCenter::defaultCenter().addObserver(
        platform::kApplicationWillEnterForegroundNotification, nullptr,
        [this](const platform::Notification&) { willEnterForeground(); }, this);

    PZNavigationBarTitleCustomViewController::viewDidLoad();
    saveButton_ = std::make_shared<platform::BarButtonItem>(PZLocalization::localizedString("Save"),
                                                            platform::BarButtonItemStyle::Bordered,
                                                            [this](platform::BarButtonItem&) { save(); });
    navigationItem().setRightBarButtonItem(saveButton_);
    if (textView_) {
        textView_->setText(text_);
        if (platform::Device::isPad()) textView_->setFrame(view()->frame());
    }
}

void PZTextViewEditorController::willEnterForeground() {
    if (snippetExpander_) snippetExpander_->willEnterForeground();
}

void PZTextViewEditorController::viewDidAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewDidAppear(animated);
    if (textView_) textView_->becomeFirstResponder();
}

void PZTextViewEditorController::viewWillDisappear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillDisappear(animated);
    // Without this, a return pressed just before leaving could still fire and save after the
    // screen has gone.
    cancelPendingSave();
    if (delegate_) delegate_->textViewWillDisappearWithText(textView_ ? textView_->text() : "");
}

void PZTextViewEditorController::save() {
    if (!delegate_) return;
    auto keep = weak_from_this().lock();  // popping may release the screen
    if (!delegate_->saveButtonPressedWithText(textView_ ? textView_->text() : "")) return;
    // With no navigation controller, nothing is popped here even though the text was accepted.
    if (platform::NavigationController* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void PZTextViewEditorController::cancelPendingSave() {
    if (saveTimer_) saveTimer_->invalidate();
    saveTimer_.reset();
}

bool PZTextViewEditorController::textViewShouldChangeTextInRange(platform::TextView& view, platform::Range range,
                                                                 const std::string& replacement) {
    // Only the first character is tested; a replacement with a line break further in goes on to
    // the limit check.
    if (!replacement.empty() && replacement.front() == '\n') {
        // A second return within the delay replaces the first timer, so a single save runs.
        cancelPendingSave();
        // A weak reference lets the screen be released while the timer waits; the callback then
        // finds nothing and does nothing.
        std::weak_ptr<platform::Object> weak = weak_from_this();
        saveTimer_ = platform::RunLoop::main().scheduleTimer(kReturnSaveDelay, false, [weak](platform::Timer&) {
            auto self = std::static_pointer_cast<PZTextViewEditorController>(weak.lock());
            if (!self) return;
            // The fired timer is forgotten before saving, because save may pop the screen and so
            // lead to cancelPendingSave.
            self->saveTimer_.reset();
            self->save();
        });
        return false;
    }
    if (characterLimit_ == 0) return true;
    std::optional<std::string> built = PZTextLimit::textAfterChange(view.text(), range, replacement);
    // A range that does not fit gives no text, and the decision is left to the text view by
    // accepting the change.
    if (!built || PZTextLimit::length(*built) <= characterLimit_) return true;
    // With a limit of 10, adding "abcd" after "12345678" would make 12 characters, so the view
    // gets "12345678ab". Returning false then keeps the view from applying the same change again.
    view.setText(PZTextLimit::cut(*built, characterLimit_));
    PZTextLimit::vibrateOnce(exceededFieldLength_);
    return false;
}
