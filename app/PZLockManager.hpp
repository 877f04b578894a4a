#pragma once
// The passcode lock, one per process: whether the application counts as
// locked, the cover laid over it while it is away, unlock requests (the
// entry screen that asks for the passcode), and the screens that set,
// change or turn off the passcode. The passcode itself is never read here:
// only whether one is set (PZPrefs::isPasscodeSet).
//
// Locking rule (isAppLocked): no passcode: not locked; a time-out below 0
// or no stored last authentication: locked; a last authentication later
// than now (the clock was set back) counts as expired: locked; before the
// deadline (last authentication + time-out) the appIsLocked flag; after it: locked.
//
// Screens are presented from the screen given, or from the top of what it
// presents already (a modal screen, the entry screen); a navigation screen
// found there presents through its top screen, so the lock's own screens
// never touch the coordinator's modalViewShowing. While an entry screen
// shows, a second request shows no second screen, and the alerts and sheets
// raised under it wait until it is gone. Main thread only.

#include <atomic>
#include <functional>
#include <memory>

#include "app/PZPasscodeEntry.hpp"

namespace platform {
class View;
class ViewController;
}  // namespace platform
class LockedCover;

class PZLockManager : public PasscodeDelegate {
public:
    // Created on first use, never destroyed.
    static PZLockManager& sharedLockManager();
    PZLockManager(const PZLockManager&) = delete;
    PZLockManager& operator=(const PZLockManager&) = delete;

    // The outcome of a request (YES: entered correctly or already open; NO: cancelled).
    using DidEnd = std::function<void(bool)>;

    // A passcode request that cannot be cancelled is outstanding.
    bool appIsLocked() const { return appIsLocked_.load(); }
    void setAppIsLocked(bool v) { appIsLocked_.store(v); }

    bool passcodeIsSet() const;
    bool isAppLocked() const;
    void SetLastSuccessfulAuthenticationToNow();
    // Leaving the application unlocked: the time-out counts from now.
    void updateForAppExiting();

    // Lays the cover over the application when a passcode is set.
    void lockApplicationWithDelegate(platform::ViewController* delegate);
    // Removes the cover and, when the application is locked (or force with a
    // passcode set), asks for the passcode; else answers YES at once.
    void authenticateForDelegate(platform::ViewController* delegate, DidEnd didEnd, bool force, bool canCancel);
    // The screen that turns the passcode off (one is set) or sets one (none is).
    void togglePasscodeEnabledForDelegate(platform::ViewController* delegate, DidEnd didEnd);
    void changePasscodeForDelegate(platform::ViewController* delegate, DidEnd didEnd);
    // The entry screen's report during an unlock request.
    void passcodeDidFinishWithStatus(bool status) override;

    platform::View* coverView() const { return coverView_.get(); }
    LockedCover* lockedCoverController() const { return lockedCoverController_.get(); }
    // The entry screen on screen now (null when none).
    std::shared_ptr<PZPasscodeEntry> entryScreen() const;

    // Forgets the cover, the request and the flag (tests, as a new process).
    void reset();

private:
    PZLockManager() = default;
    std::shared_ptr<PZPasscodeEntry> presentEntry(platform::ViewController* delegate, const std::string& nib,
                                                  int action, bool animated);
    void removeCover();

    std::atomic<bool> appIsLocked_{false};
    std::shared_ptr<platform::View> coverView_;
    std::shared_ptr<LockedCover> lockedCoverController_;
    std::weak_ptr<platform::ViewController> coverPresenter_;
    DidEnd didEnd_;
    std::weak_ptr<PZPasscodeEntry> entry_;
    bool entryCancellable_ = false;
};
