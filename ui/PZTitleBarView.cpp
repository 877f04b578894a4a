/*
 * Builds a screen view that stretches both ways with its container and carries its own navigation
 * bar along the top edge.
 */
#include "ui/PZTitleBarView.hpp"

#include "platform/NavigationController.hpp"

namespace pztitlebar {

std::shared_ptr<platform::View> screenViewWithTitleBar(double width, double height) {
    auto view = std::make_shared<platform::View>(platform::Rect(0, 0, width, height));
    view->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleHeight);
    auto bar = std::make_shared<platform::NavigationBar>();
    bar->setFrame(platform::Rect(0, 0, width, kBarHeight));
    // Only the width is flexible, so the bar keeps its height when the screen grows.
    bar->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    view->addSubview(bar);
    return view;
}

}  // namespace pztitlebar
