/*
 * Runs a table screen over the row groups held in groups_: it builds the table, answers its data
 * source and delegate calls, and passes choices, edits and moves on to its own delegate. Hidden
 * groups get no section, and a section may open with an extra header or fix row, so a row can be
 * named by group index, by its place among a section's shown rows, or by table path. The numbering
 * methods translate between these, and mixing them up reaches a different row. loadView makes the
 * table, viewDidLoad connects it, and viewWillAppear triggers its first load. Data changes go into
 * the groups first and reach the table by a reload, or, for rows shown and hidden in a batch,
 * through setRowAtIndexPath and a closing endUpdates.
 */
#include "ui/PZTableViewController.hpp"

#include <algorithm>
#include <utility>

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Device.hpp"
#include "platform/Font.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/PopoverController.hpp"
#include "platform/Window.hpp"
#include "shell/PZPrefs.hpp"
#include "ui/PZStyle.hpp"
#include "ui/PZTableViewCell.hpp"
#include "ui/PZTableViewEditableCell.hpp"
#include "ui/PZTableViewHeaderCell.hpp"
#include "ui/PZTableViewSortableCell.hpp"
#include "ui/PZTableViewSwitchCell.hpp"
#include "ui/UIViewControllerNavigation.hpp"

using platform::IndexPath;
using Delegate = PZTableViewControllerDelegate;

namespace {

constexpr const char* kReloadNewGroupsNotification = "ReloadNewGroupsNotification";
constexpr float kFixRowHeight = 3;
constexpr float kDefaultRowHeight = 33;
// Added by rowHeight to the last row of a section, so a default row that ends its section is 33 +
// 5 = 38 high.
constexpr float kLastRowExtra = 5;
// How long the chosen row stays highlighted before an ActionCloseAfterShowing screen dismisses
// itself.
constexpr double kChoiceHighlightSeconds = 0.7;

// Reuse identifier and interface file of a cell type.
struct CellKind {
    std::string identifier;
    std::string nibName;  // empty: built in code
};

// Maps a row's cellType to the identifier its cells are reused under and the interface file they
// load from. A type without a case gets the plain cell and no file name, which sends cellForRow
// straight to cellInCode.
CellKind cellKind(std::int32_t type) {
    const PZStyle& style = PZStyle::pzStyle();
    switch (type) {
        case 0: return {"PZTableViewCell", style.pzTableViewCellNIBName()};
        case 2: return {"PZTableViewEditableCell", style.pzTableViewEditableCellNIBName()};
        case 3: return {"PZTableViewDeletableCell", style.pzTableViewDeletableCellNIBName()};
        case 4: return {"PZTableViewMovableCell", style.pzTableViewMovableCellNIBName()};
        case 5: return {"PZTableViewSwitchCell", style.pzTableViewSwitchCellNIBName()};
        case 6: return {"PZTableViewSwitchSubtitleCell", style.pzTableViewSwitchSubtitleCellNIBName()};
        case 7: return {"PZTableViewBadgedCell", style.pzTableViewBadgedCellNIBName()};
        case 8: return {"PZTableViewSortIndicator", style.pzTableViewSortableCellNIBName()};
        default: return {"PZTableViewCell", ""};
    }
}

// A cell of a type whose interface file is not on hand: the nearest class built in code.
std::shared_ptr<PZTableViewCell> cellInCode(std::int32_t type, const std::string& identifier) {
    // Types 3, 4 and 7 have no case here and get the plain cell, but it carries their own
    // identifier, so it goes back to the reuse pool of its own type.
    switch (type) {
        case 2: return std::make_shared<PZTableViewEditableCell>(identifier);
        case 5: return std::make_shared<PZTableViewSwitchCell>(identifier);
        case 6: return std::make_shared<PZTableViewSwitchSubtitleCell>(identifier);
        case 8: return std::make_shared<PZTableViewSortableCell>(identifier);
        default: return std::make_shared<PZTableViewCell>(identifier);
    }
}

}  // namespace

// --- making -------------------------------------------------------------------------------

PZTableViewController::PZTableViewController(std::string nibName, std::string title, Groups groups)
    : ViewController(std::move(nibName)), groups_(std::move(groups)), titleSave_(std::move(title)) {}

// The table and the notification center were given a plain pointer to this controller in
// viewDidLoad, and either can outlive it. Both links are cut here, since a later callback would
// otherwise run on a destroyed object.
PZTableViewController::~PZTableViewController() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (dismissTimer_) dismissTimer_->invalidate();
    if (table_) {
        table_->setDataSource(nullptr);
        table_->setDelegate(nullptr);
    }
}

// showTitleBar matters only for the plain style on a tablet. A grouped style, or a phone, picks
// its file without looking at it.
std::string PZTableViewController::nibNameForStyle(int style, bool showTitleBar) {
    const bool tablet = PZStyle::isTablet();
    if (style != 0) return tablet ? "PZTableViewGrouped_iPad" : "PZTableViewGrouped";
    if (!tablet) return "PZTableViewS1";
    return showTitleBar ? "PZTableView_iPad" : "PZTableViewNoNavbar_iPad";
}

std::shared_ptr<PZTableViewController> PZTableViewController::pzTableViewControllerWithTitle(std::string title,
                                                                                            Groups groups) {
    return pzTableViewControllerWithTitle(std::move(title), std::move(groups), nibNameForStyle(0, true));
}

std::shared_ptr<PZTableViewController> PZTableViewController::pzTableViewControllerNoNavbarWithTitle(std::string title,
                                                                                                    Groups groups) {
    return pzTableViewControllerWithTitle(std::move(title), std::move(groups), nibNameForStyle(0, false));
}

// The other makers all end up here, differing only in the interface file name they pass. The view
// is not built yet; that waits for loadView.
std::shared_ptr<PZTableViewController> PZTableViewController::pzTableViewControllerWithTitle(std::string title,
                                                                                            Groups groups,
                                                                                            std::string nibName) {
    return std::make_shared<PZTableViewController>(std::move(nibName), std::move(title), std::move(groups));
}

std::shared_ptr<PZTableViewController> PZTableViewController::pzTableViewControllerWithTitle(
    std::string title, Groups groups, const std::shared_ptr<platform::View>&) {
    return pzTableViewControllerNoNavbarWithTitle(std::move(title), std::move(groups));
}

std::shared_ptr<PZTableViewController> PZTableViewController::pzTableViewControllerWithTitle(std::string title,
                                                                                            PZTableDataGroupRef group) {
    return pzTableViewControllerWithTitle(std::move(title), Groups{std::move(group)});
}

std::shared_ptr<PZTableViewController> PZTableViewController::pzTableViewControllerNoNavbarWithTitle(
    std::string title, PZTableDataGroupRef group) {
    return pzTableViewControllerNoNavbarWithTitle(std::move(title), Groups{std::move(group)});
}

// Names the file that registerInterfaceFiles builds with its own title bar, on phones and tablets
// alike, so the title and the right button have a place without a navigation controller.
std::shared_ptr<PZTableViewController> PZTableViewController::pzTableViewControllerForModalWithTitle(
    std::string title, PZTableDataGroupRef group) {
    return pzTableViewControllerWithTitle(std::move(title), Groups{std::move(group)}, "PZTableViewWithNavbarS1");
}

// --- numbering ------------------------------------------------------------------------------

int PZTableViewController::sectionCount() const {
    // A group without rows still counts as a section; only a hidden one is left out.
    return static_cast<int>(std::count_if(groups_.begin(), groups_.end(), [](const auto& g) { return !g->isHidden(); }));
}

// Turns a table section into an index in groups_ by counting the groups that are not hidden. With
// groups shown, hidden, shown, section 1 gives index 2. A section below zero or past the last
// shown group gives -1, which groupAt turns into null.
int PZTableViewController::groupIndexForSection(int section) const {
    if (section < 0) return -1;
    int shown = 0;
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        if (groups_[i]->isHidden()) continue;
        if (shown++ == section) return static_cast<int>(i);
    }
    return -1;
}

PZTableDataGroupRef PZTableViewController::pzDataGroupAtIndex(int section) const {
    return groupAt(groupIndexForSection(section));
}

PZTableDataGroupRef PZTableViewController::groupAt(int groupIndex) const {
    if (groupIndex < 0 || groupIndex >= static_cast<int>(groups_.size())) return nullptr;
    return groups_[groupIndex];
}

// Tells an index past the end apart from a negative one, which the check mark methods take to mean
// all groups.
bool PZTableViewController::namesNoGroup(int groupIndex) const { return groupIndex >= 0 && !groupAt(groupIndex); }

