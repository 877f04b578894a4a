/*
 * Runs the home table of the task lists: a fixed group of top rows in section 0, and below it
 * field rows that expand into their groups. Top rows are copied by position from the translated
 * master list and bottom rows come from the field settings; the index and type lists they were
 * built from are kept, so updateTableCellLists replaces rows only when those differ. Settings,
 * locale and data notifications lead to a table reload, some after updating the rows first.
 * Opening a row makes either a group list or a task list screen, and quick add goes through the
 * shared add-task controller.
 */
#include "screens/tasklists/RootViewController.hpp"

#include <algorithm>

#include "navigation/MostRecentlyUsedPrefs.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "lists/FieldNames.hpp"
#include "lists/TaskGroupLists.hpp"
#include "platform/Device.hpp"
#include "platform/Font.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "screens/editing/AddTaskController.hpp"
#include "screens/editing/TaskDetailsViewControllerS1.hpp"
#include "screens/tasklists/GroupListControllerS1.hpp"
#include "screens/tasklists/TaskListNotifications.hpp"
#include "screens/tasklists/TodoListViewController.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "shell/ShellNotifications.hpp"
#include "store/Context.hpp"
#include "store/Folder.hpp"
#include "store/Goal.hpp"
#include "store/Location.hpp"
#include "store/Tag.hpp"
#include "store/Task.hpp"
#include "sync/SyncBarController.hpp"
#include "ui/PZStyle.hpp"

using platform::IndexPath;
using platform::Rect;

namespace {

// Groups recently used: at this many no "any" and "no group" rows are added.
constexpr std::size_t kRecentLimit = MostRecentlyUsedPrefs::kLimit;
// masterList positions of the top rows.
constexpr std::int32_t kAllTasksIndex = 17, kHotlistIndex = 18, kStarredIndex = 12;

// The help text of a group field without recent groups.
const char* helpTextFor(std::int32_t listType) {
    // The one caller asks only for group fields and saved searches, which all have a case here, so
    // the null default is not reached from it. A new group field needs its own text here as well
    // as an entry in isGroupField.
    switch (listType) {
        case PZListTypeFolder: return "You have no folders.\nTo add one, go into the Settings section";
        case PZListTypeContext: return "You have no contexts.\nTo add one, go into the Settings section";
        case PZListTypeGoal: return "You have no goals.\nTo add one, go into the Settings section";
        case PZListTypeTag: return "You have no tags.\nTo add one, edit a task and assign it a tag";
        case PZListTypeLocation: return "You have no locations.\nTo add one, go into the Settings section";
        case PZListTypeSavedSearch: return "Please visit Plinkora to create and edit saved searches.";
        default: return nullptr;
    }
}

// The group class's names for the ids -1 (any) and 0 (none); none when missing.
std::optional<std::pair<std::string, std::string>> anyAndNoneNames(std::int32_t listType) {
    // The lookups take the id as unsigned, so -1 is passed as 0xFFFFFFFF. Only the tag lookups can
    // come back without a name; if either does, the pair is dropped and the caller adds neither
    // row.
    switch (listType) {
        case PZListTypeFolder:
            return std::pair{Folder::findNameOfFolderWithID(0xFFFFFFFFu), Folder::findNameOfFolderWithID(0)};
        case PZListTypeContext:
            return std::pair{Context::findNameOfContextWithID(0xFFFFFFFFu), Context::findNameOfContextWithID(0)};
        case PZListTypeGoal:
            return std::pair{Goal::findNameOfGoalWithID(0xFFFFFFFFu), Goal::findNameOfGoalWithID(0)};
        case PZListTypeLocation:
            return std::pair{Location::findNameOfLocationWithID(0xFFFFFFFFu), Location::findNameOfLocationWithID(0)};
        case PZListTypeTag: {
            auto any = Tag::findNameOfTagWithID(-1);
            auto none = Tag::findNameOfTagWithID(0);
            if (!any || !none) return std::nullopt;
            return std::pair{*any, *none};
        }
        default: return std::nullopt;
    }
}

// Saved searches are left out on purpose of the caller's logic: they get a help row when empty but
// no "any" and "no group" rows.
bool isGroupField(std::int32_t listType) {
    return listType == PZListTypeFolder || listType == PZListTypeContext || listType == PZListTypeGoal ||
           listType == PZListTypeTag || listType == PZListTypeLocation;
}

// When the display-list factory has no descriptor for the type and id, a plain list row of the
// same type and id is made, without a title, so callers get a row in every case.
PZItemDescriptor row(std::int32_t listType, std::int32_t groupID, std::optional<std::string> title = std::nullopt) {
    auto made = PZItemDescriptor::pzItemDescripterWithDisplayListType(listType, groupID, std::move(title));
    if (made) return *made;
    return PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, groupID, std::nullopt, listType);
}

}  // namespace

