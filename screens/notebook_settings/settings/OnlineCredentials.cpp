#include "screens/notebook_settings/settings/OnlineCredentials.hpp"

#include <utility>

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/NotificationCenter.hpp"
#include "screens/notebook_settings/settings/SettingsPage.hpp"
#include "services/PZLocalNotifications.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "shell/PrefsAutosave.hpp"
#include "store/AccountLink.hpp"
#include "store/Context.hpp"
#include "store/Folder.hpp"
#include "store/Goal.hpp"
#include "store/Location.hpp"
#include "store/Notebook.hpp"
#include "store/Tag.hpp"
#include "store/Task.hpp"
#include "sync/Network.hpp"
#include "sync/SyncBarController.hpp"
#include "ui/PZStyle.hpp"

namespace {
constexpr double kFormHeight = 480;

// The login's settings, in memory (written by the caller, before its
// secrets go: see forgetLoginSecrets).
void forgetLoginSettings() {
    PZPrefs::loginEmailRemove();
    PZPrefs::loginUseridRemove();
    PZPrefs::apiKeyExpiresRemove();
}

// The login's secrets, once the settings file no longer names the login:
// false, with `reason`, while the secret store keeps them. (A process
// ended between the two leaves secrets of no login, which the next launch
// removes: PZPrefs::forgetSecretsOfNoLogin.)
bool forgetLoginSecrets(platform::Error& reason) {
    return PZPrefs::apiKeyRemove(&reason) && PZPrefs::loginPasswordRemove(&reason);
}
}  // namespace

OnlineCredentials::OnlineCredentials(const std::string& nibName) : AccountPage(nibName, kFormHeight) {}

std::shared_ptr<OnlineCredentials> OnlineCredentials::displayOnlineCredentials() {
    auto screen = std::make_shared<OnlineCredentials>(PZStyle::isTablet() ? "OnlineCredentials_iPad" : "OnlineCredentials");
    SettingsPage::display(screen, true);
    return screen;
}

void OnlineCredentials::loadView() {
    AccountPage::loadView();
    email_ = addField(emailLabel_, "Email Login", false);
    password_ = addField(passLabel_, "Password", true);
    loginButton_ = addButton("Save", &AccountPage::loginButtonPressed);
    clearButton_ = addButton("Unlink Accounts", &AccountPage::clearButtonPressed);
    iphoneToWebButton_ = addButton("Force Device -> Plinkora Sync", &AccountPage::iphoneToWebButtonPressed);
    webToiPhoneButton_ = addButton("Force Plinkora -> Device Sync", &AccountPage::webToiPhoneButtonPressed);
}

void OnlineCredentials::viewDidLoad() {
    AccountPage::viewDidLoad();
    setTitle(PZLocalization::localizedString("Account Info"));
    infoLabel()->setText(PZLocalization::localizedString(
        "If you already have an account at Plinkora, please enter your login information here to begin "
        "synchronization."));
}

void OnlineCredentials::viewWillAppear(bool animated) {
    AccountPage::viewWillAppear(animated);
    resignFields();
    refreshView();
    layoutView();
}

void OnlineCredentials::viewDidAppear(bool animated) {
    AccountPage::viewDidAppear(animated);
    refreshView();
}

void OnlineCredentials::refreshView() {
    view();
    email_->setText(PZPrefs::loginEmail().value_or(""));
    const bool stored = !PZPrefs::loginPassword().value_or("").empty();
    password_->setText(stored ? kPasswordMask : "");
    setAccountButtonsHidden(email_->text().empty() || password_->text().empty());
}

void OnlineCredentials::setAccountButtonsHidden(bool hidden) {
    clearButton_->setHidden(hidden);
    iphoneToWebButton_->setHidden(hidden);
    webToiPhoneButton_->setHidden(hidden);
}

std::string OnlineCredentials::typedPassword() const {
    const std::string typed = password_->text();
    if (typed == kPasswordMask) return PZPrefs::loginPassword().value_or("");
    return typed;
}

// ---- saving the login ---------------------------------------------------------------------------------

