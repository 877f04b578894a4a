/*
 * Decides when the passcode is asked for, covers the application while it is away and runs one
 * unlock request at a time. lockApplicationWithDelegate puts up a cover view and a full-screen
 * cover controller; authenticateForDelegate takes them down, consults isAppLocked and either
 * answers at once or presents an entry screen. That screen reports to passcodeDidFinishWithStatus,
 * which hands the result to the stored didEnd_. The appIsLocked_ flag lives in memory while the
 * last authentication is kept through PZPrefs, and the locking rule needs both.
 */
#include "app/PZLockManager.hpp"

#include "app/LockedCover.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Clock.hpp"
#include "platform/Color.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/SheetHold.hpp"
#include "platform/ViewController.hpp"
#include "platform/Window.hpp"
#include "screens/notebook_settings/MasterSettingsViewController.hpp"
#include "shell/PZPrefs.hpp"

namespace {

double now() { return platform::Clock::shared().now(); }

// The suffix goes at the end, so the start of the name, by which PZPasscodeEntry decides whether
// it can be cancelled, stays the same on a tablet.
std::string onDevice(const std::string& nib) { return platform::Device::isPad() ? nib + "_iPad" : nib; }

// Where the lock's screens are presented from: the settings container on a
// tablet, else the screen given; then the top of what is presented there
// already, through the top screen of a navigation screen.
platform::ViewController* presenterFor(platform::ViewController* given) {
    platform::ViewController* vc = given;
    if (platform::Device::isPad())
        if (auto master = PZPlinkoraSingleton::sharedPZPlinkora().masterSettingsViewController()) vc = master.get();
    // Each turn steps to what vc presents, or to the top screen when that is a navigation screen,
    // and stops at a screen that presents nothing. A null start gives null, which the callers test
    // for.
    while (vc) {
        platform::ViewController* shown = vc->presentedViewController();
        if (!shown) break;
        auto* nav = dynamic_cast<platform::NavigationController*>(shown);
        vc = nav && nav->topViewController() ? nav->topViewController() : shown;
    }
    return vc;
}

}  // namespace

PZLockManager& PZLockManager::sharedLockManager() {
    static PZLockManager* shared = [] {
        auto* lock = new PZLockManager();   // never destroyed
        // Nothing behind an unlock request acts before it is answered: alerts
        // the screens under it raise wait until the entry screen is gone.
        platform::holdSheetsWhile([lock] { return lock->entryScreen() != nullptr; });
        return lock;
    }();
    return *shared;
}

bool PZLockManager::passcodeIsSet() const { return PZPrefs::isPasscodeSet(); }

bool PZLockManager::isAppLocked() const {
    if (!passcodeIsSet()) return false;
    const double timeout = PZPrefs::passcodeTimeout();
    if (timeout < 0) return true;
    auto last = PZPrefs::lastSuccessfulAuthentication();
    if (!last) return true;
    const double t = now();
    // A last authentication in the future: the clock was set back; it counts as expired.
    if (last->secondsSince1970 > t) return true;
    // With a last authentication at 1000 and a time-out of 300, a call at 1299 returns the flag
    // and a call at 1300 returns true.
    if (t < last->secondsSince1970 + timeout) return appIsLocked();
    return true;
}

void PZLockManager::SetLastSuccessfulAuthenticationToNow() {
    PZPrefs::setLastSuccessfulAuthentication(platform::Date{now()});
}

void PZLockManager::updateForAppExiting() {
    // While a request that cannot be cancelled is outstanding the time stays as it was; moving it
    // would restart the time-out without a passcode having been entered.
    if (!appIsLocked()) SetLastSuccessfulAuthenticationToNow();
}

void PZLockManager::removeCover() {
    if (coverView_) {
        coverView_->removeFromSuperview();
        coverView_.reset();
    }
    if (lockedCoverController_) {
        // The member is emptied before the dismissal, and the local pointer keeps the controller
        // alive until it is over.
        auto cover = std::move(lockedCoverController_);
        auto presenter = coverPresenter_.lock();
        // The presenter is asked only if it still presents this very cover; otherwise it could
        // dismiss some other screen. If it is gone or shows something else, the cover dismisses
        // itself, provided it is presented at all.
        if (presenter && presenter->presentedViewController() == cover.get())
            presenter->dismissViewControllerAnimated(false);
        else if (cover->presentingViewController())
            cover->dismissViewControllerAnimated(false);
        coverPresenter_.reset();
    }
}

void PZLockManager::lockApplicationWithDelegate(platform::ViewController* delegate) {
    if (!passcodeIsSet()) return;
    // A second call without an unlock in between replaces the cover view, so the old one must
    // leave the window first or it would stay there with nothing left to remove it.
    if (coverView_) coverView_->removeFromSuperview();
    coverView_ = std::make_shared<platform::View>(platform::Screen::bounds());
    coverView_->setBackgroundColor(platform::Device::isPad() ? platform::Color::pattern("greypaper.png")
                                                             : platform::Color::white(0.85));
    auto windows = platform::Application::windows();
    if (!windows.empty()) windows.front()->addSubview(coverView_);
    lockedCoverController_ = std::make_shared<LockedCover>(onDevice("LockedCover"));
    if (platform::ViewController* presenter = presenterFor(delegate)) {
        coverPresenter_ = presenter->sharedController();
        lockedCoverController_->setModalPresentationStyle(platform::ModalPresentationStyle::FullScreen);
        presenter->presentModalViewController(lockedCoverController_, false);
    }
}

