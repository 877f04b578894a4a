#pragma once
// The settings page of a group kind (folders, contexts, goals, locations).
// (Its rows come with its own work; until then
// it is a titled page of its final class, opened from the settings root.)

#include <cstdint>
#include <memory>

#include "ui/PZTableViewController.hpp"

class GroupSettings : public PZTableViewController {
public:
    using PZTableViewController::PZTableViewController;
    static std::shared_ptr<GroupSettings> groupControllerForFieldType(std::int32_t fieldType);
    // The field type the page was made for (1 folders, 2 contexts, 3 goals, 15 locations).
    std::int32_t fieldType() const { return fieldType_; }

private:
    std::int32_t fieldType_ = 0;
};
