#pragma once
// A scroll view: its bounds origin is the content offset. Drags are made by
// the driver (dragBy) and by tests; setting the offset in code tells the
// delegate that the view scrolled.

#include "platform/View.hpp"

namespace platform {

class ScrollView;

// Every operation is optional; the defaults do nothing (or allow).
class ScrollViewDelegate {
public:
    virtual ~ScrollViewDelegate() = default;
    virtual void scrollViewDidScroll(ScrollView& scrollView) {}
    virtual void scrollViewWillBeginDragging(ScrollView& scrollView) {}
    virtual void scrollViewDidEndDragging(ScrollView& scrollView, bool willDecelerate) {}
    virtual void scrollViewDidEndDecelerating(ScrollView& scrollView) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView& scrollView) {}
    virtual bool scrollViewShouldScrollToTop(ScrollView& scrollView) { return true; }
    virtual void scrollViewDidScrollToTop(ScrollView& scrollView) {}
};

class ScrollView : public View {
public:
    ScrollView() { setClipsToBounds(true); }
    explicit ScrollView(const Rect& frame) : View(frame) { setClipsToBounds(true); }
    std::string kindName() const override { return "ScrollView"; }

    ScrollViewDelegate* delegate() const { return scrollDelegate_; }
    void setScrollDelegate(ScrollViewDelegate* d) { scrollDelegate_ = d; }

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size s) { contentSize_ = s; }
    Point contentOffset() const { return bounds().origin; }
    void setContentOffset(Point p) { setContentOffset(p, false); }
    // Animated: the offset is set at once and the scrolling-animation end is told on the next run-loop pass.
    void setContentOffset(Point p, bool animated);
    const EdgeInsets& contentInset() const { return contentInset_; }
    void setContentInset(const EdgeInsets& i) { contentInset_ = i; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool e) { scrollEnabled_ = e; }
    bool bounces() const { return bounces_; }
    void setBounces(bool b) { bounces_ = b; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool s) { scrollsToTop_ = s; }
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool s) { showsVertical_ = s; }
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool s) { showsHorizontal_ = s; }
    bool isDragging() const { return dragging_; }
    double zoomScale() const { return zoomScale_; }
    void setZoomScale(double s) { zoomScale_ = s; }

    // The largest offset that still shows content: content + insets - bounds, never below -top inset.
    Point maximumContentOffset() const;
    // Scrolls the least needed so that the rectangle (content coordinates) is visible.
    void scrollRectToVisible(const Rect& r, bool animated);
    // A user's drag by dy points (positive scrolls the content up), kept
    // within the content. A touch still down in a view inside the scroll view
    // is cancelled first when touchesShouldCancelInContentView agrees.
    void dragBy(double dy);
    // Whether a drag cancels a touch that began in `view` (inside this one):
    // by default yes, unless the view is a control.
    virtual bool touchesShouldCancelInContentView(View* view) const;
    // A tap on the status bar: to the top when allowed.
    void scrollToTop();

protected:
    // Called after every change of the offset (subclasses lay out visible content).
    virtual void didChangeContentOffset() {}

private:
    ScrollViewDelegate* scrollDelegate_ = nullptr;
    Size contentSize_;
    EdgeInsets contentInset_;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool scrollsToTop_ = true;
    bool showsVertical_ = true;
    bool showsHorizontal_ = true;
    bool dragging_ = false;
    double zoomScale_ = 1;
};

}  // namespace platform
