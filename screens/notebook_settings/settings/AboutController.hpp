#pragma once
// The settings page "About". (Its rows come with its own work; until then
// it is a titled page of its final class, opened from the settings root.)

#include <cstdint>
#include <memory>

#include "ui/PZTableViewController.hpp"

class AboutController : public PZTableViewController {
public:
    using PZTableViewController::PZTableViewController;
    static std::shared_ptr<AboutController> aboutController();
};
