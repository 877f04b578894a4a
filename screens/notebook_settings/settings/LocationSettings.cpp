/*
 * Runs the page for location alarms: position automatic or set on a map, the alert switch with its
 * distance and sensitivity, the alert sound, and the logs. The preferences hold the state;
 * groupList builds rows from them, and later choices store a value and then change and redraw
 * single rows in place. The map and the two choice lists are separate screens that report back to
 * this page as their delegate, so the table callbacks first tell by address or identifier which
 * screen is calling. The manual location is one object, kept in location_ from the first
 * appearance on.
 */
#include "screens/notebook_settings/settings/LocationSettings.hpp"

#include "navigation/AppState.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "screens/notebook_settings/MasterSettingsViewController.hpp"
#include "screens/notebook_settings/settings/ClearLogFile.hpp"
#include "screens/notebook_settings/settings/LogViewerController.hpp"
#include "screens/notebook_settings/settings/SendLogReport.hpp"
#include "services/PZLocationManager.hpp"
#include "services/PZSoundManager.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "ui/PZStyle.hpp"
#include "ui/PZTableViewSwitchCell.hpp"

namespace {

// The manual location's row id: -1 (all bits set in the unsigned column type).
constexpr std::uint32_t kManualLocationRowID = 0xFFFFFFFF;
// Row descriptors of the page and of its choice lists.
constexpr std::int32_t kSettingsRowKind = PZItemKindSettingsRow;
constexpr std::int32_t kChoiceRowKind = -2;
constexpr std::int32_t kSwitchCell = 5;

// The page and its two choice lists share one delegate; these names tell them apart in its
// callbacks.
const char* const kPageIdentifier = "Location";
const char* const kDistanceListIdentifier = "InnerRing";
const char* const kSensitivityListIdentifier = "Sensitivity";

// The row id is unsigned, so the sign appears only after the cast: 0xFFFFFFFF becomes -1 and
// counts as manual, while 12 stays 12 and does not.
bool isManualLocation(const Location& location) { return static_cast<std::int32_t>(location.rowid()) < 0; }

PZTableDataRowRef settingsRow(std::int32_t id, const char* title, std::int32_t cellStyle, bool disclosure) {
    auto row = PZTableDataRow::pzTableViewRowForItemDescripter(
        PZItemDescriptor::pzItemDescripterWithTypeGroupID(kSettingsRowKind, id, PZLocalization::localizedString(title)));
    row->setCellStyle(cellStyle);
    row->setDisclosureCell(disclosure);
    return row;
}

// Both texts are read from the preferences at each call, so a new choice has to be stored before a
// row's subtitle is refreshed.
std::string distanceText() { return Location::localizedStringForDistance(PZPrefs::locationInsideRadius()); }
std::string sensitivityText() { return Location::localizedStringForSensitivity(PZPrefs::locationSensitivity()); }

}  // namespace

LocationSettings::LocationSettings(std::string nibName, std::string title, Groups groups)
    : PZTableViewController(std::move(nibName), std::move(title), std::move(groups)),
      SettingsPageState("SettingsLocationAlarms") {}

// The observation ends first, so no change of the location reaches a page that is being torn down.
// The choice lists can outlive the page in the navigation stack or the detail pane and point back
// to it without owning it; the pointer is cleared only where it still names this page.
LocationSettings::~LocationSettings() {
    observation_.reset();
    for (const auto& list : {alertDistanceTable_, sensitivityTable_})
        if (list && list->delegate() == this) list->setDelegate(static_cast<PZTableViewControllerDelegate*>(nullptr));
}

