#pragma once
// The segmented cell: a segmented control that the row model targets for
// value changes, and an icon. Loaded from the interface file its row names.

#include <memory>

#include "platform/Control.hpp"
#include "platform/ImageView.hpp"
#include "ui/PZTableViewCell.hpp"

class PZTableViewSegmentedCell : public PZTableViewCell {
public:
    explicit PZTableViewSegmentedCell(std::string reuseIdentifier = "PZTableViewSegmentedCell")
        : PZTableViewCell(std::move(reuseIdentifier)) {}

    const std::shared_ptr<platform::SegmentedControl>& segmentedControl() const { return segmentedControl_; }
    void setSegmentedControl(std::shared_ptr<platform::SegmentedControl> c) { segmentedControl_ = std::move(c); }
    const std::shared_ptr<platform::ImageView>& revealIcon() const { return revealIcon_; }
    void setRevealIcon(std::shared_ptr<platform::ImageView> v) { revealIcon_ = std::move(v); }

private:
    std::shared_ptr<platform::SegmentedControl> segmentedControl_;
    std::shared_ptr<platform::ImageView> revealIcon_;
};
