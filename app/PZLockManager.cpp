#include "app/PZLockManager.hpp"

#include "app/PZPrefs.hpp"
#include "platform/Clock.hpp"

PZLockManager& PZLockManager::sharedLockManager() {
    static PZLockManager* shared = new PZLockManager();   // never destroyed
    return *shared;
}

void PZLockManager::updateForAppExiting() {
    if (!appIsLocked()) PZPrefs::setLastSuccessfulAuthentication(platform::Date{platform::Clock::shared().now()});
}
