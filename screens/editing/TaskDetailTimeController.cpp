/*
 * Builds and drives a screen whose wheels edit one of three values: due time, start time or
 * length. The edit type picks the store: type 0 works on the task, type 2 on the preferences. The
 * builder hands its labels and picker to the controller, and viewDidLoad relies on them to choose
 * the wheel mode, show the current value and attach the change action. From then on a turn of the
 * wheels runs through timeDidChange into setTimeValue, which Clear also uses, with 0. Writing a
 * value to the task and saving the task are separate steps.
 */
#include "screens/editing/TaskDetailTimeController.hpp"

#include <cmath>

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Task.hpp"
#include "screens/editing/EditorInterfaceFiles.hpp"
#include "ui/PZStyle.hpp"
#include "values/PZDate.hpp"
#include "values/PZDuration.hpp"

namespace {

// The interface files: the value as text, the warning under it and the
// wheels at the bottom; the tablet's file has a toolbar on top holding
// Clear and the title.
std::vector<std::shared_ptr<platform::Object>> buildTimeEditor(platform::Object* owner, bool tablet) {
    // The cast gives null for an owner of another class. The view is still built and returned
    // then, but no outlets are connected, so editor is tested before use.
    auto* editor = dynamic_cast<TaskDetailTimeController*>(owner);
    // The wheels take the bottom 216 points, so they begin at 416 - 216 = 200 on a phone and 453 -
    // 216 = 237 on a tablet. The warning ends at 120 or 164, which leaves it clear of them.
    const double height = tablet ? 453 : 416;
    auto view = makeEditorRootView(height);
    double top = 20;
    if (tablet) {
        EditorToolbar toolbar = makeEditorToolbar([editor] {
            if (editor) editor->clearButtonAction();
        });
        toolbar.bar->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
        view->addSubview(toolbar.bar);
        if (editor) editor->setTitleItem(toolbar.title);
        top += 44;
    }
    auto label = std::make_shared<platform::Label>(platform::Rect(20, top, 280, 30));
    label->setTextAlignment(platform::TextAlignment::Center);
    label->setFont(platform::Font::boldSystemFont(20));
    view->addSubview(label);
    auto warning = std::make_shared<platform::Label>(platform::Rect(20, top + 40, 280, 60));
    warning->setNumberOfLines(0);
    warning->setTextAlignment(platform::TextAlignment::Center);
    warning->setFont(platform::Font::systemFont(14));
    view->addSubview(warning);
    auto picker = std::make_shared<platform::DatePicker>();
    picker->setFrame(platform::Rect(0, height - 216, 320, 216));
    // The flexible top margin keeps the wheels at the bottom edge when the view becomes taller
    // than it was built.
    picker->setAutoresizingMask(platform::AutoresizingFlexibleWidth | platform::AutoresizingFlexibleTopMargin);
    view->addSubview(picker);
    if (editor) {
        editor->setView(view);
        editor->setTimeLabel(label);
        editor->setWarningLabel(warning);
        editor->setTimePicker(picker);
    }
    return {view};
}

}  // namespace

void TaskDetailTimeController::registerInterfaceFiles() {
    registerEditorFiles("TaskDetailTimeFieldEditor", &buildTimeEditor);
}

// The comma expression registers the builder before the base class receives the interface file's
// name. A call in the constructor body would come too late, since the base is constructed first.
TaskDetailTimeController::TaskDetailTimeController(std::int32_t field, std::shared_ptr<Task> task,
                                                   std::int32_t editType)
    : PZNavigationBarTitleCustomViewController((registerInterfaceFiles(), PZStyle::pzStyle().pzTimeEditorNIBName())),
      fieldToEdit_(field), task_(std::move(task)), editType_(editType) {}

std::shared_ptr<TaskDetailTimeController> TaskDetailTimeController::taskDetailTimeControllerForField(
    std::int32_t field, std::shared_ptr<Task> task) {
    return std::make_shared<TaskDetailTimeController>(field, std::move(task), 0);
}

std::shared_ptr<TaskDetailTimeController> TaskDetailTimeController::taskDetailTimeControllerForDefaultField(
    std::int32_t field) {
    return std::make_shared<TaskDetailTimeController>(field, nullptr, 2);
}