std::shared_ptr<LocationSettings> LocationSettings::locationAlarmsSettingsController() {
    auto page = std::make_shared<LocationSettings>(PZTableViewController::nibNameForStyle(0, false),
                                                   PZLocalization::localizedString("Location Alarms"), groupList());
    page->setDelegate(static_cast<PZTableViewControllerDelegate*>(page.get()));
    LocationSettings* raw = page.get();
    // The constructor needs groups before there is a page, so it gets the static groupList; from
    // here on listData supplies them and can add the location the page holds. The page keeps this
    // callback itself, so a shared pointer in it would keep the page alive for good.
    page->setTableDataSource([raw] { return raw->listData(); });
    page->setIdentifier(kPageIdentifier);
    // The page as a whole shows several checks at once, one for the position and one for the
    // sound; the groups themselves narrow theirs to a single row.
    page->setAllowsMultipleSelections(true);
    page->setAction(ActionStay);
    page->setCellStyle(1);
    return page;
}

// Builds the page from the preferences alone, without a page object. The order of the groups is
// fixed: other methods reach the position group as index 0 and the sounds through kSoundSection.
PZTableViewController::Groups LocationSettings::groupList() {
    const bool automatic = PZPrefs::useLocationManager();
    auto autoRow = settingsRow(kAuto, "Auto", 0, false);
    autoRow->setChecked(automatic);
    auto manualRow = settingsRow(kManual, "Manual", 3, true);
    manualRow->setChecked(!automatic);
    const auto stored = PZPrefs::manualLocation();
    setManualLocationDataForRow(*manualRow, stored.get());
    auto position = PZTableDataGroup::groupWithRowsFromArray({autoRow, manualRow});
    position->setAllowsMultipleSelections(false);

    auto alerts = settingsRow(kGetAlerts, "Get Alerts", 3, false);
    // With a manual position the switch shows off even if alerts are stored as on.
    alerts->itemDescriptor()->setOn(automatic && PZPrefs::shouldGenerateLocationAlerts());
    alerts->setCellType(kSwitchCell);
    // Alerts need the location service: greyed while the position is set by hand.
    alerts->setDisabled(!automatic);
    auto distance = settingsRow(kAlertDistance, "Alert Distance", 1, true);
    distance->setSubtitle(distanceText());
    auto sensitivity = settingsRow(kSensitivity, "Sensitivity", 1, true);
    sensitivity->setSubtitle(sensitivityText());
    auto alertGroup = PZTableDataGroup::groupWithRowsFromArray({alerts, distance, sensitivity});
    alertGroup->setAllowsMultipleSelections(true);

    auto sounds = PZTableDataGroup::groupWithRowsFromArray(PZSoundManager::sharedPZSoundManager().tableRowArray());
    sounds->setAllowsMultipleSelections(false);
    const std::string chosen = PZPrefs::locationAlertSound().value_or("");
    // A row is checked only if it has a file name equal to the stored one. The tests for a
    // descriptor and a name come first because the comparison dereferences both.
    for (const auto& row : sounds->rows())
        row->setChecked(row->itemDescriptor() && row->itemDescriptor()->fileName() &&
                        *row->itemDescriptor()->fileName() == chosen);

    auto logs = PZTableDataGroup::groupWithRowsFromArray(
        {settingsRow(kViewLog, "View Log File", 0, true), settingsRow(kViewErrorLog, "View Error Log", 0, true),
         settingsRow(kClearLog, "Clear Log File", 0, true), settingsRow(kSendLogReport, "Send Log Report", 0, true)});
    return {position, alertGroup, sounds, logs};
}

// Puts the location held by the page over the stored one, so a rebuild shows its present address
// even where that has not been saved.
PZTableViewController::Groups LocationSettings::listData() {
    Groups groups = groupList();
    if (location_ && !groups.empty())
        if (auto manual = groups[0]->rowForGroupID(kManual)) setManualLocationDataForRow(*manual, location_.get());
    return groups;
}

// In automatic mode this only blanks the subtitle and leaves the check as it is. In manual mode it
// also checks the row, and a null or invalid location gives an empty subtitle.
void LocationSettings::setManualLocationDataForRow(PZTableDataRow& row, const Location* location) {
    if (PZPrefs::useLocationManager()) {
        row.setSubtitle("");
        return;
    }
    row.setChecked(true);
    row.setSubtitle(location && location->isValid() ? location->geocodeOrLatLon() : "");
}

