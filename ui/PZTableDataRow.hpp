#pragma once
// One row of a declared table screen: what the row shows (title, subtitles),
// which cell shows it (its cell type), what it stands for (a data value or a
// list descriptor) and how it behaves (deletable, movable, multi-line).
//
// Rows are shared (`std::shared_ptr`): a group owns its rows and the cell that
// shows a row keeps it too. The row's links back to its cell and its table
// are not owning: the link to the cell is weak, so it is empty once the cell
// is gone.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "lists/PZItemDescriptor.hpp"
#include "platform/Geometry.hpp"
#include "platform/Value.hpp"

class DBModelObject;
class PZTableViewCell;
class PZTableViewController;

// What a row stands for: nothing (a null value), a plain value, a record or a
// list descriptor. Equal when both hold the same kind and the values are
// equal: values by `platform::Value` equality, records by the record's
// `isEqual`, descriptors by theirs.
class PZRowData {
public:
    PZRowData() = default;
    PZRowData(platform::Value value) : data_(std::move(value)) {}
    PZRowData(const char* text) : data_(platform::Value(text)) {}
    PZRowData(std::string text) : data_(platform::Value(std::move(text))) {}
    template <class T, std::enable_if_t<std::is_arithmetic_v<T>, int> = 0>
    PZRowData(T number) : data_(platform::Value(number)) {}
    PZRowData(std::shared_ptr<DBModelObject> record);
    PZRowData(PZItemDescriptor descriptor) : data_(std::move(descriptor)) {}

    // Nothing: a null value or no record.
    bool isNull() const;
    // The value held; a null value when the data is a record or a descriptor.
    const platform::Value& value() const;
    // The record held, or null.
    const std::shared_ptr<DBModelObject>& record() const;
    // The descriptor held, or null.
    const PZItemDescriptor* descriptor() const { return std::get_if<PZItemDescriptor>(&data_); }

    bool operator==(const PZRowData& other) const;

private:
    std::variant<platform::Value, std::shared_ptr<DBModelObject>, PZItemDescriptor> data_;
};

class PZTableDataRow {
public:
    PZTableDataRow() = default;
    PZTableDataRow(const PZTableDataRow&) = delete;
    PZTableDataRow& operator=(const PZTableDataRow&) = delete;

    // A row with a title; a descriptor given as data becomes the row's
    // `itemDescriptor`, anything else its `userData`.
    static std::shared_ptr<PZTableDataRow> pzTableViewRowWithTitle(std::string title, PZRowData data);

    const std::string& title() const { return title_; }
    void setTitle(std::string v) { title_ = std::move(v); }
    const std::string& subtitle() const { return subtitle_; }
    void setSubtitle(std::string v) { subtitle_ = std::move(v); }
    const std::string& subtitle2() const { return subtitle2_; }
    void setSubtitle2(std::string v) { subtitle2_ = std::move(v); }
    const PZRowData& userData() const { return userData_; }
    void setUserData(PZRowData v) { userData_ = std::move(v); }
    // The row's own copy of its list descriptor; none when it stands for none.
    const std::optional<PZItemDescriptor>& itemDescriptor() const { return itemDescriptor_; }
    std::optional<PZItemDescriptor>& itemDescriptor() { return itemDescriptor_; }
    void setItemDescriptor(std::optional<PZItemDescriptor> v) { itemDescriptor_ = std::move(v); }
    std::int32_t cellType() const { return cellType_; }
    void setCellType(std::int32_t v) { cellType_ = v; }

    bool isDeleteable() const { return deleteable_; }
    void setDeleteable(bool v) { deleteable_ = v; }
    bool isMultilineTitle() const { return multilineTitle_; }
    void setMultilineTitle(bool v) { multilineTitle_ = v; }
    bool isLiveMovable() const { return liveMovable_; }
    void setLiveMovable(bool v) { liveMovable_ = v; }

    // The height measured for a multi-line row; 0 until measured.
    float cellHeight() const { return cellHeight_; }
    void setCellHeight(float v) { cellHeight_ = v; }
    // The left text margin that replaces the cell's standard one when not 0.
    float leftMargin() const { return leftMargin_; }
    void setLeftMargin(float v) { leftMargin_ = v; }

    // The screen that showed the row last (not owned).
    PZTableViewController* table() const { return table_; }
    void setTable(PZTableViewController* v) { table_ = v; }
    // The row's position in its screen's own numbering, set each time its cell is made.
    const std::optional<platform::IndexPath>& indexPath() const { return indexPath_; }
    void setIndexPath(std::optional<platform::IndexPath> v) { indexPath_ = v; }
    // The cell that shows the row now (not owned: null once the cell is gone).
    std::shared_ptr<PZTableViewCell> cell() const { return cell_.lock(); }
    void setCell(std::weak_ptr<PZTableViewCell> v) { cell_ = std::move(v); }

    // The row's index path in the table's own numbering. A row that no screen
    // has shown yet answers its index path as it stands.
    std::optional<platform::IndexPath> internalIndexPath() const;

private:
    std::string title_, subtitle_, subtitle2_;
    PZRowData userData_;
    std::optional<PZItemDescriptor> itemDescriptor_;
    std::int32_t cellType_ = 0;
    bool deleteable_ = false;
    bool multilineTitle_ = false;
    bool liveMovable_ = false;
    float cellHeight_ = 0;
    PZTableViewController* table_ = nullptr;
    std::optional<platform::IndexPath> indexPath_;
    std::weak_ptr<PZTableViewCell> cell_;
    float leftMargin_ = 0;
};

using PZTableDataRowRef = std::shared_ptr<PZTableDataRow>;
