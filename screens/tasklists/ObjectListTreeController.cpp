/*
 * Shows an ObjectListTree (tasks or notebook pages in collapsible sections) in a table view and
 * keeps the two in step. The table asks for its counts, headers and cells, and these are answered
 * from the tree. Changes arrive as notifications or as queued pending actions; the tree is edited
 * first, then the table is told of the same change, because the table checks its rows against the
 * tree's counts. Edits go through currentTable(), which is the search results table while a search
 * pattern is set and the main table otherwise. Row taps, deletions, checks and stars are handed to
 * the delegate, and the list follows when the record's change is announced.
 */
#include "screens/tasklists/ObjectListTreeController.hpp"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "shell/PZLocalization.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "shell/PZPrefs.hpp"
#include "lists/TaskListQuery.hpp"
#include "platform/Device.hpp"
#include "platform/Font.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Window.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "store/DBModelObject.hpp"
#include "store/Notebook.hpp"
#include "store/Task.hpp"
#include "screens/notebook_settings/NotebookCell.hpp"
#include "screens/tasklists/TaskListNotifications.hpp"
#include "sync/Network.hpp"
#include "ui/PZStyle.hpp"
#include "ui/PZTouchableTableDivider.hpp"
#include "values/PZValueText.hpp"

namespace {

using platform::IndexPath;
using platform::TableViewRowAnimation;

// The wait restarts with each request, so notices at 0.0, 0.4 and 0.9 seconds lead to one run of
// the queue at 1.9.
constexpr double kDelayedProcessingSeconds = 1.0;
// The most rows one table update inserts while a section opens: 250 rows go in as 100, 100 and 50.
constexpr std::int32_t kAccordionBatch = 100;
constexpr double kDividerHeight = 28;

// A missing key reads as 0, which the callers take as "no such row id" or "flag not set".
std::int64_t integerOf(const platform::Dictionary& info, const char* key) {
    auto it = info.find(key);
    return it == info.end() ? 0 : it->second.integerValue();
}

// A missing key reads as false.
bool boolOf(const platform::Dictionary& info, const char* key) {
    auto it = info.find(key);
    return it != info.end() && it->second.boolValue();
}

}  // namespace

// --- construction ----------------------------------------------------------------------------

ObjectListTreeController::ObjectListTreeController(std::shared_ptr<ObjectListTree> tree)
    : platform::TableViewController(platform::TableViewStyle::Plain), tree_(std::move(tree)) {
    // Runs before the view exists, so it may read the tree but not the table.
    initialize();
}

// The notification handlers capture a bare `this`, so they must be gone before the object is. The
// timer and the header taps hold weak references instead; stopping the timer merely spares a
// pointless firing.
ObjectListTreeController::~ObjectListTreeController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (delayedPendingActionsTimer_) delayedPendingActionsTimer_->invalidate();
    if (isViewLoaded()) {
        tableView().setDataSource(nullptr);
        tableView().setDelegate(nullptr);
    }
    searchDisplay_.reset();
    // The groups are emptied only when this controller is the tree's last owner. With another
    // holder the use count is above 1 and the tree keeps its rows for it.
    if (tree_ && tree_.use_count() == 1) tree_->setListGroups(std::nullopt);
}

// Sets the header measures by the kind of object listed. The two band heights that viewWillAppear
// adds up come from here: 39 + 70 for tasks, 35 + 48 for notebook pages. Another type, or no tree,
// leaves the members as they were initialised. The metadata fields are fetched for tasks alone, by
// the list type of the tree's item, or type 0 without an item.
void ObjectListTreeController::initialize() {
    const std::int32_t type = tree_ ? tree_->listObjectType() : 0;
    if (type == ObjectListTreeTypeTasks) {
        searchBarHeight_ = 137, quickAddHeight_ = 94, sortBarHeight_ = 28;
        searchBarAreaHeight_ = 39, quickAddAreaHeight_ = 70, sortBarAreaHeight_ = 28;
        const std::int32_t listType = tree_->listItem() ? tree_->listItem()->displayListType() : 0;
        metadataFields_ = Task::metadataFieldsForType(listType);
    } else if (type == ObjectListTreeTypeNotebookPages) {
        searchBarHeight_ = 107, quickAddHeight_ = 70, sortBarHeight_ = 28;
        searchBarAreaHeight_ = 35, quickAddAreaHeight_ = 48, sortBarAreaHeight_ = 28;
    }
}

// The descriptor goes through withoutOwners() before the tree gets it, as in setListItem, so both
// ways of giving the tree its item hand over the same form.
std::shared_ptr<ObjectListTreeController> ObjectListTreeController::objectListTreeWithSelectionProperties(
    const ListSelectionProperties& properties, const PZItemDescriptor& listItem, std::int32_t type) {
    return std::make_shared<ObjectListTreeController>(
        ObjectListTree::objectListTreeWithSelectionProperties(properties, listItem.withoutOwners(), type));
}

std::shared_ptr<ObjectListTreeController> ObjectListTreeController::objectListTreeWithTaskArray(
    const ListObjectArray& listObjects, std::int32_t type) {
    return std::make_shared<ObjectListTreeController>(ObjectListTree::objectListTreeWithTaskArray(listObjects, type));
}

// The notebook builds the tree itself from the descriptor. The folder id is not part of the tree's
// construction and has to be set on the finished controller.
std::shared_ptr<ObjectListTreeController> ObjectListTreeController::objectListTreeForNotebookItem(
    const PZItemDescriptor& item) {
    auto controller = std::make_shared<ObjectListTreeController>(Notebook::objectListTreeForItemDescriptor(item));
    controller->setFolderID(item.groupID());
    return controller;
}

std::shared_ptr<ObjectListTreeController> ObjectListTreeController::objectListTreeWithType(std::int32_t type) {
    return std::make_shared<ObjectListTreeController>(ObjectListTree::objectListTreeWithType(type));
}

// Copies the kind of list and nothing else: the new controller has a tree of the same object type
// with an empty group array. The rows, properties, list item, search pattern, delegate and pending
// actions are not carried over.
std::shared_ptr<ObjectListTreeController> ObjectListTreeController::copy() const {
    auto tree = ObjectListTree::objectListTreeWithType(tree_ ? tree_->listObjectType() : 0);
    tree->setListGroups(ObjectListTreeGroupArray{});
    return std::make_shared<ObjectListTreeController>(std::move(tree));
}

// --- forwarding ------------------------------------------------------------------------------

std::optional<ListSelectionProperties> ObjectListTreeController::properties() const {
    // A controller may have no tree. The forwarding methods from here to setSearchPattern then
    // answer with nothing or an empty list, and the setters drop their argument silently.
    if (!tree_) return std::nullopt;
    return tree_->properties();
}

void ObjectListTreeController::setProperties(const ListSelectionProperties& properties) {
    if (tree_) tree_->setProperties(properties);
}

std::optional<PZItemDescriptor> ObjectListTreeController::listItem() const {
    return tree_ ? tree_->listItem() : std::nullopt;
}

void ObjectListTreeController::setListItem(const PZItemDescriptor& listItem) {
    if (!tree_) return;
    tree_->setListItem(listItem.withoutOwners());
}

void ObjectListTreeController::setListGroups(std::optional<ObjectListTreeGroupArray> groups) {
    if (tree_) tree_->setListGroups(std::move(groups));
}

ListObjectArray ObjectListTreeController::listOfAllTasks() const { return tree_ ? tree_->listOfAllTasks() : ListObjectArray{}; }
void ObjectListTreeController::rebuildMatchingTasksList() {
    if (tree_) tree_->rebuildMatchingTasksList();
}
std::vector<std::string> ObjectListTreeController::sectionTitlesMatchingSearchPattern() {
    return tree_ ? tree_->sectionTitlesMatchingSearchPattern() : std::vector<std::string>{};
}
void ObjectListTreeController::buildTreeWithArray(const ListObjectArray& listObjects) {
    if (tree_) tree_->buildTreeWithArray(listObjects);
}
std::optional<std::string> ObjectListTreeController::searchPattern() const {
    return tree_ ? tree_->searchPattern() : std::nullopt;
}
void ObjectListTreeController::setSearchPattern(const std::string& pattern) {
    if (tree_) tree_->setSearchPattern(pattern);
}

