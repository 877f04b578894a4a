/*
 * Draws the page from the stored preferences and turns taps back into preferences. groupList
 * builds the rows, updateTableSelections puts the checks on them, and the tap handler stores the
 * value; a tap that switches the source also rebuilds the page, because it changes which groups
 * are hidden. Row ids link the two directions: the mapping from value to id used for checking and
 * the one from id to value used for storing must stay inverse to each other.
 */
#include "screens/notebook_settings/settings/Hotlist.hpp"

#include "platform/NotificationCenter.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Tag.hpp"
#include "sync/SyncBarController.hpp"

namespace {

// The page's groups, in their order.
enum HotlistGroup : int { kSourceGroup = 0, kPriorityGroup = 1, kDueDateGroup = 2, kStarGroup = 3, kStatusGroup = 4 };

PZTableDataRowRef row(std::int32_t id, const char* title) {
    return PZTableDataRow::pzTableViewRowForItemDescripter(PZItemDescriptor::pzItemDescripterWithTypeGroupID(
        PZItemKindSettingsRow, id, PZLocalization::localizedString(title)));
}

bool anyFieldUsed() {
    return PZPrefs::showPriority() || PZPrefs::showDueDate() || PZPrefs::showStar() || PZPrefs::showStatus();
}

// The due-date row of a stored value; 0 for a value no row stands for.
std::int32_t dueDateRow(long value) {
    // Values 0 to 7 run without a gap, so 0 gives 301 and 7 gives 308. 14 and 30 lie outside that
    // run and have ids of their own, which the tap handler also treats apart.
    if (value >= 0 && value <= 7) return static_cast<std::int32_t>(301 + value);
    if (value == 14) return 309;
    if (value == 30) return 310;
    return 0;
}

// Counts down as the ids go up: 3 gives 201, 1 gives 203. Other values give 0, which leaves the
// group without a check.
std::int32_t priorityRow(long value) { return value == 3 ? 201 : value == 2 ? 202 : value == 1 ? 203 : 0; }

}  // namespace

Hotlist::Hotlist(std::string nibName, std::string title, Groups groups)
    : PZTableViewController(std::move(nibName), std::move(title), std::move(groups)),
      SettingsPageState("SettingsHotlist") {}

// The observer holds a bare pointer to this page, so it has to go before the page does.
Hotlist::~Hotlist() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

PZTableViewController::Groups Hotlist::groupList() {
    const bool own = PZPrefs::hotlistOverride() != 0;
    auto source = PZTableDataGroup::groupWithRowsFromArray(
        {row(kAccountSettings, PZPrefs::isLoginValid() ? "Your Plinkora account" : "Default Settings"),
         row(kOwnSettings, "Different Settings")});
    for (const auto& r : source->rows()) r->itemDescriptor()->setEnabled(own);
    // An unused group is hidden, not left out, so the positions in HotlistGroup hold whatever
    // fields are in use: the star group is at index 3 even when priority and due date are hidden.
    auto group = [own](const char* header, bool used, std::initializer_list<PZTableDataRowRef> rows) {
        auto g = PZTableDataGroup::groupWithRowsFromArray(rows);
        g->setHeaderText(PZLocalization::localizedString(header));
        g->setHidden(!(used && own));
        return g;
    };
    auto priority = group("Include tasks with:", PZPrefs::showPriority(),
                          {row(201, "Top Priority"), row(202, "High Priority or Higher"), row(203, "Medium Priority or Higher")});
    auto dueDate = group("Or a due date that is:", PZPrefs::showDueDate(),
                         {row(301, "Overdue"), row(302, "Overdue or due today"), row(303, "Due tomorrow or sooner"),
                          row(304, "Sooner than 3 days from now"), row(305, "Sooner than 4 days from now"),
                          row(306, "Sooner than 5 days from now"), row(307, "Sooner than 6 days from now"),
                          row(308, "Sooner than 7 days from now"), row(309, "Sooner than 14 days from now"),
                          row(310, "Sooner than 30 days from now")});
    auto star = group("Or:", PZPrefs::showStar(), {row(401, "Has a Star"), row(402, "Ignore Star")});
    auto status = group("Or:", PZPrefs::showStatus(), {row(501, "Has a Status of Next Action"), row(502, "Ignore Status")});
    return {source, priority, dueDate, star, status};
}

