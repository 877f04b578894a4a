/*
 * Shows a content controller in a container view over the key window and takes it down again.
 * Presenting builds the container, enters the popover in a shared list and lets layout place it
 * from anchor, arrow and size; dismissing undoes this. Both wrap the change in the content's
 * beginAppearance and endAppearance, the second posted to the main run loop when animated. The
 * list owns its entries, so a shown popover stays alive, and the controller must itself be held by
 * a shared_ptr.
 */
#include "platform/PopoverController.hpp"

#include <algorithm>

#include "platform/RunLoop.hpp"

namespace platform {

namespace {

std::vector<std::shared_ptr<PopoverController>>& shownPopovers() {
    static auto* l = new std::vector<std::shared_ptr<PopoverController>>();
    return *l;
}

}  // namespace

PopoverController::PopoverController(std::shared_ptr<ViewController> content) : content_(std::move(content)) {}

PopoverController::~PopoverController() = default;

void PopoverController::setContentViewController(std::shared_ptr<ViewController> content, bool animated) {
    auto old = content_;
    content_ = std::move(content);
    if (!visible_) return;
    // The old content goes through its whole disappearance before the new one is laid out. Its
    // view is asked for only if already loaded.
    if (old) {
        old->beginAppearance(false, false);
        if (old->isViewLoaded()) old->view()->removeFromSuperview();
        old->endAppearance(false);
    }
    if (!sizeSet_ && content_) size_ = content_->contentSizeForViewInPopover();
    layout();
    if (content_) {
        content_->beginAppearance(true, false);
        content_->endAppearance(false);
    }
}

void PopoverController::setPopoverContentSize(Size size, bool) {
    size_ = size;
    sizeSet_ = true;
    if (visible_) layout();
}

void PopoverController::presentPopoverFromRect(const Rect& rect, View* inView, unsigned arrows, bool animated) {
    present(inView ? inView->convertRect(rect, nullptr) : rect, arrows, animated);
}

void PopoverController::presentPopoverFromBarButtonItem(const BarButtonItem&, unsigned arrows, bool animated) {
    Rect screen = Screen::applicationFrame();
    present(Rect(screen.width() - 60, screen.y(), 50, 44), arrows, animated);
}

void PopoverController::present(const Rect& anchor, unsigned arrows, bool animated) {
    if (!content_) return;
    auto self = std::static_pointer_cast<PopoverController>(shared_from_this());
    // Presenting again only moves the popover: arrow, size and container stay, and the content
    // gets no second appearance.
    if (visible_) {
        anchor_ = anchor;
        layout();
        return;
    }
    anchor_ = anchor;
    // One direction is taken from the mask, in the order up, left, down; right is what remains,
    // even for an empty mask.
    arrow_ = arrows & PopoverArrowDirectionUp ? PopoverArrowDirectionUp
             : arrows & PopoverArrowDirectionLeft ? PopoverArrowDirectionLeft
             : arrows & PopoverArrowDirectionDown ? PopoverArrowDirectionDown
                                                  : PopoverArrowDirectionRight;
    if (!sizeSet_) size_ = content_->contentSizeForViewInPopover();
    container_ = std::make_shared<View>();
    if (backgroundFactory_) {
        background_ = backgroundFactory_();
        if (background_) container_->addSubview(background_);
    }
    visible_ = true;
    shownPopovers().push_back(self);
    layout();
    if (Window* w = Window::keyWindow()) w->addSubview(container_);
    content_->beginAppearance(true, animated);
    auto content = content_;
    // The task holds its own reference, so the closing call reaches this content even if content_
    // is replaced meanwhile.
    if (animated)
        RunLoop::main().post([content, animated] { content->endAppearance(animated); });
    else
        content->endAppearance(false);
}

void PopoverController::layout() {
    if (!container_ || !content_) return;
    Rect screen = Window::keyWindow() ? Window::keyWindow()->bounds() : Screen::bounds();
    // Leaves room for margins of 5 at the sides, 25 above and 5 below. On a screen 1024 wide, a
    // popover 320 wide with its anchor's middle at 100 would start at -60 and is moved to 5; the
    // arrow offset is then 100 - 165 = -65.
    double w = std::min(size_.width, screen.width() - 10), h = std::min(size_.height, screen.height() - 30);
    double x = std::clamp(anchor_.midX() - w / 2, 5.0, std::max(5.0, screen.width() - w - 5));
    double y = anchor_.maxY() + 12;
    if (arrow_ == PopoverArrowDirectionLeft) {
        x = anchor_.maxX() + 12;
        y = std::clamp(anchor_.midY() - h / 2, 25.0, std::max(25.0, screen.height() - h - 5));
    } else if (y + h > screen.height() - 5) {
        y = std::max(25.0, screen.height() - 5 - h);
    }
    frame_ = Rect(x, y, w, h);
    container_->setFrame(frame_);
    if (background_) background_->setFrame(Rect(0, 0, w, h));
    if (auto* frameView = dynamic_cast<PopoverBackgroundView*>(background_.get())) {
        bool sideways = arrow_ == PopoverArrowDirectionLeft || arrow_ == PopoverArrowDirectionRight;
        frameView->setArrowDirection(arrow_);
        frameView->setArrowOffset(sideways ? anchor_.midY() - frame_.midY() : anchor_.midX() - frame_.midX());
    }
    content_->layoutForFrame(Rect(0, 0, w, h));
    // Each new showing makes a new container, so the content's view may still have to move into
    // it.
    if (content_->view()->superview() != container_.get()) container_->addSubview(content_->view());
}

void PopoverController::dismissPopoverAnimated(bool animated) {
    if (!visible_) return;
    auto self = std::static_pointer_cast<PopoverController>(shared_from_this());
    // Cleared first, so a dismissal made from the content's callbacks returns at once. self keeps
    // the controller alive when the list lets go of it.
    visible_ = false;
    auto& list = shownPopovers();
    list.erase(std::remove(list.begin(), list.end(), self), list.end());
    if (content_) content_->beginAppearance(false, animated);
    if (container_) container_->removeFromSuperview();
    auto content = content_;
    if (content) {
        if (animated)
            RunLoop::main().post([content, animated] { content->endAppearance(animated); });
        else
            content->endAppearance(false);
    }
}

bool PopoverController::tapOutside() {
    if (!visible_) return false;
    auto self = shared_from_this();
    // Only this path asks the delegate and tells it afterwards; dismissPopoverAnimated called
    // directly does neither.
    if (delegate_ && !delegate_->popoverControllerShouldDismissPopover(*this)) return false;
    dismissPopoverAnimated(false);
    if (delegate_) delegate_->popoverControllerDidDismissPopover(*this);
    return true;
}

std::vector<std::shared_ptr<PopoverController>> PopoverController::visiblePopovers() { return shownPopovers(); }

void PopoverController::reset() {
    // Popovers go without appearance calls or delegate messages; the local list keeps them alive
    // through the loop.
    auto list = std::move(shownPopovers());
    shownPopovers().clear();
    for (auto& p : list) {
        p->visible_ = false;
        if (p->container_) p->container_->removeFromSuperview();
    }
}

}  // namespace platform