void OnlineCredentials::loginButtonPressed() {
    const std::string email = email_->text();
    const std::string password = typedPassword();
    resignFields();
    if (length(email) < 2 && length(password) < 2) {
        // Whole or not at all: the settings file first, then the secrets;
        // while either keeps the login, it stays as it was.
        const StoredLogin before;
        platform::Error reason;
        forgetLoginSettings();
        if (!PrefsAutosave::saveNow(reason)) {
            before.restore();
        } else if (!forgetLoginSecrets(reason)) {
            before.restoreAndSave();
        } else {
            leave();
            return;
        }
        showFailure("Login Not Cleared",
                    "Your login could not be removed from this device, so it stays. Once the problem below is "
                    "solved, please clear it again.",
                    reason);
        refreshView();
        return;
    }
    if (length(email) < 2) return showFailure("Email Blank", "You left the email field blank.");
    if (length(password) < 2) return showFailure("Password Blank", "You left the password field blank.");
    // Another account is judged against the account the records' numbers
    // belong to, as the database says, not against an e-mail the settings
    // may hold from a login that failed. Where the database names none (no
    // number, or numbers of an account not known, which the first sync
    // judges by what the account holds): against the e-mail stored, as ever.
    const AccountLink records = recordsAccount();
    const std::string stored = PZPrefs::loginEmail().value_or("");
    const bool another = records.kind == AccountLink::Kind::Account ? email != records.email
                                                                    : email != stored && length(stored) >= 2;
    if (!another) {
        saveLoginEmail();
        return;
    }
    confirm(kChangeAccount, "Confirm Change",
            "It appears that you are trying to sync with a different Plinkora account. If this is a different account, "
            "it will merge those tasks with the ones already in this app. Are you sure you want to do this?",
            "Yes");
}

void OnlineCredentials::saveLoginEmail() {
    const std::string email = email_->text();
    const std::string password = typedPassword();
    // Refused before anything is stored: while a sync runs (which goes on
    // with the login as it was, and so do the later ones) or while the
    // service cannot be reached, the login, its session and the records
    // stay exactly as they were.
    if (serviceUnavailable()) return;
    auto before = std::make_shared<const StoredLogin>();
    // Whose numbers the records hold, read before the login changes the settings.
    const AccountLink records = recordsAccount();
    // The session key was the login's before: it goes, whatever follows
    // (a failed login too), so no key outlives the login it belonged to.
    // While the secret store keeps it, nothing is changed.
    if (platform::Error reason; !PZPrefs::apiKeyRemove(&reason))
        return showFailure("Login Not Saved",
                           "Your login was not saved: the session of your earlier login could not be removed from "
                           "this device. Nothing was changed. Once the problem below is solved, please save it again.",
                           reason);
    // The e-mail and the rest of the earlier login change only once the
    // look-up has the service client: a sync that took it first (between
    // the test above and the look-up) finds the login as it was, and the
    // look-up, refused, changes nothing (a key, taken away, is made again).
    auto refused = std::make_shared<bool>(false);
    auto self = std::static_pointer_cast<OnlineCredentials>(sharedController());
    requestInBackground(
        "Logging in...",
        [email, password, refused] {
            return Network::sharedNetwork().getUserIDFromEmail(email, password, refused.get());
        },
        [self, email, password, before, records, refused](bool loggedIn) {
            if (*refused) return showSyncUnderWay();
            self->loginAnswered(loggedIn, email, password, *before, records);
        },
        // Not done: left as a failed login leaves it (the e-mail typed,
        // without a user id), in the settings file too.
        [email, refused] {
            if (*refused) return;
            endEarlierLogin(email);
            PZPrefs::save();
        });
}

void OnlineCredentials::endEarlierLogin(const std::string& email, const std::optional<std::string>& userid) {
    PZPrefs::setLoginEmail(email);
    if (userid) PZPrefs::setLoginUserid(*userid);
    else PZPrefs::loginUseridRemove();
    PZPrefs::apiKeyExpiresRemove();
    PZPrefs::lastSyncRemove();
}

