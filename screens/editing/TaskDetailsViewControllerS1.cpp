/*
 * Shows one task: a top cell with its title, and below it a scroller holding the field rows, the
 * dates and the note. setupRowOrders turns the task and the preferences into a list of rows, and
 * the cells, heights and taps all index that list, so the table has to be reloaded after it is
 * rebuilt. Taps open editors or related tasks, and changes return through notifications that
 * refresh the screen. loadView builds the parts, viewDidLoad connects them, and viewWillAppear
 * refreshes them and starts listening. Once the screen is popped, a changed task is synced and
 * most of the listening ends.
 */
#include "screens/editing/TaskDetailsViewControllerS1.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "app/MasterViewController.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "lists/FieldNames.hpp"
#include "platform/Device.hpp"
#include "platform/NavigationController.hpp"
#include "platform/RunLoop.hpp"
#include "platform/TabBarController.hpp"
#include "platform/UserDefaults.hpp"
#include "platform/Window.hpp"
#include "screens/editing/AddTaskController.hpp"
#include "screens/editing/FieldDetailEditor.hpp"
#include "screens/editing/PZNoteBackup.hpp"
#include "screens/editing/PZNoteViewController.hpp"
#include "screens/editing/PZTextFieldEditor.hpp"
#include "screens/tasklists/TaskListNotifications.hpp"
#include "screens/tasklists/TodoListViewController.hpp"
#include "shell/PZDevice.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "shell/ShellNotifications.hpp"
#include "store/Tag.hpp"
#include "store/Task.hpp"
#include "store/TaskTexts.hpp"
#include "sync/SyncBarController.hpp"
#include "ui/CellBaseS1.hpp"
#include "ui/UIViewControllerNavigation.hpp"

using platform::IndexPath;
using platform::Rect;

namespace {

// Atomic because the destructor writes it on whatever thread it runs, while
// lastDestroyedOnMainThread may read it from another.
std::atomic<bool> destroyedOnMain{true};

// The caption of a field row by its code.
const char* captionForField(std::int32_t code) {
    // Returns keys for localized, not finished texts. A code without a caption, such as 12, gives
    // null, which the cell code turns into an empty title.
    switch (code) {
        case 1: return "Folder";
        case 2: return "Context";
        case 3: return "Goal";
        case 4: return "Start Date";
        case 5: return "Due Date";
        case 6: return "Due Time";
        case 7: return "Repeat";
        case 8: return "Length";
        case 9: return "Priority";
        case 10: return "Tag";
        case 11: return "Status";
        case 13: return "Start Time";
        case 14: return "Alarm";
        case 15: return "Location";
        case 16: return "Timer";
        default: return nullptr;
    }
}

// The built-in field order, used while the user's order shows no field.
// The height of the tablet's own title bar over the top cell.
constexpr double kTabletBarHeight = 44;

// Field codes in the order of the rows: priority, folder, context, goal, status, start date, start
// time, due date, alarm, due time, repeat, length, tag, location, timer. setupRowOrders drops
// those the user has chosen to omit.
constexpr std::int32_t kBuiltInOrder[] = {9, 1, 2, 3, 11, 4, 13, 5, 14, 6, 7, 8, 10, 15, 16};

}  // namespace

// --- making and releasing ---------------------------------------------------------------------

TaskDetailsViewControllerS1::TaskDetailsViewControllerS1(std::shared_ptr<Task> task, std::int32_t typeOfList)
    : task_(std::move(task)), typeOfList_(typeOfList) {
    // The row id is copied because it must outlast the record's own. The rows are set up after the
    // task is in place, as they depend on its parent.
    shownRowID_ = task_ ? task_->rowid() : 0;
    setupRowOrders();
}

TaskDetailsViewControllerS1::~TaskDetailsViewControllerS1() {
    // From here on, everything that holds a plain pointer to this screen is made to let go of it.
    // The null tests are for a screen released before its view was ever loaded.
    destroyedOnMain = platform::RunLoop::isMainThread();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // An alert still open must not call back into a screen that is gone (the
    // actions' sheet and composer forget their own delegate).
    platform::AlertView::forgetDelegate(this);
    if (table_) {
        table_->setDataSource(nullptr);
        table_->setDelegate(nullptr);
    }
    if (detailCell_) detailCell_->setDelegate(nullptr);
    if (noteViewController_) noteViewController_->setParentController(nullptr);
}

std::shared_ptr<TaskDetailsViewControllerS1> TaskDetailsViewControllerS1::make(std::shared_ptr<Task> task,
                                                                             std::int32_t typeOfList) {
    // The last reference can be dropped on any thread, but views must be torn down on the main
    // one. Off the main thread the deleter only queues the deletion, and until that runs the raw
    // pointer belongs to the queued block.
    return std::shared_ptr<TaskDetailsViewControllerS1>(
        new TaskDetailsViewControllerS1(std::move(task), typeOfList), [](TaskDetailsViewControllerS1* screen) {
            if (platform::RunLoop::isMainThread()) delete screen;
            else platform::RunLoop::main().performOnMain([screen] { delete screen; }, false);
        });
}

bool TaskDetailsViewControllerS1::lastDestroyedOnMainThread() { return destroyedOnMain; }

