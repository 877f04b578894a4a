#pragma once
// The row of a task in every task list: a checkbox that completes the task,
// a star, a priority corner mark, the title on one or several lines, up to
// four metadata views (icon and text of one task field each) and small
// status icons (note, alarm, parent, child, timer, shared). The row follows
// its task through the record's observer list and redraws when the record
// is saved. It reports taps on the checkbox and star to its delegate (the
// list controller) and never changes the task itself.
//
// Also here: the animated done button, the metadata view, the priority
// mark. Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Control.hpp"
#include "platform/ImageView.hpp"
#include "platform/Label.hpp"
#include "platform/TableViewCell.hpp"
#include "store/DBModelObject.hpp"

class Task;
class TaskListTaskDetailCell;

// What a row reports to the list that shows it.
class TaskListTaskDetailCellDelegate {
public:
    virtual ~TaskListTaskDetailCellDelegate() = default;
    virtual void taskListTaskDetailCellDidChangeStar(TaskListTaskDetailCell& cell, bool changed) = 0;
    virtual int taskListTaskDetailCellDidCheckDone(TaskListTaskDetailCell& cell, bool checked) = 0;
    virtual void taskListTaskDetailCellShouldDeleteCell(TaskListTaskDetailCell& cell) = 0;
    virtual double heightForRowWithTask(const Task& task) = 0;
};

// The checkbox: states 0 open, 1 completed, 2 open and repeating (with the
// repeat view shown); other states are ignored.
class PZAnimatedDoneButtonS1 : public platform::Control {
public:
    PZAnimatedDoneButtonS1();
    std::string kindName() const override { return "PZAnimatedDoneButtonS1"; }

    void setButtonState(int state);
    int buttonState() const { return buttonState_; }
    bool animating() const { return animating_; }
    const std::string& accessibilityValue() const { return accessibilityValue_; }
    // Ticked while the task is completed (state 1).
    std::optional<bool> checkMark() const override { return buttonState_ == 1; }
    const std::shared_ptr<platform::ImageView>& backgroundView() const { return backgroundView_; }
    const std::shared_ptr<platform::ImageView>& repeatView() const { return repeatView_; }

    // Spins the repeat view once (0.6 s); animating until the spin stops,
    // which the toolkit reports on the next run-loop pass.
    void startRepeatAnimation();
    void spinLayer(platform::View& layer, double duration, int direction);
    // The angle and duration of the last spin (radians, seconds).
    double lastSpinAngle() const { return lastSpinAngle_; }
    void animationDidStop(bool finished) { animating_ = false; }
    // Highlighted on the view when it takes it, then on its subviews, depth first.
    static void setControlHighlighted(platform::View& view, bool highlighted);
    void setHighlighted(bool highlighted) override;

private:
    std::shared_ptr<platform::ImageView> backgroundView_;
    std::shared_ptr<platform::ImageView> repeatView_;
    int buttonState_ = 0;
    bool animating_ = false;
    double lastSpinAngle_ = 0;
    std::string accessibilityValue_;
};

// One task field under the title: its icon and text.
class MetadataViewS1 : public platform::View {
public:
    explicit MetadataViewS1(const platform::Rect& frame);
    std::string kindName() const override { return "MetadataViewS1"; }
    const std::shared_ptr<Task>& task() const { return task_; }
    void setTask(std::shared_ptr<Task> task);
    int type() const { return type_; }
    void setType(int type);
    const std::shared_ptr<platform::ImageView>& metadataIcon() const { return metadataIcon_; }
    const std::shared_ptr<platform::Label>& metadataLabel() const { return metadataLabel_; }
    // The width of the text shown, in the label's font.
    double width() const;
    void layoutSubviews() override;

private:
    std::shared_ptr<Task> task_;
    int type_ = -1;
    std::shared_ptr<platform::ImageView> metadataIcon_;
    std::shared_ptr<platform::Label> metadataLabel_;
};

// The priority corner mark: the theme's corner image of its task's priority,
// following the task's saves.
class PriorityIndicatorS1 : public platform::ImageView, private DBModelObjectObserver {
public:
    PriorityIndicatorS1();
    std::string kindName() const override { return "PriorityIndicatorS1"; }
    const std::shared_ptr<Task>& task() const { return task_; }
    void setTask(std::shared_ptr<Task> task);
    int shownPriority() const { return shownPriority_; }

private:
    void dbObjectDidChange(DBModelObject& object) override;
    void showPriority(int priority);
    std::shared_ptr<Task> task_;
    RecordObservation observation_;
    int shownPriority_ = 0;
};

class TaskListTaskDetailCell : public platform::TableViewCell, protected DBModelObjectObserver {
public:
    explicit TaskListTaskDetailCell(std::string reuseIdentifier = "TodoTableCell");
    ~TaskListTaskDetailCell() override;
    std::string kindName() const override { return "TaskListTaskDetailCell"; }

