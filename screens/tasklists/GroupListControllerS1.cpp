/*
 * Builds the screen that lists every group of one grouping and opens a group's list on a tap. The
 * rows come from groupListForItemDescriptor, first in the constructor and then through a data
 * source closure at each reload, which notifications and each appearance set off. A tapped row
 * goes through showListForData to pushListFor; the right button opens a quick-add sheet whose
 * result comes back to modelObjectAdded. While the app state is being restored, restore pushes the
 * saved list once the screen has appeared.
 */
#include "screens/tasklists/GroupListControllerS1.hpp"

#include <string>

#include "app/PZPlinkoraSingleton.hpp"
#include "navigation/PZUserHelpManager.hpp"
#include "app/MasterViewController.hpp"
#include "lists/FieldNames.hpp"
#include "lists/SavedSearch.hpp"
#include "lists/TaskGroupLists.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "screens/editing/AddTaskController.hpp"
#include "screens/editing/QuickAddNotebookPage.hpp"
#include "screens/editing/QuickAddTask.hpp"
#include "screens/notebook_settings/NotebookListViewControllerS1.hpp"
#include "screens/notebook_settings/NotebookPageDetailControllerS1.hpp"
#include "screens/tasklists/TaskListNotifications.hpp"
#include "screens/tasklists/TodoListViewController.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "shell/ShellNotifications.hpp"
#include "store/Notebook.hpp"
#include "store/Tag.hpp"
#include "sync/SyncBarController.hpp"
#include "ui/GroupCellS1.hpp"
#include "ui/ListScreenCache.hpp"
#include "ui/PZStyle.hpp"
#include "ui/UIViewControllerNavigation.hpp"

namespace {

// The interface file of the rows: the group cell, with its count badge and disclosure mark.
constexpr const char* kRowCellFile = "GroupTableCellS1";

ListScreenCache<GroupListControllerS1>& screens() {
    // Allocated once and never deleted, so no destructor runs for it while other statics are torn
    // down at exit; clear() is the way to empty it.
    static auto* cache = new ListScreenCache<GroupListControllerS1>();   // main thread only
    return *cache;
}

// One flag bit in the raw type marks the notebook side, so a new notebook grouping that carries it
// needs no new case here.
bool isNotebookListType(std::int32_t rawListType) { return (rawListType & PZListTypeNotebookFlag) != 0; }

// The settings notification of a grouping's groups; none for a grouping without.
const char* settingsNotificationForListType(std::int32_t rawListType) {
    // Both kinds of folder share a notification. A null answer makes the constructor add no
    // settings observer, so a saved-search screen, say, reloads on a finished sync, a style change
    // or its next appearance.
    switch (rawListType) {
        case PZListTypeFolder:
        case PZListTypeNotebookFolder: return NotificationFolderSettingsChanged;
        case PZListTypeContext: return NotificationContextSettingsChanged;
        case PZListTypeGoal: return NotificationGoalSettingsChanged;
        case PZListTypeLocation: return NotificationLocationSettingsChanged;
        default: return nullptr;
    }
}

void registerRowCellFile() {
    if (platform::InterfaceFile::exists(kRowCellFile)) return;
    platform::InterfaceFile::registerBuilder(kRowCellFile, [](platform::Object*) {
        return std::vector<std::shared_ptr<platform::Object>>{GroupCellS1::groupCell(kRowCellFile)};
    });
}

// A list saved above the group list, made again: a place's list, else a list
// of the saved item's type and group, titled by the item or else by its group.
PZItemDescriptor restoredList(const StateItem& item, std::int32_t groupID) {
    if (item.type() == StateItem::LocationMap)
        return PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, item.rowid(), item.title(),
                                                                 PZListTypeLocation);
    const std::int32_t listType = item.displayType();
    std::optional<std::string> title = item.title();
    if (listType == PZListTypeTag && groupID <= 0) {
        // The tag is gone (or it was the "any" list): the list of that id, so titled.
        title = Tag::findNameOfTagWithID(groupID);
    } else if (!title || title->empty()) {
        // Only a missing or empty title is looked up: a folder saved with id 12 and no title takes
        // the title of the descriptor made for folder 12, and keeps what it had if none is made.
        if (auto named = PZItemDescriptor::pzItemDescripterWithDisplayListType(listType, groupID, std::nullopt))
            title = named->title();
    }
    return PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, groupID, title, listType);
}

}  // namespace