std::shared_ptr<TaskDetailsViewControllerS1> TaskDetailsViewControllerS1::showTaskWithID(std::int32_t rowid,
                                                                                      std::int32_t,
                                                                                      platform::ViewController*) {
    // Zero and negative ids are turned away before the cast to unsigned, where -1 would become
    // 4294967295.
    if (rowid <= 0) return nullptr;
    auto task = Task::taskWithID(static_cast<std::uint32_t>(rowid));
    if (!task) return nullptr;
    // The list type passed has no effect on the screen.
    auto screen = make(std::move(task), 0);
    PZPlinkoraSingleton& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    // A tablet replaces what its detail pane shows, a phone pushes onto the task stack. With
    // neither container nor stack the screen is still returned, and the caller then holds the only
    // reference.
    if (platform::Device::isPad()) {
        if (auto container = coordinator.masterTaskViewController()) container->displayDetail(screen);
        return screen;
    }
    if (auto stack = coordinator.taskNavigationController())
        stack->pushViewController(screen, AppState::sharedAppState().shouldAnimateControllerPushes());
    return screen;
}

std::uint32_t TaskDetailsViewControllerS1::taskID() const { return shownRowID_; }

void TaskDetailsViewControllerS1::setTask(std::shared_ptr<Task> task) {
    // Changes the task, the kept row id and the note, but not the rows or labels. Callers follow
    // with updateDetailElements to bring those up to date.
    task_ = std::move(task);
    shownRowID_ = task_ ? task_->rowid() : 0;
    if (noteViewController_) noteViewController_->setTask(task_);
}

void TaskDetailsViewControllerS1::syncThisTask() {
    // A task without unsent changes is skipped, so this can be called on every way out of the
    // screen at no cost.
    if (task_ && task_->dirty()) SyncBarController::sharedController().syncTask(static_cast<std::int32_t>(task_->rowid()));
}

// --- rows -------------------------------------------------------------------------------------

void TaskDetailsViewControllerS1::setupRowOrders() {
    fieldsUsed_.clear();
    if (!task_) return;
    FieldNames& names = FieldNames::sharedFieldNames();
    // A task with a parent gets the parent row, any other the subtasks row, never both. It must be
    // added first, since indexPathForFieldType takes it to be row 0.
    if (PZPrefs::usingSubtasks()) {
        if (task_->parentid() != 0) fieldsUsed_.push_back({localized("PARENT"), kParentRow});
        else fieldsUsed_.push_back({localized("SUBTASKS"), kSubtasksRow});
    }
    // Stays false if the user's order yields nothing but the star, which has no row here. The
    // built-in order then takes over.
    bool anyField = false;
    PZPrefs::enumerateVisibleFieldsUsingBlock([&](long type) {
        if (type == PZFieldStar) return;
        const auto code = static_cast<std::int32_t>(type);
        fieldsUsed_.push_back({names.singularNameForFieldType(code), code});
        anyField = true;
    });
    if (anyField) return;
    const auto& defaults = platform::UserDefaults::standard();
    for (std::int32_t code : kBuiltInOrder) {
        if (code == PZFieldStar) continue;
        const std::string omitKey = names.preferenceOmitNameForIndex(code);
        // A code is left out when its omit preference is on, and also when there is no preference
        // name for it.
        if (omitKey.empty() || defaults.boolForKey(omitKey)) continue;
        fieldsUsed_.push_back({names.singularNameForFieldType(code), code});
    }
}

// The single source of a row's value text. cellHeightAtIndexPath measures what this returns and
// the cell shows it, so a change here moves both together.
std::string TaskDetailsViewControllerS1::valueStringForFieldType(std::int32_t code) const {
    if (!task_) return "";
    const Task& t = *task_;
    switch (code) {
        case kSubtasksRow: return std::to_string(t.children());
        case kParentRow: {
            // Only a positive parent id is looked up. If the parent cannot be found, the row stays
            // but its value is empty.
            auto parent = t.parentid() > 0 ? Task::taskWithID(static_cast<std::uint32_t>(t.parentid())) : nullptr;
            return parent ? parent->title().value_or("") : "";
        }
        case 1: return t.folderName();
        case 2: return t.contextName();
        case 3: return t.goalName();
        case 4: return TaskTexts::startDateWithFormat(t, 1);
        case 5: return TaskTexts::dueDateWithFormat(t, 1);
        case 6: return TaskTexts::dueTimeDescription(t);
        case 7: return t.pzRepeat().localizedRepeatString();
        case 8: return TaskTexts::durationDescription(t);
        case 9: return TaskTexts::priorityDescription(t);
        case 10: return t.tag();
        case 11: return TaskTexts::statusDescription(t);
        case 13: return TaskTexts::startTimeDescription(t);
        case 14: return TaskTexts::reminderDescription(t);
        case 15: return t.locationName().value_or("");
        case 16: return TaskTexts::timerDescriptionShort(t, false);
        default: return "";
    }
}

