/*
 * Runs the passcode screen: collects four characters, leads through unlocking, setting, changing
 * or turning off, and reports the outcome once. setAction picks the first state; after that the
 * text field's delegate method hands each complete code to passCodeWasEntered, which moves state_
 * on and slides in a fresh panel, refuses the code, or ends through userCanceled. Despite its
 * name, userCanceled is also the exit after success, and success_ and notStored_ tell the outcomes
 * apart. Panels are replaced between steps, while the one codeField_ passes from panel to panel.
 */
#include "app/PZPasscodeEntry.hpp"

#include <algorithm>

#include "app/PZLockManager.hpp"
#include "platform/AlertView.hpp"
#include "platform/Device.hpp"
#include "platform/Image.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/TextInput.hpp"
#include "platform/Window.hpp"
#include "shell/PZDevice.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "ui/PZStyle.hpp"

namespace {

using platform::Rect;

constexpr double kPanelWidth = 280;
constexpr double kPanelHeight = 190;

std::string panelFileName() { return platform::Device::isPad() ? "PasscodeView_iPad" : "PasscodeView"; }

double panelTop() { return platform::Device::isPad() ? 200 : 50; }

// Wipes a string's bytes before it is let go.
void wipe(std::string& s) {
    // The bytes are overwritten before clear(), which only sets the length to 0 and leaves the old
    // characters in the buffer.
    std::fill(s.begin(), s.end(), '\0');
    s.clear();
}

}  // namespace

// What the panel file wires into its owner.
struct PasscodePanelOutlets {
    static void wire(PZPasscodeEntry& owner, std::shared_ptr<platform::View> panel,
                     std::shared_ptr<platform::Label> top, std::shared_ptr<platform::Label> bottom,
                     std::shared_ptr<platform::Label> error, std::shared_ptr<platform::ImageView> errorBackground,
                     std::shared_ptr<platform::ImageView> boxes[4], std::shared_ptr<PZAlwaysActiveTextField> field) {
        owner.passcodeView_ = std::move(panel);
        owner.topText_ = std::move(top);
        owner.bottomText_ = std::move(bottom);
        owner.errorText_ = std::move(error);
        owner.errorBackground_ = std::move(errorBackground);
        for (int i = 0; i < 4; ++i) owner.boxes_[i] = std::move(boxes[i]);
        // The field lives on from panel to panel (it holds the keyboard).
        if (!owner.codeField_) owner.codeField_ = std::move(field);
    }
};

// Called by each constructor; a name that already has a builder is skipped, so the registration
// takes effect once. Both names get the same panel, and the tablet differs only in where
// panelTop() puts it.
void PZPasscodeEntry::registerInterfaceFiles() {
    for (const char* name : {"PasscodeView", "PasscodeView_iPad"}) {
        if (platform::InterfaceFile::exists(name)) continue;
        platform::InterfaceFile::registerBuilder(name, [](platform::Object* owner) {
            auto panel = std::make_shared<platform::View>(Rect(0, 0, kPanelWidth, kPanelHeight));
            auto top = std::make_shared<platform::Label>(Rect(0, 0, kPanelWidth, 30));
            top->setTextAlignment(platform::TextAlignment::Center);
            std::shared_ptr<platform::ImageView> boxes[4];
            for (int i = 0; i < 4; ++i) {
                // The boxes start at 8, 76, 144 and 212; the last one ends at 272, which leaves
                // the same margin of 8 on the right of the 280 wide panel.
                boxes[i] = std::make_shared<platform::ImageView>(Rect(8 + i * 68, 40, 60, 52));
                panel->addSubview(boxes[i]);
            }
            // The field is where the typing goes; only its masked length shows.
            auto field = std::make_shared<PZAlwaysActiveTextField>();
            field->setFrame(Rect(0, 100, kPanelWidth, 20));
            auto bottom = std::make_shared<platform::Label>(Rect(0, 124, kPanelWidth, 30));
            bottom->setTextAlignment(platform::TextAlignment::Center);
            bottom->setNumberOfLines(0);
            bottom->setHidden(true);
            auto errorBackground = std::make_shared<platform::ImageView>(Rect(40, 158, kPanelWidth - 80, 28));
            errorBackground->setHidden(true);
            auto error = std::make_shared<platform::Label>(Rect(40, 158, kPanelWidth - 80, 28));
            error->setTextAlignment(platform::TextAlignment::Center);
            error->setHidden(true);
            panel->addSubview(top);
            panel->addSubview(bottom);
            panel->addSubview(errorBackground);
            panel->addSubview(error);
            // With an owner of another type the panel is still built and returned, but no outlets
            // are set and no field is added.
            if (auto* entry = dynamic_cast<PZPasscodeEntry*>(owner)) {
                // A field the entry already has moves into the new panel, and the one just made is
                // dropped. Only the first panel's field is kept.
                panel->addSubview(entry->codeField_ ? std::shared_ptr<platform::View>(entry->codeField_)
                                                    : std::shared_ptr<platform::View>(field));
                PasscodePanelOutlets::wire(*entry, panel, top, bottom, error, errorBackground, boxes, field);
            }
            return std::vector<std::shared_ptr<platform::Object>>{panel};
        });
    }
}

