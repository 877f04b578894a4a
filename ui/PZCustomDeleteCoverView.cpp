/*
 * Chooses between deleting a row and closing its delete button by where a touch starts and ends.
 * touchesBegan remembers whether it started inside, touchesEnded adds the end point and tells the
 * delegate, and ending or cancelling finishes with the cover put away.
 */
#include "ui/PZCustomDeleteCoverView.hpp"

void PZCustomDeleteCoverView::touchesBegan(const platform::Touch& touch, const platform::Event&) {
    startedInDeleteButton_ = deleteButtonRect_.contains(touch.locationInView(this));
}

void PZCustomDeleteCoverView::touchesEnded(const platform::Touch& touch, const platform::Event&) {
    // Held for the call: the delegate may replace itself on the cover.
    auto delegate = delegate_;
    if (delegate) {
        if (startedInDeleteButton_ && deleteButtonRect_.contains(touch.locationInView(this)))
            delegate->deleteButtonAction(this);
        else
            delegate->setEditButtonVisible(false);
    }
    finish();
}

void PZCustomDeleteCoverView::touchesCancelled(const platform::Touch&, const platform::Event&) {
    if (auto delegate = delegate_) delegate->setEditButtonVisible(false);
    finish();
}

void PZCustomDeleteCoverView::finish() {
    // Nothing in this class undoes these two settings, so using the cover again means setting both
    // back.
    setUserInteractionEnabled(false);
    setHidden(true);
}
