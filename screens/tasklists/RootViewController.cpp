#include "screens/tasklists/RootViewController.hpp"

#include <algorithm>

#include "app/MasterViewController.hpp"
#include "app/MostRecentlyUsedPrefs.hpp"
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
#include "ui/GroupCellS1.hpp"
#include "ui/HomeSections.hpp"
#include "ui/PZStyle.hpp"

using platform::IndexPath;
using platform::Rect;

namespace {

// Groups recently used: at this many no "any" and "no group" rows are added.
constexpr std::size_t kRecentLimit = MostRecentlyUsedPrefs::kLimit;
// masterList positions of the top rows.
constexpr std::int32_t kAllTasksIndex = 17, kHotlistIndex = 18, kStarredIndex = 12;

std::string localized(const char* text) { return PZLocalization::localizedString(text); }

// The help text of a group field without recent groups.
const char* helpTextFor(std::int32_t listType) {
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

bool isGroupField(std::int32_t listType) {
    return listType == PZListTypeFolder || listType == PZListTypeContext || listType == PZListTypeGoal ||
           listType == PZListTypeTag || listType == PZListTypeLocation;
}

PZItemDescriptor row(std::int32_t listType, std::int32_t groupID, std::optional<std::string> title = std::nullopt) {
    auto made = PZItemDescriptor::pzItemDescripterWithDisplayListType(listType, groupID, std::move(title));
    if (made) return *made;
    return PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, groupID, std::nullopt, listType);
}

}  // namespace

RootViewController::RootViewController() : PZNavigationBarTitleCustomViewController("") {
    setTitle(localized("Tasks"));
    platform::NotificationCenter::defaultCenter().addObserver(
        platform::kCurrentLocaleDidChangeNotification, nullptr,
        [this](const platform::Notification&) {
            setTitle(localized("Tasks"));
            if (table_) table_->reloadData();
        },
        this);
}

RootViewController::~RootViewController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (lastHeaderTimer_) lastHeaderTimer_->invalidate();
    for (const auto& header : headers_) header->setDelegate(nullptr);
    if (table_) {
        table_->setDataSource(nullptr);
        table_->setDelegate(nullptr);
    }
}

// --- rows -----------------------------------------------------------------------------------------

