/*
 * Looks up a cell's normal and selected backgrounds in the theme each time its position is set.
 */
#include "ui/CellBaseS1.hpp"

#include "platform/ImageView.hpp"
#include "ui/PZStyle.hpp"

void CellBaseS1::setPosition(int position) {
    position_ = position;
    const PZStyle& style = PZStyle::pzStyle();
    setBackgroundView(style.cellBackgroundImageViewForPosition(position, false));
    setSelectedBackgroundView(style.cellBackgroundImageViewForPosition(position, true));
}
