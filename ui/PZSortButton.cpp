#include "ui/PZSortButton.hpp"

#include <cmath>

#include "lists/FieldNames.hpp"
#include "platform/Image.hpp"
#include "shell/PZLocalization.hpp"
#include "ui/PZStyle.hpp"

void PZSortButton::setType(int type) {
    if (type == type_) return;
    type_ = type;
    rebuildImages();
}

void PZSortButton::setDirection(int direction) {
    if (direction == direction_) return;
    direction_ = direction;
    rebuildImages();
}

void PZSortButton::rebuildImages() {
    if (direction_ == 0) return;
    const PZStyle& style = PZStyle::pzStyle();
    platform::ImageRef base = style.sortBaseIconForDirection(direction_);
    platform::ImageRef icon = style.sortIconForSortType(type_);
    if (!base) return;
    // The field's icon at x 4, centred vertically, on the direction's base.
    const double iconY = icon ? std::floor((base->size().height - icon->size().height) / 2) : 0;
    const std::string drawing = base->name() + "+" + (icon ? icon->name() : std::string()) + "@4," +
                                std::to_string(static_cast<int>(iconY));
    setImage(platform::Image::imageWithSize(base->size(), base->scale(), drawing), platform::ControlStateNormal);
    // The highlight colour masked by the normal image, the image over it at alpha 0.2.
    setImage(platform::Image::imageWithSize(base->size(), base->scale(), "highlighted:" + drawing),
             platform::ControlStateHighlighted);
    // Read out as the field and the direction its image shows.
    setAccessibilityLabel(spokenLabel(type_, direction_));
}

std::string PZSortButton::spokenLabel(int sortCode, int direction) {
    const std::string field = FieldNames::nameForSortType(sortCode).value_or(std::string());
    const std::string way = PZLocalization::localizedString(direction == -1 ? "ascending" : "descending");
    return field.empty() ? way : field + " " + way;
}
