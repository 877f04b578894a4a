#pragma once
// The settings root, the first screen of the settings stack: titled
// "Settings", it saves itself as the settings root. (Its pages come with the
// settings screens.)

#include <optional>

#include "app/AppState.hpp"
#include "platform/ViewController.hpp"

class SettingsControllerS1 : public platform::ViewController, public StateItemProtocol {
public:
    SettingsControllerS1();
    std::optional<StateItem> controllerState() override;
};
