#include "screens/notebook_settings/settings/Documentation.hpp"

#include "screens/notebook_settings/settings/SettingsPage.hpp"

std::shared_ptr<Documentation> Documentation::documentationController() {
    auto page = SettingsPage::make<Documentation>("Documentation / Help");
    page->setIdentifier("Documentation");
    return page;
}
