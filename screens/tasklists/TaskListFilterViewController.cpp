/*
 * Runs the filter screen: a master switch in a toolbar above a table of segmented filter rows and,
 * while their fields are shown, a folding list of contexts and one of tags. The rows are
 * descriptors built from PZPrefs and the store. Each row remembers its cell, the cell shows its
 * own copy of the row, and cells report changes back here, where preference, row and cell are
 * brought into line. Rebuilding the rows must be followed by a table reload and new counts, as
 * updateTableDisplay does. The open flags drive the row counts, so they change before rows are
 * inserted or deleted.
 */
#include "screens/tasklists/TaskListFilterViewController.hpp"

#include <algorithm>
#include <string>

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/NotificationCenter.hpp"
#include "screens/tasklists/SortFieldSelection.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Context.hpp"
#include "store/Tag.hpp"
#include "ui/PZStyle.hpp"

using platform::IndexPath;
using platform::Rect;

namespace {

// Stands for the "No Tag" row in the stored tag names, so the stored choice does not depend on the
// language of the row's title.
constexpr const char* kNoTagTitle = "<";
constexpr double kPopoverWidth = 320;
constexpr double kPopoverMinimumHeight = 460;
constexpr double kPopoverExtraHeight = 54;
// Used for the height announced to the table before a section opens: 5 new rows give 5 × 33 = 165.
// The heights the table lays out come from rowHeight.
constexpr double kExpandRowHeight = 33;

// The list type doubles as the row's identity: it decides which preference a change is written to,
// and a cell's report is matched to its row by it.
PZItemDescriptor filterRow(const char* title, std::int32_t listType, bool enabled) {
    auto row = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindSettingsRow, 0, localized(title), listType);
    row.setEnabled(enabled);
    return row;
}

// A cell shows this row (and not another that its cell was reused for).
bool showsRow(const FilterCell& cell, const PZItemDescriptor& row) {
    const auto& item = cell.item();
    return item && item->type() == row.type() && item->displayListType() == row.displayListType() &&
           item->groupID() == row.groupID() && item->title() == row.title();
}

