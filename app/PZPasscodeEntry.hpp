#pragma once
// The passcode entry screen: unlock, change, turn off and set the
// four-character passcode. The passcode is never copied onto the screen: the
// screen asks PZPrefs::passcodeMatches whether a code is the stored one, and
// stores a new one through the hashing setter. The typed characters go into a
// secure text field that never keeps four of them (the fourth triggers the
// check); the four boxes show the progress. Reports the outcome to its
// delegate (a callback with YES for a correct entry or a new code, NO for
// cancel). A new code or a turn-off the secret store could not take leaves
// the passcode as it was: the screen goes, an alert says what was not done
// and why, and the delegate is told NO. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "platform/Error.hpp"
#include "platform/ImageView.hpp"
#include "platform/Label.hpp"
#include "platform/TextField.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"

// Posted by the entry screen (object: the screen) after a correct entry made
// while the application counted as locked, once the screen is gone.
inline constexpr const char* PZPasscodeAuthenticationSuccededNotification =
    "PZPasscodeAuthenticationSuccededNotification";
// Posted when a passcode was set, changed or turned off.
inline constexpr const char* NotificationPasscodeChanged = "NotificationPasscodeChanged";

// Who is told the outcome of an unlock request.
class PasscodeDelegate {
public:
    virtual ~PasscodeDelegate() = default;
    // YES: the passcode was entered correctly; NO: cancelled.
    virtual void passcodeDidFinishWithStatus(bool status) = 0;
};

// The field that receives the typing and keeps the keyboard up: once the
// keyboard shows, it no longer gives up first responder.
class PZAlwaysActiveTextField : public platform::TextField {
public:
    PZAlwaysActiveTextField() { setSecureTextEntry(true); }
    bool canResign() const { return canResign_; }
    void setCanResign(bool v) { canResign_ = v; }
    bool canBecomeFirstResponder() const override { return true; }
    bool resignFirstResponder() override { return canResign_ && TextField::resignFirstResponder(); }

private:
    bool canResign_ = true;   // as loaded from its interface file
};

class PZPasscodeEntry : public PZNavigationBarTitleCustomViewController, public platform::TextFieldDelegate {
public:
    enum Action : int { kActionUnlock = 1, kActionChange = 2, kActionTurnOff = 3, kActionSet = 4 };
    enum State : int { kStateEnter = 2, kStateEnterOld = 3, kStateEnterNew = 4, kStateReenterNew = 5 };

    // The interface file: "PZPasscodeEntry" (with a cancel control) or
    // "PZPasscodeAccessEntry" (no way out but the passcode), "_iPad" after either on a tablet.
    explicit PZPasscodeEntry(const std::string& nibName);
    ~PZPasscodeEntry() override;

    int action() const { return action_; }
    // Ignored when equal to the current action; sets the first state and the texts.
    void setAction(int action);
    int state() const { return state_; }
    int failureCount() const { return failureCount_; }
    bool success() const { return success_; }
    bool wasLocked() const { return wasLocked_; }
    bool hasCancelControl() const { return cancellable_; }

    // The outcome goes here (empty: nobody is told).
    using DidEnd = std::function<void(bool success)>;
    void setDidEnd(DidEnd didEnd) { didEnd_ = std::move(didEnd); }
    // The screen it was presented from; it dismisses itself through it.
    void setPresentedFrom(const std::shared_ptr<platform::ViewController>& from) { presentedFrom_ = from; }

    // The typing rule.
    bool textFieldShouldChangeCharactersInRange(platform::TextField& field, platform::Range range,
                                                const std::string& replacement) override;
    // The entry states (the four-character code).
    void passCodeWasEntered(const std::string& code);
    // Finishes the screen (the cancel control, and every success).
    void userCanceled();
    void clearBoxes();
    void slideInNewPasscodeViewWithTitle(const std::string& title, const std::string& subTitle);
    void keyboardWillShow();

    PZAlwaysActiveTextField* codeField() const { return codeField_.get(); }
    platform::Label* topText() const { return topText_.get(); }
    platform::Label* bottomText() const { return bottomText_.get(); }
    platform::Label* errorText() const { return errorText_.get(); }
    platform::ImageView* box(int i) const { return i >= 1 && i <= 4 ? boxes_[i - 1].get() : nullptr; }
    platform::View* passcodeView() const { return passcodeView_.get(); }

    void loadView() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;
    void willRotateToInterfaceOrientation(platform::InterfaceOrientation o, double duration) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;

    // The panel file's builder ("PasscodeView", "PasscodeView_iPad"): registered once.
    static void registerInterfaceFiles();

private:
    friend struct PasscodePanelOutlets;
    void loadPanel();
    void releasePanel();
    void placePanel();
    void failedAttempt();
    void setTopText(const std::string& text, const std::string& accessibility);
    void showBottomText(const std::string& text);
    void forgetNewPasscode();
    // The alert that says the passcode was not set, changed or turned off, and why (notStored_).
    void sayNotStored() const;

    std::shared_ptr<platform::View> passcodeView_, oldView_;
    std::shared_ptr<platform::ImageView> boxes_[4];
    std::shared_ptr<PZAlwaysActiveTextField> codeField_;
    std::shared_ptr<platform::Label> topText_, bottomText_, errorText_;
    std::shared_ptr<platform::ImageView> errorBackground_;
    std::shared_ptr<platform::BarButtonItem> cancelButton_;
    std::shared_ptr<platform::Image> emptyBox_, fullBox_;
    int action_ = 0;
    int state_ = 0;
    int failureCount_ = 0;
    std::string passcodeNew_;   // the first entry of a new code, wiped once used
    DidEnd didEnd_;
    std::weak_ptr<platform::ViewController> presentedFrom_;
    bool success_ = false;
    bool wasLocked_ = false;
    bool cancellable_ = false;
    bool finished_ = false;
    platform::Error notStored_;   // why the secret store did not take the change, when it did not
};
