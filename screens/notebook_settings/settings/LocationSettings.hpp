#pragma once
// The settings page "Location Alarms": how the device's position is known
// (Auto through the location service, or Manual: a pin on the map), whether
// location alerts are given, their distance and sensitivity (each chosen in
// a list of its own) and the alert sound. Every choice is stored at once;
// the page rebuilds its rows from the preferences each time it is shown.
//
// Choosing Manual opens the map on the manual location (row id -1, kept in
// the preferences) and turns location alerts off; their switch is greyed
// until Auto is chosen again. On a tablet the page follows the manual
// location's address and position while it holds it (one observation, ended
// when the page goes), and the choice lists open in the settings detail
// pane. A last section reaches the logs: the general log and the error log
// in the log viewer, the page that clears the general log and the one that
// mails it. Main thread only.

#include <cstdint>
#include <memory>

#include "screens/editing/EditLocationController.hpp"
#include "screens/notebook_settings/settings/SettingsPage.hpp"
#include "store/DBModelObject.hpp"
#include "store/Location.hpp"
#include "ui/PZTableViewController.hpp"

class LocationSettings : public PZTableViewController,
                         public PZTableViewControllerDelegate,
                         public EditLocationDelegate,
                         public DBModelObjectObserver,
                         public SettingsPageState {
public:
    // The rows, by group id (sound rows have 100 and more).
    enum RowID : std::int32_t {
        kAuto = 10, kManual = 11, kGetAlerts = 20, kAlertDistance = 21, kSensitivity = 22,
        kViewLog = 30, kViewErrorLog = 31, kClearLog = 32, kSendLogReport = 33, kFirstSound = 100,
    };
    // The sections: position, alerts, sounds, logs.
    enum Section : std::size_t { kPositionSection = 0, kAlertSection = 1, kSoundSection = 2, kLogSection = 3 };
    // The error log's name for the log viewer.
    static constexpr const char* kErrorLogName = "plinkora_error";
    // What the tablet's detail pane was last given from here.
    enum SecondaryView : std::int32_t { kNoSecondaryView = 0, kDistanceList = 2, kSensitivityList = 3 };
    static constexpr float kRowHeight = 39;

    LocationSettings(std::string nibName, std::string title, Groups groups);
    ~LocationSettings() override;

    static std::shared_ptr<LocationSettings> locationAlarmsSettingsController();
    // The page's groups from the preferences (and the logs' rows).
    static Groups groupList();
    // The groups as the page shows them: groupList with the Manual row
    // filled from the page's manual location.
    Groups listData();
    // Fills the Manual row: its subtitle is the location's address or
    // coordinates in manual mode, empty in automatic mode.
    static void setManualLocationDataForRow(PZTableDataRow& row, const Location* location);

    // The Alert Distance / Sensitivity row's subtitle from the preference.
    void updateAlertDistance();
    void updateSensitivity();

    const std::shared_ptr<Location>& location() const { return location_; }
    const std::shared_ptr<PZTableViewController>& alertDistanceTable() const { return alertDistanceTable_; }
    const std::shared_ptr<PZTableViewController>& sensitivityTable() const { return sensitivityTable_; }
    std::int32_t currentSecondaryView() const { return currentSecondaryView_; }
    bool inMapView() const { return inMapView_; }
    // The page follows its manual location's changes.
    bool observesLocation() const { return observation_.active(); }

    // --- table delegate (the page's and its two choice lists') --------------------------------
    bool respondsTo(Operation op) const override;
    void pzTableViewControllerWillAppear(PZTableViewController&) override;
    float pzTableViewControllerHeightForRowAtIndexPath(PZTableViewController&, platform::IndexPath) override {
        return kRowHeight;
    }
    bool pzTableViewControllerWillSelectRowWithData(PZTableViewController&, PZTableDataRow& row) override;
    void pzTableViewControllerDidSelectDisclosureRowWithData(PZTableViewController&, PZTableDataRow& row) override;
    bool pzTableViewControllerDidSelectRowWithData(PZTableViewController& screen, PZTableDataRow& row, bool) override;
    void pzTableViewControllerSwitchValueChangedForRowWithData(PZTableViewController&, PZTableDataRow& row) override;
    // The Get Alerts switch is greyed with its row.
    void pzTableViewControllerConfigureCell(PZTableViewController&, PZTableDataRow& row, PZTableViewCell* cell) override;

    // --- the map -------------------------------------------------------------------------------
    void editLocationViewControllerDidAddLocation(EditLocationController& screen,
                                                  const std::shared_ptr<Location>& location) override;
    void editLocationViewControllerDidCancel(EditLocationController& screen) override;

    // The manual location's address or position changed.
    void dbObjectDidChange(DBModelObject& object) override;

private:
    // Takes the stored manual location (or a new one at 0, 0) as the page's,
    // with row id -1 and the localized name "Manual Location".
    void prepareLocation();
    void openMap();
    void showDistanceList();
    void showSensitivityList();
    // The distance or sensitivity list (kDistanceList, kSensitivityList),
    // made on first use, its stored choice checked.
    void showChoices(std::int32_t which);
    // A choice list of the page: one group of rows, no title bar, this page as delegate.
    std::shared_ptr<PZTableViewController> makeChoiceList(const char* title, const char* identifier,
                                                          PZTableDataGroupRef rows);
    // Tablet: in the settings detail pane; phone: pushed.
    void showChoiceList(const std::shared_ptr<PZTableViewController>& list);
    // The row of a group id on the page (null when not shown).
    PZTableDataRowRef row(std::int32_t groupID) const { return pzRowForGroupID(groupID); }
    // Checks Auto or Manual (the other unchecked).
    void checkPositionRow(std::int32_t groupID);
    // Shows the Get Alerts switch on or off and enabled or greyed.
    void setAlertsSwitch(bool on, bool enabled);
    void setManualSubtitle(const std::string& text);
    void redrawRow(std::int32_t groupID);
    void dismissMap(EditLocationController& screen);

    std::shared_ptr<Location> location_;
    std::shared_ptr<PZTableViewController> alertDistanceTable_;
    std::shared_ptr<PZTableViewController> sensitivityTable_;
    std::int32_t currentSecondaryView_ = kNoSecondaryView;
    bool inMapView_ = false;
    // Declared after the location: ended first when the page goes.
    RecordObservation observation_;
    PZCoordinate observedCoordinate_;
};
