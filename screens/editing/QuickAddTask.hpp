#pragma once
// The full quick-add sheet, reporting the task it adds to its presenter.
// (Its fields come with the task entry screens; until then it only knows
// its presenter.)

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
    explicit QuickAddTask(QuickAddDelegate* delegate) : delegate_(delegate) {}
    static std::shared_ptr<QuickAddTask> quickAddTaskControllerWithDelegate(QuickAddDelegate* delegate) {
        return std::make_shared<QuickAddTask>(delegate);
    }
    QuickAddDelegate* delegate() const { return delegate_; }

private:
    QuickAddDelegate* delegate_;
};
