/*
 * Switches the bar's interaction on or off before the base hit test, whose answer can depend on
 * it; group views start non-opaque.
 */
#include "screens/notebook_settings/ObjectListNavigationBar.hpp"

platform::View* ObjectListNavigationBar::hitTest(platform::Point p) {
    setUserInteractionEnabled(pointInside(p));
    return platform::NavigationBar::hitTest(p);
}

GroupNavigationView::GroupNavigationView() { platform::View::setOpaque(false); }

GroupNavigationView::GroupNavigationView(const platform::Rect& frame) : platform::View(frame) {
    platform::View::setOpaque(false);
}
