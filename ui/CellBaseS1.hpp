#pragma once
// The base of the grouped cells: a cell position (0-7, see PZStyle) that
// chooses the cell's background and selected background from the theme.

#include "platform/TableViewCell.hpp"

class CellBaseS1 : public platform::TableViewCell {
public:
    explicit CellBaseS1(platform::TableViewCellStyle style = platform::TableViewCellStyle::Default,
                        std::string reuseIdentifier = "")
        : TableViewCell(style, std::move(reuseIdentifier)) {}

    int position() const { return position_; }
    // Stores the position and takes the theme's background and highlighted
    // background for it (none for a position outside 0-7).
    virtual void setPosition(int position);

protected:
    void storePosition(int position) { position_ = position; }

private:
    int position_ = 0;
};