// Not the same as searching_: startSearch() sets that flag while the pattern is still empty, so
// until the first letter is typed a search is open but not active.
bool ObjectListTreeController::searchActive() const {
    auto pattern = searchPattern();
    return pattern && !pattern->empty();
}

// The choice is made anew at each call, from the search pattern. Code that opens an update block
// and closes it through this method relies on the pattern staying the same in between; otherwise
// the two calls would reach different tables.
platform::TableView& ObjectListTreeController::currentTable() {
    if (searchTable_ && searchActive()) return *searchTable_;
    return tableView();
}

// --- lifecycle ---------------------------------------------------------------------------------

void ObjectListTreeController::loadView() {
    platform::TableViewController::loadView();
    auto& table = tableView();
    searchBar_ = std::make_shared<platform::SearchBar>(platform::Rect(0, 0, table.frame().width(), 44));
    searchBar_->setDelegate(this);
    table.setTableHeaderView(searchBar_);
    // This controller serves the results table as data source and delegate too. The table methods
    // below therefore get questions from two tables and must go by the table passed in where the
    // difference matters.
    searchDisplay_ = std::make_shared<platform::SearchDisplayController>(searchBar_, this);
    searchDisplay_->setDelegate(this);
    searchDisplay_->setSearchResultsDataSource(this);
    searchDisplay_->setSearchResultsDelegate(this);
    emptyListLabel_ = std::make_shared<platform::Label>(platform::Rect(0, 80, table.frame().width(), 30));
    emptyListLabel_->setText(PZLocalization::localizedString("No Tasks"));
    emptyListLabel_->setTextAlignment(platform::TextAlignment::Center);
    // Stays hidden until the table first asks for its number of sections; that answer decides
    // whether the label shows.
    emptyListLabel_->setHidden(true);
    table.addSubview(emptyListLabel_);
    // Kept as a member because updateListFooterHeight() resizes this same view whenever the rows
    // change.
    footerView_ = std::make_shared<platform::View>(platform::Rect(0, 0, table.frame().width(), 5));
    table.setTableFooterView(footerView_);
}

void ObjectListTreeController::viewDidLoad() {
    tableView().setBackgroundColor(PZStyle::pzStyle().solidBackgroundColor());
}

void ObjectListTreeController::viewWillAppear(bool animated) {
    platform::TableViewController::viewWillAppear(animated);
    // The search and quick-add bands scroll out of sight; here only the search
    // bar is in the table's header (the quick-add field sits above the table),
    // so the list scrolls by no more than that header, keeping its first row.
    if (!goneDeeper_) {
        // For tasks the bands add up to 39 + 70 = 109, for pages to 35 + 48 = 83. With the 44 high
        // search bar as the header, both are cut to 44, so the first row ends up exactly at the
        // top edge.
        double bands = searchBarAreaHeight_ + quickAddAreaHeight_;
        if (const auto& header = tableView().tableHeaderView()) bands = std::min(bands, header->frame().height());
        tableView().setContentOffset({0, bands});
    }
    // A second appearance without a disappearance in between stops here: it has set the scroll
    // position, but keeps the search text and does not register the observers again.
    if (viewAppeared_) return;
    // Coming back from a screen opened from this list keeps the search pattern and the scroll
    // position. Other appearances start with an empty search.
    if (!goneDeeper_) {
        setSearchPattern("");
        searching_ = false;
    }
    // The flag covers one return. Left set, it would make later, unrelated appearances keep the
    // old search too.
    goneDeeper_ = false;
    tableView().setScrollsToTop(true);
    if (PZPrefs::seenTaskList()) {
        showHeaderPortion(3, false);
        PZPrefs::setTodoListHeaderLastPosition(3);
    }
    registerObservers();
    viewAppeared_ = true;
}

// Stops listening while the list is off screen; the next appearance registers again because
// observersRegistered_ is cleared. Actions already queued stay in the queue until something
// processes them.
void ObjectListTreeController::viewWillDisappear(bool) {
    if (!viewAppeared_) return;
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    observersRegistered_ = false;
    viewAppeared_ = false;
}

// Registering twice would run each handler twice for one notice, and an added task would be
// inserted twice. The flag prevents that and is cleared in viewWillDisappear together with the
// observers.
void ObjectListTreeController::registerObservers() {
    if (observersRegistered_) return;
    observersRegistered_ = true;
    auto& center = platform::NotificationCenter::defaultCenter();
    // Each handler is registered with `this` as its owner, which is what lets removeObserver(this)
    // drop them all at once.
    auto on = [this, &center](const char* name, std::function<void(const platform::Notification&)> handler) {
        center.addObserver(name, nullptr, std::move(handler), this);
    };
    // The queue is emptied first, so that the task's row is looked up at the place it has after
    // the waiting moves and inserts.
    on(NotificationObjectListUpdateNow, [this](const platform::Notification& n) {
        processPendingActions();
        updateTaskNow(n);
    });
    on(NotificationObjectListUpdateDelayed, [this](const platform::Notification&) { processPendingActionsDelayed(); });
    on(NotificationSyncDone, [this](const platform::Notification&) { processPendingActionsDelayed(); });
    on(platform::kDeviceOrientationDidChangeNotification,
       [this](const platform::Notification&) { updateListFooterHeight(); });
    on(NotificationAddTaskWillAppear, [this](const platform::Notification&) { goingDeeper(); });
    // The tree's type is read once, at registration. A tasks list does not hear of deleted pages,
    // nor a page list of task changes.
    const std::int32_t type = tree_ ? tree_->listObjectType() : 0;
    if (type == ObjectListTreeTypeTasks) {
        on(NotificationTaskAdded, [this](const platform::Notification& n) { taskAddedNotification(n); });
        on(NotificationTaskModified, [this](const platform::Notification& n) { taskModifiedNotification(n); });
        on(NotificationTaskDeleted, [this](const platform::Notification& n) { taskDeletedNotification(n); });
        on(NotificationFilterPropertiesChanged, [this](const platform::Notification&) { filterSettingsChanged(); });
        on(NotificationTaskSortCriteriaChanged, [this](const platform::Notification&) { filterSettingsChanged(); });
    } else if (type == ObjectListTreeTypeNotebookPages) {
        // A new or changed page shows at the page list's next refresh.
        on(NotificationNotebookDeleted, [this](const platform::Notification& n) { notebookDeletedNotification(n); });
    }
}

// --- host operations -------------------------------------------------------------------------

void ObjectListTreeController::refreshList() {
    if (!tree_) return;
    // Rows that came back unchanged do not by themselves spare the reload. The table must also be
    // the main one, loaded, and filled from this very generation of the tree, or it would go on
    // showing the counts of an older state. The generation is noted in
    // numberOfSectionsInTableView, for the main table only.
    const bool unchanged = tree_->reloadList();
    if (isViewLoaded()) {
        auto& table = currentTable();
        // The rows the table was loaded with came back as they were (a
        // screen's first appearance right after its list was made): only
        // the selection goes, as a reload would drop it.
        if (unchanged && &table == &tableView() && table.hasLoaded() && shownGeneration_ == tree_->generation())
            table.selectRowAtIndexPath(std::nullopt, false, platform::TableViewScrollPosition::None);
        else
            table.reloadData();
    }
    // Comes last because the footer is measured from the rows the table has after the reload.
    updateListFooterHeight();
}

void ObjectListTreeController::filterSettingsChanged() { refreshList(); }

// Asks the table to read the tree again as it stands; the tree itself is not queried anew.
// refreshList() does both.
void ObjectListTreeController::reloadTableData() {
    if (isViewLoaded()) currentTable().reloadData();
}

void ObjectListTreeController::selectRowWithData(const ListObject& object) {
    if (!object || !tree_ || !isViewLoaded()) return;
    // Looked up by row id, so a different instance of the same record will do. The path comes from
    // the tree while the table may still lag behind it, hence the check that the table has such a
    // row.
    if (auto path = tree_->indexPathForObjectID(object->rowid())) {
        auto& table = currentTable();
        if (table.isValidIndexPath(*path)) table.selectRowAtIndexPath(*path, true, platform::TableViewScrollPosition::None);
    }
}