bool contains(const std::vector<std::string>& values, const std::string& value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

TaskListFilterViewController::TaskListFilterViewController()
    : PZNavigationBarTitleCustomViewController(PZStyle::pzStyle().taskListFilterViewNIBName()) {
    setTitle(localized("Filter"));
}

// The table, the alert, the notification centre and the cells refer to this screen by plain
// pointer, and any of them may outlive it, so each link is cut here. The timer is stopped too,
// though its callback holds the screen weakly.
TaskListFilterViewController::~TaskListFilterViewController() {
    platform::AlertView::forgetDelegate(this);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (reloadTimer_) reloadTimer_->invalidate();
    if (table_) {
        table_->setDataSource(nullptr);
        table_->setDelegate(nullptr);
    }
    // The rows hold their cells, which report here: they go first.
    for (auto* list : {&tableData_, &contexts_, &tags_})
        for (auto& row : *list)
            if (auto cell = std::dynamic_pointer_cast<FilterCell>(row.cell())) cell->setDelegate(nullptr);
}

// The row is kept as a list and an index and looked up at each call, since a pointer into the
// vectors would dangle once they are rebuilt. An index past the end gives null.
const PZItemDescriptor* TaskListFilterViewController::pendingItem() const {
    if (!pendingItem_) return nullptr;
    const auto& list = pendingItem_->kind == ListKind::Contexts ? contexts_ : tags_;
    return pendingItem_->index < list.size() ? &list[pendingItem_->index] : nullptr;
}

// --- rows -----------------------------------------------------------------------------------------

void TaskListFilterViewController::updateTableDataList() {
    segmentedCellCount_ = 0;
    const bool enabled = !PZPrefs::shouldDisableFilters();
    std::vector<PZItemDescriptor> rows;
    rows.push_back(filterRow("Completed Tasks", PZListTypeCompletedFilter, enabled));
    if (PZPrefs::showPriority()) rows.push_back(filterRow("Negative Priority", PZListTypePriority, enabled));
    if (PZPrefs::showDueDate() || PZPrefs::showStartDate())
        rows.push_back(filterRow("Future Tasks", PZListTypeFutureFilter, enabled));
    if (PZPrefs::showStatus()) rows.push_back(filterRow("Deferred Status", PZListTypeStatus, enabled));
    if (PZPrefs::usingSubtasks()) rows.push_back(filterRow("Subtasks", PZListTypeSubtasks, enabled));
    // Taken before the context and tag lists are loaded, so it counts just the segmented rows of
    // section 0: one for completed tasks and up to four that depend on the shown fields.
    segmentedCellCount_ = static_cast<int>(rows.size());
    if (PZPrefs::showContext()) {
        loadContexts();
    } else {
        contexts_.clear();
        // Both flags go down with the list. showContexts_ decides the section numbers and
        // showingContextList_ the row count, so a leftover value would make the table ask for rows
        // that are gone.
        showContexts_ = showingContextList_ = false;
    }
    if (PZPrefs::showTag()) {
        loadTags();
    } else {
        tags_.clear();
        showTags_ = showingTagsList_ = false;
    }
    // The index in pendingItem_ referred to the old lists. After a rebuild, an answer to an alert
    // still on screen finds nothing to act on.
    pendingItem_.reset();
    tableData_ = std::move(rows);
    // Tells contentSizeForViewInPopover that it need not load the rows itself.
    rowsLoaded_ = true;
}

// Rebuilds the context list as a header, the stored contexts and a closing "No Context" row. The
// header is carried over from the old list, while the enabled and chosen states are read again
// from the preferences.
void TaskListFilterViewController::loadContexts() {
    const bool filtersOn = !PZPrefs::shouldDisableFilters();
    const bool listOn = !PZPrefs::shouldDisableContextFilter();
    if (!contextHeader_) {
        contextHeader_ = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindPageRow, kContextHeaderGroup,
                                                                          localized("Context"), PZListTypeContext);
    } else if (!contexts_.empty()) {
        contextHeader_ = contexts_.front();   // keeps its open state and count
    }
    PZItemDescriptor header = *contextHeader_;
    header.setEnabled(filtersOn);
    header.setOn(listOn);
    auto stored = Context::findAllContextsReturningListItems();
    // Tested before "No Context" is added, because that row alone is no reason to show the
    // section.
    showContexts_ = !stored.empty();
    auto none = PZItemDescriptor::pzItemDescripterWithTypeRowID(PZItemKindList, 0, localized("No Context"),
                                                                PZListTypeContext);
    // Choices are stored as group IDs in text form, so this row is remembered as "0".
    none.setGroupID(0);
    stored.push_back(std::move(none));
    const auto chosen = PZPrefs::contextNamesToFilter();
    std::vector<PZItemDescriptor> list{std::move(header)};
    for (auto& row : stored) {
        row.setType(PZItemKindList);
        // A row can be tapped while the filters as a whole and the context filter are both on. The
        // header follows the master setting alone, so its own switch stays usable when the context
        // filter is off.
        row.setEnabled(filtersOn && listOn);
        row.setOn(contains(chosen, std::to_string(row.groupID())));
        list.push_back(std::move(row));
    }
    if (!showContexts_) {
        showingContextList_ = false;
        list.front().setSubgroupCount(0);
        list.front().setExpanded(false);
    } else if (showingContextList_) {
        // While the list is open the header counts the rows below it, and collapseSection deletes
        // that many. Three contexts and "No Context" make a list of 5 with its header, so the
        // count is 4.
        list.front().setSubgroupCount(static_cast<std::int32_t>(list.size()) - 1);
    }
    contexts_ = showContexts_ ? std::move(list) : std::vector<PZItemDescriptor>{};
    contextHeader_ = showContexts_ ? contexts_.front() : header;
}

