/*
 * Shows the stored field list as a used and an unused group and writes every drag back to it.
 * groupList turns the list into rows, and updateFieldOrderPreferences turns the rows into the list
 * again; the field number travels as the row's group id. A move across the groups first repairs
 * the settings that relied on the field, then stores the new list, then posts the settings change.
 * The page observes that post itself and rebuilds, so the list must be stored before posting.
 */
#include "screens/notebook_settings/settings/FieldDefaultsS1.hpp"

#include <algorithm>
#include <atomic>

#include "navigation/AppState.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "lists/FieldNames.hpp"
#include "screens/editing/FieldDetailEditor.hpp"
#include "screens/notebook_settings/settings/FieldAndDefaultsCell.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Context.hpp"
#include "store/Folder.hpp"
#include "store/Goal.hpp"
#include "store/Location.hpp"
#include "store/Tag.hpp"
#include "values/PZAlarm.hpp"
#include "values/PZDate.hpp"
#include "values/PZDuration.hpp"
#include "values/PZPriority.hpp"
#include "values/PZStatus.hpp"

namespace {

// Also the highest field number: fieldTitle and groupList use it as their upper bound.
constexpr std::int32_t kTimerField = 16;
constexpr long kAlphabeticalSort = 11;
constexpr float kLeftMargin = 150;

// The dictionary of the move being announced now (null when none). Atomic:
// an observer of the name may run on a worker that posts it there.
std::atomic<const platform::Dictionary*>& postedFieldUseChange() {
    static std::atomic<const platform::Dictionary*> posted{nullptr};
    return posted;
}

// The strong reference behind lastEditor, shared by all pages of this class.
std::shared_ptr<FieldDetailEditor>& keptEditor() {
    static auto* editor = new std::shared_ptr<FieldDetailEditor>();   // never destroyed
    return *editor;
}

// Indexed by field number, so 5 gives "Due Date". Entry 0 is a placeholder, and a number outside 1
// to 16 gives an empty title.
const char* fieldTitle(std::int32_t field) {
    static const char* const titles[] = {"",       "Folder", "Context",  "Goal",   "Start Date", "Due Date",
                                         "Due Time", "Repeat", "Length", "Priority", "Tag",     "Status",
                                         "Star",   "Start Time", "Alarm", "Location", "Timer"};
    return field >= 1 && field <= kTimerField ? titles[field] : "";
}

std::string groupName(std::optional<std::string> name) { return name.value_or(""); }

// A short time of day; empty for no default (0).
std::string timeText(const PZDate& time) { return time.unixGMTTime() == 0 ? "" : time.localizedShortTimeDescription(); }

// Reads a field's default from the preferences as text for the subtitle. The cases use the numbers
// of fieldTitle. An empty result means there is nothing to show; the timer has no case and ends in
// the default branch.
std::string defaultValueText(std::int32_t field) {
    switch (field) {
        case 1: return groupName(Folder::nameOfGroupWithID(static_cast<std::int32_t>(PZPrefs::defaultFolder())));
        case 2: return groupName(Context::nameOfGroupWithID(static_cast<std::int32_t>(PZPrefs::defaultContext())));
        case 3: return groupName(Goal::nameOfGroupWithID(static_cast<std::int32_t>(PZPrefs::defaultGoal())));
        case 15: return groupName(Location::nameOfGroupWithID(static_cast<std::int32_t>(PZPrefs::defaultLocation())));
        case 4: return PZDate::localizedDescriptionForRelativeDate(static_cast<int>(PZPrefs::defaultStartDate()));
        case 5: return PZDate::localizedDescriptionForRelativeDate(static_cast<int>(PZPrefs::defaultDueDate()));
        case 6: return timeText(PZPrefs::defaultPZDueTime());
        case 13: return timeText(PZPrefs::defaultPZStartTime());
        case 7: return PZPrefs::defaultRepeatString().value_or("");
        case 8: {
            const long length = PZPrefs::defaultLength();
            // Zero and negative lengths are caught before the cast, which would turn -1 into a
            // huge unsigned duration.
            return length <= 0 ? "" : PZDuration::localizedHoursAndMinutesForDuration(static_cast<std::uint32_t>(length));
        }
        case 9: return PZPriority::localizedDescriptionForPriority(static_cast<int>(PZPrefs::defaultPriority())).value_or("");
        case 10: return PZPrefs::defaultTag().value_or("");
        case 11: {
            const long status = PZPrefs::defaultStatus();
            return status == 0 ? "" : PZStatus::localizedDescriptionForStatus(static_cast<int>(status));
        }
        case 12: return PZPrefs::defaultStar() == 0 ? "" : PZLocalization::localizedString("Starred");
        case 14:
            // A negative stored alarm is raised to 0 before the cast to unsigned, so -1 is
            // described like 0.
            return PZAlarm::localizedDescriptionForReminder(static_cast<std::uint32_t>(std::max(0L, PZPrefs::defaultAlarm())),
                                                            false);
        default: return "";
    }
}

PZTableDataRowRef fieldRow(std::int32_t field, bool used) {
    auto descriptor = PZItemDescriptor::pzItemDescripterWithType(1, field);
    descriptor.setGroupID(field);
    // setTitleAndSubtitle reads both the group id and this flag, so the two must be set before it
    // runs.
    descriptor.setOn(used);
    FieldDefaultsS1::setTitleAndSubtitle(descriptor);
    auto row = PZTableDataRow::pzTableViewRowForItemDescripter(descriptor);
    row->setCellNIBName(FieldDefaultsS1::kCellInterfaceFile);
    row->setLeftMargin(kLeftMargin);
    row->setCellStyle(2);
    row->setMultilineTitle(false);
    row->setCellType(4);
    row->setLiveMovable(true);
    // The timer can be used but has no default to edit, so its row gets no disclosure and, below,
    // no highlight.
    row->setDisclosureCell(used && field != kTimerField);
    row->setHighlightingDisabled(field == kTimerField);
    return row;
}

void popToRoot(const std::shared_ptr<platform::NavigationController>& stack) {
    if (stack && stack->viewControllers().size() > 1) stack->popToRootViewControllerAnimated(false);
}

}  // namespace

