#pragma once
// A settings page that asks before it acts: its interface file holds a
// message, the confirming button and a "Cancel" button under it. The page
// registers its interface file (once per name) and hands the two buttons to
// confirmed() and cancelled(). The log pages (ClearLogFile, SendLogReport)
// are such pages. Main thread only.

#include <memory>
#include <string>

#include "platform/Control.hpp"
#include "platform/Label.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"

class ConfirmationPage : public PZNavigationBarTitleCustomViewController {
public:
    // The interface file's outlets.
    const std::shared_ptr<platform::Label>& message() const { return message_; }
    const std::shared_ptr<platform::Button>& confirmButton() const { return confirmButton_; }
    const std::shared_ptr<platform::Button>& cancelButton() const { return cancelButton_; }

    // The buttons wired to confirmed() and cancelled().
    void viewDidLoad() override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;

protected:
    // The interface file `nibName` (registered here unless it exists) shows
    // the localized message and the confirming button's localized title.
    ConfirmationPage(const std::string& nibName, const std::string& englishMessage,
                     const std::string& englishConfirm);
    virtual void confirmed() = 0;
    virtual void cancelled() = 0;

private:
    std::shared_ptr<platform::Label> message_;
    std::shared_ptr<platform::Button> confirmButton_, cancelButton_;
};
