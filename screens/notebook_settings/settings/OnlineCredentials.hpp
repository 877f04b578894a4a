#pragma once
// The account-login screen ("Account Info"): enter, change or clear the
// stored login, unlink the device's records from the account, and force a
// full push of the device's records or a full pull of the service's.
//
// The password field is secure and never shows the stored password: while
// one is stored it holds a fixed mask (so the account buttons, shown only
// while both fields hold text, follow the stored login), and saving with the
// mask unchanged logs in with the stored password.
//
// Saving another account's e-mail asks first: another, that is, than the
// account whose numbers the records hold, as the database notes it
// (store/AccountLink), whatever e-mail a failed login left in the settings.
// Once a login to another account than the records' succeeded and is on
// disk (before the success alert and any sync) the device's records are
// unlinked as by "Unlink Accounts" (server ids cleared, records dirty, the
// queued remote deletions of the old account dropped), so they go to the
// new account as additions; the same account (the service's user id) keeps
// them. A failed login leaves the records linked, and keeps the e-mail
// typed without a user id, as not logged in. Each account step is done whole or not at all, across
// the settings file, the secret store and the records (AccountPage::
// StoredLogin puts back what a later step could not follow), in an order
// that never leaves the records unlinked while the settings file still
// names their account: a login writes its secrets, then the settings, then
// unlinks; an unlink writes the settings, then removes the secrets, then
// unlinks. The records' part of an unlink and a change of account is one
// step with the database's note of their account (AccountLink::relink), and
// so is that of the forced syncs (AccountPage::inOneStep), which are refused,
// with nothing changed, while a sync runs. When a step cannot be
// done the page says so with the reason. Every answer to one of its alerts posts
// NotificationSettingsChanged. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "screens/notebook_settings/settings/AccountPage.hpp"

class OnlineCredentials : public AccountPage {
public:
    // Which confirmation shows (`alertType`).
    enum AlertType : std::int32_t { kUnlink = 1, kForcePush = 2, kForcePull = 3, kChangeAccount = 4 };
    // What the password field holds while a password is stored.
    static constexpr const char* kPasswordMask = "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2";

    explicit OnlineCredentials(const std::string& nibName);

    // Built from "OnlineCredentials" ("OnlineCredentials_iPad" on a tablet):
    // the tablet's settings detail pane, else pushed, animated, on the settings stack.
    static std::shared_ptr<OnlineCredentials> displayOnlineCredentials();

    const std::shared_ptr<platform::TextField>& email() const { return email_; }
    const std::shared_ptr<platform::TextField>& password() const { return password_; }
    const std::shared_ptr<platform::Button>& loginButton() const { return loginButton_; }
    const std::shared_ptr<platform::Button>& clearButton() const { return clearButton_; }
    const std::shared_ptr<platform::Button>& iphoneToWebButton() const { return iphoneToWebButton_; }
    const std::shared_ptr<platform::Button>& webToiPhoneButton() const { return webToiPhoneButton_; }
    std::int32_t alertType() const { return alertType_; }

    // The e-mail and the password mask from the preferences; the account
    // buttons shown only while both fields hold text.
    void refreshView();
    // Logs in with the e-mail and the password typed (or the stored one),
    // and stores the e-mail: the service's answer is waited for off the main
    // thread, the screen held meanwhile by "Logging in..."
    // (AccountPage::requestInBackground). Refused, with nothing stored,
    // while a sync runs (then the look-up too) or the service cannot be reached.
    void saveLoginEmail();

    void loginButtonPressed() override;
    void clearButtonPressed() override;
    void iphoneToWebButtonPressed() override;
    void webToiPhoneButtonPressed() override;
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int buttonIndex) override;
    void alertViewDidDismissWithButtonIndex(platform::AlertView& alert, int buttonIndex) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;

protected:
    void loadView() override;

private:
    // The password to log in with: the stored one while the field holds the mask.
    std::string typedPassword() const;
    // The earlier login gives way to the e-mail typed: its user id (the
    // look-up's, when given), the key's expiry and the last sync go.
    static void endEarlierLogin(const std::string& email, const std::optional<std::string>& userid = std::nullopt);
    // The login's answer, on the main thread: the alert, and with a login
    // the password and the sync settings stored (and saved before the alert
    // shows); `before` the login as it was before the save (put back when
    // the login cannot be kept whole).
    void loginAnswered(bool loggedIn, const std::string& email, const std::string& password, const StoredLogin& before,
                       const AccountLink& records);
    void confirm(std::int32_t type, const std::string& title, const std::string& message, const std::string& button);
    // The records' part of a forced sync, in one step; when it was not done
    // the page says so ("Sync Not Forced", `failure` and the reason) and false.
    static bool forceInOneStep(const std::function<bool()>& work, const std::string& failure);
    // Forgets the account in the settings file (written at once), then its
    // secrets, then unlinks the records (in one step); when one of them
    // cannot be done the page says so and nothing changes.
    void unlink();
    void setAccountButtonsHidden(bool hidden);

    std::shared_ptr<platform::TextField> email_, password_;
    std::shared_ptr<platform::Label> emailLabel_, passLabel_;
    std::shared_ptr<platform::Button> loginButton_, clearButton_, iphoneToWebButton_, webToiPhoneButton_;
    std::int32_t alertType_ = 0;
};
