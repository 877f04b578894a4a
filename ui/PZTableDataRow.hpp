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

#include <vector>

#include "lists/PZItemDescriptor.hpp"
#include "platform/Geometry.hpp"
#include "platform/Image.hpp"
#include "platform/ImageView.hpp"
#include "platform/TextField.hpp"
#include "platform/Value.hpp"

class DBModelObject;
class PZTableDataRow;
class PZTableViewCell;
namespace platform {
class Control;
}

// What a row asks of the screen that shows it. Every operation but the
// conversion is optional: the defaults do nothing.
class PZTableRowHost {
public:
    virtual ~PZTableRowHost() = default;
    // A path in the screen's own numbering converted to the table's; none
    // when it names no shown row.
    virtual std::optional<platform::IndexPath> convertToInternalIndexPath(platform::IndexPath path) const = 0;
    virtual void pzTableDataRowConfigureCell(PZTableDataRow& row, PZTableViewCell* cell) {}
    virtual void pzTableDataRowDidBeginEditingAtIndexPath(PZTableDataRow& row,
                                                          std::optional<platform::IndexPath> path) {}
    virtual void pzTableDataRowDidEndEditingAtIndexPath(PZTableDataRow& row, std::optional<platform::IndexPath> path,
                                                        const std::string& text) {}
};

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

// Pending show/hide change of a row (`operation`).
enum PZRowOperation : std::int32_t { PZRowOperationNone = 0, PZRowOperationInsert = 1, PZRowOperationDelete = 3 };

class PZTableDataRow : public std::enable_shared_from_this<PZTableDataRow>, public platform::TextFieldDelegate {
public:
    PZTableDataRow() = default;
    ~PZTableDataRow() override;
    PZTableDataRow(const PZTableDataRow&) = delete;
    PZTableDataRow& operator=(const PZTableDataRow&) = delete;

    // A row with a title; a descriptor given as data becomes the row's
    // `itemDescriptor`, anything else its `userData`.
    static std::shared_ptr<PZTableDataRow> pzTableViewRowWithTitle(std::string title, PZRowData data);
    static std::shared_ptr<PZTableDataRow> pzTableViewRowWithTitle(std::string title, PZRowData data,
                                                                   platform::ImageRef image);
    // Title, subtitle and second subtitle copied from the descriptor, which
    // becomes the row's own.
    static std::shared_ptr<PZTableDataRow> pzTableViewRowForItemDescripter(const PZItemDescriptor& descriptor);
    // A row standing for a new list descriptor of the kind, group and list type given.
    static std::shared_ptr<PZTableDataRow> tableDataRowWithTitle(std::string title, std::int32_t groupID,
                                                                 std::int32_t type, platform::ImageRef image,
                                                                 std::int32_t listType);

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

    const platform::ImageRef& image() const { return image_; }
    void setImage(platform::ImageRef v) { image_ = std::move(v); }

