#pragma once
// The task timer's screen: the accumulated time on two wheels (hours and
// endless minutes), a button that starts or stops the timer and Clear. Start,
// stop and clear save and close the screen; wheels turned while the timer
// runs restart it from the new value when the screen goes, so the elapsed
// time counts on from what was set. Main thread only.

#include <memory>

#include "navigation/AppState.hpp"
#include "platform/Control.hpp"
#include "screens/editing/PZCountDownPicker.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"

class Task;

class TaskDetailTimerController : public PZNavigationBarTitleCustomViewController, public PZCountDownPickerDelegate {
public:
    TaskDetailTimerController();
    static std::shared_ptr<TaskDetailTimerController> taskDetailTimerController();
    static void registerInterfaceFiles();

    const std::shared_ptr<Task>& task() const { return task_; }
    // A new task refreshes the button and the wheels.
    void setTask(std::shared_ptr<Task> task);

    // Outlets.
    const std::shared_ptr<PZCountDownPicker>& picker() const { return picker_; }
    void setPicker(std::shared_ptr<PZCountDownPicker> p) { picker_ = std::move(p); }
    const std::shared_ptr<platform::Button>& button() const { return button_; }
    void setButton(std::shared_ptr<platform::Button> b) { button_ = std::move(b); }
    const platform::BarButtonItemRef& clearButton() const { return clearButton_; }
    void setClearButton(platform::BarButtonItemRef b) { clearButton_ = std::move(b); }
    const platform::BarButtonItemRef& titleItem() const { return titleItem_; }
    void setTitleItem(platform::BarButtonItemRef b) { titleItem_ = std::move(b); }
    bool restart() const { return restart_; }
    bool modified() const { return modified_; }

    void startStopTimerAction();
    void clearAction();
    void pzCountDownPickerDidChangeValue(PZCountDownPicker& picker, double duration) override;
    StateItem controllerState() const { return AppState::detailEditorForFieldType(16); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    platform::Size contentSizeForViewInPopover() const override;

private:
    void updateButton();
    void closeScreen();

    std::shared_ptr<PZCountDownPicker> picker_;
    std::shared_ptr<platform::Button> button_;
    platform::BarButtonItemRef clearButton_, titleItem_;
    std::shared_ptr<Task> task_;
    bool restart_ = false;
    bool modified_ = false;
};
