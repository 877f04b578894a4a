/*
 * Redraws the icon and the spoken label from the sort code and direction together whenever either
 * changes; setting a value the button already has returns early, so repeated updates cost no
 * drawing.
 */
#include "screens/notebook_settings/NotebookListSortButton.hpp"

#include "ui/PZSortButton.hpp"
#include "ui/PZStyle.hpp"

void NotebookListSortButton::setSortTypeOfButton(int code) {
    if (code == sortTypeOfButton_) return;
    sortTypeOfButton_ = code;
    setTag(code);
    updateButtonIcons();
}

void NotebookListSortButton::setSortOrder(int direction) {
    if (direction == sortOrder_) return;
    sortOrder_ = direction;
    updateButtonIcons();
}

void NotebookListSortButton::updateButtonIcons() {
    PZStyle::pzStyle().setButtonIcon(*this, sortTypeOfButton_, sortOrder_);
    setAccessibilityLabel(PZSortButton::spokenLabel(sortTypeOfButton_, sortOrder_));
}
