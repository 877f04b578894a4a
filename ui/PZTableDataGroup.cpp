/*
 * Edits, marks and searches an ordered list of shared rows. Two index spaces meet here: insertions
 * and removals count hidden rows, while marks and look-ups count shown rows only, so an index from
 * one side must not be handed to the other while rows are hidden. The setRow...Checked methods
 * build a test and pass it to setCheckedUsingBlock; the indexOfRow... methods pass theirs to
 * indexWhere, whose result rowAtIndex turns back into a row. Removing the last row or rows by
 * index ends in updateCellPositions, whereas adding and inserting leave index paths and cell
 * positions as they were.
 */
#include "ui/PZTableDataGroup.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <map>

namespace {

// Unicode case folding is used instead of a byte-wise lower-casing, so non-ASCII titles match too:
// "Straße" equals "STRASSE" because ß folds to ss. The folding does not depend on the user's
// language.
bool equalIgnoringCase(const std::string& a, const std::string& b) {
    return icu::UnicodeString::fromUTF8(a).caseCompare(icu::UnicodeString::fromUTF8(b), U_FOLD_CASE_DEFAULT) == 0;
}

// The descriptor's fields that a value can be matched against, by name.
using DescriptorField = platform::Value (*)(const PZItemDescriptor&);

// Built once, on the first call, and shared by all groups. The lambdas capture nothing, which is
// what lets them convert to the plain function pointer DescriptorField. A text the descriptor does
// not have is read as a null Value, not as an empty string, so the two stay distinguishable when
// compared. A new field needs an entry here before setRowCheckedMatchingValue can find it.
const std::map<std::string, DescriptorField>& descriptorFields() {
    static const std::map<std::string, DescriptorField> fields = {
        {"displayListType", [](const PZItemDescriptor& d) { return platform::Value(d.displayListTypeRaw()); }},
        {"sortOrder", [](const PZItemDescriptor& d) { return platform::Value(d.sortOrder()); }},
        {"sound", [](const PZItemDescriptor& d) { return d.sound(); }},
        {"type", [](const PZItemDescriptor& d) { return platform::Value(d.type()); }},
        {"fileName", [](const PZItemDescriptor& d) { return d.fileName() ? platform::Value(*d.fileName()) : platform::Value(); }},
        {"language", [](const PZItemDescriptor& d) { return d.language() ? platform::Value(*d.language()) : platform::Value(); }},
        {"pageName", [](const PZItemDescriptor& d) { return d.pageName() ? platform::Value(*d.pageName()) : platform::Value(); }},
        {"startPageName",
         [](const PZItemDescriptor& d) { return d.startPageName() ? platform::Value(*d.startPageName()) : platform::Value(); }},
        {"subtitle", [](const PZItemDescriptor& d) { return d.subtitle() ? platform::Value(*d.subtitle()) : platform::Value(); }},
        {"subtitle2", [](const PZItemDescriptor& d) { return d.subtitle2() ? platform::Value(*d.subtitle2()) : platform::Value(); }},
        {"tagString", [](const PZItemDescriptor& d) { return d.tagString() ? platform::Value(*d.tagString()) : platform::Value(); }},
        {"title", [](const PZItemDescriptor& d) { return d.title() ? platform::Value(*d.title()) : platform::Value(); }},
        {"displayedCount", [](const PZItemDescriptor& d) { return platform::Value(d.displayedCount()); }},
        {"entryRowID", [](const PZItemDescriptor& d) { return platform::Value(d.entryRowID()); }},
        {"filterCount", [](const PZItemDescriptor& d) { return platform::Value(d.filterCount()); }},
        {"groupID", [](const PZItemDescriptor& d) { return platform::Value(d.groupID()); }},
        {"importance", [](const PZItemDescriptor& d) { return platform::Value(d.importance()); }},
        {"level", [](const PZItemDescriptor& d) { return platform::Value(d.level()); }},
        {"parentID", [](const PZItemDescriptor& d) { return platform::Value(d.parentID()); }},
        {"status", [](const PZItemDescriptor& d) { return platform::Value(d.status()); }},
        {"subgroupCount", [](const PZItemDescriptor& d) { return platform::Value(d.subgroupCount()); }},
        {"totalCount", [](const PZItemDescriptor& d) { return platform::Value(d.totalCount()); }},
        {"value", [](const PZItemDescriptor& d) { return platform::Value(d.value()); }},
        {"duration", [](const PZItemDescriptor& d) { return platform::Value(d.duration()); }},
        {"distance", [](const PZItemDescriptor& d) { return platform::Value(d.distance()); }},
        {"latitude", [](const PZItemDescriptor& d) { return platform::Value(d.latitude()); }},
        {"longitude", [](const PZItemDescriptor& d) { return platform::Value(d.longitude()); }},
        {"sensitivity", [](const PZItemDescriptor& d) { return platform::Value(d.sensitivity()); }},
        {"enabled", [](const PZItemDescriptor& d) { return platform::Value(d.enabled()); }},
        {"expanded", [](const PZItemDescriptor& d) { return platform::Value(d.expanded()); }},
        {"on", [](const PZItemDescriptor& d) { return platform::Value(d.on()); }},
        {"splitable", [](const PZItemDescriptor& d) { return platform::Value(d.splitable()); }},
    };
    return fields;
}

// The free value of a descriptor as a plain value: a distance as a number,
// a date as a date, none as a null value.
platform::Value variantValue(const PZItemDescriptor::Variant& variant) {
    if (const double* number = std::get_if<double>(&variant)) return platform::Value(*number);
    if (const PZDate* date = std::get_if<PZDate>(&variant)) {
        // A PZDate may hold no actual date; it then falls through to the null value below.
        if (auto d = date->date()) return platform::Value(*d);
    }
    return platform::Value();
}

// Numbers of different value types count as one kind, so an integer can still be compared with a
// double. Whether the two are equal is left to the caller's own comparison.
bool sameKind(const platform::Value& a, const platform::Value& b) {
    return a.type() == b.type() || (a.isNumber() && b.isNumber());
}

}  // namespace