RootViewController::RootViewController() {
    setTitle(localized("Tasks"));
    // Registered here rather than in viewDidLoad so that the title follows the locale even before
    // the view is loaded; hence the check for a table.
    platform::NotificationCenter::defaultCenter().addObserver(
        platform::kCurrentLocaleDidChangeNotification, nullptr,
        [this](const platform::Notification&) {
            setTitle(localized("Tasks"));
            if (table_) table_->reloadData();
        },
        this);
}

// The observer callbacks capture this object, so they must be gone before it is.
RootViewController::~RootViewController() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

// --- rows -----------------------------------------------------------------------------------------

std::vector<PZItemDescriptor> RootViewController::listItemsForRowData(PZItemDescriptor& item) {
    // Builds the rows under an expanded field, in display order. The item is changed too: its
    // subgroup count is set to the number of rows returned, help and extra rows included.
    const std::int32_t listType = item.displayListType();
    std::vector<PZItemDescriptor> rows;
    // Recent tags are stored by name, so their rows carry the name with id 0; the other types are
    // stored by id. Without a stack no rows are added, which leads to the help row below.
    auto recent = [&rows, listType] {
        auto stack = MostRecentlyUsedPrefs::sharedObject().mostRecentlyUsedGroupsOfType(listType);
        if (!stack) return;
        for (const auto& value : *stack) {
            if (listType == PZListTypeTag) {
                auto tag = row(PZListTypeTag, 0, value.stringValue());
                rows.push_back(std::move(tag));
            } else {
                rows.push_back(row(listType, static_cast<std::int32_t>(value.integerValue())));
            }
        }
    };
    switch (listType) {
        case PZListTypeFolder:
        case PZListTypeContext:
        case PZListTypeGoal:
        case PZListTypeTag:
        case PZListTypeSavedSearch:
            recent();
            break;
        case PZListTypeLocation:
            // The nearby row goes first and is marked special, to tell it from a location with an
            // id of its own.
            if (TaskGroupLists::activeLocationsExist()) {
                auto nearby = row(PZListTypeLocation, -2);
                nearby.setType(PZItemKindSpecial);
                rows.push_back(std::move(nearby));
            }
            recent();
            break;
        case PZListTypeDueDate: {
            // The order here is the order on screen: 1 to 5, then 6 only if start dates are shown,
            // then -1 and 0. That makes 7 or 8 rows.
            std::vector<std::int32_t> selectors{1, 2, 3, 4, 5};
            if (PZPrefs::showStartDate()) selectors.push_back(6);
            selectors.push_back(-1);
            selectors.push_back(0);
            for (std::int32_t s : selectors) rows.push_back(row(listType, s));
            break;
        }
        case PZListTypePriority:
            for (std::int32_t p : {3, 2, 1, 0, -1}) rows.push_back(row(listType, p));
            break;
        case PZListTypeStatus:
            for (std::int32_t s : {1, 2, 3}) rows.push_back(row(listType, s));
            break;
        case PZListTypeRecent:
            for (std::int32_t g : {1, 2, 3}) rows.push_back(row(listType, g));
            break;
        default:
            break;
    }
    // Every row built counts for the help and the extra rows, the nearby row too.
    const std::size_t n = rows.size();
    // Example: a location field with a nearby row and no recent locations has n = 1, so it gets no
    // help but both extra rows, 3 in all. With no rows at all it gets just the help row. At
    // kRecentLimit rows or more nothing is added.
    if (isGroupField(listType) || listType == PZListTypeSavedSearch) {
        if (n == 0) {
            auto help = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindNotice, 0,
                                                                         localized(helpTextFor(listType)), listType);
            rows.push_back(std::move(help));
        } else if (isGroupField(listType) && n < kRecentLimit) {
            if (auto names = anyAndNoneNames(listType)) {
                auto any = PZItemDescriptor::pzItemDescripterWithTypeGroupID(-1, -1, names->first, listType);
                auto none = PZItemDescriptor::pzItemDescripterWithTypeGroupID(0, 0, names->second, listType);
                rows.push_back(std::move(any));
                rows.push_back(std::move(none));
            }
        }
    }
    item.setSubgroupCount(static_cast<std::int32_t>(rows.size()));
    return rows;
}

// Gives positions in the master list, in display order: 17, 18, 12 with both preferences on, 17
// alone with both off. The result also serves as the key that tells whether the top rows must be
// rebuilt.
std::vector<std::int32_t> RootViewController::wantedTopList() const {
    std::vector<std::int32_t> wanted{kAllTasksIndex};
    if (PZPrefs::showHotlist()) wanted.push_back(kHotlistIndex);
    if (PZPrefs::showStar()) wanted.push_back(kStarredIndex);
    return wanted;
}

