/*
 * Picks both row backgrounds from the theme by position, one normal and one for selection.
 */
#include "ui/TwoToneCell.hpp"

#include "ui/PZStyle.hpp"

void TwoToneCell::setPosition(int position) {
    const PZStyle& style = PZStyle::pzStyle();
    setBackgroundView(style.twoToneCellBackgroundImageViewForPosition(position, false));
    setSelectedBackgroundView(style.twoToneCellBackgroundImageViewForPosition(position, true));
}