// --- factories ----------------------------------------------------------------------

std::shared_ptr<PZTableDataGroup> PZTableDataGroup::groupWithRowsFromArray(Rows rows) {
    auto group = std::make_shared<PZTableDataGroup>();
    // Going through addRowsFromArray drops null entries, so the group may end up with fewer rows
    // than the array.
    group->addRowsFromArray(rows);
    return group;
}

std::shared_ptr<PZTableDataGroup> PZTableDataGroup::groupWithTitlesAndData(
    const std::vector<std::pair<std::string, PZRowData>>& titlesAndData) {
    auto group = std::make_shared<PZTableDataGroup>();
    // The row factory sorts the data: a descriptor becomes the row's item descriptor, while a
    // plain value or a record becomes its user data. Searches by row ID and by data therefore look
    // in different places.
    for (const auto& [title, data] : titlesAndData) group->addRow(PZTableDataRow::pzTableViewRowWithTitle(title, data));
    return group;
}

std::shared_ptr<PZTableDataGroup> PZTableDataGroup::groupWithArrayOfKeysAndValues(const std::vector<PZKeyValue>& pairs) {
    auto group = std::make_shared<PZTableDataGroup>();
    for (const auto& pair : pairs) group->addRow(PZTableDataRow::pzTableViewRowWithTitle(pair.key(), pair.value()));
    return group;
}

// --- rows ---------------------------------------------------------------------------

PZTableDataGroup::Rows PZTableDataGroup::visibleRows() const {
    // The result is a new list that shares the rows. Callers can loop over it while a setter hides
    // rows or a callback changes rows_, without upsetting the loop, and the rows stay alive until
    // it ends.
    Rows shown;
    for (const auto& row : rows_)
        if (!row->isHidden()) shown.push_back(row);
    return shown;
}

// Counts in place rather than through visibleRows, which would build a list just to take its size.
std::int32_t PZTableDataGroup::visibleRowCount() const {
    return static_cast<std::int32_t>(
        std::count_if(rows_.begin(), rows_.end(), [](const auto& row) { return !row->isHidden(); }));
}

// Null rows are dropped here and in insertRow because the loops of this class dereference rows
// without checking. Code that writes to the list through rows() has to keep it free of nulls
// itself.
void PZTableDataGroup::addRow(PZTableDataRowRef row) {
    if (row) rows_.push_back(std::move(row));
}

void PZTableDataGroup::addRowsFromArray(const Rows& rows) {
    for (const auto& row : rows) addRow(row);
}