FieldDefaultsS1::FieldDefaultsS1(std::string nibName, std::string title, Groups groups)
    : PZTableViewController(std::move(nibName), std::move(title), std::move(groups)),
      SettingsPageState("SettingsFieldsDefaults") {}

FieldDefaultsS1::~FieldDefaultsS1() {
    // The observer's callback holds a raw pointer to this page and must not outlive it.
    if (settingsObserver_) platform::NotificationCenter::defaultCenter().removeObserver(settingsObserver_);
}

std::shared_ptr<FieldDefaultsS1> FieldDefaultsS1::fieldDefaultController() {
    // The rows built next name this interface file for their cells, so it is registered first.
    FieldAndDefaultsCell::registerInterfaceFile();
    auto page = SettingsPage::make<FieldDefaultsS1>("Fields & Defaults", groupList());
    page->setIdentifier("FieldDefaults");
    page->setDelegate(static_cast<PZTableViewControllerDelegate*>(page.get()));
    // settingsChanged rebuilds the groups through this source, which reads the stored list anew.
    page->setTableDataSource([] { return groupList(); });
    page->setAction(ActionStay);
    page->setCellStyle(2);
    page->setUseMovableCellFix(true);
    page->setAllowsCellTitleResizing(false);
    page->setEditable(true);
    page->setTableFooterText(
        PZLocalization::localizedString("The order of these fields will\ndetermine how information is displayed."));
    // Captured raw on purpose: a shared pointer inside the observer would keep the page alive, and
    // the destructor that removes the observer would never run.
    FieldDefaultsS1* raw = page.get();
    page->settingsObserver_ = platform::NotificationCenter::defaultCenter().addObserver(
        NotificationSettingsChanged, nullptr, [raw](const platform::Notification&) { raw->settingsChanged(); }, raw);
    return page;
}

PZTableViewController::Groups FieldDefaultsS1::groupList() {
    auto used = std::make_shared<PZTableDataGroup>();
    auto unused = std::make_shared<PZTableDataGroup>();
    // The sign of an entry picks the group, its absolute value is the field, and its place gives
    // the order: {1, -3, 5} shows Folder and Due Date as used and Goal as unused.
    for (long entry : PZPrefs::fieldOrderArray()) {
        const auto field = static_cast<std::int32_t>(entry < 0 ? -entry : entry);
        // Skips zero and numbers without a title. As the list is later stored from the rows, such
        // an entry disappears from it at the next move.
        if (field < 1 || field > kTimerField) continue;
        (entry > 0 ? used : unused)->addRow(fieldRow(field, entry > 0));
    }
    used->setHeaderText(PZLocalization::localizedString("Fields Used (and default values)"));
    unused->setHeaderText(PZLocalization::localizedString("Unused Fields"));
    // Either group can run empty and still has to take a dropped row.
    used->setAlwaysVisible(true);
    unused->setAlwaysVisible(true);
    return {used, unused};
}

void FieldDefaultsS1::setTitleAndSubtitle(PZItemDescriptor& descriptor) {
    const std::int32_t field = descriptor.groupID();
    // Localized first and upper-cased after, because the lookup key is the mixed-case title.
    descriptor.setTitle(CellS1::upperCased(PZLocalization::localizedString(fieldTitle(field))));
    descriptor.setSubtitle(descriptor.on() ? defaultValueText(field) : "");
}

