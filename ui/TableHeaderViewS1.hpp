#pragma once
// The drawn edges of grouped sections: the rounded top edge drawn at the
// bottom of a section header, its tasks-home variant with a light band, the
// rounded bottom edge drawn above a footer, a footer that can show the theme
// background, and a table header that hands its height changes to its table.

#include "platform/View.hpp"

class TableHeaderViewS1 : public platform::View {
public:
    TableHeaderViewS1() { setOpaque(false); }
    explicit TableHeaderViewS1(const platform::Rect& frame) : View(frame) { setOpaque(false); }
    std::string kindName() const override { return "TableHeaderViewS1"; }
    void drawRect(const platform::Rect& rect) override;
};

class HomeGroupTableHeader : public TableHeaderViewS1 {
public:
    using TableHeaderViewS1::TableHeaderViewS1;
    std::string kindName() const override { return "HomeGroupTableHeader"; }
    void drawRect(const platform::Rect& rect) override;
};

class TableFooterViewS1 : public platform::View {
public:
    TableFooterViewS1() { setOpaque(false); }
    explicit TableFooterViewS1(const platform::Rect& frame) : View(frame) { setOpaque(false); }
    std::string kindName() const override { return "TableFooterViewS1"; }
    void drawRect(const platform::Rect& rect) override;
};

class BackgroundTrackingFooter : public platform::View {
public:
    using View::View;
    std::string kindName() const override { return "BackgroundTrackingFooter"; }
    // The theme's base background when shown, else clear; then a redraw.
    void setShowBackground(bool show);
};

class TableHeaderAnimated : public platform::View {
public:
    using View::View;
    std::string kindName() const override { return "TableHeaderAnimated"; }
    // Installs itself again as its table's header view, so that the table
    // takes over a change of its height.
    void drawRect(const platform::Rect& rect) override;
};
