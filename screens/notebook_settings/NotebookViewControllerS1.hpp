#pragma once
// The notebook home screen, the first screen of the notebook stack. Each time
// it appears it starts the coordinator's start-up chores on a new worker
// thread. It saves itself as the notebook screens. (Its lists come with the
// notebook screens.)

#include <optional>

#include "app/AppState.hpp"
#include "platform/ViewController.hpp"

class NotebookViewControllerS1 : public platform::ViewController, public StateItemProtocol {
public:
    NotebookViewControllerS1();
    void viewDidAppear(bool animated) override;
    std::optional<StateItem> controllerState() override;
};
