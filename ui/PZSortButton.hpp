#pragma once
// A sort button of the task list's sort bar: the sort field's icon drawn on
// the base icon of the sort direction. Changing the field or the direction
// draws both images again; with direction 0 nothing is drawn (the images
// stay as they were).

#include <string>

#include "platform/Control.hpp"

class PZSortButton : public platform::Button {
public:
    explicit PZSortButton(const platform::Rect& frame = platform::Rect(0, 0, 44, 28)) : Button(frame) {}
    std::string kindName() const override { return "PZSortButton"; }
    int type() const { return type_; }
    void setType(int type);
    int direction() const { return direction_; }
    void setDirection(int direction);
    // How a sort button is read out (and shown by the terminal): the sort
    // code's field and the direction ("Alphabetical ascending").
    static std::string spokenLabel(int sortCode, int direction);

private:
    void rebuildImages();
    int type_ = 0;
    int direction_ = 0;
};
