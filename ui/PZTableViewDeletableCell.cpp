/*
 * Lays out a table cell whose in-cell delete button slides open and shut, and passes a delete on
 * to the table's data source. A tap arrives as a down action and then an up action, which share
 * editing_ and lastEditing_ so that one tap cannot both close the button and reopen it. Opening
 * also tells the table's delegate where the button lies, if that delegate implements
 * PZCellEditingDelegate. The closed geometry sits in one helper, used for the closing animation
 * and for recycling. The movable cell builds on this layout and brings its reorder control back
 * when closing ends.
 */
#include "ui/PZTableViewDeletableCell.hpp"

#include <cmath>
#include <numbers>

#include "platform/TableView.hpp"
#include "ui/PZTableDataRow.hpp"

namespace {
constexpr double kEditAnimation = 0.2;

// Changes y alone, because x and width hold the open or closed state and must survive a layout
// pass.
void moveToY(platform::View& view, double y) {
    platform::Rect f = view.frame();
    f.origin.y = y;
    view.setFrame(f);
}
}  // namespace

void PZTableViewDeletableCell::layoutSubviews() {
    PZTableViewCell::layoutSubviews();
    const double height = bounds().height();
    if (dataRow() && dataRow()->isDeleteable()) editControl()->setHidden(true);
    // The edit button opens a delete button: a row that cannot be deleted shows none.
    if (editbuttonContainer_) editbuttonContainer_->setHidden(!dataRow() || !dataRow()->isDeleteable());
    // Positions 4 and 6 leave 5 points out at the bottom before centring: a height of 49 and a
    // 30-point button give floor(14 / 2) = 7. At other positions the button keeps its y.
    if ((position() == 4 || position() == 6) && deleteButtonView_)
        moveToY(*deleteButtonView_, std::floor((height - 5 - deleteButtonView_->frame().height()) / 2));
    if (editbuttonContainer_)
        moveToY(*editbuttonContainer_, std::floor((height - shadow() - editbuttonContainer_->frame().height()) / 2));
}

void PZTableViewDeletableCell::editButtonDownAction() {
    // Must be stored before the call below clears editing_, since the up action of the same tap
    // reads it.
    lastEditing_ = editing_;
    if (editing_) setEditButtonVisible(false);
}

void PZTableViewDeletableCell::editButtonUpAction() {
    // The touch down of this tap closed the button: it stays closed.
    if (lastEditing_) return;
    setEditButtonVisible(true);
    platform::TableView* table = this->table();
    auto* delegate = table ? dynamic_cast<PZCellEditingDelegate*>(table->delegate()) : nullptr;
    // Taken after opening, so the rect has the open x and width. The button's frame is in its
    // superview's coordinates, hence the conversion to the cell's.
    if (delegate && deleteButtonView_) {
        platform::View* holder = deleteButtonView_->superview();
        const platform::Rect rect = holder ? holder->convertRect(deleteButtonView_->frame(), this)
                                           : deleteButtonView_->frame();
        delegate->cellWillBeginEditing(*this, rect);
    }
}

bool PZTableViewDeletableCell::openOwnDeleteButton() {
    if (!dataRow() || !dataRow()->isDeleteable() || !deleteButton_) return false;
    // The down action runs first to reset lastEditing_, which may still be true from an earlier
    // closing tap and would make the up action return early. A button that is already open is left
    // as it is and still counts as success.
    if (!editing_) {
        editButtonDownAction();
        editButtonUpAction();
    }
    return true;
}

platform::View* PZTableViewDeletableCell::openOwnDeleteButtonView() { return editing_ ? deleteButton_.get() : nullptr; }