float TaskDetailsViewControllerS1::cellHeightAtIndexPath(IndexPath path) {
    // A row outside the list gets the base height instead of reading past its end.
    if (path.row < 0 || path.row >= static_cast<int>(fieldsUsed_.size())) return 33;
    const std::int32_t code = fieldsUsed_[static_cast<size_t>(path.row)].id;
    // An alarm row carries a second line with the next reminder and is given 36 instead of 33 when
    // both a reminder and a due date are set.
    if (code == PZFieldAlarm && task_ && task_->reminder() != 0 && task_->duedate() != 0) return 36;
    const float width = static_cast<float>(view()->bounds().width());
    // Long values make the row grow, measured at the view's present width, so the result changes
    // when the device is turned.
    return std::max(33.0f, TaskDetailViewTableCell::heightForTitleText(valueStringForFieldType(code), width));
}

std::optional<IndexPath> TaskDetailsViewControllerS1::indexPathForFieldType(std::int32_t code) const {
    // Both codes stand for the first row, whichever of the two is there. The list is not consulted
    // for them; any other code that is not shown gives no path.
    if (code == kSubtasksRow || code == kParentRow) return IndexPath{0, 0};
    for (size_t i = 0; i < fieldsUsed_.size(); ++i)
        if (fieldsUsed_[i].id == code) return IndexPath{0, static_cast<int>(i)};
    return std::nullopt;
}

// Rows, footer and a margin of 10. Five rows of 33 with the 54 high footer make 165 + 54 + 10 =
// 229. The table does not scroll by itself, so it needs this full height.
float TaskDetailsViewControllerS1::tableHeight() {
    float sum = 0;
    for (size_t i = 0; i < fieldsUsed_.size(); ++i) sum += cellHeightAtIndexPath(IndexPath{0, static_cast<int>(i)});
    if (tableFooterView_) sum += static_cast<float>(tableFooterView_->frame().height());
    return sum + 10;
}

// Adds the note and the title to the table's height. Each part is left out while it does not exist
// yet.
float TaskDetailsViewControllerS1::totalHeight() {
    float total = tableHeight();
    if (noteViewController_) total += noteViewController_->height();
    if (detailCell_ && task_) total += detailCell_->heightForTitle(task_->title());
    return total;
}

void TaskDetailsViewControllerS1::updateDetailElements() {
    // Before the view is loaded there are no labels or table to fill, so only the rows are
    // prepared. viewWillAppear calls this again once they exist.
    if (!isViewLoaded() || !task_) {
        setupRowOrders();
        return;
    }
    detailCell_->setTask(task_);
    dateAddedLabel_->setText(task_->dateAdded() ? task_->pzDateAdded().localizedShortDateDescription() : "");
    dateModifiedLabel_->setText(task_->modified() ? task_->pzModified().localizedShortDateDescription() : "");
    const bool completed = task_->completed() != 0;
    // Icon, caption and date are hidden together, so an open task shows no trace of a completion
    // line.
    dateCompletedIcon_->setHidden(!completed);
    dateCompletedLabel_->setHidden(!completed);
    dateCompletedCaption_->setHidden(!completed);
    dateCompletedLabel_->setText(completed ? task_->pzCompleted().localizedShortDateDescription() : "");
    // Rebuilt immediately before the reload, so the table does not ask for a row by an old index.
    setupRowOrders();
    table_->reloadData();
    noteViewController_->updateNoteViewAnimated(false);
}

// --- table ------------------------------------------------------------------------------------

int TaskDetailsViewControllerS1::tableViewNumberOfRowsInSection(platform::TableView&, int) {
    return static_cast<int>(fieldsUsed_.size());
}

platform::TableViewCellRef TaskDetailsViewControllerS1::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                                      IndexPath path) {
    // The index is not checked: it is valid as long as the table was reloaded after the last
    // change to the row list.
    const Row& row = fieldsUsed_[static_cast<size_t>(path.row)];
    std::shared_ptr<TaskDetailViewTableCell> cell;
    if (row.id == kSubtasksRow) {
        auto reused = std::dynamic_pointer_cast<TaskDetailViewButtonTableCell>(
            table.dequeueReusableCellWithIdentifier(TaskDetailViewButtonTableCell::kReuseIdentifier));
        // The button's target is added only to a new cell. A reused one already has it, and a
        // second target would open the quick add twice for one tap.
        if (!reused) {
            reused = TaskDetailViewButtonTableCell::taskDetailViewTableCell();
            reused->button()->addTarget(this, [this](platform::Control&) { addSubtaskAction(); },
                                        platform::ControlEventTouchUpInside);
        }
        cell = reused;
        cell->setTitle(CellS1::upperCased(row.title));
    } else {
        cell = std::dynamic_pointer_cast<TaskDetailViewTableCell>(
            table.dequeueReusableCellWithIdentifier(TaskDetailViewTableCell::kReuseIdentifier));
        if (!cell) cell = TaskDetailViewTableCell::taskDetailViewTableCell();
        const char* caption = captionForField(row.id);
        // The parent row keeps the title prepared in setupRowOrders as it stands. The others take
        // their caption by code and put it in capitals.
        std::string title = row.id == kParentRow ? row.title : CellS1::upperCased(caption ? localized(caption) : "");
        if (row.id == PZFieldTimer) {
            // Written into the label directly: the cell's spoken label keeps its previous text.
            cell->titleLabel()->setText(title);
        } else {
            cell->setTitle(title);
        }
    }
    cell->valueLabel()->setText(valueStringForFieldType(row.id));
    // Cells are reused, so a subtext from an alarm row has to be cleared when the cell serves
    // another field or an alarm without a reminder.
    if (row.id == PZFieldAlarm && task_ && task_->reminder() != 0) cell->setSubtext(TaskTexts::nextReminderDateString(*task_));
    else if (cell->subtextLabel()) cell->setSubtext("");
    const int count = static_cast<int>(fieldsUsed_.size());
    // The position is 5 for a single row, 0 for the first, 3 for the last and 2 for those between.
    // Four rows thus get 0, 2, 2, 3. The single row is tested first because it is both first and
    // last.
    cell->setPosition(count == 1 ? 5 : path.row == 0 ? 0 : path.row == count - 1 ? 3 : 2);
    return cell;
}