std::vector<PZItemDescriptor> RootViewController::listItemsForRowData(PZItemDescriptor& item) {
    const std::int32_t listType = item.displayListType();
    std::vector<PZItemDescriptor> rows;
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
            if (TaskGroupLists::activeLocationsExist()) {
                auto nearby = row(PZListTypeLocation, -2);
                nearby.setType(PZItemKindSpecial);
                rows.push_back(std::move(nearby));
            }
            recent();
            break;
        case PZListTypeDueDate: {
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

std::vector<std::int32_t> RootViewController::wantedTopList() const {
    std::vector<std::int32_t> wanted{kAllTasksIndex};
    if (PZPrefs::showHotlist()) wanted.push_back(kHotlistIndex);
    if (PZPrefs::showStar()) wanted.push_back(kStarredIndex);
    return wanted;
}

void RootViewController::buildLists() {
    masterList_ = FieldNames::listArrayTranslated(true);
    updateTableCellLists();
    if (auto expanded = PZPrefs::homeExpandedFields()) {
        for (const auto& value : *expanded) {
            const auto listType = static_cast<std::int32_t>(value.integerValue());
            for (auto& item : bottomData_) {
                if ((item.type() == PZItemKindPageRow || item.type() == PZItemKindNotice) &&
                    item.displayListTypeRaw() == listType) {
                    item.setExpanded(true);
                    break;
                }
            }
        }
    }
}

void RootViewController::updateTableCellLists() {
    const auto wanted = wantedTopList();
    if (wanted != topList_) {
        topData_.clear();
        for (std::int32_t index : wanted)
            if (index >= 0 && index < static_cast<std::int32_t>(masterList_.size())) topData_.push_back(masterList_[index]);
        topList_ = wanted;
    }
    const auto types = FieldNames::sharedFieldNames().orderedFilteredTypeListForHome();
    if (types != bottomList_) {
        bottomData_ = FieldNames::sharedFieldNames().orderedFilteredFieldListItemsForHome();
        bottomList_ = types;
        return;
    }
    for (auto& item : bottomData_) {
        auto fresh = listItemsForRowData(item);
        if (!item.groupList()) item.setGroupList(std::make_shared<std::vector<PZItemDescriptor>>());
        HomeSections::replaceRowsInPlace(*item.groupList(), std::move(fresh));
    }
}

void RootViewController::saveExpandedFields() {
    platform::Array expanded;
    for (const auto& item : bottomData_)
        if ((item.type() == PZItemKindPageRow || item.type() == PZItemKindNotice) && item.expanded())
            expanded.emplace_back(static_cast<std::int64_t>(item.displayListTypeRaw()));
    PZPrefs::setHomeExpandedFields(expanded);
}

PZItemDescriptor* RootViewController::dataForRowAtIndexPath(IndexPath path) {
    if (path.row < 0 || path.section < 0) return nullptr;
    const auto r = static_cast<std::size_t>(path.row);
    if (path.section == 0) return r < topData_.size() ? &topData_[r] : nullptr;
    const auto s = static_cast<std::size_t>(path.section - 1);
    if (s >= bottomData_.size() || !bottomData_[s].groupList()) return nullptr;
    auto& rows = *bottomData_[s].groupList();
    return r < rows.size() ? &rows[r] : nullptr;
}

// --- opening ----------------------------------------------------------------------------------------

void RootViewController::performActionOnTable(PZItemDescriptor* row) {
    if (!row) return;
    if (row->type() == PZItemKindPageRow) {
        PZPlinkoraSingleton::showPageNamed(row->pageName().value_or(""), true);
        return;
    }
    if (row->type() == PZItemKindNotice) return;
    showListForData(row);
}

void RootViewController::showListForData(PZItemDescriptor* row) {
    if (!row) return;
    std::shared_ptr<platform::ViewController> screen = row->controller();
    if (!screen) {
        if (row->type() == PZItemKindMore || row->type() == PZItemKindPageRow)
            screen = GroupListControllerS1::groupListControllerWithItemDescriptor(*row);
        else
            screen = TodoListViewController::todoListViewControllerWithItemDescripter(*row);
        row->setController(screen);
    }
    if (!screen || !navigationController()) return;
    PZPlinkoraSingleton::sharedPZPlinkora().setLastTaskControllerPushed(screen);
    navigationController()->pushViewController(screen, true);
}

// --- sections ---------------------------------------------------------------------------------------

void RootViewController::fieldListSectionHeaderViewSectionTapped(FieldListSectionHeaderView&, int section) {
    if (section < 1 || section > static_cast<int>(bottomData_.size())) return;
    if (bottomData_[section - 1].expanded())
        collapseSection(section);
    else
        expandSection(section);
}

void RootViewController::fieldListSectionHeaderViewDisclosureButtonSelectedForSection(FieldListSectionHeaderView&,
                                                                                      int section) {
    if (section < 1 || section > static_cast<int>(bottomData_.size())) return;
    showListForData(&bottomData_[section - 1]);
}

void RootViewController::expandSection(int section) {
    if (section < 1 || section > static_cast<int>(bottomData_.size()) || !table_) return;
    auto& item = bottomData_[section - 1];
    item.setExpanded(true);
    const int count = item.groupList() ? static_cast<int>(item.groupList()->size()) : 0;
    const auto paths = HomeSections::rowPaths(section, count);
    const bool last = section == static_cast<int>(bottomData_.size());
    table_->expandingSection(section, kRowHeight * count - (last ? kRowHeight : 0));
    table_->beginUpdates();
    table_->insertRowsAtIndexPaths(paths, platform::TableViewRowAnimation::Top);
    table_->endUpdates();
    if (last)
        if (auto header = lastHeader_.lock()) header->setPosition(bottomList_.size() == 1 ? 0 : 2);
    saveExpandedFields();
}

void RootViewController::collapseSection(int section) {
    if (section < 1 || section > static_cast<int>(bottomData_.size()) || !table_) return;
    auto& item = bottomData_[section - 1];
    const int count = item.groupList() ? static_cast<int>(item.groupList()->size()) : 0;
    item.setExpanded(false);
    table_->colapsingSection(section);
    const auto paths = HomeSections::rowPaths(section, count);
    table_->beginUpdates();
    table_->deleteRowsAtIndexPaths(paths, platform::TableViewRowAnimation::Top);
    table_->endUpdates();
    if (section == static_cast<int>(bottomData_.size())) {
        if (lastHeaderTimer_) lastHeaderTimer_->invalidate();
        const int position = bottomData_.size() == 1 ? 7 : 3;
        std::weak_ptr<platform::ViewController> self = sharedController();
        lastHeaderTimer_ = platform::RunLoop::main().scheduleTimer(kLastHeaderDelay, false, [self, position](platform::Timer&) {
            if (auto screen = std::static_pointer_cast<RootViewController>(self.lock())) {
                screen->lastHeaderTimer_.reset();
                screen->setLastHeaderPosition(position);
            }
        });
    }
    saveExpandedFields();
}

void RootViewController::setLastHeaderPosition(int position) {
    if (auto header = lastHeader_.lock()) header->setPosition(position);
}

void RootViewController::refreshBadgesAndRows() {
    if (table_) table_->reloadData();
}

// --- quick add --------------------------------------------------------------------------------------

void RootViewController::showQuickAddTaskController() {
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
    if (quickAddTaskController_ && quickAddTaskController_->presentingViewController())
        quickAddTaskController_->presentingViewController()->dismissModalViewControllerAnimated(true);
}

// --- state ------------------------------------------------------------------------------------------

std::optional<StateItem> RootViewController::controllerState() {
    return AppState::stateItemWithType(StateItem::TasksHome);
}

bool RootViewController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    if (platform::Device::isPad() || !PZPrefs::lockRotation()) return true;
    return o == platform::InterfaceOrientation::Portrait;
}

// --- table ------------------------------------------------------------------------------------------

int RootViewController::numberOfSectionsInTableView(platform::TableView&) {
    return static_cast<int>(bottomData_.size()) + 1;
}

int RootViewController::rowsIn(int section) const {
    if (section == 0) return static_cast<int>(topData_.size()) + 1;
    if (section < 1 || section > static_cast<int>(bottomData_.size())) return 0;
    const auto& item = bottomData_[static_cast<std::size_t>(section - 1)];
    return item.expanded() && item.groupList() ? static_cast<int>(item.groupList()->size()) : 0;
}

int RootViewController::tableViewNumberOfRowsInSection(platform::TableView&, int section) { return rowsIn(section); }

platform::TableViewCellRef RootViewController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                             IndexPath path) {
    auto* row = dataForRowAtIndexPath(path);
    if (path.section == 0) {
        if (!row) {   // the spacer
            auto spacer = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "");
            spacer->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
            return spacer;
        }
        auto cell = std::dynamic_pointer_cast<GroupCellS1>(table.dequeueReusableCellWithIdentifier("Top3Cell"));
        if (!cell) cell = GroupCellS1::homeTopCell("Top3Cell");
        cell->setItemDescriptor(*row);
        row->setCell(cell);
        return cell;
    }
    if (!row) return std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "");
    const bool lastRow = path.section == static_cast<int>(bottomData_.size()) && path.row == rowsIn(path.section) - 1;
    return HomeSections::entryCell(table, *row, row->displayListType(), lastRow);
}

