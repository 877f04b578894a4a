#pragma once
// The settings page "Alarms": how task alarms are delivered (off, by the
// device's local notifications, or pushed by the service; the rows offered
// follow the login and whether the device can schedule notifications) and
// which sound they play (the sound catalogue). A choice is stored at once; a
// sound chosen plays once. Leaving the page while logged in asks the sync
// to register the device again with the choices. Main thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "screens/notebook_settings/settings/SettingsPage.hpp"
#include "services/PZSoundManager.hpp"
#include "ui/PZTableViewController.hpp"

class Sounds : public PZTableViewController, public PZTableViewControllerDelegate, public SettingsPageState {
public:
    // Delivery rows (group 0); sound rows carry 100 and above.
    enum RowID : std::int32_t {
        kAlarmsOff = 1,
        kAlarmsOn = 2,
        kAlarmsFromDevice = 3,
        kAlarmsFromWebsite = 4,
        kAlarmsFromWebsiteToo = 5,
        kFirstSound = 100,
    };

    Sounds(std::string nibName, std::string title, Groups groups);
    static std::shared_ptr<Sounds> soundsSettingsController();
    // The delivery group (when offered) and the sound group, each with its choice checked.
    static Groups groupList();

    // The catalogue's sounds (retained).
    const std::vector<std::shared_ptr<PZSound>>& sounds() const { return sounds_; }
    void setSounds(std::vector<std::shared_ptr<PZSound>> v) { sounds_ = std::move(v); }

    bool respondsTo(Operation op) const override;
    void pzTableViewControllerWillAppear(PZTableViewController& screen) override;
    void pzTableViewControllerDidAppear(PZTableViewController& screen) override;
    float pzTableViewControllerHeightForRowAtIndexPath(PZTableViewController& screen, platform::IndexPath path) override;
    bool pzTableViewControllerDidSelectRowWithData(PZTableViewController& screen, PZTableDataRow& row,
                                                   bool willDismiss) override;
    void pzTableViewControllerDidDisappear(PZTableViewController& screen, bool exiting) override;

private:
    std::vector<std::shared_ptr<PZSound>> sounds_;
};
