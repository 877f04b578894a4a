#pragma once
// The sortable cell (cell type 8): a generic cell with a sort-direction arrow
// as accessory, used by the sort-field list. It never shows a selected state.

#include <cstdint>
#include <memory>
#include <string>

#include "ui/PZDirectionIndicatorView.hpp"
#include "ui/PZTableViewCell.hpp"

class PZTableViewSortableCell : public PZTableViewCell {
public:
    explicit PZTableViewSortableCell(std::string reuseIdentifier = "PZTableViewSortIndicator");

    // A cell from the interface file "PZSortableCellS1" (the identifier is not used).
    static std::shared_ptr<PZTableViewSortableCell> pzSortableCellWithReuseIdentifier(const std::string& identifier);

    std::int32_t sortAccessoryType() const { return sortAccessoryType_; }
    void setSortAccessoryType(std::int32_t v) { sortAccessoryType_ = v; }
    const std::shared_ptr<PZDirectionIndicatorView>& direction() const { return direction_; }
    void setDirection(std::shared_ptr<PZDirectionIndicatorView> d) { direction_ = std::move(d); }
    bool isAccessibilityElement() const { return true; }

    void setSelected(bool selected, bool animated) override {}

private:
    std::int32_t sortAccessoryType_ = 0;
    std::shared_ptr<PZDirectionIndicatorView> direction_;
};
