/*
 * Builds a fixed tree of subviews once, then keeps the cell's state in plain fields that
 * layoutSubviews() turns into frames. Setters here that change the geometry only mark the layout
 * as needed, so several changes can share one pass. Selection and highlight change how the labels
 * and image look, never their frames. Touches are handed on to the table, which decides what they
 * mean for the row.
 */
#include "platform/TableViewCell.hpp"

#include <cmath>

#include "platform/TableView.hpp"

namespace platform {

TableViewCell::TableViewCell(TableViewCellStyle style, std::string reuseIdentifier)
    : View(Rect(0, 0, 320, 44)), style_(style), reuseIdentifier_(std::move(reuseIdentifier)),
      contentView_(std::make_shared<View>(Rect(0, 0, 320, 44))), textLabel_(std::make_shared<Label>()),
      detailTextLabel_(std::make_shared<Label>()), imageView_(std::make_shared<ImageView>()),
      editControl_(std::make_shared<View>(Rect(0, 0, 32, 44))), reorderControl_(std::make_shared<View>(Rect(0, 0, 32, 44))) {
    textLabel_->setFont(Font::boldSystemFont(style == TableViewCellStyle::Subtitle ? 18 : 20));
    detailTextLabel_->setFont(Font::systemFont(style == TableViewCellStyle::Subtitle ? 14 : 17));
    detailTextLabel_->setHidden(style == TableViewCellStyle::Default);
    contentView_->setBackgroundColor(std::nullopt);
    contentView_->addSubview(imageView_);
    contentView_->addSubview(textLabel_);
    contentView_->addSubview(detailTextLabel_);
    addSubview(contentView_);
    editControl_->setHidden(true);
    reorderControl_->setHidden(true);
    // Added after the content view, so both controls lie in front of it.
    addSubview(editControl_);
    addSubview(reorderControl_);
}

void TableViewCell::setAccessoryType(TableViewCellAccessoryType t) {
    accessoryType_ = t;
    setNeedsLayout();
}

void TableViewCell::setAccessoryView(std::shared_ptr<View> v) {
    // The old view may have been given another parent since; it is taken out only if it is still
    // this cell's.
    if (accessoryView_ && accessoryView_->superview() == this) accessoryView_->removeFromSuperview();
    accessoryView_ = std::move(v);
    if (accessoryView_) addSubview(accessoryView_);
    setNeedsLayout();
}

void TableViewCell::setBackgroundView(std::shared_ptr<View> v) {
    if (backgroundView_ && backgroundView_->superview() == this) backgroundView_->removeFromSuperview();
    backgroundView_ = std::move(v);
    // Index 0 puts it behind the content view and the controls.
    if (backgroundView_) insertSubview(backgroundView_, 0);
}

// Selection and highlight light the same subviews, so each setter combines its new value with the
// other's flag: deselecting a cell that is still highlighted leaves it lit. With selection style
// None the flag is still recorded, but the look stays as it is.
void TableViewCell::setSelected(bool selected, bool) {
    selected_ = selected;
    if (selectionStyle_ == TableViewCellSelectionStyle::None) return;
    textLabel_->setHighlighted(selected || highlighted_);
    detailTextLabel_->setHighlighted(selected || highlighted_);
    imageView_->setHighlighted(selected || highlighted_);
    setNeedsDisplay();
}

void TableViewCell::setHighlighted(bool highlighted, bool) {
    highlighted_ = highlighted;
    if (selectionStyle_ == TableViewCellSelectionStyle::None) return;
    textLabel_->setHighlighted(selected_ || highlighted);
    detailTextLabel_->setHighlighted(selected_ || highlighted);
    imageView_->setHighlighted(selected_ || highlighted);
    setNeedsDisplay();
}

// Reads the editing style and the reorder flag as they are now. Their setters update neither the
// controls nor the layout, so set both before calling this.
void TableViewCell::setEditing(bool editing, bool) {
    editing_ = editing;
    editControl_->setHidden(!editing || editingStyle_ == TableViewCellEditingStyle::None);
    reorderControl_->setHidden(!editing || !showsReorder_);
    setNeedsLayout();
}

void TableViewCell::setShowingDeleteConfirmation(bool s) {
    deleteConfirmation_ = s;
    setNeedsLayout();
}

// Writes the fields directly instead of calling the virtual setters, so the labels and image lose
// their highlight even with selection style None. Text, image, accessory and indentation keep the
// last row's values.
void TableViewCell::prepareForReuse() {
    selected_ = highlighted_ = false;
    textLabel_->setHighlighted(false);
    detailTextLabel_->setHighlighted(false);
    imageView_->setHighlighted(false);
    editing_ = deleteConfirmation_ = false;
    editControl_->setHidden(true);
    reorderControl_->setHidden(true);
    setAlpha(1);
    setHidden(false);
}

void TableViewCell::layoutSubviews() {
    Rect b = bounds();
    double left = editing_ && indentWhileEditing_ && editingStyle_ != TableViewCellEditingStyle::None ? 32 : 0;
    double right = 0;
    if (accessoryView_) right = accessoryView_->frame().width() + 10;
    else if (accessoryType_ != TableViewCellAccessoryType::None) right = accessoryType_ == TableViewCellAccessoryType::DetailDisclosureButton ? 33 : 20;
    // The right-hand items share one strip as wide as the widest, not their sum: a disclosure
    // indicator (20) with the reorder control (32) reserves 32.
    if (editing_ && showsReorder_) right = std::max(right, 32.0);
    if (deleteConfirmation_) right = std::max(right, 63.0);
    // On a 320 wide cell being edited with style Delete, at level 1 with a disclosure indicator,
    // left is 42 and right 20, which leaves the content 258.
    left += indentationLevel_ * 10;
    contentView_->setFrame(Rect(left, 0, std::max(0.0, b.width() - left - right), b.height()));
    editControl_->setFrame(Rect(0, 0, 32, b.height()));
    reorderControl_->setFrame(Rect(b.width() - 32, 0, 32, b.height()));
    if (accessoryView_) {
        Rect a = accessoryView_->frame();
        accessoryView_->setFrame(Rect(b.width() - a.width() - 10, std::floor((b.height() - a.height()) / 2), a.width(), a.height()));
    }
    // Read after the content view got its new frame; from here on coordinates are relative to it.
    Rect c = contentView_->bounds();
    double x = 10;
    if (auto img = imageView_->image()) {
        Size s = img->size();
        imageView_->setFrame(Rect(x, std::floor((c.height() - s.height) / 2), s.width, s.height));
        x += s.width + 10;
    }
    // Without an image, a 320 wide content view gives w = 300: Value1 puts the text at 10 and the
    // detail at 160, each 150 wide. An image 30 wide moves x to 50 and leaves 260.
    double w = std::max(0.0, c.width() - x - 10);
    switch (style_) {
        case TableViewCellStyle::Default:
        case TableViewCellStyle::Value1:
        case TableViewCellStyle::Value2:
            textLabel_->setFrame(Rect(x, 0, style_ == TableViewCellStyle::Default ? w : w / 2, c.height()));
            detailTextLabel_->setFrame(Rect(x + w / 2, 0, w / 2, c.height()));
            break;
        case TableViewCellStyle::Subtitle:
            // Fixed rows, from 2 to 24 and 24 to 42, fit the default height of 44; a taller cell
            // doesn't spread them.
            textLabel_->setFrame(Rect(x, 2, w, 22));
            detailTextLabel_->setFrame(Rect(x, 24, w, 18));
            break;
    }
}

void TableViewCell::touchesBegan(const Touch&, const Event&) {
    // A cell that belongs to no table drops its touches.
    if (table_) table_->cellTouchBegan(*this);
}

void TableViewCell::touchesEnded(const Touch&, const Event&) {
    if (table_) table_->cellTouchEnded(*this);
}

void TableViewCell::touchesCancelled(const Touch&, const Event&) {
    if (table_) table_->cellTouchCancelled(*this);
}

}  // namespace platform
