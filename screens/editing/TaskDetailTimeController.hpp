#pragma once
// The wheel editor of a task's due time (6), length (8) or start time (13),
// or of the default that new tasks receive. (Least form: a titled screen
// recording what it edits; its wheels come with the time editors.)

#include <cstdint>
#include <memory>

#include "ui/PZNavigationBarTitleCustomViewController.hpp"

class Task;

class TaskDetailTimeController : public PZNavigationBarTitleCustomViewController {
public:
    TaskDetailTimeController(std::int32_t field, std::shared_ptr<Task> task, std::int32_t editType);
    // A task's field (edit type 0).
    static std::shared_ptr<TaskDetailTimeController> taskDetailTimeControllerForField(std::int32_t field,
                                                                                      std::shared_ptr<Task> task);
    // The default of a field (edit type 2).
    static std::shared_ptr<TaskDetailTimeController> taskDetailTimeControllerForDefaultField(std::int32_t field);

    std::int32_t fieldToEdit() const { return fieldToEdit_; }
    std::int32_t editType() const { return editType_; }
    const std::shared_ptr<Task>& task() const { return task_; }

private:
    std::int32_t fieldToEdit_;
    std::shared_ptr<Task> task_;
    std::int32_t editType_;
};