std::optional<double> RootViewController::tableViewHeightForRowAtIndexPath(platform::TableView& table, IndexPath path) {
    if (path.section == 0) return path.row < static_cast<int>(topData_.size()) ? kTopRowHeight : kSpacerHeight;
    auto* row = dataForRowAtIndexPath(path);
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

std::optional<double> RootViewController::tableViewHeightForHeaderInSection(platform::TableView&, int section) {
    return section == 0 ? 0.0 : kHeaderHeight;
}

std::shared_ptr<platform::View> RootViewController::tableViewViewForHeaderInSection(platform::TableView&, int section) {
    if (section < 0 || section > static_cast<int>(bottomData_.size())) return nullptr;
    if (section == 0) {
        auto header = FieldListSectionHeaderView::fieldListSectionHeaderViewWithTitle("", 0, nullptr);
        header->setFrame(Rect(0, 0, 320, 0));
        return header;
    }
    const auto& item = bottomData_[static_cast<std::size_t>(section - 1)];
    const std::string title = item.title().value_or("");
    auto header = HomeSections::sectionHeader(title, section, static_cast<int>(bottomData_.size()), item.expanded(), this);
    if (section == static_cast<int>(bottomData_.size())) lastHeader_ = header;
    // Kept while shown so that each reports here; the table may drop them.
    std::erase_if(headers_, [section](const auto& h) { return h->section() == section; });
    headers_.push_back(header);
    return header;
}

std::optional<IndexPath> RootViewController::tableViewWillSelectRowAtIndexPath(platform::TableView&, IndexPath path) {
    auto* row = dataForRowAtIndexPath(path);
    if (!row || row->type() == PZItemKindNotice) return std::nullopt;
    return path;
}

void RootViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table, IndexPath path) {
    table.deselectRowAtIndexPath(path, false);
    performActionOnTable(dataForRowAtIndexPath(path));
}