std::shared_ptr<PZPasscodeEntry> PZLockManager::entryScreen() const {
    auto entry = entry_.lock();
    if (!entry) return nullptr;
    // The navigation screen around the entry is what gets presented, so it is the one to ask. The
    // entry object may outlive its dismissal, which is why a live pointer alone does not mean that
    // it is showing.
    platform::ViewController* stack = entry->navigationController();
    if (!(stack ? stack : entry.get())->presentingViewController()) return nullptr;   // gone
    return entry;
}

std::shared_ptr<PZPasscodeEntry> PZLockManager::presentEntry(platform::ViewController* delegate,
                                                             const std::string& nib, int action, bool animated) {
    auto entry = std::make_shared<PZPasscodeEntry>(onDevice(nib));
    // Setting the action loads the entry's view, so its texts are in place before it is presented.
    entry->setAction(action);
    auto stack = std::make_shared<platform::NavigationController>(entry);
    stack->setModalPresentationStyle(platform::ModalPresentationStyle::FullScreen);
    if (platform::ViewController* presenter = presenterFor(delegate)) {
        entry->setPresentedFrom(presenter->sharedController());
        presenter->presentModalViewController(stack, animated);
    }
    return entry;
}

void PZLockManager::authenticateForDelegate(platform::ViewController* delegate, DidEnd didEnd, bool force,
                                            bool canCancel) {
    // The cover goes first; otherwise presenterFor would find the cover controller on top and
    // present the entry screen from it.
    removeCover();
    if (isAppLocked() || (force && passcodeIsSet())) {
        if (auto shown = entryScreen()) {
            // One entry screen at a time. A screen that cannot be cancelled
            // answers this request too; a cancellable one gives way to a
            // request that cannot be cancelled.
            if (!entryCancellable_ || canCancel) {
                if (!canCancel) appIsLocked_ = true;
                return;
            }
            // Cancelling runs passcodeDidFinishWithStatus, which answers the earlier request with
            // false and empties didEnd_. It therefore has to happen before the new didEnd is
            // stored below.
            shown->userCanceled();
        }
        if (!canCancel) {
            appIsLocked_ = true;
            platform::NotificationCenter::defaultCenter().post(NotificationPasscodeRequest);
        }
        didEnd_ = std::move(didEnd);
        entryCancellable_ = canCancel;
        // The name decides about the Cancel button: only one that begins with "PZPasscodeEntry"
        // gets it, and "PZPasscodeAccessEntry" does not.
        auto entry = presentEntry(delegate, canCancel ? "PZPasscodeEntry" : "PZPasscodeAccessEntry",
                                  PZPasscodeEntry::kActionUnlock, canCancel);
        entry->setDidEnd([this](bool status) { passcodeDidFinishWithStatus(status); });
        entry_ = entry;
        return;
    }
    appIsLocked_ = false;
    if (didEnd) didEnd(true);
}

void PZLockManager::passcodeDidFinishWithStatus(bool status) {
    entry_.reset();
    // The callback is moved out before it is called, so it can start a new request whose didEnd_
    // is not overwritten on return.
    DidEnd tell = std::move(didEnd_);
    didEnd_ = nullptr;
    if (tell) tell(status);
}

// The entry is not kept in entry_, so entryScreen() does not see it, and didEnd goes straight to
// the screen instead of through passcodeDidFinishWithStatus. The same holds for
// changePasscodeForDelegate.
void PZLockManager::togglePasscodeEnabledForDelegate(platform::ViewController* delegate, DidEnd didEnd) {
    auto entry = presentEntry(delegate, "PZPasscodeEntry",
                              passcodeIsSet() ? PZPasscodeEntry::kActionTurnOff : PZPasscodeEntry::kActionSet, true);
    entry->setDidEnd(std::move(didEnd));
}

void PZLockManager::changePasscodeForDelegate(platform::ViewController* delegate, DidEnd didEnd) {
    auto entry = presentEntry(delegate, "PZPasscodeEntry", PZPasscodeEntry::kActionChange, true);
    entry->setDidEnd(std::move(didEnd));
}

// Drops the state without dismissing a presented screen and without answering a pending didEnd_.
void PZLockManager::reset() {
    if (coverView_) coverView_->removeFromSuperview();
    coverView_.reset();
    lockedCoverController_.reset();
    coverPresenter_.reset();
    didEnd_ = nullptr;
    entry_.reset();
    entryCancellable_ = false;
    appIsLocked_ = false;
}
