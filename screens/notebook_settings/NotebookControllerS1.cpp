/*
 * Turns the notebook folders into table rows and opens a page list for the one tapped. Each row
 * carries an item descriptor with its kind, group id and list type, and that descriptor alone
 * drives both the count badge and the tap. groupList() builds the rows from the current
 * preferences and folders, first for the constructor and later as the table's data source, so a
 * reload rebuilds them instead of patching them. The screen acts as its own table delegate.
 */
#include "screens/notebook_settings/NotebookControllerS1.hpp"

#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "screens/notebook_settings/NotebookListViewControllerS1.hpp"
#include "screens/notebook_settings/NotebookPageDetailControllerS1.hpp"
#include "screens/tasklists/TaskListNotifications.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "shell/ShellNotifications.hpp"
#include "store/Folder.hpp"
#include "store/Notebook.hpp"
#include "ui/PZTableViewBadgedCell.hpp"
#include "ui/UIViewControllerNavigation.hpp"

namespace {

constexpr std::int32_t kCellType = 7;

PZTableDataRowRef pageListRow(const std::string& title, std::int32_t kind, std::int32_t groupID, std::int32_t listType) {
    auto descriptor = PZItemDescriptor::pzItemDescripterWithTypeGroupID(kind, groupID, title, listType);
    auto row = PZTableDataRow::pzTableViewRowWithTitle(title, descriptor);
    // Makes taps arrive as disclosure selections, the one kind of selection respondsTo accepts.
    row->setDisclosureCell(true);
    row->setCellType(kCellType);
    return row;
}

}  // namespace

NotebookControllerS1::NotebookControllerS1()
    : PZTableViewController(nibNameForStyle(0, false), PZLocalization::localizedString("Notes"), groupList()) {
    platform::ViewController::setTitle(PZLocalization::localizedString("Notes"));
}

NotebookControllerS1::~NotebookControllerS1() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

PZTableViewController::Groups NotebookControllerS1::groupList() {
    Groups groups;
    // The group id tells the lists apart: -1 for all notes, 0 for pages in no folder, otherwise
    // the folder's own id. With one folder of id 3 the rows carry -1, 3 and 0, in that order.
    groups.push_back(PZTableDataGroup::groupWithRowsFromArray(
        {pageListRow(PZLocalization::localizedString("All Notes"), PZItemKindNotebookPage, -1, PZListTypeAllNotes)}));
    // With folders hidden the table is the "All Notes" row alone, without the "No Folder" row too.
    if (PZPrefs::showFolder()) {
        std::vector<PZTableDataRowRef> rows;
        for (const auto& folder : Folder::folderDisplayItemsList(false))
            rows.push_back(pageListRow(folder.title().value_or(""), PZItemKindList, folder.groupID(), PZListTypeNotebookFolder));
        auto folders = PZTableDataGroup::groupWithRowsFromArray(rows);
        // The group and its header are added even when there are no folders.
        folders->setHeaderText(PZLocalization::localizedString("Folders"));
        groups.push_back(folders);
        groups.push_back(PZTableDataGroup::groupWithRowsFromArray(
            {pageListRow(Folder::findNameOfFolderWithID(0), PZItemKindNotebookPage, 0, PZListTypeNotebookFolder)}));
    }
    return groups;
}

void NotebookControllerS1::showPageForGroupID(std::int32_t groupID) {
    // Opens on the stack this home sits in, unlike a tapped row, which names no stack.
    NotebookListViewControllerS1::showNotebookListControlerForFolder(
        groupID, UIViewControllerNavigation::navigationStackOf(*this));
}

void NotebookControllerS1::showPageDetailForPageID(std::int32_t pageID) {
    NotebookPageDetailControllerS1::showNotebookPageWithID(pageID, UIViewControllerNavigation::navigationStackOf(*this));
}

std::optional<StateItem> NotebookControllerS1::controllerState() {
    return AppState::stateItemWithType(StateItem::Notebook);
}

bool NotebookControllerS1::respondsTo(Operation op) const {
    // A delegate method added to this class needs its operation listed here as well; for an
    // operation not listed the answer is no.
    return op == ConfigureCell || op == DidSelectDisclosureRow || op == ShouldShowTabButton;
}

void NotebookControllerS1::pzTableViewControllerConfigureCell(PZTableViewController&, PZTableDataRow& row,
                                                             PZTableViewCell* cell) {
    auto* badged = dynamic_cast<PZTableViewBadgedCell*>(cell);
    // Cells of other kinds, cells without a badge and rows without a descriptor are left as they
    // are.
    if (!badged || !badged->countBadge() || !row.itemDescriptor()) return;
    // The badge must know its list before the recount below, or the recount could not fill it for
    // this row.
    badged->countBadge()->setDescriptor(*row.itemDescriptor());
    PZBadgeCountManager::sharedObject().recalculateBadgeCounts();
}

void NotebookControllerS1::pzTableViewControllerDidSelectDisclosureRowWithData(PZTableViewController&,
                                                                              PZTableDataRow& row) {
    if (!row.itemDescriptor()) return;
    // A local copy, so the row's own descriptor is not the object handed to the page list.
    PZItemDescriptor list = *row.itemDescriptor();
    NotebookListViewControllerS1::showNotebookListViewControllerWithItemDescripter(list);
}

void NotebookControllerS1::viewDidLoad() {
    setIdentifier("Notebook");
    // The delegate, data source and style are set before the base's viewDidLoad, so that they are
    // in place when it runs.
    setDelegate(static_cast<PZTableViewControllerDelegate*>(this));
    // groupList is static, so the closure captures nothing and cannot outlast what it uses.
    setTableDataSource([] { return groupList(); });
    setAction(ActionStay);
    setCellStyle(0);
    PZTableViewController::viewDidLoad();
    auto& center = platform::NotificationCenter::defaultCenter();
    // All four events lead to the same full rebuild, since any of them can change the folders,
    // their names or the counts. The closures hold a plain `this`; the destructor removes them by
    // the same key.
    for (const char* name : {NotificationSyncDone, NotificationNotebookUpdated, NotificationNotebookAdded,
                             NotificationFolderSettingsChanged})
        center.addObserver(name, nullptr, [this](const platform::Notification&) { reloadGroupsFromDataDelegate(); },
                           this);
}

void NotebookControllerS1::viewDidAppear(bool animated) {
    PZTableViewController::viewDidAppear(animated);
    // Picks up what changed while the screen was covered, the folder preference included. It comes
    // before the restore, so the rows are current when that opens other screens.
    reloadGroupsFromDataDelegate();
    if (AppState::sharedAppState().restoring()) restoreState();
}
