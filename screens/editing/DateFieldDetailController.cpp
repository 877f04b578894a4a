#include "screens/editing/DateFieldDetailController.hpp"

#include "store/Task.hpp"

TaskDetailDueDateToolbar::TaskDetailDueDateToolbar() = default;

void TaskDetailDueDateToolbar::setTask(std::shared_ptr<Task> task) { task_ = std::move(task); }

DateFieldDetailController::DateFieldDetailController(std::int32_t field, std::shared_ptr<Task> task,
                                                     platform::TableViewCell* cell)
    : fieldToEdit_(field == 4 || field == 5 ? field : 0), task_(std::move(task)), cell_(cell) {}

std::shared_ptr<DateFieldDetailController> DateFieldDetailController::dateFieldDetailController(
    std::int32_t field, std::shared_ptr<Task> task, platform::TableViewCell* cell) {
    return std::make_shared<DateFieldDetailController>(field, std::move(task), cell);
}