// Works like loadContexts, but tags are sorted by title and remembered by title instead of by
// group ID.
void TaskListFilterViewController::loadTags() {
    const bool filtersOn = !PZPrefs::shouldDisableFilters();
    const bool listOn = !PZPrefs::shouldDisableTagsFilter();
    if (!tagHeader_) {
        tagHeader_ = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindPageRow, 0, localized("Tags"),
                                                                      PZListTypeTag);
    } else if (!tags_.empty()) {
        tagHeader_ = tags_.front();
    }
    PZItemDescriptor header = *tagHeader_;
    header.setEnabled(filtersOn);
    header.setOn(listOn);
    auto stored = Tag::findAllTagsReturningListItems();
    // Sorted before "No Tag" is added, so that row stays last. A tag without a title compares as
    // an empty one and comes first.
    std::sort(stored.begin(), stored.end(),
              [](const auto& a, const auto& b) { return a.title().value_or("") < b.title().value_or(""); });
    showTags_ = !stored.empty();
    stored.push_back(
        PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, 0, localized("No Tag"), PZListTypeTag));
    const auto chosen = PZPrefs::tagNamesToFilter();
    std::vector<PZItemDescriptor> list{std::move(header)};
    for (std::size_t i = 0; i < stored.size(); ++i) {
        auto& row = stored[i];
        // The row is known by its last place and not by its title, so a tag that happens to bear
        // the same localized title is not mistaken for it.
        const bool noTag = i + 1 == stored.size();
        row.setType(PZItemKindList);
        row.setEnabled(filtersOn && listOn);
        row.setOn(contains(chosen, noTag ? std::string(kNoTagTitle) : row.title().value_or("")));
        list.push_back(std::move(row));
    }
    if (!showTags_) {
        showingTagsList_ = false;
        list.front().setSubgroupCount(0);
        list.front().setExpanded(false);
    } else if (showingTagsList_) {
        // Kept in step with the new number of tags, so closing an open list after a reload removes
        // the right rows.
        list.front().setSubgroupCount(static_cast<std::int32_t>(list.size()) - 1);
    }
    tags_ = showTags_ ? std::move(list) : std::vector<PZItemDescriptor>{};
    tagHeader_ = showTags_ ? tags_.front() : header;
}

// Shares the lookup of the const version. Casting the const away is sound because this overload
// runs on a non-const screen.
std::vector<PZItemDescriptor>* TaskListFilterViewController::listForSection(int section) {
    return const_cast<std::vector<PZItemDescriptor>*>(std::as_const(*this).listForSection(section));
}

const std::vector<PZItemDescriptor>* TaskListFilterViewController::listForSection(int section) const {
    // Section numbers close up when a list is missing: with contexts and tags, tags are section 2;
    // with tags alone, they are section 1. sectionOfList gives the reverse and must be changed
    // together with this.
    if (section == 1) {
        if (showContexts_) return &contexts_;
        if (showTags_) return &tags_;
    }
    if (section == 2 && showContexts_ && showTags_) return &tags_;
    return nullptr;
}

int TaskListFilterViewController::sectionOfList(ListKind kind) const {
    if (kind == ListKind::Contexts) return 1;
    return showContexts_ ? 2 : 1;
}

// Gives null for a path outside the rows. The pointer leads into one of the vectors, so it must
// not be kept across updateTableDataList. A closed list still answers for its hidden rows.
PZItemDescriptor* TaskListFilterViewController::rowAtIndexPath(IndexPath path) {
    if (path.row < 0) return nullptr;
    const auto index = static_cast<std::size_t>(path.row);
    if (path.section == 0) return index < tableData_.size() ? &tableData_[index] : nullptr;
    auto* list = listForSection(path.section);
    return list && index < list->size() ? &(*list)[index] : nullptr;
}

void TaskListFilterViewController::redraw(PZItemDescriptor& row, bool animated) {
    auto cell = std::dynamic_pointer_cast<FilterCell>(row.cell());
    // The cell may have been reused for another row since this one remembered it; drawing into it
    // would then put the wrong content on screen.
    if (!cell || !showsRow(*cell, row)) return;
    // The cell shows a copy, so a change to the row is invisible until the row is handed over
    // again.
    cell->setItemDescriptor(row);
    cell->updateDisplayAnimated(animated);
}

// --- choices ----------------------------------------------------------------------------------------

