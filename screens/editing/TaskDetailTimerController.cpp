/*
 * Shows a task's accumulated time on wheels and lets the user start, stop, set or clear its timer.
 * Actions change the task object at once and record what is still owed in two flags: modified_
 * asks for a save, and restart_ asks for the running timer to be started again from the new value.
 * viewWillAppear resets both flags and viewWillDisappear settles them, so closing the screen is
 * part of how an edit is completed.
 */
#include "screens/editing/TaskDetailTimerController.hpp"

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Clock.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "shell/PZLocalization.hpp"
#include "store/Task.hpp"
#include "screens/editing/EditorInterfaceFiles.hpp"
#include "ui/PZStyle.hpp"

namespace {

// The wheels with the start/stop button under them; the tablet's file has a
// toolbar on top with Clear and the title.
std::vector<std::shared_ptr<platform::Object>> buildTimerEditor(platform::Object* owner, bool tablet) {
    auto* screen = dynamic_cast<TaskDetailTimerController*>(owner);
    const double height = tablet ? 411 : 367;
    auto view = makeEditorRootView(height);
    double top = 20;
    // Without a screen the toolbar is left out and the wheels stay at 20. With it they move to 64,
    // which accounts for the 44 points between the heights 367 and 411.
    if (tablet && screen) {
        EditorToolbar toolbar = makeEditorToolbar([screen] { screen->clearAction(); });
        view->addSubview(toolbar.bar);
        screen->setClearButton(toolbar.clear);
        screen->setTitleItem(toolbar.title);
        top += 44;
    }
    auto picker = std::make_shared<PZCountDownPicker>(platform::Rect(0, top, 320, 216));
    view->addSubview(picker);
    auto button = std::make_shared<platform::Button>(platform::Rect(20, top + 236, 280, 44), platform::ButtonType::RoundedRect);
    view->addSubview(button);
    if (screen) {
        screen->setView(view);
        screen->setPicker(picker);
        screen->setButton(button);
        button->addTarget(screen, [screen](platform::Control&) { screen->startStopTimerAction(); },
                          platform::ControlEventTouchUpInside);
    }
    return {view};
}

}  // namespace

void TaskDetailTimerController::registerInterfaceFiles() {
    registerEditorFiles("TaskDetailTimerFieldEditor", &buildTimerEditor);
}

TaskDetailTimerController::TaskDetailTimerController()
    : PZNavigationBarTitleCustomViewController((registerInterfaceFiles(), PZStyle::pzStyle().pzTimerEditorNIBName())) {}

std::shared_ptr<TaskDetailTimerController> TaskDetailTimerController::taskDetailTimerController() {
    return std::make_shared<TaskDetailTimerController>();
}

void TaskDetailTimerController::setTask(std::shared_ptr<Task> task) {
    if (task == task_) return;
    task_ = std::move(task);
    // Before the view is loaded there is nothing to refresh; viewWillAppear fills the button and
    // wheels later. A null task leaves them as they were.
    if (!isViewLoaded() || !task_) return;
    updateButton();
    if (picker_) picker_->setCountDownDuration(task_->timerValue());
}

platform::Size TaskDetailTimerController::contentSizeForViewInPopover() const {
    // These heights must match the ones in buildTimerEditor.
    return {320, platform::Device::isPad() ? 411.0 : 367.0};
}

void TaskDetailTimerController::viewDidLoad() {
    PZNavigationBarTitleCustomViewController::viewDidLoad();
    if (titleItem_) titleItem_->setTitle(localized("Timer"));
    else setTitle(localized("Timer"));
    // A Clear button is already present when the tablet's builder supplied one. Making another
    // here would replace that reference and put a second Clear in the navigation bar.
    if (!clearButton_) {
        clearButton_ = std::make_shared<platform::BarButtonItem>(localized("Clear"), platform::BarButtonItemStyle::Bordered,
                                                                 [this](platform::BarButtonItem&) { clearAction(); });
        navigationItem().setRightBarButtonItem(clearButton_);
    }
    if (picker_) picker_->setEventDelegate(this);
}

void TaskDetailTimerController::updateButton() {
    if (button_ && task_) button_->setTitle(localized(task_->timeron() != 0 ? "Stop Timer" : "Start Timer"));
}

void TaskDetailTimerController::viewWillAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillAppear(animated);
    updateButton();
    if (picker_ && task_) picker_->setCountDownDuration(task_->timerValue());
    // The flags are reset after the wheels are filled, so each appearance starts with no pending
    // edit.
    modified_ = false;
    restart_ = false;
}

void TaskDetailTimerController::startStopTimerAction() {
    if (!task_) return;
    // The save is left to viewWillDisappear, which runs as the screen closes.
    modified_ = true;
    const bool running = task_->timeron() != 0;
    // Wheels turned while running: the time counts from the value set, so
    // a stop right after adds nothing from before the change.
    if (running && restart_) task_->setTimeron(static_cast<std::int32_t>(platform::Clock::shared().now()));
    // This must be reset before closing, or viewWillDisappear would start the timer that was just
    // stopped.
    restart_ = false;
    // The argument is the wanted state, the opposite of the one read above.
    task_->startTimer(!running);
    updateButton();
    closeScreen();
}

void TaskDetailTimerController::clearAction() {
    if (!task_) return;
    task_->setTimer(0);
    task_->setTimeron(0);
    task_->save();
    restart_ = false;   // a cleared timer stays stopped
    closeScreen();
    modified_ = true;
}

void TaskDetailTimerController::closeScreen() {
    if (platform::Device::isPad()) {
        PZPlinkoraSingleton::sharedPZPlinkora().dismissPopoverAnimated(true);
    } else if (auto* navigation = navigationController()) {
        navigation->popViewControllerAnimated(true);
    }
}

void TaskDetailTimerController::pzCountDownPickerDidChangeValue(PZCountDownPicker&, double duration) {
    if (!task_) return;
    // The cast drops fractions, so 90.9 seconds becomes 90.
    task_->setTimer(static_cast<std::int32_t>(duration));
    modified_ = true;
    // The restart waits until the screen goes, so turning the wheels several times leads to one
    // restart, not one for each turn.
    if (task_->timeron() != 0) restart_ = true;
}

void TaskDetailTimerController::viewWillDisappear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillDisappear(animated);
    if (!task_) return;
    // The restart comes before the save so that the saved task includes it. For example, wheels
    // set to 600 on a running timer store 600 at once, and the timer is started again here.
    if (restart_) {
        restart_ = false;
        task_->startTimer(true);
    }
    if (modified_) {
        modified_ = false;
        task_->save();
    }
}
