#pragma once
// The location map screen: the places with tasks around the device. (Its map
// comes with the task entry screens; until then the screen is titled only.)

#include <memory>

#include "platform/ViewController.hpp"

class EditLocationController : public platform::ViewController {
public:
    EditLocationController();
    // The screen of the nearby places.
    static std::shared_ptr<EditLocationController> showLocationController();
};