void TaskListFilterViewController::updateFilterPreferenceForRowData(PZItemDescriptor* row, std::int32_t value) {
    if (!row) return;
    if (row->type() == PZItemKindSettingsRow) {
        const bool hide = value != 0;
        switch (row->displayListType()) {
            // This filter stores the number itself, while the others reduce it to hide or show,
            // with 0 meaning show.
            case PZListTypeCompletedFilter: PZPrefs::setShouldFilterCompleted(value); break;
            case PZListTypePriority: PZPrefs::setShouldFilterNegative(hide); break;
            case PZListTypeFutureFilter: PZPrefs::setShouldFilterFutureTasks(hide); break;
            case PZListTypeStatus: PZPrefs::setShouldFilterDeferred(hide); break;
            case PZListTypeSubtasks: PZPrefs::setShouldFilterSubtasks(hide); break;
            default: break;
        }
        return;
    }
    if (row->type() != PZItemKindList || !row->enabled()) return;
    const bool contextRow = row->displayListType() == PZListTypeContext;
    const bool tagRow = row->displayListType() == PZListTypeTag;
    if (!contextRow && !tagRow) return;
    auto& list = contextRow ? contexts_ : tags_;
    // Compares addresses, so the row has to be the element of the list itself; a cell's copy is
    // not found and changes nothing.
    const auto found = std::find_if(list.begin(), list.end(), [row](const auto& r) { return &r == row; });
    if (found == list.end()) return;
    row->setOn(!row->on());
    redraw(*row, true);
    std::vector<std::string> chosen;
    // Starts at 1 to skip the header. The values must take the same form that loadContexts and
    // loadTags look for: the group ID as text, the title, or the mark for "No Tag".
    for (std::size_t i = 1; i < list.size(); ++i) {
        if (list[i].type() != PZItemKindList || !list[i].on()) continue;
        if (contextRow)
            chosen.push_back(std::to_string(list[i].groupID()));
        else
            chosen.push_back(i + 1 == list.size() ? std::string(kNoTagTitle) : list[i].title().value_or(""));
    }
    // Choosing the last open row would select everything. With two tags and "No Tag" the list has
    // 4 entries with its header, so a third choice reaches 4 - 1 = 3. The tap is undone and
    // nothing is stored; the user is asked whether to turn the filter off instead.
    if (chosen.size() == list.size() - 1) {
        row->setOn(false);
        redraw(*row, true);
        askToDisable(contextRow ? ListKind::Contexts : ListKind::Tags, static_cast<std::size_t>(found - list.begin()));
        return;
    }
    if (contextRow)
        PZPrefs::setContextNamesToFilter(chosen);
    else
        PZPrefs::setTagNamesToFilter(chosen);
}

void TaskListFilterViewController::askToDisable(ListKind kind, std::size_t index) {
    // Has to be set before the alert is shown, since the answer arrives in
    // alertViewClickedButtonAtIndex and finds its list through it.
    pendingItem_ = Pending{kind, index};
    std::shared_ptr<platform::AlertView> alert;
    if (kind == ListKind::Contexts)
        alert = platform::AlertView::create(localized("Disable Context Filter"),
                                            localized("Selecting all contexts has the same behavior as disabling the "
                                                      "context filter. Would you like to disable the context filter?"),
                                            this, localized("No"), {localized("Yes")});
    else
        alert = platform::AlertView::create(localized("Disable Tags Filter"),
                                            localized("Selecting all tags has the same behavior as disabling the tag "
                                                      "filter. Would you like to disable the tag filter?"),
                                            this, localized("No"), {localized("Yes")});
    alert->show();
}

void TaskListFilterViewController::alertViewClickedButtonAtIndex(platform::AlertView&, int buttonIndex) {
    // Button 1 is "Yes". The list is closed first, then its filter is switched off in the
    // preferences and its rows are disabled. The choices already stored are left alone, so they
    // are there when the filter is switched on again.
    if (buttonIndex == 1 && pendingItem_) {
        const ListKind kind = pendingItem_->kind;
        collapseSection(sectionOfList(kind));
        auto& list = kind == ListKind::Contexts ? contexts_ : tags_;
        if (kind == ListKind::Contexts) {
            PZPrefs::setShouldDisableContextFilter(true);
            setContextListEnabled(false);
        } else {
            PZPrefs::setShouldDisableTagsFilter(true);
            setTagsListEnabled(false);
        }
        if (!list.empty()) {
            list.front().setOn(false);
            redraw(list.front());
        }
        updateFilterCounts();
    }
    pendingItem_.reset();   // "No": the choice stays as it was before the tap
}

// Puts the number of chosen rows on each header. The header is skipped in the count because its
// own on state is the filter's switch: with the filter on and two contexts chosen, the count is 2.
void TaskListFilterViewController::updateFilterCounts() {
    for (auto* list : {&contexts_, &tags_}) {
        if (list->empty()) continue;
        std::int32_t count = 0;
        for (std::size_t i = 1; i < list->size(); ++i)
            if ((*list)[i].on()) ++count;
        list->front().setFilterCount(count);
        redraw(list->front());
    }
}