// --- appearing ------------------------------------------------------------------------------------

void LocationSettings::prepareLocation() {
    // Runs on later appearances too, but loads only once: the same object has to stay in place
    // because the observation is tied to it. With nothing stored it starts at 0, 0, which openMap
    // takes as no position yet.
    if (!location_) {
        location_ = PZPrefs::manualLocation();
        if (!location_) location_ = std::make_shared<Location>(0.0, 0.0);
        // Marks the object as the manual location; dbObjectDidChange saves only an object that
        // passes isManualLocation.
        location_->setRowid(kManualLocationRowID);
    }
    location_->setName(PZLocalization::localizedString("Manual Location"));
    // The page follows its one manual location, once, while it holds it.
    if (PZStyle::isTablet() && !observation_.active()) {
        observation_ = RecordObservation(location_, this);
        // The starting point for dbObjectDidChange, which saves only when the coordinate differs
        // from the last one seen.
        observedCoordinate_ = location_->coordinate();
    }
}

void LocationSettings::pzTableViewControllerWillAppear(PZTableViewController& screen) {
    // The choice lists have this delegate as well; their appearing must not rebuild the page.
    if (screen.identifier() != kPageIdentifier) return;
    if (inMapView_) {
        if (auto autoRow = row(kAuto); autoRow && autoRow->isChecked() && location_) PZPrefs::setManualLocation(*location_);
    } else {
        prepareLocation();
    }
    // Cleared here so that only the first appearance after the map counts as a return from it.
    inMapView_ = false;
    // Has to come after prepareLocation, since listData reads location_.
    reloadGroupsFromDataDelegate();
    updateAlertDistance();
    updateSensitivity();
}

void LocationSettings::updateAlertDistance() {
    if (auto distance = row(kAlertDistance)) {
        distance->setSubtitle(distanceText());
        redrawRow(kAlertDistance);
    }
}

void LocationSettings::updateSensitivity() {
    if (auto sensitivity = row(kSensitivity)) {
        sensitivity->setSubtitle(sensitivityText());
        redrawRow(kSensitivity);
    }
}

// Works in two steps: the id gives the path within the groups, which is then converted to the
// table's own path. If the row has no path in either, or the table has not loaded, nothing is
// redrawn; the row data keeps the change.
void LocationSettings::redrawRow(std::int32_t groupID) {
    if (!table()) return;
    if (auto path = indexPathForRowWithGroupID(groupID); path && table()->hasLoaded())
        if (auto tablePath = convertToInternalIndexPath(*path))
            table()->reloadRowsAtIndexPaths({*tablePath}, platform::TableViewRowAnimation::None);
}

// --- choices --------------------------------------------------------------------------------------

bool LocationSettings::respondsTo(Operation op) const {
    switch (op) {
        case WillAppear:
        case HeightForRow:
        case WillSelectRow:
        case DidSelectDisclosureRow:
        case DidSelectRow:
        case SwitchValueChanged:
        case ConfigureCell: return true;
        default: return false;
    }
}

// The alerts row cannot be selected, so its setting changes through the switch and not through a
// tap on the row.
bool LocationSettings::pzTableViewControllerWillSelectRowWithData(PZTableViewController&, PZTableDataRow& row) {
    return !(row.itemDescriptor() && row.itemDescriptor()->groupID() == kGetAlerts);
}

