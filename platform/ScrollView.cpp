/*
 * Scrolling here means changing the bounds origin, which is the offset itself. Drags, jumps to a
 * rectangle and jumps to the top work out a target, then go through setContentOffset, which does
 * no clamping and, on a real change, runs the subclass hook before the delegate.
 */
#include "platform/ScrollView.hpp"

#include <algorithm>

#include "platform/Clock.hpp"
#include "platform/Control.hpp"
#include "platform/RunLoop.hpp"
#include "platform/Window.hpp"

namespace platform {

void ScrollView::setContentOffset(Point p, bool animated) {
    Rect b = bounds();
    bool moved = b.origin != p;
    b.origin = p;
    setBounds(b);
    if (moved) {
        didChangeContentOffset();
        if (scrollDelegate_) scrollDelegate_->scrollViewDidScroll(*this);
    }
    if (animated) {
        // The view may be gone by the next pass, so the raw pointer is used only while the lock
        // holds.
        std::weak_ptr<Object> weak = weak_from_this();
        RunLoop::main().post([weak, this] {
            if (auto keep = weak.lock())
                if (scrollDelegate_) scrollDelegate_->scrollViewDidEndScrollingAnimation(*this);
        });
    }
}

Point ScrollView::maximumContentOffset() const {
    double maxY = contentSize_.height + contentInset_.bottom - bounds().height();
    double maxX = contentSize_.width + contentInset_.right - bounds().width();
    // Content 100 high in bounds of 400 without insets gives -300, raised to 0; std::clamp needs
    // this upper limit not to fall below the lower.
    return {std::max(maxX, -contentInset_.left), std::max(maxY, -contentInset_.top)};
}

void ScrollView::scrollRectToVisible(const Rect& r, bool animated) {
    Point o = contentOffset();
    Rect b = bounds();
    double y = o.y;
    if (r.maxY() > y + b.height()) y = r.maxY() - b.height();
    // Tested last so the top edge wins: at offset 0 and height 100, a rectangle from 50 to 250
    // gives 150, then 50.
    if (r.minY() < y) y = r.minY();
    Point max = maximumContentOffset();
    y = std::clamp(y, -contentInset_.top, max.y);
    setContentOffset({o.x, y}, animated);
}

void ScrollView::dragBy(double dy) {
    if (!scrollEnabled_) return;
    if (Window* w = window()) {
        View* touched = w->touchedView();
        if (touched && touched != this && touched->isDescendantOfView(this) &&
            touchesShouldCancelInContentView(touched))
            w->touchCancelled(Clock::shared().monotonic());
    }
    // Stays set through setContentOffset, so scrollViewDidScroll sees isDragging() true.
    dragging_ = true;
    if (scrollDelegate_) scrollDelegate_->scrollViewWillBeginDragging(*this);
    Point o = contentOffset();
    double y = std::clamp(o.y + dy, -contentInset_.top, maximumContentOffset().y);
    setContentOffset({o.x, y}, false);
    dragging_ = false;
    if (scrollDelegate_) scrollDelegate_->scrollViewDidEndDragging(*this, false);
}

bool ScrollView::touchesShouldCancelInContentView(View* view) const { return !dynamic_cast<Control*>(view); }

void ScrollView::scrollToTop() {
    if (!scrollsToTop_) return;
    if (scrollDelegate_ && !scrollDelegate_->scrollViewShouldScrollToTop(*this)) return;
    setContentOffset({contentOffset().x, -contentInset_.top}, false);
    if (scrollDelegate_) scrollDelegate_->scrollViewDidScrollToTop(*this);
}

}  // namespace platform
