// The task details screen inside the application's frame: the saved items
// after it replayed at a launch on "WhereverIWas", its tablet paths (the
// detail pane's height handed to the tasks container, the subtask list and
// a field's editor in the popover beside their row), and turning the device.

#include <gtest/gtest.h>

#include <functional>

#include "tests/navigation/DescribedScreen.hpp"

#include "tests/app/CoordinatorFixture.hpp"

#include "platform/Driver.hpp"
#include "platform/MailComposeViewController.hpp"
#include "platform/ScreenRenderer.hpp"
#include "platform/PopoverController.hpp"
#include "screens/editing/FieldDetailEditor.hpp"
#include "screens/editing/Note.hpp"
#include "screens/editing/PZNoteViewController.hpp"
#include "screens/editing/TaskDetailTimeController.hpp"
#include "screens/editing/TaskDetailsViewControllerS1.hpp"
#include "store/Task.hpp"
#include "ui/PZTableViewController.hpp"

using platform::InterfaceOrientation;

namespace {

// Runs the details screen inside the launched app, so that its stack, detail pane, popover and
// rotation are the real ones around it. SetUp writes a parent task with one subtask straight into
// the database and sets the fields to show; a test changes preferences before it launches, as the
// screens are built from them. There are two ways in: launchAfterExitOn() saves a stack of state
// items and lets the launch replay it, and showInDetailPane() opens a task on a tablet already
// launched. The popover is the coordinator's and the orientation the application's, so TearDown
// puts both back.
class TaskDetailsScreenTest : public CoordinatorFixture {
protected:
    void SetUp() override {
        CoordinatorFixture::SetUp();
        // These rows do not go through Task, so the count in children is written by hand and must
        // agree with the one subtask inserted next.
        parentID = insertRow("INSERT INTO tasks (title, children) VALUES ('Plan the trip', 1)");
        childID = insertRow("INSERT INTO tasks (title, parentid) VALUES ('Book the train', " +
                            std::to_string(parentID) + ")");
        // Field 9 is the priority and field 6 the one edited with the time wheels; the tests open
        // both by these numbers or by their row titles.
        PZPrefs::setFieldDisplayOrder({9, 5, 6, -1});
        PZPrefs::setUsingSubtasks(false);
    }
    void TearDown() override {
        // The popover is closed while the coordinator still stands, and the orientation is set
        // back because it is held by the application and would reach the next test.
        coordinator().dismissPopoverAnimated(false);
        platform::Application::setDeviceOrientation(InterfaceOrientation::Portrait);
        CoordinatorFixture::TearDown();
    }
    // The tablet's detail pane showing a task.
    TaskDetailsViewControllerS1* showInDetailPane(std::uint32_t rowid) {
        // Needs a tablet launch first. The screen is then read from the master controller and not
        // from the call's result, which proves that it arrived in the pane. The answer is null if
        // the pane holds something else.
        TaskDetailsViewControllerS1::showTaskWithID(static_cast<std::int32_t>(rowid), 0, nullptr);
        runUntilIdle();
        return dynamic_cast<TaskDetailsViewControllerS1*>(masterTasks_->currentDetailViewController());
    }
    // The popover's screen (the top of its stack), while it shows.
    template <class T>
    static T* popoverContent() {
        // Gives null when there is no popover, when it is not visible, or when its content is of
        // another type, so one ASSERT_NE on the result covers all three. A navigation stack is
        // looked through to its top screen.
        const auto& popover = coordinator().popover();
        if (!popover || !popover->isPopoverVisible()) return nullptr;
        platform::ViewController* content = popover->contentViewController().get();
        if (auto* stack = dynamic_cast<platform::NavigationController*>(content)) content = stack->topViewController();
        return dynamic_cast<T*>(content);
    }
    // A launch on "WhereverIWas" after an exit on these screens of the tasks tab.
    void launchAfterExitOn(const std::vector<StateItem>& items) {
        // The page name and the saved stack must both be in place before the launch, because the
        // replay runs as the home screen appears.
        PZPrefs::setStartPageName("WhereverIWas");
        saveStackOf(items);
        // Switched off here, so finding it on after the launch shows that the replay ran to its
        // end and switched it back.
        appState().setShouldAnimateControllerPushes(false);
        launch(false);   // the home screen appears and replays what follows it
        runUntilIdle();
    }
    TaskDetailsViewControllerS1* detailsOnTheStack() const {
        // Searches the whole stack, since after a replay an editor or a list may lie above the
        // details. Null when the details are not on it.
        for (const auto& screen : tasks_->viewControllers())
            if (auto* details = dynamic_cast<TaskDetailsViewControllerS1*>(screen.get())) return details;
        return nullptr;
    }
    std::uint32_t parentID = 0, childID = 0;
};

// ---- the saved state replayed ----

TEST_F(TaskDetailsScreenTest, ALaunchWhereTheUserWasReopensTheEditorOrSubtaskListOpenedFromTheDetails) {
    // SetUp turned subtasks off; two of the rows below open the subtask list and need them on.
    PZPrefs::setUsingSubtasks(true);
    const auto task = [this] { return AppState::taskWithID(static_cast<std::int32_t>(parentID)); };
    const auto home = [] { return AppState::stateItemWithType(StateItem::TasksHome); };
    struct Case {
        // The item is what the saved stack holds after the details, and the check looks at what
        // came of it on the tasks tab's stack.
        const char* what;
        StateItem item;
        std::function<void(platform::NavigationController& tasks, std::uint32_t parent)> check;
    };
    const Case cases[] = {
        {"a field's editor", AppState::detailEditorForFieldType(6),
         [](platform::NavigationController& tasks, std::uint32_t parent) {
             auto* editor = dynamic_cast<TaskDetailTimeController*>(tasks.topViewController());
             ASSERT_NE(editor, nullptr);
             // The editor must stand for both the saved field and the task of the details beneath
             // it, as the saved item names the field alone.
             EXPECT_EQ(editor->fieldToEdit(), 6);
             EXPECT_EQ(editor->task()->rowid(), parent);
         }},
        {"the note editor", AppState::detailEditorForFieldType(18),
         [](platform::NavigationController& tasks, std::uint32_t parent) {
             // The note editor is shown over the stack and not pushed on it, so the details stay
             // on top and the note is found as the modal screen.
             EXPECT_NE(dynamic_cast<TaskDetailsViewControllerS1*>(tasks.topViewController()), nullptr);
             auto* note = dynamic_cast<Note*>(tasks.modalViewController());
             ASSERT_NE(note, nullptr);
             // Closed here so that it does not stay up when the row ends.
             tasks.dismissModalViewControllerAnimated(false);
         }},
        {"a screen opened from the details: the subtasks", AppState::taskWithID(999),
         [](platform::NavigationController& tasks, std::uint32_t parent) {
             // No task 999 was inserted. A task item after the details is taken as a sign that
             // their subtasks were open, and the list comes up for the parent whatever number the
             // item holds.
             auto* list = dynamic_cast<TodoListViewController*>(tasks.topViewController());
             ASSERT_NE(list, nullptr);
             EXPECT_EQ(list->displayListType(), PZListTypeSubtasks);
             EXPECT_EQ(list->groupID(), static_cast<std::int32_t>(parent));
         }},
        {"the subtask list", AppState::groupListWithType(PZListTypeSubtasks, 0),
         [](platform::NavigationController& tasks, std::uint32_t parent) {
             // The item was saved with 0, yet the list is the parent's: the group comes from the
             // details screen and not from the item.
             auto* list = dynamic_cast<TodoListViewController*>(tasks.topViewController());
             ASSERT_NE(list, nullptr);
             EXPECT_EQ(list->groupID(), static_cast<std::int32_t>(parent));
         }},
        {"a list of another kind opens nothing", AppState::groupListWithType(PZListTypeFolder, 1),
         [](platform::NavigationController& tasks, std::uint32_t parent) {
             // A folder list cannot be opened from the details, so they stay on top. The item is
             // still used up, as the checks after the rows show.
             EXPECT_NE(dynamic_cast<TaskDetailsViewControllerS1*>(tasks.topViewController()), nullptr);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row needs a launch of its own, because the replay happens only as the home screen
        // appears. The shell of the row before is dropped first.
        forgetShell();
        launchAfterExitOn({home(), task(), c.item});
        ASSERT_NE(detailsOnTheStack(), nullptr);
        EXPECT_EQ(detailsOnTheStack()->taskID(), parentID);
        // An ASSERT inside a check leaves only that lambda, so the two checks below still run for
        // the row.
        c.check(*tasks_, parentID);
        // Everything was replayed and pushes animate again.
        EXPECT_TRUE(appState().restoreStack().empty());
        EXPECT_TRUE(appState().shouldAnimateControllerPushes());
    }
}

TEST_F(TaskDetailsScreenTest, WithNothingAfterItOrAnotherStartPageTheDetailsReplayNothingAndEndTheRestore) {
    // The details are the last saved item, so no screen above them is left to end the restore.
    // They have to do it themselves.
    launchAfterExitOn({AppState::stateItemWithType(StateItem::TasksHome),
                       AppState::taskWithID(static_cast<std::int32_t>(parentID))});
    // The first details screen on the stack is also its top, so nothing was opened above it.
    EXPECT_EQ(tasks_->topViewController(), detailsOnTheStack());
    EXPECT_FALSE(appState().restoring());
    EXPECT_TRUE(appState().shouldAnimateControllerPushes());

    // A restore under way while the start page is another: the item is used up, nothing opens.
    PZPrefs::setStartPageName("TasksHotlist");
    // Saving a stack again starts a new restore on the screen that is already open, this time with
    // a start page other than "WhereverIWas".
    saveStackOf({AppState::detailEditorForFieldType(6)});
    auto* screen = detailsOnTheStack();
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(appState().restoring());
    // Turned off again, as the launch above ended with it on. The last check would otherwise pass
    // without restoreState() doing anything.
    appState().setShouldAnimateControllerPushes(false);
    // Called by hand, since no launch takes place here to set off the replay.
    screen->restoreState();
    EXPECT_EQ(tasks_->topViewController(), screen);
    EXPECT_EQ(tasks_->modalViewController(), nullptr);
    EXPECT_TRUE(appState().restoreStack().empty());
    EXPECT_TRUE(appState().shouldAnimateControllerPushes());
}

// ---- a tablet ----

TEST_F(TaskDetailsScreenTest, OnATabletAFieldsEditorOpensInThePopoverBesideItsRowAndClosesWithIt) {
    launch(true);
    auto* screen = showInDetailPane(parentID);
    ASSERT_NE(screen, nullptr);
    // The rows lie inside the detail pane, where a tap reaches them.
    EXPECT_EQ(screen->table()->frame().width(), screen->view()->bounds().width());
    // Taps go by the title drawn on the row, so the row must be among the displayed fields and
    // inside the window.
    ASSERT_TRUE(platform::Driver::tapTitled("PRIORITY").ok);
    auto* list = popoverContent<PZTableViewController>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->numericIdentifier(), 9);
    const auto& popover = coordinator().popover();
    EXPECT_EQ(popover->popoverArrowDirection(), platform::PopoverArrowDirectionRight);
    // The width is fixed at 320 and the height is the one the list asks for, so the popover fits
    // its rows.
    EXPECT_EQ(popover->popoverContentSize(), (platform::Size{320, list->popoverHeight()}));
    EXPECT_EQ(screen->propertyEditorController()->fieldType(), 9);
    ASSERT_TRUE(platform::Driver::tapTitled("High Priority").ok);
    // Read from the task as well as from the details screen: the choice must reach the record, and
    // the row must show its new text.
    EXPECT_EQ(Task::taskWithID(parentID)->priority(), 2);
    EXPECT_EQ(screen->valueStringForFieldType(9), "High Priority");

    // The due time's wheels bring their own bar; its Clear closes the popover.
    coordinator().dismissPopoverAnimated(false);
    ASSERT_TRUE(platform::Driver::tapTitled("DUE TIME").ok);
    auto* wheels = popoverContent<TaskDetailTimeController>();
    ASSERT_NE(wheels, nullptr);
    EXPECT_EQ(wheels->titleItem()->title(), "Edit Due Time");
    ASSERT_TRUE(platform::Driver::tapTitled("Clear").ok);
    // Asked of the coordinator anew: a closed popover is let go altogether and not just hidden.
    EXPECT_EQ(coordinator().popover(), nullptr);
}

TEST_F(TaskDetailsScreenTest, OnATabletTheSubtaskListOpensInThePopoverAtItsListsSize) {
    // Set before the launch, since SetUp turned subtasks off and the SUBTASKS row is needed for
    // the tap.
    PZPrefs::setUsingSubtasks(true);
    launch(true);
    auto* screen = showInDetailPane(parentID);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(platform::Driver::tapTitled("SUBTASKS").ok);
    const auto& popover = coordinator().popover();
    ASSERT_NE(popover, nullptr);
    auto* stack = dynamic_cast<platform::NavigationController*>(popover->contentViewController().get());
    ASSERT_NE(stack, nullptr);
    // The list sits in a navigation stack inside the popover, and that stack shows no bar of its
    // own.
    EXPECT_TRUE(stack->isNavigationBarHidden());
    auto* list = popoverContent<TodoListViewController>();
    ASSERT_NE(list, nullptr);
    // The list in the popover is the one the details screen keeps, not a second list made for the
    // popover.
    EXPECT_EQ(list, screen->subtaskList().get());
    EXPECT_EQ(list->displayListType(), PZListTypeSubtasks);
    EXPECT_EQ(list->groupID(), static_cast<std::int32_t>(parentID));
    // The popover takes the size of the list's view as made (the screen's).
    EXPECT_EQ(popover->popoverContentSize(), platform::Screen::applicationFrame().size);
    EXPECT_EQ(popover->popoverArrowDirection(), platform::PopoverArrowDirectionRight);
    // The details screen is the popover's delegate, the one to be told about it.
    EXPECT_EQ(coordinator().popoverDelegate(), screen);
    EXPECT_EQ(tasks_->viewControllers().size(), 1u) << "nothing pushed on the list column";
}

TEST_F(TaskDetailsScreenTest, OnATabletTheDetailHeightFollowsTheScreenAndItsNote) {
    launch(true);
    auto* screen = showInDetailPane(parentID);
    ASSERT_NE(screen, nullptr);
    // Works the height out afresh on each call, so the same lambda serves before and after the
    // note is written. A total of 500 with a footer of 40 gives 457, and the shadow with its bar
    // of 44 is then 501 high.
    const auto expected = [screen] {
        return screen->totalHeight() - static_cast<float>(screen->tableFooterView()->frame().height()) - 3;
    };
    // The container's shadow takes the height handed over plus its bar, and stays hidden.
    const auto& shadow = masterTasks_->rightDetailShadow();
    EXPECT_FLOAT_EQ(static_cast<float>(shadow->frame().height()), expected() + 44);
    EXPECT_TRUE(shadow->isHidden());
    const double before = shadow->frame().height();

    // A note written makes the note area taller: the height handed over follows.
    auto task = Task::taskWithID(parentID);
    // Four lines, enough to make the note area taller than it was when empty.
    task->setNote(std::string("Tickets\nHotel\nInsurance\nMaps"));
    task->save();
    runUntilIdle();
    // The note view is asked to measure its text again, and the run loop then lets the new height
    // travel from the details to the container.
    screen->noteViewController()->updateNoteViewAnimated(false);
    runUntilIdle();
    // Needed beside the equality below, which would hold just as well if neither height had
    // changed.
    EXPECT_GT(shadow->frame().height(), before);
    EXPECT_FLOAT_EQ(static_cast<float>(shadow->frame().height()), expected() + 44);
}

TEST_F(TaskDetailsScreenTest, OnATabletTheDetailPaneCarriesItsOwnBarWithTheActionButton) {
    // The list of sent mails is shared by the whole process. It is emptied here because the check
    // below expects exactly one mail.
    platform::MailComposeViewController::reset();
    platform::MailComposeViewController::setCanSendMail(true);
    launch(true);
    auto* screen = showInDetailPane(parentID);
    ASSERT_NE(screen, nullptr);
    // The bar lies above the top cell, inside the pane; the button is on it.
    ASSERT_NE(screen->actionButton(), nullptr);
    ASSERT_NE(screen->navigationTitleItem(), nullptr);
    EXPECT_EQ(screen->navigationTitleItem()->rightBarButtonItem(), screen->actionButton());
    EXPECT_EQ(screen->navigationTitleItem()->title(), "Task Details");
    // The cell starts where the bar of 44 ends, so the two do not overlap.
    EXPECT_EQ(screen->detailCell()->frame().y(), 44);
    const std::string drawn = platform::ScreenRenderer::renderKeyWindow();
    // The drawn window shows the title and the button on one line, which proves that the bar is on
    // screen and not merely set up.
    EXPECT_NE(drawn.find("Task Details  [Action]"), std::string::npos) << drawn;

    // Each of its actions: mail, clone, delete (the pane is cleared).
    struct Case {
        std::string action;
        std::function<void()> check;
    };
    // The order matters: mailing and cloning leave the parent in place, while deleting removes it,
    // so that comes last. Each check relies only on what its own action did.
    for (const auto& [action, check] : std::vector<Case>{
             {"Email Task",
              [] {
                  ASSERT_TRUE(platform::Driver::tapTitled("Send").ok);
                  ASSERT_EQ(platform::MailComposeViewController::sentMails().size(), 1u);
                  EXPECT_NE(platform::MailComposeViewController::sentMails()[0].subject.find("Plan the trip"),
                            std::string::npos);
              }},
             {"Clone Task",
              [this] {
                  // The original and its clone carry the same title, which makes two rows.
                  EXPECT_EQ(db_->findBySQL("SELECT pk FROM tasks WHERE title = 'Plan the trip'").size(), 2u);
              }},
             {"Delete Task + Subtasks",
              [this] {
                  EXPECT_EQ(masterTasks_->currentDetailViewController(), nullptr);
                  // Clearing the pane alone would not be enough: the task itself can no longer be
                  // found by its id.
                  EXPECT_EQ(Task::taskWithID(parentID), nullptr);
              }},
         }) {
        // Opens the task again if an action left the pane empty, so that the next one finds the
        // Action button.
        if (!masterTasks_->currentDetailViewController()) showInDetailPane(parentID);
        ASSERT_TRUE(platform::Driver::tapTitled("Action").ok) << action;
        // The button puts up a choice of actions, and this answers it by the action's title.
        ASSERT_TRUE(platform::Driver::answer(action).ok) << action;
        runUntilIdle();
        check();
        runUntilIdle();
    }
}

// ---- turning ----

TEST_F(TaskDetailsScreenTest, OnAPhoneTheNoteHidesWhileTurningAndComesBackLaidOutAgain) {
    // Checks the two rotation callbacks on a phone, where the screen stays upright but must still
    // put its parts back in order when they are called.
    launch(false);
    auto task = Task::taskWithID(parentID);
    task->setNote(std::string("Tickets"));
    task->save();
    auto screen = TaskDetailsViewControllerS1::showTaskWithID(static_cast<std::int32_t>(parentID), 0, nullptr);
    runUntilIdle();
    // On a phone the details are pushed on the tasks tab's stack, so they are its top screen and
    // not in a pane.
    ASSERT_EQ(tasks_->topViewController(), screen.get());
    const auto& note = screen->noteViewController()->noteView();
    ASSERT_NE(note, nullptr);
    // Only upright.
    EXPECT_FALSE(screen->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
    EXPECT_TRUE(screen->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));

    // The scroller put out of place shows the layout coming back at the end.
    screen->scroller()->setFrame(platform::Rect(0, 0, 10, 10));
    // The callbacks are called directly and the device is not turned, so what happens between them
    // can be looked at: the note is hidden after the first and back after the second.
    screen->willRotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft, 0.3);
    EXPECT_TRUE(note->isHidden());
    screen->didRotateFromInterfaceOrientation(InterfaceOrientation::Portrait);
    EXPECT_FALSE(note->isHidden());
    EXPECT_EQ(screen->scroller()->frame().width(), screen->view()->bounds().width());
    // The scroller starts right below the top cell, so its y equals that cell's height for the
    // title. There is no bar inside the screen to add, unlike in the tablet's pane.
    EXPECT_FLOAT_EQ(static_cast<float>(screen->scroller()->frame().y()),
                    screen->detailCell()->heightForTitle(std::string("Plan the trip")));

    // Another tab selected: turning leaves the screen alone.
    tabs_->setSelectedIndex(2);
    screen->scroller()->setFrame(platform::Rect(0, 0, 10, 10));
    screen->willRotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft, 0.3);
    EXPECT_FALSE(note->isHidden());
    screen->didRotateFromInterfaceOrientation(InterfaceOrientation::Portrait);
    // The width of 10 set by hand is still there, so no layout took place. The note, visible after
    // the first turn, was not hidden either.
    EXPECT_EQ(screen->scroller()->frame().width(), 10);
}

