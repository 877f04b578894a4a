#pragma once
// Two small views of the notebook screens: a navigation bar that takes
// touches only inside itself (its user interaction follows each hit test),
// and a view that is never opaque.

#include "platform/Geometry.hpp"
#include "platform/NavigationController.hpp"
#include "platform/View.hpp"

class ObjectListNavigationBar : public platform::NavigationBar {
public:
    using platform::NavigationBar::NavigationBar;
    std::string kindName() const override { return "ObjectListNavigationBar"; }
    // Interaction on exactly when the point lies inside the bar; then as any bar.
    platform::View* hitTest(platform::Point p) override;
};

class GroupNavigationView : public platform::View {
public:
    GroupNavigationView();
    explicit GroupNavigationView(const platform::Rect& frame);
    std::string kindName() const override { return "GroupNavigationView"; }
    // Stays transparent whatever is asked.
    void setOpaque(bool) { platform::View::setOpaque(false); }
};
