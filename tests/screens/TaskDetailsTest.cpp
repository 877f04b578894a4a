// The task details screen on a seeded database, pushed on a phone's tasks
// stack: its rows by the field order and the subtask setting, row and title
// heights, what a row, the title and the SUBTASKS button open, completion and
// the star, the sync of a changed task on leaving, the leftover-backup
// question, a deleted task closing the screen, and its release off the main
// thread.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "app/PZPlinkoraSingleton.hpp"
#include "lists/FieldNames.hpp"
#include "platform/AlertView.hpp"
#include "platform/Driver.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Paths.hpp"
#include "platform/Window.hpp"
#include "screens/editing/AddTaskController.hpp"
#include "screens/editing/FieldDetailEditor.hpp"
#include "screens/editing/Note.hpp"
#include "screens/editing/PZNoteBackup.hpp"
#include "screens/editing/PZNoteViewController.hpp"
#include "screens/editing/PZTextFieldEditor.hpp"
#include "screens/editing/QuickAddTask.hpp"
#include "screens/editing/TaskDetailsViewControllerS1.hpp"
#include "screens/tasklists/TodoListViewController.hpp"
#include "shell/PZPrefs.hpp"
#include "store/PlinkoraDB.hpp"
#include "store/Task.hpp"
#include "tests/screens/ListScreenFixture.hpp"

