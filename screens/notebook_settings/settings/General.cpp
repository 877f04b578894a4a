/*
 * Shows the display switches and stores each change as soon as a switch is flipped. groupList
 * fills the rows from the stored values, with a RowID as group id, and the shared delegate uses
 * that id to pick the setting to write. Device and system version decide whether the rotation row
 * exists; the height rule repeats that condition by row index, so the two must change together.
 */
#include "screens/notebook_settings/settings/General.hpp"

#include "shell/PZDevice.hpp"
#include "shell/PZPrefs.hpp"
#include "ui/PZStyle.hpp"

// Takes the English texts and localizes them itself, so callers pass untranslated strings.
PZTableDataRowRef settingsSwitchRow(std::int32_t rowID, const std::string& title, const std::string& subtitle,
                                    bool on) {
    auto descriptor = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindSettingsRow, rowID,
                                                                        PZLocalization::localizedString(title));
    descriptor.setSubtitle(PZLocalization::localizedString(subtitle));
    descriptor.setOn(on);
    auto row = PZTableDataRow::pzTableViewRowForItemDescripter(descriptor);
    row->setCellStyle(3);
    row->setCellType(5);
    row->setHighlightingDisabled(true);
    return row;
}

namespace {

class GeneralDelegate : public PZTableViewControllerDelegate {
public:
    bool respondsTo(Operation op) const override {
        return op == WillSelectRow || op == SwitchValueChanged || op == HeightForRow || op == ShouldShowTabButton;
    }
    // Refuses selection for each row; a setting changes through its switch alone.
    bool pzTableViewControllerWillSelectRowWithData(PZTableViewController&, PZTableDataRow&) override { return false; }
    void pzTableViewControllerSwitchValueChangedForRowWithData(PZTableViewController& screen,
                                                               PZTableDataRow& row) override {
        if (screen.identifier() != "General" || !row.itemDescriptor()) return;
        // The descriptor already holds the new state of the switch when this report arrives.
        const bool on = row.itemDescriptor()->on();
        switch (row.itemDescriptor()->groupID()) {
            case General::kLockRotation: PZPrefs::setLockRotation(on); break;
            case General::kDualBadges: PZPrefs::setdualBadges(on); break;
            // Set through PZStyle, while groupList reads the state from PZPrefs::multiline.
            case General::kMultiline: PZStyle::pzStyle().setMultiLineTitles(on); break;
            default: break;
        }
    }
    float pzTableViewControllerHeightForRowAtIndexPath(PZTableViewController&, platform::IndexPath path) override {
        if (PZStyle::isTablet()) return 39;
        // On a phone the dual counts row is 50 high and the others 39. Before system 6.0 the
        // rotation row comes first and moves it to index 1; from 60000 on it is row 0.
        const int dualRow = PZDevice::systemVersion() < 60000 ? 1 : 0;
        return path.row == dualRow ? 50 : 39;
    }
    bool pzTableViewControllerShouldShowTabButton(PZTableViewController&) override { return true; }
};

}  // namespace

General::General(std::string nibName, std::string title, Groups groups)
    : PZTableViewController(std::move(nibName), std::move(title), std::move(groups)),
      SettingsPageState("SettingsPreferences") {}

PZTableViewControllerDelegate& General::classDelegate() {
    // The delegate keeps no state, so one object can serve several pages, and it is never deleted
    // while a page points to it.
    static auto* delegate = new GeneralDelegate();
    return *delegate;
}

PZTableViewController::Groups General::groupList() {
    auto group = std::make_shared<PZTableDataGroup>();
    if (!PZStyle::isTablet() && PZDevice::systemVersion() < 60000)
        group->addRow(settingsSwitchRow(kLockRotation, "Lock Portrait Rotation", "Prevents landscape",
                                        PZPrefs::lockRotation()));
    group->addRow(settingsSwitchRow(kDualBadges, "Dual List Counts", "Lists will show visible tasks/total tasks",
                                    PZPrefs::dualBadges()));
    group->addRow(settingsSwitchRow(kMultiline, "Multi-line Titles in Lists", "Makes scrolling a little slower",
                                    PZPrefs::multiline()));
    return {group};
}

std::shared_ptr<General> General::generalContoller() {
    auto page = SettingsPage::make<General>("General", groupList());
    // The switch handler checks for this identifier; with another one, changes would not be
    // stored.
    page->setIdentifier("General");
    page->setDelegate(&classDelegate());
    page->setAction(ActionStay);
    page->setAllowsMultipleSelections(false);
    return page;
}
