#include "screens/editing/EditLocationController.hpp"

#include "shell/PZLocalization.hpp"
#include "store/Location.hpp"

EditLocationController::EditLocationController(std::string nibName)
    : PZNavigationBarTitleCustomViewController(nibName), iPadManualEdit_(nibName == "EditManualLocation") {}

std::shared_ptr<EditLocationController> EditLocationController::editLocationController() {
    return std::make_shared<EditLocationController>("EditLocation");
}

std::shared_ptr<EditLocationController> EditLocationController::showLocationController() {
    auto screen = std::make_shared<EditLocationController>("ShowLocation");
    screen->setMapStyle(kMapStyleNearby);
    screen->setTitle(PZLocalization::localizedString("Nearby"));
    return screen;
}

std::shared_ptr<EditLocationController> EditLocationController::editLocationControllerForiPadManualEdit() {
    return std::make_shared<EditLocationController>("EditManualLocation");
}

void EditLocationController::viewDidLoad() {
    PZNavigationBarTitleCustomViewController::viewDidLoad();
    setTitle(PZLocalization::localizedString(mapStyle_ == kMapStyleNearby ? "Nearby" : "Map"));
}

void EditLocationController::saveAction() {
    if (delegate_) delegate_->editLocationViewControllerDidAddLocation(*this, locationToEdit());
}

void EditLocationController::cancelAction() {
    if (delegate_) delegate_->editLocationViewControllerDidCancel(*this);
}