std::optional<double> TaskDetailsViewControllerS1::tableViewHeightForRowAtIndexPath(platform::TableView&, IndexPath path) {
    return cellHeightAtIndexPath(path);
}

void TaskDetailsViewControllerS1::tableViewDidSelectRowAtIndexPath(platform::TableView& table, IndexPath path) {
    table.deselectRowAtIndexPath(path, true);
    if (path.row < 0 || path.row >= static_cast<int>(fieldsUsed_.size())) return;
    const std::int32_t code = fieldsUsed_[static_cast<size_t>(path.row)].id;
    // The reload comes before the editor is opened, because showDetailEditorForFieldType looks up
    // the row's cell itself and should find the one now in the table.
    if (platform::Device::isPad() && code == PZFieldTimer)
        table.reloadRowsAtIndexPaths({path}, platform::TableViewRowAnimation::None);
    showDetailEditorForFieldType(code);
}

// --- what a tap opens -------------------------------------------------------------------------

void TaskDetailsViewControllerS1::showDetailEditorForFieldType(std::int32_t code) {
    if (!task_) return;
    auto path = indexPathForFieldType(code);
    // May be null, as when the field has no row or the row is not on screen. The popover below
    // then falls back to an empty rectangle.
    platform::TableViewCell* cell = path && table_ ? table_->cellForRowAtIndexPath(*path) : nullptr;
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    // While the saved state is being restored, screens are put in place without animation.
    const bool animated = AppState::sharedAppState().NOTRestoring();
    if ((code == kSubtasksRow || code == kParentRow) && PZPrefs::usingSubtasks()) {
        // Unsent changes of this task go out before the user moves on to a related one.
        syncThisTask();
        if (task_->parentid() != 0) {
            if (auto parent = task_->parentTask()) {
                showTaskWithID(static_cast<std::int32_t>(parent->rowid()), 0, this);
                // The parent's details were opened just above, so the list is told to select the
                // parent without displaying it again.
                platform::NotificationCenter::defaultCenter().post(NotificationSelectTaskInList, parent.get(),
                                                                   {{ShouldDisplay, platform::Value(false)}});
            }
        } else {
            // The subtask list is described by this task's row id as its group, which is how the
            // list knows whose children to show.
            PZItemDescriptor item = PZItemDescriptor::pzItemDescripterWithTypeGroupID(
                PZItemKindList, static_cast<std::int32_t>(task_->rowid()), std::nullopt, PZListTypeSubtasks);
            subtaskList_ = TodoListViewController::todoListViewControllerWithItemDescripter(item);
            if (platform::Device::isPad()) {
                auto content = std::make_shared<platform::NavigationController>(subtaskList_);
                content->setNavigationBarHidden(true, false);
                // The size is set and the popover presented only if the coordinator accepted the
                // content; otherwise nothing opens.
                if (coordinator.popoverWithContentViewController(content, this)) {
                    coordinator.popover()->setPopoverContentSize(subtaskList_->view()->bounds().size);
                    coordinator.presentPopoverFromRect(cell ? cell->bounds() : Rect(), cell, 8, true);
                }
            } else if (auto* navigation = navigationController()) {
                navigation->pushViewController(subtaskList_, animated);
            }
        }
    } else if (code != kSubtasksRow && code != kParentRow) {
        propertyEditorController_ =
            FieldDetailEditor::taskFieldDetailEditorForField(code, task_, navigationController(), cell);
    }
    // Marks that something may have been opened over the screen. viewDidAppear reads it on return,
    // lays the content out again instead of asking about a note backup, and clears it.
    setModalPushed(true);
}

void TaskDetailsViewControllerS1::editTitleAction() {
    if (!task_) return;
    PZTextFieldEditor::presentTextFieldEditorForTask(task_, 0);
    setModalPushed(true);
}

void TaskDetailsViewControllerS1::addSubtaskAction() {
    if (!task_) return;
    syncThisTask();
    // The presets carry this task's row id, and its folder where that applies, to the quick add.
    AddTaskController::sharedObject().presentQuickAddForSubtaskWithItem(objectPresets());
}

bool TaskDetailsViewControllerS1::editableFieldDidSelectItemWithData() {
    PZPlinkoraSingleton::sharedPZPlinkora().dismissPopoverAnimated(true);
    return true;
}

