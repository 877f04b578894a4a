#pragma once
// The quick-add sheet for tasks (see QuickAddController).

#include <memory>

#include "screens/editing/QuickAddController.hpp"

class QuickAddTask : public QuickAddController {
public:
    explicit QuickAddTask(QuickAddDelegate* delegate = nullptr);
    // From the interface file PZStyle quickAddTaskNIBName, with the delegate set.
    static std::shared_ptr<QuickAddTask> quickAddTaskControllerWithDelegate(QuickAddDelegate* delegate) {
        return std::make_shared<QuickAddTask>(delegate);
    }

    // A memory warning passed on while the screen shows.
    void didReceiveMemoryWarning() override { ++memoryWarnings_; }
    int memoryWarnings() const { return memoryWarnings_; }

private:
    int memoryWarnings_ = 0;
};
