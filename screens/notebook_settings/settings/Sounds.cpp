/*
 * Builds the alarm page's rows from the login, the device's notification service and the stored
 * choices, and stores a choice as its row is tapped. groupList() puts the delivery group first,
 * when there is one, and the sound group last; the selection code relies on that order and on
 * sound ids starting at 100. The page is its own delegate and rebuilds its rows whenever it is
 * about to appear.
 */
#include "screens/notebook_settings/settings/Sounds.hpp"

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/AlertView.hpp"
#include "platform/NotificationCenter.hpp"
#include "services/PZLocalNotifications.hpp"
#include "shell/PZDevice.hpp"
#include "shell/PZPrefs.hpp"
#include "sync/SyncBarController.hpp"
#include "ui/PZTableViewCell.hpp"

namespace {

constexpr float kRowWidth = 290;

PZTableDataRowRef deliveryRow(std::int32_t id, const char* title, const char* subtitle) {
    auto descriptor = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindSettingsRow, id,
                                                                        PZLocalization::localizedString(title));
    descriptor.setSubtitle(PZLocalization::localizedString(subtitle));
    auto row = PZTableDataRow::pzTableViewRowForItemDescripter(descriptor);
    row->setCellStyle(3);
    return row;
}

// The delivery row that stands for a stored delivery.
std::int32_t rowForAlertType(long type, bool available, bool loggedIn) {
    // Turns a stored type back into a row, the reverse of the mapping made on selection. Types 1
    // and 2 each have two rows with different wording: type 1 gives row 3 when logged in,
    // otherwise row 2. An unknown type gives 0, which is no row's id.
    switch (type) {
        case 0: return Sounds::kAlarmsOff;
        case 1: return loggedIn ? Sounds::kAlarmsFromDevice : Sounds::kAlarmsOn;
        case 2: return available ? Sounds::kAlarmsFromWebsiteToo : Sounds::kAlarmsFromWebsite;
        default: return 0;
    }
}

void alert(const char* title, const char* message) {
    platform::AlertView::create(PZLocalization::localizedString(title), PZLocalization::localizedString(message),
                                nullptr, PZLocalization::localizedString("OK"))
        ->show();
}

}  // namespace

Sounds::Sounds(std::string nibName, std::string title, Groups groups)
    : PZTableViewController(std::move(nibName), std::move(title), std::move(groups)),
      SettingsPageState("SettingsDateAlarms") {}

PZTableViewController::Groups Sounds::groupList() {
    Groups groups;
    const bool available = PZLocalNotifications::isLocalNotificationServiceAvailable();
    const bool loggedIn = PZPrefs::isLoginValid();
    // With the service and a login the rows are off, from device and from website; with the
    // service alone, off and on; with a login alone, off and from website. With neither, the group
    // is left out.
    if (available || loggedIn) {
        auto delivery = std::make_shared<PZTableDataGroup>();
        delivery->addRow(deliveryRow(kAlarmsOff, "Task alarms off", "No alarms for tasks with reminders."));
        if (available && !loggedIn)
            delivery->addRow(deliveryRow(kAlarmsOn, "Task alarms on",
                                         "Tasks that have a reminder set will trigger an alarm."));
        if (available && loggedIn)
            delivery->addRow(deliveryRow(kAlarmsFromDevice, "Task alarms come from device",
                                         "Recommended. However, tasks added on the website must sync before an alarm "
                                         "will work."));
        if (!available)
            delivery->addRow(deliveryRow(kAlarmsFromWebsite, "Task alarms come from website",
                                         "You must have a network connection at the time of the alarm."));
        if (available && loggedIn)
            delivery->addRow(deliveryRow(kAlarmsFromWebsiteToo, "Task alarms come from website",
                                         "Less reliable. Use only if you add tasks to the website without syncing "
                                         "them to this device."));
        delivery->setRowWithGroupIDChecked(rowForAlertType(PZPrefs::alertType(), available, loggedIn));
        groups.push_back(delivery);
    }
    auto sounds = PZTableDataGroup::groupWithRowsFromArray(PZSoundManager::sharedPZSoundManager().tableRowArray());
    const std::string chosen = PZPrefs::alertSound().value_or("");
    // Sounds are matched by file name, not by id. With no sound stored, chosen is empty and no row
    // is checked.
    sounds->setCheckedUsingBlock([&chosen](const PZTableDataRow& row) {
        return row.itemDescriptor() && !chosen.empty() && row.itemDescriptor()->fileName() == chosen;
    });
    groups.push_back(sounds);
    return groups;
}

