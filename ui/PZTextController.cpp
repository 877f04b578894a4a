/*
 * Puts one controller in front of either a text field or a text view, and passes editing events,
 * returns and text changes on to a single delegate. The field reports to the controller directly,
 * whereas the text view reports to a snippet expander that has the controller as its next
 * delegate. Proposed edits from both widgets meet in one length rule, which also updates the add
 * button and the shared current editing text. The widgets are held weakly, so each use locks them
 * first and copes with their absence.
 */
#include "ui/PZTextController.hpp"

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Window.hpp"
#include "snippets/SNPDelegateController.hpp"
#include "ui/PZTextLimit.hpp"

PZTextController::PZTextController() = default;

PZTextController::~PZTextController() {
    // The view holds a plain pointer to the expander, so it is detached before the expander is
    // released below. The comparison leaves alone a delegate that someone else has set since.
    if (auto view = textView_.lock(); view && view->delegate() == snippetExpander_.get()) view->setDelegate(nullptr);
    if (snippetExpander_) snippetExpander_->setNextDelegate(nullptr);
    delegate_ = nullptr;
    // The observer handlers capture this, so they must not outlive the controller.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (auto field = textField_.lock(); field && field->delegate() == this) field->setDelegate(nullptr);
    if (auto button = addButton_.lock()) button->removeTarget(this);
    snippetExpander_.reset();
    // Runs after the delegates are detached, so clearing the widgets cannot call back into a
    // half-destroyed controller.
    setText("");
    setPlaceholder("");
}

// The old field is let go only if it still reports here, so a field already handed to another
// delegate keeps it.
void PZTextController::setTextField(const std::shared_ptr<platform::TextField>& field) {
    if (auto old = textField_.lock(); old && old->delegate() == this) old->setDelegate(nullptr);
    textField_ = field;
    if (field) field->setDelegate(this);
}

void PZTextController::setTextView(const std::shared_ptr<platform::TextView>& view) {
    if (auto old = textView_.lock(); old && old->delegate() == snippetExpander_.get()) old->setDelegate(nullptr);
    textView_ = view;
    // Before viewDidLoad there is no expander yet; viewDidLoad then connects the view stored here.
    // A view set later is connected at once, so both orders work.
    if (view && snippetExpander_) view->setDelegate(snippetExpander_.get());
}

void PZTextController::setAddButton(const std::shared_ptr<platform::Button>& button) {
    // Without this a replaced button would go on triggering buttonAction.
    if (auto old = addButton_.lock()) old->removeTarget(this);
    addButton_ = button;
    if (button)
        button->addTarget(this, [this](platform::Control&) { buttonAction(); }, platform::ControlEventTouchUpInside);
}

void PZTextController::viewDidLoad() {
    platform::ViewController::viewDidLoad();
    snippetExpander_ = std::make_shared<SNPDelegateController>();
    if (auto view = textView_.lock()) view->setDelegate(snippetExpander_.get());
    snippetExpander_->setNextDelegate(this);
    auto& center = platform::NotificationCenter::defaultCenter();
    // The last argument registers both observers under this controller, which lets the destructor
    // remove them with one call.
    center.addObserver(platform::kApplicationWillEnterForegroundNotification, nullptr,
                       [this](const platform::Notification&) { willEnterForeground(); }, this);
    center.addObserver(NotificationQuickEntryCancel, nullptr,
                       [this](const platform::Notification&) { cancelEditing(); }, this);
}

void PZTextController::willEnterForeground() {
    if (snippetExpander_) snippetExpander_->willEnterForeground();
}

// --- text and field pass-throughs ------------------------------------------------------------

std::string PZTextController::text() const {
    if (auto view = textView_.lock()) return view->text();
    if (auto field = textField_.lock()) return field->text();
    return "";
}

void PZTextController::setText(const std::string& text) {
    // When both widgets are set the text view wins, as it does in text(), so reading and writing
    // reach the same widget.
    if (auto view = textView_.lock())
        view->setText(text);
    else if (auto field = textField_.lock())
        field->setText(text);
}

std::string PZTextController::placeholder() const {
    auto field = textField_.lock();
    return field ? field->placeholder() : "";
}

void PZTextController::setPlaceholder(const std::string& placeholder) {
    if (auto field = textField_.lock()) field->setPlaceholder(placeholder);
}

platform::TextFieldViewMode PZTextController::clearButtonMode() const {
    auto field = textField_.lock();
    return field ? field->clearButtonMode() : platform::TextFieldViewMode::Never;
}

void PZTextController::setClearButtonMode(platform::TextFieldViewMode mode) {
    if (auto field = textField_.lock()) field->setClearButtonMode(mode);
}

// Speaks to the text field only and returns false without one; beginEditing also covers a text
// view.
bool PZTextController::becomeFirstResponder() {
    auto field = textField_.lock();
    return field && field->becomeFirstResponder();
}

bool PZTextController::resignFirstResponder() {
    auto field = textField_.lock();
    // With no field there is nothing to give up, so the answer is true.
    return !field || field->resignFirstResponder();
}

void PZTextController::beginEditing() {
    if (auto view = textView_.lock())
        view->becomeFirstResponder();
    else if (auto field = textField_.lock())
        field->becomeFirstResponder();
}

