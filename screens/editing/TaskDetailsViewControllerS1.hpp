#pragma once
// The task details screen of one task: a top cell with the completion
// checkbox, the title, the star and the priority mark; under it, in one
// scroller, the note area and the field table (one row per field in the
// user's field order, with PARENT or SUBTASKS first while subtasks are in
// use) and a footer with the dates added, modified and completed. A tap on
// a row opens that field's editor, the parent task or the subtask list; a
// tap on the title opens the title editor; the SUBTASKS row's button opens
// quick add, whose new task becomes a subtask of this one (the presets of
// this screen). Leaving the screen hands a changed task to the sync. While
// it is shown it also sends a changed task on NotificationSyncVisible, which
// the coordinator posts before every tab change. A deleted task closes it.
// Main thread only: made by `make`, it is destroyed on the main thread even
// when its last owner lets go on another thread.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppState.hpp"
#include "lists/PZItemDescriptor.hpp"
#include "platform/AlertView.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/PopoverController.hpp"
#include "platform/ScrollView.hpp"
#include "platform/TableView.hpp"
#include "screens/editing/QuickAddController.hpp"
#include "screens/editing/TaskDetailViewCells.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"

class FieldDetailEditor;
class PZNoteViewController;
class Task;

class TaskDetailsViewControllerS1 : public PZNavigationBarTitleCustomViewController,
                                    public platform::TableViewDataSource,
                                    public platform::TableViewDelegate,
                                    public platform::AlertViewDelegate,
                                    public platform::ActionSheetDelegate,
                                    public platform::PopoverControllerDelegate,
                                    public StateItemProtocol,
                                    public QuickAddPresetDelegate,
                                    public TaskDetailViewTopCellDelegate {
public:
    // Row codes beside the field types 1-16.
    static constexpr std::int32_t kSubtasksRow = 200;
    static constexpr std::int32_t kParentRow = 201;

    // One row: its title and its code (a field type, 200 or 201).
    struct Row {
        std::string title;
        std::int32_t id = 0;
    };

    // Use `make`: the screen must be owned so that its last release runs on the main thread.
    TaskDetailsViewControllerS1(std::shared_ptr<Task> task, std::int32_t typeOfList);
    TaskDetailsViewControllerS1(const TaskDetailsViewControllerS1&) = delete;
    TaskDetailsViewControllerS1& operator=(const TaskDetailsViewControllerS1&) = delete;
    ~TaskDetailsViewControllerS1() override;
    // A screen for the task whose last release, on whatever thread, destroys
    // it on the main thread (at once there, else posted without waiting).
    static std::shared_ptr<TaskDetailsViewControllerS1> make(std::shared_ptr<Task> task, std::int32_t typeOfList);
    // Whether the last screen destroyed was destroyed on the main thread (tests).
    static bool lastDestroyedOnMainThread();

    // Opens the screen for the task (nothing for a row id of 0 or less or a
    // missing task), always with list type 0: on a tablet in the tasks
    // container's detail pane, on a phone pushed onto the tasks stack,
    // animated unless a restore replays. The screen opened, or null.
    static std::shared_ptr<TaskDetailsViewControllerS1> showTaskWithID(std::int32_t rowid, std::int32_t type,
                                                                       platform::ViewController* parent);

    std::uint32_t taskID() const;
    std::int32_t type() const { return typeOfList_; }
    const std::shared_ptr<Task>& task() const { return task_; }
    // Sends the task when it is dirty (also the handler of NotificationSyncVisible).
    void syncThisTask();
    // How often NotificationSyncVisible reached the screen.
    int refreshCount() const { return refreshCount_; }

    // ---- rows ----
    void setupRowOrders();
    const std::vector<Row>& fieldsUsed() const { return fieldsUsed_; }
    // The value a row shows ("" for the star and unknown codes).
    std::string valueStringForFieldType(std::int32_t code) const;
    float cellHeightAtIndexPath(platform::IndexPath path);
    // The row of a code (row 0 for 200 and 201), none when absent.
    std::optional<platform::IndexPath> indexPathForFieldType(std::int32_t code) const;
    float tableHeight();
    float totalHeight();
    // Brings the top cell, footer, rows and note up to date with the task.
    void updateDetailElements();

    // ---- what a tap opens ----
    void showDetailEditorForFieldType(std::int32_t code);
    void editTitleAction();
    // The SUBTASKS row's button: quick add with this screen's presets (a subtask of this task).
    void addSubtaskAction();
    const std::shared_ptr<FieldDetailEditor>& propertyEditorController() const { return propertyEditorController_; }
    // The subtask list opened last (null before any).
    const std::shared_ptr<platform::ViewController>& subtaskList() const { return subtaskList_; }
    bool editableFieldDidSelectItemWithData();

    // ---- presets and saved state ----
    PZItemDescriptor objectPresets() const override;
    std::optional<StateItem> controllerState() override;
    void restoreState();

    // ---- top cell ----
    std::uint32_t taskListTaskDetailCellDidCheckDone(bool checked) override;
    void taskListTaskDetailCellDidChangeStar(bool changed) override;

    // ---- layout ----
    void layoutSubviews();
    void layoutSubviewsAnimated(bool animated);
    void updateContentAnimated(bool animated);
    void updateMasterViewDetailHeightAnimated(bool animated);
    void detailSizeChanged(const platform::Notification& notification);
    // A task added, changed or deleted (only this task's count).
    void taskNotification(const platform::Notification& notification);
    void repeatedNotification(const platform::Notification& notification);

    // ---- parts ----
    const std::shared_ptr<TaskDetailViewTopCell>& detailCell() const { return detailCell_; }
    const std::shared_ptr<PZNoteViewController>& noteViewController() const { return noteViewController_; }
    const std::shared_ptr<platform::ScrollView>& scroller() const { return scroller_; }
    const std::shared_ptr<platform::TableView>& table() const { return table_; }
    const std::shared_ptr<platform::View>& tableFooterView() const { return tableFooterView_; }
    const std::shared_ptr<platform::Label>& dateAddedLabel() const { return dateAddedLabel_; }
    const std::shared_ptr<platform::Label>& dateModifiedLabel() const { return dateModifiedLabel_; }
    const std::shared_ptr<platform::Label>& dateCompletedLabel() const { return dateCompletedLabel_; }
    const std::shared_ptr<platform::ImageView>& dateCompletedIcon() const { return dateCompletedIcon_; }
    // The leftover-backup question while it is open (null otherwise).
    const std::shared_ptr<platform::AlertView>& backupAlert() const { return backupAlert_; }
    bool showing() const { return showing_; }
    bool observing() const { return observing_; }

    // ---- the screen's life ----
    void loadView() override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    std::vector<platform::ViewController*> visibleChildViewControllers() const override;

    // ---- table ----
    int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
    platform::TableViewCellRef tableViewCellForRowAtIndexPath(platform::TableView& table, platform::IndexPath path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table, platform::IndexPath path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table, platform::IndexPath path) override;

    // The leftover-backup question: "Yes" (1) opens the note editor, "No" removes the backup.
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int buttonIndex) override;

    // ---- The task's actions (TaskDetailsActions.cpp) ----
    // The action button: the "Actions" sheet of what can be done to the task.
    void actionButtonPressed();
    // Makes the action button (actionButton_) and puts it in the navigation
    // item; the screen's setup calls it once.
    void installActionButton();
    // ---- end of the actions ----