// The inverse of groupIndexForSection: with groups shown, hidden, shown, index 2 gives section 1.
// A hidden group has no section, so callers get nullopt and must leave the table alone.
std::optional<int> PZTableViewController::sectionForGroupIndex(int groupIndex) const {
    auto group = groupAt(groupIndex);
    if (!group || group->isHidden()) return std::nullopt;
    int section = 0;
    for (int i = 0; i < groupIndex; ++i)
        if (!groups_[i]->isHidden()) ++section;
    return section;
}

// Says whether row 0 of the section is a heading rather than data. Section 0 has none, because
// updateTableHeader shows its heading in the view above the table. A group without shown rows
// loses its heading too, unless it is always visible, so removing the last data row can remove two
// table rows.
bool PZTableViewController::sectionHasHeaderCell(int section) const {
    auto group = pzDataGroupAtIndex(section);
    return group && section > 0 && sectionCount() >= 2 && (group->visibleRowCount() > 0 || group->isAlwaysVisible());
}

// True only for section 0, while sectionHasHeaderCell is true only for later ones. A section
// therefore has at most one extra row, and the conversions below need an offset of no more than 1.
bool PZTableViewController::sectionHasMovableCellFix(int section) const {
    auto group = pzDataGroupAtIndex(section);
    return useMovableCellFix_ && section == 0 && group && group->visibleRowCount() == 0;
}

bool PZTableViewController::isRowGroupSeparatorAtIndexPath(IndexPath path) const {
    return path.row == 0 && sectionHasHeaderCell(path.section);
}

// From a row's place among the shown rows of a section to its place in the table. Behind a
// heading, shown row 2 is table row 3. The result always holds a value, which is why some callers
// dereference it without a test. The path's section is a table section, not a group index.
std::optional<IndexPath> PZTableViewController::convertToInternalIndexPath(IndexPath path) const {
    const int offset = sectionHasHeaderCell(path.section) || sectionHasMovableCellFix(path.section) ? 1 : 0;
    return IndexPath::indexPathForRow(path.row + offset, path.section);
}

// The reverse step, table row 3 behind a heading being shown row 2. The heading itself comes out
// as row -1, so callers rule it out first, as pzRowForIndexPath does.
IndexPath PZTableViewController::convertToExternalIndexPath(IndexPath path) const {
    const int offset = sectionHasHeaderCell(path.section) || sectionHasMovableCellFix(path.section) ? 1 : 0;
    return IndexPath::indexPathForRow(path.row - offset, path.section);
}

// The bridge from group index and shown row to a table path. A hidden group, a negative row (the
// look-ups' sign for not found) or a row past the shown ones gives nullopt. A section that was
// found also proves groupIndex valid, so indexing groups_ stays in range.
std::optional<IndexPath> PZTableViewController::tablePathForGroupRow(int groupIndex, int row) const {
    auto section = sectionForGroupIndex(groupIndex);
    if (!section || row < 0 || row >= groups_[groupIndex]->visibleRowCount()) return std::nullopt;
    return convertToInternalIndexPath(IndexPath::indexPathForRow(row, *section));
}

// Null for a heading, for the fix row and for a path without data. The selection and editing
// methods rely on that null to ignore rows that carry no data.
PZTableDataRowRef PZTableViewController::pzRowForIndexPath(IndexPath tablePath) const {
    if (isRowGroupSeparatorAtIndexPath(tablePath) || sectionHasMovableCellFix(tablePath.section)) return nullptr;
    return dataForRowAtIndexPath(convertToExternalIndexPath(tablePath));
}

PZTableDataRowRef PZTableViewController::dataForRowAtIndexPath(IndexPath path) const {
    auto group = pzDataGroupAtIndex(path.section);
    return group ? group->rowAtIndex(path.row) : nullptr;
}

int PZTableViewController::tableViewNumberOfRowsInSection(platform::TableView&, int section) {
    auto group = pzDataGroupAtIndex(section);
    if (!group) return 0;
    int rows = group->visibleRowCount() + (sectionHasHeaderCell(section) ? 1 : 0);
    if (rows == 0 && sectionHasMovableCellFix(section)) rows = 1;
    return rows;
}

// Picks the position code from where the row stands among its section's data rows: 6 for a lone
// row, 0 for the first, 4 for the last and 2 for those between. Behind a heading the first data
// row is row 1, so with n = 2 it is alone (6), and with n = 3 row 1 gets 0 and row 2 gets 4.
int PZTableViewController::positionForCellAtIndexPath(IndexPath tablePath) {
    const int n = table_ ? tableViewNumberOfRowsInSection(*table_, tablePath.section) : 0;
    if (sectionHasHeaderCell(tablePath.section)) {
        if (tablePath.row == 1) return n < 3 ? 6 : 0;
    } else if (tablePath.row == 0) {
        return n < 2 ? 6 : 0;
    }
    return tablePath.row == n - 1 ? 4 : 2;
}

// --- cells and heights -------------------------------------------------------------------------

std::shared_ptr<PZTableViewCell> PZTableViewController::cellForRow(PZTableDataRow& row) {
    // A row that names its own interface file skips the reuse pool and gets a new cell at each
    // call. If the file is missing or yields no cell of the right class, a plain one built in code
    // stands in, so the result is not null.
    if (!row.cellNIBName().empty()) {
        auto cell = platform::InterfaceFile::exists(row.cellNIBName())
                        ? platform::InterfaceFile::loadFirst<PZTableViewCell>(row.cellNIBName(), this)
                        : nullptr;
        tableViewCell_.reset();
        return cell ? cell : std::make_shared<PZTableViewCell>("");
    }
    const CellKind kind = cellKind(row.cellType());
    if (auto reused = std::dynamic_pointer_cast<PZTableViewCell>(table_->dequeueReusableCellWithIdentifier(kind.identifier)))
        return reused;
    std::shared_ptr<PZTableViewCell> cell;
    if (!kind.nibName.empty() && platform::InterfaceFile::exists(kind.nibName)) {
        // Loading the file hands its cell over through tableViewCell_, with this controller as
        // owner. The member is emptied first, so a file that sets nothing cannot return an earlier
        // cell, and emptied again by the exchange, so the controller does not keep the new one
        // alive.
        tableViewCell_.reset();
        platform::InterfaceFile::load(kind.nibName, this);
        cell = std::dynamic_pointer_cast<PZTableViewCell>(std::exchange(tableViewCell_, nullptr));
    }
    if (!cell) cell = cellInCode(row.cellType(), kind.identifier);
    if (row.cellType() == 0 || row.cellType() == 3 || row.cellType() == 4) cell->setTable(table_.get());
    return cell;
}

platform::TableViewCellRef PZTableViewController::tableViewCellForRowAtIndexPath(platform::TableView&, IndexPath path) {
    return makeCell(path);
}

// Builds the cell for a table path in an order that matters: fix row and heading first, as neither
// has row data, then the row's own cell, which is filled from the row and last given its position.
// Reused cells keep their former state, so settings that vary between rows have to be written in
// both directions.
std::shared_ptr<platform::TableViewCell> PZTableViewController::makeCell(IndexPath path) {
    if (sectionHasMovableCellFix(path.section)) {
        auto cell = std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "dummy");
        cell->setBackgroundColor(platform::Color::clear());
        cell->setOpaque(false);
        return cell;
    }
    auto group = pzDataGroupAtIndex(path.section);
    // A separator row exists only where sectionHasHeaderCell found a group, so group is not null
    // in this branch.
    if (isRowGroupSeparatorAtIndexPath(path))
        return PZTableViewHeaderCell::headerCellForSection(tableViewNumberOfRowsInSection(*table_, path.section),
                                                           group->headerText());
    auto row = pzRowForIndexPath(path);
    if (!row) return std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "dummy");
    auto cell = cellForRow(*row);
    if (auto* editable = dynamic_cast<PZTableViewEditableCell*>(cell.get())) editable->setRowData(row);
    if (row->cellType() == 5 || row->cellType() == 6) {
        if (auto* switchCell = dynamic_cast<PZSwitchCellBase*>(cell.get()); switchCell && switchCell->cellSwitch()) {
            auto& control = *switchCell->cellSwitch();
            // A reused switch cell still has its target. Adding another each time would run
            // switchValueChangedAction several times for one flip.
            if (control.allTargets().empty()) {
                control.addTarget(
                    this,
                    [this](platform::Control& sender) {
                        if (auto* s = dynamic_cast<platform::Switch*>(&sender)) switchValueChangedAction(*s);
                    },
                    platform::ControlEventValueChanged);
            }
            // The tag is the only link from the switch back to its row: switchValueChangedAction
            // looks the row up by this group ID. Rows with switches therefore need IDs that
            // differ, or the first match takes the change.
            if (row->itemDescriptor()) {
                control.setTag(row->itemDescriptor()->groupID());
                control.setOn(row->itemDescriptor()->on());
            }
        }
    }
    const bool multiline = row->isMultilineTitle();
    // Set for both kinds of row, since a reused cell may come from the other kind. Zero lines
    // means no limit, so a multiline title wraps in full, while other titles are cut at the end of
    // one line.
    for (const auto& label : {cell->titleLabel(), cell->detailTextLabel2()}) {
        if (!label) continue;
        label->setNumberOfLines(multiline ? 0 : 1);
        label->setLineBreakMode(multiline ? platform::LineBreakMode::WordWrap : platform::LineBreakMode::TruncateTail);
    }
    // The row stores its place among the shown rows, not the table path, and receives this
    // controller as its host. Both are in place before configureCell runs.
    row->setIndexPath(convertToExternalIndexPath(path));
    row->setTable(std::dynamic_pointer_cast<PZTableRowHost>(sharedController()));
    cell->setItemDescriptor(row->itemDescriptor());
    row->configureCell(cell);
    cell->setShouldIndentWhileEditing(false);
    if (row->highlightingDisabled()) cell->setSelectionStyle(platform::TableViewCellSelectionStyle::None);
    cell->setPosition(positionForCellAtIndexPath(path));
    return cell;
}