void TaskDetailTimeController::viewDidLoad() {
    PZNavigationBarTitleCustomViewController::viewDidLoad();
    // The tablet's Clear comes from the toolbar in buildTimeEditor, so only other devices get one
    // in the navigation bar.
    if (!platform::Device::isPad())
        navigationItem().setRightBarButtonItem(std::make_shared<platform::BarButtonItem>(
            PZLocalization::localizedString("Clear"), platform::BarButtonItemStyle::Bordered,
            [this](platform::BarButtonItem&) { clearButtonAction(); }));
    if (!timePicker_) return;
    timePicker_->setLocaleIdentifier(PZLocalization::currentLocaleForDates());
    // The wheels must show the stored seconds without a zone shift: 32400 reads as 9:00 here, but
    // would read as 10:00 in a zone one hour ahead.
    timePicker_->setTimeZoneIdentifier("GMT");
    timePicker_->addTarget(this, [this](platform::Control&) { timeDidChange(); }, platform::ControlEventValueChanged);

    // Both conditions count: type 0 without a task shows the default's value and title, and
    // setTimeValue then stores nothing.
    const bool forTask = editType_ == 0 && task_;
    std::string title;
    if (isTimeField()) {
        timePicker_->setDatePickerMode(platform::DatePickerMode::Time);
        timePicker_->setMinuteInterval(5);
        const bool due = fieldToEdit_ == kFieldDueTime;
        std::uint32_t value = 0;
        if (forTask) {
            value = (due ? task_->pzDueTime() : task_->pzStartTime()).unixGMTTime();
            // The date must be of the same kind, so a start date does not silence the warning for
            // a due time. The warning informs but does not block editing.
            const bool hasDate = (due ? task_->duedate() : task_->startdate()) != 0;
            if (warningLabel_)
                warningLabel_->setText(hasDate ? ""
                                       : PZLocalization::localizedString(
                                             due ? "You are setting a time without first setting a date. This won't "
                                                   "work. Please set a due date first."
                                                 : "You are setting a time without first setting a date. This won't "
                                                   "work. Please set a start date first."));
            title = due ? "Edit Due Time" : "Edit Start Time";
        } else {
            value = (due ? PZPrefs::defaultPZDueTime() : PZPrefs::defaultPZStartTime()).unixGMTTime();
            title = due ? "Due Time Default" : "Start Time Default";
        }
        // Zero, which is also what Clear writes, counts as no time set, so the wheels open at the
        // current time. That is a suggestion for display; this method does not store it.
        if (value == 0) value = PZDate::pzDate().unixGMTTime();
        timePicker_->setDate(value);
        if (timeLabel_) timeLabel_->setText(PZDate(value).localizedShortTimeDescription());
    } else if (fieldToEdit_ == kFieldLength) {
        timePicker_->setDatePickerMode(platform::DatePickerMode::CountDownTimer);
        timePicker_->setMinuteInterval(1);
        // A negative default is raised to 0 before the cast, because -1 would wrap to 4294967295
        // seconds.
        const std::uint32_t length =
            forTask ? task_->duration() : static_cast<std::uint32_t>(std::max(0L, PZPrefs::defaultLength()));
        timePicker_->setCountDownDuration(length);
        if (timeLabel_) timeLabel_->setText(PZDuration::localizedHoursAndMinutesForDuration(length));
        title = forTask ? "Edit Length" : "Length Default";
    }
    if (!title.empty()) {
        // The English text is the lookup key, so rewording it also changes which translation is
        // found. A field other than the three leaves the title empty and skips this step.
        title = PZLocalization::localizedString(title);
        if (titleItem_) titleItem_->setTitle(title);
        else setTitle(title);
    }
}

void TaskDetailTimeController::timeDidChange() {
    if (!timePicker_) return;
    if (fieldToEdit_ == kFieldLength) {
        // Rounding down and clamping come before the cast, because converting a double of -1 or
        // less to an unsigned type is undefined. A reading of 5400.7 is stored as 5400.
        const double d = std::max(0.0, std::floor(timePicker_->countDownDuration()));
        const auto length = static_cast<std::uint32_t>(d);
        if (timeLabel_) timeLabel_->setText(PZDuration::localizedHoursAndMinutesForDuration(length));
        setTimeValue(length);
    } else if (isTimeField()) {
        PZDate date = PZDate::pzDateWithDate(platform::Date{timePicker_->date()});
        if (timeLabel_) timeLabel_->setText(date.localizedShortTimeDescription());
        setTimeValue(date.unixGMTTime());
    }
}

// Does not save the task; clearButtonAction and viewWillDisappear do that. An unknown field
// changes nothing.
void TaskDetailTimeController::setTimeValue(std::uint32_t seconds) {
    if (editType_ == 2) {
        switch (fieldToEdit_) {
            case kFieldDueTime: PZPrefs::setDefaultDueTime(static_cast<long>(seconds)); break;
            case kFieldLength: PZPrefs::setDefaultLength(static_cast<long>(seconds)); break;
            case kFieldStartTime: PZPrefs::setDefaultStartTime(static_cast<long>(seconds)); break;
            default: break;
        }
        return;
    }
    if (!task_) return;
    switch (fieldToEdit_) {
        case kFieldDueTime: task_->setDuetime(seconds); break;
        case kFieldLength: task_->setDuration(seconds); break;
        case kFieldStartTime: task_->setStarttime(seconds); break;
        default: break;
    }
}

void TaskDetailTimeController::clearButtonAction() {
    setTimeValue(0);
    // A cleared length is not saved here but in viewWillDisappear, when the screen goes.
    if (task_ && editType_ == 0 && fieldToEdit_ != kFieldLength) task_->save();
    // The tablet only announces that the popover should close, with this controller as the sender.
    // Elsewhere, without a navigation controller, the value is cleared and the screen stays.
    if (platform::Device::isPad()) {
        platform::NotificationCenter::defaultCenter().post(NotificationDismissPopover, this);
    } else if (auto* navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

void TaskDetailTimeController::viewWillDisappear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillDisappear(animated);
    // Wheel turns have only changed the task object so far, so this save is what keeps them. It
    // runs on every disappearance, whether or not a value changed.
    if (task_ && editType_ == 0) task_->save();
}
