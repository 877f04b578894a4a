#pragma once
// The settings page "Language": the system's language (the default) or one
// of the supported interface languages, each named in its own language.
// Choosing one stores it ("System Default" removes the stored choice) and
// posts the locale-changed notification, so every screen that follows the
// locale reads its texts again; choosing the stored one again does nothing.
// On a phone the page closes on a choice; on a tablet it retitles itself in
// the new language. Reports are class-level (one delegate object). Main
// thread only.

#include <memory>
#include <string>
#include <vector>

#include "screens/notebook_settings/settings/SettingsPage.hpp"
#include "ui/PZTableViewController.hpp"

class AppLanguage : public PZTableViewController, public SettingsPageState {
public:
    AppLanguage(std::string nibName, std::string title, Groups groups);
    static std::shared_ptr<AppLanguage> appLanguageController();
    // The system-default row, then one row per supported language.
    static Groups groupListForCurrentLocale();
    // The rows' titles in the current language (the system's language name as the locale gives it).
    static std::vector<std::vector<std::string>> titlesForCurrentLocale();
    static PZTableViewControllerDelegate& classDelegate();
    // Checks the stored language's row, else the system-default row (an
    // unsupported stored language checks none).
    void checkStoredLanguage();
};