// Heights are worked out from the data alone, without a cell, so popoverHeight can add up rows
// that are not on screen. It reads table_, which must exist by then.
float PZTableViewController::rowHeight(IndexPath path) {
    if (sectionHasMovableCellFix(path.section)) return kFixRowHeight;
    auto group = pzDataGroupAtIndex(path.section);
    if (!group) return 0;
    // A heading without text is a gap 10 high. With text it is the wrapped height at a width of
    // 290 plus 5, and at least 10, so text 20 high gives a row of 25.
    if (isRowGroupSeparatorAtIndexPath(path)) {
        if (group->headerText().empty()) return 10;
        platform::Size size = platform::TextMeasure::sizeWithFont(
            group->headerText(), PZStyle::pzStyle().pzTableViewCellFontForCellPart(0), platform::Size{290, 1000});
        return std::max(10.0f, static_cast<float>(size.height) + 5);
    }
    float height = kDefaultRowHeight;
    auto row = pzRowForIndexPath(path);
    // Resizing by title wins over the delegate, which is asked only when resizing is off or the
    // row has no data. Without either, the default height stands.
    if (allowsCellTitleResizing_ && row)
        height = PZTableViewCell::heightForRowWithRowData(*row, static_cast<float>(table_->frame().size.width));
    else if (delegateResponds(Delegate::HeightForRow))
        height = delegate_->pzTableViewControllerHeightForRowAtIndexPath(*this, convertToExternalIndexPath(path));
    // The extra goes on top of whichever height was chosen, so a delegate's 50 becomes 55 for the
    // last row of a section.
    if (path.row == tableViewNumberOfRowsInSection(*table_, path.section) - 1) height += kLastRowExtra;
    return height;
}

std::optional<double> PZTableViewController::tableViewHeightForRowAtIndexPath(platform::TableView&, IndexPath path) {
    return rowHeight(path);
}

// This is the height of the group's optional header view, which is separate from the heading row
// that sectionHasHeaderCell adds. A group can have either, both or neither.
std::optional<double> PZTableViewController::tableViewHeightForHeaderInSection(platform::TableView&, int section) {
    auto group = pzDataGroupAtIndex(section);
    return group && group->headerView() ? group->headerView()->frame().size.height : 0.0;
}

std::optional<double> PZTableViewController::tableViewHeightForFooterInSection(platform::TableView&, int section) {
    auto group = pzDataGroupAtIndex(section);
    return group && group->footerView() ? group->footerView()->frame().size.height : 0.0;
}

std::shared_ptr<platform::View> PZTableViewController::tableViewViewForHeaderInSection(platform::TableView&, int section) {
    auto group = pzDataGroupAtIndex(section);
    return group ? group->headerView() : nullptr;
}

std::shared_ptr<platform::View> PZTableViewController::tableViewViewForFooterInSection(platform::TableView&, int section) {
    auto group = pzDataGroupAtIndex(section);
    return group ? group->footerView() : nullptr;
}

// --- selection ----------------------------------------------------------------------------------

std::optional<IndexPath> PZTableViewController::tableViewWillSelectRowAtIndexPath(platform::TableView&, IndexPath path) {
    // Returning nullopt refuses the selection. That happens for headings and the fix row, for rows
    // with highlighting disabled, and when the delegate answers false.
    auto row = pzRowForIndexPath(path);
    if (!row || row->highlightingDisabled()) return std::nullopt;
    if (delegateResponds(Delegate::WillSelectRow) && !delegate_->pzTableViewControllerWillSelectRowWithData(*this, *row))
        return std::nullopt;
    return path;
}

void PZTableViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table, IndexPath path) {
    auto row = pzRowForIndexPath(path);
    if (!row) return;
    // A disclosure row only reports itself and loses its highlight. It does not dismiss the
    // screen, even when action_ would close it on other rows.
    if (row->isDisclosureCell()) {
        if (delegateResponds(Delegate::DidSelectDisclosureRow))
            delegate_->pzTableViewControllerDidSelectDisclosureRowWithData(*this, *row);
        table.deselectRowAtIndexPath(path, true);
        return;
    }
    const bool willDismiss = action_ == ActionClose || action_ == ActionCloseAfterShowing ||
                             row->selectionDismissesTableView();
    // The delegate hears beforehand whether its answer can close the screen, because the answer
    // means two things: on a screen that stays, true asks for a reload; on one that would close,
    // true lets it close and false keeps it open. With no delegate method the answer is false, so
    // the screen stays.
    const bool answer = delegateResponds(Delegate::DidSelectRow) &&
                        delegate_->pzTableViewControllerDidSelectRowWithData(*this, *row, willDismiss);
    if (!willDismiss) {
        table.deselectRowAtIndexPath(path, true);
        if (answer) table.reloadData();
        return;
    }
    if (!answer) {
        table.deselectRowAtIndexPath(path, true);
        return;
    }
    if (action_ == ActionCloseAfterShowing) {
        table.selectRowAtIndexPath(path, true, platform::TableViewScrollPosition::None);
        // A second choice within the 0.7 seconds replaces the pending timer, so the screen is
        // dismissed once, counted from the latest choice.
        if (dismissTimer_) dismissTimer_->invalidate();
        // The timer holds the screen weakly. If the screen goes away in some other manner first,
        // the callback finds nothing and returns instead of keeping it alive.
        std::weak_ptr<platform::ViewController> self = sharedController();
        dismissTimer_ = platform::RunLoop::main().scheduleTimer(kChoiceHighlightSeconds, false, [self, path](platform::Timer&) {
            auto screen = std::static_pointer_cast<PZTableViewController>(self.lock());
            if (!screen) return;
            if (screen->table_) screen->table_->deselectRowAtIndexPath(path, true);
            screen->dismissSelf();
        });
        return;
    }
    dismissSelf();
    table.deselectRowAtIndexPath(path, true);
}

