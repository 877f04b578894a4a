#pragma once
// The repeat editors. The kinds list ("Edit Repeat" or "Repeat Default"):
// None, the three kinds (disclosure rows showing the current rule under its
// kind), "With Parent" for a task with a parent, and a bar above choosing
// whether the next date counts from the due date or the completion date; its
// delegate, the field editor, handles its rows. The kind screen: wheels for
// "Every ..." (1 to 51 and the unit) and "On the Xth" (the Nth and the
// weekday), or a weekday list for "Days of the Week"; leaving stores the rule
// as its English text into the task (saved) or the default repeat.
// Main thread only.

#include <cstdint>
#include <memory>

#include "platform/Label.hpp"
#include "platform/PickerView.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"
#include "ui/PZTableViewController.hpp"
#include "values/PZRepeat.hpp"

class Task;
class TaskDetailDueDateToolbar;

class TaskDetailRepeatController : public PZTableViewController {
public:
    TaskDetailRepeatController(std::string title, Groups groups);
    // "Edit Repeat" for a task; "With Parent" offered when the task has a parent.
    static std::shared_ptr<TaskDetailRepeatController> taskDetailRepeatControllerWithTask(std::shared_ptr<Task> task);
    // "Repeat Default" for the default repeat, edited in place.
    static std::shared_ptr<TaskDetailRepeatController> defaultDetailRepeatControllerWithRepeat(
        std::shared_ptr<PZRepeat> repeatData);
    // The rows: None; the three kinds; With Parent when asked.
    static Groups groupListForRepeat(bool withParent);

    const std::shared_ptr<Task>& task() const { return task_; }
    // The rule shown (the task's, taken at loading and at each appearing, or
    // the default handed in). The "With Parent" row stands for it: its
    // descriptor's variant cannot hold a rule, so the row's delegate reads
    // the rule here.
    const std::shared_ptr<PZRepeat>& repeatData() const { return repeatData_; }
    bool isDirty() const { return dirty_; }

    // Outlets of "RepeatBar".
    const std::shared_ptr<platform::View>& auxView() const { return auxView_; }
    void setAuxView(std::shared_ptr<platform::View> v) { auxView_ = std::move(v); }
    const std::shared_ptr<platform::SegmentedControl>& anchorDate() const { return anchorDate_; }
    void setAnchorDate(std::shared_ptr<platform::SegmentedControl> s) { anchorDate_ = std::move(s); }
    const std::shared_ptr<platform::Label>& repeatFromLabel() const { return repeatFromLabel_; }
    void setRepeatFromLabel(std::shared_ptr<platform::Label> l) { repeatFromLabel_ = std::move(l); }

    void updateSubtitles();
    void anchorDateChanged();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override {
        return o == platform::InterfaceOrientation::Portrait;
    }
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table, platform::IndexPath path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table, platform::IndexPath path) override;

private:
    bool hasParent() const;
    // The task's rule again (a kind screen may have stored a new one).
    void takeTaskRepeat();

    std::shared_ptr<platform::View> auxView_;
    std::shared_ptr<platform::SegmentedControl> anchorDate_;
    std::shared_ptr<Task> task_;
    std::shared_ptr<PZRepeat> repeatData_;
    bool dirty_ = false;
    std::shared_ptr<platform::Label> repeatFromLabel_;
};

