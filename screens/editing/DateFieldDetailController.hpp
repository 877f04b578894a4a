#pragma once
// The date editor of a task's start date (4) or due date (5): a month
// calendar or date wheels (in front by the user's last choice), Today and
// Clear, and for the due date the bar of its modifier. Every calendar tap,
// wheel turn, Today and Clear writes the field into the task at once; the
// task is saved when the editor goes (the modifier bar saves at each change).
// Dates are the stored convention throughout: the calendar and the wheels
// read and write wall-clock seconds kept as GMT. On a phone the editor is
// pushed and popped; on a tablet it lives in the popover, reports its height
// and closes the popover by notification. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>

#include "platform/Control.hpp"
#include "platform/Image.hpp"
#include "platform/Label.hpp"
#include "platform/NavigationController.hpp"
#include "platform/PickerView.hpp"
#include "platform/View.hpp"
#include "screens/editing/CalendarPicker.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"
#include "values/PZDate.hpp"

namespace platform {
class TableViewCell;
}
class Task;

// The due-date modifier's segments (none, on, after, optionally), shown
// above the date editor, the due-date list and the repeat screens.
class TaskDetailDueDateToolbar : public platform::View {
public:
    // A bar 320 points wide and 44 high with its four segments.
    TaskDetailDueDateToolbar();
    // The bar as its interface file makes it, of a width.
    static std::shared_ptr<TaskDetailDueDateToolbar> dueDateToolbar(double width = 320);

    const std::shared_ptr<Task>& task() const { return task_; }
    // Selects the segment of the task's modifier (a null task changes nothing).
    void setTask(std::shared_ptr<Task> task);
    const std::shared_ptr<platform::SegmentedControl>& dueDateEditorSegmentedControl() const { return segments_; }
    // The segment action: stores the modifier into the task and saves it at once.
    void dateAnchorChanged();

    void layoutSubviews() override;
    void drawRect(const platform::Rect& rect) override;

private:
    void setSegmentWidths();

    std::shared_ptr<platform::SegmentedControl> segments_;
    std::shared_ptr<Task> task_;
};

class DateFieldDetailController : public PZNavigationBarTitleCustomViewController, public CalendarPickerDelegate {
public:
    DateFieldDetailController(std::int32_t field, std::shared_ptr<Task> task, platform::TableViewCell* cell);
    ~DateFieldDetailController() override;
    static std::shared_ptr<DateFieldDetailController> dateFieldDetailController(std::int32_t field,
                                                                                std::shared_ptr<Task> task,
                                                                                platform::TableViewCell* cell);

    std::int32_t fieldToEdit() const { return fieldToEdit_; }
    const std::shared_ptr<Task>& task() const { return task_; }
    // Handed in by the opener and kept, not used.
    platform::TableViewCell* cell() const { return cell_; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;
    void willRotateToInterfaceOrientation(platform::InterfaceOrientation o, double duration) override;
    platform::Size contentSizeForViewInPopover() const override;

    // Shows a date (none or 0: now, the local wall clock) on the calendar, the wheels and the label.
    void setDate(std::optional<PZDate> date);
    void dateDidChange();
    void todayAction();
    void clearAction();
    void switchDatePickers();
    void showCalendarView(bool calendar);
    void updateVisibility();
    // Width 320 and the front pane's height; announces the whole height on a tablet when asked.
    platform::Size contentSizeAndBroadcast(bool broadcast);

    // The field's value: the start date (4) or the due date (5); 0 and no write for another field.
    std::uint32_t dateValue() const;
    void setDateValue(std::uint32_t seconds);

    // As the calendar's delegate.
    bool respondsToDateChanged() const override { return true; }
    void dateChanged(std::uint32_t seconds) override;
    bool respondsToCalendarHeightDidChange() const override { return true; }
    void calendarHeightDidChange(float height) override;
    bool respondsToClosePicker() const override { return true; }
    void closePicker() override;

    // Outlets (the interface file sets them).
    void setOutlets(std::shared_ptr<CalendarPicker> calendar, std::shared_ptr<platform::View> calendarView,
                    std::shared_ptr<platform::View> datePickerView, std::shared_ptr<platform::View> switcherView,
                    std::shared_ptr<platform::DatePicker> datePicker, std::shared_ptr<platform::Label> dateLabel,
                    std::shared_ptr<TaskDetailDueDateToolbar> dueDateToolbarView,
                    std::shared_ptr<platform::Toolbar> ipadToolbar, platform::BarButtonItemRef padRightButton,
                    platform::BarButtonItemRef todayButton, platform::BarButtonItemRef clearButton);
    const std::shared_ptr<CalendarPicker>& calendar() const { return calendar_; }
    platform::View* calendarView() const { return calendarView_.lock().get(); }
    platform::View* datePickerView() const { return datePickerView_.lock().get(); }
    platform::View* switcherView() const { return switcherView_.lock().get(); }
    platform::DatePicker* datePicker() const { return datePicker_.lock().get(); }
    platform::Label* dateLabel() const { return dateLabel_.lock().get(); }
    const std::shared_ptr<TaskDetailDueDateToolbar>& dueDateToolbarView() const { return dueDateToolbarView_; }
    const std::shared_ptr<platform::Toolbar>& ipadToolbar() const { return ipadToolbar_; }
    const platform::BarButtonItemRef& calendarButton() const { return calendarButton_; }
    const platform::BarButtonItemRef& wheelsButton() const { return wheelsButton_; }
    const platform::BarButtonItemRef& todayButton() const { return todayButton_; }
    const platform::BarButtonItemRef& clearButton() const { return clearButton_; }
    bool calendarShowing() const { return calendarShowing_; }
    float height() const { return height_; }

private:
    // The height of the bars around the front pane: the tablet toolbar, and the modifier bar for the due date.
    double barsHeight() const;
    void postHeight(double height);
    // A phone turned (or turning) away from portrait: the wheels, the bar hidden in landscape.
    void adaptToOrientation(int orientation);

    std::int32_t fieldToEdit_;
    std::shared_ptr<Task> task_;
    platform::TableViewCell* cell_;
    std::shared_ptr<CalendarPicker> calendar_;
    std::weak_ptr<platform::View> calendarView_, datePickerView_, switcherView_;
    std::weak_ptr<platform::DatePicker> datePicker_;
    std::weak_ptr<platform::Label> dateLabel_;
    std::shared_ptr<TaskDetailDueDateToolbar> dueDateToolbarView_;
    std::shared_ptr<platform::Toolbar> ipadToolbar_;
    platform::ImageRef calendarIcon_, wheelsIcon_;
    platform::BarButtonItemRef calendarButton_, wheelsButton_, padRightButton_, todayButton_, clearButton_;
    bool calendarShowing_ = false;
    float height_ = 0;
};