void RootViewController::buildLists() {
    // The master list must be filled first, since the top rows are copied out of it. Saved
    // sections are expanded last, when the rows are in place.
    masterList_ = FieldNames::listArrayTranslated(true);
    updateTableCellLists();
    if (auto expanded = PZPrefs::homeExpandedFields()) {
        for (const auto& value : *expanded) expandSavedSection(static_cast<std::int32_t>(value.integerValue()));
    }
}

void RootViewController::updateTableCellLists() {
    const auto wanted = wantedTopList();
    // Only positions are compared, so a change inside the master list goes unnoticed here; a
    // caller that replaces it must clear topList_ to force new copies.
    if (wanted != topList_) {
        topData_.clear();
        // A position beyond the master list is skipped, so there can be fewer top rows than wanted
        // positions.
        for (std::int32_t index : wanted)
            if (index >= 0 && index < static_cast<std::int32_t>(masterList_.size())) topData_.push_back(masterList_[index]);
        topList_ = wanted;
    }
    const auto types = FieldNames::sharedFieldNames().orderedFilteredTypeListForHome();
    // The comparison covers order as well as content: moving a field also replaces the bottom
    // rows. With the same types in the same order the descriptors stay and only their section
    // entries are refreshed.
    if (types != bottomList_) {
        bottomData_ = FieldNames::sharedFieldNames().orderedFilteredFieldListItemsForHome();
        bottomList_ = types;
        return;
    }
    refreshSectionEntries();
}

// Stores the field types of the expanded rows, not their positions, so the saved state survives a
// reordering of fields. buildLists hands the same numbers to expandSavedSection.
void RootViewController::saveExpandedFields() {
    platform::Array expanded;
    for (const auto& item : bottomData_)
        if ((item.type() == PZItemKindPageRow || item.type() == PZItemKindNotice) && item.expanded())
            expanded.emplace_back(static_cast<std::int64_t>(item.displayListTypeRaw()));
    PZPrefs::setHomeExpandedFields(expanded);
}

// --- opening ----------------------------------------------------------------------------------------

void RootViewController::openPageNamed(const std::string& pageName) { PZPlinkoraSingleton::showPageNamed(pageName, true); }

std::shared_ptr<platform::ViewController> RootViewController::makeScreenForRow(PZItemDescriptor& row) {
    // Rows that stand for a whole field, or for more of its groups, open the group list; any other
    // row opens its tasks.
    if (row.type() == PZItemKindMore || row.type() == PZItemKindPageRow)
        return GroupListControllerS1::groupListControllerWithItemDescriptor(row);
    return TodoListViewController::todoListViewControllerWithItemDescripter(row);
}

void RootViewController::pushScreen(const std::shared_ptr<platform::ViewController>& screen) {
    PZPlinkoraSingleton::sharedPZPlinkora().setLastTaskControllerPushed(screen);
    navigationController()->pushViewController(screen, true);
}

void RootViewController::refreshBadgesAndRows() {
    // The row lists stay as they are; the reload only makes the table ask for its cells and
    // heights again.
    if (table_) table_->reloadData();
}

// --- quick add --------------------------------------------------------------------------------------

void RootViewController::showQuickAddTaskController() {
    // The controller is kept in a member because modelObjectAdded needs it later to dismiss the
    // sheet.
    quickAddTaskController_ = QuickAddTask::quickAddTaskControllerWithDelegate(this);
    if (auto* navigation = navigationController()) navigation->presentModalViewController(quickAddTaskController_, true);
}

std::shared_ptr<Task> RootViewController::addTaskWithTitle(const std::string& title) {
    return AddTaskController::sharedObject().addTaskWithTitle(title);
}

std::shared_ptr<Task> RootViewController::addSubtaskWithTitle(const std::string& title, std::int32_t parent) {
    return AddTaskController::sharedObject().addSubtaskWithTitle(title, parent);
}

void RootViewController::modelObjectAdded(const std::shared_ptr<DBModelObject>& object, std::int32_t listType) {
    // What follows a quick add is the add-task controller's: sync, or the
    // details, then the sheet goes.
    AddTaskController::sharedObject().modelObjectAdded(object, listType);
    // Nothing is dismissed when the sheet was never presented or is already gone.
    if (quickAddTaskController_ && quickAddTaskController_->presentingViewController())
        quickAddTaskController_->presentingViewController()->dismissModalViewControllerAnimated(true);
}

// --- state ------------------------------------------------------------------------------------------

std::optional<StateItem> RootViewController::controllerState() {
    return AppState::stateItemWithType(StateItem::TasksHome);
}

bool RootViewController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    // The rotation lock counts only off the iPad; there it allows Portrait alone, so upside down
    // is refused too.
    if (platform::Device::isPad() || !PZPrefs::lockRotation()) return true;
    return o == platform::InterfaceOrientation::Portrait;
}