    bool isDisabled() const { return disabled_; }
    void setDisabled(bool v) { disabled_ = v; }
    // Kept with the row; `checked` carries the choice.
    bool isSelected() const { return selected_; }
    void setSelected(bool v) { selected_ = v; }
    bool isChecked() const { return checked_; }
    // Stores the flag and shows it in the row's cell at once: the check mark,
    // or the accessory image (when there is one) when unchecked.
    void setChecked(bool v);
    void setSelectedAndUpdateCell(bool v) { setChecked(v); }
    bool isDisclosureCell() const { return disclosureCell_; }
    void setDisclosureCell(bool v) { disclosureCell_ = v; }
    bool isEditable() const { return editable_; }
    void setEditable(bool v) { editable_ = v; }
    bool isExpandable() const { return expandable_; }
    void setExpandable(bool v) { expandable_ = v; }
    bool selectionDismissesTableView() const { return selectionDismissesTableView_; }
    void setSelectionDismissesTableView(bool v) { selectionDismissesTableView_ = v; }
    bool isMovable() const { return movable_; }
    void setMovable(bool v) { movable_ = v; }
    bool isSwitchCell() const { return switchCell_; }
    void setSwitchCell(bool v) { switchCell_ = v; }
    bool isSwitchSubtitleCell() const { return switchSubtitleCell_; }
    void setSwitchSubtitleCell(bool v) { switchSubtitleCell_ = v; }
    bool isSegmentedCell() const { return segmentedCell_; }
    void setSegmentedCell(bool v) { segmentedCell_ = v; }
    bool isBadgedCell() const { return badgedCell_; }
    void setBadgedCell(bool v) { badgedCell_ = v; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool v) { hidden_ = v; }
    bool highlightingDisabled() const { return highlightingDisabled_; }
    void setHighlightingDisabled(bool v) { highlightingDisabled_ = v; }
    // Longest text the title field of an editable cell accepts.
    std::uint32_t maximumCharacters() const { return maximumCharacters_; }
    void setMaximumCharacters(std::uint32_t v) { maximumCharacters_ = v; }
    // Interface file of a cell made for this row only (never recycled).
    const std::string& cellNIBName() const { return cellNIBName_; }
    void setCellNIBName(std::string v) { cellNIBName_ = std::move(v); }
    std::int32_t cellStyle() const { return cellStyle_; }
    void setCellStyle(std::int32_t v) { cellStyle_ = v; }
    std::vector<std::shared_ptr<PZTableDataRow>>& children() { return children_; }
    bool hasChlidren() const { return !children_.empty(); }
    void addChild(std::shared_ptr<PZTableDataRow> child);
    void removeChild(const PZTableDataRow* child);
    // Removes the first child whose descriptor has that entry row id.
    void removeChildWithRowID(std::int32_t rowID);
    // Names the image shown as accessory while the row is not checked; an
    // empty name clears it.
    const std::string& accessoryImageName() const { return accessoryImageName_; }
    void setAccessoryImageName(std::string name);
    const std::shared_ptr<platform::ImageView>& accessoryImageView() const { return accessoryImageView_; }
    // Pending show/hide change (PZRowOperation).
    std::int32_t operation() const { return operation_; }
    void setOperation(std::int32_t v) { operation_ = v; }
    // The enabled state of the switch of a switch-with-subtitle cell; NO for any other cell.
    bool switchEnabled() const;
    void setSwitchEnabled(bool v);

    // Passes a position code (0 top, 2 middle, 4 bottom, 6 single) to the row's cell.
    void setCellPosition(int position);
    // Fills a cell from the row (none: only the screen is told).
    void configureCell(const std::shared_ptr<PZTableViewCell>& cell);
    // Sets one field, by its name, to the value; an unknown name or a value
    // of the wrong kind sets nothing and answers NO.
    bool setField(const std::string& name, const platform::Value& value);

    // Control targets: the switch's state goes to the descriptor's `on`, the
    // selected segment to its `value`.
    void switchValueChanged(platform::Control& sender);
    void segmentControlChangedValue(platform::Control& sender);

    // Title field of an editable cell.
    bool textFieldShouldChangeCharactersInRange(platform::TextField& field, platform::Range range,
                                                const std::string& replacement) override;
    void textFieldDidBeginEditing(platform::TextField& field) override;
    void textFieldDidEndEditing(platform::TextField& field) override;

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

    // The screen that showed the row last (not owned: null once the screen is gone).
    std::shared_ptr<PZTableRowHost> table() const { return table_.lock(); }
    void setTable(std::weak_ptr<PZTableRowHost> v) { table_ = std::move(v); }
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
    // Fills an editable cell; NO for any other cell.
    bool configureEditableCell(PZTableViewCell& cell);
    void fillCell(PZTableViewCell& cell);
    void listenTo(platform::Control& control, void (PZTableDataRow::*action)(platform::Control&));

    std::string title_, subtitle_, subtitle2_;
    PZRowData userData_;
    std::optional<PZItemDescriptor> itemDescriptor_;
    std::int32_t cellType_ = 0;
    platform::ImageRef image_;
    bool disabled_ = false, selected_ = false, checked_ = false, disclosureCell_ = false, editable_ = false;
    bool expandable_ = false, selectionDismissesTableView_ = false, movable_ = false, switchCell_ = false;
    bool switchSubtitleCell_ = false, segmentedCell_ = false, badgedCell_ = false, hidden_ = false;
    bool highlightingDisabled_ = false;
    std::uint32_t maximumCharacters_ = 0;
    std::string cellNIBName_;
    std::int32_t cellStyle_ = 0;
    std::vector<std::shared_ptr<PZTableDataRow>> children_;
    std::string accessoryImageName_;
    std::shared_ptr<platform::ImageView> accessoryImageView_;
    std::int32_t operation_ = 0;
    bool deleteable_ = false;
    bool multilineTitle_ = false;
    bool liveMovable_ = false;
    float cellHeight_ = 0;
    std::weak_ptr<PZTableRowHost> table_;
    std::optional<platform::IndexPath> indexPath_;
    std::weak_ptr<PZTableViewCell> cell_;
    float leftMargin_ = 0;
};

using PZTableDataRowRef = std::shared_ptr<PZTableDataRow>;
