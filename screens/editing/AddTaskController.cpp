#include "screens/editing/AddTaskController.hpp"

#include "store/Task.hpp"
#include "sync/SyncBarController.hpp"

AddTaskController& AddTaskController::sharedObject() {
    static AddTaskController* shared = new AddTaskController();   // never destroyed
    return *shared;
}

namespace {

// Titles the task, saves it and asks for its sync; null when it was not saved.
std::shared_ptr<Task> saveNew(const std::shared_ptr<Task>& task, const std::string& title) {
    if (!task) return nullptr;
    task->setTitle(title);
    std::uint32_t rowid = task->save();
    if (rowid == 0) return nullptr;
    SyncBarController::sharedController().syncTask(static_cast<std::int32_t>(rowid));
    return task;
}

}  // namespace

std::shared_ptr<Task> AddTaskController::addTaskWithTitle(const std::string& title) {
    return saveNew(Task::taskWithPresets(currentList_ ? &*currentList_ : nullptr), title);
}

std::shared_ptr<Task> AddTaskController::addSubtaskWithTitle(const std::string& title, std::int32_t parent) {
    auto task = Task::taskWithPresets(nullptr);
    task->setParentid(parent);
    if (auto parentTask = task->parentTask()) task->setFolder(parentTask->folder());
    return saveNew(task, title);
}