// --- presets and saved state ------------------------------------------------------------------

PZItemDescriptor TaskDetailsViewControllerS1::objectPresets() const {
    PZItemDescriptor presets = PZItemDescriptor::pzItemDescripterWithTypeRowID(
        PZItemKindTask, task_ ? static_cast<std::int32_t>(task_->rowid()) : 0, std::string(), PZListTypeSubtasks);
    // The folder is preset only while folders are shown; otherwise the user would get a folder on
    // the new subtask without seeing it.
    if (task_ && PZPrefs::showFolder() && task_->folder() != 0) presets.setGroupID(task_->folder());
    return presets;
}

std::optional<StateItem> TaskDetailsViewControllerS1::controllerState() {
    // Only the task's id is saved. What was open above the details is a separate state item, which
    // restoreState takes up.
    return AppState::taskWithID(static_cast<std::int32_t>(taskID()));
}

void TaskDetailsViewControllerS1::restoreState() {
    AppState& state = AppState::sharedAppState();
    // The item is taken off even when the preference below is off, and finishedRestoringView is
    // called on every path, so the restoring comes to its end either way.
    std::optional<StateItem> item = state.popNextRestoreState();
    if (PZPrefs::startPageIsWhereIWas() && item) {
        if (item->type() == StateItem::FieldEditor) {
            // Field code 18 stands for the note, which has its own editor and no row in the table.
            if (item->fieldType() == 18) noteViewController_->addEditNoteAction();
            else showDetailEditorForFieldType(item->fieldType());
        } else if (item->type() == StateItem::TaskDetail ||
                   (item->type() == StateItem::GroupList && item->pageName() == std::optional<std::string>("TasksSubtasks"))) {
            // For a saved task or subtask list the way back leads through the first row, just as
            // if it had been tapped: a task with a parent opens the parent, any other its
            // subtasks.
            showDetailEditorForFieldType(kSubtasksRow);
        }
    }
    state.finishedRestoringView();
}

// --- top cell ---------------------------------------------------------------------------------

std::uint32_t TaskDetailsViewControllerS1::taskListTaskDetailCellDidCheckDone(bool) {
    if (!task_) return 0;
    // Kept apart because setTask replaces task_. If completeTask hands back a copy, the screen
    // moves to that copy, and the value returned to the cell is the copy's completion, not that of
    // the task that was ticked.
    std::shared_ptr<Task> shown = task_;
    if (auto copy = task_->completeTask()) {
        setTask(copy);
        updateDetailElements();
        if (platform::Device::isPad())
            platform::NotificationCenter::defaultCenter().post(NotificationSelectTaskInList, copy.get(),
                                                               {{ShouldDisplay, platform::Value(false)}});
        shown = copy;
    } else {
        updateDetailElements();   // the completion date shows (or goes) at once
    }
    return shown->completed();
}

void TaskDetailsViewControllerS1::taskListTaskDetailCellDidChangeStar(bool) {
    if (!task_) return;
    // The new state is derived from the task, not from the cell's argument. It is saved before the
    // sync is asked for, so that the sync finds it in the store.
    task_->setStarred(!task_->starred());
    task_->save();
    SyncBarController::sharedController().syncTask(static_cast<std::int32_t>(task_->rowid()));
}

// --- layout -----------------------------------------------------------------------------------

void TaskDetailsViewControllerS1::layoutSubviews() { layoutSubviewsAnimated(showing_); }

void TaskDetailsViewControllerS1::layoutSubviewsAnimated(bool animated) {
    if (!isViewLoaded() || !task_) return;
    // The scroller begins under the title, whose height follows its text. On a tablet with a title
    // 60 high, it starts at 60 + 44 = 104, and a view 700 high leaves it 596.
    float h = detailCell_->heightForTitle(task_->title());
    updateMasterViewDetailHeightAnimated(false);
    if (platform::Device::isPad()) h += kTabletBarHeight;
    const Rect bounds = view()->bounds();
    scroller_->setFrame(Rect(scroller_->frame().x(), h, bounds.width(), bounds.height() - h));
    updateContentAnimated(animated);
}

void TaskDetailsViewControllerS1::updateContentAnimated(bool animated) {
    // With a view narrower than 200 nothing is sized, and the earlier content size stays in force.
    if (!isViewLoaded() || view()->bounds().width() < 200) return;
    const float scrollerHeight = static_cast<float>(scroller_->frame().height());
    // The content is kept at least 20 higher than the scroller, so even a short task can be
    // dragged: a total of 300 in a scroller of 400 gives 420.
    scroller_->setContentSize(
        platform::Size{view()->bounds().width(), std::max(totalHeight(), scrollerHeight + 20)});
    noteViewController_->setTableViewHeight(tableHeight(), animated);
}

void TaskDetailsViewControllerS1::updateMasterViewDetailHeightAnimated(bool) {
    // The container gets the height without the footer and 3 more. A total of 500 with the 54 high
    // footer becomes 443; without a footer it would be 510.
    float d = totalHeight();
    if (tableFooterView_) d = d - static_cast<float>(tableFooterView_->frame().height()) - 3;
    else d += 10;
    if (auto container = PZPlinkoraSingleton::sharedPZPlinkora().masterTaskViewController())
        container->setDetailHeight(d);
}