// A delegate that implements Dismiss takes over completely, and nothing else is closed here.
// Otherwise a tablet closes the shared popover and a phone pops the navigation stack. On a phone
// without a navigation controller nothing happens.
void PZTableViewController::dismissSelf() {
    if (delegateResponds(Delegate::Dismiss)) {
        delegate_->pzTableViewControllerDismiss(*this);
    } else if (PZStyle::isTablet()) {
        PZPlinkoraSingleton::sharedPZPlinkora().dismissPopoverAnimated(true);
    } else if (auto* navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

// Finds the row by the tag that makeCell put on the switch, and stores the new state in the row
// before telling the delegate. The state has to live in the row, since makeCell sets the switch
// from there when the cell is built again. A row without a descriptor gets one here.
void PZTableViewController::switchValueChangedAction(platform::Switch& sender) {
    auto row = pzRowForGroupID(sender.tag());
    if (!row) return;
    if (!row->itemDescriptor()) row->setItemDescriptor(PZItemDescriptor());
    row->itemDescriptor()->setOn(sender.isOn());
    if (delegateResponds(Delegate::SwitchValueChanged))
        delegate_->pzTableViewControllerSwitchValueChangedForRowWithData(*this, *row);
}

void PZTableViewController::pzTableDataRowConfigureCell(PZTableDataRow& row, PZTableViewCell* cell) {
    if (delegateResponds(Delegate::ConfigureCell)) delegate_->pzTableViewControllerConfigureCell(*this, row, cell);
}

bool PZTableViewController::shouldShowTabButton() {
    return delegateResponds(Delegate::ShouldShowTabButton) && delegate_->pzTableViewControllerShouldShowTabButton(*this);
}

// --- groups ------------------------------------------------------------------------------------------

void PZTableViewController::reloadGroups() {
    updateTableHeader();
    updateTableFooter();
    if (table_) table_->reloadData();
}

// An empty answer from the data source keeps the present groups instead of clearing the table. The
// delegate is asked to update the selection in either case, after any reload, so it works on the
// groups now in place.
void PZTableViewController::reloadGroupsFromDataDelegate() {
    if (tableDataSource_) {
        Groups fresh = tableDataSource_();
        if (!fresh.empty()) {
            groups_ = std::move(fresh);
            reloadGroups();
        }
    }
    if (delegateResponds(Delegate::ShouldUpdateSelection)) delegate_->pzTableViewControllerShouldUpdateSelection(*this);
}

// Titles go to groups by index in groups_, so a hidden group uses up its list too. Where the two
// lists differ in length, the surplus on either side is ignored.
void PZTableViewController::updateTitles(const std::vector<std::vector<std::string>>& titles) {
    for (std::size_t i = 0; i < groups_.size() && i < titles.size(); ++i) groups_[i]->updateTitles(titles[i]);
    if (table_) table_->reloadData();
}

// Here path.section is a table section, unlike in changeRow, setTitle and setSelected, where it is
// a group index. The two agree only while no earlier group is hidden.
void PZTableViewController::reloadRowAtIndexPath(IndexPath path, platform::TableViewRowAnimation animation) {
    if (!table_ || !dataForRowAtIndexPath(path)) return;
    table_->reloadRowsAtIndexPaths({*convertToInternalIndexPath(path)}, animation);
}

// Applies a change to the row named by group index and shown row, then redraws that one table row.
// In a hidden group the row still changes, but tablePathForGroupRow gives no path and the table is
// left alone. The new value then shows when the group does.
void PZTableViewController::changeRow(IndexPath path, const std::function<void(PZTableDataRow&)>& change) {
    auto group = groupAt(path.section);
    auto row = group ? group->rowAtIndex(path.row) : nullptr;
    if (!row) return;
    change(*row);
    if (auto tablePath = tablePathForGroupRow(path.section, path.row); tablePath && table_)
        table_->reloadRowsAtIndexPaths({*tablePath}, platform::TableViewRowAnimation::None);
}

void PZTableViewController::setTitle(const std::string& title, IndexPath path) {
    changeRow(path, [&](PZTableDataRow& row) { row.setTitle(title); });
}

void PZTableViewController::setSubtitle(const std::string& subtitle, IndexPath path) {
    changeRow(path, [&](PZTableDataRow& row) { row.setSubtitle(subtitle); });
}

// True as soon as one group, hidden or not, has no shown rows. With no groups at all it is false,
// while empty() is true.
bool PZTableViewController::emptyGroups() const {
    return std::any_of(groups_.begin(), groups_.end(), [](const auto& g) { return g->visibleRowCount() == 0; });
}

// Only a lone group is checked for rows: two groups without rows do not count as empty here.
bool PZTableViewController::empty() const {
    return groups_.empty() || (groups_.size() == 1 && groups_[0]->visibleRowCount() == 0);
}

// Swaps in the groups waiting in groupsAdded_; it runs on the reload notification registered in
// viewDidLoad. Clearing the list afterwards makes a repeated notification stop at the first check
// instead of replacing the groups again.
void PZTableViewController::reloadList() {
    if (groupsAdded_.empty()) return;
    groups_ = std::move(groupsAdded_);
    groupsAdded_.clear();
    if (table_) table_->reloadData();
}

// Sets only the flag. Section numbers shift at once, while the table keeps its old layout, so the
// caller must reload before the table is used with new paths.
void PZTableViewController::setGroupHidden(int groupIndex, bool hidden) {
    if (auto group = groupAt(groupIndex)) group->setHidden(hidden);
}

bool PZTableViewController::groupIsHidden(int groupIndex) const {
    auto group = groupAt(groupIndex);
    return group && group->isHidden();
}

// --- check marks ---------------------------------------------------------------------------------------

void PZTableViewController::checkInGroups(int group, const std::function<bool(PZTableDataGroup&)>& check,
                                          bool uncheckFirst) {
    // Must come before the unchecking: an index past the end then leaves the present check marks
    // alone instead of clearing them all.
    if (namesNoGroup(group)) return;
    if (uncheckFirst && !allowsMultipleSelections_) setAllUnchecked();
    if (group >= 0) {
        if (auto g = groupAt(group)) check(*g);
        return;
    }
    // With a negative index the groups are tried in order and the search ends at the first one
    // that reports a match, so later groups with an equal row stay unchecked.
    for (const auto& g : groups_)
        if (check(*g)) return;
}

void PZTableViewController::selectRowWithData(const PZRowData& data, int group) {
    checkInGroups(group, [&](PZTableDataGroup& g) { return g.setRowWithDataChecked(data); });
}

void PZTableViewController::selectRowWithGroupID(std::int32_t groupID, int group) {
    checkInGroups(group, [&](PZTableDataGroup& g) { return g.setRowWithGroupIDChecked(groupID); });
}

void PZTableViewController::selectRowWithValue(const platform::Value& value, int group) {
    checkInGroups(group, [&](PZTableDataGroup& g) { return g.setRowWithRowValueChecked(value); });
}

void PZTableViewController::selectRowWithItemDescriptor(const PZItemDescriptor& descriptor, int group) {
    checkInGroups(group, [&](PZTableDataGroup& g) { return g.setRowCheckedMatchingItemDescriptor(descriptor); });
}

void PZTableViewController::selectRowMatchingValue(const platform::Value& value, const std::string& field, int group) {
    checkInGroups(group, [&](PZTableDataGroup& g) { return g.setRowCheckedMatchingValue(value, field); });
}

void PZTableViewController::setRowWithCaseInsensitiveTitleChecked(const std::string& title, int group) {
    checkInGroups(group, [&](PZTableDataGroup& g) { return g.setRowWithCaseInsensitiveTitleChecked(title); });
}

void PZTableViewController::setRowsWithCaseInsensitiveTitlesChecked(const std::vector<std::string>& titles, int group) {
    if (namesNoGroup(group)) return;
    // Old marks are cleared once, before the loop, and checkInGroups is told not to clear again.
    // Otherwise each title would wipe the mark of the one before. Several rows can thus end up
    // checked here even when multiple selections are not allowed.
    if (!allowsMultipleSelections_) setAllUnchecked();
    for (const auto& title : titles)
        checkInGroups(group, [&](PZTableDataGroup& g) { return g.setRowWithCaseInsensitiveTitleChecked(title); }, false);
}

// The row is looked up before anything is unchecked, so a path that names no row leaves the
// selection as it was. The section is a group index here.
void PZTableViewController::setSelected(bool selected, IndexPath path) {
    auto group = groupAt(path.section);
    if (!group || !group->rowAtIndex(path.row)) return;
    if (!allowsMultipleSelections_) setAllUnchecked();
    group->setCheckedForRowAtIndex(path.row, selected, false);
}

// Unlike setSelected, this does not call setAllUnchecked first, so it leaves marks in other groups
// in place.
void PZTableViewController::selectRowAtIndexPath(IndexPath path, bool update) {
    if (auto group = groupAt(path.section)) group->setCheckedForRowAtIndex(path.row, true, update);
}

void PZTableViewController::setAllUnchecked() {
    for (const auto& group : groups_) group->uncheckAll();
}

std::vector<std::string> PZTableViewController::titlesOfSelectedRows() const {
    std::vector<std::string> out;
    for (const auto& group : groups_)
        for (auto& title : group->titlesOfSelctedRows()) out.push_back(std::move(title));
    return out;
}

std::vector<std::int32_t> PZTableViewController::rowIDsOfSelectedRows() const {
    std::vector<std::int32_t> out;
    for (const auto& group : groups_)
        for (auto id : group->rowIDsOfSelctedRows()) out.push_back(id);
    return out;
}

bool PZTableViewController::setPropertyWithName(const std::string& name, const platform::Value& value) {
    // A throwaway row tries out the name and value. If it refuses them, no group is touched and
    // the caller gets false.
    bool known = PZTableDataRow().setField(name, value);
    if (known)
        for (const auto& group : groups_) group->setPropertyNamed(name, value);
    return known;
}

// --- look-ups and scrolling ---------------------------------------------------------------------------

PZTableDataRowRef PZTableViewController::pzRowForRowID(std::int32_t rowID) const {
    for (const auto& group : groups_)
        if (auto row = group->rowForRowID(rowID)) return row;
    return nullptr;
}

PZTableDataRowRef PZTableViewController::pzRowForGroupID(std::int32_t groupID) const {
    for (const auto& group : groups_)
        if (auto row = group->rowForGroupID(groupID)) return row;
    return nullptr;
}

// The section of the result is a group index that counts hidden groups, as changeRow and
// setSelected expect. It is not a table path, and has to go through tablePathForGroupRow before
// the table can use it.
std::optional<IndexPath> PZTableViewController::indexPathForRowWithID(std::int32_t rowID) const {
    for (std::size_t i = 0; i < groups_.size(); ++i)
        if (int row = groups_[i]->indexOfRowWithID(rowID); row >= 0)
            return IndexPath::indexPathForRow(row, static_cast<int>(i));
    return std::nullopt;
}

std::optional<IndexPath> PZTableViewController::indexPathForRowWithGroupID(std::int32_t groupID) const {
    for (std::size_t i = 0; i < groups_.size(); ++i)
        if (int row = groups_[i]->indexOfRowWithGroupID(groupID); row >= 0)
            return IndexPath::indexPathForRow(row, static_cast<int>(i));
    return std::nullopt;
}

// Does nothing for a hidden group or a negative row, so callers can pass on a failed look-up, as
// scrollToRowWithData does with a given group.
void PZTableViewController::scrollTo(int groupIndex, int shownRow) {
    auto path = tablePathForGroupRow(groupIndex, shownRow);
    if (path && table_) table_->scrollToRowAtIndexPath(*path, platform::TableViewScrollPosition::Middle, true);
}

void PZTableViewController::scrollToFirstCheckedRow() {
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        if (int row = groups_[i]->indexOfFirstCheckedRow(); row >= 0) {
            scrollTo(static_cast<int>(i), row);
            return;
        }
    }
}

void PZTableViewController::scrollToRowWithData(const PZRowData& data, int group) {
    if (group >= 0) {
        if (auto g = groupAt(group)) scrollTo(group, g->indexOfRowWithData(data));
        return;
    }
    for (std::size_t i = 0; i < groups_.size(); ++i) {
        if (int row = groups_[i]->indexOfRowWithData(data); row >= 0) {
            scrollTo(static_cast<int>(i), row);
            return;
        }
    }
}

// --- header, footer, auxiliary views ------------------------------------------------------------------

void PZTableViewController::setTableHeaderText(std::string text) {
    if (text == tableHeaderText_) return;
    tableHeaderText_ = std::move(text);
    updateTableHeader();
}

// Fills the view above the rows from the first of three sources: the heading of the first shown
// group, the screen's own header text, or a blank strip 20 high. The group's heading wins because
// section 0 has no heading row of its own and the text would appear nowhere else.
void PZTableViewController::updateTableHeader() {
    if (!table_ || !tableHeaderLabel_) return;
    const double width = table_->frame().size.width;
    auto first = pzDataGroupAtIndex(0);
    if (first && !first->headerText().empty() && (first->visibleRowCount() > 0 || first->isAlwaysVisible())) {
        tableHeaderLabel_->setText(first->headerText());
        tableHeaderLabel_->setTextAlignment(platform::TextAlignment::Left);
        const double labelWidth = tableHeaderLabel_->frame().size.width;
        const double height = platform::TextMeasure::sizeWithFont(first->headerText(), tableHeaderLabel_->font(),
                                                           platform::Size{labelWidth, 1000})
                                  .height;
        // The label starts at y = 10 and the view is 15 higher than the text, which leaves 5 below
        // it: text 40 high gives a view of 55.
        tableHeaderView_->setFrame(platform::Rect(0, 0, width, height + 15));
        tableHeaderLabel_->setFrame(platform::Rect(20, 10, labelWidth, height));
    } else if (!tableHeaderText_.empty()) {
        tableHeaderLabel_->setText(tableHeaderText_);
        tableHeaderLabel_->setTextAlignment(platform::TextAlignment::Center);
        const platform::Size size = platform::TextMeasure::sizeWithFont(tableHeaderText_, tableHeaderLabel_->font(),
                                                                 platform::Size{width - 10, 1000});
        tableHeaderView_->setFrame(platform::Rect(0, 0, width, size.height + 15));
        // The label is cut to the measured text and centered by its frame: in a table 320 wide,
        // text 200 wide starts at x = 60. Measuring with 10 less than the table's width keeps at
        // least 5 free on each side.
        tableHeaderLabel_->setFrame(platform::Rect((width - size.width) / 2, 0, size.width, size.height));
    } else {
        tableHeaderLabel_->setText("");
        tableHeaderView_->setFrame(platform::Rect(0, 0, width, 20));
    }
    // Handed to the table again after the frame changes, so that it takes the view with its new
    // height.
    table_->setTableHeaderView(tableHeaderView_);
    if (headerShadowView_) headerShadowView_->setHidden(groups_.empty() || !first || first->visibleRowCount() == 0);
}

void PZTableViewController::updateTableFooter() {
    if (!table_ || !tableFooterLabel_) return;
    const double width = table_->frame().size.width;
    if (!tableFooterText_.empty()) {
        const PZStyle& style = PZStyle::pzStyle();
        tableFooterLabel_->setText(tableFooterText_);
        // The font has to be set before the text is measured, because the measurement reads it
        // back from the label.
        tableFooterLabel_->setFont(style.tableFooterFont());
        tableFooterLabel_->setTextColor(style.tableFooterTextColor());
        if (style.tableFooterShadowColor()) tableFooterLabel_->setShadowColor(style.tableFooterShadowColor());
        tableFooterLabel_->setTextAlignment(platform::TextAlignment::Center);
        const platform::Size size = platform::TextMeasure::sizeWithFont(tableFooterText_, tableFooterLabel_->font(),
                                                                 platform::Size{width - 10, 1000});
        tableFooterView_->setFrame(platform::Rect(0, 0, width, size.height + 15));
        tableFooterLabel_->setFrame(platform::Rect((width - size.width) / 2, 0, size.width, size.height));
    } else {
        // A hint gone since the last time leaves no text behind.
        tableFooterLabel_->setText("");
        platform::Rect frame = tableFooterLabel_->frame();
        frame.size.height = 20;
        tableFooterLabel_->setFrame(frame);
    }
    table_->setTableFooterView(tableFooterView_);
}

// The view keeps its own height, is stretched to the screen's width and sits below the title bar,
// if there is one. Passing null takes the old view away. In both cases layoutTable then gives the
// table the space that is left.
void PZTableViewController::setTopAuxiliaryView(std::shared_ptr<platform::View> v) {
    if (topAuxiliaryView_) topAuxiliaryView_->removeFromSuperview();
    topAuxiliaryView_ = std::move(v);
    if (topAuxiliaryView_) {
        const double width = view()->frame().size.width;
        topAuxiliaryView_->setFrame(platform::Rect(0, contentTop_, width, topAuxiliaryView_->frame().size.height));
        view()->addSubview(topAuxiliaryView_);
    }
    layoutTable();
}

void PZTableViewController::setBottomAuxiliaryView(std::shared_ptr<platform::View> v) {
    if (bottomAuxiliaryView_) bottomAuxiliaryView_->removeFromSuperview();
    bottomAuxiliaryView_ = std::move(v);
    if (bottomAuxiliaryView_) {
        const platform::Size size = bottomAuxiliaryView_->frame().size;
        // Aligned with the bottom edge of the screen, keeping its own width and height; the view
        // at the top is stretched to full width instead.
        bottomAuxiliaryView_->setFrame(platform::Rect(0, view()->frame().size.height - size.height, size.width, size.height));
        view()->addSubview(bottomAuxiliaryView_);
    }
    layoutTable();
}

// The table gets what the title bar and the two auxiliary views leave over. With a screen 416
// high, contentTop_ 44, a top view of 30 and a bottom view of 50, it starts at 74 and is 416 - 74
// - 50 = 292 high.
void PZTableViewController::layoutTable() {
    if (!table_) return;
    const platform::Rect bounds = view()->frame();
    const double top = contentTop_ + (topAuxiliaryView_ ? topAuxiliaryView_->frame().size.height : 0);
    const double bottom = bottomAuxiliaryView_ ? bottomAuxiliaryView_->frame().size.height : 0;
    table_->setFrame(platform::Rect(0, top, bounds.size.width, bounds.size.height - top - bottom));
}

void PZTableViewController::setRightNavbarButtonSystemItem(platform::BarButtonSystemItem item) {
    // The button's action holds the screen weakly, because the screen can own the item that owns
    // the button, and a strong pointer would keep all of them alive in a circle.
    std::weak_ptr<platform::ViewController> self = sharedController();
    // A screen with its own title bar puts the button there; otherwise it goes on the item used by
    // the surrounding navigation controller. The view must be loaded before this call for the own
    // title bar to be found.
    platform::NavigationItem& carrier = rightNavigationItem_ ? *rightNavigationItem_ : navigationItem();
    carrier.setRightBarButtonItem(std::make_shared<platform::BarButtonItem>(item, [self](platform::BarButtonItem&) {
        auto screen = std::static_pointer_cast<PZTableViewController>(self.lock());
        if (screen && screen->delegateResponds(Delegate::RightButtonAction))
            screen->delegate_->pzTableViewControllerRightButtonAction(*screen);
    }));
}

// --- view controller ----------------------------------------------------------------------------------

void PZTableViewController::registerInterfaceFiles() {
    // name, whether the file has its own title bar
    const std::pair<const char*, bool> files[] = {
        {"PZTableViewS1", false},         {"PZTableViewGrouped", false}, {"PZTableViewGrouped_iPad", false},
        {"PZTableViewNoNavbar_iPad", false}, {"PZTableView_iPad", true},  {"PZTableViewWithNavbarS1", true},
    };
    for (const auto& [name, titleBar] : files) {
        // Each builder fills in the controller that is loading the file and returns its view. An
        // owner of another class gets an empty list. The name titleBar is bound again in the
        // capture because C++17 does not let a lambda capture a structured binding directly.
        platform::InterfaceFile::registerBuilder(name, [titleBar = titleBar](platform::Object* owner) {
            std::vector<std::shared_ptr<platform::Object>> objects;
            if (auto* screen = dynamic_cast<PZTableViewController*>(owner)) {
                screen->buildTableView(titleBar);
                objects.push_back(screen->view());
            }
            return objects;
        });
    }
}

// The screen's view: the table filling it (below a title bar when the file
// has one), its header view with the label and the shadow, its footer view
// with the label.
void PZTableViewController::buildTableView(bool titleBar) {
    auto root = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 416));
    root->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    contentTop_ = 0;
    // The one item serves as both title and button carrier: viewDidLoad writes the title to it and
    // setRightNavbarButtonSystemItem uses it. contentTop_ takes the bar's height, which places the
    // table and later the top auxiliary view below it.
    if (titleBar) {
        auto bar = std::make_shared<platform::NavigationBar>();
        bar->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
        auto item = std::make_shared<platform::NavigationItem>();
        bar->setItems({item});
        root->addSubview(bar);
        navTitleItem_ = item;
        rightNavigationItem_ = item;
        contentTop_ = static_cast<float>(bar->frame().size.height);
    }
    const platform::Rect bounds = root->bounds();
    table_ = std::make_shared<TableViewS1>(
        platform::Rect(0, contentTop_, bounds.size.width, bounds.size.height - contentTop_));
    table_->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    root->addSubview(table_);
    tableHeaderView_ = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 20));
    tableHeaderLabel_ = std::make_shared<platform::Label>(platform::Rect(20, 10, 280, 20));
    tableHeaderLabel_->setNumberOfLines(0);   // measured as the footer's is, and shown whole on its lines
    tableHeaderView_->addSubview(tableHeaderLabel_);
    headerShadowView_ = std::make_shared<platform::ImageView>();
    tableHeaderView_->addSubview(headerShadowView_);
    tableFooterView_ = std::make_shared<platform::View>(platform::Rect(0, 0, 320, 20));
    tableFooterLabel_ = std::make_shared<platform::Label>(platform::Rect(20, 0, 280, 20));
    tableFooterLabel_->setNumberOfLines(0);   // a hint of several lines is measured and shown whole
    tableFooterView_->addSubview(tableFooterLabel_);
    setView(root);
}

