/*
 * Offers a choice of badge counts and keeps the rows in line with the settings they depend on. A
 * count row's group id is the very number stored with setBadgeField, so a tap, the first check
 * mark and the check after a rebuild all go through that id and not through a row position. The
 * switch row has a negative id, which keeps it out of selection and sends it through the switch
 * callback instead. Observation begins in the factory, is renewed on appearing and ends on
 * disappearing or destruction.
 */
#include "screens/notebook_settings/settings/Badge.hpp"

#include "platform/NotificationCenter.hpp"
#include "screens/notebook_settings/settings/General.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Tag.hpp"

namespace {

PZTableDataRowRef checkRow(std::int32_t id, const std::string& title) {
    return PZTableDataRow::pzTableViewRowForItemDescripter(PZItemDescriptor::pzItemDescripterWithTypeGroupID(
        PZItemKindSettingsRow, id, PZLocalization::localizedString(title)));
}

class BadgeDelegate : public PZTableViewControllerDelegate {
public:
    // Names the six operations overridden below, so the list and the overrides have to change
    // together.
    bool respondsTo(Operation op) const override {
        return op == WillAppear || op == WillDisappear || op == WillSelectRow || op == DidSelectRow ||
               op == SwitchValueChanged || op == HeightForRow;
    }
    void pzTableViewControllerWillAppear(PZTableViewController& screen) override {
        if (auto* badge = dynamic_cast<Badge*>(&screen)) {
            // Changes made while the page was hidden went unobserved, so the rows are brought up
            // to date before observing resumes.
            badge->settingsChanged();
            badge->startObserving();
        }
    }
    void pzTableViewControllerWillDisappear(PZTableViewController& screen, bool) override {
        if (auto* badge = dynamic_cast<Badge*>(&screen)) badge->stopObserving();
    }
    bool pzTableViewControllerWillSelectRowWithData(PZTableViewController&, PZTableDataRow& row) override {
        // Refuses rows without a descriptor and the switch row, whose id is -1.
        return row.itemDescriptor() && row.itemDescriptor()->groupID() >= 0;
    }
    bool pzTableViewControllerDidSelectRowWithData(PZTableViewController& screen, PZTableDataRow& row, bool) override {
        if (screen.identifier() != "ApplicationBadge" || !row.itemDescriptor()) return false;
        const std::int32_t id = row.itemDescriptor()->groupID();
        if (id < 0) return false;
        PZPrefs::setBadgeField(id);
        // Selected by id because the same count can sit at different positions, depending on which
        // rows groupList() leaves out.
        screen.selectRowWithGroupID(id, -1);
        return true;
    }
    void pzTableViewControllerSwitchValueChangedForRowWithData(PZTableViewController& screen,
                                                               PZTableDataRow& row) override {
        if (screen.identifier() != "ApplicationBadge" || !row.itemDescriptor()) return;
        if (row.itemDescriptor()->groupID() == Badge::kRemoteBadgesRow)
            PZPrefs::setRemoteBadges(row.itemDescriptor()->on());
    }
    float pzTableViewControllerHeightForRowAtIndexPath(PZTableViewController&, platform::IndexPath path) override {
        // The first row is the switch row, with its extra explanatory text, only while the login
        // is valid, which is the same test groupList() uses. Otherwise the first row is "None" and
        // gets the ordinary height.
        return path.section == 0 && path.row == 0 && PZPrefs::isLoginValid() ? 54 : 33;
    }
};

}  // namespace

Badge::Badge(std::string nibName, std::string title, Groups groups)
    : PZTableViewController(std::move(nibName), std::move(title), std::move(groups)),
      SettingsPageState("SettingsApplicationBadge") {}

// The observer's callback captures a raw this, so it must be gone before the object is.
Badge::~Badge() { stopObserving(); }

PZTableViewControllerDelegate& Badge::classDelegate() {
    static auto* delegate = new BadgeDelegate();
    return *delegate;
}

PZTableViewController::Groups Badge::groupList() {
    Groups groups;
    // This group shifts the later ones: "None" is section 1 when logged in and section 0 when not.
    if (PZPrefs::isLoginValid())
        groups.push_back(PZTableDataGroup::groupWithRowsFromArray(
            {settingsSwitchRow(kRemoteBadgesRow, "Remote badge updates", "Website will update badge periodically",
                               PZPrefs::remoteBadges())}));
    groups.push_back(PZTableDataGroup::groupWithRowsFromArray({checkRow(0, "None")}));
    auto counts = std::make_shared<PZTableDataGroup>();
    const bool due = PZPrefs::showDueDate();
    // Ids are fixed and not renumbered when a row is left out, so a stored value keeps its
    // meaning. With only stars in use the group holds ids 4 and 8.
    if (PZPrefs::showHotlist()) counts->addRow(checkRow(1, "Hotlist Count"));
    if (due) counts->addRow(checkRow(2, "Overdue Tasks"));
    if (due) counts->addRow(checkRow(3, "Due Today"));
    if (PZPrefs::showStar()) counts->addRow(checkRow(4, "Starred Tasks"));
    if (PZPrefs::showPriority()) counts->addRow(checkRow(5, "Top Priority Tasks"));
    if (PZPrefs::showStatus()) counts->addRow(checkRow(6, "Next Action Tasks"));
    if (due) counts->addRow(checkRow(7, "Overdue & Due Today"));
    counts->addRow(checkRow(8, "All Tasks"));
    groups.push_back(counts);
    return groups;
}

std::shared_ptr<Badge> Badge::badgeContoller() {
    auto page = SettingsPage::make<Badge>("Application Badge", groupList());
    page->setIdentifier("ApplicationBadge");
    page->setDelegate(&classDelegate());
    // Builds fresh groups on each call instead of handing back the ones made above, so a reload
    // reflects the current preferences.
    page->setTableDataSource([] { return groupList(); });
    page->setAction(ActionStay);
    page->setAllowsMultipleSelections(false);
    page->selectRowWithGroupID(static_cast<std::int32_t>(PZPrefs::badgeField()), -1);
    page->startObserving();
    return page;
}

void Badge::settingsChanged() {
    // The reload comes first because it replaces the rows; a check set before it would be on the
    // old ones.
    reloadGroupsFromDataDelegate();
    selectRowWithGroupID(static_cast<std::int32_t>(PZPrefs::badgeField()), -1);
}

void Badge::startObserving() {
    auto& center = platform::NotificationCenter::defaultCenter();
    // Removing first makes repeated calls harmless: the factory and the appearing callback both
    // start observing, and two registrations would rebuild the rows twice per change.
    center.removeObserver(this, NotificationSettingsChanged);
    center.addObserver(NotificationSettingsChanged, nullptr, [this](const platform::Notification&) { settingsChanged(); },
                       this);
}

void Badge::stopObserving() { platform::NotificationCenter::defaultCenter().removeObserver(this, NotificationSettingsChanged); }
