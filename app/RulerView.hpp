#pragma once
// A view of a vertical ruler for interface files: a tick every 10 points,
// a long one with its value every 50.

#include "platform/View.hpp"

class RulerView : public platform::View {
public:
    using platform::View::View;
    std::string kindName() const override { return "RulerView"; }
    void drawRect(const platform::Rect& rect) override;
};
