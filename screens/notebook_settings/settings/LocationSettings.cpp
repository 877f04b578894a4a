#include "screens/notebook_settings/settings/LocationSettings.hpp"

#include "screens/notebook_settings/settings/SettingsPage.hpp"

std::shared_ptr<LocationSettings> LocationSettings::locationAlarmsSettingsController() {
    auto page = SettingsPage::make<LocationSettings>("Location Alarms");
    page->setIdentifier("LocationAlarms");
    return page;
}