void PZTableViewController::loadView() {
    // One name stands for the whole set, since registerInterfaceFiles registers all six together.
    // The first screen to load does this, and later ones find the names present.
    if (!platform::InterfaceFile::exists("PZTableViewS1")) registerInterfaceFiles();
    if (platform::InterfaceFile::exists(nibName())) platform::InterfaceFile::load(nibName(), this);
    // A file that gave no table (or none by that name): the plain table screen.
    if (!table_) buildTableView(false);
}

void PZTableViewController::viewDidLoad() {
    // The title goes to one place only: a title item that has been set, else the screen's own
    // title bar, else the controller itself for the navigation bar around it.
    if (titleItem_)
        titleItem_->setTitle(titleSave_);
    else if (navTitleItem_)
        navTitleItem_->setTitle(titleSave_);
    else
        ViewController::setTitle(titleSave_);
    table_->setAccessibilityLabel(titleSave_);
    view()->setBackgroundColor(PZStyle::pzStyle().baseBackgroundColor());
    if (PZStyle::isTablet()) navigationBarHeight_ = 44;
    table_->setSeparatorStyle(platform::TableViewCellSeparatorStyle::None);
    // From here on the table calls back into this controller, so the pointers stay set until the
    // destructor clears them.
    table_->setDataSource(this);
    table_->setDelegate(this);
    updateTableHeader();
    updateTableFooter();
    // The callback captures a plain this. It is registered under this as its observer, and the
    // destructor removes it by the same key.
    platform::NotificationCenter::defaultCenter().addObserver(
        kReloadNewGroupsNotification, nullptr, [this](const platform::Notification&) { reloadList(); }, this);
    // Told last, so the delegate finds the title, table, header and footer already in place.
    if (delegateResponds(Delegate::DidLoad)) delegate_->pzTableViewControllerDidLoad(*this);
}

