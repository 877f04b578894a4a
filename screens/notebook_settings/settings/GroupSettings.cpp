/*
 * Lists the folders, contexts, goals or locations of the store, one kind per page, and lets them
 * be added, edited, deleted and, for folders, put in order. The type number selects the Kind entry
 * with the texts and the notification, and the query that supplies the rows. A finished add or
 * edit, a move and a new sort choice are announced with the kind's notification; the page observes
 * it too and rebuilds from the store, so the store must be up to date first. On the folder page
 * group 0 holds the sort choice and group 1 the records, and several methods rely on that.
 */
#include "screens/notebook_settings/settings/GroupSettings.hpp"

#include <algorithm>

#include "navigation/AppState.hpp"
#include "navigation/MostRecentlyUsedPrefs.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "navigation/PZUserHelpManager.hpp"
#include "platform/NotificationCenter.hpp"
#include "screens/notebook_settings/MasterSettingsViewController.hpp"
#include "screens/tasklists/TaskListNotifications.hpp"
#include "shell/PZDevice.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Context.hpp"
#include "store/Folder.hpp"
#include "store/Goal.hpp"
#include "store/Location.hpp"
#include "sync/SyncBarController.hpp"
#include "ui/PZStyle.hpp"
#include "ui/SaveFailureAlert.hpp"

namespace {

constexpr double kEmptiedReloadDelay = 0.1;
// Cell types of the record rows.
constexpr std::int32_t kDeletableCell = 3;
constexpr std::int32_t kMovableCell = 4;

// What sets the kinds apart besides their records. The title serves twice: localized as the page
// title, and as it stands as the page's identifier.
struct Kind {
    std::int32_t type;
    const char* title;
    const char* notification;
    const char* pageName;
    const char* emptyText;
    long helpKey;
};

// The type numbers are the ones groupListForType switches on, so a further kind needs an entry
// here and a case there.
constexpr Kind kKinds[] = {
    {1, "Folders", NotificationFolderSettingsChanged, "SettingsFolders",
     "There are no folders to display.\nTap + to add your first folder.", 0},
    {2, "Contexts", NotificationContextSettingsChanged, "SettingsContexts",
     "There are no contexts to display.\nTap + to add your first context.", 1},
    {3, "Goals", NotificationGoalSettingsChanged, "SettingsGoals",
     "There are no goals to display.\nTap + to add your first goal.", 2},
    {15, "Locations", NotificationLocationSettingsChanged, "SettingsLocations",
     "There are no locations to display.\nTap + to add your first location.", 3},
};

// Null for a type without an entry; callers then fall back to an empty text or send no
// notification.
const Kind* kindOf(std::int32_t type) {
    for (const auto& kind : kKinds)
        if (kind.type == type) return &kind;
    return nullptr;
}

// Empty while the folder field is in use, otherwise a hint that becomes the header above the sort
// choice.
std::string folderFieldUnusedText() {
    return PZPrefs::showFolder() ? std::string()
                                 : PZLocalization::localizedString("You must first enable folders in 'Fields & Defaults'");
}

// The two rows act as a pair of radio buttons: both checks derive from one stored setting, so
// exactly one is set.
PZTableDataGroupRef folderOrderGroup() {
    auto check = [](std::int32_t id, const char* title, bool checked) {
        auto row = PZTableDataRow::pzTableViewRowForItemDescripter(
            PZItemDescriptor::pzItemDescripterWithTypeGroupID(1, id, PZLocalization::localizedString(title)));
        row->setChecked(checked);
        return row;
    };
    const bool manual = PZPrefs::folderManualSorting();
    auto group = PZTableDataGroup::groupWithRowsFromArray(
        {check(GroupSettings::kSortAlphabetically, "Sort folders alphabetically", !manual),
         check(GroupSettings::kSortManually, "Sort folders manually", manual)});
    group->setAllowsMultipleSelections(false);
    group->setHeaderText(folderFieldUnusedText());
    return group;
}

PZTableDataRowRef recordRow(const PZItemDescriptor& item, bool liveMovable) {
    auto row = PZTableDataRow::pzTableViewRowForItemDescripter(item);
    // When the descriptor carries a record, the title is taken from the record's own name; a
    // record without a name gives an empty title.
    if (const auto& record = item.modelObject())
        if (auto group = std::dynamic_pointer_cast<Group>(record)) row->setTitle(group->name().value_or(""));
    row->setMultilineTitle(true);
    row->setDisclosureCell(true);
    row->setDeleteable(true);
    row->setLiveMovable(liveMovable);
    // Follows the same flag as setLiveMovable, so a row that can be dragged also gets the movable
    // cell type.
    row->setCellType(liveMovable ? kMovableCell : kDeletableCell);
    return row;
}

// Null when the row has no descriptor or its model object is not a Group; callers must check.
std::shared_ptr<Group> recordOf(const PZTableDataRow& row) {
    return row.itemDescriptor() ? std::dynamic_pointer_cast<Group>(row.itemDescriptor()->modelObject()) : nullptr;
}

}  // namespace

