#pragma once
// The settings page "Fields & Defaults". (Its rows come with its own work; until then
// it is a titled page of its final class, opened from the settings root.)

#include <cstdint>
#include <memory>

#include "ui/PZTableViewController.hpp"

class FieldDefaultsS1 : public PZTableViewController {
public:
    using PZTableViewController::PZTableViewController;
    static std::shared_ptr<FieldDefaultsS1> fieldDefaultController();
};