// The base class is initialised before listItem_, so the title and the first rows are read from
// the parameter before it is moved from.
GroupListControllerS1::GroupListControllerS1(PZItemDescriptor listItem)
    : PZTableViewController(nibNameForStyle(0, false),
                            FieldNames::sharedFieldNames().singularNameForFieldType(listItem.displayListType()),
                            groupListForItemDescriptor(listItem)),
      listItem_(std::move(listItem)) {
    listItem_.setController(nullptr);   // the screen does not hold itself
    platform::ViewController::setTitle(titleSave());
    registerRowCellFile();
    setDelegate(static_cast<PZTableViewControllerDelegate*>(this));
    setUserData(PZRowData(listItem_));
    setAction(ActionStay);
    const std::int32_t listType = listItem_.displayListTypeRaw();
    if (auto identifier = identifierForListType(listType)) setIdentifier(*identifier);
    updateFooterHint();
    setAllowsCellTitleResizing(PZPrefs::multiline());
    // The closure holds a copy of the descriptor and not the screen, so the screen does not own
    // itself through its data source. The copy is taken after setController(nullptr) and carries
    // no screen either.
    PZItemDescriptor grouping = listItem_;
    setTableDataSource([grouping] { return groupListForItemDescriptor(grouping); });
    // The button gets its title and action each time the screen appears.
    navigationItem().setRightBarButtonItem(
        std::make_shared<platform::BarButtonItem>(std::string(), platform::BarButtonItemStyle::Bordered));

    auto& center = platform::NotificationCenter::defaultCenter();
    // The observers capture a bare this. The last argument of addObserver is what the destructor
    // passes to removeObserver; one added without it would go on calling a destroyed screen.
    auto reload = [this](const platform::Notification&) { reloadGroupsFromDataDelegate(); };
    center.addObserver(NotificationSyncDone, nullptr, reload, this);
    if (const char* settings = settingsNotificationForListType(listType)) center.addObserver(settings, nullptr, reload, this);
    center.addObserver(PZStyleChangedNotification, nullptr,
                       [this](const platform::Notification&) { settingsChangedNotification(); }, this);
}

GroupListControllerS1::~GroupListControllerS1() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

std::shared_ptr<GroupListControllerS1> GroupListControllerS1::groupListControllerWithItemDescriptor(
    PZItemDescriptor& listItem) {
    return screens().screenFor(listItem, [&listItem] { return std::make_shared<GroupListControllerS1>(listItem); });
}

void GroupListControllerS1::forgetScreens() { screens().clear(); }

// --- the rows ---------------------------------------------------------------------------------------

PZTableViewController::Groups GroupListControllerS1::groupListForItemDescriptor(const PZItemDescriptor& listItem) {
    const std::int32_t listType = listItem.displayListTypeRaw();
    std::vector<std::vector<PZItemDescriptor>> lists;
    // Saved searches, recent notes and notebook folders have list builders of their own; any other
    // type goes through the task group selection, which reads the subtasks preference afresh at
    // each build.
    if (listType == PZListTypeSavedSearch) {
        lists = SavedSearch::savedSearchDisplayItemsList();
    } else if (listType == PZListTypeRecentNotes) {
        lists = Notebook::recentItemsList();
    } else if (listType == PZListTypeNotebookFolder) {
        lists = Notebook::notebookFoldersDisplayItemsList(false);
    } else {
        auto properties = ListSelectionProperties::selectionProperties(listType, 0, PZPrefs::usingSubtasks());
        lists = TaskGroupLists::groupListWithSelectionProperties(properties);
    }
    static const char* const goalLevels[] = {"Lifelong Goals", "Long-term Goals", "Short-term Goals"};
    const bool multiline = PZPrefs::multiline();
    Groups groups;
    for (const auto& list : lists) {
        PZTableDataGroup::Rows rows;
        for (const PZItemDescriptor& entry : list) {
            auto row = PZTableDataRow::pzTableViewRowWithTitle(entry.title().value_or(""), PZRowData(entry));
            row->setMultilineTitle(multiline);
            row->setCellNIBName(kRowCellFile);
            row->setDisclosureCell(true);
            rows.push_back(std::move(row));
        }
        auto group = PZTableDataGroup::groupWithRowsFromArray(std::move(rows));
        // The group is appended below, so groups.size() is still the index of the current list:
        // for the second list it is 1, giving "Long-term Goals". Empty lists become groups too, so
        // the levels do not shift, and a fourth list gets no header.
        if (listType == PZListTypeGoal && groups.size() < std::size(goalLevels))
            group->setHeaderText(PZLocalization::localizedString(goalLevels[groups.size()]));
        groups.push_back(std::move(group));
    }
    return groups;
}

