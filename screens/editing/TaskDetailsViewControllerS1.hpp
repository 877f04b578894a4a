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

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "navigation/AppState.hpp"
#include "lists/PZItemDescriptor.hpp"
#include "platform/AlertView.hpp"
#include "platform/MailComposeViewController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/PopoverController.hpp"
#include "platform/RunLoop.hpp"
#include "platform/ScrollView.hpp"
#include "platform/TableView.hpp"
#include "screens/editing/QuickAddController.hpp"
#include "screens/editing/TaskDetailViewCells.hpp"
#include "ui/PZActionSheetMenu.hpp"
#include "ui/PZNavigationBarTitleCustomViewController.hpp"

class FieldDetailEditor;
class PZNoteViewController;
class Task;

class TaskDetailsViewControllerS1 : public PZNavigationBarTitleCustomViewController,
                                    public platform::TableViewDataSource,
                                    public platform::TableViewDelegate,
                                    public platform::AlertViewDelegate,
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

    // ---- turning (the screen itself stays upright) ----
    // While the tasks tab is selected: a phone hides the note while turning
    // and, once turned, lays the screen out again (without animation) and
    // shows the note; a tablet lays the detail pane out again.
    void willRotateToInterfaceOrientation(platform::InterfaceOrientation o, double duration) override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override;

    // ---- table ----
    int tableViewNumberOfRowsInSection(platform::TableView& table, int section) override;
    platform::TableViewCellRef tableViewCellForRowAtIndexPath(platform::TableView& table, platform::IndexPath path) override;
    std::optional<double> tableViewHeightForRowAtIndexPath(platform::TableView& table, platform::IndexPath path) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& table, platform::IndexPath path) override;

    // The leftover-backup question: "Yes" (1) opens the note editor, "No" removes the backup.
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int buttonIndex) override;

    // ---- The task's actions (TaskDetailsActions.cpp) ----
    // The action codes of the sheet's buttons.
    enum ActionCode : int {
        kActionNone = 0, kActionDelete = 1, kActionEmail = 2, kActionClone = 3, kActionPromote = 4,
        kActionTweet = 5, kActionFacebook = 6, kActionReassign = 7, kActionCancel = 8,
    };
    static constexpr int kActionSlots = 16;

    // The action button: the "Actions" sheet of what can be done to the task
    // (nothing more while this screen's sheet is up).
    void actionButtonPressed();
    // Makes the action button (actionButton_) and puts it in the navigation
    // item; the screen's setup calls it once.
    void installActionButton();
    const std::shared_ptr<platform::BarButtonItem>& actionButton() const { return actionButton_; }
    // The sheet while it is up, else null.
    const std::shared_ptr<platform::ActionSheet>& actionSheet() const { return actionMenu_.sheet(); }
    // The action code of each sheet button by its index (kActionNone past the buttons).
    const std::array<int, kActionSlots>& buttonIndexValues() const { return actionMenu_.buttonIndexValues(); }
    // A sheet button was chosen and the sheet has gone: its action runs.
    void runAction(int code);

    // The actions. Deleting leaves the screen; a synced task's deletion is
    // handed to the sync by its server id, a never-synced one is not handed over.
    void deleteTask();
    // The task as an HTML mail (every text inserted escaped) in the mail
    // composer, or as a "mailto:" address handed to the system without a mail account.
    void emailTask();
    void cloneTask();
    void tweetTask();
    void facebookPostTask();
    void promoteTask();
    void reassignTask();
    // The same after a one-shot 1.0 s timer.
    void reassignTaskDelayed();
    // The mail composer ended: it is dismissed (the result is not looked at).
    void mailComposeControllerDidFinishWithResult(platform::MailComposeViewController& composer,
                                                  platform::MailComposeResult result);

    // The texts the actions send (the task's fields as the preferences show them).
    static std::string mailBodyForTask(const Task& task);
    // "plinkora://<web domain>/task.html?id=<row id>&title=<title, escaped>".
    static std::string taskLinkForTask(const Task& task);
    // The short message: the title cut at a space to fit 140 UTF-16 units
    // with its format, "☑ " first for a completed task.
    static std::string tweetTextForTask(const Task& task);
    static std::string facebookTextForTask(const Task& task);

private:
    // Hands the mail composer's calls to the screen, and forgets itself as
    // its delegate when the screen goes.
    class ActionsDelegate : public platform::MailComposeDelegate {
    public:
        explicit ActionsDelegate(TaskDetailsViewControllerS1& screen) : screen_(screen) {}
        ~ActionsDelegate() override;
        ActionsDelegate(const ActionsDelegate&) = delete;
        ActionsDelegate& operator=(const ActionsDelegate&) = delete;
        void mailComposeControllerDidFinishWithResult(platform::MailComposeViewController& composer,
                                                      platform::MailComposeResult result,
                                                      const std::string& error) override;
        std::weak_ptr<platform::MailComposeViewController> composer;

    private:
        TaskDetailsViewControllerS1& screen_;
    };
    // The task shown, loaded (null when it is gone).
    std::shared_ptr<Task> shownTask() const;
    // The screen that presents the composer: the tasks container on a tablet, else this screen.
    platform::ViewController* composerPresenter();

    platform::TimerRef reassignTimer_;
    ActionsDelegate actionsDelegate_{*this};
    PZActionSheetMenu actionMenu_{[this](int code) { runAction(code); }};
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
