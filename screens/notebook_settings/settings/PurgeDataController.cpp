#include "screens/notebook_settings/settings/PurgeDataController.hpp"

#include "screens/notebook_settings/settings/SettingsPage.hpp"

std::shared_ptr<PurgeDataController> PurgeDataController::purgeDataController() {
    auto page = SettingsPage::make<PurgeDataController>("Purge Data");
    page->setIdentifier("PurgeData");
    return page;
}
