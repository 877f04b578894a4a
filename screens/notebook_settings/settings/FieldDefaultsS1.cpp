#include "screens/notebook_settings/settings/FieldDefaultsS1.hpp"

#include "screens/notebook_settings/settings/SettingsPage.hpp"

std::shared_ptr<FieldDefaultsS1> FieldDefaultsS1::fieldDefaultController() {
    auto page = SettingsPage::make<FieldDefaultsS1>("Fields & Defaults");
    page->setIdentifier("FieldDefaults");
    return page;
}