void PZTableViewController::viewWillAppear(bool animated) {
    if (tableFooterLabel_ && table_) {
        platform::Rect frame = tableFooterLabel_->frame();
        // Centers the label by its present width, which may have been laid out for another table
        // width: a label 200 wide in a table of 320 moves to x = 60.
        frame.origin.x = (table_->frame().size.width - frame.size.width) / 2;
        tableFooterLabel_->setFrame(frame);
    }
    if (PZStyle::isTablet())
        if (const auto& popover = PZPlinkoraSingleton::sharedPZPlinkora().popover())
            popover->setPopoverContentSize(contentSizeForViewInPopover(), false);
    // An editable screen enters whole-table editing at each appearance, which goes through
    // setEditing and therefore shows no delete buttons.
    if (editable_) setEditing(true, true);
    updateTableHeader();
    updateTableFooter();
    // A table shown for the first time loads its rows (as the platform's does at its first layout).
    if (table_ && !table_->hasLoaded()) table_->reloadData();
    if (delegateResponds(Delegate::WillAppear)) delegate_->pzTableViewControllerWillAppear(*this);
}

void PZTableViewController::viewDidAppear(bool animated) {
    if (delegateResponds(Delegate::DidAppear)) delegate_->pzTableViewControllerDidAppear(*this);
}

void PZTableViewController::viewWillDisappear(bool animated) {
    // The second argument tells the delegate whether the screen was popped or is only being
    // covered, two cases it could not tell apart from the call alone.
    if (delegateResponds(Delegate::WillDisappear))
        delegate_->pzTableViewControllerWillDisappear(*this, UIViewControllerNavigation::viewHasBeenPopped(*this));
}

void PZTableViewController::viewDidDisappear(bool animated) {
    if (delegateResponds(Delegate::DidDisappear))
        delegate_->pzTableViewControllerDidDisappear(*this, UIViewControllerNavigation::viewHasBeenPopped(*this));
}

// Only a phone with the rotation lock on is restricted, and then to portrait.
bool PZTableViewController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    if (PZStyle::isTablet() || !PZPrefs::lockRotation()) return true;
    return o == platform::InterfaceOrientation::Portrait;
}

// --- editing ----------------------------------------------------------------------------------------

bool PZTableViewController::tableViewRowIsBlankSeparator(platform::TableView&, IndexPath path) {
    // This and tableViewRowIsGroupTitle split the heading rows by whether the group has text, so a
    // heading row is one or the other and a data row is neither.
    if (!isRowGroupSeparatorAtIndexPath(path)) return false;
    auto group = pzDataGroupAtIndex(path.section);
    return !group || group->headerText().empty();
}

