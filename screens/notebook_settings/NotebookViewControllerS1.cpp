/*
 * Runs the home table for notes: an "All Notes" row with a picture under it, then sections that
 * open into recent lists or recently used folders. topData_ and bottomData_ hold the rows, while
 * bottomList_ records the list types bottomData_ was built from, so a refresh can tell a changed
 * structure from changed entries. viewDidLoad empties and rebuilds all three before it attaches
 * the table; later appearances and settings changes go through updateTableCellLists and then
 * reload. Rows lead to a group list, a note list or a single page, and the quick-add sheet reports
 * back through modelObjectAdded. Which sections are open is kept in PZPrefs between runs.
 */
#include "screens/notebook_settings/NotebookViewControllerS1.hpp"

#include "navigation/MostRecentlyUsedPrefs.hpp"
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
#include "ui/PZStyle.hpp"
#include "ui/UIViewControllerNavigation.hpp"

using platform::IndexPath;
using platform::Rect;

namespace {

const char* const kFolderHelp = "You have no folders.\nTo add one, go into the Settings section";

// Falls back to a plain PZItemKindList descriptor when the list type has no ready-made one, so
// callers get a usable row for any pair. Mind the argument order: the first factory takes the list
// type before the group, the second takes the group before it.
PZItemDescriptor listEntry(std::int32_t listType, std::int32_t groupID) {
    auto made = PZItemDescriptor::pzItemDescripterWithDisplayListType(listType, groupID, std::nullopt);
    if (made) return *made;
    return PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, groupID, std::nullopt, listType);
}

// The header picture under "All Notes": a cell without text that never highlights.
std::vector<std::shared_ptr<platform::Object>> buildHeaderPicture(platform::Object*) {
    // Each load builds a new cell, so two tables never share one; topSectionCell takes it as the
    // first object of the interface file.
    auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "");
    cell->setFrame(Rect(0, 0, 320, NotebookViewControllerS1::kPictureHeight));
    cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    return {cell};
}

}  // namespace

NotebookViewControllerS1::NotebookViewControllerS1() {
    setTitle(localized("Notes"));
    // The builder is registered under a name shared by all instances, so a later controller finds
    // it there and leaves it alone.
    if (!platform::InterfaceFile::exists(kHeaderPictureFile))
        platform::InterfaceFile::registerBuilder(kHeaderPictureFile, &buildHeaderPicture);
}

NotebookViewControllerS1::~NotebookViewControllerS1() {
    // The observers added in viewDidLoad capture a bare this, so they have to go before the object
    // does. The sheet's delegate is cleared for the same reason: others may still hold the sheet.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (quickAddNoteController_) quickAddNoteController_->setDelegate(nullptr);
}

// --- rows -----------------------------------------------------------------------------------------

std::vector<PZItemDescriptor> NotebookViewControllerS1::listItemsForRowData(PZItemDescriptor& item) {
    std::vector<PZItemDescriptor> rows;
    // Only section rows have entries. Other kinds return an empty list and keep their subgroup
    // count as it was.
    if (item.type() != PZItemKindPageRow) return rows;
    const std::int32_t listType = item.displayListTypeRaw();
    if (listType == PZListTypeRecentNotes) {
        rows.push_back(listEntry(listType, 1));
        rows.push_back(listEntry(listType, 2));
    } else if (listType == PZListTypeNotebookFolder) {
        // No stored stack and an empty one end the same way: n stays 0 and the help notice is the
        // only row.
        if (auto stack = MostRecentlyUsedPrefs::sharedObject().mostRecentlyUsedGroupsOfType(listType))
            for (const auto& value : *stack) rows.push_back(listEntry(listType, static_cast<std::int32_t>(value.integerValue())));
        const std::size_t n = rows.size();
        if (n == 0) {
            rows.push_back(
                PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindNotice, 0, localized(kFolderHelp), listType));
        } else if (n < kRecentFolderLimit) {
            // Below the limit, two fixed rows follow the remembered folders, with group ids -1 and
            // 0. The lookup takes an unsigned id, so -1 is passed as 0xFFFFFFFF. One remembered
            // folder, with a limit above one, gives 1 + 2 = 3 rows.
            rows.push_back(PZItemDescriptor::pzItemDescripterWithTypeGroupID(
                -1, -1, Folder::findNameOfFolderWithID(0xFFFFFFFFu), listType));
            rows.push_back(
                PZItemDescriptor::pzItemDescripterWithTypeGroupID(0, 0, Folder::findNameOfFolderWithID(0), listType));
        } else {
            // At the limit a single "More..." row replaces the two fixed ones, giving n + 1 rows.
            // It carries the section's page name because makeScreenForRow builds the group list
            // from this descriptor alone.
            auto more = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindMore, 0, localized("More..."), listType);
            more.setPageName(item.pageName());
            rows.push_back(std::move(more));
        }
    }
    // The count is written back into the caller's descriptor and includes the notice and "More..."
    // rows, so it matches the returned list exactly.
    item.setSubgroupCount(static_cast<std::int32_t>(rows.size()));
    return rows;
}