namespace {

// The tests run the real screen on the stack that the base fixture shows, mostly through
// platform::Driver, which taps rows and titles as a user would. They then compare what the screen
// shows with the task loaded again from the database. Preferences for the field order and subtasks
// are set before a screen is opened, since they decide which rows it has. Leftover note backups
// and alerts are removed around each test, because a backup file makes the screen ask a question
// when it opens.
class TaskDetailsTest : public ListScreenFixture {
protected:
    // The rows come first, then the stack. The backup is destroyed before any screen opens, so
    // only the tests that write one get the question, and the documents folder is created because
    // those tests write their file straight into it.
    void SetUp() override {
        ListScreenFixture::SetUp();
        prepare("INSERT INTO folders (pk, name) VALUES (1, 'Work');"
                "INSERT INTO tasks (pk, title, folder, children) VALUES (1, 'parent', 1, 1);"
                "INSERT INTO tasks (pk, title, parentid) VALUES (2, 'child', 1);"
                "INSERT INTO tasks (pk, title, note) VALUES (3, 'plain', 'Buy milk');");
        PZPrefs::setSeenTaskList(true);
        TodoListViewController::forgetScreens();
        showTasksStack();
        navigation = tasksStack;
        PZNoteBackup::sharedObject().destroyBackupFile();
        std::filesystem::create_directories(platform::Paths::documents());
        AppState::sharedAppState().clearRestore();   // the launch's restore is over
    }
    // The fixture's own pointer to the stack is released before dropTasksStack, so that it does
    // not keep the stack and its screens alive past that call.
    void TearDown() override {
        platform::AlertView::reset();
        PZNoteBackup::sharedObject().destroyBackupFile();
        navigation.reset();
        dropTasksStack();
        TodoListViewController::forgetScreens();
        ListScreenFixture::TearDown();
    }
    // The result is a plain pointer to the top screen, owned by the navigation stack: it must not
    // be used after the screen has been popped. It is nullptr when something other than a details
    // screen is on top.
    TaskDetailsViewControllerS1* open(std::int32_t rowid) {
        TaskDetailsViewControllerS1::showTaskWithID(rowid, 0, nullptr);
        runUntilIdle();
        return dynamic_cast<TaskDetailsViewControllerS1*>(navigation->topViewController());
    }
    static std::vector<std::int32_t> codes(const TaskDetailsViewControllerS1& screen) {
        std::vector<std::int32_t> out;
        for (const auto& row : screen.fieldsUsed()) out.push_back(row.id);
        return out;
    }
    // Joins caption and value, as in "FOLDER=Work", so one comparison covers both. A row that has
    // no cell of the expected type gives a text that can't match, instead of a crash.
    static std::string shownValue(TaskDetailsViewControllerS1& screen, int row) {
        auto* cell = dynamic_cast<TaskDetailViewTableCell*>(screen.table()->cellForRowAtIndexPath({0, row}));
        return cell ? cell->title() + "=" + cell->valueLabel()->text() : "<no cell>";
    }
    std::shared_ptr<platform::NavigationController> navigation;
};

TEST_F(TaskDetailsTest, RowsFollowTheSubtaskSettingAndTheFieldOrderAndNeverShowTheStar) {
    struct Case {
        const char* what;
        bool subtasks;
        std::vector<long> order;
        std::int32_t task;
        std::vector<std::int32_t> rows;
    };
    // In the first case row 201 is put in front for the parent, 1 and 5 are kept in their order,
    // 12 is dropped because it is the star, and -2 is hidden. A top-level task gets 200 instead of
    // 201. The built-in order holds the fifteen codes from 1 to 16 without 12, and is used when
    // the first entry is negative or when nothing but the star would be left.
    const std::vector<Case> cases = {
        {"subtask: PARENT first", true, {1, 12, 5, -2}, 2, {201, 1, 5}},
        {"top-level task: SUBTASKS first", true, {1, 12, 5, -2}, 3, {200, 1, 5}},
        {"no subtasks in use", false, {9, 12, 10, -1}, 3, {9, 10}},
        {"first entry negative: the built-in order", false, {-1, 2, 3}, 3,
         {9, 1, 2, 3, 11, 4, 13, 5, 14, 6, 7, 8, 10, 15, 16}},
        {"only the star visible: the built-in order", false, {12, -1}, 3,
         {9, 1, 2, 3, 11, 4, 13, 5, 14, 6, 7, 8, 10, 15, 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PZPrefs::setUsingSubtasks(c.subtasks);
        PZPrefs::setFieldDisplayOrder(c.order);
        auto* screen = open(c.task);
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(codes(*screen), c.rows);
        EXPECT_EQ(screen->table()->numberOfRowsInSection(0), static_cast<int>(c.rows.size()));
        navigation->popToRootViewControllerAnimated(false);
        runUntilIdle();
    }
}

TEST_F(TaskDetailsTest, RowsShowTheirCaptionAndTheTasksValueAndTheSubtaskCountEvenZero) {
    PZPrefs::setUsingSubtasks(true);
    // With subtasks in use an extra row comes first, so field 1 is found at row 1 and not at row
    // 0.
    PZPrefs::setFieldDisplayOrder({1, 9, -2});
    auto* parent = open(1);
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(shownValue(*parent, 0), "SUBTASKS=1");
    EXPECT_EQ(shownValue(*parent, 1), "FOLDER=Work");
    EXPECT_EQ(parent->title(), "Task Details");
    EXPECT_EQ(parent->detailCell()->title()->text(), "parent");
    // The earlier screens are not popped, so this one is pushed on top of them, and open returns
    // the top one.
    auto* plain = open(3);
    EXPECT_EQ(shownValue(*plain, 0), "SUBTASKS=0");
    auto* child = open(2);
    EXPECT_EQ(shownValue(*child, 0), "PARENT=parent");
}

TEST_F(TaskDetailsTest, TheAlarmRowOfATaskWithADueDateIs36AndALongTitleSubtracts30) {
    PZPrefs::setUsingSubtasks(false);
    // Puts the alarm, field 14, at row 0 and the priority at row 1. With the subtask setting off
    // no extra row shifts them.
    PZPrefs::setFieldDisplayOrder({14, 9, -1});
    auto task = Task::taskWithID(3);
    task->setReminder(60);
    task->save();
    auto* screen = open(3);
    ASSERT_NE(screen, nullptr);
    EXPECT_GE(screen->cellHeightAtIndexPath({0, 0}), 33);   // no due date: follows the text
    task->setDuedate(PZDate::pzDateForNoonToday().unixGMTTime());
    task->save();
    // Lets the open screen take in the saved task before its heights are asked for again.
    runUntilIdle();
    EXPECT_FLOAT_EQ(screen->cellHeightAtIndexPath({0, 0}), 36);
    EXPECT_FLOAT_EQ(screen->cellHeightAtIndexPath({0, 1}), 33);

    auto& cell = *screen->detailCell();
    const float base = cell.baseHeight();
    const float one = cell.heightForTitle(std::string("short"));
    const std::string longTitle(200, 'w');
    // Measures the title as the cell is expected to: wrapped to the title's width, with 3000 as a
    // height it won't reach, and rounded up to whole points.
    const float measured =
        static_cast<float>(std::ceil(platform::TextMeasure::sizeWithFont(longTitle, cell.title()->font(),
                                                                         platform::Size{cell.titleWidth(), 3000})
                                         .height));
    ASSERT_GT(measured, 40);
    // For example, with a measured height of 60 and a base of 50, the cell would be 60 - 30 + 50 +
    // 5 = 85 high. The assertion above makes sure that the 200 letters really wrap to more than
    // 40, so this is the long case.
    EXPECT_FLOAT_EQ(cell.heightForTitle(longTitle), measured - 30 + base + 5);
    EXPECT_LT(one, base + 5);   // a one-line title subtracts 22
    // A missing title counts as height 0 and takes the one-line branch, which leaves the base less
    // 17.
    EXPECT_FLOAT_EQ(cell.heightForTitle(std::nullopt), base - 22 + 5);
}

TEST_F(TaskDetailsTest, RowsOpenTheFieldEditorTheParentAndTheSubtaskListAndTheTitleItsEditor) {
    PZPrefs::setUsingSubtasks(true);
    PZPrefs::setFieldDisplayOrder({1, 9, -2});
    // A subtask with this order has PARENT at row 0, the folder at row 1 and the priority at row
    // 2, which the taps below rely on.
    auto* child = open(2);
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(platform::Driver::tapRow({0, 2}).ok);   // Priority
    const auto& editor = child->propertyEditorController();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->fieldType(), 9);
    EXPECT_EQ(editor->task()->rowid(), 2u);
    ASSERT_NE(editor->table(), nullptr);
    // The editor object is not itself on the stack: it is held by the details screen and pushes
    // its table.
    EXPECT_EQ(navigation->topViewController(), editor->table().get());
    EXPECT_EQ(editor->table()->title(), "Edit Priority");
    ASSERT_TRUE(platform::Driver::back().ok);
    EXPECT_EQ(navigation->topViewController(), child);

    // Row 0 means something different on each screen: on the child it leads to the parent's
    // details, and on that new screen, a top-level task, it leads to the subtask list. The list's
    // group id is the parent's row id.
    ASSERT_TRUE(platform::Driver::tapRow({0, 0}).ok);   // PARENT
    auto* parent = dynamic_cast<TaskDetailsViewControllerS1*>(navigation->topViewController());
    ASSERT_NE(parent, nullptr);
    EXPECT_EQ(parent->taskID(), 1u);
    ASSERT_TRUE(platform::Driver::tapRow({0, 0}).ok);   // SUBTASKS
    auto* list = dynamic_cast<TodoListViewController*>(navigation->topViewController());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->displayListType(), PZListTypeSubtasks);
    EXPECT_EQ(list->groupID(), 1);
    ASSERT_TRUE(platform::Driver::back().ok);

    // The title, tapped by its name, opens the title editor.
    ASSERT_TRUE(platform::Driver::tapTitled("parent").ok);
    // Unlike the field editors, which are pushed, the title editor is presented over the stack and
    // is left by its own Cancel button.
    auto* titleEditor = dynamic_cast<PZTextFieldEditor*>(navigation->modalViewController());
    ASSERT_NE(titleEditor, nullptr);
    EXPECT_EQ(titleEditor->task()->rowid(), 1u);
    EXPECT_EQ(titleEditor->field(), 0);
    ASSERT_TRUE(platform::Driver::tapTitled("Cancel").ok);
    EXPECT_EQ(navigation->modalViewController(), nullptr);
}

TEST_F(TaskDetailsTest, TheSubtasksButtonOpensQuickAddWhoseTaskBecomesASubtaskInItsParentsFolder) {
    PZPrefs::setUsingSubtasks(true);
    PZPrefs::setFieldDisplayOrder({1, -2});
    // The parent's folder, not the default one.
    PlinkoraDB::sharedDB().executeSQL("INSERT INTO folders (pk, name) VALUES (2, 'Home')");
    auto parent = Task::taskWithID(3);
    parent->setFolder(2);
    parent->save();
    // The default folder is 1 and the parent's is 2, so the folder of the new subtask shows which
    // of the two was used.
    PZPrefs::setDefaultFolder(1);
    auto* screen = open(3);
    ASSERT_NE(screen, nullptr);
    const PZItemDescriptor presets = screen->objectPresets();
    EXPECT_EQ(presets.entryRowID(), 3);
    EXPECT_EQ(presets.displayListType(), PZListTypeSubtasks);
    // Taps the button inside the SUBTASKS row. A tap on the row itself would open the subtask list
    // instead.
    ASSERT_TRUE(platform::Driver::tapInRow({0, 0}, "Add Subtask").ok);
    auto* sheet = dynamic_cast<QuickAddController*>(navigation->modalViewController());
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->saveButton()->title(), "Add Subtask");
    ASSERT_TRUE(platform::Driver::type("sub").ok);
    sheet->saveButton()->press();
    runUntilIdle();
    auto added = PlinkoraDB::sharedDB().findBySQL("SELECT parentid, folder FROM tasks WHERE title = 'sub'");
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0]["parentid"].integerValue(), 3);
    EXPECT_EQ(added[0]["folder"].integerValue(), 2);
    // The same screen must show the new count without being opened again.
    EXPECT_EQ(shownValue(*screen, 0), "SUBTASKS=1");
}