void TaskDetailsViewControllerS1::detailSizeChanged(const platform::Notification& notification) {
    auto size = notification.userInfo.find("size");
    if (size != notification.userInfo.end() && scroller_) {
        const platform::Size s = platform::sizeFromValue(size->second);
        // The content is kept at least 5 higher than the scroller, whatever size was reported.
        const double c = std::max(s.height, scroller_->frame().height() + 5);
        scroller_->setContentSize(platform::Size{s.width, c});
        // When the content shrinks, the offset moves up by the same amount, but not above the top.
        // From 800 to 700, an offset of 150 becomes 50 and one of 60 becomes 0. The first report
        // has nothing to compare with and leaves the offset alone.
        if (previousContentHeight_ != 0 && previousContentHeight_ > c) {
            platform::Point offset = scroller_->contentOffset();
            offset.y = std::max(offset.y - (previousContentHeight_ - c), 0.0);
            scroller_->setContentOffset(offset, true);
        }
        previousContentHeight_ = static_cast<float>(c);
    }
    updateMasterViewDetailHeightAnimated(true);
}

void TaskDetailsViewControllerS1::taskNotification(const platform::Notification& notification) {
    auto id = notification.userInfo.find(TaskID);
    // By the row id kept: a deleted task's record has forgotten its own.
    if (!task_ || id == notification.userInfo.end() || id->second.integerValue() != shownRowID_) return;
    // Handled before anything below, which would read values from a record that has been deleted.
    if (notification.name == NotificationTaskDeleted) {
        closeForDeletedTask();
        return;
    }
    updateContentAnimated(false);
    table_->reloadData();
    // A modified title can change the height of the top cell, and with it the place of the
    // scroller, so this case needs the full layout.
    if (notification.name == NotificationTaskModified) layoutSubviews();
}

void TaskDetailsViewControllerS1::closeForDeletedTask() {
    if (platform::Device::isPad()) {
        if (auto container = PZPlinkoraSingleton::sharedPZPlinkora().masterTaskViewController()) {
            // The pane may have moved on to another task by now; it is emptied only if it still
            // shows this screen.
            if (container->currentDetailViewController() == this) container->displayDetail(nullptr);
        }
        return;
    }
    auto* navigation = navigationController();
    if (!navigation) return;
    const auto& stack = navigation->viewControllers();
    // Starts at 1 because the lowest screen has nothing to return to. For a stack of list, details
    // and editor, the match at 1 pops to the list, and the editor goes too. The function returns
    // at once, since the pop can change the stack being walked.
    for (size_t i = 1; i < stack.size(); ++i)
        if (stack[i].get() == this) {
            navigation->popToViewController(stack[i - 1].get(), true);
            return;
        }
}

void TaskDetailsViewControllerS1::repeatedNotification(const platform::Notification& notification) {
    auto repeated = Task::taskFromNotification(notification);
    if (!repeated) return;
    setTask(repeated);
    updateDetailElements();
}

// --- the screen's life ------------------------------------------------------------------------

void TaskDetailsViewControllerS1::loadView() {
    // Only builds and places the parts. The task and the table's data source are connected in
    // viewDidLoad, after the view has been set.
    const Rect frame = platform::Screen::applicationFrame();
    const double w = frame.width();
    // Made as wide as the screen; every part follows the width the screen's
    // view is given (the tablet's detail pane is narrower).
    constexpr unsigned flexibleWidth = platform::AutoresizingFlexibleWidth;
    auto root = std::make_shared<platform::View>(Rect(0, 0, w, frame.height()));
    // The tablet's file has its own title bar above the top cell, which
    // carries the action button (the detail pane shows no stack's bar).
    const double top = platform::Device::isPad() ? kTabletBarHeight : 0;
    if (platform::Device::isPad()) {
        auto bar = std::make_shared<platform::NavigationBar>();
        bar->setFrame(Rect(0, 0, w, kTabletBarHeight));
        bar->setAutoresizingMask(flexibleWidth);
        auto item = std::make_shared<platform::NavigationItem>();
        bar->setItems({item});
        setNavigationTitleItem(item);
        root->addSubview(bar);
    }
    detailCell_ = std::make_shared<TaskDetailViewTopCell>();
    detailCell_->setFrame(Rect(0, top, w, detailCell_->frame().height()));
    detailCell_->setAutoresizingMask(flexibleWidth);
    detailCell_->setDelegate(this);
    detailCell_->addTarget(this, [this](platform::Control&) { editTitleAction(); }, platform::ControlEventTouchUpInside);
    root->addSubview(detailCell_);

    scroller_ = std::make_shared<platform::ScrollView>(Rect(0, top + detailCell_->frame().height(), w,
                                                             frame.height() - top - detailCell_->frame().height()));
    scroller_->setAutoresizingMask(flexibleWidth | platform::AutoresizingFlexibleHeight);
    root->addSubview(scroller_);

    // Made with no height: the note controller receives the real one through setTableViewHeight
    // when the rows are known.
    table_ = std::make_shared<platform::TableView>(Rect(0, 0, w, 0));
    table_->setAutoresizingMask(flexibleWidth);
    // The table lies inside the outer scroller, which does the scrolling for rows, dates and note
    // together.
    table_->setScrollEnabled(false);

    // The footer: the dates added, modified and completed.
    tableFooterView_ = std::make_shared<platform::View>(Rect(0, 0, w, 54));
    tableFooterView_->setAutoresizingMask(flexibleWidth);
    auto caption = [&](const char* key, double y) {
        auto label = std::make_shared<platform::Label>(Rect(20, y, 90, 16));
        label->setText(localized(key));
        label->setFont(platform::Font::systemFont(12));
        tableFooterView_->addSubview(label);
        return label;
    };
    auto value = [&](double y) {
        // The width leaves a margin of 20 on the right: on a view 320 wide, the label is 188 wide
        // and runs from 112 to 300.
        auto label = std::make_shared<platform::Label>(Rect(112, y, w - 132, 16));
        label->setAutoresizingMask(flexibleWidth);
        label->setFont(platform::Font::systemFont(12));
        tableFooterView_->addSubview(label);
        return label;
    };
    caption("Added:", 4);
    dateAddedLabel_ = value(4);
    caption("Modified:", 20);
    dateModifiedLabel_ = value(20);
    dateCompletedIcon_ = std::make_shared<platform::ImageView>(Rect(4, 38, 14, 14));
    dateCompletedIcon_->setImage(platform::Image::imageNamed("icon_completed.png"));
    tableFooterView_->addSubview(dateCompletedIcon_);
    dateCompletedCaption_ = caption("Completed:", 36);
    dateCompletedLabel_ = value(36);

    noteViewController_ = std::make_shared<PZNoteViewController>();
    noteViewController_->setParentController(this);
    // The frame starts 400 above the scroller's content, so at first only its lowest 46 units
    // reach below the top edge.
    noteViewController_->view()->setFrame(Rect(0, -400, w, 446));
    noteViewController_->view()->setAutoresizingMask(flexibleWidth);
    noteViewController_->setTableView(table_);
    noteViewController_->view()->addSubview(table_);
    scroller_->addSubview(noteViewController_->view());
    setView(root);
}