// From here on the placeholder row can appear, as it depends on searching_. The pattern is emptied
// so that the search starts from the whole list rather than from an earlier text.
void ObjectListTreeController::startSearch() {
    searching_ = true;
    setSearchPattern("");
    reloadTableData();
}

// The order counts. With the pattern cleared first, the tree reloads without the filter and
// currentTable() means the main table again, so the reload at the end reaches the table the user
// returns to. The cleared flag makes a repeated call do nothing.
void ObjectListTreeController::endSearch() {
    if (!searching_) return;
    searching_ = false;
    setSearchPattern("");
    if (tree_) tree_->reloadList();
    reloadTableData();
}

// Clears the pattern and closes the search display, but does not itself reload the tree or the
// table; endSearch() does that. Before loadView there is no search bar and nothing happens.
void ObjectListTreeController::closeDownSearch() {
    if (!searchBar_) return;
    searchBar_->resignFirstResponder();
    setSearchPattern("");
    if (searchDisplay_) searchDisplay_->setActive(false);
}

void ObjectListTreeController::scrollToTop() {
    // Row 0 of section 0 must exist before the table is asked to scroll to it. An empty list, or a
    // first section for which the tree counts no rows, is left where it is.
    if (!tree_ || tree_->numberOfSections() == 0 || tree_->numberOfTasksInSection(0) == 0) return;
    tableView().scrollToRowAtIndexPath(IndexPath::indexPathForRow(0, 0), platform::TableViewScrollPosition::Bottom, true);
}

bool ObjectListTreeController::isHeaderOpen() {
    const auto& header = tableView().tableHeaderView();
    // The 44 high search bar set in loadView counts as open, a header shrunk to 25 or less as
    // closed, and a missing header as closed too.
    return header && header->frame().height() > 25;
}

// Offset 0 is the very top, with the search bar in view, unlike the offset set in viewWillAppear,
// which scrolls the bar away.
void ObjectListTreeController::finishResize() { tableView().setContentOffset({0, 0}, false); }

platform::Size ObjectListTreeController::contentSizeForViewInPopoverView() {
    return tableView().sizeThatFits({320, 800});
}

// The cover lies over the list's own rectangle, converted to the host's coordinates, and takes the
// list's resizing mask so that the two stay aligned when the host changes size. It starts hidden,
// since there is no picture on it yet.
void ObjectListTreeController::addCoverImageViewTo(platform::View& hostView) {
    platform::View& list = *view();
    auto cover = std::make_shared<platform::DrawnCopyView>(list.convertRect(list.bounds(), &hostView));
    cover->setAutoresizingMask(list.autoresizingMask());
    cover->setContentMode(platform::ContentMode::Top);
    cover->setHidden(true);
    hostView.addSubview(cover);
    setHeaderRepositioningCoverImageView(std::move(cover));
}

void ObjectListTreeController::coverTable() {
    if (!coverImageView_) return;
    platform::View& screen = *view();
    auto& table = tableView();
    // The scroll indicator must not be part of the picture. Its former setting is put back
    // afterwards, so a table that had it switched off keeps it off.
    const bool indicator = table.showsVerticalScrollIndicator();
    table.setShowsVerticalScrollIndicator(false);
    // The copy reaches 100 beyond the bottom of the view: a view 460 high is drawn at a height of
    // 560.
    const platform::Size size{screen.bounds().width(), screen.bounds().height() + 100};
    coverImageView_->drawCopyOf(screen, size, platform::Screen::scale());
    table.setShowsVerticalScrollIndicator(indicator);
    // Shown only once the new picture is drawn; shown earlier, it would flash the previous one.
    coverImageView_->setHidden(false);
}

void ObjectListTreeController::uncoverTable() {
    if (coverImageView_) coverImageView_->setHidden(true);
}

void ObjectListTreeController::reloadRowWithIndexPath(IndexPath path) {
    auto& table = currentTable();
    if (table.isValidIndexPath(path)) table.reloadRowsAtIndexPaths({path}, TableViewRowAnimation::None);
}

std::int32_t ObjectListTreeController::numberOfTasksInSection(std::int32_t section) {
    // The lock is recursive because some holders call further methods of this class that take it
    // again. The count is the tree's full one, also while a section is being opened batch by
    // batch; the table gets its partial count from tableViewNumberOfRowsInSection.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return tree_ ? tree_->numberOfTasksInSection(section) : 0;
}

// --- row heights ---------------------------------------------------------------------------------

double ObjectListTreeController::heightForRowWithTask(const Task& task) {
    // Before the view is loaded there is no table to measure, so the width of the screen stands
    // in.
    const double width = isViewLoaded() ? tableView().frame().width() : platform::Screen::bounds().width();
    return heightForTitleForTask(task, width);
}

// Single-line mode gives 44 for all tasks. With several lines, a task without a title gets 22, and
// otherwise the row is the wrapped title's height plus 22: a title measuring 22 gives 44, one
// measuring 44 gives 66. The text is measured in the cell's title width less 44 and is cut off at
// a height of 3000.
double ObjectListTreeController::heightForTitleForTask(const Task& task, double cellWidth) {
    if (!PZPrefs::multiline()) return 44;
    const auto title = task.title();
    if (!title || title->empty()) return 22;
    const double width = TaskDetailCellS1::titleWidthForTask(task, cellWidth) - 44;
    const double measured = platform::TextMeasure::sizeWithFont(*title, platform::Font::withName("ArialMT", 16),
                                                                {width, 3000}, platform::LineBreakMode::WordWrap)
                                .height;
    return measured - 22 + 44;
}

// --- the table's questions -------------------------------------------------------------------------

bool ObjectListTreeController::placeholderRowShown() const {
    // While searching with all sections collapsed, section 0 reports one row that the tree does
    // not know. Methods that turn a path into a record must test for it first, and the accordion
    // has to insert and delete it as sections close and open.
    return tree_ && searching_ && tree_->numberOfSections() > 0 && tree_->isEverySectionHidden();
}

int ObjectListTreeController::numberOfSectionsInTableView(platform::TableView& table) {
    const int sections = tree_ ? tree_->numberOfSections() : 0;
    // The table takes its counts from the tree as it is now.
    if (&table == &tableView()) shownGeneration_ = tree_ ? tree_->generation() : 0;
    const PZStyle& style = PZStyle::pzStyle();
    table.setBackgroundColor(sections > 0 ? platform::OptionalColor(platform::Color::clear())
                                          : style.cellBackgroundColor());
    // The label and the background follow each count the table asks for, so reloading the table is
    // enough to bring both up to date.
    if (emptyListLabel_) emptyListLabel_->setHidden(sections > 0);
    return sections;
}

// The placeholder is tested first, since it stands for a row the tree would not count. A section
// being opened reports the rows inserted so far, because after each batch the table compares its
// old count plus the new rows with this answer: for 250 rows it must hear 100, then 200, then 250.
// Other sections report the tree's count.
int ObjectListTreeController::tableViewNumberOfRowsInSection(platform::TableView&, int section) {
    if (section == 0 && placeholderRowShown()) return 1;
    if (processingAccordionAction_ && section == sectionBeingProcessed_) return numberOfRowsInSectionBeingProcessed_;
    return tree_ ? tree_->numberOfTasksInSection(section) : 0;
}

