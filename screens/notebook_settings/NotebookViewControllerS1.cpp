#include "screens/notebook_settings/NotebookViewControllerS1.hpp"

#include "app/MasterViewController.hpp"
#include "app/MostRecentlyUsedPrefs.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "lists/FieldNames.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "screens/notebook_settings/NotebookListViewControllerS1.hpp"
#include "screens/notebook_settings/NotebookPageDetailControllerS1.hpp"
#include "screens/tasklists/GroupListControllerS1.hpp"
#include "screens/tasklists/TaskListNotifications.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "shell/ShellNotifications.hpp"
#include "store/Folder.hpp"
#include "store/Tag.hpp"
#include "sync/SyncBarController.hpp"
#include "ui/GroupCellS1.hpp"
#include "ui/HomeSections.hpp"
#include "ui/PZStyle.hpp"
#include "ui/UIViewControllerNavigation.hpp"

using platform::IndexPath;
using platform::Rect;

namespace {

std::string localized(const char* text) { return PZLocalization::localizedString(text); }

const char* const kFolderHelp = "You have no folders.\nTo add one, go into the Settings section";

PZItemDescriptor listEntry(std::int32_t listType, std::int32_t groupID) {
    auto made = PZItemDescriptor::pzItemDescripterWithDisplayListType(listType, groupID, std::nullopt);
    if (made) return *made;
    return PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, groupID, std::nullopt, listType);
}

// The header picture under "All Notes": a cell without text that never highlights.
std::vector<std::shared_ptr<platform::Object>> buildHeaderPicture(platform::Object*) {
    auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "");
    cell->setFrame(Rect(0, 0, 320, NotebookViewControllerS1::kPictureHeight));
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    return {cell};
}

}  // namespace

NotebookViewControllerS1::NotebookViewControllerS1() : PZNavigationBarTitleCustomViewController("") {
    setTitle(localized("Notes"));
    if (!platform::InterfaceFile::exists(kHeaderPictureFile))
        platform::InterfaceFile::registerBuilder(kHeaderPictureFile, &buildHeaderPicture);
}

NotebookViewControllerS1::~NotebookViewControllerS1() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (lastHeaderTimer_) lastHeaderTimer_->invalidate();
    for (const auto& header : headers_) header->setDelegate(nullptr);
    if (quickAddNoteController_) quickAddNoteController_->setDelegate(nullptr);
    if (table_) {
        table_->setDataSource(nullptr);
        table_->setDelegate(nullptr);
    }
}

// --- rows -----------------------------------------------------------------------------------------

std::vector<PZItemDescriptor> NotebookViewControllerS1::listItemsForRowData(PZItemDescriptor& item) {
    std::vector<PZItemDescriptor> rows;
    if (item.type() != PZItemKindPageRow) return rows;
    const std::int32_t listType = item.displayListTypeRaw();
    if (listType == PZListTypeRecentNotes) {
        rows.push_back(listEntry(listType, 1));
        rows.push_back(listEntry(listType, 2));
    } else if (listType == PZListTypeNotebookFolder) {
        if (auto stack = MostRecentlyUsedPrefs::sharedObject().mostRecentlyUsedGroupsOfType(listType))
            for (const auto& value : *stack) rows.push_back(listEntry(listType, static_cast<std::int32_t>(value.integerValue())));
        const std::size_t n = rows.size();
        if (n == 0) {
            rows.push_back(
                PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindNotice, 0, localized(kFolderHelp), listType));
        } else if (n < kRecentFolderLimit) {
            rows.push_back(PZItemDescriptor::pzItemDescripterWithTypeGroupID(
                -1, -1, Folder::findNameOfFolderWithID(0xFFFFFFFFu), listType));
            rows.push_back(
                PZItemDescriptor::pzItemDescripterWithTypeGroupID(0, 0, Folder::findNameOfFolderWithID(0), listType));
        } else {
            auto more = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindMore, 0, localized("More..."), listType);
            more.setPageName(item.pageName());
            rows.push_back(std::move(more));
        }
    }
    item.setSubgroupCount(static_cast<std::int32_t>(rows.size()));
    return rows;
}

