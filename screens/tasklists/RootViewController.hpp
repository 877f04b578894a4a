#pragma once
// The tasks home screen, the first screen of the tasks stack. Each time it
// appears it starts the coordinator's start-up chores on a new worker thread
// and, while a saved stack is being restored, has the coordinator go on
// restoring. It saves itself as the tasks home screen. (Its lists come with
// the task list screens.)

#include <optional>

#include "app/AppState.hpp"
#include "platform/ViewController.hpp"

class RootViewController : public platform::ViewController, public StateItemProtocol {
public:
    RootViewController();
    void viewDidAppear(bool animated) override;
    std::optional<StateItem> controllerState() override;
};
