#pragma once
// A view that multiplies the theme's title overlay colour into a cell, its
// left corners rounded (radius 10) by the cell position: 0 top-left, 1 none,
// 3 bottom-left, 5 both; any other position draws no overlay.

#include "platform/View.hpp"

class MultiplyModeBlender : public platform::View {
public:
    MultiplyModeBlender() { setOpaque(false); }
    explicit MultiplyModeBlender(const platform::Rect& frame) : View(frame) { setOpaque(false); }
    std::string kindName() const override { return "MultiplyModeBlender"; }

    // Loading from an interface file sets the position to 1.
    void awakeFromNib() { setPosition(1); }

    int position() const { return position_; }
    // Stores the position; a change asks for a redraw.
    void setPosition(int position);

    void drawRect(const platform::Rect& rect) override;

private:
    int position_ = 0;
};
