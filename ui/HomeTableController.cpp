/*
 * Runs the home table on top of two row lists: section 0 shows topData_, section n the entries of
 * bottomData_[n-1]. A header tap flips that row's expanded flag and then tells the table which
 * rows came or went, so the flag, the group list and the row count from rowsIn have to agree at
 * each step. A row tap is resolved to its descriptor, which leads to a page or to a screen kept in
 * the descriptor. loadView makes the table and has to run before attachTable; expandSection,
 * collapseSection and updateShadows do nothing without it.
 */
#include "ui/HomeTableController.hpp"

#include <algorithm>

#include "platform/NavigationController.hpp"
#include "ui/GroupCellS1.hpp"
#include "ui/HomeSections.hpp"

using platform::IndexPath;
using platform::Rect;

HomeTableController::HomeTableController() : PZNavigationBarTitleCustomViewController("") {}

// The table and the headers hold this object as a plain pointer and can be kept alive by others,
// so each is told to forget it here.
HomeTableController::~HomeTableController() {
    if (lastHeaderTimer_) lastHeaderTimer_->invalidate();
    for (const auto& header : headers_) header->setDelegate(nullptr);
    if (table_) {
        table_->setDataSource(nullptr);
        table_->setDelegate(nullptr);
    }
}

// --- rows -----------------------------------------------------------------------------------------

PZItemDescriptor* HomeTableController::dataForRowAtIndexPath(IndexPath path) {
    // Section 2, row 0 is the first entry of bottomData_[1]. The expanded flag is not consulted,
    // so entries of a closed section are found too. The pointer goes into a vector and is good
    // only until that vector changes.
    if (path.row < 0 || path.section < 0) return nullptr;
    const auto r = static_cast<std::size_t>(path.row);
    if (path.section == 0) return r < topData_.size() ? &topData_[r] : nullptr;
    const auto s = static_cast<std::size_t>(path.section - 1);
    if (s >= bottomData_.size() || !bottomData_[s].groupList()) return nullptr;
    auto& rows = *bottomData_[s].groupList();
    return r < rows.size() ? &rows[r] : nullptr;
}

// Only the first match opens, and only its flag changes: the table is not told, nor is the state
// saved.
void HomeTableController::expandSavedSection(std::int32_t listType) {
    for (auto& item : bottomData_) {
        if ((item.type() == PZItemKindPageRow || item.type() == PZItemKindNotice) &&
            item.displayListTypeRaw() == listType) {
            item.setExpanded(true);
            return;
        }
    }
}

// The group list stays the same vector, so those sharing it see the new entries. The table is not
// told: if the count of an open section changes, the caller has to reload it.
void HomeTableController::refreshSectionEntries() {
    for (auto& item : bottomData_) {
        auto fresh = listItemsForRowData(item);
        if (!item.groupList()) item.setGroupList(std::make_shared<std::vector<PZItemDescriptor>>());
        HomeSections::replaceRowsInPlace(*item.groupList(), std::move(fresh));
    }
}

void HomeTableController::updateShadows() {
    if (!table_) return;
    for (std::size_t i = 0; i < bottomData_.size(); ++i) {
        const auto& item = bottomData_[i];
        if (!item.expanded()) continue;
        const bool last = i + 1 == bottomData_.size();
        // Index i is table section i + 1. Four entries give 132, or 99 in the last section, where
        // one row is taken off.
        table_->setSectionShadow(static_cast<int>(i) + 1, kRowHeight * item.subgroupCount() - (last ? kRowHeight : 0));
    }
}

// --- opening ----------------------------------------------------------------------------------------

void HomeTableController::performActionOnTable(PZItemDescriptor* row) {
    // Null is accepted because the selection handler passes on its lookup unchecked.
    if (!row) return;
    if (row->type() == PZItemKindPageRow) {
        openPageNamed(row->pageName().value_or(""));
        return;
    }
    if (row->type() == PZItemKindNotice) return;
    showListForData(row);
}