// --- view controller --------------------------------------------------------------------------------

void RootViewController::loadView() {
    auto root = std::make_shared<platform::View>(Rect(0, 0, 320, 416));
    root->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    table_ = std::make_shared<TableViewS1>(root->bounds(), platform::TableViewStyle::Grouped);
    table_->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    root->addSubview(table_);
    setView(root);
}

void RootViewController::viewDidLoad() {
    PZNavigationBarTitleCustomViewController::viewDidLoad();
    topData_.clear();
    bottomData_.clear();
    buildLists();
    table_->setDataSource(this);
    table_->setDelegate(this);
    table_->setTableFooterView(std::make_shared<platform::View>(Rect(0, 0, 320, 10)));
    table_->fillImagesArray();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(platform::kCurrentLocaleDidChangeNotification, nullptr,
                       [this](const platform::Notification&) { languageChanged(); }, this);
    for (const char* name : {NotificationSettingsChanged, NotificationFolderSettingsChanged,
                             NotificationContextSettingsChanged, NotificationGoalSettingsChanged,
                             NotificationLocationSettingsChanged})
        center.addObserver(name, nullptr, [this](const platform::Notification&) { settingsChanged(); }, this);
    navigationItem().setRightBarButtonItem(std::make_shared<platform::BarButtonItem>(
        localized("Add Task"), platform::BarButtonItemStyle::Bordered,
        [this](platform::BarButtonItem&) { showQuickAddTaskController(); }));
}

void RootViewController::languageChanged() {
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
    PZNavigationBarTitleCustomViewController::viewWillAppear(animated);
    if (platform::Device::isPad()) {
        auto& center = platform::NotificationCenter::defaultCenter();
        for (const char* name : {NotificationUpdatedDataEntry, NotificationAddedDataEntry})
            center.addObserver(name, nullptr, [this](const platform::Notification&) { refreshBadgesAndRows(); }, this);
    }
    updateTableCellLists();
    table_->reloadData();
    table_->setAccessibilityLabel("Task Home Table");
    if (starting_) {
        for (std::size_t i = 0; i < bottomData_.size(); ++i) {
            const auto& item = bottomData_[i];
            if (!item.expanded()) continue;
            const bool last = i + 1 == bottomData_.size();
            table_->setSectionShadow(static_cast<int>(i) + 1, kRowHeight * item.subgroupCount() - (last ? kRowHeight : 0));
        }
        starting_ = false;
    }
}

void RootViewController::viewDidAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewDidAppear(animated);
    PZPlinkoraSingleton::startStartupChores();
    if (AppState::sharedAppState().restoring()) PZPlinkoraSingleton::sharedPZPlinkora().restore();
}

void RootViewController::viewDidDisappear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewDidDisappear(animated);
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const char* name : {NotificationSyncDone, NotificationAddedDataEntry, NotificationUpdatedDataEntry})
        center.removeObserver(this, name);
}
