#pragma once
// The quick-add screen (the full quick-add sheet), held by the application
// delegate while it exists, and presented by a task list, which it tells of
// the task it adds. Only its view's hidden state and its memory warnings are
// used from outside. (Its text entry comes with the task entry screens.)

#include <cstdint>
#include <memory>

#include "platform/ViewController.hpp"
#include "store/DBModelObject.hpp"

// The presenter of the quick-add sheet: told of the new record and a list
// type (999 added with the Add button, 200 with "Edit Details..." or the
// return key, 0 otherwise).
class QuickAddDelegate {
public:
    virtual ~QuickAddDelegate() = default;
    virtual void modelObjectAdded(const std::shared_ptr<DBModelObject>& object, std::int32_t listType) = 0;
};

class QuickAddTask : public platform::ViewController {
public:
    QuickAddTask();
    explicit QuickAddTask(QuickAddDelegate* delegate) : QuickAddTask() { delegate_ = delegate; }
    static std::shared_ptr<QuickAddTask> quickAddTaskControllerWithDelegate(QuickAddDelegate* delegate) {
        return std::make_shared<QuickAddTask>(delegate);
    }
    QuickAddDelegate* delegate() const { return delegate_; }

    // A memory warning passed on while the screen shows.
    void didReceiveMemoryWarning() override { ++memoryWarnings_; }
    int memoryWarnings() const { return memoryWarnings_; }

private:
    QuickAddDelegate* delegate_ = nullptr;
    int memoryWarnings_ = 0;
};