std::optional<std::string> GroupListControllerS1::identifierForListType(std::int32_t rawListType) {
    switch (rawListType) {
        case PZListTypeFolder:
        case PZListTypeNotebookFolder: return "Folders";
        case PZListTypeContext: return "Contexts";
        case PZListTypeGoal: return "Goals";
        case PZListTypeLocation: return "Locations";
        case PZListTypeSavedSearch: return "SavedSearch";
        default: return std::nullopt;
    }
}

// Zero is a real key, used for folders, so test whether the optional holds a value, not whether
// the number is zero.
std::optional<long> GroupListControllerS1::footerHintKeyForListType(std::int32_t rawListType) {
    switch (rawListType) {
        case PZListTypeFolder:
        case PZListTypeNotebookFolder: return 0;
        case PZListTypeContext: return 1;
        case PZListTypeGoal: return 2;
        case PZListTypeLocation: return 3;
        case PZListTypeSavedSearch: return 4;
        default: return std::nullopt;
    }
}

void GroupListControllerS1::updateFooterHint() {
    // An empty hint is stored too, so a grouping without a key, or a key without help text, clears
    // the footer.
    std::string hint;
    if (auto key = footerHintKeyForListType(listItem_.displayListTypeRaw()))
        hint = PZUserHelpManager::sharedUserHelpManager().userHelpStringForKey(*key).value_or("");
    setTableFooterText(std::move(hint));
    updateTableFooter();
}

bool GroupListControllerS1::notebookGrouping() const { return isNotebookListType(listItem_.displayListTypeRaw()); }

void GroupListControllerS1::settingsChangedNotification() {
    setAllowsCellTitleResizing(PZPrefs::multiline());
    reloadGroupsFromDataDelegate();
}

// --- opening lists ------------------------------------------------------------------------------------

void GroupListControllerS1::showListForData(PZItemDescriptor* row) {
    if (row) pushListFor(*row, true);
}

void GroupListControllerS1::pushListFor(PZItemDescriptor& list, bool animated) {
    // A screen the descriptor already carries is pushed again as it stands. A new one is stored in
    // the descriptor before the push is tried, so it is kept even if there is no navigation
    // controller to push on.
    std::shared_ptr<platform::ViewController> screen = list.controller();
    if (!screen) {
        if (isNotebookListType(list.displayListTypeRaw()))
            screen = NotebookListViewControllerS1::notebookListViewControllerWithItemDescripter(list);
        else
            screen = TodoListViewController::todoListViewControllerWithItemDescripter(list);
        list.setController(screen);
    }
    if (!screen || !navigationController()) return;
    navigationController()->pushViewController(screen, animated);
}

// --- quick add ------------------------------------------------------------------------------------------

void GroupListControllerS1::showQuickAddController() {
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    auto button = navigationItem().rightBarButtonItem();
    // The side is read from the button's localized title, which pzTableViewControllerWillAppear
    // sets. Before the first appearance the title is empty and a task sheet would open.
    const bool page = button && button->title() == PZLocalization::localizedString(kAddNoteTitle);
    std::shared_ptr<QuickAddController> sheet;
    if (page)
        sheet = QuickAddNotebookPage::quickAddNotebookPageControllerWithDelegate(this);
    else
        sheet = QuickAddTask::quickAddTaskControllerWithDelegate(this);
    quickAddController_ = sheet;
    std::shared_ptr<platform::ViewController> presenter;
    // On iPad the master controller of the matching side presents the sheet; elsewhere the task
    // navigation controller does, for pages too. If the coordinator has none, the screen presents
    // it itself, so modelObjectAdded has to ask the sheet for its presenter.
    if (platform::Device::isPad()) {
        sheet->setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
        presenter = page ? coordinator.masterNoteBookViewController() : coordinator.masterTaskViewController();
    } else {
        presenter = coordinator.taskNavigationController();
    }
    if (presenter)
        presenter->presentModalViewController(sheet, true);
    else
        presentModalViewController(sheet, true);
}

