#pragma once
// The wheel editor of a task's due time (6), length (8) or start time (13),
// or of the default that new tasks receive. Times turn on time wheels in the
// zone of 0 seconds from GMT (a time of day is local wall-clock time kept as
// GMT), lengths on count-down wheels; every turn is written at once, and
// leaving saves the task. On a phone it is pushed with a Clear button; on a
// tablet it sits in the popover, its title and Clear on its own toolbar.
// Main thread only.

#include <cstdint>
#include <memory>

#include "platform/Label.hpp"
#include "platform/PickerView.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"

class Task;

class TaskDetailTimeController : public PZNavigationBarTitleCustomViewController {
public:
    static constexpr std::int32_t kFieldDueTime = 6;
    static constexpr std::int32_t kFieldLength = 8;
    static constexpr std::int32_t kFieldStartTime = 13;

    TaskDetailTimeController(std::int32_t field, std::shared_ptr<Task> task, std::int32_t editType);
    // A task's field (edit type 0).
    static std::shared_ptr<TaskDetailTimeController> taskDetailTimeControllerForField(std::int32_t field,
                                                                                      std::shared_ptr<Task> task);
    // The default of a field (edit type 2).
    static std::shared_ptr<TaskDetailTimeController> taskDetailTimeControllerForDefaultField(std::int32_t field);
    // Registers the interface files (phone and tablet); done when a screen is made.
    static void registerInterfaceFiles();

    std::int32_t fieldToEdit() const { return fieldToEdit_; }
    std::int32_t editType() const { return editType_; }
    const std::shared_ptr<Task>& task() const { return task_; }

    // Outlets.
    const std::shared_ptr<platform::Label>& timeLabel() const { return timeLabel_; }
    void setTimeLabel(std::shared_ptr<platform::Label> l) { timeLabel_ = std::move(l); }
    const std::shared_ptr<platform::Label>& warningLabel() const { return warningLabel_; }
    void setWarningLabel(std::shared_ptr<platform::Label> l) { warningLabel_ = std::move(l); }
    const std::shared_ptr<platform::DatePicker>& timePicker() const { return timePicker_; }
    void setTimePicker(std::shared_ptr<platform::DatePicker> p) { timePicker_ = std::move(p); }
    const platform::BarButtonItemRef& titleItem() const { return titleItem_; }
    void setTitleItem(platform::BarButtonItemRef item) { titleItem_ = std::move(item); }

    // The wheels' value-changed action.
    void timeDidChange();
    // Writes 0; saves the task unless it is the length; closes the editor.
    void clearButtonAction();
    // Writes the edited field of the task or the default.
    void setTimeValue(std::uint32_t seconds);

    void viewDidLoad() override;
    void viewWillDisappear(bool animated) override;
    platform::Size contentSizeForViewInPopover() const override { return {320, 453}; }

private:
    bool isTimeField() const { return fieldToEdit_ == kFieldDueTime || fieldToEdit_ == kFieldStartTime; }
    void showTime(std::uint32_t seconds);

    std::int32_t fieldToEdit_;
    std::shared_ptr<Task> task_;
    std::int32_t editType_;
    std::shared_ptr<platform::Label> timeLabel_, warningLabel_;
    std::shared_ptr<platform::DatePicker> timePicker_;
    platform::BarButtonItemRef titleItem_;
};
