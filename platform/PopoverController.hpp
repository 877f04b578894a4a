#pragma once
// A popover (tablet): a screen shown in a floating frame next to a rectangle
// or a bar button. The user dismisses it by tapping outside (the delegate may
// refuse and hears the dismissal); dismissing in code tells the delegate nothing.

#include <functional>
#include <memory>
#include <vector>

#include "platform/ViewController.hpp"

namespace platform {

class PopoverController;

class PopoverControllerDelegate {
public:
    virtual ~PopoverControllerDelegate() = default;
    virtual bool popoverControllerShouldDismissPopover(PopoverController& pc) { return true; }
    // Whether the delegate answers the question above itself (callers that
    // must tell "answers YES" from "does not ask" look here): override
    // together with it.
    virtual bool respondsToShouldDismissPopover() const { return false; }
    virtual void popoverControllerDidDismissPopover(PopoverController& pc) {}
};

enum PopoverArrowDirection : unsigned {
    PopoverArrowDirectionUp = 1,
    PopoverArrowDirectionDown = 2,
    PopoverArrowDirectionLeft = 4,
    PopoverArrowDirectionRight = 8,
    PopoverArrowDirectionAny = 15,
};

// The frame drawn around a popover's content, made by the popover's
// background view factory. The popover tells it where the arrow points
// (one PopoverArrowDirection) and how far the arrow sits from the middle of
// the side it is on; a subclass lays out its arrow from these.
class PopoverBackgroundView : public View {
public:
    std::string kindName() const override { return "PopoverBackgroundView"; }
    double arrowOffset() const { return arrowOffset_; }
    virtual void setArrowOffset(double offset) { arrowOffset_ = offset; }
    unsigned arrowDirection() const { return arrowDirection_; }
    virtual void setArrowDirection(unsigned direction) { arrowDirection_ = direction; }

private:
    double arrowOffset_ = 0;
    unsigned arrowDirection_ = 0;
};

class PopoverController : public Object {
public:
    explicit PopoverController(std::shared_ptr<ViewController> content);
    ~PopoverController() override;

    const std::shared_ptr<ViewController>& contentViewController() const { return content_; }
    void setContentViewController(std::shared_ptr<ViewController> content, bool animated = false);
    // The content size: set, else the content's own wish when presented.
    Size popoverContentSize() const { return size_; }
    void setPopoverContentSize(Size size, bool animated = false);
    PopoverControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(PopoverControllerDelegate* d) { delegate_ = d; }
    // Makes the frame's background view (a PopoverBackgroundView is told the arrow's place).
    void setBackgroundViewFactory(std::function<std::shared_ptr<View>()> f) { backgroundFactory_ = std::move(f); }
    const std::shared_ptr<View>& backgroundView() const { return background_; }
    std::vector<View*> passthroughViews() const { return passthrough_; }
    void setPassthroughViews(std::vector<View*> v) { passthrough_ = std::move(v); }

    void presentPopoverFromRect(const Rect& rect, View* inView, unsigned arrowDirections, bool animated);
    void presentPopoverFromBarButtonItem(const BarButtonItem& item, unsigned arrowDirections, bool animated);
    void dismissPopoverAnimated(bool animated);
    bool isPopoverVisible() const { return visible_; }
    unsigned popoverArrowDirection() const { return arrow_; }
    // The frame in window coordinates while visible.
    Rect frame() const { return frame_; }
    const std::shared_ptr<View>& containerView() const { return container_; }

    // A tap outside the popover: asks the delegate, then dismisses and tells it.
    bool tapOutside();

    // The visible popovers, the frontmost last.
    static std::vector<std::shared_ptr<PopoverController>> visiblePopovers();
    static void reset();

private:
    void present(const Rect& anchorInWindow, unsigned arrows, bool animated);
    void layout();

    std::shared_ptr<ViewController> content_;
    Size size_;
    bool sizeSet_ = false;
    PopoverControllerDelegate* delegate_ = nullptr;
    std::function<std::shared_ptr<View>()> backgroundFactory_;
    std::shared_ptr<View> background_;
    std::shared_ptr<View> container_;
    std::vector<View*> passthrough_;
    bool visible_ = false;
    unsigned arrow_ = 0;
    Rect anchor_;
    Rect frame_;
};

}  // namespace platform
