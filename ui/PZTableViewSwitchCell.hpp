#pragma once
// The switch cell and the switch cell with a second text line (its
// detailTextLabel2 shows the row's second subtitle; its rows are 62 points
// taller). The table screen or the row model listens to the switch.

#include <memory>

#include "platform/Control.hpp"
#include "ui/PZTableViewCell.hpp"

// What both switch cells hold.
class PZSwitchCellBase : public PZTableViewCell {
public:
    using PZTableViewCell::PZTableViewCell;
    const std::shared_ptr<platform::Switch>& cellSwitch() const { return cellSwitch_; }
    void setCellSwitch(std::shared_ptr<platform::Switch> s) { cellSwitch_ = std::move(s); }

private:
    std::shared_ptr<platform::Switch> cellSwitch_;
};

class PZTableViewSwitchCell : public PZSwitchCellBase {
public:
    explicit PZTableViewSwitchCell(std::string reuseIdentifier = "PZTableViewSwitchCell")
        : PZSwitchCellBase(std::move(reuseIdentifier)) {}
};

class PZTableViewSwitchSubtitleCell : public PZSwitchCellBase {
public:
    explicit PZTableViewSwitchSubtitleCell(std::string reuseIdentifier = "PZTableViewSwitchSubtitleCell")
        : PZSwitchCellBase(std::move(reuseIdentifier)) {}
};
