#include "screens/notebook_settings/MasterSettingsViewController.hpp"

#include "app/DualSettingsViewController.hpp"
#include "shell/PZDevice.hpp"

using platform::Rect;

MasterSettingsViewController::MasterSettingsViewController(
    std::shared_ptr<platform::NavigationController> settingsStack)
    : settingsStack_(std::move(settingsStack)), detailController_(std::make_shared<DualSettingsViewController>()) {
    settingsStack_->setParentViewController(this);
    detailController_->setParentViewController(this);
}

void MasterSettingsViewController::loadView() {
    setView(std::make_shared<platform::View>(platform::Screen::applicationFrame()));
}

void MasterSettingsViewController::viewDidLoad() {
    view()->addSubview(settingsStack_->view());
    view()->addSubview(detailController_->view());
    layoutDualView();
}

void MasterSettingsViewController::viewWillAppear(bool) { layoutDualView(); }

std::vector<platform::ViewController*> MasterSettingsViewController::visibleChildViewControllers() const {
    return {settingsStack_.get(), detailController_.get()};
}

void MasterSettingsViewController::willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation o,
                                                                             double duration) {
    platform::ViewController::willAnimateRotationToInterfaceOrientation(o, duration);
    layoutDualView();
}

void MasterSettingsViewController::layoutDualView() {
    if (!isViewLoaded()) return;
    const Rect bounds = view()->bounds();
    const double width = PZDevice::orientationWidth();
    settingsStack_->view()->setFrame(Rect(0, bounds.y(), kSettingsWidth, bounds.height()));
    detailController_->view()->setFrame(Rect(kSettingsWidth, bounds.y(), width - kSettingsWidth, bounds.height()));
    detailController_->adjustSubView();
}

platform::ViewController* MasterSettingsViewController::currentDetailViewController() const {
    return detailController_->currentDetailView().get();
}
