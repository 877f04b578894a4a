#pragma once
// The sync button on the settings screens' navigation bar: "Sync" starts a
// full sync; it shows "Syncing" while a sync runs and "Wait" for 60 s after
// one ends, disabled in both. It follows NotificationSyncStarted and
// NotificationSyncDone, and retitles itself when the current locale changes.
// One shared instance, made on first use under a lock; main thread only.

#include <cstdint>
#include <memory>

#include "platform/NotificationCenter.hpp"
#include "platform/RunLoop.hpp"
#include "sync/PZTabButtonController.hpp"

class SyncButtonController : public PZTabButtonController {
public:
    enum ButtonState : std::int32_t { kStateSync = 1, kStateSyncing = 2, kStateWait = 3 };
    // How long "Wait" shows after a sync.
    static constexpr double kWaitSeconds = 60.0;

    // The shared button, on the coordinator's settings navigation controller
    // (made on first use; that controller should exist by then).
    static SyncButtonController& sharedObject();
    // Forgets the shared button (tests, as a new process): the next
    // sharedObject() makes a new one.
    static void resetSharedObject();

    ~SyncButtonController() override;

    // 1: "Sync", enabled unless a sync runs or the wait is not over (then
    // "Syncing" or "Wait", disabled); 2: "Syncing"; 3: "Wait" (both disabled).
    void setSyncButtonTitleForState(std::int32_t state);
    // The end of the wait: back to state 1.
    void enableSyncButton();
    // In state 1: asks the sync coordinator for a full sync.
    void tabButtonAction() override;
    void syncStartedNotification();
    void syncDoneNotification();
    // The current state applied again (in the current language).
    void updateButtonText();

    std::int32_t buttonState() const { return buttonState_; }
    bool waiting() const { return waiting_; }
    bool syncing() const { return syncing_; }

protected:
    SyncButtonController();
    // The full sync the button asks for.
    virtual void requestFullSync();

private:
    std::int32_t buttonState_ = kStateSync;
    bool waiting_ = false;
    bool syncing_ = false;
    platform::TimerRef waitTimer_;
};