class TaskDetailRepeatSelectionController : public PZNavigationBarTitleCustomViewController,
                                            public platform::PickerViewDataSource,
                                            public platform::PickerViewDelegate,
                                            public PZTableViewControllerDelegate {
public:
    explicit TaskDetailRepeatSelectionController(std::int32_t repeatType);
    ~TaskDetailRepeatSelectionController() override;
    // The screen of one kind (1 every N units, 2 the Nth weekday, 3 days of the week).
    static std::shared_ptr<TaskDetailRepeatSelectionController> taskDetailRepeatSelectionControllerForRepeatType(
        std::int32_t repeatType, std::shared_ptr<Task> task);
    static std::shared_ptr<TaskDetailRepeatSelectionController> defaultDetailRepeatSelectionControllerForRepeatType(
        std::int32_t repeatType, std::shared_ptr<PZRepeat> repeatData);
    static void registerInterfaceFiles();

    std::int32_t repeatType() const { return repeatType_; }
    const std::shared_ptr<Task>& task() const { return task_; }
    const std::shared_ptr<PZRepeat>& repeatData() const { return repeatData_; }

    // Outlets.
    const std::shared_ptr<platform::PickerView>& picker() const { return picker_; }
    void setPicker(std::shared_ptr<platform::PickerView> p) { picker_ = std::move(p); }
    const std::shared_ptr<platform::View>& customPickerView() const { return customPickerView_; }
    void setCustomPickerView(std::shared_ptr<platform::View> v) { customPickerView_ = std::move(v); }
    const std::shared_ptr<platform::View>& weekdaysTablePlaceholder() const { return weekdaysTablePlaceholder_; }
    void setWeekdaysTablePlaceholder(std::shared_ptr<platform::View> v) { weekdaysTablePlaceholder_ = std::move(v); }
    const std::shared_ptr<platform::Label>& repeatFromLabel() const { return repeatFromLabel_; }
    void setRepeatFromLabel(std::shared_ptr<platform::Label> l) { repeatFromLabel_ = std::move(l); }
    const std::shared_ptr<platform::SegmentedControl>& anchorDate() const { return anchorDate_; }
    void setAnchorDate(std::shared_ptr<platform::SegmentedControl> s) { anchorDate_ = std::move(s); }
    const std::shared_ptr<PZTableViewController>& daysTable() const { return daysTable_; }
    // The due-date modifier bar, when the screen shows one; hidden except upright.
    const std::shared_ptr<TaskDetailDueDateToolbar>& dueDateToolbar() const { return dueDateToolbar_; }
    void setDueDateToolbar(std::shared_ptr<TaskDetailDueDateToolbar> bar) { dueDateToolbar_ = std::move(bar); }

    void anchorDateChanged();
    // Done: the popover closes. Clear: no repeat, then the screen closes.
    void doneAction();
    void clearAction();

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void willRotateToInterfaceOrientation(platform::InterfaceOrientation o, double duration) override;
    platform::Size contentSizeForViewInPopover() const override {
        return {320, repeatType_ == PZRepeat::TypeWeekdays ? 400.0 : 296.0};
    }

    // Wheels.
    int numberOfComponentsInPickerView(platform::PickerView& picker) override;
    int pickerViewNumberOfRowsInComponent(platform::PickerView& picker, int component) override;
    std::shared_ptr<platform::View> pickerViewViewForRow(platform::PickerView& picker, int row, int component,
                                                         std::shared_ptr<platform::View> reusing) override;
    std::optional<double> pickerViewWidthForComponent(platform::PickerView& picker, int component) override;
    std::optional<double> pickerViewRowHeightForComponent(platform::PickerView& picker, int component) override;
    void pickerViewDidSelectRow(platform::PickerView& picker, int row, int component) override;

    // Weekday list.
    bool respondsTo(Operation operation) const override { return operation == DidSelectRow; }
    bool pzTableViewControllerDidSelectRowWithData(PZTableViewController& table, PZTableDataRow& row,
                                                  bool willDismiss) override;

private:
    std::string rowTitle(int row, int component) const;
    void closeScreen();

    std::shared_ptr<platform::PickerView> picker_;
    std::shared_ptr<platform::View> customPickerView_, weekdaysTablePlaceholder_;
    std::shared_ptr<platform::Label> repeatFromLabel_;
    std::shared_ptr<platform::SegmentedControl> anchorDate_;
    std::int32_t repeatType_;
    std::shared_ptr<PZTableViewController> daysTable_;
    std::shared_ptr<Task> task_;
    std::int32_t repeatInterval_ = 0, repeatNth_ = 0, repeatTimeUnit_ = 0;
    std::shared_ptr<PZRepeat> repeatData_;
    std::shared_ptr<TaskDetailDueDateToolbar> dueDateToolbar_;
};