// The sections must exist before saved ones can be opened, so the lists are updated first.
void NotebookViewControllerS1::buildLists() {
    updateTableCellLists();
    if (auto expanded = PZPrefs::notebookExpandedFields()) {
        for (const auto& value : *expanded) {
            const auto listType = static_cast<std::int32_t>(value.integerValue());
            // A saved type may have been filtered out of the notebook since; it is skipped here
            // and drops out of the preference at the next save.
            if (std::find(bottomList_.begin(), bottomList_.end(), listType) == bottomList_.end()) continue;
            expandSavedSection(listType);
        }
    }
}

void NotebookViewControllerS1::updateTableCellLists() {
    if (topData_.empty()) topData_.push_back(FieldNames::listItemForNotebookPageType(PZListTypeAllNotes, true));
    const auto types = FieldNames::sharedFieldNames().orderedFilteredTypeListForNotebook();
    // The comparison covers order as well as content, so merely reordering the fields also
    // rebuilds the sections.
    if (types != bottomList_) {
        // Another structure: fresh sections, all closed; their entries come at the next refresh.
        bottomData_ = FieldNames::sharedFieldNames().orderedFilteredFieldListItemsForNotebook();
        bottomList_ = types;
    } else {
        refreshSectionEntries();
    }
    updateShadows();
}

// Writes the whole set anew, in section order; with every section closed an empty array is stored,
// which buildLists reads as nothing to open.
void NotebookViewControllerS1::saveExpandedFields() {
    platform::Array expanded;
    for (const auto& item : bottomData_)
        if (item.expanded()) expanded.emplace_back(static_cast<std::int64_t>(item.displayListTypeRaw()));
    PZPrefs::setNotebookExpandedFields(expanded);
}

// The pointer leads into bottomData_ and is valid only until that list is changed, as
// updateTableCellLists may do. Null means the type has no section at present.
PZItemDescriptor* NotebookViewControllerS1::sectionRowOfType(std::int32_t listType) {
    for (auto& item : bottomData_)
        if (item.type() == PZItemKindPageRow && item.displayListTypeRaw() == listType) return &item;
    return nullptr;
}

// --- opening ----------------------------------------------------------------------------------------

void NotebookViewControllerS1::openPageNamed(const std::string& pageName) {
    PZPlinkoraSingleton::showPageNamed(pageName, true);
}

std::shared_ptr<platform::ViewController> NotebookViewControllerS1::makeScreenForRow(PZItemDescriptor& row) {
    // Section rows and "More..." lead to a list of groups; any other kind goes straight to a list
    // of notes.
    if (row.type() == PZItemKindMore || row.type() == PZItemKindPageRow)
        return GroupListControllerS1::groupListControllerWithItemDescriptor(row);
    return NotebookListViewControllerS1::notebookListViewControllerWithItemDescripter(row);
}

void NotebookViewControllerS1::pushScreen(const std::shared_ptr<platform::ViewController>& screen) {
    navigationController()->pushViewController(screen, AppState::sharedAppState().shouldAnimateControllerPushes());
}

void NotebookViewControllerS1::showPageForGroupID(std::int32_t groupID) {
    NotebookListViewControllerS1::showNotebookListControlerForFolder(groupID, UIViewControllerNavigation::navigationStackOf(*this));
}

void NotebookViewControllerS1::showPageDetailForPageID(std::int32_t pageID) {
    NotebookPageDetailControllerS1::showNotebookPageWithID(pageID, UIViewControllerNavigation::navigationStackOf(*this));
}

// --- sections ---------------------------------------------------------------------------------------

