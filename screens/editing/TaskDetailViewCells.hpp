#pragma once
// The cells of the task details screen: the top cell (completion checkbox,
// title, star and priority mark of the task), a field row (the field's name
// and its value, with a subtext line below the value when one is set) and the
// SUBTASKS row, which adds a button. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "platform/Control.hpp"
#include "platform/Label.hpp"
#include "store/DBModelObject.hpp"
#include "ui/CellS1.hpp"
#include "ui/PZCustomButtonView.hpp"
#include "ui/TaskDetailCellS1.hpp"

class Task;

class TaskDetailViewTableCell : public CellS1 {
public:
    static constexpr const char* kReuseIdentifier = "TaskDetailsCell";
    explicit TaskDetailViewTableCell(std::string reuseIdentifier = kReuseIdentifier);
    // A new cell of the interface file ("TaskDetailViewTableCell", "_iPad" on a tablet).
    static std::shared_ptr<TaskDetailViewTableCell> taskDetailViewTableCell();

    const std::shared_ptr<platform::Label>& valueLabel() const { return valueLabel_; }
    // The line under the value (made on the first subtext).
    const std::shared_ptr<platform::Label>& subtextLabel() const { return subtextLabel_; }
    std::string subtext() const;
    void setSubtext(const std::string& text);

    // The height a value text needs in a screen of the width: the text in
    // "Arial-BoldMT" 14 wrapped by words within (width - 150) by 1000, plus 5.
    static float heightForTitleText(const std::optional<std::string>& text, float width);

    void layoutSubviews() override;

protected:
    std::shared_ptr<platform::Label> valueLabel_;
    std::shared_ptr<platform::Label> subtextLabel_;
};

class TaskDetailViewButtonTableCell : public TaskDetailViewTableCell {
public:
    static constexpr const char* kReuseIdentifier = "TaskButtonDetailCell";
    TaskDetailViewButtonTableCell();
    static std::shared_ptr<TaskDetailViewButtonTableCell> taskDetailViewTableCell();
    const std::shared_ptr<platform::Button>& button() const { return button_; }

private:
    std::shared_ptr<platform::Button> button_;
};

// What the top cell reports to its screen.
class TaskDetailViewTopCellDelegate {
public:
    virtual ~TaskDetailViewTopCellDelegate() = default;
    // The checkbox was tapped; the answer is the task's completion.
    virtual std::uint32_t taskListTaskDetailCellDidCheckDone(bool checked) = 0;
    virtual void taskListTaskDetailCellDidChangeStar(bool changed) = 0;
};

// The top cell, a control: a tap on it (outside the checkbox and the star)
// is a tap on the title. Its spoken label is the task's title.
class TaskDetailViewTopCell : public PZCustomButtonView, private DBModelObjectObserver {
public:
    TaskDetailViewTopCell();
    ~TaskDetailViewTopCell() override;
    std::string kindName() const override { return "TaskDetailViewTopCell"; }

    const std::shared_ptr<Task>& task() const { return task_; }
    // Follows the task's title, star, completion and repeat (a change asks for layout).
    void setTask(std::shared_ptr<Task> task);
    TaskDetailViewTopCellDelegate* delegate() const { return delegate_; }
    void setDelegate(TaskDetailViewTopCellDelegate* d) { delegate_ = d; }

    const std::shared_ptr<platform::Label>& title() const { return title_; }
    const std::shared_ptr<PZAnimatedDoneButtonS1>& checkboxButton() const { return checkboxButton_; }
    const std::shared_ptr<platform::Button>& starButton() const { return starButton_; }
    const std::shared_ptr<PriorityIndicatorS1>& priorityImage() const { return priorityImage_; }
    float baseHeight() const { return baseHeight_; }

    // The width the title gets.
    float titleWidth() const;
    // The cell's height for a title: T + (T > 40 ? -30 : -22) + baseHeight + 5.
    float heightForTitle(const std::optional<std::string>& text) const;
    void checkboxAction();
    void starAction();
    void animateRepeat();
    void updateFromPrefsChange() { setNeedsLayout(); }
    void layoutSubviews() override;

private:
    void dbObjectDidChange(DBModelObject& object) override;

    std::shared_ptr<Task> task_;
    RecordObservation observation_;
    TaskDetailViewTopCellDelegate* delegate_ = nullptr;
    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<PZAnimatedDoneButtonS1> checkboxButton_;
    std::shared_ptr<platform::Button> starButton_;
    std::shared_ptr<PriorityIndicatorS1> priorityImage_;
    float baseHeight_ = 60;
};
