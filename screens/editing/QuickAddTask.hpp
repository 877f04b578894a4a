#pragma once
// The quick-add screen, held by the application delegate while it exists.
// Only its view's hidden state and its memory warnings are used from outside.
// (Its text entry comes with the task entry screens.)

#include "platform/ViewController.hpp"

class QuickAddTask : public platform::ViewController {
public:
    QuickAddTask();
    // A memory warning passed on while the screen shows.
    void didReceiveMemoryWarning() override { ++memoryWarnings_; }
    int memoryWarnings() const { return memoryWarnings_; }

private:
    int memoryWarnings_ = 0;
};