PZPasscodeEntry::PZPasscodeEntry(const std::string& nibName) : PZNavigationBarTitleCustomViewController(nibName) {
    registerInterfaceFiles();
    // rfind with position 0 is a test for the beginning, so "PZPasscodeEntry_iPad" can be
    // cancelled too.
    cancellable_ = nibName.rfind("PZPasscodeEntry", 0) == 0;
    emptyBox_ = platform::Image::imageNamed("passcode_field.png");
    fullBox_ = platform::Image::imageNamed("passcode_field_dot.png");
}

PZPasscodeEntry::~PZPasscodeEntry() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // The field is shared with the panel and may outlive this object, so it must not keep a
    // pointer to it.
    if (codeField_) codeField_->setDelegate(nullptr);
    wipe(passcodeNew_);
}

void PZPasscodeEntry::loadView() {
    auto view = std::make_shared<platform::View>(platform::Screen::applicationFrame());
    if (platform::Device::isPad()) view->setBackgroundColor(PZStyle::pzStyle().baseBackgroundColor());
    // The view is set before loadPanel, which asks for view() to add the panel to it.
    setView(view);
    loadPanel();
    if (cancellable_) {
        cancelButton_ = std::make_shared<platform::BarButtonItem>(
            localized("Cancel"), platform::BarButtonItemStyle::Bordered, [this](platform::BarButtonItem&) { userCanceled(); });
        navigationItem().setLeftBarButtonItem(cancelButton_);
    }
}

void PZPasscodeEntry::loadPanel() {
    // Loading runs the registered builder with this object as owner, and that is what fills
    // passcodeView_ and the other outlets.
    platform::InterfaceFile::load(panelFileName(), this);
    if (!passcodeView_) return;
    // The delegate is set only here; later panels reuse the same field, so
    // slideInNewPasscodeViewWithTitle need not repeat it.
    codeField_->setDelegate(this);
    for (auto& b : boxes_) b->setImage(emptyBox_);
    view()->addSubview(passcodeView_);
    placePanel();
}

// Lets go of the outlets only: the panel stays on screen as long as its superview holds it, and
// codeField_ is kept on purpose. Afterwards the outlets are null, so methods that can run later
// test them first.
void PZPasscodeEntry::releasePanel() {
    for (auto& b : boxes_) b.reset();
    topText_.reset();
    bottomText_.reset();
    errorText_.reset();
    errorBackground_.reset();
    passcodeView_.reset();
}

void PZPasscodeEntry::placePanel() {
    if (!passcodeView_) return;
    // The width is asked for anew each time because it depends on the orientation. On a width of
    // 320 the 280 wide panel starts at 20.
    double w = PZDevice::orientationWidth();
    Rect f = passcodeView_->frame();
    passcodeView_->setFrame(Rect((w - f.width()) / 2, panelTop(), f.width(), f.height()));
}

void PZPasscodeEntry::setTopText(const std::string& text, const std::string& accessibility) {
    if (!topText_) return;
    topText_->setText(text);
    topText_->setAccessibilityLabel(accessibility);
}

void PZPasscodeEntry::showBottomText(const std::string& text) {
    if (!bottomText_) return;
    bottomText_->setText(text);
    // The label is built hidden, so a new panel shows no bottom text until this is called.
    bottomText_->setHidden(false);
}

