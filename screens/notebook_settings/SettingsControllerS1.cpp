#include "screens/notebook_settings/SettingsControllerS1.hpp"

#include "shell/PZLocalization.hpp"

SettingsControllerS1::SettingsControllerS1() { setTitle(PZLocalization::localizedString("Settings")); }

std::optional<StateItem> SettingsControllerS1::controllerState() {
    return AppState::stateItemWithType(StateItem::SettingsRoot);
}