// Checking off a task without a repeat shows its completion date at once,
// and unchecking it hides the date again.
TEST_F(TaskDetailsTest, APlainCompletionShowsTheCompletedDateAtOnce) {
    auto* screen = open(3);
    ASSERT_NE(screen, nullptr);
    EXPECT_TRUE(screen->dateCompletedLabel()->isHidden());
    ASSERT_TRUE(platform::Driver::tapTitled("Checkbox").ok);
    // Without a repeat the screen stays on the same task. A repeating task would make it move to
    // another one.
    EXPECT_EQ(screen->taskID(), 3u);
    ASSERT_NE(Task::taskWithID(3)->completed(), 0u);
    EXPECT_FALSE(screen->dateCompletedLabel()->isHidden());
    EXPECT_EQ(screen->dateCompletedLabel()->text(), Task::taskWithID(3)->pzCompleted().localizedShortDateDescription());
    ASSERT_TRUE(platform::Driver::tapTitled("Checkbox").ok);
    EXPECT_EQ(Task::taskWithID(3)->completed(), 0u);
    EXPECT_TRUE(screen->dateCompletedLabel()->isHidden());
}

TEST_F(TaskDetailsTest, TheCheckboxAndTheStarChangeTheTaskAndARepeatingTaskShowsTheReturnedTask) {
    PZPrefs::setFieldDisplayOrder({9, 12, -1});
    auto* screen = open(3);
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(platform::Driver::tapTitled("Star").ok);
    EXPECT_TRUE(Task::taskWithID(3)->starred());
    EXPECT_EQ(screen->detailCell()->starButton()->accessibilityLabel(), "Starred");

    auto task = Task::taskWithID(3);
    // Due date and repeat are both set and saved before the checkbox is tapped, so that the
    // completion takes the path of a repeating task.
    task->setDuedate(PZDate::pzDateForNoonToday().unixGMTTime());
    task->setRepeatA("Daily");
    task->save();
    runUntilIdle();
    ASSERT_TRUE(platform::Driver::tapTitled("Checkbox").ok);
    // A never-synced repeating task leaves a completed copy, which the screen shows.
    EXPECT_NE(screen->taskID(), 3u);
    // The screen now holds the completed copy, with its own row id, while task 3 itself stays open
    // for its next round, as the last check reads from the database.
    EXPECT_NE(screen->task()->completed(), 0u);
    EXPECT_EQ(screen->detailCell()->checkboxButton()->buttonState(), 1);
    EXPECT_FALSE(screen->dateCompletedLabel()->isHidden());
    EXPECT_EQ(Task::taskWithID(3)->completed(), 0u);
}