bool PZTableViewController::tableViewRowIsGroupTitle(platform::TableView&, IndexPath path) {
    if (!isRowGroupSeparatorAtIndexPath(path)) return false;
    auto group = pzDataGroupAtIndex(path.section);
    return group && !group->headerText().empty();
}

bool PZTableViewController::tableViewCanEditRowAtIndexPath(platform::TableView&, IndexPath path) {
    auto row = pzRowForIndexPath(path);
    // Live movable rows count as editable as well as movable, while a row that is only movable
    // answers false here and true in tableViewCanMoveRowAtIndexPath.
    return row && (row->isDeleteable() || row->isLiveMovable());
}

bool PZTableViewController::tableViewCanMoveRowAtIndexPath(platform::TableView&, IndexPath path) {
    auto row = pzRowForIndexPath(path);
    return row && (row->isMovable() || row->isLiveMovable());
}

platform::TableViewCellEditingStyle PZTableViewController::tableViewEditingStyleForRowAtIndexPath(platform::TableView&,
                                                                                                 IndexPath path) {
    auto row = pzRowForIndexPath(path);
    // No delete buttons while whole-table editing is on. Outside it, a deletable row gets the
    // delete style, and other rows, headings included, get none.
    if (!row || editingFromEditButton_ || !row->isDeleteable()) return platform::TableViewCellEditingStyle::None;
    return platform::TableViewCellEditingStyle::Delete;
}

void PZTableViewController::tableViewCommitEditingStyle(platform::TableView&, platform::TableViewCellEditingStyle style,
                                                        IndexPath path) {
    // Nothing is removed here. The delegate hears of the wish to delete and decides, and without
    // one the row stays.
    if (style != platform::TableViewCellEditingStyle::Delete) return;
    // Kept alive for the call: the delegate removes the row.
    PZTableDataRowRef row = pzRowForIndexPath(path);
    if (row && delegateResponds(Delegate::WillDeleteRow)) delegate_->pzTableViewControllerWillDeleteRowWithData(*this, *row);
}

IndexPath PZTableViewController::tableViewTargetIndexPathForMoveFromRowAtIndexPath(platform::TableView&, IndexPath from,
                                                                                  IndexPath proposed) {
    auto row = pzRowForIndexPath(from);
    if (!row || !delegateResponds(Delegate::WantsToMoveRow)) return proposed;
    // A refusal returns the starting path, so the dragged row goes back to where it was.
    return delegate_->pzTableViewControllerWantsToMoveRowWithData(*this, *row, proposed) ? proposed : from;
}

// Moves a row in the data to follow a drag that the table has already shown. The paths are table
// paths, while the groups insert and remove by index among all rows, hidden ones included, so both
// ends are translated. The row pointer is held here, which keeps the row alive between removal and
// insertion.
void PZTableViewController::tableViewMoveRowAtIndexPath(platform::TableView& table, IndexPath from, IndexPath to) {
    auto source = pzDataGroupAtIndex(from.section);
    auto target = pzDataGroupAtIndex(to.section);
    PZTableDataRowRef row = pzRowForIndexPath(from);
    if (!source || !target || !row) return;
    // Worked out before the row is taken out. If the source and target are the same group, the
    // removal could empty it and change the answer.
    const bool targetOffset = sectionHasHeaderCell(to.section) || sectionHasMovableCellFix(to.section);
    // A drop on a heading or on the fix row counts as a drop on the first data row: row 1 less the
    // offset gives shown row 0. The delegate later receives the corrected path.
    if (isRowGroupSeparatorAtIndexPath(to) || sectionHasMovableCellFix(to.section)) to.row = 1;
    const int shownTarget = std::max(0, to.row - (targetOffset ? 1 : 0));
    auto& rows = source->rows();
    const auto at = std::find(rows.begin(), rows.end(), row);
    // Removal comes before the target is looked up, because a move's target row is counted without
    // the moved row. The other order would be off by one when a row moves down within its own
    // group.
    source->removeRowAtIndex(static_cast<std::int32_t>(at - rows.begin()));
    // Before the shown row now at the target, counted among all rows; at the end past the last.
    PZTableDataRowRef before = target->rowAtIndex(shownTarget);
    // Example: with rows A, B (hidden), C and shown target 1, the row before which to insert is C,
    // at index 2 among all rows. Inserting at 1 would put the moved row ahead of the hidden one.
    const auto& targetRows = target->rows();
    const auto index = before ? std::find(targetRows.begin(), targetRows.end(), before) - targetRows.begin()
                              : static_cast<std::ptrdiff_t>(targetRows.size());
    target->insertRow(row, static_cast<std::int32_t>(index));
    if (delegateResponds(Delegate::DidMoveRow)) delegate_->pzTableViewControllerDidMoveRowWithData(*this, *row, from, to);
    table.reloadData();
}

void PZTableViewController::setEditing(bool editing, bool animated) {
    // Whole-table editing shows reorder controls, no delete buttons.
    editingFromEditButton_ = editing;
    // The flag is set before these calls, so if the table asks for editing styles while it
    // switches mode, it already gets the right answer.
    ViewController::setEditing(editing, animated);
    if (table_) table_->setEditing(editing, animated);
}

// Changes the data only; the caller tells the table. The table path is turned into a shown row and
// then into an index among all rows, so hidden rows keep their order. A path past the last shown
// row appends the new one at the very end.
void PZTableViewController::insertRow(PZTableDataRowRef row, IndexPath tablePath) {
    auto group = pzDataGroupAtIndex(tablePath.section);
    if (!group || !row) return;
    const IndexPath external = convertToExternalIndexPath(tablePath);
    PZTableDataRowRef before = group->rowAtIndex(external.row);
    const auto& rows = group->rows();
    const auto index = before ? std::find(rows.begin(), rows.end(), before) - rows.begin()
                              : static_cast<std::ptrdiff_t>(rows.size());
    group->insertRow(std::move(row), static_cast<std::int32_t>(index));
}

// Changes the data only, as insertRow does, and hands the row back so the caller can keep it or
// insert it elsewhere. Headings and the fix row give null and nothing is removed.
PZTableDataRowRef PZTableViewController::removeRowAtIndexPath(IndexPath tablePath) {
    auto group = pzDataGroupAtIndex(tablePath.section);
    PZTableDataRowRef row = pzRowForIndexPath(tablePath);
    if (!group || !row) return nullptr;
    const auto& rows = group->rows();
    group->removeRowAtIndex(static_cast<std::int32_t>(std::find(rows.begin(), rows.end(), row) - rows.begin()));
    return row;
}

// Removes the first shown row that matches, together with its table row. Hidden groups are not
// searched.
void PZTableViewController::removeRowWithItemDescriptor(const PZItemDescriptor& descriptor) {
    for (int section = 0; section < sectionCount(); ++section) {
        auto group = pzDataGroupAtIndex(section);
        const int shown = group->indexOfRowWithItemDescriptor(descriptor);
        if (shown < 0) continue;
        const IndexPath tablePath = *convertToInternalIndexPath(IndexPath::indexPathForRow(shown, section));
        // Has to be noted before the removal, because losing the last data row can make the
        // heading disappear as well.
        const bool hadHeaderCell = sectionHasHeaderCell(section);
        removeRowAtIndexPath(tablePath);
        if (!table_) return;
        const bool emptied = group->visibleRowCount() == 0;
        const auto animation = emptied ? platform::TableViewRowAnimation::Fade : platform::TableViewRowAnimation::Bottom;
        std::vector<IndexPath> gone{tablePath};
        // Example: section 1 with a heading and one data row. Removing the data row (table row 1)
        // leaves no shown rows, so the heading at row 0 goes too, unless the group is always
        // visible. Both must be deleted in one update, or the table's row count would not match
        // tableViewNumberOfRowsInSection.
        if (emptied && hadHeaderCell && !sectionHasHeaderCell(section)) gone.push_back(IndexPath::indexPathForRow(0, section));
        if (!emptied || !sectionHasMovableCellFix(section)) {
            table_->beginUpdates();
            table_->deleteRowsAtIndexPaths(gone, animation);
            table_->endUpdates();
        } else {
            table_->reloadData();  // the fix row takes the last row's place
        }
        return;
    }
}

