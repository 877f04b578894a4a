#pragma once
// The task timer's screen: start, stop, clear, and the accumulated time on
// two wheels. (Least form: a titled screen holding its task; the wheels and
// buttons come with the timer editor.)

#include <memory>

#include "ui/PZNavigationBarTitleCustomViewController.hpp"

class Task;

class TaskDetailTimerController : public PZNavigationBarTitleCustomViewController {
public:
    TaskDetailTimerController();
    static std::shared_ptr<TaskDetailTimerController> taskDetailTimerController();

    const std::shared_ptr<Task>& task() const { return task_; }
    void setTask(std::shared_ptr<Task> task);

private:
    std::shared_ptr<Task> task_;
};