void HomeTableController::showListForData(PZItemDescriptor* row) {
    if (!row) return;
    std::shared_ptr<platform::ViewController> screen = row->controller();
    // The screen is stored before the navigation check, so one made without a navigation
    // controller is still reused later. If the home makes none, nothing is pushed and the next tap
    // asks again.
    if (!screen) {
        screen = makeScreenForRow(*row);
        row->setController(screen);
    }
    if (!screen || !navigationController()) return;
    pushScreen(screen);
}

// --- sections ---------------------------------------------------------------------------------------

void HomeTableController::fieldListSectionHeaderViewSectionTapped(FieldListSectionHeaderView&, int section) {
    // A header keeps the number it was made with, so it is checked against the present rows.
    if (section < 1 || section > static_cast<int>(bottomData_.size())) return;
    if (bottomData_[section - 1].expanded())
        collapseSection(section);
    else
        expandSection(section);
}

void HomeTableController::fieldListSectionHeaderViewDisclosureButtonSelectedForSection(FieldListSectionHeaderView&,
                                                                                       int section) {
    if (section < 1 || section > static_cast<int>(bottomData_.size())) return;
    showListForData(&bottomData_[section - 1]);
}

// Takes the count from its caller, unlike updateShadows, which asks the row: five entries give
// 165, or 132 in the last section.
double HomeTableController::openingShadow(int, int count, bool last) const {
    return kRowHeight * count - (last ? kRowHeight : 0);
}

// Expects a closed section whose entries are already in its group list; the tap handler checks the
// flag first. Calling it for an open one would insert rows the table already counts.
void HomeTableController::expandSection(int section) {
    if (section < 1 || section > static_cast<int>(bottomData_.size()) || !table_) return;
    auto& item = bottomData_[section - 1];
    // Set before the update block, because the table compares its new row count from rowsIn with
    // the rows inserted and the two must match.
    item.setExpanded(true);
    const int count = item.groupList() ? static_cast<int>(item.groupList()->size()) : 0;
    const bool last = section == static_cast<int>(bottomData_.size());
    table_->expandingSection(section, openingShadow(section, count, last));
    table_->beginUpdates();
    table_->insertRowsAtIndexPaths(HomeSections::rowPaths(section, count), platform::TableViewRowAnimation::Top);
    table_->endUpdates();
    // Rows now follow the last header, so its background leaves the closing position 3.
    if (last)
        if (auto header = lastHeader_.lock()) header->setPosition(bottomList_.size() == 1 ? 0 : 2);
    saveExpandedFields();
}

void HomeTableController::collapseSection(int section) {
    if (section < 1 || section > static_cast<int>(bottomData_.size()) || !table_) return;
    auto& item = bottomData_[section - 1];
    const int count = item.groupList() ? static_cast<int>(item.groupList()->size()) : 0;
    // Cleared before the update block so that rowsIn gives 0 when the table checks the deletion.
    // The count above comes from the list itself, which closing leaves filled for the next
    // opening.
    item.setExpanded(false);
    table_->colapsingSection(section);
    table_->beginUpdates();
    table_->deleteRowsAtIndexPaths(HomeSections::rowPaths(section, count), platform::TableViewRowAnimation::Top);
    table_->endUpdates();
    if (section == static_cast<int>(bottomData_.size())) {
        // Closing again within the delay replaces the waiting timer, so only the latest one moves
        // the header.
        if (lastHeaderTimer_) lastHeaderTimer_->invalidate();
        const int position = bottomData_.size() == 1 ? 7 : 3;
        // The timer can fire after the screen is gone; a weak reference lets it do nothing then,
        // and does not keep the screen alive while it waits.
        std::weak_ptr<platform::ViewController> self = sharedController();
        lastHeaderTimer_ = platform::RunLoop::main().scheduleTimer(kLastHeaderDelay, false, [self, position](platform::Timer&) {
            if (auto screen = std::static_pointer_cast<HomeTableController>(self.lock())) {
                screen->lastHeaderTimer_.reset();
                screen->setLastHeaderPosition(position);
            }
        });
    }
    saveExpandedFields();
}

void HomeTableController::setLastHeaderPosition(int position) {
    if (auto header = lastHeader_.lock()) header->setPosition(position);
}

// --- table ------------------------------------------------------------------------------------------