std::shared_ptr<Hotlist> Hotlist::hotlistContoller() {
    auto page = SettingsPage::make<Hotlist>("Hotlist", groupList());
    page->setIdentifier("Hotlist");
    page->setDelegate(static_cast<PZTableViewControllerDelegate*>(page.get()));
    page->setTableDataSource([] { return groupList(); });
    page->setAction(ActionStay);
    page->setAllowsMultipleSelections(true);
    page->updateTableSelections();
    Hotlist* raw = page.get();
    // Registered under the page's own address, the key the destructor removes it by. The callback
    // captures the bare pointer, since a shared one would keep the page alive for as long as the
    // observer is registered.
    platform::NotificationCenter::defaultCenter().addObserver(
        NotificationSettingsChanged, nullptr, [raw](const platform::Notification&) { raw->reloadHotList(); }, raw);
    return page;
}

void Hotlist::reloadHotList() {
    // The rebuild brings new rows without checks, so the checks have to follow it.
    reloadGroupsFromDataDelegate();
    updateTableSelections();
}

void Hotlist::updateTableSelections() {
    setAllUnchecked();
    auto check = [this](int group, std::int32_t id) {
        if (id != 0 && group < static_cast<int>(groups().size())) groups()[group]->setRowWithGroupIDChecked(id);
    };
    auto& source = *groups()[kSourceGroup];
    // While the account's settings are followed, the criteria groups are hidden and get no checks,
    // whatever is stored for them.
    if (PZPrefs::hotlistOverride() == 0) {
        check(kSourceGroup, kAccountSettings);
    } else {
        check(kSourceGroup, kOwnSettings);
        if (PZPrefs::showPriority()) check(kPriorityGroup, priorityRow(PZPrefs::hotlistPriority()));
        if (PZPrefs::showDueDate()) check(kDueDateGroup, dueDateRow(PZPrefs::hotlistDueDate()));
        // Any value but 0 counts as a star, while status needs exactly 1: a stored status of 2
        // checks row 502.
        if (PZPrefs::showStar()) check(kStarGroup, PZPrefs::hotlistStar() != 0 ? 401 : 402);
        if (PZPrefs::showStatus()) check(kStatusGroup, PZPrefs::hotlistStatus() == 1 ? 501 : 502);
    }
    if (!anyFieldUsed()) {
        source.setHeaderText("");
        setTableHeaderText(PZLocalization::localizedString(
            "The hotlist is disabled because you are not using duedate, priority, star or status."));
    } else {
        source.setHeaderText(PZLocalization::localizedString("Use settings from:"));
        setTableHeaderText("");
    }
    if (table()) table()->reloadData();
}

bool Hotlist::pzTableViewControllerDidSelectRowWithData(PZTableViewController& screen, PZTableDataRow& chosen, bool) {
    if (screen.identifier() != "Hotlist" || !chosen.itemDescriptor()) return false;
    const std::int32_t id = chosen.itemDescriptor()->groupID();
    // Read before anything is stored: tapping the source already in force then neither resets the
    // criteria nor rebuilds the page.
    const bool own = PZPrefs::hotlistOverride() != 0;
    bool reload = false;
    if (id == kAccountSettings) {
        if (own) {
            PZPrefs::setHotlistOverride(0);
            PZPrefs::setHotlistPriority(3);
            PZPrefs::setHotlistDueDate(7);
            PZPrefs::setHotlistStar(0);
            PZPrefs::setHotlistStatus(0);
            // Posted after the resets, so a listener that reads the preferences finds the new
            // values.
            if (PZPrefs::isLoginValid()) platform::NotificationCenter::defaultCenter().post(NotificationSyncNow, this);
            reload = true;
        }
    } else if (id == kOwnSettings) {
        if (!own) {
            PZPrefs::setHotlistOverride(1);
            reload = true;
        }
    } else if (id >= 201 && id <= 203) {
        PZPrefs::setHotlistPriority(204 - id);
    } else if (id >= 301 && id <= 308) {
        PZPrefs::setHotlistDueDate(id - 301);
    } else if (id == 309 || id == 310) {
        PZPrefs::setHotlistDueDate(id == 309 ? 14 : 30);
    } else if (id == 401 || id == 402) {
        PZPrefs::setHotlistStar(id == 401 ? 1 : 0);
    } else if (id == 501 || id == 502) {
        PZPrefs::setHotlistStatus(id == 501 ? 1 : 0);
    }
    // A rebuild replaces the rows, so from here on the row is looked for by its id, copied above,
    // and `chosen` is not used again.
    if (reload) reloadHotList();
    PZBadgeCountManager::sharedObject().setHotlistDirty(true);
    // The chosen row (found again after a rebuild) takes its group's check.
    for (const auto& group : groups())
        if (group->rowForGroupID(id)) group->setRowWithGroupIDChecked(id);
    return true;
}
