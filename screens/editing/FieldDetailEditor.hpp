#pragma once
// The editor of one field of a task (opened from a row of the task details
// screen). For now a titled screen that records the task and the field it
// was opened for; on a phone it is pushed on the navigation stack it was
// given (left by its back button), on a tablet it is the content of the
// coordinator's popover (left by a tap outside). Main thread only.

#include <cstdint>
#include <memory>

#include "ui/PZNavigationBarTitleCustomViewController.hpp"

namespace platform {
class NavigationController;
class TableViewCell;
}  // namespace platform
class Task;

class FieldDetailEditor : public PZNavigationBarTitleCustomViewController {
public:
    // Edit types.
    static constexpr std::int32_t kEditTypeTask = 0;

    FieldDetailEditor(std::int32_t field, std::shared_ptr<Task> task);

    // The editor of the task's field, opened from the cell; null for no task.
    static std::shared_ptr<FieldDetailEditor> taskFieldDetailEditorForField(std::int32_t field,
                                                                           std::shared_ptr<Task> task,
                                                                           platform::NavigationController* navigation,
                                                                           platform::TableViewCell* cell);

    std::int32_t fieldType() const { return fieldType_; }
    std::int32_t editType() const { return kEditTypeTask; }
    const std::shared_ptr<Task>& task() const { return task_; }

private:
    std::int32_t fieldType_;
    std::shared_ptr<Task> task_;
};