void NotebookViewControllerS1::buildLists() {
    updateTableCellLists();
    if (auto expanded = PZPrefs::notebookExpandedFields()) {
        for (const auto& value : *expanded) {
            const auto listType = static_cast<std::int32_t>(value.integerValue());
            if (std::find(bottomList_.begin(), bottomList_.end(), listType) == bottomList_.end()) continue;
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

void NotebookViewControllerS1::updateTableCellLists() {
    if (topData_.empty()) topData_.push_back(FieldNames::listItemForNotebookPageType(PZListTypeAllNotes, true));
    const auto types = FieldNames::sharedFieldNames().orderedFilteredTypeListForNotebook();
    if (types != bottomList_) {
        // Another structure: fresh sections, all closed; their entries come at the next refresh.
        bottomData_ = FieldNames::sharedFieldNames().orderedFilteredFieldListItemsForNotebook();
        bottomList_ = types;
    } else {
        for (auto& item : bottomData_) {
            auto fresh = listItemsForRowData(item);
            if (!item.groupList()) item.setGroupList(std::make_shared<std::vector<PZItemDescriptor>>());
            HomeSections::replaceRowsInPlace(*item.groupList(), std::move(fresh));
        }
    }
    updateShadows();
}

void NotebookViewControllerS1::updateShadows() {
    if (!table_) return;
    for (std::size_t i = 0; i < bottomData_.size(); ++i) {
        const auto& item = bottomData_[i];
        if (!item.expanded()) continue;
        const bool last = i + 1 == bottomData_.size();
        table_->setSectionShadow(static_cast<int>(i) + 1, kRowHeight * item.subgroupCount() - (last ? kRowHeight : 0));
    }
}

void NotebookViewControllerS1::saveExpandedFields() {
    platform::Array expanded;
    for (const auto& item : bottomData_)
        if (item.expanded()) expanded.emplace_back(static_cast<std::int64_t>(item.displayListTypeRaw()));
    PZPrefs::setNotebookExpandedFields(expanded);
}

PZItemDescriptor* NotebookViewControllerS1::dataForRowAtIndexPath(IndexPath path) {
    if (path.row < 0 || path.section < 0) return nullptr;
    const auto r = static_cast<std::size_t>(path.row);
    if (path.section == 0) return r < topData_.size() ? &topData_[r] : nullptr;
    const auto s = static_cast<std::size_t>(path.section - 1);
    if (s >= bottomData_.size() || !bottomData_[s].groupList()) return nullptr;
    auto& rows = *bottomData_[s].groupList();
    return r < rows.size() ? &rows[r] : nullptr;
}

PZItemDescriptor* NotebookViewControllerS1::sectionRowOfType(std::int32_t listType) {
    for (auto& item : bottomData_)
        if (item.type() == PZItemKindPageRow && item.displayListTypeRaw() == listType) return &item;
    return nullptr;
}

// --- opening ----------------------------------------------------------------------------------------

void NotebookViewControllerS1::performActionOnTable(PZItemDescriptor* row) {
    if (!row) return;
    if (row->type() == PZItemKindPageRow) {
        PZPlinkoraSingleton::showPageNamed(row->pageName().value_or(""), true);
        return;
    }
    if (row->type() == PZItemKindNotice) return;
    showListForData(row);
}

void NotebookViewControllerS1::showListForData(PZItemDescriptor* row) {
    if (!row) return;
    std::shared_ptr<platform::ViewController> screen = row->controller();
    if (!screen) {
        if (row->type() == PZItemKindMore || row->type() == PZItemKindPageRow)
            screen = GroupListControllerS1::groupListControllerWithItemDescriptor(*row);
        else
            screen = NotebookListViewControllerS1::notebookListViewControllerWithItemDescripter(*row);
        row->setController(screen);
    }
    if (!screen || !navigationController()) return;
    navigationController()->pushViewController(screen, AppState::sharedAppState().shouldAnimateControllerPushes());
}

void NotebookViewControllerS1::showPageForGroupID(std::int32_t groupID) {
    NotebookListViewControllerS1::showNotebookListControlerForFolder(groupID, UIViewControllerNavigation::navigationStackOf(*this));
}

void NotebookViewControllerS1::showPageDetailForPageID(std::int32_t pageID) {
    NotebookPageDetailControllerS1::showNotebookPageWithID(pageID, UIViewControllerNavigation::navigationStackOf(*this));
}

// --- sections ---------------------------------------------------------------------------------------

void NotebookViewControllerS1::fieldListSectionHeaderViewSectionTapped(FieldListSectionHeaderView&, int section) {
    if (section < 1 || section > static_cast<int>(bottomData_.size())) return;
    if (bottomData_[section - 1].expanded())
        collapseSection(section);
    else
        expandSection(section);
    saveExpandedFields();
}

void NotebookViewControllerS1::fieldListSectionHeaderViewDisclosureButtonSelectedForSection(FieldListSectionHeaderView&,
                                                                                           int section) {
    if (section < 1 || section > static_cast<int>(bottomData_.size())) return;
    showListForData(&bottomData_[section - 1]);
}

void NotebookViewControllerS1::expandSection(int section) {
    if (section < 1 || section > static_cast<int>(bottomData_.size()) || !table_) return;
    auto& item = bottomData_[section - 1];
    item.setExpanded(true);
    const int count = item.groupList() ? static_cast<int>(item.groupList()->size()) : 0;
    const bool last = section == static_cast<int>(bottomData_.size());
    double shadow = kRowHeight * count;
    if (last) shadow -= kRowHeight;
    else if (section >= 2) shadow += kRowHeight;
    table_->expandingSection(section, shadow);
    table_->beginUpdates();
    table_->insertRowsAtIndexPaths(HomeSections::rowPaths(section, count), platform::TableViewRowAnimation::Top);
    table_->endUpdates();
    if (last)
        if (auto header = lastHeader_.lock()) header->setPosition(bottomList_.size() == 1 ? 0 : 2);
}

void NotebookViewControllerS1::collapseSection(int section) {
    if (section < 1 || section > static_cast<int>(bottomData_.size()) || !table_) return;
    auto& item = bottomData_[section - 1];
    const int count = item.groupList() ? static_cast<int>(item.groupList()->size()) : 0;
    item.setExpanded(false);
    table_->colapsingSection(section);
    table_->beginUpdates();
    table_->deleteRowsAtIndexPaths(HomeSections::rowPaths(section, count), platform::TableViewRowAnimation::Top);
    table_->endUpdates();
    if (section != static_cast<int>(bottomData_.size())) return;
    if (lastHeaderTimer_) lastHeaderTimer_->invalidate();
    const int position = bottomData_.size() == 1 ? 7 : 3;
    std::weak_ptr<platform::ViewController> self = sharedController();
    lastHeaderTimer_ = platform::RunLoop::main().scheduleTimer(kLastHeaderDelay, false, [self, position](platform::Timer&) {
        if (auto screen = std::static_pointer_cast<NotebookViewControllerS1>(self.lock())) {
            screen->lastHeaderTimer_.reset();
            screen->setLastHeaderPosition(position);
        }
    });
}

void NotebookViewControllerS1::setLastHeaderPosition(int position) {
    if (auto header = lastHeader_.lock()) header->setPosition(position);
}

// --- quick add --------------------------------------------------------------------------------------

void NotebookViewControllerS1::showQuickAddNoteController() {
    if (!quickAddNoteController_) quickAddNoteController_ = QuickAddNotebookPage::quickAddNotebookPageControllerWithDelegate(this);
    if (auto* navigation = navigationController()) navigation->presentModalViewController(quickAddNoteController_, true);
}

void NotebookViewControllerS1::modelObjectAdded(const std::shared_ptr<DBModelObject>& object, std::int32_t listType) {
    auto keep = sharedController();
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    if (object) {
        const auto rowid = static_cast<std::int32_t>(object->rowid());
        // The sheet reports a page with list type 0 whichever button added
        // it: the page is synced here, once.
        SyncBarController::sharedController().syncNote(rowid);
        NotebookPageDetailControllerS1::showNotebookPageWithID(rowid, coordinator.noteBookNavigationController());
    }
    // Dismissed by the screen that presented the sheet, whichever stack that was.
    if (quickAddNoteController_)
        if (auto* presenter = quickAddNoteController_->presentingViewController())
            presenter->dismissModalViewControllerAnimated(true);
}

// --- restoring ----------------------------------------------------------------------------------------

void NotebookViewControllerS1::showRecentListForGroupID(std::int32_t groupID) {
    PZItemDescriptor recent = listEntry(PZListTypeRecentNotes, groupID);
    NotebookListViewControllerS1::showNotebookListViewControllerWithItemDescripter(recent);
}

void NotebookViewControllerS1::showSavedPageNamed(const std::string& name) {
    if (platform::Device::isPad())
        PZPlinkoraSingleton::showPageNamed(name, true);
    else if (name == "NotebookAll")
        PZPlinkoraSingleton::showPageNamed(name, false);
    else if (name == "NotebookFolderList")
        showListForData(sectionRowOfType(PZListTypeNotebookFolder));
    else
        showListForData(sectionRowOfType(PZListTypeRecentNotes));
}

// --- state ------------------------------------------------------------------------------------------

std::optional<StateItem> NotebookViewControllerS1::controllerState() {
    return AppState::stateItemWithType(StateItem::Notebook);
}

bool NotebookViewControllerS1::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    if (platform::Device::isPad() || !PZPrefs::lockRotation()) return true;
    return o == platform::InterfaceOrientation::Portrait;
}

// --- table ------------------------------------------------------------------------------------------

int NotebookViewControllerS1::numberOfSectionsInTableView(platform::TableView&) {
    return static_cast<int>(bottomData_.size()) + 1;
}

int NotebookViewControllerS1::rowsIn(int section) const {
    if (section == 0) return 2;
    if (section < 1 || section > static_cast<int>(bottomData_.size())) return 0;
    const auto& item = bottomData_[static_cast<std::size_t>(section - 1)];
    return item.expanded() && item.groupList() ? static_cast<int>(item.groupList()->size()) : 0;
}

int NotebookViewControllerS1::tableViewNumberOfRowsInSection(platform::TableView&, int section) { return rowsIn(section); }

platform::TableViewCellRef NotebookViewControllerS1::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                                   IndexPath path) {
    auto* row = dataForRowAtIndexPath(path);
    if (path.section == 0) {
        if (path.row == 0 && row) {
            auto cell = std::dynamic_pointer_cast<GroupCellS1>(table.dequeueReusableCellWithIdentifier("Top3Cell"));
            if (!cell) cell = GroupCellS1::homeTopCell("Top3Cell");
            cell->setItemDescriptor(*row);
            row->setCell(cell);
            return cell;
        }
        auto picture = platform::InterfaceFile::loadFirst<platform::TableViewCell>(kHeaderPictureFile, this);
        if (!picture) picture = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "");
        picture->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
        return picture;
    }
    if (!row) return std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "");
    const bool lastRow = path.section == static_cast<int>(bottomData_.size()) && path.row == rowsIn(path.section) - 1;
    return HomeSections::entryCell(table, *row, row->displayListTypeRaw(), lastRow);
}

