#pragma once
// The page that empties the general log (the location log), reached from
// "Location Alarms": its interface file "ClearLogFile" says what clearing
// does, "Clear Log" empties the log and leaves, "Cancel" leaves it as it is.
// The error log and the network log are not touched. Main thread only.

#include <memory>
#include <string>

#include "screens/notebook_settings/settings/ConfirmationPage.hpp"

class ClearLogFile : public ConfirmationPage {
public:
    static constexpr const char* kInterfaceFile = "ClearLogFile";

    explicit ClearLogFile(const std::string& nibName);
    // A new page from the interface file "ClearLogFile", titled "Clear Log File".
    static std::shared_ptr<ClearLogFile> clearLogFile();

    // Leaves the page (popped, animated; on a tablet cleared from the detail pane).
    void cancelClear();
    // Empties the general log (no header is written), then leaves the page.
    void emptyLogFile();

protected:
    void confirmed() override { emptyLogFile(); }
    void cancelled() override { cancelClear(); }
};