TEST_F(TaskDetailsTest, LeavingADirtyTaskHandsItToTheSyncAndADeletedTaskClosesTheScreen) {
    PZPrefs::setLoginUserid("u1");
    PZPrefs::setSyncOnEditType(false);
    auto& bar = SyncBarController::sharedController();
    bar.setSyncInProgress(true);   // requests wait in the queue
    auto* screen = open(3);
    ASSERT_NE(screen, nullptr);
    auto task = Task::taskWithID(3);
    task->setTag("changed");
    task->save();
    ASSERT_TRUE(task->dirty());
    // Empties the queue after the save, so that an entry found later can only come from leaving
    // the screen. The in-progress flag is set again after it, to keep the request waiting in the
    // queue where the test can see it.
    bar.reset();
    bar.setSyncInProgress(true);
    ASSERT_TRUE(platform::Driver::back().ok);
    auto queued = bar.toSync();
    // The queue of changed tasks holds row ids, here 3, not server ids.
    EXPECT_NE(std::find(queued.begin(), queued.end(), 3), queued.end());
    bar.setSyncInProgress(false);

    screen = open(3);
    ASSERT_NE(screen, nullptr);
    // The task is deleted behind the open screen's back, and the screen has to take itself off the
    // stack.
    Task::taskWithID(3)->destroy();
    runUntilIdle();
    EXPECT_EQ(navigation->topViewController(), stackRoot.get());
}

