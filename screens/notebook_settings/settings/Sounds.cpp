#include "screens/notebook_settings/settings/Sounds.hpp"

#include "screens/notebook_settings/settings/SettingsPage.hpp"

std::shared_ptr<Sounds> Sounds::soundsSettingsController() {
    auto page = SettingsPage::make<Sounds>("Date Alarms");
    page->setIdentifier("Sounds");
    return page;
}
