#include "screens/notebook_settings/settings/GroupSettings.hpp"

#include "screens/notebook_settings/settings/SettingsPage.hpp"

std::shared_ptr<GroupSettings> GroupSettings::groupControllerForFieldType(std::int32_t fieldType) {
    const char* title = fieldType == 1 ? "Folders" : fieldType == 2 ? "Contexts" : fieldType == 3 ? "Goals" : "Locations";
    auto page = SettingsPage::make<GroupSettings>(title);
    page->fieldType_ = fieldType;
    page->setIdentifier(title);
    return page;
}