// Chooses the first step and its texts. Unlocking and turning off share kStateEnter; what sets
// them apart is action_, which userCanceled reads once the code has matched. Repeating the current
// action does nothing, so it does not restart a flow under way.
void PZPasscodeEntry::setAction(int action) {
    if (action == action_) return;
    action_ = action;
    // Asking for the view loads it if need be; without that topText_ and bottomText_ would still
    // be null and the texts below would be lost.
    view();   // the panel's outlets
    std::string title, top;
    std::string accessibility;
    switch (action) {
        case kActionUnlock: state_ = kStateEnter; title = "Enter Passcode"; top = "Enter your passcode"; break;
        case kActionChange: state_ = kStateEnterOld; title = "Change Passcode"; top = "Enter your old passcode"; break;
        case kActionTurnOff: state_ = kStateEnter; title = "Turn off Passcode"; top = "Enter your passcode"; break;
        case kActionSet:
            state_ = kStateEnterNew;
            title = "Set Passcode";
            top = "Enter a passcode";
            accessibility = localized("Enter a 4 character passcode");
            break;
        default: return;
    }
    setTitle(localized(title));
    setTopText(localized(top), accessibility.empty() ? localized(top) : accessibility);
    if (action == kActionSet) showBottomText(localized("If you forget your passcode, you will need to reinstall this app."));
}

// Called before the field changes, so the edit is first applied to a copy to learn the resulting
// length. Returning true lets the field make the same edit itself. The copies are wiped on the
// paths that go on to use them.
bool PZPasscodeEntry::textFieldShouldChangeCharactersInRange(platform::TextField& field, platform::Range range,
                                                             const std::string& replacement) {
    std::string text = field.text();
    if (!platform::TextInput::replaceUtf16(text, range, replacement)) return false;
    long length = platform::TextInput::utf16Length(text);
    if (length == 0) {
        if (boxes_[0]) boxes_[0]->setImage(emptyBox_);
    } else if (length < 4) {
        // Serves typing and deleting alike: at a length of 2, box 1 is filled and box 2 emptied,
        // which is right whether the text had one character before or three.
        if (boxes_[length - 1]) boxes_[length - 1]->setImage(fullBox_);
        if (boxes_[length]) boxes_[length]->setImage(emptyBox_);
    } else if (length == 4) {
        if (boxes_[3]) boxes_[3]->setImage(fullBox_);
        // By the time this returns the field has been emptied by the step that handled the code.
        // Letting the edit through afterwards would put the last character into the next step's
        // field.
        passCodeWasEntered(text);
        wipe(text);
        return false;   // the field never holds four characters
    }
    wipe(text);
    return true;
}

// The state machine of the screen. Unlocking and turning off need one match in kStateEnter;
// changing goes from kStateEnterOld to kStateEnterNew to kStateReenterNew; setting starts at
// kStateEnterNew. Reaching the end of any of these runs userCanceled.
void PZPasscodeEntry::passCodeWasEntered(const std::string& code) {
    switch (state_) {
        case kStateEnter:
            if (PZPrefs::passcodeMatches(code)) {
                // success_ must be set before userCanceled, which reads it to decide whether to
                // unlock and what to report.
                success_ = true;
                userCanceled();
            } else {
                failedAttempt();
            }
            break;
        case kStateEnterOld:
            if (PZPrefs::passcodeMatches(code)) {
                state_ = kStateEnterNew;
                slideInNewPasscodeViewWithTitle(localized("Enter your new passcode"),
                                                localized("If you forget your passcode, you will need to reinstall this app."));
            } else {
                failedAttempt();
            }
            break;
        case kStateEnterNew:
            // The current passcode is refused as the new one; state_ stays, so the next four
            // characters are taken as another try at this step.
            if (PZPrefs::passcodeMatches(code)) {
                showBottomText(localized("Enter a different passcode. Cannot re-use the same passcode."));
                clearBoxes();
            } else {
                state_ = kStateReenterNew;
                // The first entry is kept only for the comparison in the next step and is wiped on
                // every way out of it.
                passcodeNew_ = code;
                slideInNewPasscodeViewWithTitle(localized("Re-enter your new passcode"), "");
            }
            break;
        case kStateReenterNew:
            if (code == passcodeNew_) {
                // code refers to the caller's text and not to passcodeNew_, so it is still intact
                // for setPasscode after this wipe.
                forgetNewPasscode();
                // Not stored (the secrets folder cannot be written): the
                // passcode kept before (or none) stays, and the screen says so.
                if (platform::Error reason; !PZPrefs::setPasscode(code, &reason)) {
                    // success_ stays false here, so userCanceled leaves the lock as it is, shows
                    // the reason and reports false.
                    notStored_ = reason;
                    userCanceled();
                    break;
                }
                success_ = true;
                userCanceled();
                // Sent after userCanceled, so didEnd_ has already been answered when observers
                // hear of the change.
                platform::NotificationCenter::defaultCenter().post(NotificationPasscodeChanged);
            } else {
                // A mismatch goes back to choosing the passcode, not just to repeating it, since
                // either of the two entries may hold the typing mistake.
                forgetNewPasscode();
                state_ = kStateEnterNew;
                slideInNewPasscodeViewWithTitle(localized("Enter your new passcode"), localized("Passcodes did not match. Try again."));
            }
            break;
        default: break;
    }
}

