#include "screens/editing/TaskDetailRepeatController.hpp"

#include "shell/PZLocalization.hpp"
#include "store/Task.hpp"

TaskDetailRepeatController::TaskDetailRepeatController(std::string title, Groups groups)
    : PZTableViewController(nibNameForStyle(0, true), std::move(title), std::move(groups)) {}

std::shared_ptr<TaskDetailRepeatController> TaskDetailRepeatController::taskDetailRepeatControllerWithTask(
    std::shared_ptr<Task> task) {
    auto screen = std::make_shared<TaskDetailRepeatController>(PZLocalization::localizedString("Edit Repeat"), Groups{});
    screen->task_ = std::move(task);
    return screen;
}

std::shared_ptr<TaskDetailRepeatController> TaskDetailRepeatController::defaultDetailRepeatControllerWithRepeat(
    std::shared_ptr<PZRepeat> repeatData) {
    auto screen = std::make_shared<TaskDetailRepeatController>(PZLocalization::localizedString("Repeat Default"), Groups{});
    screen->repeatData_ = std::move(repeatData);
    return screen;
}

TaskDetailRepeatSelectionController::TaskDetailRepeatSelectionController(std::int32_t repeatType)
    : repeatType_(repeatType) {}

std::shared_ptr<TaskDetailRepeatSelectionController>
TaskDetailRepeatSelectionController::taskDetailRepeatSelectionControllerForRepeatType(std::int32_t repeatType,
                                                                                     std::shared_ptr<Task> task) {
    auto screen = std::make_shared<TaskDetailRepeatSelectionController>(repeatType);
    screen->task_ = std::move(task);
    return screen;
}

std::shared_ptr<TaskDetailRepeatSelectionController>
TaskDetailRepeatSelectionController::defaultDetailRepeatSelectionControllerForRepeatType(
    std::int32_t repeatType, std::shared_ptr<PZRepeat> repeatData) {
    auto screen = std::make_shared<TaskDetailRepeatSelectionController>(repeatType);
    screen->repeatData_ = std::move(repeatData);
    return screen;
}
