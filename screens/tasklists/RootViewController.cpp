#include "screens/tasklists/RootViewController.hpp"

#include "app/PZPlinkoraSingleton.hpp"
#include "shell/PZLocalization.hpp"

RootViewController::RootViewController() { setTitle(PZLocalization::localizedString("Tasks")); }

void RootViewController::viewDidAppear(bool animated) {
    PZPlinkoraSingleton::startStartupChores();
    if (AppState::sharedAppState().restoring()) PZPlinkoraSingleton::sharedPZPlinkora().restore();
}

std::optional<StateItem> RootViewController::controllerState() {
    return AppState::stateItemWithType(StateItem::TasksHome);
}
