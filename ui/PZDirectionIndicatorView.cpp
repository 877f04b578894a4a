/*
 * Shows a sort direction with two stacked triangles, giving one its full height and the other
 * none. Type 1 shows the south triangle, -1 the north one and 0 neither. The plain setter changes
 * the frames at once, while the animated one shrinks one triangle and then grows the other, using
 * changes_ to drop a growth that a later change has overtaken.
 */
#include "ui/PZDirectionIndicatorView.hpp"

namespace {

void setHeight(platform::View* view, double y, double height) {
    if (!view) return;
    platform::Rect frame = view->frame();
    frame.origin.y = y;
    frame.size.height = height;
    view->setFrame(frame);
}

std::shared_ptr<platform::ImageView> triangle(double y, double width, const char* drawing) {
    const double height = PZDirectionIndicatorView::kTriangleHeight;
    auto view = std::make_shared<platform::ImageView>(platform::Image::imageWithSize(platform::Size{width, height}, 1, drawing));
    view->setFrame(platform::Rect(0, y, width, height));
    return view;
}

}  // namespace

std::shared_ptr<PZDirectionIndicatorView> PZDirectionIndicatorView::indicatorWithTriangles(const platform::Rect& frame) {
    auto view = std::make_shared<PZDirectionIndicatorView>(frame);
    view->setNorthTriangle(triangle(0, frame.width(), "triangle up"));
    view->setSouthTraingle(triangle(kTriangleHeight, frame.width(), "triangle down"));
    view->addSubview(view->northTriangle_);
    view->addSubview(view->southTraingle_);
    view->setSortAccessoryType(0);
    return view;
}

// The top edge moves down as the height goes to 0, so the north triangle shrinks towards the line
// where the two meet. The south one keeps its top edge and shrinks up to that same line.
void PZDirectionIndicatorView::collapseNorth() { setHeight(northTriangle_.get(), kTriangleHeight, 0); }
void PZDirectionIndicatorView::showNorth() { setHeight(northTriangle_.get(), 0, kTriangleHeight); }

void PZDirectionIndicatorView::collapseSouth() {
    if (southTraingle_) setHeight(southTraingle_.get(), southTraingle_->frame().y(), 0);
}

void PZDirectionIndicatorView::showSouth() {
    if (southTraingle_) setHeight(southTraingle_.get(), southTraingle_->frame().y(), kTriangleHeight);
}

void PZDirectionIndicatorView::setSortAccessoryType(std::int32_t type) {
    // Counted even when the type stays the same, so a growth still waiting is dropped.
    ++changes_;
    sortAccessoryType_ = type;
    // A type other than 0, -1 and 1 is stored but leaves both triangles as they are.
    if (type == 0) {
        collapseNorth();
        collapseSouth();
    } else if (type == -1) {
        showNorth();
        collapseSouth();
    } else if (type == 1) {
        collapseNorth();
        showSouth();
    }
}

void PZDirectionIndicatorView::setSortAccessoryType(std::int32_t type, bool animated) {
    // The plain setter called under this lock must not take it as well, since a std::mutex cannot
    // be locked twice by one thread.
    std::lock_guard<std::mutex> guard(lock_);
    if (!animated || (type != 1 && type != -1)) {
        setSortAccessoryType(type);
        return;
    }
    // If the count was 5, this change is number 6; a later one makes it 7, and the callback
    // holding 6 then does nothing.
    const std::uint64_t change = ++changes_;
    sortAccessoryType_ = type;
    // Held weakly, so a waiting animation does not keep the view alive.
    std::weak_ptr<platform::Object> weak = weak_from_this();
    // When the first animation stops, the coming triangle grows in a second
    // one, unless the type changed meanwhile.
    auto grow = [weak, change, type](bool) {
        auto self = std::static_pointer_cast<PZDirectionIndicatorView>(weak.lock());
        if (!self || self->changes_ != change) return;
        platform::ViewAnimation::animate(kStepSeconds, [&] { type == 1 ? self->showSouth() : self->showNorth(); });
    };
    // The triangle about to grow is collapsed without animation, so its growth starts from
    // nothing.
    if (type == 1) {
        collapseSouth();
        platform::ViewAnimation::animate(kStepSeconds, [this] { collapseNorth(); }, grow);
    } else {
        collapseNorth();
        platform::ViewAnimation::animate(kStepSeconds, [this] { collapseSouth(); }, grow);
    }
}
