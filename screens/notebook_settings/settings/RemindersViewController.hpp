#pragma once
// The settings page "Reminders Syncing": whether the items of the device's
// reminders store are imported as tasks ("Off" / "On"), and whether an
// imported reminder is deleted from the store ("Delete After Import", the
// "On" row's switch, enabled only while import is on and keeping its stored
// state while off). Leaving the page after turning import on starts one
// import. Main thread only.

#include <cstdint>
#include <memory>

#include "screens/notebook_settings/settings/SettingsPage.hpp"
#include "ui/PZTableViewController.hpp"

class RemindersViewController : public PZTableViewController,
                                public PZTableViewControllerDelegate,
                                public SettingsPageState {
public:
    enum RowID : std::int32_t { kOff = 0, kOn = 1 };

    RemindersViewController(std::string nibName, std::string title, Groups groups);
    static std::shared_ptr<RemindersViewController> remindersViewController();
    static Groups groupList();

    // The import choice when the page last appeared.
    long startingReminderType() const { return startingReminderType_; }

    bool respondsTo(Operation op) const override;
    void pzTableViewControllerWillAppear(PZTableViewController& screen) override;
    void pzTableViewControllerWillDisappear(PZTableViewController& screen, bool exiting) override;
    float pzTableViewControllerHeightForRowAtIndexPath(PZTableViewController& screen, platform::IndexPath path) override;
    bool pzTableViewControllerDidSelectRowWithData(PZTableViewController& screen, PZTableDataRow& row,
                                                   bool willDismiss) override;
    void pzTableViewControllerSwitchValueChangedForRowWithData(PZTableViewController& screen,
                                                               PZTableDataRow& row) override;
    void pzTableViewControllerConfigureCell(PZTableViewController& screen, PZTableDataRow& row,
                                            PZTableViewCell* cell) override;

private:
    long startingReminderType_ = 0;
};
