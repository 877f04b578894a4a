#pragma once
// One button of the page list's sort bar: its tag is its sort code (1
// folder, 11 alphabetical, 12 date added, 13 date modified), its order the
// direction it shows (-1 ascending, else descending). A new code or
// direction draws its sprite pieces again and the button is read out (and
// shown by the terminal) as the field and the direction.

#include <string>

#include "platform/Control.hpp"

class NotebookListSortButton : public platform::Button {
public:
    explicit NotebookListSortButton(const platform::Rect& frame = platform::Rect(0, 0, 33, 15)) : Button(frame) {}
    std::string kindName() const override { return "NotebookListSortButton"; }

    int sortTypeOfButton() const { return sortTypeOfButton_; }
    void setSortTypeOfButton(int code);
    int sortOrder() const { return sortOrder_; }
    void setSortOrder(int direction);
    void updateButtonIcons();

private:
    int sortTypeOfButton_ = 0;
    int sortOrder_ = -1;
};