GroupSettings::GroupSettings(std::string nibName, std::string title, Groups groups, std::int32_t type)
    : PZTableViewController(std::move(nibName), std::move(title), std::move(groups)),
      SettingsPageState(savedPageName(type)),
      type_(type) {}

GroupSettings::~GroupSettings() {
    // Both observers capture a raw pointer to this page and are registered with it as owner, so
    // this one call removes them before the pointer dangles.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (reloadTimer_) reloadTimer_->invalidate();
}

const char* GroupSettings::changedNotificationName(std::int32_t type) {
    const Kind* kind = kindOf(type);
    return kind ? kind->notification : nullptr;
}

std::string GroupSettings::savedPageName(std::int32_t type) {
    const Kind* kind = kindOf(type);
    return kind ? kind->pageName : "";
}

std::optional<std::string> GroupSettings::blankListText(std::int32_t type) {
    const Kind* kind = kindOf(type);
    if (!kind) return std::nullopt;
    return PZLocalization::localizedString(kind->emptyText);
}

// Reads the store anew at each call. Folders give the sort group and one record group, contexts
// and locations one group, goals one per level. An unknown type gives a single empty group.
PZTableViewController::Groups GroupSettings::groupListForType(std::int32_t type) {
    Groups groups;
    const bool manualFolders = type == 1 && PZPrefs::folderManualSorting();
    if (type == 1) groups.push_back(folderOrderGroup());
    std::vector<PZItemDescriptor> items;
    switch (type) {
        case 1: items = Folder::folderDisplayItemsList(false); break;
        case 2: items = Context::contextDisplayItemsList(); break;
        case 3: items = Goal::goalDisplayItemsList(-1); break;
        case 15: items = Location::locationDisplayItemsList(); break;
        default: break;
    }
    auto records = std::make_shared<PZTableDataGroup>();
    if (type == 3) {
        // One group per level, headed by the level's name; the last one only when it has rows.
        std::optional<std::int32_t> level;
        for (const auto& item : items) {
            // Counts on goals arriving sorted by level: levels 0, 0, 1 make two groups, while 0,
            // 1, 0 would make three, two of them under the same header.
            if (level && *level != item.level()) {
                groups.push_back(records);
                records = std::make_shared<PZTableDataGroup>();
            }
            if (!level || *level != item.level()) records->setHeaderText(Goal::nameForGoalType(item.level()).value_or(""));
            level = item.level();
            records->addRow(recordRow(item, false));
        }
    } else {
        for (const auto& item : items) records->addRow(recordRow(item, manualFolders));
    }
    // The group being filled is still open after the loop and is added here. It is added without a
    // check for rows, so a page without records still has an empty group.
    groups.push_back(records);
    return groups;
}

