#pragma once
// The editor of a task's text field (field 0: the title), opened by a tap on
// the title of the task details screen. For now a titled screen that records
// the task and the field it was opened for, presented modally over the tasks
// (the tasks stack on a phone, the tasks container on a tablet) and left by
// its Done button. Main thread only.

#include <cstdint>
#include <memory>

#include "ui/PZNavigationBarTitleCustomViewController.hpp"

class Task;

// The opener of a page's title sheet: asked to open the page's folder
// editor when the sheet's folder button is tapped.
class PZTextFieldEditorDelegate {
public:
    virtual ~PZTextFieldEditorDelegate() = default;
    virtual void shouldEditFolder() = 0;
};

class PZTextFieldEditor : public PZNavigationBarTitleCustomViewController {
public:
    PZTextFieldEditor(std::shared_ptr<Task> task, std::int32_t field);

    // Presents the editor of the task's field; the editor (null for no task).
    static std::shared_ptr<PZTextFieldEditor> presentTextFieldEditorForTask(std::shared_ptr<Task> task,
                                                                           std::int32_t field);

    const std::shared_ptr<Task>& task() const { return task_; }
    std::int32_t field() const { return field_; }
    // Done: the editor goes away.
    void doneAction();

private:
    std::shared_ptr<Task> task_;
    std::int32_t field_;
};
