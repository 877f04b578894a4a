#pragma once
// The passcode lock, as far as the coordinator's clean-up needs it: whether
// an unlock request that cannot be cancelled is outstanding, and the moment
// the passcode's time-out counts from. (The covering, the unlock requests and
// the passcode screens come with the passcode lock.) Main thread only.

#include <atomic>

class PZLockManager {
public:
    // Created on first use, never destroyed.
    static PZLockManager& sharedLockManager();
    PZLockManager(const PZLockManager&) = delete;
    PZLockManager& operator=(const PZLockManager&) = delete;

    // A passcode request that cannot be cancelled is outstanding.
    bool appIsLocked() const { return appIsLocked_.load(); }
    void setAppIsLocked(bool v) { appIsLocked_.store(v); }
    // Leaving the application unlocked: the time-out counts from now.
    void updateForAppExiting();

private:
    PZLockManager() = default;
    std::atomic<bool> appIsLocked_{false};
};