std::shared_ptr<GroupSettings> GroupSettings::groupControllerForFieldType(std::int32_t fieldType) {
    // For a type without an entry the page is still made, with an empty title and identifier and
    // only the sync observer.
    const Kind* kind = kindOf(fieldType);
    auto page = std::make_shared<GroupSettings>(PZTableViewController::nibNameForStyle(0, false),
                                                kind ? PZLocalization::localizedString(kind->title) : std::string(),
                                                groupListForType(fieldType), fieldType);
    page->setAction(ActionStay);
    page->setCellStyle(0);
    page->setDelegate(static_cast<PZTableViewControllerDelegate*>(page.get()));
    page->setIdentifier(kind ? kind->title : "");
    page->setAllowsCellTitleResizing(true);
    page->setEditable(true);
    page->showEmptyTextIfEmpty();
    GroupSettings* raw = page.get();
    auto& center = platform::NotificationCenter::defaultCenter();
    // Captures the page raw, since a shared pointer would keep it alive through its own observers.
    auto reload = [raw](const platform::Notification&) { raw->reloadGroupTable(); };
    center.addObserver(NotificationSyncDone, nullptr, reload, raw);
    if (kind) center.addObserver(kind->notification, nullptr, reload, raw);
    return page;
}

// On the folder page only group 1 counts, as the two sort rows in group 0 would make an empty list
// look filled.
bool GroupSettings::showsNoRecords() {
    auto& all = groups();
    if (type_ == 1) return all.size() < 2 || all[1]->visibleRowCount() == 0;
    return std::all_of(all.begin(), all.end(), [](const auto& g) { return g->visibleRowCount() == 0; });
}

// With records present an empty string is set, which takes an earlier text away again.
void GroupSettings::showEmptyTextIfEmpty() {
    auto text = blankListText(type_);
    setTableHeaderText(text && showsNoRecords() ? *text : std::string());
}

// The groups come first because the table and the empty text both read them.
void GroupSettings::reloadGroupTable() {
    setGroups(groupListForType(type_));
    if (table()) table()->reloadData();
    showEmptyTextIfEmpty();
}

// The page observes the same name, so this call also replaces its own rows; row references taken
// before it are stale afterwards.
void GroupSettings::sendChangedNotification() {
    if (const char* name = changedNotificationName(type_)) platform::NotificationCenter::defaultCenter().post(name);
}

// Numbers the folders 1, 2, 3 in row order and saves each one. A row whose record is not a folder
// is skipped without using up a number.
void GroupSettings::reorderFolders() {
    if (type_ != 1 || groups().size() < 2) return;
    std::int32_t ord = 0;
    for (const auto& row : groups()[1]->rows()) {
        auto folder = std::dynamic_pointer_cast<Folder>(recordOf(*row));
        if (!folder) continue;
        folder->setOrd(++ord);
        folder->save();
    }
}

// --- table delegate -----------------------------------------------------------------------------

bool GroupSettings::respondsTo(Operation op) const {
    switch (op) {
        case DidLoad:
        case DidAppear:
        case DidSelectDisclosureRow:
        case DidSelectRow:
        case WantsToMoveRow:
        case DidMoveRow:
        case WillDeleteRow:
        case DidDisappear: return true;
        default: return false;
    }
}

void GroupSettings::pzTableViewControllerDidLoad(PZTableViewController&) {
    // The page owns the button, so an action holding the page strongly would form a cycle and
    // neither would be freed.
    std::weak_ptr<platform::ViewController> weak = sharedController();
    addGroupButton_ = std::make_shared<platform::BarButtonItem>(
        platform::BarButtonSystemItem::Add, [weak](platform::BarButtonItem& sender) {
            if (auto page = std::static_pointer_cast<GroupSettings>(weak.lock())) page->addButtonAction(sender);
        });
    addGroupButton_->setStyle(platform::BarButtonItemStyle::Bordered);
    addGroupButton_->setTag(type_);
    if (!PZStyle::isTablet()) navigationItem().setRightBarButtonItem(addGroupButton_);
}