void GroupListControllerS1::modelObjectAdded(const std::shared_ptr<DBModelObject>& object, std::int32_t listType) {
    // These strong references keep the screen and the sheet until the end of the call, though
    // opening a detail or dismissing the sheet may release their other owners.
    auto keep = sharedController();
    auto sheet = quickAddController_.lock();
    // The object's class decides, not listType, which is only passed on for tasks. A null object
    // skips both branches and goes on to the dismissal.
    if (auto page = std::dynamic_pointer_cast<Notebook>(object)) {
        // A page is a page: the page sync, then its detail.
        const auto rowid = static_cast<std::int32_t>(page->rowid());
        SyncBarController::sharedController().syncNote(rowid);
        auto stack = UIViewControllerNavigation::navigationStackOf(*this);
        if (!stack) stack = PZPlinkoraSingleton::sharedPZPlinkora().noteBookNavigationController();
        NotebookPageDetailControllerS1::showNotebookPageWithID(rowid, stack);
    } else if (object) {
        // As on the tasks home: synced, or opened in its details.
        AddTaskController::sharedObject().modelObjectAdded(object, listType);
    }
    // Dismissed by the screen that presented the sheet, whichever that was.
    if (sheet)
        if (auto* presenter = sheet->presentingViewController()) presenter->dismissModalViewControllerAnimated(true);
}

// --- restoring ------------------------------------------------------------------------------------------

void GroupListControllerS1::restore() {
    auto& state = AppState::sharedAppState();
    // The saved item is taken even if the start-page preference then keeps it from being opened,
    // and finishedRestoringView below runs on either path.
    auto item = state.popNextRestoreState();
    if (PZPrefs::startPageIsWhereIWas() && item) {
        std::int32_t groupID = item->rowid();
        // A titled tag page is matched by its title, and the id found that way replaces the saved
        // row id. Other pages, and a tag page without a title, keep the row id.
        if (item->type() != StateItem::LocationMap && item->pageName() == AppState::pageNameForType(PZListTypeTag) &&
            item->title() && !item->title()->empty())
            groupID = Tag::findIDOfTagWithTitle(*item->title());
        // Below the "any" list (-1) no list is reopened.
        if (item->type() == StateItem::LocationMap || groupID >= -1) {
            PZItemDescriptor list = restoredList(*item, groupID);
            if (item->type() != StateItem::LocationMap && list.displayListType() == PZListTypeTag && groupID == 0 &&
                item->title() && !item->title()->empty()) {
                // The tag is gone: shown as "No Tag", saved under its own name still.
                auto screen = TodoListViewController::todoListViewControllerWithItemDescripter(list);
                if (auto tasks = std::dynamic_pointer_cast<TodoListViewController>(screen))
                    tasks->keepSavedTagTitle(*item->title());
                // With the screen stored here, pushListFor uses it and does not make another that
                // lacks the saved title.
                list.setController(screen);
            }
            pushListFor(list, false);
        }
    }
    state.finishedRestoringView();
}

std::optional<StateItem> GroupListControllerS1::controllerState() {
    return AppState::pageForListType(listItem_.displayListTypeRaw());
}

bool GroupListControllerS1::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    return o == platform::InterfaceOrientation::Portrait;
}

// --- the screen and its own delegate ---------------------------------------------------------------------

void GroupListControllerS1::viewDidLoad() {
    PZTableViewController::viewDidLoad();
    updateFooterHint();
}

// An override of a further delegate operation must be listed here too, or this goes on answering
// false for it.
bool GroupListControllerS1::respondsTo(Operation op) const {
    return op == WillAppear || op == DidAppear || op == DidSelectDisclosureRow || op == ShouldShowTabButton;
}

void GroupListControllerS1::pzTableViewControllerWillAppear(PZTableViewController&) {
    updateFooterHint();
    reloadGroupsFromDataDelegate();
    auto button = navigationItem().rightBarButtonItem();
    if (!button) return;
    button->setTitle(PZLocalization::localizedString(notebookGrouping() ? kAddNoteTitle : kAddTaskTitle));
    // The button belongs to this screen's navigation item, so a strong reference in its action
    // would keep the screen alive for good. The weak one is locked at the tap, which does nothing
    // once the screen has gone.
    std::weak_ptr<platform::ViewController> self = sharedController();
    button->setAction([self](platform::BarButtonItem&) {
        if (auto screen = std::static_pointer_cast<GroupListControllerS1>(self.lock())) screen->showQuickAddController();
    });
}

void GroupListControllerS1::pzTableViewControllerDidAppear(PZTableViewController&) {
    // restore() pushes another screen, so it waits until this one has appeared; when restoring()
    // is false nothing is pushed.
    if (AppState::sharedAppState().restoring()) restore();
}

void GroupListControllerS1::pzTableViewControllerDidSelectDisclosureRowWithData(PZTableViewController&,
                                                                              PZTableDataRow& row) {
    // The row's own descriptor is passed, not a copy, so the screen made for it stays with the row
    // and another tap before the rows are rebuilt uses it again.
    if (row.itemDescriptor()) showListForData(&*row.itemDescriptor());
}
