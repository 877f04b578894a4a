#pragma once
// One group of a declared table screen: one section of the table. A group
// owns its rows, shown and hidden, in order; it knows the section's header
// and footer and whether one or several of its rows may be checked.
//
// Indexes of the row operations (insert, remove) count every row, shown or
// hidden; the check marks and look-ups count shown rows. An index out of
// range changes nothing.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/View.hpp"
#include "ui/PZKeyValue.hpp"
#include "ui/PZTableDataRow.hpp"

class PZTableDataGroup {
public:
    using Rows = std::vector<PZTableDataRowRef>;
    // The answer of `indexOfRow` for a row that is not shown in the group.
    static constexpr std::int32_t kNotFound = 2147483647;

    PZTableDataGroup() = default;

    // --- factories ----------------------------------------------------------
    static std::shared_ptr<PZTableDataGroup> groupWithRowsFromArray(Rows rows);
    // One row per (title, data) pair.
    static std::shared_ptr<PZTableDataGroup> groupWithTitlesAndData(
        const std::vector<std::pair<std::string, PZRowData>>& titlesAndData);
    // One row per record: title = the record's title, data = the record.
    template <class Record>
    static std::shared_ptr<PZTableDataGroup> groupWithArrayOfListObjects(
        const std::vector<std::shared_ptr<Record>>& objects) {
        auto group = std::make_shared<PZTableDataGroup>();
        for (const auto& object : objects) {
            if (!object) continue;
            std::string title = textOf(object->title());
            group->addRow(PZTableDataRow::pzTableViewRowWithTitle(std::move(title), PZRowData(object)));
        }
        return group;
    }
    // One row per pair: title = its key, data = its value.
    static std::shared_ptr<PZTableDataGroup> groupWithArrayOfKeysAndValues(const std::vector<PZKeyValue>& pairs);

    // --- fields -------------------------------------------------------------
    const std::string& title() const { return title_; }
    void setTitle(std::string v) { title_ = std::move(v); }
    const std::shared_ptr<platform::View>& headerView() const { return headerView_; }
    void setHeaderView(std::shared_ptr<platform::View> v) { headerView_ = std::move(v); }
    const std::shared_ptr<platform::View>& footerView() const { return footerView_; }
    void setFooterView(std::shared_ptr<platform::View> v) { footerView_ = std::move(v); }
    const std::string& headerText() const { return headerText_; }
    void setHeaderText(std::string v) {
        if (v != headerText_) headerText_ = std::move(v);
    }
    const std::string& footerText() const { return footerText_; }
    void setFooterText(std::string v) {
        if (v != footerText_) footerText_ = std::move(v);
    }
    // Every row, shown and hidden.
    Rows& rows() { return rows_; }
    const Rows& rows() const { return rows_; }
    bool allowsMultipleSelections() const { return allowsMultipleSelections_; }
    void setAllowsMultipleSelections(bool v) { allowsMultipleSelections_ = v; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool v) { hidden_ = v; }
    bool isAlwaysVisible() const { return alwaysVisible_; }
    void setAlwaysVisible(bool v) { alwaysVisible_ = v; }

    // The shown rows, in order.
    Rows visibleRows() const;
    Rows dataRows() const { return visibleRows(); }
    std::int32_t count() const { return visibleRowCount(); }
    std::int32_t visibleRowCount() const;

    // --- rows (indexes among all rows) -----------------------------------------
    void addRow(PZTableDataRowRef row);
    void addRowsFromArray(const Rows& rows);
    // An index past the end (index == count of all rows appends).
    void insertRow(PZTableDataRowRef row, std::int32_t index);
    void removeAllRows() { rows_.clear(); }
    void removeLastRow();
    void removeRowAtIndex(std::int32_t index);
    void removeRowAtIndexes(const std::set<std::int32_t>& indexes);
    // Shown row i takes text i; rows past the end of the texts keep theirs.
    void updateTitles(const std::vector<std::string>& titles);
    // Sets the named field on every shown row; NO for a name the row does not have.
    bool setPropertyNamed(const std::string& name, const platform::Value& value);
    // Renumbers the rows after a removal and hands their cells their positions.
    void updateCellPositions();

    // --- check marks (shown rows) ---------------------------------------------------
    // Single choice: every passing row checked, the others unchecked;
    // multiple choice: the first passing row checked, nothing else changes.
    bool setCheckedUsingBlock(const std::function<bool(const PZTableDataRow&)>& test);
    bool setRowWithTitleChecked(const std::string& title);
    bool setRowWithCaseInsensitiveTitleChecked(const std::string& title);
    bool setRowWithDataChecked(const PZRowData& data);
    bool setRowWithRowIDChecked(std::int32_t rowID);
    bool setRowWithGroupIDChecked(std::int32_t groupID);
    // A descriptor held as user data matches by its free value; any other
    // user data by equality with a value of the same kind.
    bool setRowWithRowValueChecked(const platform::Value& value);
    // The descriptor field of that name equals the value; an unknown name matches nothing.
    bool setRowCheckedMatchingValue(const platform::Value& value, const std::string& field);
    bool setRowWithDataCheckedAndUpdate(const PZRowData& data) { return setRowWithDataChecked(data); }
    bool setRowCheckedMatchingItemDescriptor(const PZItemDescriptor& descriptor);
    // The shown row at the index takes `on` (in a single-choice group the
    // others are unchecked first); an index outside the shown rows changes nothing.
    void setCheckedForRowAtIndex(std::int32_t index, bool on, bool update);
    void toggleChecked(std::int32_t index);
    void uncheckAll();
    std::int32_t indexOfFirstCheckedRow() const;

    // --- look-ups (shown rows) -----------------------------------------------------
    PZTableDataRowRef rowAtIndex(std::int32_t index) const;
    PZTableDataRowRef rowForRowID(std::int32_t rowID) const;
    PZTableDataRowRef rowForGroupID(std::int32_t groupID) const;
    std::string rowTitleWithData(const PZRowData& data) const;
    // The user data of the first row with that title; none when none.
    std::optional<PZRowData> rowDataWithTitle(const std::string& title) const;
    std::int32_t indexOfRow(const PZTableDataRow* row) const;
    std::int32_t indexOfRowWithTitle(const std::string& title) const;
    std::int32_t indexOfRowWithData(const PZRowData& data) const;
    std::int32_t indexOfRowWithItemDescriptor(const PZItemDescriptor& descriptor) const;
    std::int32_t indexOfRowWithID(std::int32_t rowID) const;
    std::int32_t indexOfRowWithGroupID(std::int32_t groupID) const;
    std::vector<std::string> titlesOfSelctedRows() const;
    std::vector<std::int32_t> rowIDsOfSelctedRows() const;
    std::vector<std::int32_t> groupIDsOfSelctedRows() const;

private:
    static std::string textOf(const std::string& text) { return text; }
    static std::string textOf(const std::optional<std::string>& text) { return text.value_or(""); }
    std::int32_t indexWhere(const std::function<bool(const PZTableDataRow&)>& test) const;

    std::string title_;
    std::shared_ptr<platform::View> headerView_, footerView_;
    std::string headerText_, footerText_;
    Rows rows_;
    bool allowsMultipleSelections_ = false;
    bool hidden_ = false;
    bool alwaysVisible_ = false;
};

using PZTableDataGroupRef = std::shared_ptr<PZTableDataGroup>;
