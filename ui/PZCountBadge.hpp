#pragma once
// The count badge: a small screen showing the task count of a list. The
// badged table cell holds one and centres the view that contains it.

#include "platform/ViewController.hpp"

class PZCountBadge : public platform::ViewController {
public:
    PZCountBadge() = default;
    void loadView() override;
};
