/*
 * Creates tasks in two ways: directly from a title, or through a quick-add screen that this object
 * presents and listens to as its delegate. Direct calls build the task with presets from the given
 * or the topmost task screen, then save it and request its sync. The quick-add screen is made on
 * first use and reused, so the list item set on it carries over until it is replaced. When
 * something was added, modelObjectAdded receives the result.
 */
#include "screens/editing/AddTaskController.hpp"

#include "app/MasterViewController.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "screens/editing/TaskDetailsViewControllerS1.hpp"
#include "screens/tasklists/TaskListNotifications.hpp"
#include "store/Task.hpp"
#include "sync/SyncBarController.hpp"

AddTaskController& AddTaskController::sharedObject() {
    static AddTaskController* shared = new AddTaskController();   // never destroyed
    return *shared;
}

namespace {

// Saves the task and asks for its sync; null when it was not saved.
std::shared_ptr<Task> saveNew(const std::shared_ptr<Task>& task) {
    if (!task) return nullptr;
    std::uint32_t rowid = task->save();
    // The sync request needs a stored row, so a save that wrote nothing ends here. The row id is
    // read from the task after saving, because a new task has none before.
    if (SyncableObject::nothingWritten(rowid)) return nullptr;
    SyncBarController::sharedController().syncTask(static_cast<std::int32_t>(task->rowid()));
    return task;
}

}  // namespace

std::shared_ptr<Task> AddTaskController::addTaskCreateWithTitle(const std::string& title,
                                                                const QuickAddPresetDelegate* from) {
    // A caller's own preset source wins. Otherwise the top screen of the task stack is used if it
    // offers presets; if it doesn't, the cast gives null and the task is made without any.
    if (!from)
        if (auto stack = PZPlinkoraSingleton::sharedPZPlinkora().taskNavigationController())
            from = dynamic_cast<QuickAddPresetDelegate*>(stack->topViewController());
    std::optional<PZItemDescriptor> presets;
    if (from) presets = from->objectPresets();
    auto task = Task::taskWithPresets(presets ? &*presets : nullptr);
    // Set after the presets, so the given title holds whatever they contain. The task is not saved
    // yet, which lets addSubtaskWithTitle adjust it first.
    task->setTitle(title);
    task->setInsertAtTop(true);
    return task;
}

std::shared_ptr<Task> AddTaskController::addTaskWithTitle(const std::string& title, const QuickAddPresetDelegate* from) {
    return saveNew(addTaskCreateWithTitle(title, from));
}

std::shared_ptr<Task> AddTaskController::addSubtaskWithTitle(const std::string& title, std::int32_t parent) {
    auto task = addTaskCreateWithTitle(title);
    task->setParentid(parent);
    // The parent is found through the id set just before, so the order matters. Its folder
    // replaces one from the presets; if no parent is found, the folder stays as it was.
    if (auto parentTask = task->parentTask()) task->setFolder(parentTask->folder());
    return saveNew(task);
}

void AddTaskController::present() {
    // Leaves the list item alone: callers that need a certain one set it before calling, as the
    // two methods below do.
    if (!quickAdd_) quickAdd_ = QuickAddTask::quickAddTaskControllerWithDelegate(this);
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    std::shared_ptr<platform::ViewController> presenter;
    if (platform::Device::isPad()) {
        quickAdd_->setModalPresentationStyle(platform::ModalPresentationStyle::FormSheet);
        presenter = coordinator.masterTaskViewController();
    } else {
        presenter = coordinator.taskNavigationController();
    }
    // Without a presenter nothing is shown, but the quick-add screen is kept for the next call.
    if (presenter) presenter->presentModalViewController(quickAdd_, true);
}

void AddTaskController::tabButtonAction() {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(NotificationQuickEntryCancel);
    center.post(NotificationAddTaskWillAppear);
    if (!quickAdd_) quickAdd_ = QuickAddTask::quickAddTaskControllerWithDelegate(this);
    // Clears the item a previous subtask entry may have left on the reused screen; otherwise a
    // plain new task would start from it. The screen must exist by now, hence its creation before
    // present.
    quickAdd_->setListItem(std::nullopt);
    present();
}

void AddTaskController::presentQuickAddForSubtaskWithItem(const PZItemDescriptor& item) {
    platform::NotificationCenter::defaultCenter().post(NotificationQuickEntryCancel);
    if (!quickAdd_) quickAdd_ = QuickAddTask::quickAddTaskControllerWithDelegate(this);
    quickAdd_->setListItem(item);
    present();
}

void AddTaskController::modelObjectAdded(const std::shared_ptr<DBModelObject>& object, std::int32_t listType) {
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    auto task = std::dynamic_pointer_cast<Task>(object);
    if (listType == QuickAddController::kAddedAndStayed) {
        // Accepts any kind of record, whereas the branch below needs a task, because it opens the
        // task details.
        if (object) SyncBarController::sharedController().syncTask(static_cast<std::int32_t>(object->rowid()));
    } else if (task) {
        TaskDetailsViewControllerS1::showTaskWithID(static_cast<std::int32_t>(task->rowid()), listType,
                                                    coordinator.taskNavigationController().get());
        // Posted after the details were requested, with the task as the notification's object and
        // ShouldDisplay set to false.
        platform::NotificationCenter::defaultCenter().post(NotificationSelectTaskInList, task.get(),
                                                           {{ShouldDisplay, platform::Value(false)}});
    }
    std::shared_ptr<platform::ViewController> presenter;
    // Must pick the same presenter as present does, since that is the controller the quick-add
    // screen was presented from.
    if (platform::Device::isPad()) presenter = coordinator.masterTaskViewController();
    else presenter = coordinator.taskNavigationController();
    if (presenter) presenter->dismissModalViewControllerAnimated(true);
}
