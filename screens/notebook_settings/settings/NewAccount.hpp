#pragma once
// The create-account screen: e-mail address, password and its confirmation.
// The tests, first failing one wins: an e-mail of 6 characters or more, a
// password of 6 or more, the confirmation equal to it, the service client
// free and the service reachable, then the service creating the account.
// On success the login is stored, the sync stamps zeroed and the device's
// records unlinked from any earlier account (a new account holds none of
// them: they go to it as additions); the success alert's end asks for a
// sync and leaves (on a tablet the account-login screen takes the pane).
// A failed creation stores nothing. The service's answer is waited for off
// the main thread, the screen held meanwhile by "Creating account..."
// (AccountPage::requestInBackground). Main thread only.

#include <memory>
#include <string>

#include "screens/notebook_settings/settings/AccountPage.hpp"

class NewAccount : public AccountPage {
public:
    explicit NewAccount(const std::string& nibName);

    // Built from "NewAccount" ("NewAccount_iPad" on a tablet): the tablet's
    // settings detail pane, else pushed, animated, on the settings stack.
    static std::shared_ptr<NewAccount> displayNewAccount();

    const std::shared_ptr<platform::TextField>& email() const { return email_; }
    const std::shared_ptr<platform::TextField>& password() const { return password_; }
    const std::shared_ptr<platform::TextField>& password2() const { return password2_; }
    const std::shared_ptr<platform::Button>& createButton() const { return createButton_; }

    void loginButtonPressed() override;
    void alertViewDidDismissWithButtonIndex(platform::AlertView& alert, int buttonIndex) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

protected:
    void loadView() override;

private:
    // The creation's answer, on the main thread: the alert, and with an
    // account the login stored (and saved before the alert shows); `before`
    // the login as it was (put back when the records cannot be unlinked).
    void creationAnswered(bool created, const std::string& email, const std::string& password,
                          const StoredLogin& before);

    std::shared_ptr<platform::TextField> email_, password_, password2_;
    std::shared_ptr<platform::Label> emailLabel_, pass1Label_, pass2Label_;
    std::shared_ptr<platform::Button> createButton_;
};