std::optional<double> NotebookViewControllerS1::tableViewHeightForRowAtIndexPath(platform::TableView&, IndexPath path) {
    if (path.section == 0) return path.row == 0 ? kTopRowHeight : kPictureHeight;
    return kRowHeight;
}

std::optional<double> NotebookViewControllerS1::tableViewHeightForHeaderInSection(platform::TableView&, int section) {
    return section == 0 ? 0.0 : kHeaderHeight;
}

std::shared_ptr<platform::View> NotebookViewControllerS1::tableViewViewForHeaderInSection(platform::TableView&,
                                                                                          int section) {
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

std::optional<IndexPath> NotebookViewControllerS1::tableViewWillSelectRowAtIndexPath(platform::TableView&,
                                                                                    IndexPath path) {
    if (path.section == 0 && path.row == rowsIn(0) - 1) return std::nullopt;   // the header picture
    auto* row = dataForRowAtIndexPath(path);
    if (!row || row->type() == PZItemKindNotice) return std::nullopt;
    return path;
}

void NotebookViewControllerS1::tableViewDidSelectRowAtIndexPath(platform::TableView& table, IndexPath path) {
    table.deselectRowAtIndexPath(path, false);
    performActionOnTable(dataForRowAtIndexPath(path));
}

// --- view controller --------------------------------------------------------------------------------

void NotebookViewControllerS1::loadView() {
    auto root = std::make_shared<platform::View>(Rect(0, 0, 320, 416));
    root->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    table_ = std::make_shared<TableViewS1>(root->bounds(), platform::TableViewStyle::Grouped);
    table_->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    root->addSubview(table_);
    setView(root);
}

void NotebookViewControllerS1::viewDidLoad() {
    PZNavigationBarTitleCustomViewController::viewDidLoad();
    starting_ = true;
    topData_.clear();
    bottomData_.clear();
    bottomList_.clear();
    buildLists();
    table_->setDataSource(this);
    table_->setDelegate(this);
    table_->setTableFooterView(std::make_shared<platform::View>(Rect(0, 0, 320, 10)));
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const char* name : {NotificationSettingsChanged, NotificationFolderSettingsChanged})
        center.addObserver(name, nullptr, [this](const platform::Notification&) { settingsChanged(); }, this);
    center.addObserver(platform::kCurrentLocaleDidChangeNotification, nullptr,
                       [this](const platform::Notification&) { setTitle(localized("Notes")); }, this);
    navigationItem().setRightBarButtonItem(std::make_shared<platform::BarButtonItem>(
        localized("Add Note"), platform::BarButtonItemStyle::Bordered,
        [this](platform::BarButtonItem&) { showQuickAddNoteController(); }));
}

void NotebookViewControllerS1::settingsChanged() {
    updateTableCellLists();
    if (table_ && isViewLoaded()) table_->reloadData();
}

void NotebookViewControllerS1::viewWillAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillAppear(animated);
    table_->setAccessibilityLabel("Note Home Table");
    updateTableCellLists();
    table_->reloadData();
    table_->fillImagesArray();
    if (starting_) {
        starting_ = false;
        updateShadows();
    }
}

void NotebookViewControllerS1::viewDidAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewDidAppear(animated);
    PZPlinkoraSingleton::startStartupChores();
    if (AppState::sharedAppState().restoring()) restoreState();
}