    // A new row from the theme's task-row interface file.
    static std::shared_ptr<TaskListTaskDetailCell> taskDetailCell();

    const std::shared_ptr<Task>& task() const { return task_; }
    // A different task moves the observation to it; the row is always redrawn.
    void setTask(std::shared_ptr<Task> task);
    int type() const { return type_; }
    void setType(int type) { type_ = type; }
    TaskListTaskDetailCellDelegate* delegate() const { return delegate_; }
    void setDelegate(TaskListTaskDetailCellDelegate* d) { delegate_ = d; }
    bool observing() const { return observation_.active(); }

    int metadata1FieldType() const { return metadataFieldTypes_[0]; }
    int metadata2FieldType() const { return metadataFieldTypes_[1]; }
    int metadata3FieldType() const { return metadataFieldTypes_[2]; }
    int metadata4FieldType() const { return metadataFieldTypes_[3]; }
    virtual void setMetadata1FieldType(int field) { metadataFieldTypes_[0] = field; }
    virtual void setMetadata2FieldType(int field) { metadataFieldTypes_[1] = field; }
    virtual void setMetadata3FieldType(int field) { metadataFieldTypes_[2] = field; }
    virtual void setMetadata4FieldType(int field) { metadataFieldTypes_[3] = field; }

    // The row height a title needs (0 here; the row class measures).
    virtual double heightForTitle(const std::string& title) { return 0; }
    virtual void animateRepeat() {}

    // Draws the row for its task now.
    void redraw();
    void drawRect(const platform::Rect& rect) override;
    void prepareForReuse() override;
    void willMoveToSuperview(platform::View* newSuperview) override;

protected:
    void dbObjectDidChange(DBModelObject& object) override { redraw(); }
    // The metadata fields of the row's list type, spread over the views.
    void assignMetadataFields();

private:
    std::shared_ptr<Task> task_;
    RecordObservation observation_;
    int type_ = 0;
    TaskListTaskDetailCellDelegate* delegate_ = nullptr;
    int metadataFieldTypes_[4] = {-1, -1, -1, -1};
};

class TaskDetailCellS1 : public TaskListTaskDetailCell {
public:
    TaskDetailCellS1();
    std::string kindName() const override { return "TaskDetailCellS1"; }

    // The builder of the task-row interface file (phone and tablet names).
    static void registerInterfaceFile(const std::string& stylePostfix);

    // The title width for a cell width, by the first rule that holds.
    static double titleWidthForTask(const Task& task, double cellWidth);

    const std::shared_ptr<platform::Label>& title() const { return title_; }
    MetadataViewS1& metadata(int number) const { return *metadata_[number - 1]; }
    const std::shared_ptr<PZAnimatedDoneButtonS1>& checkboxButton() const { return checkboxButton_; }
    const std::shared_ptr<platform::Button>& starButton() const { return starButton_; }
    const std::shared_ptr<PriorityIndicatorS1>& priorityImage() const { return priorityImage_; }
    const std::shared_ptr<platform::ImageView>& timerImage() const { return timerImage_; }
    const std::shared_ptr<platform::ImageView>& parentImage() const { return parentImage_; }
    const std::shared_ptr<platform::ImageView>& childImage() const { return childImage_; }
    const std::shared_ptr<platform::ImageView>& alarmImage() const { return alarmImage_; }
    const std::shared_ptr<platform::ImageView>& noteImage() const { return noteImage_; }
    const std::shared_ptr<platform::ImageView>& sharedImage() const { return sharedImage_; }
    double baseHeight() const { return baseHeight_; }
    void setBaseHeight(double h) { baseHeight_ = h; }
    platform::TableView* myTableView() const { return myTableView_; }
    void setMyTableView(platform::TableView* table) { myTableView_ = table; }

    void setMetadata1FieldType(int field) override;
    void setMetadata2FieldType(int field) override;
    void setMetadata3FieldType(int field) override;
    void setMetadata4FieldType(int field) override;
    double heightForTitle(const std::string& title) override;
    void animateRepeat() override { checkboxButton_->startRepeatAnimation(); }

    void checkboxAction();
    void starAction();
    void updateStarImages();
    void drawRect(const platform::Rect& rect) override;

private:
    void setMetadataFieldType(int number, int field);
    // The changed fields of this pass.
    std::vector<int> updateHiddenStates();
    void updateLayout();

    std::shared_ptr<platform::Label> title_;
    std::shared_ptr<MetadataViewS1> metadata_[4];
    std::shared_ptr<PZAnimatedDoneButtonS1> checkboxButton_;
    std::shared_ptr<platform::Button> starButton_;
    std::shared_ptr<PriorityIndicatorS1> priorityImage_;
    std::shared_ptr<platform::ImageView> timerImage_, parentImage_, childImage_, alarmImage_, noteImage_, sharedImage_;
    double baseHeight_ = 44;
    platform::TableView* myTableView_ = nullptr;
    platform::Rect originalSize_;
    bool haveOriginalSize_ = false;
};