platform::TableViewCellRef ObjectListTreeController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                                  IndexPath path) {
    if (path.section == 0 && placeholderRowShown()) {
        // The placeholder has a reuse identifier of its own, so it is not handed out later as a
        // task or page cell.
        auto cell = table.dequeueReusableCellWithIdentifier("dummy");
        if (!cell) cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "dummy");
        cell->setFrame(platform::Rect(0, 0, 320, 0));
        return cell;
    }
    const std::int32_t type = tree_ ? tree_->listObjectType() : 0;
    if (type != ObjectListTreeTypeTasks) {
        if (type != ObjectListTreeTypeNotebookPages) return nullptr;
        // The cast gives null both when nothing can be reused and when the reused cell is of
        // another class; a new cell is made in either case.
        auto cell = std::dynamic_pointer_cast<NotebookCell>(table.dequeueReusableCellWithIdentifier("TodoTableCell"));
        if (!cell) cell = NotebookCell::notebookCell();
        cell->setNotebook(true);
        {
            std::lock_guard<std::recursive_mutex> guard(lock_);
            cell->setNote(std::dynamic_pointer_cast<Notebook>(tree_->listObjectForIndexPath(path)));
        }
        // The cell is told which table it sits in, since the main table and the results table are
        // both filled from here.
        cell->setMyTableView(&table);
        return cell;
    }
    auto cell = std::dynamic_pointer_cast<TaskListTaskDetailCell>(table.dequeueReusableCellWithIdentifier("TodoTableCell"));
    if (!cell) cell = TaskListTaskDetailCell::taskDetailCell();
    cell->setDelegate(this);
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (auto task = std::dynamic_pointer_cast<Task>(tree_->listObjectForIndexPath(path))) {
            cell->setType(listItem() ? listItem()->displayListType() : 0);
            cell->setTask(task);
        }
    }
    if (auto row = std::dynamic_pointer_cast<TaskDetailCellS1>(cell)) row->setMyTableView(&table);
    return cell;
}

std::optional<std::string> ObjectListTreeController::tableViewTitleForHeaderInSection(platform::TableView&, int section) {
    if (!tree_) return std::nullopt;
    auto title = tree_->titleForSection(section);
    if (!title) return std::nullopt;
    // The sort's placeholder character that makes a title sort last is not
    // shown: "No Folder" reads as such, and the title sort's one section
    // (the placeholder alone) has no header.
    if (title->rfind(kSortLastMark, 0) == 0) title->erase(0, std::char_traits<char>::length(kSortLastMark));
    const std::int32_t listType = listItem() ? listItem()->displayListType() : 0;
    if (listType == PZListTypeDueDate || listType == PZListTypeStatus || listType == PZListTypeRecent) {
        std::string upper = *title;
        // Bytes outside ASCII can be negative as a plain char, for which std::toupper is
        // undefined; taking the argument as unsigned char avoids that.
        std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char c) { return std::toupper(c); });
        return upper;
    }
    return title;
}

std::shared_ptr<platform::View> ObjectListTreeController::tableViewViewForHeaderInSection(platform::TableView& table,
                                                                                        int section) {
    // Held for the whole method, so that the group and its title come from the same state of the
    // tree.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    auto group = tree_ ? tree_->objectListTreeGroupAtIndex(section) : nullptr;
    auto title = tableViewTitleForHeaderInSection(table, section);
    if (!group || !title || title->empty()) return nullptr;
    // The group keeps the divider and the tree keeps the group. A strong reference here would
    // close the ring from controller to tree to group to divider and back, and none of them would
    // ever be freed.
    std::weak_ptr<platform::Object> self = weak_from_this();
    auto divider = PZTouchableTableDivider::dividerWithTarget([self](const platform::Dictionary& tap) {
        if (auto me = std::dynamic_pointer_cast<ObjectListTreeController>(self.lock())) me->headerTouched(tap);
    });
    // unHideSection() reaches the divider through the group to show it as expanded, without asking
    // the table for it.
    group->setHeaderView(divider);
    divider->setSection(section);
    divider->setExpanded(!group->hidden(), false);
    divider->setTitle(*title);
    divider->setCount(group->count());
    return divider;
}

// Uses the same test as the header view: a section without a title gets no view and a height of 0,
// so no gap is left where the header would be.
std::optional<double> ObjectListTreeController::tableViewHeightForHeaderInSection(platform::TableView& table, int section) {
    auto title = tableViewTitleForHeaderInSection(table, section);
    return title && !title->empty() ? kDividerHeight : 0;
}

std::optional<double> ObjectListTreeController::tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                                                                IndexPath path) {
    // The placeholder has to exist for the table's count, yet takes no room on the screen.
    if (path.section == 0 && placeholderRowShown()) return 0;
    // Single-line rows are all as high, whatever they hold.
    if (!PZPrefs::multiline()) return 44;
    ListObject object;
    {
        // Locked just for the lookup; the text is measured after the lock is released, on a record
        // kept alive by the shared pointer.
        std::lock_guard<std::recursive_mutex> guard(lock_);
        object = tree_ ? tree_->listObjectForIndexPath(path) : nullptr;
    }
    if (auto task = std::dynamic_pointer_cast<Task>(object)) return heightForTitleForTask(*task, table.frame().width());
    if (auto page = std::dynamic_pointer_cast<Notebook>(object)) {
        return NotebookDetail::sizeForString(page->name(), {mainTable().frame().width(), 1000}, false).height;
    }
    // A path without a record, or with a record of another kind, gets the height of a single-line
    // row.
    return 44;
}

void ObjectListTreeController::tableViewCommitEditingStyle(platform::TableView&, platform::TableViewCellEditingStyle style,
                                                           IndexPath path) {
    if (style != platform::TableViewCellEditingStyle::Delete) return;
    // Stays locked while the delegate runs. Code the delegate calls back into on this thread can
    // still take the lock, as it is recursive.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    ListObject object = tree_ ? tree_->listObjectForIndexPath(path) : nullptr;
    // The table changes when the record's deletion is announced.
    if (object && delegate_) delegate_->objectListTreeShouldDeleteRowWithData(*this, object);
}

std::optional<std::string> ObjectListTreeController::tableViewTitleForDeleteConfirmationButtonForRowAtIndexPath(
    platform::TableView&, IndexPath path) {
    // The longer text warns that the subtasks go too. It needs both a task with children and
    // subtasks in use; a notebook page or an unknown path fails the cast and gets the plain
    // "Delete".
    auto task = std::dynamic_pointer_cast<Task>(tree_ ? tree_->listObjectForIndexPath(path) : nullptr);
    if (task && task->children() > 0 && PZPrefs::usingSubtasks())
        return PZLocalization::localizedString("Delete Task + Subtasks");
    return PZLocalization::localizedString("Delete");
}

void ObjectListTreeController::tableViewDidSelectRowAtIndexPath(platform::TableView&, IndexPath path) {
    ListObject object = tree_ ? tree_->listObjectForIndexPath(path) : nullptr;
    if (!object) return;
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    const auto rowid = static_cast<std::int32_t>(object->rowid());
    // The tablet's detail pane shows that task already.
    if (platform::Device::isPad() && coordinator.lastTaskIDShown() == rowid) return;
    // Noted even without a delegate to open anything. On the tablet it makes a second tap on the
    // same row do nothing; on the phone the row opens again.
    coordinator.setLastTaskIDShown(rowid);
    if (delegate_ && delegate_->implementsDidSelectRow()) {
        // Set before the delegate is called, so it is in place if the delegate changes screens at
        // once. viewWillAppear reads it on the return and keeps the search and scroll position.
        goneDeeper_ = true;
        delegate_->objectListTreeDidSelectRowWithData(*this, object);
    }
}

void ObjectListTreeController::scrollViewWillBeginDragging(platform::ScrollView& scrollView) {
    lastScrollContentOffset_ = scrollView.contentOffset().y;
}

// --- search ------------------------------------------------------------------------------------------

void ObjectListTreeController::searchBarTextDidChange(platform::SearchBar&, const std::string& text) {
    // From the first letter on, currentTable() can answer with the results table; when the text is
    // empty again it answers with the main table.
    setSearchPattern(text);
}

void ObjectListTreeController::searchBarTextDidBeginEditing(platform::SearchBar& bar) { bar.setShowsCancelButton(true); }

void ObjectListTreeController::searchBarTextDidEndEditing(platform::SearchBar& bar) {
    // Ending with no text counts as cancelling the search. Otherwise the text is added to the
    // stored searches.
    if (bar.text().empty())
        searchBarCancelButtonClicked(bar);
    else
        PZPrefs::addSearchString(bar.text());
}

