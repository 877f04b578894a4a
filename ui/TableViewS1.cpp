/*
 * Keeps one shadow image per section at the table's right edge and resizes it as the section opens
 * and closes. fillImagesArray has to run first: until then there is no shadow to find and the
 * other calls return without effect. Whenever one shadow changes height, those of the later
 * sections move by the same amount.
 */
#include "ui/TableViewS1.hpp"

#include <algorithm>

namespace {
constexpr double kShadowAnimation = 0.3;
}

void TableViewS1::fillImagesArray() {
    shadowViews_.clear();
    const int sections = dataSource() ? dataSource()->numberOfSectionsInTableView(*this) : 0;
    auto image = platform::Image::imageNamed("cell_middle_right_shadow.png");
    for (int section = 0; section < sections; ++section) {
        auto view = std::make_shared<platform::ImageView>(image);
        // Shadows start with no height and so show nothing until their section is given one. The
        // position in shadowViews_ is the section index.
        view->setFrame(platform::Rect(0, 0, image ? image->size().width : 0, 0));
        shadowViews_.push_back(view);
        addSubview(view);
    }
}

platform::ImageView* TableViewS1::shadowView(int section) const {
    if (section < 0 || section >= static_cast<int>(shadowViews_.size())) return nullptr;
    return shadowViews_[static_cast<size_t>(section)].get();
}

// Puts the shadow against the right edge, just below the section's header, and resets its height
// to 0.
void TableViewS1::placeShadow(platform::ImageView& view, int section) {
    const platform::Rect header = rectForHeaderInSection(section);
    view.setFrame(platform::Rect(frame().width() - view.frame().width(), header.maxY(), view.frame().width(), 0));
}

void TableViewS1::moveLaterShadows(int section, double dy) {
    // The table's section count may differ from the count when the shadows were made, so the
    // smaller one limits the loop.
    const int last = std::min(numberOfSections(), static_cast<int>(shadowViews_.size()));
    for (int later = section + 1; later < last; ++later) {
        platform::ImageView& view = *shadowViews_[static_cast<size_t>(later)];
        platform::Rect f = view.frame();
        f.origin.y += dy;
        view.setFrame(f);
    }
}

void TableViewS1::setSectionShadow(int section, double height) {
    platform::ImageView* view = shadowView(section);
    if (!view) return;
    placeShadow(*view, section);
    platform::Rect f = view->frame();
    f.size.height = height;
    view->setFrame(f);
    // Later shadows move by the full height, not by a difference, so this expects a section whose
    // shadow had no height before.
    moveLaterShadows(section, height);
}

void TableViewS1::expandingSection(int section, double height) {
    platform::ImageView* view = shadowView(section);
    if (!view) return;
    // Placed outside the animation, so that only the growth and the shift of the later shadows are
    // animated.
    placeShadow(*view, section);
    view->setAutoresizingMask(platform::AutoresizingFlexibleLeftMargin);
    platform::ViewAnimation::animate(kShadowAnimation, [this, view, section, height] {
        platform::Rect f = view->frame();
        f.size.height = height;
        view->setFrame(f);
        moveLaterShadows(section, height);
    });
}

void TableViewS1::colapsingSection(int section) {
    // The shadow the expansion of this section grew shrinks again.
    platform::ImageView* view = shadowView(section);
    if (!view) return;
    platform::ViewAnimation::animate(kShadowAnimation, [this, view, section] {
        platform::Rect f = view->frame();
        // The height is read before it is zeroed, since the later shadows move back by it: a
        // section opened by 88 pushed them down 88, and closing it lifts them 88.
        const double height = f.height();
        f.size.height = 0;
        view->setFrame(f);
        moveLaterShadows(section, -height);
    });
}

bool indexPathIsValid(platform::TableView& table, platform::IndexPath path) {
    platform::TableViewDataSource* source = table.dataSource();
    if (!source) return false;
    // The section is checked first, so the data source is never asked for the rows of a section it
    // does not have. With 2 sections, index 2 is already refused.
    if (path.section < 0 || path.section >= source->numberOfSectionsInTableView(table)) return false;
    return path.row >= 0 && path.row < source->tableViewNumberOfRowsInSection(table, path.section);
}