std::shared_ptr<Sounds> Sounds::soundsSettingsController() {
    auto page = SettingsPage::make<Sounds>("Alarms", groupList());
    page->setIdentifier("Sounds");
    page->setDelegate(static_cast<PZTableViewControllerDelegate*>(page.get()));
    // The data source captures nothing, so the page does not end up owning itself through it.
    page->setTableDataSource([] { return groupList(); });
    page->setAction(ActionStay);
    page->setCellStyle(3);
    page->setAllowsMultipleSelections(true);
    page->setSounds(PZSoundManager::sharedPZSoundManager().sounds());
    return page;
}

bool Sounds::respondsTo(Operation op) const {
    // Names the five operations this class overrides; keep the two in step.
    return op == WillAppear || op == DidAppear || op == HeightForRow || op == DidSelectRow || op == DidDisappear;
}

void Sounds::pzTableViewControllerWillAppear(PZTableViewController&) {
    // Login and service may have changed while the page was out of sight, so the groups are
    // rebuilt before the table reads them again.
    reloadGroupsFromDataDelegate();
    if (table()) table()->reloadData();
}

void Sounds::pzTableViewControllerDidAppear(PZTableViewController&) {
    if (PZPrefs::isLoginValid() || PZLocalNotifications::isLocalNotificationServiceAvailable()) {
        if (PZDevice::platform() == "iPod1,1")
            alert("No Speaker", "Your device does not have a speaker, so these sounds will only work via headphones.");
        return;
    }
    // Neither kind of delivery is possible, so the stored type is forced to off; in this state
    // groupList() offers no delivery row to do it with.
    PZPrefs::setAlertType(0);
    alert("Alerts Disabled", "Audible alerts will only work if you have enabled synchronization with remote notifications");
}

float Sounds::pzTableViewControllerHeightForRowAtIndexPath(PZTableViewController&, platform::IndexPath path) {
    auto row = dataForRowAtIndexPath(path);
    return row ? PZTableViewCell::heightForRowWithRowData(*row, kRowWidth) : 33;
}

bool Sounds::pzTableViewControllerDidSelectRowWithData(PZTableViewController&, PZTableDataRow& row, bool) {
    // front() and back() below need at least one group.
    if (!row.itemDescriptor() || groups().empty()) return true;
    const std::int32_t id = row.itemDescriptor()->groupID();
    if (id < kFirstSound) {
        // Row 1 gives 0, rows 2 and 3 give 1, rows 4 and 5 give 2.
        const long type = id == kAlarmsOff ? 0 : id <= kAlarmsFromDevice ? 1 : 2;
        PZLocalNotifications::setAlertType(type);
        if (type == 2) PZPlinkoraSingleton::sharedPZPlinkora().registerForRemoteNotifications();
        // A delivery row exists only when its group does, and that group is then the first.
        groups().front()->setRowWithGroupIDChecked(id);
        return true;
    }
    // The sound group is last whether or not a delivery group precedes it.
    groups().back()->setRowWithGroupIDChecked(id);
    const std::string fileName = row.itemDescriptor()->fileName().value_or("");
    PZPrefs::setAlertSound(fileName);
    PZSoundManager::sharedPZSoundManager().playSoundNamed(fileName);
    return true;
}

void Sounds::pzTableViewControllerDidDisappear(PZTableViewController&, bool) {
    // Posted whether or not a choice was changed.
    if (PZPrefs::isLoginValid()) platform::NotificationCenter::defaultCenter().post(NotificationSyncPush, this);
}