void ObjectListTreeController::searchBarCancelButtonClicked(platform::SearchBar& bar) {
    // endSearch() clears searching_ before the bar gives up the focus. If that leads to
    // searchBarTextDidEndEditing, the text is empty, this method is called a second time and stops
    // here; in another order the two could call each other again and again.
    if (!searching_) return;
    bar.setText("");
    endSearch();
    bar.resignFirstResponder();
}

// Giving up the focus is all that is needed: the end of editing then stores the text.
void ObjectListTreeController::searchBarSearchButtonClicked(platform::SearchBar& bar) { bar.resignFirstResponder(); }

void ObjectListTreeController::searchDisplayControllerWillBeginSearch(platform::SearchDisplayController&) { startSearch(); }

void ObjectListTreeController::searchDisplayControllerDidShowSearchResultsTableView(platform::SearchDisplayController&,
                                                                                   platform::TableView& table) {
    // The table belongs to the search display and is only borrowed here. The pointer is set to
    // null when the results are hidden, so that currentTable() does not use a table that is gone.
    searchTable_ = &table;
    table.setSeparatorStyle(platform::TableViewCellSeparatorStyle::SingleLine);
}

void ObjectListTreeController::searchDisplayControllerDidHideSearchResultsTableView(platform::SearchDisplayController&,
                                                                                   platform::TableView&) {
    searchTable_ = nullptr;
    setSearchPattern("");
}

// --- row cells ----------------------------------------------------------------------------------------

ListObject ObjectListTreeController::objectForCell(TaskListTaskDetailCell& cell) {
    if (!isViewLoaded() || !tree_) return nullptr;
    auto path = currentTable().indexPathForCell(&cell);
    return path ? tree_->listObjectForIndexPath(*path) : nullptr;
}

int ObjectListTreeController::taskListTaskDetailCellDidCheckDone(TaskListTaskDetailCell& cell, bool) {
    ListObject object = objectForCell(cell);
    if (!object || !delegate_) return 0;
    // Set by the delegate when checking the task off made it repeat; the cell then shows that with
    // an animation. The returned number is the delegate's, or 0 if there is no record or no
    // delegate.
    bool repeated = false;
    const int result = delegate_->objectListTreeDidCheckDoneWithData(*this, object, repeated);
    if (repeated) cell.animateRepeat();
    return result;
}

void ObjectListTreeController::taskListTaskDetailCellDidChangeStar(TaskListTaskDetailCell& cell, bool) {
    if (ListObject object = objectForCell(cell); object && delegate_)
        delegate_->objectListTreeDidChangeStarWithData(*this, object);
}

void ObjectListTreeController::taskListTaskDetailCellShouldDeleteCell(TaskListTaskDetailCell& cell) {
    if (ListObject object = objectForCell(cell); object && delegate_)
        delegate_->objectListTreeShouldDeleteRowWithData(*this, object);
}

// --- the accordion --------------------------------------------------------------------------------------

void ObjectListTreeController::headerTouched(const platform::Dictionary& tap) {
    if (!tree_) return;
    const auto section = static_cast<std::int32_t>(integerOf(tap, "section"));
    const bool longTap = boolOf(tap, "longtap");
    // Must be read before the tree handles the tap. Afterwards the section is already open, and
    // expandOrCollapseGroup could no longer tell that the placeholder row was showing and has to
    // go.
    everySectionWasHidden_ = tree_->isEverySectionHidden();
    // The tree switches the sections and returns the groups that changed; the table is brought in
    // line with them. Only a short tap scrolls the opened rows into view.
    expandOrCollapseSections(tree_->headerTouchedAtIndex(section, longTap), !longTap);
}

void ObjectListTreeController::expandOrCollapseSections(const ObjectListTreeGroupArray& groups, bool moveCellIntoView) {
    if (groups.empty() || !isViewLoaded()) return;
    auto& table = currentTable();
    // Several groups are edited inside one outer update block, so the table changes in a single
    // step. A single group needs none, as its batches have blocks of their own.
    const bool oneBlock = groups.size() > 1;
    if (oneBlock) table.beginUpdates();
    // The placeholder is dealt with once per tap, with the first group; a second group doing the
    // same would insert or delete it twice.
    for (std::size_t i = 0; i < groups.size(); ++i) expandOrCollapseGroup(groups[i], i == 0, moveCellIntoView);
    if (oneBlock) table.endUpdates();
    updateListFooterHeight();
}

// Expects the group's hidden flag to hold the new state already, while the table still shows the
// old one. The difference tells which way to go: hidden means the rows must be deleted, not hidden
// means they must be inserted.
void ObjectListTreeController::expandOrCollapseGroup(const ObjectListTreeGroupRef& group, bool first,
                                                     bool moveCellIntoView) {
    auto& table = currentTable();
    const std::int32_t section = tree_->indexOfGroup(group);
    if (section >= tree_->numberOfSections()) return;
    const std::vector<IndexPath> paths = group->listOfIndexPathsForSection(section);
    const bool placeholderMatters = searching_ && first;
    if (group->hidden()) {
        table.beginUpdates();
        if (!paths.empty()) table.deleteRowsAtIndexPaths(paths, TableViewRowAnimation::Top);
        // When the last open section closes during a search, the placeholder comes in within the
        // same block as the deletions. If section 0 had 5 rows, the table counts 5 - 5 + 1 = 1,
        // just what it is told when it asks.
        if (placeholderMatters && tree_->isEverySectionHidden())
            table.insertRowsAtIndexPaths({IndexPath::indexPathForRow(0, 0)}, TableViewRowAnimation::None);
        table.endUpdates();
    } else {
        processingAccordionAction_ = true;
        sectionBeingProcessed_ = section;
        numberOfRowsInSectionBeingProcessed_ = 0;
        const bool dropPlaceholder = placeholderMatters && everySectionWasHidden_;
        const auto total = static_cast<std::int32_t>(paths.size());
        // The second half of the condition lets a group without rows through once, when the
        // placeholder still has to be deleted. With 250 rows the passes end at 100, 200 and 250.
        // With none, next equals done, so the pass deletes the placeholder and the break ends the
        // loop.
        for (std::int32_t done = 0; done < total || (dropPlaceholder && done == 0 && total == 0);) {
            const std::int32_t next = std::min(done + kAccordionBatch, total);
            // Raised before the batch is inserted, because the table asks for the new count when
            // the update block ends.
            numberOfRowsInSectionBeingProcessed_ = next;
            table.beginUpdates();
            if (next > done)
                table.insertRowsAtIndexPaths(std::vector<IndexPath>(paths.begin() + done, paths.begin() + next),
                                             TableViewRowAnimation::Top);
            // The placeholder goes with the first batch (a second deletion would
            // remove a row the table no longer has).
            if (dropPlaceholder && done == 0)
                table.deleteRowsAtIndexPaths({IndexPath::indexPathForRow(0, 0)}, TableViewRowAnimation::None);
            table.endUpdates();
            if (next == done) break;
            done = next;
        }
        // The transaction's completion: the section counts from the tree again.
        std::weak_ptr<platform::Object> self = weak_from_this();
        // The flag falls on a later turn of the run loop. Until then the section reports the last
        // batch's count, which by now is its full number of rows.
        platform::RunLoop::main().post([self] {
            if (auto me = std::dynamic_pointer_cast<ObjectListTreeController>(self.lock()))
                me->processingAccordionAction_ = false;
        });
    }
    if (moveCellIntoView && !paths.empty() && !group->hidden()) {
        const platform::Rect r = table.rectForRowAtIndexPath(paths.front());
        const double offset = table.contentOffset().y;
        // Scrolls when the first row starts within the last two row heights of the table or below
        // it. For a table 460 high and rows of 44 the limit is 460 - 88 = 372: a first row at 380
        // is brought to the middle, one at 300 stays.
        if (r.y() - offset > table.frame().height() - 2 * r.height())
            table.scrollToRowAtIndexPath(paths.front(), platform::TableViewScrollPosition::Middle, true);
    }
}

