#pragma once
// The tablet's settings container: the settings stack in a 320-point column
// at the left, and the settings detail pane filling the rest of the
// orientation's width. (The settings pages come with the settings screens.)

#include <memory>

#include "app/MasterViewController.hpp"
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

    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    std::vector<platform::ViewController*> visibleChildViewControllers() const override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) const override { return true; }
    // The columns follow the turn.
    void willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation o, double duration) override;

private:
    std::shared_ptr<platform::NavigationController> settingsStack_;
    std::shared_ptr<DualSettingsViewController> detailController_;
};