// The cover is made once and used again for later cells. Its frame is set anew each time, since
// the screen may have changed size since it was last shown.
void PZTableViewController::cellWillBeginEditing(PZTableViewDeletableCell& cell, platform::Rect deleteButtonRect) {
    auto& root = *view();
    if (!deleteCover_) {
        deleteCover_ = std::make_shared<PZCustomDeleteCoverView>();
        deleteCover_->setBackgroundColor(platform::Color::clear());
        root.addSubview(deleteCover_);
    }
    platform::Rect frame = root.frame();
    // A subview is placed in its parent's own coordinates, so the screen's offset within its
    // parent must not carry over.
    frame.origin = platform::Point{0, 0};
    deleteCover_->setFrame(frame);
    // The rectangle comes in the cell's coordinates and is converted to the screen's, which the
    // cover shares because it fills the screen from 0, 0.
    deleteCover_->setDeleteButtonRect(cell.convertRect(deleteButtonRect, &root));
    deleteCover_->setDelegate(std::dynamic_pointer_cast<PZTableViewDeletableCell>(cell.shared_from_this()));
    deleteCover_->setHidden(false);
    deleteCover_->setUserInteractionEnabled(true);
}

// --- show/hide batches ----------------------------------------------------------------------------

void PZTableViewController::setRowAtIndexPath(IndexPath path, bool hidden) {
    auto group = groupAt(path.section);
    if (!group || path.row < 0 || path.row >= static_cast<int>(group->rows().size())) return;
    PZTableDataRow& row = *group->rows()[path.row];
    if (row.isHidden() == hidden) {
        // Showing a row marked for hiding in this batch keeps it as it is.
        if (!hidden && row.operation() == PZRowOperationDelete) row.setOperation(PZRowOperationNone);
        return;
    }
    if (hidden) {
        if (row.operation() == PZRowOperationInsert) {  // shown and hidden in one batch: nothing to do
            row.setHidden(true);
            row.setOperation(PZRowOperationNone);
        } else {
            row.setOperation(PZRowOperationDelete);
        }
    } else {
        row.setOperation(PZRowOperationInsert);
        row.setHidden(false);
    }
}

// Closes one level of a nested batch, and only the outermost close does the work. A close without
// an open batch resets the level to 0 and changes nothing.
void PZTableViewController::endUpdates() {
    if (updateLevel_ <= 0) {
        updateLevel_ = 0;
        return;
    }
    if (--updateLevel_ > 0) return;
    std::vector<IndexPath> inserts, deletes;
    std::vector<int> sections;
    const int sections_count = sectionCount();
    for (int section = 0; section < sections_count; ++section) {
        auto group = pzDataGroupAtIndex(section);
        // Shown before the batch: not inserted by it; shown after: not deleted by it.
        int before = 0, after = 0;
        std::vector<int> insertedAt, deletedAt;
        // Walks the rows with two counters, one for the old layout and one for the new. With A, B
        // (to delete), C (to insert) and D, B is at old index 1, C at new index 1, and both
        // counters end at 3. Deletions are given in old numbers and insertions in new ones, as
        // table batch updates require.
        for (const auto& row : group->rows()) {
            if (row->isHidden()) continue;
            if (row->operation() == PZRowOperationInsert) insertedAt.push_back(after);
            if (row->operation() == PZRowOperationDelete) deletedAt.push_back(before);
            if (row->operation() != PZRowOperationInsert) ++before;
            if (row->operation() != PZRowOperationDelete) ++after;
        }
        if (insertedAt.empty() && deletedAt.empty()) continue;
        // Applies the rules of sectionHasHeaderCell and sectionHasMovableCellFix to the old and
        // new row counts separately. Those methods cannot be asked here, because visibleRowCount
        // now includes both the rows about to go and those just shown, which matches neither
        // layout.
        const bool laterSection = section > 0 && sections_count >= 2;
        const bool headerBefore = laterSection && (before > 0 || group->isAlwaysVisible());
        const bool headerAfter = laterSection && (after > 0 || group->isAlwaysVisible());
        const bool fixBefore = useMovableCellFix_ && section == 0 && before == 0;
        const bool fixAfter = useMovableCellFix_ && section == 0 && after == 0;
        const int offsetBefore = headerBefore || fixBefore ? 1 : 0;
        const int offsetAfter = headerAfter || fixAfter ? 1 : 0;
        for (int row : insertedAt) inserts.push_back(IndexPath::indexPathForRow(row + offsetAfter, section));
        for (int row : deletedAt) deletes.push_back(IndexPath::indexPathForRow(row + offsetBefore, section));
        // The extra row comes or goes with the data. If section 1 goes from no rows to two, the
        // data lands at rows 1 and 2 and the heading is inserted at 0. If section 0 loses its only
        // row while the fix is on, row 0 is deleted and the fix row is inserted at 0.
        if (offsetAfter && !offsetBefore) inserts.push_back(IndexPath::indexPathForRow(0, section));
        if (offsetBefore && !offsetAfter) deletes.push_back(IndexPath::indexPathForRow(0, section));
        if (offsetBefore && offsetAfter && headerBefore != headerAfter) {  // the fix row gives way to a header row
            inserts.push_back(IndexPath::indexPathForRow(0, section));
            deletes.push_back(IndexPath::indexPathForRow(0, section));
        }
        sections.push_back(section);
    }
    // Makes the marks final, in hidden groups too. It has to follow the counting above, which
    // needs the marks, and precede the table update, which must find the row counts already
    // matching the insertions and deletions.
    for (const auto& group : groups_) {
        for (const auto& row : group->rows()) {
            if (row->operation() == PZRowOperationDelete) row->setHidden(true);
            row->setOperation(PZRowOperationNone);
        }
    }
    if (inserts.empty() && deletes.empty()) return;
    if (!table_) return;
    table_->beginUpdates();
    table_->insertRowsAtIndexPaths(inserts, platform::TableViewRowAnimation::Top);
    table_->deleteRowsAtIndexPaths(deletes, platform::TableViewRowAnimation::Top);
    table_->endUpdates();
    // Rows that stayed keep their cells, but their place may have changed: the former last row may
    // now be in the middle and needs a new position code.
    for (int section : sections) updateCellPositionsForSection(section);
}

void PZTableViewController::updateCellPositionsForSection(int section) {
    if (!table_) return;
    const int rows = tableViewNumberOfRowsInSection(*table_, section);
    for (int row = 0; row < rows; ++row) {
        const IndexPath path = IndexPath::indexPathForRow(row, section);
        // A row without a cell at the moment, or with one of another class, gives null in the cast
        // and is skipped. makeCell sets the position when a cell is built later.
        if (auto* cell = dynamic_cast<CellBaseS1*>(table_->cellForRowAtIndexPath(path)))
            cell->setPosition(positionForCellAtIndexPath(path));
    }
}

// --- popover sizing ----------------------------------------------------------------------------------

float PZTableViewController::popoverHeight() {
    if (!table_) return navigationBarHeight_;
    double height = navigationBarHeight_;
    if (table_->tableHeaderView()) height += table_->tableHeaderView()->frame().size.height;
    if (table_->tableFooterView()) height += table_->tableFooterView()->frame().size.height;
    for (int section = 0; section < sectionCount(); ++section) {
        // Both calls always return a value, 0 when the group has no such view, so they can be
        // dereferenced directly.
        height += *tableViewHeightForHeaderInSection(*table_, section) + *tableViewHeightForFooterInSection(*table_, section);
        const int rows = tableViewNumberOfRowsInSection(*table_, section);
        for (int row = 0; row < rows; ++row) height += rowHeight(IndexPath::indexPathForRow(row, section));
    }
    return static_cast<float>(height);
}

platform::Size PZTableViewController::contentSizeForViewInPopover() const {
    // The cast is needed because measuring goes through the table callbacks and the delegate,
    // which take a controller that is not const.
    return platform::Size{320, const_cast<PZTableViewController*>(this)->popoverHeight()};
}

void PZTableViewController::setGroupsAndReload(Groups groups) {
    // Must be measured before the groups are replaced, since the height is worked out from them.
    const float before = popoverHeight();
    groups_ = std::move(groups);
    updateTableHeader();
    updateTableFooter();
    if (table_) table_->reloadData();
    const float after = popoverHeight();
    // The notice is posted only on a tablet and only when the height really changed, so a reload
    // with equal content does not resize the popover.
    if (after == before || !PZStyle::isTablet() || !table_) return;
    platform::Rect frame = table_->frame();
    // The notice carries the table's frame with the new content height plus 100, so content 300
    // high is sent as 400. The table's own frame is not changed here.
    frame.size.height = after + 100;
    platform::Dictionary info;
    info["CGRect"] = platform::rectValue(frame);
    platform::NotificationCenter::defaultCenter().post(NotificationPopoverContentDidChangeSize, nullptr, std::move(info));
}
