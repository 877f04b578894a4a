#pragma once
// A table row's cell: text, detail text, image, accessory type or view,
// selection and highlight, editing state, reuse identifier. A touch on a cell
// goes to its table, which highlights and selects the row.

#include <memory>
#include <string>

#include "platform/ImageView.hpp"
#include "platform/Label.hpp"
#include "platform/View.hpp"

namespace platform {

class TableView;

enum class TableViewCellStyle { Default, Value1, Value2, Subtitle };
enum class TableViewCellAccessoryType { None, DisclosureIndicator, DetailDisclosureButton, Checkmark };
enum class TableViewCellSelectionStyle { None, Blue, Gray };
enum class TableViewCellEditingStyle { None, Delete, Insert };

class TableViewCell : public View {
public:
    explicit TableViewCell(TableViewCellStyle style = TableViewCellStyle::Default, std::string reuseIdentifier = "");
    std::string kindName() const override { return "TableViewCell"; }

    TableViewCellStyle style() const { return style_; }
    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    View& contentView() { return *contentView_; }
    const std::shared_ptr<View>& contentViewRef() const { return contentView_; }
    Label& textLabel() { return *textLabel_; }
    const Label& textLabel() const { return *textLabel_; }
    const std::shared_ptr<Label>& textLabelRef() const { return textLabel_; }
    // Shown by the Value1, Value2 and Subtitle styles.
    Label& detailTextLabel() { return *detailTextLabel_; }
    const Label& detailTextLabel() const { return *detailTextLabel_; }
    ImageView& imageView() { return *imageView_; }
    const ImageView& imageView() const { return *imageView_; }

    TableViewCellAccessoryType accessoryType() const { return accessoryType_; }
    void setAccessoryType(TableViewCellAccessoryType t);
    const std::shared_ptr<View>& accessoryView() const { return accessoryView_; }
    void setAccessoryView(std::shared_ptr<View> v);
    TableViewCellAccessoryType editingAccessoryType() const { return editingAccessoryType_; }
    void setEditingAccessoryType(TableViewCellAccessoryType t) { editingAccessoryType_ = t; }
    TableViewCellSelectionStyle selectionStyle() const { return selectionStyle_; }
    void setSelectionStyle(TableViewCellSelectionStyle s) { selectionStyle_ = s; }
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(std::shared_ptr<View> v);
    const std::shared_ptr<View>& selectedBackgroundView() const { return selectedBackgroundView_; }
    void setSelectedBackgroundView(std::shared_ptr<View> v) { selectedBackgroundView_ = std::move(v); }

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected, bool animated);
    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool highlighted, bool animated);
    bool isEditing() const { return editing_; }
    virtual void setEditing(bool editing, bool animated);
    bool showingDeleteConfirmation() const { return deleteConfirmation_; }
    void setShowingDeleteConfirmation(bool s);
    bool showsReorderControl() const { return showsReorder_; }
    void setShowsReorderControl(bool s) { showsReorder_ = s; }
    bool shouldIndentWhileEditing() const { return indentWhileEditing_; }
    void setShouldIndentWhileEditing(bool s) { indentWhileEditing_ = s; }
    int indentationLevel() const { return indentationLevel_; }
    void setIndentationLevel(int l) { indentationLevel_ = l; }
    // The editing style the table gave the cell while editing.
    TableViewCellEditingStyle editingStyle() const { return editingStyle_; }
    void setEditingStyle(TableViewCellEditingStyle s) { editingStyle_ = s; }
    // The controls the table shows while editing: the delete (or insert)
    // control at the left and the reorder control at the right.
    const std::shared_ptr<View>& editControl() const { return editControl_; }
    const std::shared_ptr<View>& reorderControl() const { return reorderControl_; }

    // A delete button of the cell's own, beside the table's (a cell that opens
    // it from a button of its own): a swipe opens it, as the table's would
    // open its confirmation. False when the cell has none for its row.
    virtual bool openOwnDeleteButton() { return false; }
    // That delete button while it is open, to be pressed; else none.
    virtual View* openOwnDeleteButtonView() { return nullptr; }

    // Called before the table hands the cell out again: selection, highlight,
    // editing, the delete confirmation, alpha and visibility are reset.
    virtual void prepareForReuse();

    // The table the cell is in (set by the table).
    TableView* tableView() const { return table_; }
    void setTableView(TableView* t) { table_ = t; }

    void layoutSubviews() override;
    void touchesBegan(const Touch& touch, const Event& event) override;
    void touchesMoved(const Touch& touch, const Event& event) override {}
    void touchesEnded(const Touch& touch, const Event& event) override;
    void touchesCancelled(const Touch& touch, const Event& event) override;

private:
    TableViewCellStyle style_;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<Label> textLabel_, detailTextLabel_;
    std::shared_ptr<ImageView> imageView_;
    TableViewCellAccessoryType accessoryType_ = TableViewCellAccessoryType::None;
    TableViewCellAccessoryType editingAccessoryType_ = TableViewCellAccessoryType::None;
    std::shared_ptr<View> accessoryView_, backgroundView_, selectedBackgroundView_;
    std::shared_ptr<View> editControl_, reorderControl_;
    TableViewCellSelectionStyle selectionStyle_ = TableViewCellSelectionStyle::Blue;
    TableViewCellEditingStyle editingStyle_ = TableViewCellEditingStyle::None;
    bool selected_ = false, highlighted_ = false, editing_ = false, deleteConfirmation_ = false;
    bool showsReorder_ = false, indentWhileEditing_ = true;
    int indentationLevel_ = 0;
    TableView* table_ = nullptr;
};

using TableViewCellRef = std::shared_ptr<TableViewCell>;

}  // namespace platform
