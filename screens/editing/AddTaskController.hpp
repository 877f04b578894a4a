#pragma once
// The add-task controller, one per process: adds a task or subtask straight
// from a title (the list screen's entry line, a plinkora:// link) with the
// presets of the screen then on top of the tasks stack (a
// QuickAddPresetDelegate), and presents the task quick-add sheet itself (the
// add tab button, a subtask list), deciding what follows its save.
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "lists/PZItemDescriptor.hpp"
#include "screens/editing/QuickAddTask.hpp"

class Task;

class AddTaskController : public QuickAddDelegate {
public:
    static AddTaskController& sharedObject();
    AddTaskController(const AddTaskController&) = delete;
    AddTaskController& operator=(const AddTaskController&) = delete;

    // A new unsaved task with the presets of `from` (none: the screen on top
    // of the tasks stack, when it gives presets), the title and insert-at-top.
    std::shared_ptr<Task> addTaskCreateWithTitle(const std::string& title, const QuickAddPresetDelegate* from = nullptr);
    // The saved task (its title as the record's validator leaves it: cut to
    // the limit, "Untitled" when empty), synced; null when it could not be saved.
    std::shared_ptr<Task> addTaskWithTitle(const std::string& title, const QuickAddPresetDelegate* from = nullptr);
    // A subtask of the parent task (row id), in the parent's folder; null when
    // it could not be saved.
    std::shared_ptr<Task> addSubtaskWithTitle(const std::string& title, std::int32_t parent);

    // The sheet it presents: made once and reused (null before the first).
    const std::shared_ptr<QuickAddTask>& quickAdd() const { return quickAdd_; }
    // The add tab button: presents the sheet with the top screen's presets.
    void tabButtonAction();
    // Presents the sheet for a list's subtasks (the descriptor gives the parent).
    void presentQuickAddForSubtaskWithItem(const PZItemDescriptor& item);
    // 999: the task is synced; otherwise its details open; the sheet is dismissed.
    void modelObjectAdded(const std::shared_ptr<DBModelObject>& object, std::int32_t listType) override;

private:
    AddTaskController() = default;
    void present();
    std::shared_ptr<QuickAddTask> quickAdd_;
};