void TaskListFilterViewController::setListEnabled(std::vector<PZItemDescriptor>& list, bool enabled) {
    // Before loadView there is no switch to ask, so the stored setting stands in for it.
    const bool masterOn = masterSwitch_ ? masterSwitch_->isOn() : !PZPrefs::shouldDisableFilters();
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Row 0 is the header. It follows the master switch, so a list whose rows are disabled can
        // still be turned on again from its header.
        list[i].setEnabled(i == 0 ? masterOn : enabled);
        redraw(list[i]);
    }
}

void TaskListFilterViewController::setContextListEnabled(bool enabled) { setListEnabled(contexts_, enabled); }

void TaskListFilterViewController::setTagsListEnabled(bool enabled) { setListEnabled(tags_, enabled); }

// --- opening and closing the lists ---------------------------------------------------------------

void TaskListFilterViewController::expandSection(int section) {
    auto* list = listForSection(section);
    if (!list || list->empty() || !table_) return;
    const bool contexts = list == &contexts_;
    if (contexts) {
        // Set before the rows are inserted: rowsIn reads the flag, and the count it gives the
        // table must already include them when the updates end. The preference lets viewDidAppear
        // open the list again next time.
        showingContextList_ = true;
        PZPrefs::setContextFilterOpen(true);
    } else {
        showingTagsList_ = true;
        PZPrefs::setTagFilterOpen(true);
    }
    std::vector<IndexPath> paths;
    // Row 0 is the header and is already in the table. A list of 6 entries inserts rows 1 to 5.
    for (int r = 1; r < static_cast<int>(list->size()); ++r) paths.push_back(IndexPath::indexPathForRow(r, section));
    table_->expandingSection(section, kExpandRowHeight * static_cast<double>(paths.size()));
    table_->beginUpdates();
    table_->insertRowsAtIndexPaths(paths, platform::TableViewRowAnimation::Top);
    table_->endUpdates();
    // The size is computed from the open flags, so this must come after they have changed.
    sendPopoverChangedSizeNotification();
    auto& header = list->front();
    header.setExpanded(true);
    // collapseSection deletes this many rows and refuses to run at 0, so the count has to match
    // what was inserted.
    header.setSubgroupCount(static_cast<std::int32_t>(paths.size()));
    if (section == 1)
        if (auto cell = std::dynamic_pointer_cast<FilterGroupCell>(header.cell())) cell->bottomLine()->setHidden(false);
    redraw(header, true);
}

// Closes a list down to its header. A section that is already closed, or whose header counts no
// rows, is left as it is, so callers may use it without checking.
void TaskListFilterViewController::collapseSection(int section) {
    auto* list = listForSection(section);
    if (!list || list->empty() || !table_) return;
    auto& header = list->front();
    const bool contexts = list == &contexts_;
    const bool showing = contexts ? showingContextList_ : showingTagsList_;
    if (!showing || header.subgroupCount() <= 0) return;
    std::vector<IndexPath> paths;
    // Goes by the header's count, so exactly the rows that were announced as open are removed: a
    // count of 4 deletes rows 1 to 4.
    for (int r = 1; r <= header.subgroupCount(); ++r) paths.push_back(IndexPath::indexPathForRow(r, section));
    table_->colapsingSection(section);
    if (contexts) {
        // Changed before the deletion, so the table is told of a single remaining row when the
        // updates end. The closed state is also stored, and the list stays closed on the next
        // visit.
        showingContextList_ = false;
        PZPrefs::setContextFilterOpen(false);
    } else {
        showingTagsList_ = false;
        PZPrefs::setTagFilterOpen(false);
    }
    table_->beginUpdates();
    table_->deleteRowsAtIndexPaths(paths, platform::TableViewRowAnimation::Bottom);
    table_->endUpdates();
    header.setExpanded(false);
    header.setSubgroupCount(0);
    if (section == 1)
        if (auto cell = std::dynamic_pointer_cast<FilterGroupCell>(header.cell())) cell->bottomLine()->setHidden(true);
    redraw(header, true);
    sendPopoverChangedSizeNotification();
}