TEST_F(TaskDetailsScreenTest, OnATabletTurningLaysTheDetailPaneOutAgainAndKeepsTheNote) {
    launch(true);
    auto* screen = showInDetailPane(parentID);
    ASSERT_NE(screen, nullptr);
    const auto& note = screen->noteViewController()->noteView();
    // Here the device is really turned, so the app itself passes the rotation on to the pane.
    // TearDown sets the orientation back to portrait.
    platform::Application::setDeviceOrientation(InterfaceOrientation::LandscapeLeft);
    ASSERT_TRUE(platform::Application::rotateTo(InterfaceOrientation::LandscapeLeft));
    runUntilIdle();
    // The note may hide during the turn, as on a phone, but must not stay hidden once the turn is
    // over.
    EXPECT_FALSE(note->isHidden());
    // The pane is wider in landscape; the screen's parts follow it, and its
    // scroller sits under the top cell and the pane's bar.
    EXPECT_EQ(screen->view()->bounds().width(), 381);
    // The scroller and the table must both reach the pane's new width; a part left at its portrait
    // width would show here.
    EXPECT_EQ(screen->scroller()->frame().width(), 381);
    EXPECT_EQ(screen->table()->frame().width(), 381);
    // The same rule as on a phone plus the pane's bar of 44: a cell 60 high puts the scroller at
    // 104 here and at 60 there.
    EXPECT_FLOAT_EQ(static_cast<float>(screen->scroller()->frame().y()),
                    screen->detailCell()->heightForTitle(std::string("Plan the trip")) + 44);
}

}  // namespace