void PZTableDataGroup::insertRow(PZTableDataRowRef row, std::int32_t index) {
    // An index equal to the number of rows is accepted and appends; with three rows, 3 is valid
    // and 4 is ignored.
    if (!row || index < 0 || index > static_cast<std::int32_t>(rows_.size())) return;
    rows_.insert(rows_.begin() + index, std::move(row));
}

void PZTableDataGroup::removeLastRow() {
    if (rows_.empty()) return;
    rows_.pop_back();
    // The new last row may have been a middle row until now, so its position has to be handed out
    // again.
    updateCellPositions();
}

void PZTableDataGroup::removeRowAtIndex(std::int32_t index) {
    if (index < 0 || index >= static_cast<std::int32_t>(rows_.size())) return;
    rows_.erase(rows_.begin() + index);
    updateCellPositions();
}

// Goes from the highest index down so that an erased row does not shift the ones still to be
// removed. With five rows and the indexes 1 and 3, row 3 goes first and then row 1; in ascending
// order the second step would hit the former row 4. Indexes out of range are skipped one by one,
// and the renumbering runs once at the end, only if something was removed.
void PZTableDataGroup::removeRowAtIndexes(const std::set<std::int32_t>& indexes) {
    bool removed = false;
    for (auto it = indexes.rbegin(); it != indexes.rend(); ++it) {
        if (*it < 0 || *it >= static_cast<std::int32_t>(rows_.size())) continue;
        rows_.erase(rows_.begin() + *it);
        removed = true;
    }
    if (removed) updateCellPositions();
}

void PZTableDataGroup::updateTitles(const std::vector<std::string>& titles) {
    // Titles are dealt out to shown rows only, so a hidden row does not use one up: with rows A,
    // hidden B and C, the second title goes to C. Surplus titles are ignored.
    Rows shown = visibleRows();
    for (std::size_t i = 0; i < shown.size() && i < titles.size(); ++i) shown[i]->setTitle(titles[i]);
}

bool PZTableDataGroup::setPropertyNamed(const std::string& name, const platform::Value& value) {
    // The name and value are tried on a throwaway row first, so the answer is the same even when
    // the group shows no rows. A known name with a value of the wrong kind, such as a string for a
    // flag, also gives false. This works because setField decides by name and value alone, not by
    // the state of the row.
    PZTableDataRow probe;
    if (!probe.setField(name, value)) return false;
    // Looping over the list taken beforehand matters when the field is "hidden", as each call then
    // changes which rows are shown.
    for (const auto& row : visibleRows()) row->setField(name, value);
    return true;
}

// Gives each row that has an index path its place in rows_, keeping the section it had. For three
// such rows in section 1 the paths become rows 0, 1 and 2 of section 1 and the positions 0, 2 and
// 4. The numbering runs over rows_, so hidden rows take a number too.
void PZTableDataGroup::updateCellPositions() {
    if (rows_.empty()) return;
    // A lone row is first and last at once and gets its own position, 6. It receives this even
    // without an index path, unlike the rows in the loop below.
    if (rows_.size() == 1) {
        auto& row = rows_.front();
        if (row->indexPath()) row->setIndexPath(platform::IndexPath::indexPathForRow(0, row->indexPath()->section));
        row->setCellPosition(6);
        return;
    }
    const std::size_t last = rows_.size() - 1;
    for (std::size_t i = 0; i <= last; ++i) {
        auto& row = rows_[i];
        // A row without an index path has no section to keep, so it is passed over; its number is
        // still used up, because i is its place in the list.
        if (!row->indexPath()) continue;
        row->setIndexPath(platform::IndexPath::indexPathForRow(static_cast<int>(i), row->indexPath()->section));
        row->setCellPosition(i == 0 ? 0 : i == last ? 4 : 2);
    }
}

// --- check marks ---------------------------------------------------------------------

bool PZTableDataGroup::setCheckedUsingBlock(const std::function<bool(const PZTableDataRow&)>& test) {
    bool matched = false;
    for (const auto& row : visibleRows()) {
        if (test(*row)) {
            row->setSelectedAndUpdateCell(true);
            matched = true;
            if (allowsMultipleSelections_) break;
        } else if (!allowsMultipleSelections_) {
            row->setSelectedAndUpdateCell(false);
        }
    }
    return matched;
}