// The switch says that filters are on, while the preference says that they are disabled, hence the
// inversion. Open lists are closed whichever way the switch goes, and each header takes over the
// new state.
void TaskListFilterViewController::masterSwitchChangedValue() {
    const bool on = masterSwitch_->isOn();
    PZPrefs::setShouldDisableFilters(!on);
    bool collapsed = false;
    for (int section : {1, 2}) {
        auto* list = listForSection(section);
        if (!list || list->empty()) continue;
        const bool showing = list == &contexts_ ? showingContextList_ : showingTagsList_;
        if (showing && list->front().subgroupCount() > 0) {
            collapseSection(section);
            collapsed = true;
        }
        auto& header = list->front();
        if (header.enabled() != on) {
            header.setEnabled(on);
            redraw(header);
        }
    }
    // With no list to close, the table can be rebuilt at once. After a collapse the reload waits
    // for kReloadDelay, which keeps it apart from the row deletion just started.
    if (!collapsed) {
        updateTableDisplay();
        return;
    }
    // A second change of the switch restarts the wait, so just one reload follows.
    if (reloadTimer_) reloadTimer_->invalidate();
    // Held weakly, so the pending timer neither keeps a closed screen alive nor calls into a
    // destroyed one.
    std::weak_ptr<platform::ViewController> self = sharedController();
    reloadTimer_ = platform::RunLoop::main().scheduleTimer(kReloadDelay, false, [self](platform::Timer&) {
        if (auto screen = std::static_pointer_cast<TaskListFilterViewController>(self.lock())) {
            screen->reloadTimer_.reset();
            screen->updateTableDisplay();
        }
    });
}

// The order matters: the rows are rebuilt first, the table then asks for them, and the counts are
// taken from the new lists last.
void TaskListFilterViewController::updateTableDisplay() {
    updateTableDataList();
    if (table_) table_->reloadData();
    updateFilterCounts();
}

void TaskListFilterViewController::doneAction() { TaskFilterSelection::sharedObject().dismissTaskListFilterView(); }

// --- size -------------------------------------------------------------------------------------------

double TaskListFilterViewController::rowHeight(int section, int row) const {
    if (section == 0) return kFilterRowHeight;
    return row == 0 ? kHeaderRowHeight : kGroupRowHeight;
}

// Posts the size as a rectangle at the origin; the position in it has no meaning.
void TaskListFilterViewController::sendPopoverChangedSizeNotification() {
    const platform::Size size = contentSizeForViewInPopover();
    platform::NotificationCenter::defaultCenter().post(
        NotificationPopoverContentDidChangeSize, nullptr,
        {{"CGRect", platform::rectValue(Rect(0, 0, size.width, size.height))}});
}

platform::Size TaskListFilterViewController::contentSizeForViewInPopover() const {
    auto* self = const_cast<TaskListFilterViewController*>(this);
    // The size may be asked for before the view is loaded, and without rows it would be too small.
    // The const_cast allows loading them on demand.
    if (!rowsLoaded_) self->updateTableDataList();
    if (!PZStyle::isTablet()) return platform::Size{kPopoverWidth, kPopoverMinimumHeight};
    double height = kPopoverExtraHeight;
    const int sections = 1 + (showContexts_ ? 1 : 0) + (showTags_ ? 1 : 0);
    for (int s = 0; s < sections; ++s) {
        const int rows = rowsIn(s);
        for (int r = 0; r < rows; ++r) height += rowHeight(s, r);
    }
    // On a tablet the height is 54 plus the visible rows, but at least 460. Rows of 300 in total
    // give 354 and so 460; rows of 500 give 554.
    return platform::Size{kPopoverWidth, std::max(kPopoverMinimumHeight, height)};
}

bool TaskListFilterViewController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    return o == platform::InterfaceOrientation::Portrait;
}

// --- the cells' reports -----------------------------------------------------------------------------

void TaskListFilterViewController::filterCellSwitchDidChangeValue(FilterCell& cell, bool on) {
    if (!cell.item()) return;
    if (cell.item()->displayListType() == PZListTypeTag) {
        PZPrefs::setShouldDisableTagsFilter(!on);
        setTagsListEnabled(on);
        if (!tags_.empty()) {
            tags_.front().setOn(on);
            redraw(tags_.front());
        }
    } else if (cell.item()->displayListType() == PZListTypeContext) {
        PZPrefs::setShouldDisableContextFilter(!on);
        setContextListEnabled(on);
        if (!contexts_.empty()) {
            contexts_.front().setOn(on);
            redraw(contexts_.front());
        }
    }
}