// Opens a collapsed section so that a row about to arrive in it has a visible place. An open
// section, or an index for which the tree has no group, is left alone.
void ObjectListTreeController::unHideSection(std::int32_t section) {
    if (!tree_) return;
    auto group = tree_->objectListTreeGroupAtIndex(section);
    if (!group || !group->hidden()) return;
    // Has to come before expandOrCollapseGroup, which takes its direction from this flag. The
    // header is updated directly, as there was no tap on it, and is skipped if the table has not
    // asked for it yet.
    group->setHidden(false);
    if (const auto& header = group->headerView()) header->setExpanded(true, true);
    if (isViewLoaded()) expandOrCollapseGroup(group, false, false);
}

// --- the queue of list edits -------------------------------------------------------------------------------

void ObjectListTreeController::addPendingAction(std::int32_t action, ListObject object,
                                                std::optional<PZObjectPath> fromObjectPath,
                                                std::optional<PZObjectPath> toObjectPath) {
    addPendingAction(
        PendingAction::pendingAction(action, std::move(object), std::move(fromObjectPath), std::move(toObjectPath)));
}

// The queue holds the newest action at the front. A move that directly follows a move of the same
// record replaces it: insert, move, move for one record leaves the insert and the second move.
// Only the newest entry is compared, so an action in between keeps both moves.
void ObjectListTreeController::addPendingAction(std::shared_ptr<PendingAction> action) {
    if (!action) return;
    std::lock_guard<std::mutex> guard(pendingActionsLock_);
    if (!pendingActions_.empty()) {
        const auto& newest = pendingActions_.front();
        const bool sameRecord = newest->object() && action->object() &&
                                newest->object()->rowid() == action->object()->rowid();
        if (sameRecord && newest->action() == PendingActionMove && action->action() == PendingActionMove) {
            pendingActions_.erase(pendingActions_.begin());
        }
    }
    pendingActions_.insert(pendingActions_.begin(), std::move(action));
}

std::vector<std::shared_ptr<PendingAction>> ObjectListTreeController::pendingActions() const {
    // Returns a copy made under the lock, newest first, which the caller can go through while
    // others add to the queue.
    std::lock_guard<std::mutex> guard(pendingActionsLock_);
    return pendingActions_;
}

void ObjectListTreeController::processPendingActionsDelayed() {
    // Cancelling the waiting timer is what turns a burst of notices into a single run after the
    // last of them.
    if (delayedPendingActionsTimer_) delayedPendingActionsTimer_->invalidate();
    std::weak_ptr<platform::Object> self = weak_from_this();
    delayedPendingActionsTimer_ =
        platform::RunLoop::main().scheduleTimer(kDelayedProcessingSeconds, false, [self](platform::Timer&) {
            if (auto me = std::dynamic_pointer_cast<ObjectListTreeController>(self.lock())) me->processPendingActions();
        });
}

void ObjectListTreeController::processPendingActions() {
    std::vector<std::shared_ptr<PendingAction>> actions;
    {
        std::lock_guard<std::mutex> guard(pendingActionsLock_);
        if (pendingActions_.empty()) return;
        // The queue is taken over whole and the lock released before the tables are touched.
        // Actions added meanwhile go to the next run, and adding one from within this run cannot
        // block on the lock.
        actions.swap(pendingActions_);
    }
    if (!tree_ || !tree_->ready()) return;
    // Has its own update block and comes first, because the inserts and moves below look up their
    // sections by name and need to find them.
    addNewSections();
    const bool tableShown = isViewLoaded();
    if (tableShown) currentTable().beginUpdates();
    tree_->beginUpdates();
    // Oldest first.
    for (auto it = actions.rbegin(); it != actions.rend(); ++it) {
        const PendingAction& action = **it;
        switch (action.action()) {
            case PendingActionDelete:
                removeObject(action.object());
                break;
            case PendingActionMove:
                if (action.fromObjectPath() && action.toObjectPath()) {
                    if (tableShown) currentTable().beginUpdates();
                    // The target section is opened while the record is still at its old place.
                    // Opened after the move, it would bring the moved row in with the others, and
                    // the move would then place the same row again.
                    unHideSection(tree_->indexOfGroupNamed(action.toObjectPath()->sectionName()));
                    if (tableShown) currentTable().endUpdates();
                    moveObjectAtObjectPath(*action.fromObjectPath(), *action.toObjectPath());
                }
                break;
            case PendingActionInsert:
                if (action.fromObjectPath()) {
                    // An insert carries its target place in fromObjectPath; its toObjectPath is
                    // not read.
                    unHideSection(tree_->indexOfGroupNamed(action.fromObjectPath()->sectionName()));
                    insertObject(action.object(), *action.fromObjectPath());
                }
                break;
            default:
                break;
        }
    }
    tree_->endUpdates();
    if (tableShown) currentTable().endUpdates();
    // Emptied sections go only now. Removed during the run, they would shift the section numbers
    // that the remaining edits in the block depend on.
    removeDeletedSections();
}

// Compares the sections a query would give now with those the tree has, and adds the missing ones
// empty, to the tree and the table at the same index. Sections no longer needed are not touched;
// removeDeletedSections does that.
void ObjectListTreeController::addNewSections() {
    if (!tree_ || !tree_->properties()) return;
    const ListSelectionProperties& properties = *tree_->properties();
    const auto pattern = searchPattern();
    // With an active search only the groups that match the pattern count, otherwise empty sections
    // would appear among the results.
    const auto titles = pattern && !pattern->empty()
                            ? TaskListQuery::groupTitlesWithSelectionProperties(properties, *pattern)
                            : TaskListQuery::groupTitlesMatchingSelectionProperties(properties);
    auto current = tree_->currentGroupTitles();
    auto sameTitles = [](const std::vector<PZGroupTitleRef>& a, const std::vector<PZGroupTitleRef>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                          [](const auto& x, const auto& y) { return x->isEqual(*y); });
    };
    if (sameTitles(titles, current)) return;
    // A direction of -1 means ascending here, so titles that compare below the new one are passed;
    // for other values the comparison is turned round.
    const bool ascending = properties.sortFieldFirstDirection() == -1;
    const bool tableShown = isViewLoaded();
    if (tableShown) currentTable().beginUpdates();
    // Where the next search starts, just behind the section added last, relying on the titles
    // coming in list order. With A, C, E present and A to E wanted, B goes in at 1 and the scan
    // moves to 2; D then passes C and goes in at 3.
    std::size_t scan = 0;
    for (const auto& title : titles) {
        // Read again for each title, since the insertions change the indexes.
        current = tree_->currentGroupTitles();
        const bool present = std::any_of(current.begin(), current.end(), [&](const auto& t) { return t->isEqual(*title); });
        if (present) continue;
        // Pass the titles that sort before the new one.
        std::size_t at = std::min(scan, current.size());
        while (at < current.size()) {
            const int order = current[at]->compare(*title);
            const bool passes = ascending ? order < 0 : order > 0;
            if (!passes) break;
            ++at;
        }
        tree_->insertGroupAtIndex(static_cast<std::int32_t>(at), title);
        if (tableShown) currentTable().insertSections({static_cast<int>(at)}, TableViewRowAnimation::Bottom);
        scan = at + 1;
    }
    if (tableShown) currentTable().endUpdates();
}

void ObjectListTreeController::removeDeletedSections() {
    if (!tree_) return;
    // Goes from the last section to the first, so a deletion does not shift those still to be
    // looked at. The tree loses the group before the table is told, and so already gives the lower
    // count when the table asks.
    for (std::int32_t section = tree_->numberOfSections() - 1; section >= 0; --section) {
        auto group = tree_->objectListTreeGroupAtIndex(section);
        if (!group || group->count() != 0) continue;
        tree_->deleteGroupAtIndex(section);
        if (isViewLoaded()) currentTable().deleteSections({section}, TableViewRowAnimation::Bottom);
    }
    // The numbers of the remaining groups are brought up to date once, after the last deletion.
    tree_->renumberListGroups();
}

// --- table edits by object path ------------------------------------------------------------------------------

