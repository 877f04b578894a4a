#pragma once
// What the two account screens share (creating an account, logging in): a
// form of labelled text fields and buttons in a scroll view on a phone, the
// return key ending a field's editing, the alerts they show (failures with
// "OK" and no delegate; the success alert kept until it goes), the account
// preferences they reset, and leaving the screen. Passwords are typed into
// secure fields and never shown. A screen that goes forgets itself as the
// delegate of its alerts. Main thread only, except the service request,
// which runs on a worker while the main thread goes on (requestInBackground).

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/AlertView.hpp"
#include "platform/Control.hpp"
#include "platform/Error.hpp"
#include "platform/Label.hpp"
#include "platform/ScrollView.hpp"
#include "platform/TextField.hpp"
#include "platform/Value.hpp"
#include "store/AccountLink.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"

class AccountPage : public PZNavigationBarTitleCustomViewController,
                    public platform::TextFieldDelegate,
                    public platform::AlertViewDelegate {
public:
    explicit AccountPage(const std::string& nibName, double phoneContentHeight);
    ~AccountPage() override;

    const std::shared_ptr<platform::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<platform::Label>& infoLabel() const { return infoLabel_; }
    // The success alert while it shows.
    const std::shared_ptr<platform::AlertView>& alertView() const { return alertView_; }

    // Phone: the scroll view takes the view's frame, its content the view's
    // width by the form's height. Nothing on a tablet.
    void layoutView();
    bool textFieldShouldReturn(platform::TextField& field) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;

    // The buttons' actions (each screen its own).
    virtual void loginButtonPressed() {}
    virtual void clearButtonPressed() {}
    virtual void iphoneToWebButtonPressed() {}
    virtual void webToiPhoneButtonPressed() {}

    // Service stamps of every kind back to 0: the next sync fetches everything.
    static void zeroSyncStamps();
    // The device's records belong to no account: every server id cleared (the
    // records dirty, so they go to the next account as additions) and the
    // queued remote deletions, which name the old account's records, dropped,
    // and so are the adds left unanswered and the purged tasks remembered;
    // the database notes that its records are no account's, in the same
    // transaction (AccountLink::relink): false, with `reason`, when it was
    // not done, and then nothing was.
    static bool unlinkRecords(platform::Error& reason);
    // The account whose numbers the records hold, as the database says (for
    // the login the settings name now: see AccountLink::current).
    static AccountLink recordsAccount();
    // Runs the store's resets of `work` (each answering whether it was done)
    // as one step, kept whole or not at all: one transaction that takes the
    // database's write lock as it starts, so that another program holding
    // the file keeps the screen for one bounded wait (not one per record or
    // table), after which nothing has changed. False when it was not done;
    // `reason` then says why, as the store reported it.
    static bool inOneStep(const std::function<bool()>& work, platform::Error& reason);
    // The login the preferences hold (e-mail, password, user id, session
    // key and when it expires, the last sync) and the account's settings
    // that the account steps change (the sync stamps and switches, the
    // account's options), put back as they were when a step could not be
    // made whole.
    class StoredLogin {
    public:
        StoredLogin();
        // In memory; the secrets in the secret store (one that cannot be
        // written back stays as the step left it: the caller said why).
        void restore() const;
        // Then the settings written again at once, for a step that had
        // already written its own (a failure there is the autosave's to try
        // again).
        void restoreAndSave() const;

    private:
        std::optional<std::string> password_, key_;
        std::vector<std::pair<std::string, platform::Value>> settings_;   // a null value: none was stored
    };
    // The secrets of a login the service accepted, written before anything
    // else of it is kept: no session key (the one kept was the login's
    // before), then the password (PrefsSecrets). False, with `reason`, when
    // the secret store could not take them: the caller then puts the login
    // back as it was (StoredLogin::restore), so that the settings' autosave
    // never writes an e-mail and user id whose password this device does
    // not hold. The settings follow with PrefsAutosave::saveNow.
    static bool storeLoginSecrets(const std::string& password, platform::Error& reason);
    // Characters as the platform counts them (UTF-16 units).
    static long length(const std::string& text);
    // A login or an account creation waits for the service now.
    static bool requestWaiting();

protected:
    void loadView() override;
    // A labelled row of the form; `secure` fields hide what is typed.
    std::shared_ptr<platform::TextField> addField(std::shared_ptr<platform::Label>& label, const std::string& labelText,
                                                  bool secure);
    std::shared_ptr<platform::Button> addButton(const std::string& title, void (AccountPage::*action)());
    // A failure: title and message with "OK", no delegate; the message is
    // followed, on its next line, by the store's reason when one is given.
    static void showFailure(const std::string& title, const std::string& message, const platform::Error& reason = {});
    // The service client taken (a sync runs) or the service out of reach:
    // said ("Network Unavailable") and true. Asked before a login or an
    // account creation stores anything, so that a refused one changes nothing.
    static bool serviceUnavailable();
    // "Network Unavailable": a sync runs; wait for it to finish.
    static void showSyncUnderWay();
    // A request to the service that failed: the message when the service
    // answered (and refused), else what kept it from answering (the
    // connection, its certificate, an unreadable reply).
    static void showServiceFailure(const std::string& title, const std::string& message);
    // The success alert, with this screen as delegate, kept in alertView.
    // Shown as a request's answer (in `answered`), the request counts as done
    // only once this alert has been drawn (ButtonSheet::wasDrawn).
    void showSuccess(const std::string& message);
    void forgetSuccessAlert() { alertView_.reset(); }
    // The screen goes: popped from its stack, or on a tablet taken out of the detail pane.
    void leave();
    // The service request of a login or an account creation (`request`,
    // answering whether it succeeded), on the worker "com.plinkora.account":
    // the main thread never waits for the service. Meanwhile an alert with no
    // button titled `waiting` ("Logging in...") holds the screen, so what is
    // typed is refused with its title and what can be done (wait or quit).
    // Once the service has answered (or the request failed, up to its time
    // limit), the alert goes and `answered` runs on the main thread with the
    // result. When the application goes away meanwhile, the request is
    // stopped with it (the clean-up's cancel of the service client, the
    // workers' stop at the end), `answered` never runs, and `abandoned`
    // runs instead, before the process ends (on the worker, or on the main
    // thread when the answer had come and was not yet taken): what the
    // request stored (a user id) is taken back and saved, so the next
    // launch finds the login not done rather than half done. So it is too
    // when the answer said Success (showSuccess) and that alert, still up,
    // has not been drawn: the screen still said what it waited for. One at a time.
    void requestInBackground(const std::string& waiting, std::function<bool()> request,
                             std::function<void(bool)> answered, std::function<void()> abandoned);
    void resignFields();
    std::vector<std::shared_ptr<platform::TextField>> fields_;

private:
    double phoneContentHeight_;
    double nextY_ = 0;
    std::shared_ptr<platform::ScrollView> scrollView_;
    std::shared_ptr<platform::Label> infoLabel_;
    std::shared_ptr<platform::AlertView> alertView_;
};