void PZPasscodeEntry::forgetNewPasscode() { wipe(passcodeNew_); }

// Stays in the same state and asks again. The count belongs to the screen and not to the panel, so
// it carries on even when a new panel hides the message.
void PZPasscodeEntry::failedAttempt() {
    ++failureCount_;
    if (errorText_) {
        // The number is put in by hand where "%d" stands: the third failure reads "3 Failed
        // Passcode Attempt" in the untranslated text. A translation without "%d" is shown as it
        // is.
        std::string format = localized("%d Failed Passcode Attempt");
        auto at = format.find("%d");
        std::string text = at == std::string::npos
                               ? format
                               : format.substr(0, at) + std::to_string(failureCount_) + format.substr(at + 2);
        errorText_->setText(text);
        errorText_->setHidden(false);
    }
    if (errorBackground_) errorBackground_->setHidden(false);
    clearBoxes();
}

void PZPasscodeEntry::clearBoxes() {
    for (auto& b : boxes_)
        if (b) b->setImage(emptyBox_);
    if (codeField_) codeField_->setText("");
}

// The single way out, for Cancel, for success and for a passcode that could not be stored. The
// order matters: first the lock state, then wiping and releasing, then the dismissal, and last the
// alert and the answer.
void PZPasscodeEntry::userCanceled() {
    // Without this guard a second call, such as Cancel tapped while the screen is closing, would
    // dismiss once more from the presenter and could take away another screen.
    if (finished_) return;   // a screen finishes once
    finished_ = true;
    PZLockManager& lock = PZLockManager::sharedLockManager();
    if (success_) {
        // Read before the next lines change it: with a fresh authentication time and the flag
        // cleared, isAppLocked() could no longer tell that the application had been locked.
        // viewDidDisappear needs the earlier answer.
        wasLocked_ = lock.isAppLocked();
        lock.SetLastSuccessfulAuthenticationToNow();
        // Turning off is carried out here and not in passCodeWasEntered, where it shares its state
        // with unlocking. If it fails, the application is still unlocked, as the code was right,
        // but the answer is false.
        if (action_ == kActionTurnOff) {
            if (platform::Error reason; PZPrefs::setPasscode("", &reason))
                platform::NotificationCenter::defaultCenter().post(NotificationPasscodeChanged);
            else
                notStored_ = reason;
        }
        lock.setAppIsLocked(false);
    }
    forgetNewPasscode();
    if (codeField_) codeField_->setText("");
    releasePanel();
    // Dismissing may release the last outside owner of this screen, and members are still used
    // below, so this pointer holds it until the method returns.
    auto keep = sharedController();
    if (auto from = presentedFrom_.lock())
        from->dismissViewControllerAnimated(true);
    else
        presentationRoot()->dismissViewControllerAnimated(true);
    if (notStored_) sayNotStored();
    if (didEnd_) {
        // Moved out and cleared before the call, so the callback runs once and what it captured is
        // released with the local copy.
        DidEnd tell = std::move(didEnd_);
        didEnd_ = nullptr;
        // A right code is not enough for true: turning off also has to have been stored.
        tell(success_ && !notStored_);
    }
}

void PZPasscodeEntry::sayNotStored() const {
    std::string title, message;
    switch (action_) {
        case kActionSet:
            title = "Passcode Not Set";
            message = "Your passcode could not be saved on this device, so Plinkora is not protected by a passcode. "
                      "Once the problem below is solved, please turn the passcode on again.";
            break;
        case kActionChange:
            title = "Passcode Not Changed";
            message = "Your new passcode could not be saved on this device, so your old passcode stays. Once the "
                      "problem below is solved, please change it again.";
            break;
        // Only turning off arrives here, because unlocking stores nothing and so does not set
        // notStored_.
        default:
            title = "Passcode Not Turned Off";
            message = "Your passcode could not be removed from this device, so it stays on. Once the problem below "
                      "is solved, please turn it off again.";
            break;
    }
    platform::AlertView::create(localized(title), localized(message) + "\n" + notStored_.localizedDescription(), nullptr, localized("OK"))
        ->show();
}

