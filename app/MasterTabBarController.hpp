#pragma once
// The root tab bar: it turns only to orientations its selected screen
// accepts, only to portrait while rotation is locked, and hands every
// rotation event to all three tabs (the tablet containers, or a phone's
// stacks), not only the one shown; the sync bar follows the turn.

#include "platform/TabBarController.hpp"

class MasterTabBarController : public platform::TabBarController {
public:
    bool isLandscape() const { return isLandscape_; }

    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;
    void willRotateToInterfaceOrientation(platform::InterfaceOrientation o, double duration) override;
    void willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation o, double duration) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;

private:
    // The tabs' roots as launch handed them to the coordinator.
    std::vector<platform::ViewController*> tabRoots() const;

    bool isLandscape_ = false;
};