void LocationSettings::pzTableViewControllerDidSelectDisclosureRowWithData(PZTableViewController& screen,
                                                                          PZTableDataRow& row) {
    if (&screen != this || !row.itemDescriptor()) return;
    switch (row.itemDescriptor()->groupID()) {
        case kManual: openMap(); break;
        case kAlertDistance: showDistanceList(); break;
        case kSensitivity: showSensitivityList(); break;
        case kViewLog: LogViewerController::displayLogViewerWithFileName(std::nullopt); break;
        case kViewErrorLog: LogViewerController::displayLogViewerWithFileName(kErrorLogName); break;
        case kClearLog: SettingsPage::display(ClearLogFile::clearLogFile(), true); break;
        case kSendLogReport: SettingsPage::display(SendLogReport::sendLogReport(), true); break;
        default: break;
    }
}

bool LocationSettings::pzTableViewControllerDidSelectRowWithData(PZTableViewController& screen, PZTableDataRow& row,
                                                                bool) {
    if (!row.itemDescriptor()) return true;
    const PZItemDescriptor& item = *row.itemDescriptor();
    const bool distance = screen.identifier() == kDistanceListIdentifier;
    if (distance || screen.identifier() == kSensitivityListIdentifier) {
        if (distance) PZPrefs::setLocationInsideRadius(item.distance());
        else PZPrefs::setLocationSensitivity(item.sensitivity());
        // Compares addresses, not ids, because the choice rows all carry group id 0. A choice list
        // has a single group, so index 0 covers all its rows.
        for (const auto& choice : screen.groups()[0]->rows()) choice->setChecked(choice.get() == &row);
        // Refreshes the row on the settings page, not in the list; on a tablet, where the list
        // opens in the detail pane, this keeps the shown value current.
        if (distance) updateAlertDistance();
        else updateSensitivity();
        return true;
    }
    if (&screen != this) return true;
    const std::int32_t id = item.groupID();
    // Only Auto is handled here; the change to a manual position happens in openMap, reached
    // through that row's disclosure.
    if (id == kAuto) {
        checkPositionRow(kAuto);
        // The switch becomes usable again and takes the stored alert choice. After a visit to
        // openMap that choice is off, so going back to Auto does not turn alerts on by itself.
        setAlertsSwitch(PZPrefs::shouldGenerateLocationAlerts(), true);
        PZPrefs::setUseLocationManager(true);
        setManualSubtitle("");
    } else if (id >= kFirstSound && item.fileName()) {
        const std::string fileName = *item.fileName();
        PZPrefs::setLocationAlertSound(fileName);
        // The sound rows are checked by address, so exactly the tapped one ends up checked; the
        // size test covers a page without that section.
        if (groups().size() > kSoundSection)
            for (const auto& sound : groups()[kSoundSection]->rows()) sound->setChecked(sound.get() == &row);
        // Plays the sound as a preview; a name the sound manager does not find stays stored but
        // silent.
        if (auto sound = PZSoundManager::sharedPZSoundManager().soundNamed(fileName)) sound->play();
    }
    return true;
}

void LocationSettings::pzTableViewControllerSwitchValueChangedForRowWithData(PZTableViewController& screen,
                                                                            PZTableDataRow& row) {
    if (&screen != this || !row.itemDescriptor() || row.itemDescriptor()->groupID() != kGetAlerts) return;
    const bool on = row.itemDescriptor()->on();
    // The old value is read before the new one is stored, so the location service is called only
    // on a real change and not when the switch reports the same state again.
    const bool before = PZPrefs::shouldGenerateLocationAlerts();
    PZPrefs::setShouldGenerateLocationAlerts(on);
    if (on != before) PZLocationManager::sharedLocation().enableBackgroundLocationNotifications(on);
}

void LocationSettings::pzTableViewControllerConfigureCell(PZTableViewController& screen, PZTableDataRow& row,
                                                          PZTableViewCell* cell) {
    if (&screen != this || !row.itemDescriptor() || row.itemDescriptor()->groupID() != kGetAlerts) return;
    // Passes the row's disabled state on to the switch control itself. The cast gives null for a
    // null cell or one of another kind, and then nothing is done.
    if (auto* switchCell = dynamic_cast<PZSwitchCellBase*>(cell); switchCell && switchCell->cellSwitch())
        switchCell->cellSwitch()->setEnabled(!row.isDisabled());
}

