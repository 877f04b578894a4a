#include "screens/editing/TaskDetailsViewControllerS1.hpp"

#include "app/AppState.hpp"
#include "app/MasterViewController.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "store/Task.hpp"

TaskDetailsViewControllerS1::TaskDetailsViewControllerS1(std::uint32_t taskID, std::int32_t type)
    : taskID_(taskID), type_(type) {}

TaskDetailsViewControllerS1::~TaskDetailsViewControllerS1() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<TaskDetailsViewControllerS1> TaskDetailsViewControllerS1::showTaskWithID(std::int32_t rowid,
                                                                                      std::int32_t type,
                                                                                      platform::ViewController*) {
    if (rowid <= 0) return nullptr;
    auto task = Task::taskWithID(static_cast<std::uint32_t>(rowid));
    if (!task) return nullptr;
    auto screen = std::make_shared<TaskDetailsViewControllerS1>(static_cast<std::uint32_t>(rowid), type);
    screen->setTitle(task->title().value_or(""));
    PZPlinkoraSingleton& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    if (platform::Device::isPad()) {
        if (auto container = coordinator.masterTaskViewController()) container->displayDetail(screen);
        return screen;
    }
    if (auto stack = coordinator.taskNavigationController())
        stack->pushViewController(screen, AppState::sharedAppState().shouldAnimateControllerPushes());
    return screen;
}

void TaskDetailsViewControllerS1::taskNotification() { ++refreshCount_; }

void TaskDetailsViewControllerS1::updateDetailElements() {}

void TaskDetailsViewControllerS1::viewWillAppear(bool) {
    if (!actionButton_) installActionButton();
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(this, NotificationSyncVisible);
    center.addObserver(NotificationSyncVisible, nullptr, [this](const platform::Notification&) { taskNotification(); },
                       this);
}

void TaskDetailsViewControllerS1::viewDidDisappear(bool) {
    platform::NotificationCenter::defaultCenter().removeObserver(this, NotificationSyncVisible);
}
