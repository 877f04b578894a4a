#pragma once
// Header cells of the home screens. HomeSortByHeaderCell shows its title
// upper-cased and an arrow telling whether its list is open;
// HomeSortBySegmentedCell carries a segmented control beside its title;
// SortByHeaderCellBackground is the band drawn behind such a title.

#include <memory>
#include <string>

#include "platform/ImageView.hpp"
#include "ui/CellS1.hpp"
#include "ui/PZDirectionIndicatorView.hpp"
#include "ui/PZSegmentButton.hpp"

class HomeSortByHeaderCell : public CellS1 {
public:
    explicit HomeSortByHeaderCell(std::string reuseIdentifier = "GroupHeaderIdentifier");
    std::string kindName() const override { return "HomeSortByHeaderCell"; }

    const std::shared_ptr<PZDirectionIndicatorView>& expandView() const { return expandView_; }
    bool expanded() const { return expanded_; }
    // Open: arrow -1, closed: arrow 1 (animated when it changes, not the first time).
    void setExpanded(bool expanded);
    // The title upper-cased.
    void setTitle(std::string title) override;

private:
    void updateAccessibility();
    std::shared_ptr<PZDirectionIndicatorView> expandView_;
    std::string plainTitle_;
    bool expanded_ = false;
    bool initialised_ = false;
};

class HomeSortBySegmentedCell : public CellS1 {
public:
    // The control's view joins the cell at x 100, y 6, at its own size.
    explicit HomeSortBySegmentedCell(std::shared_ptr<PZSegmentButton> control,
                                     std::string reuseIdentifier = "GroupHeaderButtonsIdentifier");
    std::string kindName() const override { return "HomeSortBySegmentedCell"; }
    const std::shared_ptr<PZSegmentButton>& segmentedControl() const { return segmentedControl_; }
    void setTitle(std::string title) override;
    void disclosureAction() {}

private:
    std::shared_ptr<PZSegmentButton> segmentedControl_;
};

class SortByHeaderCellBackground : public platform::ImageView {
public:
    static constexpr double kBandWidth = 91;
    using platform::ImageView::ImageView;
    std::string kindName() const override { return "SortByHeaderCellBackground"; }
    // The theme's title overlay colour, multiplied over a band 91 wide from the top left.
    void drawRect(const platform::Rect& rect) override;
};
