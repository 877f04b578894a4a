/*
 * Builds a settings page with an "Off" and an "On" row and stores each choice as soon as it is
 * made. A row's group id doubles as the stored reminder type, so the same number selects the row
 * on opening and is saved on a tap. The "On" row also carries a switch for deleting reminders
 * after import, usable only while "On" is the stored type. The type noted as the page appears is
 * compared with the stored one as it disappears, which decides whether the event store is read
 * again.
 */
#include "screens/notebook_settings/settings/RemindersViewController.hpp"

#include "services/PZEventKit.hpp"
#include "shell/PZPrefs.hpp"
#include "ui/PZTableViewCell.hpp"

namespace {

PZTableDataRowRef choiceRow(std::int32_t id, const char* title) {
    auto row = PZTableDataRow::pzTableViewRowForItemDescripter(PZItemDescriptor::pzItemDescripterWithTypeGroupID(
        PZItemKindSettingsRow, id, PZLocalization::localizedString(title)));
    row->setCellStyle(3);
    return row;
}

}  // namespace

RemindersViewController::RemindersViewController(std::string nibName, std::string title, Groups groups)
    : PZTableViewController(std::move(nibName), std::move(title), std::move(groups)),
      SettingsPageState("SettingsReminders") {}

PZTableViewController::Groups RemindersViewController::groupList() {
    auto off = choiceRow(kOff, "Off");
    auto on = choiceRow(kOn, "On");
    on->setSubtitle(PZLocalization::localizedString("Import from Reminders creating a task for each reminder."));
    on->setSubtitle2(PZLocalization::localizedString("Delete After Import"));
    on->itemDescriptor()->setSubtitle(on->subtitle());
    // The switch state is kept in the descriptor, where the switch handler reads it back.
    on->itemDescriptor()->setOn(PZPrefs::deleteImportedReminders());
    on->setCellType(6);
    on->setSwitchSubtitleCell(true);
    return {PZTableDataGroup::groupWithRowsFromArray({off, on})};
}

std::shared_ptr<RemindersViewController> RemindersViewController::remindersViewController() {
    auto page = SettingsPage::make<RemindersViewController>("Reminders Syncing", groupList());
    page->setIdentifier("Reminders");
    page->setDelegate(static_cast<PZTableViewControllerDelegate*>(page.get()));
    // Captures nothing, so the page does not own itself through its data source; the rows are
    // rebuilt from the stored preferences.
    page->setTableDataSource([] { return groupList(); });
    page->setAllowsMultipleSelections(false);
    page->setAction(ActionStay);
    page->selectRowWithGroupID(static_cast<std::int32_t>(PZPrefs::reminderType()), -1);
    page->setTableHeaderText(PZLocalization::localizedString(
        "Plinkora can import tasks from Reminders. This will enable you to migrate your data to Plinkora and use "
        "Siri (where available) to add tasks."));
    page->setTableFooterText(PZLocalization::localizedString("To add a task to Plinkora using Siri, say\n'remind me to...'"));
    return page;
}

bool RemindersViewController::respondsTo(Operation op) const {
    return op == WillAppear || op == WillDisappear || op == HeightForRow || op == DidSelectRow ||
           op == SwitchValueChanged || op == ConfigureCell;
}

void RemindersViewController::pzTableViewControllerWillAppear(PZTableViewController&) {
    startingReminderType_ = PZPrefs::reminderType();
}

// Only the net change counts: opening at 0 and leaving at 1 rereads the store, while 1 to 0, or 0
// to 1 and back, does not.
void RemindersViewController::pzTableViewControllerWillDisappear(PZTableViewController&, bool) {
    const long chosen = PZPrefs::reminderType();
    if (chosen == 0 || chosen == startingReminderType_) return;
    if (auto* reminders = PZEventKit::sharedObject()) reminders->rereadEventStore();
}

float RemindersViewController::pzTableViewControllerHeightForRowAtIndexPath(PZTableViewController&,
                                                                            platform::IndexPath path) {
    auto row = dataForRowAtIndexPath(path);
    // A table 320 wide gives 320 - 31 = 289, the same width used when there is no table yet.
    const float width = table() ? static_cast<float>(table()->frame().size.width) - 31 : 289;
    return row ? PZTableViewCell::heightForRowWithRowData(*row, width) : 33;
}

bool RemindersViewController::pzTableViewControllerDidSelectRowWithData(PZTableViewController&, PZTableDataRow& row,
                                                                        bool) {
    if (!row.itemDescriptor()) return true;
    const std::int32_t id = row.itemDescriptor()->groupID();
    PZPrefs::setReminderType(id);
    selectRowWithGroupID(id, -1);
    // Applied at once, since the row's switch must follow the new choice without waiting for its
    // cell to be configured again.
    if (auto on = pzRowForGroupID(kOn)) on->setSwitchEnabled(id == kOn);
    return true;
}

void RemindersViewController::pzTableViewControllerSwitchValueChangedForRowWithData(PZTableViewController&,
                                                                                   PZTableDataRow& row) {
    if (row.itemDescriptor() && row.itemDescriptor()->groupID() == kOn)
        PZPrefs::setDeleteImportedReminders(row.itemDescriptor()->on());
}

void RemindersViewController::pzTableViewControllerConfigureCell(PZTableViewController&, PZTableDataRow& row,
                                                                 PZTableViewCell*) {
    // groupList() does not set whether the switch is enabled, so rebuilt rows get it here from the
    // stored type.
    if (row.itemDescriptor() && row.itemDescriptor()->groupID() == kOn) row.setSwitchEnabled(PZPrefs::reminderType() == kOn);
}
