#pragma once
// The alert that says a save stored nothing: titled "Not Saved", it says what
// was not saved and the store's reason (a full disk, a database another copy
// of the application holds), with one OK button. The screen that shows it
// keeps what the user typed. Main thread only.

#include <memory>
#include <string>

#include "platform/AlertView.hpp"
#include "platform/Error.hpp"

class SaveFailureAlert {
public:
    SaveFailureAlert() = delete;

    // Shows the alert: `what` (a text to translate, "The note could not be
    // saved.") and, on the next line, the reason when `reason` holds one.
    static std::shared_ptr<platform::AlertView> show(const std::string& what, const platform::Error& reason);
};
