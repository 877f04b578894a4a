#pragma once
// The screen presented over the application while it is in the background
// with a passcode set: nothing of the application shows. No behaviour of its own.

#include <string>

#include "platform/ViewController.hpp"

class LockedCover : public platform::ViewController {
public:
    // "LockedCover", or "LockedCover_iPad" on a tablet.
    explicit LockedCover(const std::string& nibName);
    void loadView() override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation) const override { return true; }
};