bool PZTableDataGroup::setRowWithTitleChecked(const std::string& title) {
    return setCheckedUsingBlock([&](const PZTableDataRow& row) { return row.title() == title; });
}

// Folds both titles again for each row tested, so it costs more than the exact match above.
bool PZTableDataGroup::setRowWithCaseInsensitiveTitleChecked(const std::string& title) {
    return setCheckedUsingBlock([&](const PZTableDataRow& row) { return equalIgnoringCase(row.title(), title); });
}

bool PZTableDataGroup::setRowWithDataChecked(const PZRowData& data) {
    return setCheckedUsingBlock([&](const PZTableDataRow& row) { return row.userData() == data; });
}

bool PZTableDataGroup::setRowWithRowIDChecked(std::int32_t rowID) {
    // A row without an item descriptor fails the test, whatever the ID, and is then treated like
    // any other row that does not match.
    return setCheckedUsingBlock([&](const PZTableDataRow& row) {
        return row.itemDescriptor() && row.itemDescriptor()->entryRowID() == rowID;
    });
}

bool PZTableDataGroup::setRowWithGroupIDChecked(std::int32_t groupID) {
    return setCheckedUsingBlock([&](const PZTableDataRow& row) {
        return row.itemDescriptor() && row.itemDescriptor()->groupID() == groupID;
    });
}

bool PZTableDataGroup::setRowWithRowValueChecked(const platform::Value& value) {
    return setCheckedUsingBlock([&](const PZTableDataRow& row) {
        if (const PZItemDescriptor* descriptor = row.userData().descriptor())
            return variantValue(descriptor->variant()) == value;
        // For a record, value() gives the shared null Value. Without the record() check a null
        // `value` could match rows that hold records.
        const platform::Value& data = row.userData().value();
        return !row.userData().record() && sameKind(data, value) && data == value;
    });
}

bool PZTableDataGroup::setRowCheckedMatchingValue(const platform::Value& value, const std::string& field) {
    const auto& fields = descriptorFields();
    auto it = fields.find(field);
    // An unknown field returns before any mark is touched. A known field that no row matches does
    // run the pass, which in a single-choice group unchecks the shown rows.
    if (it == fields.end()) return false;
    const DescriptorField read = it->second;
    return setCheckedUsingBlock(
        [&](const PZTableDataRow& row) { return row.itemDescriptor() && read(*row.itemDescriptor()) == value; });
}

bool PZTableDataGroup::setRowCheckedMatchingItemDescriptor(const PZItemDescriptor& descriptor) {
    return setCheckedUsingBlock(
        [&](const PZTableDataRow& row) { return row.itemDescriptor() && row.itemDescriptor()->isEqual(descriptor); });
}

void PZTableDataGroup::setCheckedForRowAtIndex(std::int32_t index, bool on, bool update) {
    Rows shown = visibleRows();
    // An index outside the shown rows changes nothing, the other rows' marks included.
    if (index < 0 || index >= static_cast<std::int32_t>(shown.size())) return;
    // This pass includes the target row, so the target's own mark has to be set after it.
    if (!allowsMultipleSelections_)
        for (const auto& row : shown) row->setSelectedAndUpdateCell(false);
    if (update)
        shown[index]->setSelectedAndUpdateCell(on);
    else
        shown[index]->setChecked(on);
}

void PZTableDataGroup::toggleChecked(std::int32_t index) {
    Rows shown = visibleRows();
    if (index < 0 || index >= static_cast<std::int32_t>(shown.size())) return;
    const auto& row = shown[index];
    // The mark is read before the loop below, which also goes over this row. Toggling a checked
    // row only unchecks that row; toggling an unchecked one in a single-choice group clears the
    // shown rows first and then marks it.
    const bool wasChecked = row->isChecked();
    if (!wasChecked && !allowsMultipleSelections_)
        for (const auto& other : shown) other->setSelectedAndUpdateCell(false);
    row->setSelectedAndUpdateCell(!wasChecked);
}

void PZTableDataGroup::uncheckAll() {
    for (const auto& row : visibleRows()) row->setSelectedAndUpdateCell(false);
}

std::int32_t PZTableDataGroup::indexOfFirstCheckedRow() const {
    return indexWhere([](const PZTableDataRow& row) { return row.isChecked(); });
}