void OnlineCredentials::loginAnswered(bool loggedIn, const std::string& email, const std::string& password,
                                      const StoredLogin& before, const AccountLink& records) {
    if (!loggedIn) {
        endEarlierLogin(email);
        showServiceFailure("Login Failed", "Please double check your email and password.");
        zeroSyncStamps();
        refreshView();
        return;
    }
    // With the user id the look-up stored.
    endEarlierLogin(email, PZPrefs::loginUserid());
    // Kept whole or not at all, in this order: the password (a login whose
    // password this device cannot keep would name an account with no
    // password at the next launch), then the settings file, and only once
    // the file names the new login are another account's records unlinked
    // (records unlinked while the file still named the old account would
    // go to it again as new at its next sync), the database noting the
    // login's account in the same transaction. A process ended between the
    // file and the records leaves the file naming a login whose account the
    // records are not: the next launch unlinks them then (AccountLink::settle).
    // A step not done puts back what came before it; the fields keep what
    // was typed, for another Save. Another account is told by the service's
    // user id: the same account under another e-mail keeps its numbers.
    const std::string userid = PZPrefs::loginUserid().value_or("");
    const AccountLink linked = AccountLink::account(userid, email);
    const bool unlink = records.kind == AccountLink::Kind::Account && !records.isAccount(userid);
    // Numbers of an account not known stay so: the sync this login starts
    // judges them against what its account holds (AccountLink::judge).
    const bool relink = records.kind != AccountLink::Kind::Unknown && !records.sameAs(linked);
    platform::Error reason;
    if (!storeLoginSecrets(password, reason)) {
        before.restore();
        showFailure("Login Not Saved",
                    "Your login was not saved: your password could not be stored on this device, so the login you "
                    "entered was not kept. Once the problem below is solved, please save it again.",
                    reason);
        return;
    }
    PZPrefs::setShouldSyncTimezone(true);
    PZPrefs::setSyncOnEditType(false);
    PZPrefs::setStartupSyncType(0);
    zeroSyncStamps();
    // What the alert calls saved is on disk before it shows.
    if (!PrefsAutosave::saveNow(reason)) {
        before.restore();
        showFailure("Login Not Saved",
                    "Your login was not saved: the settings could not be written on this device, so the login you "
                    "entered was not kept. Once the problem below is solved, please save it again.",
                    reason);
        return;
    }
    if (relink && !AccountLink::relink(linked, unlink, reason)) {
        // The records were the other account's, to go to this one as
        // additions. Not unlinked, they stay the other account's, and so
        // does the login (what was stored above put back) and its stamps.
        before.restoreAndSave();
        if (unlink)
            showFailure("Login Not Changed",
                        "The tasks on this device could not be unlinked from the other Plinkora account, so your "
                        "login was not changed.",
                        reason);
        else
            showFailure("Login Not Saved",
                        "Your login was not saved: this device could not note that its tasks are now this "
                        "account's. Once the problem below is solved, please save it again.",
                        reason);
        refreshView();
        return;
    }
    showSuccess("Your login information has been saved and your tasks are being synchronized.");
    refreshView();
}

// ---- confirmations -----------------------------------------------------------------------------------

void OnlineCredentials::confirm(std::int32_t type, const std::string& title, const std::string& message,
                                const std::string& button) {
    alertType_ = type;
    platform::AlertView::create(PZLocalization::localizedString(title), PZLocalization::localizedString(message), this,
                                PZLocalization::localizedString("Cancel"), {PZLocalization::localizedString(button)})
        ->show();
}

void OnlineCredentials::clearButtonPressed() {
    confirm(kUnlink, "Confirm Unlinking",
            "The tasks on this device will be unlinked from the tasks on Plinkora.  If you subsequently sync with the "
            "same account, you could end up with duplicate tasks.  Are you sure you want to do this?",
            "Unlink Them");
}

void OnlineCredentials::iphoneToWebButtonPressed() {
    confirm(kForcePush, "Confirm",
            "All tasks on this device will be slowly forced down to Plinkora, potentionally overwriting change you have "
            "made on the website.  Are you sure you want to do this?",
            "Sync");
}

void OnlineCredentials::webToiPhoneButtonPressed() {
    confirm(kForcePull, "Confirm",
            "All tasks on Plinkora will be slowly forced up to this device, potentionally overwriting change you have "
            "made on this device.  Are you sure you want to do this?",
            "Sync");
}