// --- table ------------------------------------------------------------------------------------------

platform::TableViewCellRef RootViewController::topSectionCell(platform::TableView& table, IndexPath,
                                                             PZItemDescriptor* row) {
    // A missing row means the spacer that ends the top section. It can't be selected, and
    // tableViewHeightForRowAtIndexPath gives it its own height.
    if (row) return topRowCell(table, *row);
    auto spacer = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "");
    spacer->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    return spacer;
}

std::optional<double> RootViewController::tableViewHeightForRowAtIndexPath(platform::TableView& table, IndexPath path) {
    // With three top rows, rows 0 to 2 get the top height and row 3 the spacer height.
    if (path.section == 0) return path.row < static_cast<int>(topData_.size()) ? kTopRowHeight : kSpacerHeight;
    auto* row = dataForRowAtIndexPath(path);
    // Id 0 is what the saved-search help row is made with. Its text wraps, so the height is
    // measured: a table 320 points wide leaves 165 for the text, and 4 points are added to the
    // result. An empty title leaves just those 4.
    if (row && row->displayListType() == PZListTypeSavedSearch && row->groupID() == 0) {
        if (!row->title() || row->title()->empty()) return 4.0;
        const double width = table.frame().width() - 155;
        return platform::TextMeasure::sizeWithFont(*row->title(), platform::Font::withName("ArialMT", 11),
                                                   platform::Size{width, 1000})
                   .height +
               4;
    }
    return kRowHeight;
}

// --- view controller --------------------------------------------------------------------------------

void RootViewController::viewDidLoad() {
    HomeTableController::viewDidLoad();
    topData_.clear();
    bottomData_.clear();
    // The rows are built before the table is attached, so they are there when it asks for them;
    // table_ is used only after attachTable.
    buildLists();
    attachTable();
    table_->fillImagesArray();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(platform::kCurrentLocaleDidChangeNotification, nullptr,
                       [this](const platform::Notification&) { languageChanged(); }, this);
    // These settings can change which rows exist, so they go through settingsChanged, which
    // updates the row lists before reloading.
    for (const char* name : {NotificationSettingsChanged, NotificationFolderSettingsChanged,
                             NotificationContextSettingsChanged, NotificationGoalSettingsChanged,
                             NotificationLocationSettingsChanged})
        center.addObserver(name, nullptr, [this](const platform::Notification&) { settingsChanged(); }, this);
    navigationItem().setRightBarButtonItem(std::make_shared<platform::BarButtonItem>(
        localized("Add Task"), platform::BarButtonItemStyle::Bordered,
        [this](platform::BarButtonItem&) { showQuickAddTaskController(); }));
}

void RootViewController::languageChanged() {
    // Both steps are needed: the top rows are copies, and since their positions don't change with
    // the language, updateTableCellLists would otherwise keep the old titles.
    masterList_ = FieldNames::listArrayTranslated(true);
    topList_.clear();   // the top rows take the new titles
    updateTableCellLists();
    if (table_) table_->reloadData();
}

void RootViewController::settingsChanged() {
    updateTableCellLists();
    if (table_) table_->reloadData();
}

void RootViewController::viewWillAppear(bool animated) {
    HomeTableController::viewWillAppear(animated);
    // On an iPad, record changes reload the table while it is on screen. Elsewhere these observers
    // are not added, and the reload below picks the changes up at the next appearance.
    if (platform::Device::isPad()) {
        auto& center = platform::NotificationCenter::defaultCenter();
        for (const char* name : {NotificationUpdatedDataEntry, NotificationAddedDataEntry})
            center.addObserver(name, nullptr, [this](const platform::Notification&) { refreshBadgesAndRows(); }, this);
    }
    updateTableCellLists();
    table_->reloadData();
    table_->setAccessibilityLabel("Task Home Table");
    // The shadows are updated here at the first appearance only.
    if (starting_) {
        updateShadows();
        starting_ = false;
    }
}

void RootViewController::viewDidAppear(bool animated) {
    HomeTableController::viewDidAppear(animated);
    PZPlinkoraSingleton::startStartupChores();
    // Checked at each appearance, but a restore starts only while the saved state is still being
    // restored.
    if (AppState::sharedAppState().restoring()) PZPlinkoraSingleton::sharedPZPlinkora().restore();
}

void RootViewController::viewDidDisappear(bool animated) {
    HomeTableController::viewDidDisappear(animated);
    auto& center = platform::NotificationCenter::defaultCenter();
    // Removed by name, so the locale and settings observers stay and keep the rows up to date
    // while another screen covers this one; the destructor removes those.
    for (const char* name : {NotificationSyncDone, NotificationAddedDataEntry, NotificationUpdatedDataEntry})
        center.removeObserver(this, name);
}