// Checks one row of the position group and unchecks the others. Both rows are redrawn because one
// may gain the check while the other loses it.
void LocationSettings::checkPositionRow(std::int32_t groupID) {
    if (groups().empty()) return;
    for (const auto& r : groups()[0]->rows())
        r->setChecked(r->itemDescriptor() && r->itemDescriptor()->groupID() == groupID);
    redrawRow(kAuto);
    redrawRow(kManual);
}

// Changes only what the row shows and stores nothing: openMap saves the alert choice itself, and
// the Auto branch passes in the value already stored.
void LocationSettings::setAlertsSwitch(bool on, bool enabled) {
    auto alerts = row(kGetAlerts);
    if (!alerts || !alerts->itemDescriptor()) return;
    alerts->itemDescriptor()->setOn(on);
    alerts->setDisabled(!enabled);
    redrawRow(kGetAlerts);
}

void LocationSettings::setManualSubtitle(const std::string& text) {
    if (auto manual = row(kManual)) {
        manual->setSubtitle(text);
        redrawRow(kManual);
    }
}

// --- the map --------------------------------------------------------------------------------------

void LocationSettings::openMap() {
    auto map = EditLocationController::editLocationController();
    // A latitude of 0 counts as no position yet, as in the 0, 0 location made by prepareLocation,
    // so the map starts with a new pin; otherwise the existing pin is moved.
    map->setMapStyle(!location_ || location_->lat() == 0 ? EditLocationController::kMapStyleNewPin
                                                         : EditLocationController::kMapStyleMovePin);
    // Opening the map is already the change to a manual position. Rows, preferences and location
    // service are all switched before the map shows, and cancelling the map only dismisses it, so
    // the page stays on manual afterwards.
    checkPositionRow(kManual);
    setAlertsSwitch(false, false);
    PZPrefs::setUseLocationManager(false);
    PZPrefs::setShouldGenerateLocationAlerts(false);
    auto& service = PZLocationManager::sharedLocation();
    service.stopMonitoringMovement();
    service.enableBackgroundLocationNotifications(false);
    // The page's own object is handed over, so changes made to it reach dbObjectDidChange while it
    // is observed.
    map->setLocationToEdit(location_);
    map->setDelegate(this);
    // Set before the map is presented, so the next appearance of the page counts as a return and
    // keeps location_ as it is.
    inMapView_ = true;
    // A tablet shows the map over the whole settings container.
    platform::ViewController* presenter = this;
    // Without a settings container the page presents the map itself, as on a phone.
    if (PZStyle::isTablet())
        if (auto* master = PZPlinkoraSingleton::sharedPZPlinkora().masterSettingsViewController().get()) presenter = master;
    presenter->presentModalViewController(map, true);
}

void LocationSettings::dismissMap(EditLocationController& screen) {
    // Holds a reference to the page until the end of the call, so clearing the delegate and
    // dismissing the map cannot destroy it halfway.
    auto keep = sharedController();
    if (screen.delegate() == this) screen.setDelegate(nullptr);
    if (auto* presenter = screen.presentingViewController()) presenter->dismissModalViewControllerAnimated(true);
}

void LocationSettings::editLocationViewControllerDidAddLocation(EditLocationController& screen,
                                                                const std::shared_ptr<Location>&) {
    // The location passed in is not used; the page goes on with the object it gave the map.
    dismissMap(screen);
}

void LocationSettings::editLocationViewControllerDidCancel(EditLocationController& screen) { dismissMap(screen); }

