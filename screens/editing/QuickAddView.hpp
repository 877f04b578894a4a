#pragma once
// The quick-add sheet's background: a plain view that draws one light-grey
// horizontal line at the height `line` (the top of the defaults strip),
// across the drawn width; no line while `line` is 0 or less. Main thread.

#include "platform/View.hpp"

class QuickAddView : public platform::View {
public:
    using platform::View::View;
    std::string kindName() const override { return "QuickAddView"; }

    double line() const { return line_; }
    // Redraws.
    void setLine(double line);
    void drawRect(const platform::Rect& rect) override;

private:
    double line_ = 0;
};