void TaskDetailsViewControllerS1::viewDidLoad() {
    PZNavigationBarTitleCustomViewController::viewDidLoad();
    setTitle(localized("Task Details"));
    table_->setRowHeight(33);
    // Set before the table's height is passed on, so the table can already answer for its rows.
    table_->setDataSource(this);
    table_->setDelegate(this);
    noteViewController_->setTask(task_);
    noteViewController_->setTableViewHeight(tableHeight(), false);
    table_->setTableFooterView(tableFooterView_);
    // Registered once and not removed by stopObserving, so a change of settings made while the
    // screen is hidden still rebuilds the rows. It ends with the destructor.
    platform::NotificationCenter::defaultCenter().addObserver(
        NotificationSettingsChanged, nullptr, [this](const platform::Notification&) { updateDetailElements(); }, this);
}

void TaskDetailsViewControllerS1::observeWhileShown() {
    auto& center = platform::NotificationCenter::defaultCenter();
    // Seen on every appearance: hidden behind another tab it no longer listens.
    center.removeObserver(this, NotificationSyncVisible);
    center.addObserver(NotificationSyncVisible, nullptr, [this](const platform::Notification&) {
        ++refreshCount_;
        syncThisTask();
    }, this);
    // viewWillAppear also runs on the return from a pushed editor, when these observers are still
    // in place. Without the flag each return would add another set, and every change would be
    // handled several times.
    if (observing_) return;
    observing_ = true;
    auto onTask = [this](const platform::Notification& n) { taskNotification(n); };
    center.addObserver(NotificationTaskAdded, nullptr, onTask, this);
    center.addObserver(NotificationTaskModified, nullptr, onTask, this);
    // Deletions have a flag of their own because a tablet goes on listening for them after the
    // other observers are removed.
    if (!observingDeletions_) center.addObserver(NotificationTaskDeleted, nullptr, onTask, this);
    observingDeletions_ = true;
    center.addObserver(NotificationDetailViewDidChangeSize, nullptr,
                       [this](const platform::Notification& n) { detailSizeChanged(n); }, this);
    center.addObserver(NotificationSyncDone, nullptr, [this](const platform::Notification&) {
        if (table_) table_->reloadData();
    }, this);
    center.addObserver(NotificationTaskRepeated, nullptr,
                       [this](const platform::Notification& n) { repeatedNotification(n); }, this);
}

void TaskDetailsViewControllerS1::stopObserving(bool keepDeletions) {
    auto& center = platform::NotificationCenter::defaultCenter();
    // Neither the visible sync nor the settings are in this list: viewDidDisappear ends the first,
    // and the second lasts as long as the screen.
    for (const char* name : {NotificationTaskAdded, NotificationTaskModified, NotificationDetailViewDidChangeSize,
                             NotificationSyncDone, NotificationTaskRepeated})
        center.removeObserver(this, name);
    if (!keepDeletions) {
        center.removeObserver(this, NotificationTaskDeleted);
        observingDeletions_ = false;
    }
    observing_ = false;
}

