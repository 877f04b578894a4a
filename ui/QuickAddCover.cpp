/*
 * Surrounds a field with clear views that catch taps elsewhere in the container, and takes them
 * away again.
 */
#include "ui/QuickAddCover.hpp"

#include "platform/RunLoop.hpp"
#include "platform/View.hpp"

namespace QuickAddCover {

void cover(Covers& covers, platform::View& field, platform::View& container, std::function<void()> tapped) {
    using platform::Rect;
    for (const auto& old : covers) old->removeFromSuperview();
    covers.clear();
    const Rect f = field.convertRect(field.bounds(), &container);
    const double w = container.bounds().width(), h = container.bounds().height();
    // For a field at (10, 50) sized 200 x 30 in a 320 x 480 container, the left cover is 10 wide,
    // the upper 50 high, the right spans x 210 to 320 and the lower y 80 to 480. They overlap at
    // the corners.
    const Rect rects[] = {Rect(0, 0, f.x(), h), Rect(0, 0, w, f.y()),
                          Rect(f.x() + f.width(), 0, w - (f.x() + f.width()), h),
                          Rect(0, f.y() + f.height(), w, h - (f.y() + f.height()))};
    for (int i = 0; i < 4; ++i) {
        auto view = std::make_shared<platform::View>(rects[i]);
        view->setBackgroundColor(platform::Color::clear());
        if (i > 0) view->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
        view->addGestureRecognizer(
            std::make_shared<platform::GestureRecognizer>([tapped](platform::GestureRecognizer&) { tapped(); }));
        container.addSubview(view);
        covers.push_back(view);
    }
}

void uncover(Covers& covers) {
    auto gone = std::move(covers);
    covers.clear();
    for (const auto& view : gone) view->removeFromSuperview();
    // The posted callback does nothing but own the views, which outlive a tap handler that is
    // still running.
    if (!gone.empty()) platform::RunLoop::main().post([gone = std::move(gone)] {});
}

}  // namespace QuickAddCover
