#pragma once
// The tablet's settings container: the settings stack in a 320-point column
// at the left, the settings detail pane filling the rest of the
// orientation's width, and a shadow along the column's right edge. Pages
// shown beside the column go through displayDetail; the page's own toolbar
// buttons through the three button setters. Appearance reaches the stack and
// the pane; every turn lays the columns out again.

#include <memory>

#include "app/MasterViewController.hpp"
#include "platform/ImageView.hpp"
#include "platform/NavigationController.hpp"
#include "platform/ViewController.hpp"

class DualSettingsViewController;

class MasterSettingsViewController : public platform::ViewController, public TabletContainer {
public:
    static constexpr double kSettingsWidth = 320;

    explicit MasterSettingsViewController(std::shared_ptr<platform::NavigationController> settingsStack);

    const std::shared_ptr<DualSettingsViewController>& detailController() const { return detailController_; }
    const std::shared_ptr<platform::NavigationController>& settingsStack() const { return settingsStack_; }

    void layoutDualView() override;
    platform::ViewController* currentDetailViewController() const override;
    // The screen shown in the detail pane (nothing when it shows already); null clears the pane.
    void displayDetail(std::shared_ptr<platform::ViewController> screen);
    void dismissDetail();
    void setRightBarButton(platform::BarButtonItemRef button);
    void setLeftBarButton(platform::BarButtonItemRef button);
    void setToolbarItemArray(std::vector<platform::BarButtonItemRef> items);
    const std::shared_ptr<platform::ImageView>& rightShadow() const { return rightShadow_; }
    bool isLandscape() const { return isLandscape_; }

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    std::vector<platform::ViewController*> visibleChildViewControllers() const override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) const override { return true; }
    // The columns follow the turn.
    void willRotateToInterfaceOrientation(platform::InterfaceOrientation o, double duration) override;
    void willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation o, double duration) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;

private:
    std::shared_ptr<platform::NavigationController> settingsStack_;
    std::shared_ptr<DualSettingsViewController> detailController_;
    std::shared_ptr<platform::ImageView> rightShadow_;
    bool isLandscape_ = false;
};
