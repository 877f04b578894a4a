#include "screens/editing/AddTaskController.hpp"

#include "store/Task.hpp"
#include "sync/SyncBarController.hpp"

namespace {

std::shared_ptr<Task> saveNew(const std::shared_ptr<Task>& task, const std::string& title) {
    task->setTitle(title);
    if (task->save(nullptr) == 0) return nullptr;
    SyncBarController::sharedController().syncTask(static_cast<std::int32_t>(task->rowid()));
    return task;
}

}  // namespace

std::shared_ptr<Task> AddTaskController::addTaskWithTitle(const std::string& title, const PZItemDescriptor& presets) {
    if (title.empty()) return nullptr;
    return saveNew(Task::taskWithPresets(&presets), title);
}

std::shared_ptr<Task> AddTaskController::addSubtaskWithTitle(const std::string& title, std::int32_t parent) {
    if (title.empty()) return nullptr;
    auto task = Task::taskWithPresets(nullptr);
    task->setParentid(parent);
    if (auto parentTask = task->parentTask()) task->setFolder(parentTask->folder());
    return saveNew(task, title);
}
