#pragma once
// The repeat editors: the list of repeat kinds (its delegate, the field
// editor, handles its rows) and the wheel or weekday screen of one kind.
// (Least forms: the list is titled and empty, the kind screen titled only;
// both come with the repeat editors.)

#include <cstdint>
#include <memory>

#include "ui/PZNavigationBarTitleCustomViewController.hpp"
#include "ui/PZTableViewController.hpp"
#include "values/PZRepeat.hpp"

class Task;

class TaskDetailRepeatController : public PZTableViewController {
public:
    TaskDetailRepeatController(std::string title, Groups groups);
    // "Edit Repeat" for a task.
    static std::shared_ptr<TaskDetailRepeatController> taskDetailRepeatControllerWithTask(std::shared_ptr<Task> task);
    // "Repeat Default" for the default repeat, edited in place.
    static std::shared_ptr<TaskDetailRepeatController> defaultDetailRepeatControllerWithRepeat(
        std::shared_ptr<PZRepeat> repeatData);

    const std::shared_ptr<Task>& task() const { return task_; }
    const std::shared_ptr<PZRepeat>& repeatData() const { return repeatData_; }

private:
    std::shared_ptr<Task> task_;
    std::shared_ptr<PZRepeat> repeatData_;
};

class TaskDetailRepeatSelectionController : public PZNavigationBarTitleCustomViewController {
public:
    explicit TaskDetailRepeatSelectionController(std::int32_t repeatType);
    // The screen of one kind (1 every N units, 2 the Nth weekday, 3 days of the week).
    static std::shared_ptr<TaskDetailRepeatSelectionController> taskDetailRepeatSelectionControllerForRepeatType(
        std::int32_t repeatType, std::shared_ptr<Task> task);
    static std::shared_ptr<TaskDetailRepeatSelectionController> defaultDetailRepeatSelectionControllerForRepeatType(
        std::int32_t repeatType, std::shared_ptr<PZRepeat> repeatData);

    std::int32_t repeatType() const { return repeatType_; }
    const std::shared_ptr<Task>& task() const { return task_; }
    const std::shared_ptr<PZRepeat>& repeatData() const { return repeatData_; }

private:
    std::int32_t repeatType_;
    std::shared_ptr<Task> task_;
    std::shared_ptr<PZRepeat> repeatData_;
};
