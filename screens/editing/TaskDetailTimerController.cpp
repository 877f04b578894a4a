#include "screens/editing/TaskDetailTimerController.hpp"

#include "store/Task.hpp"

TaskDetailTimerController::TaskDetailTimerController() = default;

std::shared_ptr<TaskDetailTimerController> TaskDetailTimerController::taskDetailTimerController() {
    return std::make_shared<TaskDetailTimerController>();
}

void TaskDetailTimerController::setTask(std::shared_ptr<Task> task) { task_ = std::move(task); }