void GroupSettings::pzTableViewControllerDidAppear(PZTableViewController&) {
    if (PZStyle::isTablet())
        if (auto master = PZPlinkoraSingleton::sharedPZPlinkora().masterSettingsViewController()) {
            // On a tablet the button sits in the bar of the master settings screen, so it is set
            // again at each appearance of this page.
            master->setRightBarButton(addGroupButton_);
            if (PZDevice::systemVersion() < 50000) {
                auto space = std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::FixedSpace);
                space->setWidth(38);
                master->setLeftBarButton(space);
            }
        }
    reloadGroupTable();
}

void GroupSettings::addButtonAction(platform::BarButtonItem& sender) {
    // The tag was set to the page's type when the button was made; a sender with another tag is
    // ignored.
    if (sender.tag() != type_) return;
    openAddScreen(nullptr);
}

void GroupSettings::pzTableViewControllerDidSelectDisclosureRowWithData(PZTableViewController&, PZTableDataRow& row) {
    if (auto record = recordOf(row)) openAddScreen(record);
}

void GroupSettings::openAddScreen(std::shared_ptr<Group> group) {
    // The reference is weak, so once the screen is gone the next one can open, even if the finish
    // callback never ran.
    if (addScreen_.lock()) return;   // one add/edit screen at a time
    auto screen = AddGroupController::addGroupControllerForType(type_);
    // Read before the move on the next line, which leaves `group` null.
    const bool editing = group != nullptr;
    if (editing) screen->setGroupItem(std::move(group));
    // The screen retains its opener while it is open; the opener keeps it weakly.
    auto self = std::static_pointer_cast<GroupSettings>(sharedController());
    // The aliasing constructor yields a pointer to the delegate part of this object that shares
    // ownership of the whole page.
    screen->setDelegate(std::shared_ptr<AddGroupDelegate>(self, static_cast<AddGroupDelegate*>(this)));
    addScreen_ = screen;
    addScreenIdentifier_ = editing ? kAddScreenEdits : kAddScreenAdds;
    auto sheet = std::make_shared<platform::NavigationController>(screen);
    if (PZStyle::isTablet()) {
        sheet->setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
        // The master screen presents the sheet if there is one, otherwise the page does so itself.
        if (auto master = PZPlinkoraSingleton::sharedPZPlinkora().masterSettingsViewController())
            master->presentModalViewController(sheet, true);
        else
            presentModalViewController(sheet, true);
    } else if (auto* stack = navigationController()) {
        stack->presentModalViewController(sheet, AppState::sharedAppState().shouldAnimateControllerPushes());
    }
    if (!editing)
        if (const Kind* kind = kindOf(type_)) PZUserHelpManager::sharedUserHelpManager().incrementHelpCountForKey(kind->helpKey);
}

// Ends both adding and editing. A null group changes no list and sends no notification, but the
// sheet is still closed and the state reset.
void GroupSettings::addGroupViewControllerDidFinishWithNewGroupItem(AddGroupController& screen,
                                                                   std::shared_ptr<Group> group) {
    // Dismissing the sheet may release the screen's reference to this page, so a local one keeps
    // the page alive until the method ends.
    auto keep = sharedController();
    // Only a newly added record with a row id other than 0 enters the recently used list; an
    // edited one does not.
    if (addScreenIdentifier_ == kAddScreenAdds && group && group->rowid() != 0) {
        MostRecentlyUsedPrefs::sharedObject().setUsedGroupOfType(group->displayType(),
                                                                 static_cast<std::int32_t>(group->rowid()));
        setGroups(groupListForType(type_));
        if (table()) table()->reloadData();
    }
    // The sheet was presented as a navigation controller around the screen, so that controller
    // knows the presenter; the bare screen is the fallback.
    platform::ViewController* shown = screen.navigationController()
                                          ? static_cast<platform::ViewController*>(screen.navigationController())
                                          : &screen;
    if (auto* presenter = shown->presentingViewController()) presenter->dismissModalViewControllerAnimated(true);
    // Reset by hand because the screen is still alive during this call, and a pointer that still
    // locks would block the next openAddScreen.
    addScreen_.reset();
    addScreenIdentifier_ = 0;
    if (group) sendChangedNotification();
    // The changed-notification rebuilt the page; the empty text follows what it shows.
    showEmptyTextIfEmpty();
}

