#pragma once
// The table of the tasks home and notebook screens: grouped rows with one
// shadow image view per section along their right edge, which follows the
// sections as they are placed, expanded and collapsed.

#include <memory>
#include <vector>

#include "platform/ImageView.hpp"
#include "platform/TableView.hpp"

class TableViewS1 : public platform::TableView {
public:
    explicit TableViewS1(const platform::Rect& frame = platform::Rect(0, 0, 320, 416),
                         platform::TableViewStyle style = platform::TableViewStyle::Grouped)
        : TableView(frame, style) {}
    std::string kindName() const override { return "TableViewS1"; }

    const std::vector<std::shared_ptr<platform::ImageView>>& shadowViews() const { return shadowViews_; }

    // One new shadow view ("cell_middle_right_shadow.png", height 0) per
    // section the data source reports, added to the table.
    void fillImagesArray();
    // Places the section's shadow below its header at the right edge with the
    // height given, and moves the later sections' shadows down by it. A
    // section without a shadow view changes nothing.
    void setSectionShadow(int section, double height);
    // The same from height 0, animated (0.3 s).
    void expandingSection(int section, double height);
    // Shrinks the section's shadow to height 0 and moves the later ones up by
    // its height, animated (0.3 s); nothing for a section without a shadow view.
    void colapsingSection(int section);

private:
    platform::ImageView* shadowView(int section) const;
    // Places the section's shadow at height 0 below its header.
    void placeShadow(platform::ImageView& view, int section);
    // Moves the shadows of the sections after `section` down by `dy`.
    void moveLaterShadows(int section, double dy);

    std::vector<std::shared_ptr<platform::ImageView>> shadowViews_;
};

// True when the data source has the path's section and row; false without a data source.
bool indexPathIsValid(platform::TableView& table, platform::IndexPath path);
