#include "screens/notebook_settings/settings/SettingsPage.hpp"

#include "app/PZPlinkoraSingleton.hpp"
#include "screens/notebook_settings/MasterSettingsViewController.hpp"
#include "ui/PZStyle.hpp"

namespace SettingsPage {

std::shared_ptr<platform::NavigationController> settingsStack() {
    return PZPlinkoraSingleton::sharedPZPlinkora().settingsNavigationController();
}

void display(std::shared_ptr<platform::ViewController> screen, bool animated) {
    if (!screen) return;
    if (PZStyle::isTablet()) {
        if (auto master = PZPlinkoraSingleton::sharedPZPlinkora().masterSettingsViewController()) {
            master->displayDetail(std::move(screen));
            return;
        }
    }
    if (auto stack = settingsStack())
        stack->pushViewController(std::move(screen),
                                  animated && AppState::sharedAppState().shouldAnimateControllerPushes());
}

void clearDetail() {
    if (!PZStyle::isTablet()) return;
    if (auto master = PZPlinkoraSingleton::sharedPZPlinkora().masterSettingsViewController()) master->displayDetail(nullptr);
}

platform::ViewController* currentDetail() {
    auto master = PZPlinkoraSingleton::sharedPZPlinkora().masterSettingsViewController();
    return master ? master->currentDetailViewController() : nullptr;
}

std::shared_ptr<platform::View> makeRootView() {
    auto root = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 416));
    root->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    return root;
}

}  // namespace SettingsPage
