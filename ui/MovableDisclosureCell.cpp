/*
 * Turns touches on a movable cell into a row selection sent straight to its delegate.
 */
#include "ui/MovableDisclosureCell.hpp"

void MovableDisclosureCell::touchesBegan(const platform::Touch&, const platform::Event&) {
    if (disclosure()) setHighlighted(true, false);
}

void MovableDisclosureCell::touchesCancelled(const platform::Touch&, const platform::Event&) {
    if (disclosure()) setHighlighted(false, false);
}

void MovableDisclosureCell::touchesEnded(const platform::Touch&, const platform::Event&) {
    // Read before the highlight is cleared, since it decides whether the tap counts.
    const bool wasHighlighted = isHighlighted();
    setHighlighted(false, false);
    if (!delegate_ || !(wasHighlighted || !disclosure())) return;
    auto table = table_.lock();
    if (!table) return;
    // The path is looked up at this moment because the row may have moved.
    if (auto path = table->indexPathForCell(this)) delegate_->tableViewDidSelectRowAtIndexPath(*table, *path);
}
