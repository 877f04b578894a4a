#include "app/PZPlinkoraSingleton.hpp"

#include "platform/NavigationController.hpp"
#include "sync/SyncBarController.hpp"

PZPlinkoraSingleton& PZPlinkoraSingleton::sharedPZPlinkora() {
    static PZPlinkoraSingleton* shared = new PZPlinkoraSingleton();   // never destroyed
    return *shared;
}

SyncBarController& PZPlinkoraSingleton::syncBarController() { return SyncBarController::sharedController(); }

std::shared_ptr<platform::NavigationController> PZPlinkoraSingleton::settingsNavigationController() const {
    return settingsNavigationController_;
}

void PZPlinkoraSingleton::setSettingsNavigationController(std::shared_ptr<platform::NavigationController> controller) {
    settingsNavigationController_ = std::move(controller);
}