TEST_F(TaskDetailsTest, TheNoteShowsUnderTheTopCellAndATapOnItOpensTheEditorLeftByItsOwnBar) {
    PZPrefs::setFieldDisplayOrder({9, -1});
    auto* screen = open(3);
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->noteViewController()->webView()->plainText().find("Buy milk") != std::string::npos, true);
    // The note and the rows share one table, which the note's controller needs to know so that the
    // rows can start below the note.
    EXPECT_EQ(screen->noteViewController()->tableView(), screen->table());
    // The table starts right under the note.
    EXPECT_DOUBLE_EQ(screen->table()->frame().y(), screen->noteViewController()->height() + 400);
    ASSERT_TRUE(platform::Driver::followLink("").ok);   // the page's click address
    auto* editor = dynamic_cast<Note*>(navigation->modalViewController());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(platform::Driver::type(" and bread").ok);
    ASSERT_TRUE(platform::Driver::tapTitled("Save").ok);
    EXPECT_EQ(navigation->modalViewController(), nullptr);
    // The typed text is added at the end of the existing note. Both the stored note and the web
    // view under the top cell must show it, without the screen being opened again.
    EXPECT_EQ(Task::taskWithID(3)->note(), "Buy milk and bread");
    EXPECT_NE(screen->noteViewController()->webView()->plainText().find("Buy milk and bread"), std::string::npos);
}

TEST_F(TaskDetailsTest, TheLeftoverBackupQuestionOpensTheEditorOrRemovesTheFile) {
    // The backup's name carries the row id of the task, so only task 3 asks about this file.
    const std::string path = platform::Paths::documents() + "/Task3.txt";
    for (int answer : {0, 1}) {
        SCOPED_TRACE(answer);
        // The stream is a temporary and closes at the end of the statement, so the text is on disk
        // before the screen opens and looks for it.
        std::ofstream(path, std::ios::binary) << "saved before the crash";
        auto* screen = open(3);
        ASSERT_NE(screen, nullptr);
        auto alert = platform::AlertView::frontmostAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "Note");
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "No");
        alert->pressButtonAtIndex(answer);
        runUntilIdle();
        if (answer == 0) {
            EXPECT_FALSE(std::filesystem::exists(path));
            EXPECT_EQ(navigation->modalViewController(), nullptr);
        } else {
            auto* editor = dynamic_cast<Note*>(navigation->modalViewController());
            ASSERT_NE(editor, nullptr);
            // The editor must start with the text of the backup and not with "Buy milk", the note
            // stored in the database.
            EXPECT_EQ(editor->noteTextView()->text(), "saved before the crash");
            navigation->dismissModalViewControllerAnimated(false);
            runUntilIdle();
        }
        navigation->popToRootViewControllerAnimated(false);
        runUntilIdle();
    }
}

TEST_F(TaskDetailsTest, AScreenGoneUnderAnOpenQuestionIsForgottenAndDiesOnTheMainThread) {
    std::ofstream(platform::Paths::documents() + "/Task3.txt", std::ios::binary) << "left over";
    ASSERT_NE(open(3), nullptr);
    auto alert = platform::AlertView::frontmostAlert();
    ASSERT_NE(alert, nullptr);
    // The test takes its own share of the screen, so popping it does not destroy it yet. The
    // pointer is then moved into the thread, which leaves the thread with the last one.
    std::shared_ptr<platform::Object> last = navigation->topViewController()->shared_from_this();
    navigation->popToRootViewControllerAnimated(false);
    runUntilIdle();
    // The last owner lets go on another thread: the screen dies on the main thread.
    std::thread([held = std::move(last)]() mutable { held.reset(); }).join();
    // The release on the other thread only hands the destruction over, so the main thread has to
    // run its pending work before the screen is really gone. After that the alert must no longer
    // point to it as its delegate.
    runUntilIdle();
    EXPECT_TRUE(TaskDetailsViewControllerS1::lastDestroyedOnMainThread());
    EXPECT_EQ(alert->delegate(), nullptr);
    alert->pressButtonAtIndex(0);   // nothing calls into the screen that is gone
}

}  // namespace