int HomeTableController::numberOfSectionsInTableView(platform::TableView&) {
    return static_cast<int>(bottomData_.size()) + 1;
}

// The one source of row counts, and what inserts and deletes must agree with. A closed section,
// one without a group list and a number outside the table all have 0 rows.
int HomeTableController::rowsIn(int section) const {
    if (section == 0) return topSectionRows();
    if (section < 1 || section > static_cast<int>(bottomData_.size())) return 0;
    const auto& item = bottomData_[static_cast<std::size_t>(section - 1)];
    return item.expanded() && item.groupList() ? static_cast<int>(item.groupList()->size()) : 0;
}

int HomeTableController::tableViewNumberOfRowsInSection(platform::TableView&, int section) { return rowsIn(section); }

bool HomeTableController::tableViewRowIsBlankSeparator(platform::TableView&, platform::IndexPath path) {
    // With three top rows and the default topSectionRows of four, row 3 is the blank one.
    return path.section == 0 && path.row >= static_cast<int>(topData_.size()) && path.row < rowsIn(0);
}

platform::TableViewCellRef HomeTableController::topRowCell(platform::TableView& table, PZItemDescriptor& row) {
    auto cell = std::dynamic_pointer_cast<GroupCellS1>(table.dequeueReusableCellWithIdentifier("Top3Cell"));
    if (!cell) cell = GroupCellS1::homeTopCell("Top3Cell");
    cell->setItemDescriptor(row);
    row.setCell(cell);
    return cell;
}

platform::TableViewCellRef HomeTableController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                              IndexPath path) {
    auto* row = dataForRowAtIndexPath(path);
    // The top section goes first because a null row is normal there, for its spacer. Elsewhere
    // null gets an empty cell, since the table needs one for each row it asks about.
    if (path.section == 0) return topSectionCell(table, path, row);
    if (!row) return std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, "");
    // With three sections and four entries in the open third, only section 3, row 3 is the last
    // row.
    const bool lastRow = path.section == static_cast<int>(bottomData_.size()) && path.row == rowsIn(path.section) - 1;
    return HomeSections::entryCell(table, *row, entryIconListType(*row), lastRow);
}

std::optional<double> HomeTableController::tableViewHeightForHeaderInSection(platform::TableView&, int section) {
    return section == 0 ? 0.0 : kHeaderHeight;
}

std::shared_ptr<platform::View> HomeTableController::tableViewViewForHeaderInSection(platform::TableView&,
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
    // Only watched here; headers_ below keeps the header alive until another is made for the same
    // section.
    if (section == static_cast<int>(bottomData_.size())) lastHeader_ = header;
    // Kept while shown so that each reports here; the table may drop them.
    std::erase_if(headers_, [section](const auto& h) { return h->section() == section; });
    headers_.push_back(header);
    return header;
}

std::optional<IndexPath> HomeTableController::tableViewWillSelectRowAtIndexPath(platform::TableView&, IndexPath path) {
    auto* row = dataForRowAtIndexPath(path);
    // No path means no selection: this covers help rows and the top section's spacer, which has no
    // descriptor.
    if (!row || row->type() == PZItemKindNotice) return std::nullopt;
    return path;
}

void HomeTableController::tableViewDidSelectRowAtIndexPath(platform::TableView& table, IndexPath path) {
    // Done before the screen is pushed, so the row is no longer marked when the user comes back.
    table.deselectRowAtIndexPath(path, false);
    performActionOnTable(dataForRowAtIndexPath(path));
}

// --- view controller --------------------------------------------------------------------------------

void HomeTableController::loadView() {
    auto root = std::make_shared<platform::View>(Rect(0, 0, 320, 416));
    root->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    // The table has no data source yet and stays empty until attachTable.
    table_ = std::make_shared<TableViewS1>(root->bounds(), platform::TableViewStyle::Grouped);
    table_->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    root->addSubview(table_);
    setView(root);
}

// Needs the table from loadView. Both pointers are unowned and are cleared in the destructor.
void HomeTableController::attachTable() {
    table_->setDataSource(this);
    table_->setDelegate(this);
    table_->setTableFooterView(std::make_shared<platform::View>(Rect(0, 0, 320, 10)));
}
