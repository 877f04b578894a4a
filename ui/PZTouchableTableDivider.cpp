#include "ui/PZTouchableTableDivider.hpp"

void PZTouchableTableDivider::setCount(std::int32_t count) {
    if (count == count_) return;
    count_ = count;
    countLabelText_ = std::to_string(count);
}

void PZTouchableTableDivider::setExpanded(bool expanded, bool animated) {
    expanded_ = expanded;
}
