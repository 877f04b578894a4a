#include "screens/notebook_settings/settings/RemindersViewController.hpp"

#include "screens/notebook_settings/settings/SettingsPage.hpp"

std::shared_ptr<RemindersViewController> RemindersViewController::remindersViewController() {
    auto page = SettingsPage::make<RemindersViewController>("Reminders Syncing");
    page->setIdentifier("Reminders");
    return page;
}
