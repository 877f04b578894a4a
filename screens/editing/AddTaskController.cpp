#include "screens/editing/AddTaskController.hpp"

#include "store/Task.hpp"
#include "sync/SyncBarController.hpp"

AddTaskController& AddTaskController::sharedObject() {
    static AddTaskController* shared = new AddTaskController();   // never destroyed
    return *shared;
}

std::shared_ptr<Task> AddTaskController::addTaskWithTitle(const std::string& title) {
    auto task = Task::taskWithPresets(currentList_ ? &*currentList_ : nullptr);
    if (!task) return nullptr;
    task->setTitle(title);
    std::uint32_t rowid = task->save();
    if (rowid == 0) return nullptr;
    SyncBarController::sharedController().syncTask(static_cast<std::int32_t>(rowid));
    return task;
}
