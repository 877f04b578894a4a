#include "screens/notebook_settings/settings/NewAccount.hpp"

#include "platform/NotificationCenter.hpp"
#include "screens/notebook_settings/settings/OnlineCredentials.hpp"
#include "screens/notebook_settings/settings/SettingsPage.hpp"
#include "shell/PZDevice.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "shell/PrefsAutosave.hpp"
#include "store/AccountLink.hpp"
#include "store/Tag.hpp"
#include "sync/Network.hpp"
#include "sync/SyncBarController.hpp"
#include "ui/PZStyle.hpp"

NewAccount::NewAccount(const std::string& nibName) : AccountPage(nibName, PZDevice::screenLongSideDimension()) {}

std::shared_ptr<NewAccount> NewAccount::displayNewAccount() {
    auto screen = std::make_shared<NewAccount>(PZStyle::isTablet() ? "NewAccount_iPad" : "NewAccount");
    SettingsPage::display(screen, true);
    return screen;
}

void NewAccount::loadView() {
    AccountPage::loadView();
    email_ = addField(emailLabel_, "Your Email Address", false);
    password_ = addField(pass1Label_, "Password", true);
    password2_ = addField(pass2Label_, "Password Confirmation", true);
    createButton_ = addButton("Create Account", &AccountPage::loginButtonPressed);
}

void NewAccount::viewDidLoad() {
    AccountPage::viewDidLoad();
    setTitle(PZLocalization::localizedString("Create Account"));
    resignFields();
    infoLabel()->setText(PZLocalization::localizedString(
        "This will create a new account at Plinkora.  Be sure to visit our website to manage your to-do list in more "
        "detail."));
}

void NewAccount::viewWillAppear(bool animated) {
    AccountPage::viewWillAppear(animated);
    layoutView();
}

void NewAccount::loginButtonPressed() {
    const std::string email = email_->text();
    const std::string password = password_->text();
    const std::string confirmation = password2_->text();
    resignFields();
    if (length(email) <= 5) return showFailure("Invalid Email", "Please enter a valid email address.");
    if (length(password) <= 5)
        return showFailure("Password Too Short", "Please enter a password of at least 6 characters.");
    if (password != confirmation)
        return showFailure("Passwords Didn't Match", "Your passwords didn't match. Please try again.");
    if (serviceUnavailable()) return;
    auto before = std::make_shared<const StoredLogin>();   // the creation stores the new account's user id
    auto self = std::static_pointer_cast<NewAccount>(sharedController());
    // A sync that took the service client before the creation did refuses
    // it: said as above, not as an address already registered.
    auto refused = std::make_shared<bool>(false);
    requestInBackground(
        "Creating account...",
        [email, password, refused] {
            return Network::sharedNetwork().createNewAccount(email, password, refused.get());
        },
        [self, email, password, before, refused](bool created) {
            if (*refused) return showSyncUnderWay();
            self->creationAnswered(created, email, password, *before);
        },
        // Not stored: the login as it was (nothing to write when the
        // creation stored no user id).
        [before, useridBefore = PZPrefs::loginUserid()] {
            if (PZPrefs::loginUserid() == useridBefore) return;
            before->restore();
            PZPrefs::save();
        });
}

void NewAccount::creationAnswered(bool created, const std::string& email, const std::string& password,
                                  const StoredLogin& before) {
    if (!created)
        return showServiceFailure("Account Creation Failed", "The email address you entered is already registered.");
    // Kept whole or not at all, in this order: its password (a login whose
    // password this device cannot keep would name an account with no
    // password at the next launch), then the settings file, and only once
    // the file names the new account are the records unlinked from any
    // earlier one (records unlinked while the file still named that one
    // would go to it again as new). A step not done puts back what came
    // before it.
    if (platform::Error reason; !storeLoginSecrets(password, reason)) {
        before.restore();
        return showFailure("Login Not Saved",
                           "Your Plinkora account has been created, but its password could not be saved on this "
                           "device, so its login was not kept here. Once the problem below is solved, please enter "
                           "it under Enter Account Login.",
                           reason);
    }
    PZPrefs::setLoginEmail(email);
    zeroSyncStamps();
    PZPrefs::lastSyncRemove();
    PZPrefs::setShouldSyncTimezone(true);
    // What the alert says is stored is on disk before it shows.
    if (platform::Error reason; !PrefsAutosave::saveNow(reason)) {
        before.restore();
        return showFailure("Login Not Saved",
                           "Your Plinkora account has been created, but the settings could not be written on this "
                           "device, so its login was not kept here. Once the problem below is solved, please enter "
                           "it under Enter Account Login.",
                           reason);
    }
    // The records go to the new account as additions: while they cannot be
    // unlinked from any earlier one (and noted as this account's), its
    // login is not stored.
    if (platform::Error reason;
        !AccountLink::relink(AccountLink::account(PZPrefs::loginUserid().value_or(""), email), true, reason)) {
        before.restoreAndSave();
        return showFailure("Login Not Saved",
                           "Your Plinkora account has been created, but the tasks on this device could not be unlinked "
                           "from any earlier account, so its login was not saved here. Please enter it under Enter "
                           "Account Login.",
                           reason);
    }
    showSuccess("Your Plinkora account has been created and your tasks will begin syncing.");
}

void NewAccount::alertViewDidDismissWithButtonIndex(platform::AlertView& alert, int) {
    if (&alert != alertView().get()) return;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(NotificationSyncNow, this);
    center.post(NotificationSettingsChanged, this);
    forgetSuccessAlert();
    if (PZStyle::isTablet())
        SettingsPage::display(std::make_shared<OnlineCredentials>("OnlineCredentials_iPad"));
    else
        leave();
}
