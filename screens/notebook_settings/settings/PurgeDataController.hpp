#pragma once
// The settings page "Purge Data": deletes stored data from this device only
// (nothing is queued for deletion on the service): the tasks completed more
// than 30 days ago, all completed tasks, or everything. Three switches choose;
// the widest one that is on runs (all, then completed, then old) after a
// confirmation. The purge first cancels a running sync and runs once it has
// ended (SyncBarController::cancelSyncThen: an add on its way is waited for
// off the main thread, which goes on meanwhile), so no sync writes records
// or stamps between the deletes and the reset. From the confirmation to the
// purge's report an alert with no button ("Deleting your data...") holds the
// screen, and the outside events that would make or change a record are
// held (HeldEvents) and handled after the report, in the order they came:
// the purge deletes what was stored when it was confirmed, nothing made or
// changed after, and a confirmation runs one purge. While a user is
// logged in, the purges of completed tasks keep those whose changes (their
// completion) may not have reached the service yet, and the report says
// how many; the next purge after a sync deletes them. A purge still
// waiting when the application goes away runs as the sync is stopped then;
// one that was neither done nor reported is said at the next launch.
// The deletes are one write: another program's write is waited for once
// (the database's busy time), and a purge refused then deletes nothing.
// Every delete answers whether it succeeded: a failure is reported by an
// alert that names what was not deleted and the store's reason (never
// "Success"), and with "delete all" the notifications are cancelled and the
// preferences reset only after every delete succeeded. The page forgets
// itself as its confirmation's delegate when it goes. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/AlertView.hpp"
#include "platform/Control.hpp"
#include "platform/Error.hpp"
#include "platform/Label.hpp"
#include "platform/NavigationController.hpp"
#include "platform/ScrollView.hpp"
#include "screens/notebook_settings/settings/SettingsPage.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"

class PurgeDataController : public PZNavigationBarTitleCustomViewController,
                            public platform::AlertViewDelegate,
                            public SettingsPageState {
public:
    enum class Purge { None, Old, Completed, All };

    explicit PurgeDataController(const std::string& nibName);
    ~PurgeDataController() override;
    // "PurgeData", or "PurgeData_iPad" on a tablet; titled "Purge Data".
    static std::shared_ptr<PurgeDataController> purgeDataController();

    const std::shared_ptr<platform::Switch>& switchOld() const { return switchOld_; }
    const std::shared_ptr<platform::Switch>& switchComp() const { return switchComp_; }
    const std::shared_ptr<platform::Switch>& switchAll() const { return switchAll_; }
    const std::shared_ptr<platform::Label>& labelOld() const { return labelOld_; }
    const std::shared_ptr<platform::Label>& labelComp() const { return labelComp_; }
    const std::shared_ptr<platform::Label>& labelAll() const { return labelAll_; }
    const std::shared_ptr<platform::Label>& labelDescription() const { return labelDescription_; }
    const platform::BarButtonItemRef& purgeButton() const { return purgeButton_; }
    const std::shared_ptr<platform::ScrollView>& scrollView() const { return scrollView_; }

    // The purge the switches choose: the widest one that is on.
    Purge chosenPurge() const;
    // The purge button is enabled exactly while a switch is on.
    void switchToggled();
    // Asks for confirmation of the chosen purge; nothing without one.
    void purgeButtonPushed();
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int buttonIndex) override;

    // A purge confirmed and not yet reported.
    static bool purgeWaiting();
    // At launch: a purge confirmed in an earlier run that was neither done
    // nor reported is said by an alert ("Purge Not Done").
    static void reportPurgeLeftUndone();

    // What a purge did not delete: the names, empty when everything went,
    // and the store's reason; and how many completed tasks it kept because
    // their changes may not have reached the service yet.
    struct Outcome {
        std::vector<std::string> notDeleted;
        platform::Error reason;
        int kept = 0;
    };
    // Runs a purge (no sync may run meanwhile: the confirmation stops it
    // first); the tasks "older than 1 month" are counted from `confirmedAt`
    // (seconds since 1970).
    static Outcome purge(Purge which, std::int64_t confirmedAt);

    // Phone layout (a tablet keeps its own).
    void layoutView();
    static void centerControl(platform::View& control, double x);
    static void sizeControl(platform::View& control, double width);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;

private:
    // The switches off and the button disabled.
    void resetControls(bool animated);
    // After the confirmation: the screen held, the purge run once no sync runs.
    void startPurge(Purge chosen);
    // After a purge: the report, this page gone, the lists at their roots.
    void finishPurge(const Outcome& outcome);

    std::shared_ptr<platform::Switch> switchOld_, switchComp_, switchAll_;
    std::shared_ptr<platform::Label> labelOld_, labelComp_, labelAll_, labelDescription_;
    platform::BarButtonItemRef purgeButton_;
    std::shared_ptr<platform::ScrollView> scrollView_;
    std::shared_ptr<platform::Toolbar> toolbar_;
    std::shared_ptr<platform::AlertView> confirmation_;
};