private:
    void observeWhileShown();
    void stopObserving(bool keepDeletions);
    void closeForDeletedTask();
    void setTask(std::shared_ptr<Task> task);

    // The action button in the navigation bar (made with the screen's view).
    std::shared_ptr<platform::BarButtonItem> actionButton_;
    std::shared_ptr<Task> task_;
    std::uint32_t shownRowID_ = 0;
    std::int32_t typeOfList_;
    std::vector<Row> fieldsUsed_;
    std::shared_ptr<TaskDetailViewTopCell> detailCell_;
    std::shared_ptr<PZNoteViewController> noteViewController_;
    std::shared_ptr<platform::ScrollView> scroller_;
    std::shared_ptr<platform::TableView> table_;
    std::shared_ptr<platform::View> tableFooterView_;
    std::shared_ptr<platform::Label> dateAddedLabel_, dateModifiedLabel_, dateCompletedLabel_, dateCompletedCaption_;
    std::shared_ptr<platform::ImageView> dateCompletedIcon_;
    std::shared_ptr<FieldDetailEditor> propertyEditorController_;
    std::shared_ptr<platform::ViewController> subtaskList_;
    std::shared_ptr<platform::AlertView> backupAlert_;
    float previousContentHeight_ = 0;
    bool showing_ = false;
    bool observing_ = false;
    bool observingDeletions_ = false;
    int refreshCount_ = 0;
};