// --- look-ups ---------------------------------------------------------------------------

std::int32_t PZTableDataGroup::indexWhere(const std::function<bool(const PZTableDataRow&)>& test) const {
    std::int32_t index = 0;
    for (const auto& row : rows_) {
        if (row->isHidden()) continue;
        if (test(*row)) return index;
        ++index;
    }
    return -1;
}

PZTableDataRowRef PZTableDataGroup::rowAtIndex(std::int32_t index) const {
    Rows shown = visibleRows();
    if (index < 0 || index >= static_cast<std::int32_t>(shown.size())) return nullptr;
    return shown[index];
}

PZTableDataRowRef PZTableDataGroup::rowForRowID(std::int32_t rowID) const { return rowAtIndex(indexOfRowWithID(rowID)); }

PZTableDataRowRef PZTableDataGroup::rowForGroupID(std::int32_t groupID) const {
    return rowAtIndex(indexOfRowWithGroupID(groupID));
}

// An empty answer can mean that no row matched or that the matching row has an empty title.
// rowDataWithTitle keeps such cases apart with an optional.
std::string PZTableDataGroup::rowTitleWithData(const PZRowData& data) const {
    PZTableDataRowRef row = rowAtIndex(indexOfRowWithData(data));
    return row ? row->title() : std::string();
}

std::optional<PZRowData> PZTableDataGroup::rowDataWithTitle(const std::string& title) const {
    PZTableDataRowRef row = rowAtIndex(indexOfRowWithTitle(title));
    if (!row) return std::nullopt;
    return row->userData();
}

// Compares addresses, so a different row with the same content does not match, and a null pointer
// finds nothing. A miss is kNotFound, not the -1 of the other index look-ups, so callers must
// compare with that constant instead of testing for a negative number.
std::int32_t PZTableDataGroup::indexOfRow(const PZTableDataRow* row) const {
    std::int32_t index = indexWhere([row](const PZTableDataRow& r) { return &r == row; });
    return index < 0 ? kNotFound : index;
}

std::int32_t PZTableDataGroup::indexOfRowWithTitle(const std::string& title) const {
    return indexWhere([&](const PZTableDataRow& row) { return row.title() == title; });
}

std::int32_t PZTableDataGroup::indexOfRowWithData(const PZRowData& data) const {
    return indexWhere([&](const PZTableDataRow& row) { return row.userData() == data; });
}

std::int32_t PZTableDataGroup::indexOfRowWithItemDescriptor(const PZItemDescriptor& descriptor) const {
    return indexWhere(
        [&](const PZTableDataRow& row) { return row.itemDescriptor() && row.itemDescriptor()->isEqual(descriptor); });
}

std::int32_t PZTableDataGroup::indexOfRowWithID(std::int32_t rowID) const {
    return indexWhere(
        [&](const PZTableDataRow& row) { return row.itemDescriptor() && row.itemDescriptor()->entryRowID() == rowID; });
}

std::int32_t PZTableDataGroup::indexOfRowWithGroupID(std::int32_t groupID) const {
    return indexWhere(
        [&](const PZTableDataRow& row) { return row.itemDescriptor() && row.itemDescriptor()->groupID() == groupID; });
}

std::vector<std::string> PZTableDataGroup::titlesOfSelctedRows() const {
    std::vector<std::string> titles;
    for (const auto& row : visibleRows())
        if (row->isChecked()) titles.push_back(row->title());
    return titles;
}

// Checked rows without a descriptor are left out. The list can therefore be shorter than the one
// from titlesOfSelctedRows, and equal positions in the two need not mean the same row. The same
// goes for the group IDs below.
std::vector<std::int32_t> PZTableDataGroup::rowIDsOfSelctedRows() const {
    std::vector<std::int32_t> ids;
    for (const auto& row : visibleRows())
        if (row->isChecked() && row->itemDescriptor()) ids.push_back(row->itemDescriptor()->entryRowID());
    return ids;
}

std::vector<std::int32_t> PZTableDataGroup::groupIDsOfSelctedRows() const {
    std::vector<std::int32_t> ids;
    for (const auto& row : visibleRows())
        if (row->isChecked() && row->itemDescriptor()) ids.push_back(row->itemDescriptor()->groupID());
    return ids;
}
