#pragma once
// The add-task controller, one per process: makes a task with the presets of
// the list being viewed and a title, saves it and asks the sync coordinator
// to sync it. (Its add-task screens come with the task entry screens.)
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "lists/PZItemDescriptor.hpp"

class Task;

class AddTaskController {
public:
    static AddTaskController& sharedObject();
    AddTaskController(const AddTaskController&) = delete;
    AddTaskController& operator=(const AddTaskController&) = delete;

    // The list whose presets new tasks take (none: the new-task defaults alone).
    const std::optional<PZItemDescriptor>& currentList() const { return currentList_; }
    void setCurrentList(std::optional<PZItemDescriptor> list) { currentList_ = std::move(list); }

    // The saved task (its title as the record's validator leaves it: cut to
    // the limit, "Untitled" when empty); null when it could not be saved.
    std::shared_ptr<Task> addTaskWithTitle(const std::string& title);
    // A subtask of the parent task (row id), in the parent's folder; null when
    // it could not be saved.
    std::shared_ptr<Task> addSubtaskWithTitle(const std::string& title, std::int32_t parent);

private:
    AddTaskController() = default;
    std::optional<PZItemDescriptor> currentList_;
};
