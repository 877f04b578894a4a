#pragma once
// Adding a task by its title alone (the quick-add field of a task list):
// a new task with the list's presets and the title, saved and handed to the
// sync. (The quick-add sheet comes with the task entry screens.)

#include <cstdint>
#include <memory>
#include <string>

#include "lists/PZItemDescriptor.hpp"

class Task;

class AddTaskController {
public:
    AddTaskController() = delete;
    // A task of the list the presets name; null for an empty title.
    static std::shared_ptr<Task> addTaskWithTitle(const std::string& title, const PZItemDescriptor& presets);
    // A subtask of the parent task (row id); null for an empty title.
    static std::shared_ptr<Task> addSubtaskWithTitle(const std::string& title, std::int32_t parent);
};