// Replaces the panel for the next step: the old one leaves to the left while the new one comes in
// from the right. The new panel starts with empty boxes and hidden error labels, which also
// removes the message of an earlier failed attempt.
void PZPasscodeEntry::slideInNewPasscodeViewWithTitle(const std::string& title, const std::string& subTitle) {
    // Kept before releasePanel drops passcodeView_, so the animation can still move the old panel
    // and remove it.
    oldView_ = passcodeView_;
    releasePanel();
    if (codeField_) codeField_->setText("");
    platform::InterfaceFile::load(panelFileName(), this);
    if (!passcodeView_) return;
    for (auto& b : boxes_) b->setImage(emptyBox_);
    const double w = PZDevice::orientationWidth();
    const Rect size = passcodeView_->frame();
    // Starts one screen width to the right of its final place: on a width of 320 the new panel
    // goes from 340 to 20, and the old one from 20 to -300.
    passcodeView_->setFrame(Rect(w + (w - size.width()) / 2, panelTop(), size.width(), size.height()));
    view()->addSubview(passcodeView_);
    setTopText(title, title);
    if (!subTitle.empty()) showBottomText(subTitle);
    auto oldPanel = oldView_;
    auto newPanel = passcodeView_;
    // The screen may be closed before the animation ends, so the completion holds it weakly, while
    // the panels are captured by shared pointer because the outlets may be released meanwhile.
    std::weak_ptr<platform::Object> weakSelf = weak_from_this();
    platform::ViewAnimation::animate(
        0.3,
        [oldPanel, newPanel, w, size] {
            if (oldPanel) {
                Rect f = oldPanel->frame();
                oldPanel->setFrame(Rect(f.x() - w, f.y(), f.width(), f.height()));
            }
            newPanel->setFrame(Rect((w - size.width()) / 2, panelTop(), size.width(), size.height()));
        },
        [weakSelf, oldPanel](bool) {
            if (oldPanel) oldPanel->removeFromSuperview();
            if (auto self = std::dynamic_pointer_cast<PZPasscodeEntry>(weakSelf.lock()))
                if (self->oldView_ == oldPanel) self->oldView_.reset();
        },
        0.1);
}

// Runs when the keyboard has been shown, not before. From then on the field refuses to give up the
// keyboard until viewWillDisappear allows it again.
void PZPasscodeEntry::keyboardWillShow() {
    if (codeField_) codeField_->setCanResign(false);
}

void PZPasscodeEntry::viewWillAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillAppear(animated);
    placePanel();
}

void PZPasscodeEntry::viewDidAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewDidAppear(animated);
    // Added at each appearance and removed in viewWillDisappear, so coming back to the screen does
    // not leave two observers.
    platform::NotificationCenter::defaultCenter().addObserver(
        platform::kKeyboardDidShowNotification, nullptr, [this](const platform::Notification&) { keyboardWillShow(); },
        this);
    success_ = false;
    if (codeField_) codeField_->becomeFirstResponder();
}

void PZPasscodeEntry::viewWillDisappear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillDisappear(animated);
    if (codeField_) {
        // The permission must come first, since keyboardWillShow took it away and the field would
        // otherwise refuse to resign.
        codeField_->setCanResign(true);
        codeField_->resignFirstResponder();
    }
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void PZPasscodeEntry::viewDidDisappear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewDidDisappear(animated);
    // Posted only once the screen is gone, and only if the application counted as locked just
    // before the code was accepted. A forced request on an open application ends without it.
    if (success_ && wasLocked_)
        platform::NotificationCenter::defaultCenter().post(PZPasscodeAuthenticationSuccededNotification, this);
}

void PZPasscodeEntry::willRotateToInterfaceOrientation(platform::InterfaceOrientation o, double duration) {
    PZNavigationBarTitleCustomViewController::willRotateToInterfaceOrientation(o, duration);
    // Hidden during the turn because its position is still reckoned for the old width;
    // didRotateFromInterfaceOrientation centres it again before showing it.
    if (passcodeView_) passcodeView_->setHidden(true);
}

void PZPasscodeEntry::didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) {
    PZNavigationBarTitleCustomViewController::didRotateFromInterfaceOrientation(from);
    placePanel();
    if (passcodeView_) passcodeView_->setHidden(false);
}

bool PZPasscodeEntry::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    return platform::Device::isPad() || o == platform::InterfaceOrientation::Portrait;
}