void LocationSettings::dbObjectDidChange(DBModelObject& object) {
    if (!location_ || &object != location_.get()) return;
    // In automatic mode the Manual row has no subtitle, so a late change of the location must not
    // fill it again.
    if (!PZPrefs::useLocationManager())
        setManualSubtitle(location_->isValid() ? location_->geocodeOrLatLon() : std::string());
    const PZCoordinate now = location_->coordinate();
    // Saves on a move, not on every change. If the pin goes from 0, 0 to 48, 11 the location is
    // stored; if its address then changes at the same coordinate, only the subtitle is updated.
    if (!Location::coordinatesAreEqual(now, observedCoordinate_) && isManualLocation(*location_))
        PZPrefs::setManualLocation(*location_);
    observedCoordinate_ = now;
}

// --- the choice lists -------------------------------------------------------------------------------

std::shared_ptr<PZTableViewController> LocationSettings::makeChoiceList(const char* title, const char* identifier,
                                                                        PZTableDataGroupRef rows) {
    rows->setAllowsMultipleSelections(false);
    auto list = PZTableViewController::pzTableViewControllerNoNavbarWithTitle(PZLocalization::localizedString(title),
                                                                             std::move(rows));
    // The list gets a pointer back to the page without owning it, which the page's destructor
    // clears.
    list->setDelegate(static_cast<PZTableViewControllerDelegate*>(this));
    list->setAction(ActionStay);
    list->setAllowsMultipleSelections(false);
    list->setIdentifier(identifier);
    return list;
}

// A tablet shows the list in the settings container's detail pane, a phone pushes it. With no
// container or no navigation stack, nothing is shown.
void LocationSettings::showChoiceList(const std::shared_ptr<PZTableViewController>& list) {
    if (PZStyle::isTablet()) {
        if (auto master = PZPlinkoraSingleton::sharedPZPlinkora().masterSettingsViewController())
            master->displayDetail(list);
    } else if (auto* stack = navigationController()) {
        stack->pushViewController(list, AppState::sharedAppState().shouldAnimateControllerPushes());
    }
}

void LocationSettings::showDistanceList() { showChoices(kDistanceList); }

void LocationSettings::showSensitivityList() { showChoices(kSensitivityList); }

void LocationSettings::showChoices(std::int32_t which) {
    const bool distance = which == kDistanceList;
    // A reference to the member, so that a list made below is kept there and found again at the
    // next call.
    std::shared_ptr<PZTableViewController>& list = distance ? alertDistanceTable_ : sensitivityTable_;
    // On a tablet the list may already be in the detail pane: asked of the
    // pane itself, as it may have shown another page or been cleared since.
    if (PZStyle::isTablet() && currentSecondaryView_ == which && list && SettingsPage::currentDetail() == list.get())
        return;
    const double stored = distance ? PZPrefs::locationInsideRadius() : PZPrefs::locationSensitivity();
    auto rows = std::make_shared<PZTableDataGroup>();
    for (const auto& choice : distance ? Location::listOfNamesAndDistances() : Location::listOfNamesAndSensitivity()) {
        // The name becomes the title and the value travels in the descriptor, where the select
        // callback reads it back to store it.
        auto item = PZItemDescriptor::pzItemDescripterWithTypeGroupID(kChoiceRowKind, 0, choice.key());
        const double value = choice.value().doubleValue();
        if (distance) item.setDistance(value);
        else item.setSensitivity(value);
        auto row = PZTableDataRow::pzTableViewRowForItemDescripter(item);
        // An exact comparison: if the stored value is not one of the offered ones, no row is
        // checked.
        row->setChecked(value == stored);
        rows->addRow(row);
    }
    // The list is made once. Later calls give the same controller fresh rows, so the check follows
    // the stored value while delegate and identifier stay as set.
    if (!list)
        list = makeChoiceList(distance ? "Alert Distance" : "Sensitivity",
                              distance ? kDistanceListIdentifier : kSensitivityListIdentifier, rows);
    else
        list->setGroupsAndReload({rows});
    showChoiceList(list);
    // Remembers the list shown last. On a tablet this and the check of the pane above must both
    // agree before showing it again is skipped.
    currentSecondaryView_ = which;
}
