/*
 * Drives the button from two flags, one for a running sync and one for the wait after it, plus the
 * last state asked for. A tap goes to the sync coordinator, whose notifications come back here:
 * the start sets the syncing flag, the end clears it and starts the wait, and the timer clears the
 * wait. Each of these also applies the matching state. The flags are kept apart from the state so
 * that a timer ending during a newer sync does not enable the button.
 */
#include "sync/SyncButtonController.hpp"

#include <mutex>

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Device.hpp"
#include "sync/SyncBarController.hpp"
#include "ui/AddTabButtonView.hpp"

namespace {

std::mutex& sharedLock() {
    static std::mutex lock;
    return lock;
}

std::unique_ptr<SyncButtonController>& sharedSlot() {
    static std::unique_ptr<SyncButtonController> shared;
    return shared;
}

}  // namespace

SyncButtonController& SyncButtonController::sharedObject() {
    std::lock_guard<std::mutex> guard(sharedLock());
    auto& slot = sharedSlot();
    if (!slot) slot.reset(new SyncButtonController());
    return *slot;
}

void SyncButtonController::resetSharedObject() {
    std::unique_ptr<SyncButtonController> old;
    {
        // The lock covers only the move out of the slot. The old button is destroyed after the
        // guard is gone, so its destructor runs without the lock held.
        std::lock_guard<std::mutex> guard(sharedLock());
        old = std::move(sharedSlot());
    }
}

SyncButtonController::SyncButtonController() {
    setTitle("Sync", PZPlinkoraSingleton::sharedPZPlinkora().settingsNavigationController());
    setSyncButtonTitleForState(kStateSync);
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(NotificationSyncStarted, nullptr, [this](const platform::Notification&) { syncStartedNotification(); }, this);
    center.addObserver(NotificationSyncDone, nullptr, [this](const platform::Notification&) { syncDoneNotification(); }, this);
    center.addObserver(platform::kCurrentLocaleDidChangeNotification, nullptr, [this](const platform::Notification&) { updateButtonText(); }, this);
}

SyncButtonController::~SyncButtonController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // The timer's callback holds a bare this, so a wait still pending must not outlive the button.
    if (waitTimer_) waitTimer_->invalidate();
}

void SyncButtonController::setSyncButtonTitleForState(std::int32_t state) {
    const auto& b = button();
    switch (state) {
        case kStateSync:
            // With a sync ending at 0 s and another starting at 50 s, the timer at 60 s asks for
            // state 1 while syncing_ is still true, so the button stays on "Syncing". That sync's
            // end at 70 s then moves the end of the wait to 130 s.
            if (waiting_ || syncing_) {
                b->setEnabled(false);
                setButtonTitle(syncing_ ? "Syncing" : "Wait");
            } else {
                b->setEnabled(true);
                setButtonTitle("Sync");
            }
            break;
        case kStateSyncing:
            b->setEnabled(false);
            setButtonTitle("Syncing");
            break;
        case kStateWait:
            b->setEnabled(false);
            setButtonTitle("Wait");
            break;
        default:
            break;
    }
    buttonState_ = state;
}

void SyncButtonController::enableSyncButton() {
    waitTimer_.reset();
    waiting_ = false;
    setSyncButtonTitleForState(kStateSync);
}

void SyncButtonController::tabButtonAction() {
    if (buttonState_ == kStateSync) requestFullSync();
}

void SyncButtonController::requestFullSync() { SyncBarController::sharedController().synchronizeEverything(); }

void SyncButtonController::syncStartedNotification() {
    syncing_ = true;
    setSyncButtonTitleForState(kStateSyncing);
}

void SyncButtonController::syncDoneNotification() {
    syncing_ = false;
    setSyncButtonTitleForState(kStateWait);
    waiting_ = true;
    // A later sync's end starts the wait again.
    if (waitTimer_) waitTimer_->invalidate();
    waitTimer_ = platform::RunLoop::main().scheduleTimer(kWaitSeconds, false,
                                                         [this](platform::Timer&) { enableSyncButton(); });
}

void SyncButtonController::updateButtonText() { setSyncButtonTitleForState(buttonState_); }