void PZTableViewDeletableCell::setEditButtonVisible(bool visible) {
    editing_ = visible;
    const double width = bounds().width();
    platform::ViewAnimation::beginAnimations(visible ? "showDeleteButton" : "hideDeleteButton");
    platform::ViewAnimation::setAnimationDuration(kEditAnimation);
    if (visible) {
        reorderControl()->setHidden(true);
        if (editButtonLine_) editButtonLine_->setTransform(platform::AffineTransform::rotation(3 * std::numbers::pi / 2));
        if (deleteButtonView_) {
            platform::Rect f = deleteButtonView_->frame();
            // In a cell 320 wide the open button starts at 320 - 20 - 63 = 237 and ends at 300.
            // Closed, it has zero width at x 300, so it grows leftwards from a fixed right edge.
            f.origin.x = width - kDeleteButtonMargin - kDeleteButtonWidth;
            f.size.width = kDeleteButtonWidth;
            deleteButtonView_->setFrame(f);
        }
        if (deleteButton_) {
            platform::Rect f = deleteButton_->frame();
            f.origin.x = 0;
            deleteButton_->setFrame(f);
        }
        if (disclosureIcon()) disclosureIcon()->setAlpha(0);
    } else {
        // The animation can outlive the cell, so the handler holds it weakly and does nothing once
        // it is gone. Only closing sets a handler.
        std::weak_ptr<platform::Object> weak = weak_from_this();
        platform::ViewAnimation::setAnimationDidStopHandler(
            [weak](const std::string& name, bool finished, const platform::Value&) {
                auto self = std::dynamic_pointer_cast<PZTableViewDeletableCell>(weak.lock());
                if (self) self->animationDidStop(name, finished);
            });
        placeClosed(width);
    }
    platform::ViewAnimation::commitAnimations();
}

// Sets end values only: inside the animation block of setEditButtonVisible they are animated,
// while prepareForReuse calls this without opening a block.
void PZTableViewDeletableCell::placeClosed(double width) {
    if (editButtonLine_) editButtonLine_->setTransform(platform::AffineTransform::identity());
    if (deleteButtonView_) {
        platform::Rect f = deleteButtonView_->frame();
        f.origin.x = width - kDeleteButtonMargin;
        f.size.width = 0;
        deleteButtonView_->setFrame(f);
    }
    if (deleteButton_) {
        platform::Rect f = deleteButton_->frame();
        f.origin.x = -kDeleteButtonWidth;
        deleteButton_->setFrame(f);
    }
    if (disclosureIcon()) disclosureIcon()->setAlpha(1);
}

void PZTableViewDeletableCell::prepareForReuse() {
    PZTableViewCell::prepareForReuse();
    editing_ = lastEditing_ = false;
    placeClosed(bounds().width());
}

// Only asks for the delete: the cell neither removes the row nor closes its button here. A missing
// table, row, data source or index path ends the call without effect.
void PZTableViewDeletableCell::deleteButtonAction(platform::Object*) {
    platform::TableView* table = this->table();
    if (!table || !dataRow()) return;
    platform::TableViewDataSource* source = table->dataSource();
    if (!source || !source->respondsToCommitEditingStyle()) return;
    const std::optional<platform::IndexPath> path = dataRow()->internalIndexPath();
    if (!path) return;
    source->tableViewCommitEditingStyle(*table, platform::TableViewCellEditingStyle::Delete, *path);
}

// --- movable cell -------------------------------------------------------------------

void PZTableViewMovableCell::layoutSubviews() {
    PZTableViewDeletableCell::layoutSubviews();
    // The base layout has already run, so a row that is not live-movable keeps what that set.
    if (!dataRow() || !dataRow()->isLiveMovable()) return;
    const platform::Rect cell = bounds();
    platform::View& reorder = *reorderControl();
    platform::Rect f = reorder.frame();
    f.origin.x = cell.width() - 53;
    f.origin.y = (cell.height() - f.height() - shadow()) / 2;
    reorder.setFrame(f);
    if ((position() == 4 || position() == 6) && dividerLine_) {
        platform::Rect d = dividerLine_->frame();
        d.origin.y = 0;
        d.size.height = cell.height() - 5;
        dividerLine_->setFrame(d);
    }
}

// The counterpart to setEditButtonVisible(true), which hides the reorder control to make room for
// the delete button.
void PZTableViewMovableCell::animationDidStop(const std::string&, bool) { reorderControl()->setHidden(false); }
