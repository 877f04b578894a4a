#pragma once
// A list-row cell whose backgrounds come from the theme's two-tone files.

#include "ui/CellS1.hpp"

class TwoToneCell : public CellS1 {
public:
    using CellS1::CellS1;
    // Sets only the background and the selected background for the position.
    void setPosition(int position) override;
};
