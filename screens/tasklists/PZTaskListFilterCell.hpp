#pragma once
// A filter row of an older filter layout (no screen makes it now): a title,
// segments from the row's names, a reveal icon and a check mark. The row is
// a value here: the owner hands it again (setItem) whenever its "on" or
// "value" changes, and the cell re-selects its segment and redraws.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "lists/PZItemDescriptor.hpp"
#include "ui/CellS1.hpp"
#include "ui/PZSegmentButton.hpp"

class PZTaskListFilterCell;

class PZTaskListFilterCellDelegate {
public:
    virtual ~PZTaskListFilterCellDelegate() = default;
    virtual void pzTaskListFilterCellDidChangeValue(PZTaskListFilterCell& cell, std::int32_t value) {}
};

class PZTaskListFilterCell : public CellS1 {
public:
    explicit PZTaskListFilterCell(std::string reuseIdentifier = "PZTaskListFilterCell");
    std::string kindName() const override { return "PZTaskListFilterCell"; }

    const std::shared_ptr<PZSegmentButton>& segmentedControl() const { return segmentedControl_; }
    const std::shared_ptr<platform::ImageView>& revealIcon() const { return revealIcon_; }
    const std::optional<PZItemDescriptor>& item() const { return item_; }
    PZTaskListFilterCellDelegate* delegate() const { return delegate_; }
    void setDelegate(PZTaskListFilterCellDelegate* d) { delegate_ = d; }

    // Takes a copy of the row (without cell and screen), selects the segment
    // of its value and redraws.
    void setItem(const PZItemDescriptor& item);
    void layoutSubviews() override;

private:
    void setSegmentTitles(const std::vector<std::string>& titles);
    std::shared_ptr<PZSegmentButton> segmentedControl_;
    std::shared_ptr<platform::ImageView> revealIcon_;
    std::optional<PZItemDescriptor> item_;
    PZTaskListFilterCellDelegate* delegate_ = nullptr;
};