void FieldDefaultsS1::setShowForFieldOfType(std::int32_t fieldType, bool show) {
    if (show) return;
    // The stored list does not hold this move yet: it tells whether the other field is still used.
    const long badge = PZPrefs::badgeField();
    const std::string start = PZPrefs::startPageName().value_or("");
    bool resetBadge = false;
    const char* startPage = nullptr;   // the start page that relied on the field
    switch (fieldType) {
        case 1: startPage = "TasksFolders"; break;
        case 2: startPage = "TasksContexts"; break;
        case 3: startPage = "TasksGoals"; break;
        case 5:
            // Badges 2, 3 and 7 fall with the due date alone. Badge 1 also rests on the priority:
            // with priority still shown it stays, with priority hidden as well it is reset. Case 9
            // mirrors this for hiding the priority.
            resetBadge = badge == 2 || badge == 3 || badge == 7 || (badge == 1 && !PZPrefs::showPriority());
            // A Hotlist start page survives while priority is shown: the candidate is then
            // TasksDueDates, which does not match "TasksHotlist" in the comparison below.
            startPage = start == "TasksHotlist" && !PZPrefs::showPriority() ? "TasksHotlist" : "TasksDueDates";
            break;
        case 9:
            resetBadge = badge == 5 || (badge == 1 && !PZPrefs::showDueDate());
            startPage = start == "TasksHotlist" && !PZPrefs::showDueDate() ? "TasksHotlist" : "TasksPriorities";
            break;
        case 10: startPage = "TasksTags"; break;
        case 11:
            resetBadge = badge == 6;
            startPage = "TasksStatus";
            break;
        case 12:
            resetBadge = badge == 4;
            startPage = "TasksStarred";
            break;
        case 15: startPage = "TasksLocations"; break;
        default: break;
    }
    // No case tests for badge 0, so hiding a further field leaves this fallback alone.
    if (resetBadge) PZPrefs::setBadgeField(0);
    // Replaced only if the current start page is the one that needed the field; hiding Folder
    // leaves a start page of TasksGoals untouched.
    if (startPage && start == startPage) PZPrefs::setStartPageName("TasksHome");
}

// Posts of this name may carry an object of some other type, so the object is compared by address
// with the dictionary being posted and is never read as one before that. Between moves the stored
// pointer is null, and so is the answer.
const platform::Dictionary* FieldDefaultsS1::fieldUseChange(const platform::Notification& notification) {
    const platform::Dictionary* posted = postedFieldUseChange();
    return notification.name == NotificationSettingsChanged && posted && notification.object == posted ? posted
                                                                                                       : nullptr;
}

std::shared_ptr<FieldDetailEditor> FieldDefaultsS1::lastEditor() { return keptEditor(); }

// The groups are replaced before the table reloads, so that it reads the new rows. Row objects
// from before the call no longer belong to the page.
void FieldDefaultsS1::settingsChanged() {
    reloadGroupsFromDataDelegate();
    if (table()) table()->reloadData();
}

void FieldDefaultsS1::showEditorForFieldType(std::int32_t fieldType) {
    platform::TableViewCell* cell = nullptr;
    // The cell stays null when the field has no row here, or the table has no cell for it; the
    // editor is opened all the same.
    if (auto at = indexPathForRowWithGroupID(fieldType); at && table())
        if (auto path = tablePathForGroupRow(at->section, at->row)) cell = table()->cellForRowAtIndexPath(*path);
    auto& kept = keptEditor();
    // Lets go of the previous editor before the next one is created.
    kept.reset();
    auto stack = PZPlinkoraSingleton::sharedPZPlinkora().settingsNavigationController();
    kept = FieldDetailEditor::taskFieldDetailEditorForDefaultField(fieldType, stack.get(), cell);
}

// The inverse of groupList: the used rows give positive numbers, then the unused rows negative
// ones. Folder and Due Date above an unused Goal are stored as {1, 5, -3}.
void FieldDefaultsS1::updateFieldOrderPreferences() {
    std::vector<long> order;
    std::vector<std::int32_t> unusedFields;
    for (std::size_t group = 0; group < groups().size() && group < 2; ++group)
        for (const auto& row : groups()[group]->rows()) {
            if (!row->itemDescriptor()) continue;
            const std::int32_t field = row->itemDescriptor()->groupID();
            order.push_back(group == kUsedGroup ? field : -field);
            if (group == kUnusedGroup) unusedFields.push_back(field);
        }
    // A sort code is not a field number, so it is mapped to its field before the search among the
    // unused ones.
    auto unused = [&unusedFields](long sortCode) {
        const std::int32_t field = FieldNames::fieldForSortType(static_cast<std::int32_t>(sortCode));
        return std::find(unusedFields.begin(), unusedFields.end(), field) != unusedFields.end();
    };
    if (unused(PZPrefs::sortFieldFirst())) PZPrefs::setSortFieldFirst(kAlphabeticalSort);
    if (unused(PZPrefs::sortFieldSecond())) PZPrefs::setSortFieldSecond(kAlphabeticalSort);
    if (unused(PZPrefs::sortFieldThird())) PZPrefs::setSortFieldThird(kAlphabeticalSort);
    PZPrefs::setFieldDisplayOrder(order);
}

