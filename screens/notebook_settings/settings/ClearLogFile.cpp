/*
 * Supplies the wording of the log-clearing confirmation and the actions behind its two buttons;
 * the base class builds the view and calls confirmed() or cancelled(), and both paths end by
 * leaving the page.
 */
#include "screens/notebook_settings/settings/ClearLogFile.hpp"

#include "screens/notebook_settings/settings/SettingsPage.hpp"
#include "shell/FileLoggerBase.hpp"
#include "shell/PZLocalization.hpp"

ClearLogFile::ClearLogFile(const std::string& nibName)
    : ConfirmationPage(nibName, "Clearing empties the location log on this device. The error log is kept.",
                       "Clear Log") {
    setTitle(PZLocalization::localizedString("Clear Log File"));
}

std::shared_ptr<ClearLogFile> ClearLogFile::clearLogFile() { return std::make_shared<ClearLogFile>(kInterfaceFile); }

void ClearLogFile::cancelClear() { SettingsPage::leave(*this); }

void ClearLogFile::emptyLogFile() {
    FileLogger::sharedFileLogger().clearLogFile();
    SettingsPage::leave(*this);
}