bool GroupSettings::pzTableViewControllerDidSelectRowWithData(PZTableViewController&, PZTableDataRow& row, bool) {
    // Only the two sort rows of the folder page have an effect here; other rows are answered with
    // true and nothing else.
    if (type_ != 1 || groups().empty() || !row.itemDescriptor()) return true;
    const auto& orderRows = groups()[0]->rows();
    // Looked up by address and not by group id, so a folder row cannot be taken for a sort row.
    if (std::find_if(orderRows.begin(), orderRows.end(), [&row](const auto& r) { return r.get() == &row; }) ==
        orderRows.end())
        return true;
    const std::int32_t id = row.itemDescriptor()->groupID();
    const bool manual = id != kSortAlphabetically;
    // Has to be worked out before the next line overwrites the stored setting.
    const bool changed = manual != PZPrefs::folderManualSorting();
    PZPrefs::setFolderManualSorting(manual);
    groups()[0]->setRowWithGroupIDChecked(id);
    if (changed) {
        groups()[0]->setHeaderText(folderFieldUnusedText());
        // The sort choice decides whether folder rows can be dragged, so the records are rebuilt.
        // From here on `row` and `orderRows` belong to the replaced groups. Tapping the row
        // already checked skips all this.
        setGroups(groupListForType(type_));
        showEmptyTextIfEmpty();
        sendChangedNotification();
    }
    return true;
}

bool GroupSettings::pzTableViewControllerWantsToMoveRowWithData(PZTableViewController&, PZTableDataRow&,
                                                               platform::IndexPath to) {
    // Section 0 of the folder page holds the sort rows, so a folder may only be dropped among the
    // records.
    return to.section == 1;
}

void GroupSettings::pzTableViewControllerDidMoveRowWithData(PZTableViewController&, PZTableDataRow&, platform::IndexPath,
                                                           platform::IndexPath) {
    // The new order must be saved before the notification, which makes the page rebuild from the
    // store; otherwise the folder would return to its old place.
    reorderFolders();
    sendChangedNotification();
}

bool GroupSettings::pzTableViewControllerWillDeleteRowWithData(PZTableViewController&, PZTableDataRow& row) {
    // Removing the row drops it from its group, while the descriptor passed to that call lives
    // inside the row; this reference keeps both valid.
    auto keep = row.shared_from_this();
    // Not deleted (the store said why): the row stays.
    if (auto record = recordOf(row); record && !SaveFailureAlert::deleteOrShowFailure(*record, "The item could not be deleted."))
        return false;
    if (row.itemDescriptor()) removeRowWithItemDescriptor(*row.itemDescriptor());
    if (showsNoRecords()) {
        // The rebuild that brings up the empty text is put off by 0.1 seconds, so it runs after
        // this call has returned to the table. Dropping an earlier timer leaves at most one reload
        // pending.
        if (reloadTimer_) reloadTimer_->invalidate();
        std::weak_ptr<platform::ViewController> weak = sharedController();
        reloadTimer_ = platform::RunLoop::main().scheduleTimer(kEmptiedReloadDelay, false, [weak](platform::Timer&) {
            if (auto page = std::static_pointer_cast<GroupSettings>(weak.lock())) page->reloadGroupTable();
        });
    } else if (type_ == 1 && PZPrefs::folderManualSorting()) {
        // Closes the gap left by the deleted folder: orders 1, 2, 4 become 1, 2, 3.
        reorderFolders();
    }
    return true;
}

void GroupSettings::pzTableViewControllerDidDisappear(PZTableViewController&, bool exiting) {
    if (!exiting) return;
    // Without an account there is nothing to sync (and asking would only say so).
    if (!PZPrefs::syncOnEditType() && PZPrefs::isLoginValid())
        platform::NotificationCenter::defaultCenter().post(NotificationSyncNow, this);
    // Deleting a row does not call sendChangedNotification, so a removal is announced here, when
    // the page is left.
    sendChangedNotification();
}