void OnlineCredentials::alertViewClickedButtonAtIndex(platform::AlertView& alert, int buttonIndex) {
    auto& center = platform::NotificationCenter::defaultCenter();
    // A forced sync asked for while a sync runs would mark the records and
    // zero the stamps for a sync that is not started then (the one under
    // way stores its own stamps over them): refused before anything changes.
    const bool forced = alertType_ == kForcePush || alertType_ == kForcePull;
    if (buttonIndex == 1 && &alert != alertView().get() && forced && Network::sharedNetwork().usingNetwork()) {
        showSyncUnderWay();
    } else if (buttonIndex == 1 && &alert != alertView().get()) {
        switch (alertType_) {
            case kUnlink: unlink(); break;
            case kForcePush:
                if (!forceInOneStep(
                        [] {
                            return Task::setAllSyncedDirty() && Context::setAllSyncedDirty() &&
                                   Folder::setAllSyncedDirty() && Goal::setAllSyncedDirty() &&
                                   Location::setAllSyncedDirty() && Notebook::setAllSyncedDirty();
                        },
                        "The records on this device could not be marked to be sent to Plinkora again. Nothing was "
                        "changed."))
                    break;
                center.post(NotificationSyncNow, this);
                leave();
                break;
            case kForcePull:
                if (!forceInOneStep(&Task::clearAllDirty,
                                    "The tasks on this device could not be marked to be replaced from Plinkora. "
                                    "Nothing was changed."))
                    break;
                PZPrefs::lastSyncRemove();
                zeroSyncStamps();
                PZPrefs::setLastSyncTime(0);
                center.post(NotificationSyncNow, this);
                leave();
                break;
            case kChangeAccount: saveLoginEmail(); break;
            default: break;
        }
    }
    center.post(NotificationSettingsChanged, this);
}

bool OnlineCredentials::forceInOneStep(const std::function<bool()>& work, const std::string& failure) {
    platform::Error reason;
    if (inOneStep(work, reason)) return true;
    showFailure("Sync Not Forced", failure, reason);
    return false;
}

void OnlineCredentials::unlink() {
    // Called done only once what it removes is removed everywhere it is
    // kept, in an order that a process ended at any point cannot turn into
    // duplicated records: first the settings file (no account named there
    // any more), then the login's secrets, then the records, with the
    // database's note of their account. Records unlinked while the file
    // still named the account would go to it again as new at its next sync.
    // A process ended before the records leaves them the old account's,
    // noted so: a later login to another account unlinks them first, after
    // "Confirm Change", and one to the same account goes on with them. A
    // step not done puts back what came before it, and the page says so.
    // A sync on its way meanwhile stores nothing of what it brings back
    // once the records are unlinked (see AccountLink).
    const StoredLogin before;
    platform::Error reason;
    forgetLoginSettings();
    PZPrefs::lastSyncRemove();
    PZPrefs::usingAlarmsRemove();
    PZPrefs::manualSortingRemove();
    PZPrefs::usingSubtasksRemove();
    zeroSyncStamps();
    PZPrefs::setLastSyncTime(0);
    PZPrefs::setStartupSyncType(1);
    PZPrefs::setSyncOnEditType(true);
    if (!PrefsAutosave::saveNow(reason)) {
        before.restore();
        showFailure("Not Unlinked",
                    "Your settings could not be saved on this device, so your login could not be removed. Nothing "
                    "was changed.",
                    reason);
        return;
    }
    if (!forgetLoginSecrets(reason)) {
        before.restoreAndSave();
        showFailure("Not Unlinked", "Your login could not be removed from this device. Nothing was changed.", reason);
        return;
    }
    if (!unlinkRecords(reason)) {
        before.restoreAndSave();
        showFailure("Not Unlinked", "The tasks on this device could not be unlinked from Plinkora. Nothing was changed.",
                    reason);
        return;
    }
    email_->setText("");
    password_->setText("");
    // Alarms by push need the account: local notifications take over first.
    if (PZPrefs::alertType() == 2) PZLocalNotifications::setAlertType(1);
    PZPlinkoraSingleton::sharedPZPlinkora().unregistrForRemoteNotifications();
    setAccountButtonsHidden(true);
    leave();
}

void OnlineCredentials::alertViewDidDismissWithButtonIndex(platform::AlertView& alert, int) {
    if (&alert != alertView().get()) return;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(NotificationSyncNow, this);
    center.post(NotificationSettingsChanged, this);
    forgetSuccessAlert();
    leave();
}
