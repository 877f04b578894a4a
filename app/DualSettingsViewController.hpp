#pragma once
// The detail pane of the tablet's settings container: a toolbar with two
// title labels (the shown page's title moves from B to A as the page slides
// in), the standard toolbar buttons, a left and a right button of the page's
// own, and the page below the toolbar, slid in from the left over 0.25 s.
// As in the task container's pane, the new page is the current one from the
// moment it is sent. Main thread only.

#include <memory>
#include <vector>

#include "platform/Label.hpp"
#include "platform/NavigationController.hpp"
#include "platform/ViewController.hpp"

class DualSettingsViewController : public platform::ViewController {
public:
    DualSettingsViewController();

    const std::shared_ptr<platform::ViewController>& currentDetailView() const { return current_; }
    // Slides `screen` in (nothing when it is shown already); null takes the current page away.
    void displayDetailView(std::shared_ptr<platform::ViewController> screen);
    void dismissDetailView() { displayDetailView(nullptr); }
    // The rectangles below the toolbar, and the current page's view in place.
    void adjustSubView();

    platform::Toolbar& toolbar();
    platform::Label& customTitleA();
    platform::Label& customTitleB();
    const std::vector<platform::BarButtonItemRef>& standardToolbarButtons() const { return standardToolbarButtons_; }
    void setStandardToolbarButtons(std::vector<platform::BarButtonItemRef> items) {
        standardToolbarButtons_ = std::move(items);
    }
    const std::vector<platform::BarButtonItemRef>& toolbarItemsArray();
    void setToolbarItemsArray(std::vector<platform::BarButtonItemRef> items);
    // With fewer than 4 toolbar items the button is appended; otherwise it
    // replaces the last one when that one has an action, else it is appended.
    void setRightBarButton(platform::BarButtonItemRef button);
    // The same at the front.
    void setLeftBarButton(platform::BarButtonItemRef button);
    const platform::BarButtonItemRef& rightBarButton() const { return rightBarButton_; }
    const platform::BarButtonItemRef& leftBarButton() const { return leftBarButton_; }
    const platform::Rect& offScreenRect() const { return offScreenRect_; }
    const platform::Rect& onScreenRect() const { return onScreenRect_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    std::vector<platform::ViewController*> visibleChildViewControllers() const override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) const override { return true; }

private:
    // Replaces the item at that end when the toolbar holds 4 or more and that
    // item has an action; else adds the button there.
    void placeButton(platform::BarButtonItemRef button, bool atEnd);

    std::shared_ptr<platform::ViewController> current_;
    std::shared_ptr<platform::Toolbar> toolbar_;
    std::shared_ptr<platform::Label> customTitleA_, customTitleB_;
    std::vector<platform::BarButtonItemRef> standardToolbarButtons_;
    platform::BarButtonItemRef rightBarButton_, leftBarButton_;
    platform::Rect offScreenRect_, onScreenRect_;
};