double NotebookViewControllerS1::openingShadow(int section, int count, bool last) const {
    // Sections from index 2 on get one extra row height unless they are last: section 2 with
    // others below it gets the base value plus kRowHeight, section 1 just the base value.
    const double shadow = HomeTableController::openingShadow(section, count, last);
    return !last && section >= 2 ? shadow + kRowHeight : shadow;
}

// --- quick add --------------------------------------------------------------------------------------

void NotebookViewControllerS1::showQuickAddNoteController() {
    // The sheet is created on first use and kept for later ones.
    if (!quickAddNoteController_) quickAddNoteController_ = QuickAddNotebookPage::quickAddNotebookPageControllerWithDelegate(this);
    if (auto* navigation = navigationController()) navigation->presentModalViewController(quickAddNoteController_, true);
}

void NotebookViewControllerS1::modelObjectAdded(const std::shared_ptr<DBModelObject>& object, std::int32_t listType) {
    // Not read again: it holds the shared controller until the method returns, whatever the page
    // opening and the dismissal release.
    auto keep = sharedController();
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    // Without an object nothing is synced or opened, but the sheet is still dismissed below.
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
    // A tablet opens any saved name through the coordinator. On a phone, only "NotebookAll" does;
    // "NotebookFolderList" opens the folder section's list, and every remaining name ends at the
    // recent notes.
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

platform::TableViewCellRef NotebookViewControllerS1::topSectionCell(platform::TableView& table, IndexPath path,
                                                                   PZItemDescriptor* row) {
    // Row 0 is the "All Notes" row; the rest of this section is the picture. If the interface file
    // yields no cell, a blank one stands in, which is why the selection style is set again here.
    if (path.row == 0 && row) return topRowCell(table, *row);
    auto picture = platform::InterfaceFile::loadFirst<platform::TableViewCell>(kHeaderPictureFile, this);
    if (!picture) picture = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "");
    picture->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    return picture;
}

std::optional<double> NotebookViewControllerS1::tableViewHeightForRowAtIndexPath(platform::TableView&, IndexPath path) {
    if (path.section == 0) return path.row == 0 ? kTopRowHeight : kPictureHeight;
    return kRowHeight;
}

// --- view controller --------------------------------------------------------------------------------

void NotebookViewControllerS1::viewDidLoad() {
    HomeTableController::viewDidLoad();
    starting_ = true;
    // Emptying the lists makes updateTableCellLists see a new structure when the view is loaded
    // again, so old sections and their open state are not carried over; buildLists then reopens
    // the saved ones.
    topData_.clear();
    bottomData_.clear();
    bottomList_.clear();
    buildLists();
    attachTable();
    auto& center = platform::NotificationCenter::defaultCenter();
    // Passing this as the last argument ties the observers to the controller, which lets the
    // destructor remove them in one call.
    for (const char* name : {NotificationSettingsChanged, NotificationFolderSettingsChanged})
        center.addObserver(name, nullptr, [this](const platform::Notification&) { settingsChanged(); }, this);
    center.addObserver(platform::kCurrentLocaleDidChangeNotification, nullptr,
                       [this](const platform::Notification&) { setTitle(localized("Notes")); }, this);
    navigationItem().setRightBarButtonItem(std::make_shared<platform::BarButtonItem>(
        localized("Add Note"), platform::BarButtonItemStyle::Bordered,
        [this](platform::BarButtonItem&) { showQuickAddNoteController(); }));
}

void NotebookViewControllerS1::settingsChanged() {
    // The lists are brought up to date even without a loaded view; only the reload needs the
    // table.
    updateTableCellLists();
    if (table_ && isViewLoaded()) table_->reloadData();
}

void NotebookViewControllerS1::viewWillAppear(bool animated) {
    HomeTableController::viewWillAppear(animated);
    table_->setAccessibilityLabel("Note Home Table");
    // The rows must be current before reloadData reads them, and the images are collected after
    // it.
    updateTableCellLists();
    table_->reloadData();
    table_->fillImagesArray();
    // Only the first appearance after a load repeats the shadow update, now that the table has
    // been filled.
    if (starting_) {
        starting_ = false;
        updateShadows();
    }
}

void NotebookViewControllerS1::viewDidAppear(bool animated) {
    HomeTableController::viewDidAppear(animated);
    PZPlinkoraSingleton::startStartupChores();
    // Saved screens are reopened only once this one is on display, and only while the app is
    // restoring.
    if (AppState::sharedAppState().restoring()) restoreState();
}