void FieldDefaultsS1::restoreState() {
    auto& state = AppState::sharedAppState();
    auto item = state.popNextRestoreState();
    if (PZPrefs::startPageIsWhereIWas() && item) {
        // An entry of another type opens nothing, but the view is still reported as restored.
        if (item->type() == StateItem::FieldEditor) showEditorForFieldType(item->fieldType());
        state.finishedRestoringView();
    }
    state.popNextRestoreState();
}

// --- the page's own reports -----------------------------------------------------------------------

bool FieldDefaultsS1::respondsTo(Operation op) const {
    return op == DidLoad || op == WillAppear || op == DidAppear || op == ConfigureCell || op == DidMoveRow ||
           op == DidSelectDisclosureRow;
}

void FieldDefaultsS1::pzTableViewControllerDidLoad(PZTableViewController&) {
    // The page always edits: a tap still opens a default.
    if (table()) table()->setAllowsSelectionDuringEditing(true);
}

// The rows are rebuilt from the preferences at each appearance, so a default changed in the editor
// shows in its subtitle on return.
void FieldDefaultsS1::pzTableViewControllerWillAppear(PZTableViewController&) { settingsChanged(); }

void FieldDefaultsS1::pzTableViewControllerDidAppear(PZTableViewController&) {
    // Without this check an ordinary appearance would pop entries off the saved state.
    if (AppState::sharedAppState().restoring()) restoreState();
}

void FieldDefaultsS1::pzTableViewControllerConfigureCell(PZTableViewController&, PZTableDataRow&, PZTableViewCell* cell) {
    if (!cell) return;
    cell->setTable(table().get());
    cell->setShouldIndentWhileEditing(false);
}

void FieldDefaultsS1::pzTableViewControllerDidMoveRowWithData(PZTableViewController&, PZTableDataRow& row,
                                                              platform::IndexPath from, platform::IndexPath to) {
    if (!row.itemDescriptor() || groups().size() < 2) return;
    const std::int32_t field = row.itemDescriptor()->groupID();
    const auto& usedRows = groups()[kUsedGroup]->rows();
    // The groups already hold the row at its new place. It is looked up by address, so the answer
    // is about this very row object.
    const bool used = std::any_of(usedRows.begin(), usedRows.end(), [&row](const auto& r) { return r.get() == &row; });
    // The descriptor's flag still tells the group the row came from. Due Date dragged to the
    // unused group gives used false against a flag of true, so the move counts as hiding it.
    if (used == row.itemDescriptor()->on()) {   // within its group
        updateFieldOrderPreferences();
        return;
    }
    // Has to run before updateFieldOrderPreferences, because it asks the preferences which other
    // fields are shown.
    setShowForFieldOfType(field, used);
    row.itemDescriptor()->setOn(used);
    row.setDisclosureCell(used && field != kTimerField);
    // Screens pushed on these two stacks may still present the hidden field, so both return to
    // their roots.
    if (!used) {
        auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
        popToRoot(coordinator.taskNavigationController());
        popToRoot(coordinator.noteBookNavigationController());
    }
    // Stored before the post, since the post makes this page rebuild from the stored list; the
    // other way round the row would jump back to its old group.
    updateFieldOrderPreferences();
    const platform::Dictionary change{{"Action", platform::Value(used ? "add" : "remove")},
                                      {"FieldType", platform::Value(static_cast<std::int64_t>(field))}};
    // The pointer found here is put back after the post, so a move announced from inside an
    // observer does not wipe out the outer one. `change` lives in this stack frame, so its address
    // must not stay published once the method returns.
    const platform::Dictionary* outer = postedFieldUseChange().exchange(&change);
    // This page's own observer replaces the groups during the post; `row` and `usedRows` belong to
    // the old ones afterwards and must not be used.
    platform::NotificationCenter::defaultCenter().post(platform::Notification{NotificationSettingsChanged, &change, {}});
    postedFieldUseChange() = outer;
}

void FieldDefaultsS1::pzTableViewControllerDidSelectDisclosureRowWithData(PZTableViewController&, PZTableDataRow& row) {
    if (row.itemDescriptor()) showEditorForFieldType(row.itemDescriptor()->groupID());
}
