/*
 * Passes each rotation stage to the root controllers of the tabs, which it fetches from the shared
 * coordinator for each event instead of storing them. Whether a turn is allowed depends on the
 * selected screen and the rotation lock, and isLandscape_ is updated in the animation stage.
 */
#include "app/MasterTabBarController.hpp"

#include "app/MasterViewController.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "screens/notebook_settings/MasterSettingsViewController.hpp"
#include "shell/PZPrefs.hpp"
#include "sync/SyncBarController.hpp"

bool MasterTabBarController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    // Portrait is accepted before the selected screen or the lock is consulted; other orientations
    // need both to agree.
    if (o == platform::InterfaceOrientation::Portrait) return true;
    if (auto* selected = selectedViewController(); selected && !selected->shouldAutorotateToInterfaceOrientation(o))
        return false;
    return !PZPrefs::lockRotation();
}

std::vector<platform::ViewController*> MasterTabBarController::tabRoots() const {
    PZPlinkoraSingleton& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    std::vector<platform::ViewController*> roots;
    if (platform::Device::isPad()) {
        roots = {coordinator.masterTaskViewController().get(),
                 static_cast<platform::ViewController*>(coordinator.masterSettingsViewController().get()),
                 coordinator.masterNoteBookViewController().get()};
    } else {
        roots = {coordinator.taskNavigationController().get(), coordinator.settingsNavigationController().get(),
                 coordinator.noteBookNavigationController().get()};
    }
    // A root the coordinator does not have is dropped here, so the rotation loops can call through
    // each pointer unchecked.
    std::erase(roots, nullptr);
    return roots;
}

void MasterTabBarController::willRotateToInterfaceOrientation(platform::InterfaceOrientation o, double duration) {
    for (auto* root : tabRoots()) root->willRotateToInterfaceOrientation(o, duration);
}

void MasterTabBarController::willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation o,
                                                                       double duration) {
    // Set before the roots are called, so code they run that asks isLandscape() gets the new
    // value.
    isLandscape_ = platform::isLandscape(o);
    for (auto* root : tabRoots()) root->willAnimateRotationToInterfaceOrientation(o, duration);
    // Done after the roots have handled the turn, so the sync bar is placed in a view they have
    // already had the chance to lay out.
    if (auto* selected = selectedViewController())
        SyncBarController::sharedController().positionSyncBarInView(*selected->view());
}

void MasterTabBarController::didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) {
    for (auto* root : tabRoots()) root->didRotateFromInterfaceOrientation(from);
}
