#pragma once
// The task details screen of one task. While it is shown (from its appearing
// to its disappearing) it brings itself up to date on NotificationSyncVisible,
// which the coordinator posts before every tab change. (Its rows come with
// the task entry and editing screens.)

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/AlertView.hpp"
#include "platform/MailComposeViewController.hpp"
#include "platform/RunLoop.hpp"
#include "platform/ViewController.hpp"

class Task;

class TaskDetailsViewControllerS1 : public platform::ViewController {
public:
    TaskDetailsViewControllerS1(std::uint32_t taskID, std::int32_t type);
    ~TaskDetailsViewControllerS1() override;

    // Opens the screen for the task (nothing for a row id of 0 or less or a
    // missing task): on a tablet in the tasks container's detail pane, on a
    // phone pushed onto the tasks stack, animated unless a restore replays.
    // The screen opened, or null.
    static std::shared_ptr<TaskDetailsViewControllerS1> showTaskWithID(std::int32_t rowid, std::int32_t type, platform::ViewController* parent);

    std::uint32_t taskID() const { return taskID_; }
    std::int32_t type() const { return type_; }
    // Brings the screen up to date (observer of NotificationSyncVisible).
    void taskNotification();
    int refreshCount() const { return refreshCount_; }

    void viewWillAppear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    // Brings the rows and the note up to date with the task.
    void updateDetailElements();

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
    const std::shared_ptr<platform::ActionSheet>& actionSheet() const { return actionSheet_; }
    // The action code of each sheet button by its index (kActionNone past the buttons).
    const std::array<int, kActionSlots>& buttonIndexValues() const { return buttonIndexValues_; }
    // A sheet button was chosen: its action runs once the sheet has gone.
    void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int buttonIndex);
    void actionSheetDidDismissWithButtonIndex(platform::ActionSheet& sheet, int buttonIndex);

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
    // Hands the sheet's and the mail composer's calls to the screen, and
    // forgets itself as their delegate when the screen goes.
    class ActionsDelegate : public platform::ActionSheetDelegate, public platform::MailComposeDelegate {
    public:
        explicit ActionsDelegate(TaskDetailsViewControllerS1& screen) : screen_(screen) {}
        ~ActionsDelegate() override;
        ActionsDelegate(const ActionsDelegate&) = delete;
        ActionsDelegate& operator=(const ActionsDelegate&) = delete;
        void actionSheetClickedButtonAtIndex(platform::ActionSheet& sheet, int buttonIndex) override;
        void actionSheetDidDismissWithButtonIndex(platform::ActionSheet& sheet, int buttonIndex) override;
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

    std::shared_ptr<platform::ActionSheet> actionSheet_;
    std::array<int, kActionSlots> buttonIndexValues_{};
    int chosenAction_ = kActionNone;
    platform::TimerRef reassignTimer_;
    ActionsDelegate actionsDelegate_{*this};
    // ---- end of the actions ----

private:
    // The action button in the navigation bar (made with the screen's view).
    std::shared_ptr<platform::BarButtonItem> actionButton_;
    std::uint32_t taskID_;
    std::int32_t type_;
    int refreshCount_ = 0;
};
