#include "screens/notebook_settings/settings/AboutController.hpp"

#include "screens/notebook_settings/settings/SettingsPage.hpp"

std::shared_ptr<AboutController> AboutController::aboutController() {
    auto page = SettingsPage::make<AboutController>("About");
    page->setIdentifier("About");
    return page;
}
