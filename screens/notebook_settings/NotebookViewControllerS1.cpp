#include "screens/notebook_settings/NotebookViewControllerS1.hpp"

#include "app/PZPlinkoraSingleton.hpp"
#include "shell/PZLocalization.hpp"

NotebookViewControllerS1::NotebookViewControllerS1() { setTitle(PZLocalization::localizedString("Notes")); }

void NotebookViewControllerS1::viewDidAppear(bool) { PZPlinkoraSingleton::startStartupChores(); }

std::optional<StateItem> NotebookViewControllerS1::controllerState() {
    return AppState::stateItemWithType(StateItem::Notebook);
}