void TaskDetailsViewControllerS1::viewWillAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillAppear(animated);
    if (!actionButton_) installActionButton();
    // Layouts before the screen has appeared are done without animation; viewDidAppear sets the
    // flag that allows it.
    showing_ = false;
    // Must come before layoutSubviews, whose heights are computed from the rows rebuilt here.
    updateDetailElements();
    if (platform::Device::isPad()) {
        Rect f = scroller_->frame();
        f.size.height = PZDevice::verticalScreenDimension() - 158;
        scroller_->setFrame(f);
    }
    setTitle(localized("Task Details"));
    layoutSubviews();
    observeWhileShown();
}

void TaskDetailsViewControllerS1::viewDidAppear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewDidAppear(animated);
    showing_ = true;
    // One of three cases, in this order: restoring the saved state, returning from something
    // opened here, or a plain appearance. Only the last asks about a note backup, so the question
    // does not come up on the way back from an editor.
    if (AppState::sharedAppState().restoring()) {
        restoreState();
    } else if (modalPushed()) {
        updateContentAnimated(true);
    } else if (task_ && PZNoteBackup::sharedObject().noteBackupExistsForTaskWithID(static_cast<std::int32_t>(task_->rowid()))) {
        backupAlert_ = platform::AlertView::create(
            "Note",
            "It looks like the last edit you made to this task's note didn't get saved. Would you like to restore?",
            this, "No", {"Yes"});
        backupAlert_->show();
    }
    setModalPushed(false);
}

void TaskDetailsViewControllerS1::alertViewClickedButtonAtIndex(platform::AlertView& alert, int buttonIndex) {
    // The alert is compared before the member is released, as any other alert must leave the
    // pending question alone.
    if (&alert != backupAlert_.get()) return;
    backupAlert_.reset();
    // Index 1 is "Yes" and opens the note editor with the backup still in place. For any other
    // button the backup is destroyed, but only if it still belongs to this task.
    if (buttonIndex == 1) {
        noteViewController_->addEditNoteAction();
        return;
    }
    if (task_ && PZNoteBackup::sharedObject().noteBackupExistsForTaskWithID(static_cast<std::int32_t>(task_->rowid())))
        PZNoteBackup::sharedObject().destroyBackupFile();
}

void TaskDetailsViewControllerS1::viewWillDisappear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewWillDisappear(animated);
    // A screen pushed over this one also makes it disappear. Syncing and closing the popover are
    // kept for the case where this screen itself has left the stack.
    if (!UIViewControllerNavigation::viewHasBeenPopped(*this)) return;
    // A phone stops listening for deletions as soon as it starts to leave, so that
    // closeForDeletedTask does not pop again during the transition.
    if (!platform::Device::isPad()) {
        platform::NotificationCenter::defaultCenter().removeObserver(this, NotificationTaskDeleted);
        observingDeletions_ = false;
    }
    syncThisTask();
    PZPlinkoraSingleton::sharedPZPlinkora().dismissPopoverAnimated(false);
}

void TaskDetailsViewControllerS1::viewDidDisappear(bool animated) {
    PZNavigationBarTitleCustomViewController::viewDidDisappear(animated);
    // Ends on every disappearance, unlike the observers below, which stay while an editor covers
    // the screen.
    platform::NotificationCenter::defaultCenter().removeObserver(this, NotificationSyncVisible);
    if (!UIViewControllerNavigation::viewHasBeenPopped(*this)) return;
    // On a tablet the deletion observer is kept, so the pane can still be emptied if the task is
    // deleted.
    stopObserving(platform::Device::isPad());
}

std::vector<platform::ViewController*> TaskDetailsViewControllerS1::visibleChildViewControllers() const {
    // The note controller is made in loadView, so before that there is no child to report.
    if (!noteViewController_) return {};
    return {noteViewController_.get()};
}

// --- turning ----------------------------------------------------------------------------------

namespace {

bool tasksTabSelected() {
    // The tasks tab is the first one. Without a tab bar the answer is false, and both turning
    // methods then leave the layout as it is.
    auto tabs = PZPlinkoraSingleton::sharedPZPlinkora().tabBarController();
    return tabs && tabs->selectedIndex() == 0;
}

}  // namespace

void TaskDetailsViewControllerS1::willRotateToInterfaceOrientation(platform::InterfaceOrientation o, double duration) {
    PZNavigationBarTitleCustomViewController::willRotateToInterfaceOrientation(o, duration);
    // The note is hidden only on a phone, for the length of the turn;
    // didRotateFromInterfaceOrientation shows it again.
    if (!tasksTabSelected() || platform::Device::isPad() || !noteViewController_) return;
    if (const auto& note = noteViewController_->noteView()) note->setHidden(true);
}

void TaskDetailsViewControllerS1::didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) {
    PZNavigationBarTitleCustomViewController::didRotateFromInterfaceOrientation(from);
    if (!tasksTabSelected()) return;
    if (platform::Device::isPad()) {
        layoutSubviews();
        return;
    }
    // The layout for the new width is done without animation and before the note is shown, so the
    // note does not appear at its old size.
    layoutSubviewsAnimated(false);
    if (noteViewController_)
        if (const auto& note = noteViewController_->noteView()) note->setHidden(false);
}