PZObjectPath ObjectListTreeController::insertObject(const ListObject& object, const PZObjectPath& path) {
    // The tree decides on the final place, which may differ from the one asked for; the path
    // actually used is returned and serves for the lookups below.
    PZObjectPath used = tree_->insertObject(object, path);
    const std::int32_t section = tree_->indexOfGroupNamed(used.sectionName());
    // A collapsed section has no rows in the table, so the tree's change is all there is to do.
    if (tree_->sectionAtIndexIsHidden(section)) return used;
    const bool tasks = tree_->listObjectType() == ObjectListTreeTypeTasks;
    // A delegate that implements this callback takes over: it is given the index path, and no row
    // is inserted into the table here. The page branch below works the same way.
    if (tasks && delegate_ && delegate_->implementsAddedTaskAtIndexPath()) {
        if (auto at = tree_->indexPathForObjectID(object->rowid())) {
            delegate_->objectListTreeAddedTaskAtIndexPath(*this, *at);
            if (auto group = tree_->objectListTreeGroupAtIndex(at->section)) tree_->section(at->section, group->count());
        }
        return used;
    }
    if (!tasks && delegate_ && delegate_->implementsAddedNotebookPageAtIndexPath()) {
        if (auto at = tree_->indexPathForObjectID(object->rowid()))
            delegate_->objectListTreeAddedNotebookPageAtIndexPath(*this, *at);
        return used;
    }
    if (!isViewLoaded()) return used;
    if (auto at = tree_->indexPathForObjectID(object->rowid())) {
        auto& table = currentTable();
        // In a page list the tree may have made a new section for the page. The table needs that
        // section before a row can go into it.
        if (!tasks && at->section >= table.numberOfSections())
            table.insertSections({at->section}, TableViewRowAnimation::Top);
        table.insertRowsAtIndexPaths({*at}, TableViewRowAnimation::Top);
        if (auto group = tree_->objectListTreeGroupAtIndex(at->section)) tree_->section(at->section, group->count());
        if (!tasks && tree_->numberOfSections() == 0) refreshList();
    }
    return used;
}

void ObjectListTreeController::moveObjectAtObjectPath(const PZObjectPath& from, const PZObjectPath& to) {
    // The old section and row are read before the tree moves the record, the new row after it; the
    // other way round, both lookups would describe the wrong state.
    const std::int32_t fromSection = tree_->indexOfGroupNamed(from.sectionName());
    const IndexPath fromRow = tree_->indexPathFromPZObjectPathRow(from);
    tree_->moveObjectAtObjectPath(from, to);
    if (!isViewLoaded()) return;
    auto& table = currentTable();
    const IndexPath toRow = tree_->indexPathFromPZObjectPathRow(to);
    // A record coming from a collapsed section had no row in the table, so its row is inserted
    // rather than moved. The target section is not tested: the callers open it beforehand.
    if (tree_->sectionAtIndexIsHidden(fromSection))
        table.insertRowsAtIndexPaths({toRow}, TableViewRowAnimation::Top);
    else
        table.moveRowAtIndexPath(fromRow, toRow);
}

void ObjectListTreeController::removeObject(const ListObject& object) {
    if (!tree_) return;
    // The tree answers with the place the row had in the table. No answer means there is no row to
    // delete there, and the table stays as it is.
    auto shownAt = tree_->removeObject(object);
    if (shownAt && isViewLoaded()) currentTable().deleteRowsAtIndexPaths({*shownAt}, TableViewRowAnimation::Bottom);
}

// Carries out a single insert or move at once, without the queue; other actions are ignored.
// Unlike processPendingActions it neither adds nor removes sections, so the section must exist
// already. It is opened before the insert's update block begins.
void ObjectListTreeController::processOneAction(const PendingAction& action) {
    if (action.action() == PendingActionInsert && action.fromObjectPath()) {
        unHideSection(tree_->indexOfGroupNamed(action.fromObjectPath()->sectionName()));
        const bool tableShown = isViewLoaded();
        if (tableShown) currentTable().beginUpdates();
        insertObject(action.object(), *action.fromObjectPath());
        if (tableShown) currentTable().endUpdates();
    } else if (action.action() == PendingActionMove && action.fromObjectPath() && action.toObjectPath()) {
        unHideSection(tree_->indexOfGroupNamed(action.toObjectPath()->sectionName()));
        moveObjectAtObjectPath(*action.fromObjectPath(), *action.toObjectPath());
    }
}

void ObjectListTreeController::setNeedsDisplayForCellAtObjectPath(const PZObjectPath& path) {
    if (!isViewLoaded() || !tree_) return;
    const IndexPath at = tree_->indexPathFromPZObjectPathRow(path);
    // A row that is off screen has no cell, the cast yields null and nothing is drawn. Such a row
    // is filled from its record when it scrolls into view.
    if (auto* cell = dynamic_cast<TaskListTaskDetailCell*>(currentTable().cellForRowAtIndexPath(at))) cell->redraw();
}

// --- footer --------------------------------------------------------------------------------------------------

double ObjectListTreeController::footerHeight() { return footerView_ ? footerView_->frame().height() : 0; }

// Makes the footer fill the room under a short list and keeps it at 5 once the content fills the
// table. In a table 460 high, one header of 28 and four rows of 44 add up to 204, so the footer
// becomes 460 - (204 + 28) = 228. With a sum of 440 the result would be -8, and the lower limit of
// 5 applies.
void ObjectListTreeController::updateListFooterHeight() {
    if (!isViewLoaded() || !footerView_) return;
    auto& table = currentTable();
    const double h = table.frame().height();
    double sum = 0;
    // A negative value means undecided. Both loops stop as soon as the sum reaches the table's
    // height, so a long list is not walked to its end.
    double footer = -1;
    const int sections = table.numberOfSections();
    for (int s = 0; s < sections && footer < 0; ++s) {
        sum += table.rectForHeaderInSection(s).height();
        if (sum >= h) footer = 5;
        const int rows = table.numberOfRowsInSection(s);
        for (int r = 0; r < rows && footer < 0; ++r) {
            // Rows without a cell at the moment are not counted.
            if (!table.cellForRowAtIndexPath(IndexPath::indexPathForRow(r, s))) continue;
            sum += table.heightOfRow(IndexPath::indexPathForRow(r, s));
            if (sum >= h) footer = 5;
        }
    }
    if (footer < 0) footer = std::max(h - (sum + 28), 5.0);
    platform::Rect frame = footerView_->frame();
    frame.size.height = footer;
    footerView_->setFrame(frame);
    // The footer is assigned again because a table does not take notice of a changed frame on a
    // footer view it already has.
    table.setTableFooterView(footerView_);
}

// --- notifications ------------------------------------------------------------------------------------------------

ListObject ObjectListTreeController::listObjectWithRowID(std::uint32_t rowid) const {
    // Row id 0 stands for no record, and a deleted record has it too, so looking for 0 could find
    // the wrong one.
    if (!tree_ || rowid == 0) return nullptr;
    for (const auto& object : tree_->listOfAllTasks())
        if (object && object->rowid() == rowid) return object;
    return nullptr;
}

void ObjectListTreeController::updateTaskNow(const platform::Notification& notification) {
    // The sender is the sync client, not a task: the task is named by its row
    // id, and its row found here on the main thread.
    const auto rowid = static_cast<std::uint32_t>(integerOf(notification.userInfo, TaskID));
    if (!tree_ || rowid == 0) return;
    if (auto path = tree_->objectPathForObjectID(rowid)) setNeedsDisplayForCellAtObjectPath(*path);
}

