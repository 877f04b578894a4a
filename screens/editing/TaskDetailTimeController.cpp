#include "screens/editing/TaskDetailTimeController.hpp"

#include "store/Task.hpp"

TaskDetailTimeController::TaskDetailTimeController(std::int32_t field, std::shared_ptr<Task> task,
                                                   std::int32_t editType)
    : fieldToEdit_(field), task_(std::move(task)), editType_(editType) {}

std::shared_ptr<TaskDetailTimeController> TaskDetailTimeController::taskDetailTimeControllerForField(
    std::int32_t field, std::shared_ptr<Task> task) {
    return std::make_shared<TaskDetailTimeController>(field, std::move(task), 0);
}

std::shared_ptr<TaskDetailTimeController> TaskDetailTimeController::taskDetailTimeControllerForDefaultField(
    std::int32_t field) {
    return std::make_shared<TaskDetailTimeController>(field, nullptr, 2);
}
