/*
 * Slides one screen in while another slides out, and keeps appearance events, parent links and
 * view removal in step with that. DetailSlide::run holds the shared mechanics and asks its caller
 * through isCurrent which screen counts at the end. DualViewController records the new screen in
 * current_ before starting a slide, so overlapping slides judge by the latest choice.
 */
#include "app/DualViewController.hpp"

#include "platform/NotificationCenter.hpp"
#include "platform/View.hpp"

using platform::Rect;

void DualViewController::viewDidLoad() {
    PZNavigationBarTitleCustomViewController::viewDidLoad();
    // Without clipping, a screen at its off position, one pane width to the left, could be drawn
    // over the neighbouring column.
    view()->setClipsToBounds(true);
}

void DualViewController::viewDidAppear(bool) {
    if (onScreenRect_.width() == 0) {
        const Rect frame = view()->frame();
        offScreenRect_ = Rect(-frame.width(), 0, frame.width(), frame.height());
        onScreenRect_ = Rect(0, 0, frame.width(), frame.height());
    }
}

std::vector<platform::ViewController*> DualViewController::visibleChildViewControllers() const {
    if (current_) return {current_.get()};
    return {};
}

void DualViewController::adjustSubView(double width, double height) {
    if (current_) current_->view()->setFrame(Rect(0, 0, width, height));
}

void DetailSlide::run(platform::ViewController& pane, const std::shared_ptr<platform::ViewController>& in,
                      const std::shared_ptr<platform::ViewController>& out, const Rect& off, const Rect& on,
                      const std::function<void()>& alongside,
                      std::function<bool(const platform::ViewController*)> isCurrent, std::function<void()> finished) {
    // Read once and reused at the end, so each begun appearance change is also ended, even if the
    // pane is shown or hidden meanwhile.
    const bool shown = pane.isAppearing();
    if (in) {
        in->setParentViewController(&pane);
        // The start state must be set before the animation block, which then moves the view from
        // here to on and full opacity.
        in->view()->setFrame(off);
        in->view()->setAlpha(0);
        pane.view()->addSubview(in->view());
        if (shown) in->beginAppearance(true, true);
    }
    if (out && shown) out->beginAppearance(false, true);
    std::shared_ptr<platform::View> movedOut = out ? out->view() : nullptr;
    platform::ViewAnimation::animate(
        kDuration,
        [&] {
            if (in) {
                in->view()->setFrame(on);
                in->view()->setAlpha(1);
            }
            if (movedOut) {
                movedOut->setFrame(off);
                movedOut->setAlpha(0);
            }
            if (alongside) alongside();
        },
        [weakPane = std::weak_ptr<platform::Object>(pane.weak_from_this()), in, out, movedOut, shown,
         isCurrent = std::move(isCurrent), finished = std::move(finished)](bool) {
            auto pane = std::static_pointer_cast<platform::ViewController>(weakPane.lock());
            // If A gives way to B and A is sent again before the end, the first slide finds A
            // current and leaves it in place; the second then removes B. With the pane gone,
            // isCurrent is not called, since the callers' lambdas hold a plain pointer to it.
            if (movedOut && (!pane || !isCurrent(out.get()))) {
                movedOut->removeFromSuperview();
                // A screen that has been given another parent meanwhile keeps it.
                if (out->parentViewController() == pane.get()) out->setParentViewController(nullptr);
            }
            if (shown) {
                if (out) out->endAppearance(true);
                if (in) in->endAppearance(true);
            }
            if (pane && finished) finished();
        });
}

void DualViewController::displayDetailView(std::shared_ptr<platform::ViewController> screen) {
    if (screen == current_) return;
    const Rect frame = view()->frame();
    std::shared_ptr<platform::ViewController> old = std::move(current_);
    current_ = screen;   // from now on: sending it again does nothing
    DetailSlide::run(
        *this, screen, old, Rect(-frame.width(), 0, frame.width(), frame.height()),
        Rect(0, 0, frame.width(), frame.height()), nullptr,
        [this](const platform::ViewController* c) { return current_.get() == c; },
        [] { platform::NotificationCenter::defaultCenter().post(NotificationDetailViewDidFinishAnimating); });
}