// Clears the choices of one list, in the preferences and in its rows. The header is skipped, so
// the filter itself stays on or off as it was.
void TaskListFilterViewController::filterCellButtonPushed(FilterCell& cell) {
    if (!cell.item()) return;
    const bool tags = cell.item()->displayListType() == PZListTypeTag;
    if (tags)
        PZPrefs::setTagNamesToFilter({});
    else
        PZPrefs::setContextNamesToFilter({});
    auto& list = tags ? tags_ : contexts_;
    for (std::size_t i = 1; i < list.size(); ++i) {
        list[i].setOn(false);
        redraw(list[i]);
    }
    updateFilterCounts();
}

void TaskListFilterViewController::filterCellSegmentedButtonDidChangeValue(FilterCell& cell, std::int32_t value) {
    if (!cell.item()) return;
    // The cell has a copy of the row, so the real one is found by list type, which is unique among
    // the segmented rows.
    for (auto& row : tableData_)
        if (row.displayListType() == cell.item()->displayListType()) {
            updateFilterPreferenceForRowData(&row, value);
            return;
        }
}

// --- table --------------------------------------------------------------------------------------------

int TaskListFilterViewController::numberOfSectionsInTableView(platform::TableView&) {
    return 1 + (showContexts_ ? 1 : 0) + (showTags_ ? 1 : 0);
}

int TaskListFilterViewController::tableViewNumberOfRowsInSection(platform::TableView&, int section) {
    return rowsIn(section);
}

// The count has to agree with the open flags at any moment: a closed list still has its header, so
// it gives 1, an open one its full size, and a section without a list 0.
int TaskListFilterViewController::rowsIn(int section) const {
    if (section == 0) return static_cast<int>(tableData_.size());
    auto* list = listForSection(section);
    if (!list || list->empty()) return 0;
    const bool showing = list == &contexts_ ? showingContextList_ : showingTagsList_;
    return showing ? static_cast<int>(list->size()) : 1;
}

platform::TableViewCellRef TaskListFilterViewController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                                       IndexPath path) {
    auto* row = rowAtIndexPath(path);
    // The table has to get a cell for any path it asks about, so an unknown one is answered with a
    // blank cell.
    if (!row) return std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "");
    const auto selection = [row] {
        return row->enabled() ? platform::TableViewCellSelectionStyle::Gray : platform::TableViewCellSelectionStyle::None;
    };
    const int sections = numberOfSectionsInTableView(table);
    std::shared_ptr<FilterCell> cell;
    if (path.section == 0) {
        cell = std::make_shared<FilterSegmentedCell>();
    } else if (path.row == 0) {
        // Contexts and tags have separate identifiers, so a reused header comes from the same list
        // and its line, set up at creation, still fits its section.
        const std::string identifier = row->displayListType() == PZListTypeTag ? "GroupCellTags" : "GroupCellContext";
        auto header = std::dynamic_pointer_cast<FilterGroupCell>(table.dequeueReusableCellWithIdentifier(identifier));
        if (!header) {
            header = std::make_shared<FilterGroupCell>(identifier);
            header->setSelectionStyle(selection());
            header->bottomLine()->setHidden(path.section == 1 && sections == 3);
        }
        cell = header;
    } else {
        auto sub = std::dynamic_pointer_cast<FilterGroupSubcell>(table.dequeueReusableCellWithIdentifier("GroupSubcell"));
        if (!sub) {
            sub = std::make_shared<FilterGroupSubcell>();
            sub->setSelectionStyle(selection());
        }
        const int rows = rowsIn(path.section);
        // Set at each use, since a reused cell may land elsewhere. The line is hidden on the last
        // row of an open context list when the tag section follows; with 5 rows that is row 4.
        sub->line()->setHidden(sections == 3 && path.section == 1 && path.row == rows - 1 && rows >= 2);
        cell = sub;
    }
    cell->setDelegate(this);
    cell->setItemDescriptor(*row);
    // Remembered so that redraw can reach the cell later. The item is handed over before the
    // display update, which draws from it.
    row->setCell(cell);
    cell->updateDisplayAnimated(false);
    return cell;
}

