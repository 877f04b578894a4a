#pragma once
// The drawn backgrounds of the detail list rows (task rows and notebook page
// rows): the plain one fills the row with the theme's cell colour, less its
// last column, and draws a one-point line just inside its right edge; the
// highlighted one (the selected row) fills the whole row with the theme's
// highlight colour, draws the same right-edge line and, unless it is the
// notebook's, a separator along its bottom edge. Main thread.

#include "platform/View.hpp"

class DetailListCellBackground : public platform::View {
public:
    explicit DetailListCellBackground(const platform::Rect& frame = {});
    std::string kindName() const override { return "DetailListCellBackground"; }
    void drawRect(const platform::Rect& rect) override;

protected:
    // The one-point line half a point inside the right edge of `rect`.
    static void strokeRightEdge(platform::GraphicsContext& context, const platform::Rect& rect);
};

class DetailListCellBackgroundHighlighted : public DetailListCellBackground {
public:
    explicit DetailListCellBackgroundHighlighted(const platform::Rect& frame = {});
    std::string kindName() const override { return "DetailListCellBackgroundHighlighted"; }

    // The notebook's rows have no bottom separator.
    bool notebook() const { return notebook_; }
    void setNotebook(bool notebook);
    void drawRect(const platform::Rect& rect) override;

private:
    bool notebook_ = false;
};