// Tries the cheap ways first: a repeat's copy goes below its original, a clone refreshes the list,
// a place found by the tree is used directly. The query for the task's path comes last.
void ObjectListTreeController::taskAddedNotification(const platform::Notification& notification) {
    auto task = Task::taskFromNotification(notification);
    if (!tree_ || !tree_->ready() || !task) return;
    const auto repeated = static_cast<std::uint32_t>(integerOf(notification.userInfo, TaskRepeated));
    const auto cloned = integerOf(notification.userInfo, TaskCloned);
    if (repeated != 0) {
        // The completed copy of a local repeat: one row below the task that moved on.
        PZPlinkoraSingleton::sharedPZPlinkora().setLastTaskIDShown(static_cast<std::int32_t>(task->rowid()));
        auto original = tree_->objectPathForObjectID(static_cast<std::uint32_t>(task->repeat()));
        // If the original is not in this list, its completed copy is not shown either.
        if (!original) return;
        // Works on a copy of the original's path: an original in row 3 puts the new row at 4,
        // under the same section, with the copy's own row id.
        PZObjectPath below = *original;
        below.incrementRow();
        below.setRowid(static_cast<std::int32_t>(task->rowid()));
        processOneAction(PendingAction(PendingActionInsert, task, below, std::nullopt));
        return;
    }
    if (cloned != 0) {
        // The clone matters here only if the task it was made from is in this list.
        if (tree_->objectPathForObjectID(static_cast<std::uint32_t>(task->cloned()))) refreshList();
        return;
    }
    // Where a fresh query would show it: found among the rows held when the
    // tree can tell (it is then inserted there, as a refresh would show it),
    // else by the query.
    const ObjectListTree::AddedTaskPlace place = tree_->placeAddedTask(task->rowid());
    if (place.kind == ObjectListTree::AddedTaskPlace::NotInList) return;
    const bool atTop = boolOf(notification.userInfo, TaskInsertAtTop);
    if (place.kind == ObjectListTree::AddedTaskPlace::Placed) {
        // The wish to be at the top is for one insertion; left set, it would still be on the task
        // afterwards.
        if (atTop) task->setInsertAtTop(false);
        // Inserts the record the tree's answer names, not the one from the notification.
        processOneAction(PendingAction(PendingActionInsert, place.record, *place.path, std::nullopt));
        updateListFooterHeight();
        return;
    }
    if (atTop && place.kind == ObjectListTree::AddedTaskPlace::InList) {
        task->setInsertAtTop(false);
        refreshList();
        return;
    }
    // No path means that the query does not show the task in this list, so nothing changes.
    auto path = tree_->objectPathForRowIDInNewTree(task->rowid());
    if (!path) return;
    if (atTop) {
        task->setInsertAtTop(false);
        refreshList();
        return;
    }
    // A single insert needs a section that already exists.
    if (tree_->sectionExistsNamed(task->sortGroup1())) {
        processOneAction(PendingAction(PendingActionInsert, task, *path, std::nullopt));
    } else {
        refreshList();   // creates the section
    }
    updateListFooterHeight();
}

void ObjectListTreeController::taskModifiedNotification(const platform::Notification& notification) {
    auto task = Task::taskFromNotification(notification);
    if (!tree_ || !tree_->ready() || !task) return;
    // A task not in the list is ignored, even if its change would now bring it in; the next
    // refresh does that.
    auto path = tree_->objectPathForObjectID(task->rowid());
    if (!path) return;
    if (!isViewLoaded()) return;
    auto& table = currentTable();
    // The selection is remembered as a record, not as a row, and found again by row id after the
    // redraw.
    if (auto selected = table.indexPathForSelectedRow()) selectedObject_ = tree_->listObjectForIndexPath(*selected);
    const std::int32_t section = tree_->indexOfGroupNamed(path->sectionName());
    if (task->repeated()) {
        // The flag reports one repetition and is used up here, so the next change of the task is
        // handled as an ordinary one.
        task->setRepeated(false);
        setNeedsDisplayForCellAtObjectPath(*path);
    } else if (!tree_->sectionAtIndexIsHidden(section)) {
        // Redrawn in place; the row moves only at the next refresh.
        setNeedsDisplayForCellAtObjectPath(*path);
    }
    if (selectedObject_) {
        if (auto at = tree_->indexPathForObjectID(selectedObject_->rowid()); at && table.isValidIndexPath(*at))
            table.selectRowAtIndexPath(*at, false, platform::TableViewScrollPosition::None);
        selectedObject_.reset();
    }
}

void ObjectListTreeController::taskDeletedNotification(const platform::Notification& notification) {
    if (!tree_ || !tree_->ready()) return;
    auto task = Task::taskFromNotification(notification);
    // The deleted record has row id 0 now: it is found by identity, else by the id it had.
    ListObject object = task;
    if (!object) object = listObjectWithRowID(static_cast<std::uint32_t>(integerOf(notification.userInfo, TaskID)));
    if (!object) return;
    // First the row, then the section if that was its last row, and the footer at the end,
    // measured from what is left.
    removeObject(object);
    removeDeletedSections();
    updateListFooterHeight();
}

void ObjectListTreeController::notebookDeletedNotification(const platform::Notification& notification) {
    // The notice names the page as its object (its row id is 0 by now) and
    // gives the row id it had under NotebookID.
    auto page = Notebook::pageFromNotification(notification);
    const auto rowid = static_cast<std::uint32_t>(integerOf(notification.userInfo, NotebookID));
    if (!platform::RunLoop::isMainThread()) {
        // A sync deletes pages on its own thread: the table changes on the main one.
        std::weak_ptr<platform::Object> self = weak_from_this();
        // The page and its id are captured by value, so they are still there when the main thread
        // gets to them, after the notification is gone. The weak reference covers a list closed in
        // the meantime.
        platform::RunLoop::main().post([self, page, rowid] {
            if (auto me = std::dynamic_pointer_cast<ObjectListTreeController>(self.lock()))
                me->removeDeletedPage(page, rowid);
        });
        return;
    }
    removeDeletedPage(page, rowid);
}

void ObjectListTreeController::removeDeletedPage(const std::shared_ptr<Notebook>& page, std::uint32_t rowid) {
    if (!tree_ || !tree_->ready()) return;
    // Found by identity, else by the row id it had.
    ListObject object;
    if (page) {
        for (const auto& candidate : tree_->listOfAllTasks())
            if (candidate.get() == page.get()) object = candidate;
    }
    if (!object) object = listObjectWithRowID(rowid);
    if (!object) return;
    removeObject(object);
    removeDeletedSections();
    updateListFooterHeight();
}

// --- consistency -----------------------------------------------------------------------------------------------------

std::string ObjectListTreeController::treeDescription(const ObjectListTree& tree) {
    std::ostringstream out;
    for (std::int32_t s = 0; s < tree.numberOfSections(); ++s) {
        auto group = tree.objectListTreeGroupAtIndex(s);
        if (!group) continue;
        out << group->name() << ';' << group->count() << ';';
        bool firstID = true;
        for (auto id : group->listOfRowIDs()) {
            out << (firstID ? "" : ",") << id;
            firstID = false;
        }
        out << '\n';
    }
    return out.str();
}

// Returns an empty string when the tree matches the expected description, else a message on the
// first difference. The number of sections is checked first, then for each section its name, its
// count and its row ids in order.
std::string ObjectListTreeController::compare(const std::string& shouldBe) const {
    auto split = [](const std::string& text, char by) {
        std::vector<std::string> parts;
        std::string part;
        std::istringstream in(text);
        while (std::getline(in, part, by)) parts.push_back(part);
        return parts;
    };
    const auto expected = split(shouldBe, '\n');
    const auto actual = split(treeDescription(), '\n');
    if (expected.size() != actual.size())
        return pzvalues::format("Number of sections doesn't match. Should be %d is %d.",
                                {std::int64_t(expected.size()), std::int64_t(actual.size())});
    for (std::size_t s = 0; s < expected.size(); ++s) {
        auto e = split(expected[s], ';'), a = split(actual[s], ';');
        // A trailing empty part gets lost in the split: "Inbox;0;" gives two parts, not three.
        // Filling up to three makes an empty section read as having no ids and keeps the indexes
        // below valid.
        e.resize(3), a.resize(3);
        if (e[0] != a[0]) return pzvalues::format("Section name should be '%@' is '%@'", {e[0], a[0]});
        if (e[1] != a[1]) return pzvalues::format("Section count should be '%@' is '%@'", {e[1], a[1]});
        auto eIDs = split(e[2], ','), aIDs = split(a[2], ',');
        // The ids are compared as text and turned into numbers only for the message. The loop ends
        // with the shorter list.
        for (std::size_t i = 0; i < eIDs.size() && i < aIDs.size(); ++i) {
            if (eIDs[i] != aIDs[i])
                return pzvalues::format("Row ID at index %d should be '%d' is '%d'",
                                        {std::int64_t(i), std::int64_t(std::stoll(eIDs[i])), std::int64_t(std::stoll(aIDs[i]))});
        }
    }
    return "";
}