void PZTextController::endEditing() {
    if (auto view = textView_.lock())
        view->resignFirstResponder();
    else if (auto field = textField_.lock())
        field->resignFirstResponder();
}

void PZTextController::emptyText(bool resign) {
    if (auto view = textView_.lock()) {
        // Resigning comes before clearing, so a delegate called as editing ends can still read
        // what was typed.
        if (resign) view->resignFirstResponder();
        view->setText("");
    } else if (auto field = textField_.lock()) {
        if (resign) field->resignFirstResponder();
        field->setText("");
    }
    // Reset even when neither widget is present, so no stale text stays behind in the singleton.
    PZPlinkoraSingleton::sharedPZPlinkora().setCurrentEditingText(std::nullopt);
}

void PZTextController::clearText() { emptyText(false); }

void PZTextController::cancelEditing() { emptyText(true); }

void PZTextController::buttonAction() { sendDelegateNotifications(); }

void PZTextController::sendDelegateNotifications() {
    // The delegate's answer is dropped here, while textFieldShouldReturn hands it back to the
    // field.
    if (delegate_) delegate_->pzTextControllerShouldReturn(*this);
}

// --- delegate questions ---------------------------------------------------------------------

bool PZTextController::textFieldShouldBeginEditing(platform::TextField&) {
    // Without a delegate the answer is yes, as in the other should-questions below.
    return !delegate_ || delegate_->pzTextControllerShouldBeginEditing(*this);
}

void PZTextController::textFieldDidBeginEditing(platform::TextField&) {
    if (delegate_) delegate_->pzTextControllerDidBeginEditing(*this);
}

bool PZTextController::textFieldShouldEndEditing(platform::TextField&) {
    return !delegate_ || delegate_->pzTextControllerShouldEndEditing(*this);
}

void PZTextController::textFieldDidEndEditing(platform::TextField&) {
    if (delegate_) delegate_->pzTextControllerDidEndEditing(*this);
}

bool PZTextController::textFieldShouldReturn(platform::TextField&) {
    return !delegate_ || delegate_->pzTextControllerShouldReturn(*this);
}

bool PZTextController::textViewShouldBeginEditing(platform::TextView&) {
    return !delegate_ || delegate_->pzTextControllerShouldBeginEditing(*this);
}

void PZTextController::textViewDidBeginEditing(platform::TextView&) {
    if (delegate_) delegate_->pzTextControllerDidBeginEditing(*this);
}

bool PZTextController::textViewShouldEndEditing(platform::TextView&) {
    return !delegate_ || delegate_->pzTextControllerShouldEndEditing(*this);
}

void PZTextController::textViewDidEndEditing(platform::TextView&) {
    if (delegate_) delegate_->pzTextControllerDidEndEditing(*this);
}

// --- the length rule ------------------------------------------------------------------------

bool PZTextController::textFieldShouldChangeCharactersInRange(platform::TextField& field, platform::Range range,
                                                              const std::string& replacement) {
    return applyLengthRule(field.text(), range, replacement, [&field](const std::string& t) { field.setText(t); });
}

bool PZTextController::textViewShouldChangeTextInRange(platform::TextView& view, platform::Range range,
                                                       const std::string& replacement) {
    // A text view has no return callback of its own, so a leading newline is taken as the return
    // key and is not inserted. Only the first character counts: a pasted "a\nb" goes through the
    // length rule instead.
    if (!replacement.empty() && replacement.front() == '\n') {
        auto keep = weak_from_this().lock();  // the delegate may let go of this controller
        sendDelegateNotifications();
        // delegate_ is tested again because the call above may have cleared it.
        if (delegate_) delegate_->pzTextControllerTextDidChange(*this, view.text());
        return false;
    }
    return applyLengthRule(view.text(), range, replacement, [&view](const std::string& t) { view.setText(t); });
}

// Runs before the widget applies the edit, so the resulting text is worked out from the current
// text, the range and the replacement. The store callback writes to whichever widget asked, and
// the result tells that widget whether to apply the edit itself.
bool PZTextController::applyLengthRule(const std::string& current, platform::Range range,
                                       const std::string& replacement,
                                       const std::function<void(const std::string&)>& store) {
    bool accepted = true;
    // If no text can be built, the length check and the shared text are skipped, but the button
    // and the delegate are still updated with the current text.
    std::optional<std::string> built = PZTextLimit::textAfterChange(current, range, replacement);
    std::string newText = built ? *built : current;
    if (built) {
        std::uint32_t length = PZTextLimit::length(newText);
        // With a limit_ of 10 and a resulting length of 12, the delegate is told 12 and the cut
        // text is stored in the widget. Returning false then keeps the widget from applying the
        // original edit on top of it.
        if (length > static_cast<std::uint32_t>(limit_)) {
            if (delegate_) delegate_->pzTextControllerDidExceedLength(*this, static_cast<std::int32_t>(length));
            store(PZTextLimit::cut(newText, static_cast<std::uint32_t>(limit_)));
            PZTextLimit::vibrateOnce(exceededFieldLength_);
            accepted = false;
        }
        PZPlinkoraSingleton::sharedPZPlinkora().setCurrentEditingText(newText);
    }
    // Follows the text after the edit: deleting the last character disables the button at once.
    if (auto button = addButton_.lock()) button->setEnabled(!newText.empty());
    if (delegate_) delegate_->pzTextControllerTextDidChange(*this, newText);
    return accepted;
}