std::optional<double> TaskListFilterViewController::tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                                                      IndexPath path) {
    return rowHeight(path.section, path.row);
}

void TaskListFilterViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table, IndexPath path) {
    table.deselectRowAtIndexPath(path, false);
    auto* row = rowAtIndexPath(path);
    // Disabled rows ignore taps, which also keeps the lists closed while the master switch is off.
    if (!row || !row->enabled()) return;
    // The value is ignored for these rows, so 0 is passed. The counts follow, because a tap may
    // have changed the number on the header.
    if (row->type() == PZItemKindList) {
        updateFilterPreferenceForRowData(row, 0);
        updateFilterCounts();
        return;
    }
    // A tap on a header opens or closes its list. Rows of section 0 fall through without effect,
    // as their segments report by themselves.
    if (path.section > 0 && path.row == 0) {
        const bool showing = listForSection(path.section) == &contexts_ ? showingContextList_ : showingTagsList_;
        if (showing)
            collapseSection(path.section);
        else
            expandSection(path.section);
    }
}

// --- view controller -------------------------------------------------------------------------------

void TaskListFilterViewController::loadView() {
    auto root = std::make_shared<platform::View>(Rect(0, 0, 320, 460));
    root->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    toolbar_ = std::make_shared<platform::Toolbar>();
    toolbar_->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    masterSwitch_ = std::make_shared<platform::Switch>();
    masterSwitch_->setAccessibilityLabel(localized("Filters"));
    // The handlers use a plain pointer to the screen; the switch and the toolbar are held by the
    // screen itself.
    masterSwitch_->addTarget(this, [this](platform::Control&) { masterSwitchChangedValue(); },
                             platform::ControlEventValueChanged);
    auto switchItem = std::make_shared<platform::BarButtonItem>(masterSwitch_);
    switchItem->setTitle(localized("Filters"));
    auto space = std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::FlexibleSpace);
    auto done = std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::Done,
                                                          [this](platform::BarButtonItem&) { doneAction(); });
    toolbar_->setItems({switchItem, space, done});
    root->addSubview(toolbar_);
    // The table starts below the toolbar and takes the rest of the 460: a toolbar of 44 leaves
    // 416.
    const double top = toolbar_->frame().height();
    table_ = std::make_shared<TableViewS1>(Rect(0, top, 320, 460 - top), platform::TableViewStyle::Grouped);
    table_->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    table_->setAccessibilityLabel(localized("Filter"));
    root->addSubview(table_);
    setView(root);
}

void TaskListFilterViewController::viewDidLoad() {
    PZNavigationBarTitleCustomViewController::viewDidLoad();
    view()->setBackgroundColor(platform::Color::rgba(0.765, 0.788, 0.776, 1));
    view()->setOpaque(true);
    table_->setDataSource(this);
    table_->setDelegate(this);
    // Registered under this screen so that the destructor can remove it. The screen posts the same
    // notification on closing, so it may rebuild its own rows then as well.
    platform::NotificationCenter::defaultCenter().addObserver(
        NotificationFilterPropertiesChanged, nullptr, [this](const platform::Notification&) { updateTableDisplay(); },
        this);
    updateTableDataList();
}

void TaskListFilterViewController::viewWillAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillAppear(animated);
    // Preferences, contexts and tags may have changed since the view was loaded, so the rows are
    // built again before each appearance.
    updateTableDataList();
    masterSwitch_->setOn(!PZPrefs::shouldDisableFilters());
    table_->reloadData();
    updateFilterCounts();
}

void TaskListFilterViewController::viewDidAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewDidAppear(animated);
    // Lists remembered as open are unfolded here, once the table is on screen. The check of the
    // showing flag keeps a list that stayed open from getting its rows twice.
    if (showContexts_ && !showingContextList_ && PZPrefs::contextFilterOpen()) expandSection(1);
    const int tagSection = showContexts_ ? 2 : 1;
    if (showTags_ && !showingTagsList_ && PZPrefs::tagFilterOpen()) expandSection(tagSection);
}

void TaskListFilterViewController::viewDidDisappear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewDidDisappear(animated);
    // Posted without checking for a change, so listeners have to read the preferences to learn
    // what is now filtered.
    platform::NotificationCenter::defaultCenter().post(NotificationFilterPropertiesChanged, nullptr, {});
}
