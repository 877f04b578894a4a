#include "screens/editing/EditLocationController.hpp"

#include "shell/PZLocalization.hpp"

EditLocationController::EditLocationController() { setTitle(PZLocalization::localizedString("Nearby")); }

std::shared_ptr<EditLocationController> EditLocationController::showLocationController() {
    return std::make_shared<EditLocationController>();
}
