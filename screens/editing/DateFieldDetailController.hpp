#pragma once
// The date editor of a task's start date (4) or due date (5): a month
// calendar or date wheels, Today and Clear, and for the due date the bar of
// its modifier. (Least form: a titled screen recording what it edits; the
// panes come with the date editor.)

#include <cstdint>
#include <memory>

#include "platform/View.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"

namespace platform {
class TableViewCell;
}
class Task;

// The due-date modifier's segments (none, on, after, optionally), shown
// above the date editor, the due-date list and the repeat screens.
class TaskDetailDueDateToolbar : public platform::View {
public:
    TaskDetailDueDateToolbar();
    const std::shared_ptr<Task>& task() const { return task_; }
    void setTask(std::shared_ptr<Task> task);

private:
    std::shared_ptr<Task> task_;
};

class DateFieldDetailController : public PZNavigationBarTitleCustomViewController {
public:
    DateFieldDetailController(std::int32_t field, std::shared_ptr<Task> task, platform::TableViewCell* cell);
    static std::shared_ptr<DateFieldDetailController> dateFieldDetailController(std::int32_t field,
                                                                                std::shared_ptr<Task> task,
                                                                                platform::TableViewCell* cell);

    std::int32_t fieldToEdit() const { return fieldToEdit_; }
    const std::shared_ptr<Task>& task() const { return task_; }
    // Handed in by the opener and kept, not used.
    platform::TableViewCell* cell() const { return cell_; }

private:
    std::int32_t fieldToEdit_;
    std::shared_ptr<Task> task_;
    platform::TableViewCell* cell_;
};
