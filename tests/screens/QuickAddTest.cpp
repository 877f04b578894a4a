// Quick add on a seeded database: the sheet takes the presets of the list on
// top of the tasks stack, saves an empty title as "Untitled", reports 999,
// 200 or 0 to its presenter, which syncs, opens the details or only
// dismisses; the passcode's stored title; notebook pages and their folder;
// a sheet whose presenter went while it was up; the add-task controller's
// direct adds (entry line, links); and an add that
// cannot be stored (a full disk, the file held by another copy of the
// application), which keeps its title where it was typed and says why.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdio>
#include <memory>

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Console.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Window.hpp"
#include "screens/editing/AddTaskController.hpp"
#include "screens/editing/QuickAddNotebookPage.hpp"
#include "screens/editing/QuickAddTask.hpp"
#include "screens/editing/QuickAddView.hpp"
#include "screens/editing/TaskDetailsViewControllerS1.hpp"
#include "screens/notebook_settings/AddNotebookPageController.hpp"
#include "screens/tasklists/TaskListNotifications.hpp"
#include "screens/tasklists/TodoListViewController.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "shell/PZPrefs.hpp"
#include "store/DatabaseFileCheck.hpp"
#include "store/Notebook.hpp"
#include "store/Task.hpp"
#include "tests/screens/ListScreenFixture.hpp"
#include "tests/support/SQLiteTestVFS.hpp"

namespace {

// The presenter's side of a report. listType starts at -1, a value none of the reports expected
// here carries, so a report of 0 can be told from no report at all.
struct Reported {
    std::shared_ptr<DBModelObject> object;
    std::int32_t listType = -1;
    int calls = 0;
};

// A presenter that only writes down what it is told. It never dismisses the sheet, so a test that
// presents a sheet for a Recorder has to take it off the stack itself or hand the report on.
class Recorder : public QuickAddDelegate {
public:
    void modelObjectAdded(const std::shared_ptr<DBModelObject>& object, std::int32_t listType) override {
        last.object = object;
        last.listType = listType;
        ++last.calls;
    }
    Reported last;
};

class QuickAddTest : public ListScreenFixture {
protected:
    // The seed fixes the numbers the tests count on: alpha is row 1 in Work, so the first task a
    // test adds becomes row 2 and rows() starts from 1.
    void SetUp() override {
        ListScreenFixture::SetUp();
        prepare("INSERT INTO folders (pk, name) VALUES (1, 'Work'), (2, 'Home');"
                "INSERT INTO tasks (pk, title, folder) VALUES (1, 'alpha', 1);");
        PZPrefs::setSeenTaskList(true);
        TodoListViewController::forgetScreens();
        showTasksStack();
        navigation = tasksStack;
        // The coordinator is shared by all the tests, and a text left in it would turn up as the
        // title of the next sheet.
        PZPlinkoraSingleton::sharedPZPlinkora().setCurrentEditingText(std::nullopt);
        // Also kept outside the fixture: the page test ends with folder 1 set, which a later page
        // would otherwise take.
        AddNotebookPageController::setFolderID(0);
    }
    void TearDown() override {
        navigation.reset();
        dropTasksStack();
        TodoListViewController::forgetScreens();
        ListScreenFixture::TearDown();
    }
    // An item for a list screen. For a folder list groupID is the folder's row: 1 is Work, 2 is
    // Home.
    static PZItemDescriptor list(std::int32_t listType, std::int32_t groupID) {
        return PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, groupID, "", listType);
    }
    // Pushes the list's screen onto the tasks stack.
    void pushList(PZItemDescriptor item) {
        navigation->pushViewController(TodoListViewController::todoListViewControllerWithItemDescripter(item), false);
        // Draining the run loop here lets the caller count on the screen being on top, since the
        // presets of an add come from the top screen.
        runUntilIdle();
    }
    // Null both when nothing is presented and when the modal screen is no quick-add sheet. The
    // pointer owns nothing, so it must not be used once the sheet has been dismissed.
    QuickAddController* shownSheet() { return dynamic_cast<QuickAddController*>(navigation->modalViewController()); }
    // Types as the keyboard would, then reads the title back from the controller, so the result is
    // what the sheet holds and not merely what was sent.
    static std::string typeTitle(QuickAddController& sheet, const std::string& text) {
        sheet.titleTextController()->textView()->typeText(text);
        return sheet.titleTextController()->text();
    }
    std::int64_t rows() { return PlinkoraDB::sharedDB().findBySQL("SELECT COUNT(*) AS n FROM tasks")[0]["n"].integerValue(); }

    std::shared_ptr<platform::NavigationController> navigation;
};

// Runs the whole way of the Add button with the real controller as presenter: presets from the
// Home list, a save without a title, a report that leads to a sync request and no details screen.
TEST_F(QuickAddTest, TheAddButtonSavesAnUntitledTaskWithTheTopListsPresetsAndOnlySyncsIt) {
    PZPrefs::setLoginUserid("u1");
    PZPrefs::setSyncOnEditType(false);
    auto& bar = SyncBarController::sharedController();
    bar.setSyncInProgress(true);   // requests wait in the queue
    pushList(list(PZListTypeFolder, 2));
    std::vector<std::string> posted;
    // The three observers share this test as their owner, so one removeObserver call takes them
    // all away. They write into the local vector, which is why that call has to come before the
    // test returns.
    for (const char* name : {NotificationQuickEntryCancel, NotificationAddTaskWillAppear, NotificationAddedDataEntry})
        platform::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [&posted](const platform::Notification& n) { posted.push_back(n.name); }, this);

    AddTaskController::sharedObject().tabButtonAction();
    auto* sheet = shownSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->titleItem()->title(), "Task Title");
    EXPECT_EQ(sheet->saveButton()->title(), "Add Task");
    EXPECT_EQ(sheet->editButton()->title(), "Edit Details...");
    EXPECT_EQ(sheet->cancelButton()->title(), "Cancel");
    // Home is folder 2, the list pushed above, so its name in the strip's label shows that the
    // presets were read before anything was saved.
    EXPECT_NE(sheet->defaultsContainer()->accessibilityLabel().find("Home"), std::string::npos);
    // Nothing has been typed at this point; the title "Untitled" below comes from the save of an
    // empty field.
    sheet->saveButton()->press();
    runUntilIdle();

    auto task = Task::taskWithID(2);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->title(), "Untitled");
    EXPECT_EQ(task->folder(), 2);
    EXPECT_EQ(navigation->modalViewController(), nullptr);
    // The root and the Home list. A details screen would have made it three.
    EXPECT_EQ(navigation->viewControllers().size(), 2u);   // no details opened
    const auto queued = bar.toSync();
    EXPECT_NE(std::find(queued.begin(), queued.end(), 2), queued.end());
    // The vector is compared whole, so the order counts too: the cancel notice goes out before the
    // sheet's appearance is announced, and the added entry comes last.
    EXPECT_EQ(posted, (std::vector<std::string>{NotificationQuickEntryCancel, NotificationAddTaskWillAppear,
                                                NotificationAddedDataEntry}));
    bar.setSyncInProgress(false);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

TEST_F(QuickAddTest, FromASubtaskListTheParentIsSetAndEditDetailsReports200) {
    Recorder recorder;
    auto sheet = QuickAddTask::quickAddTaskControllerWithDelegate(&recorder);
    PZItemDescriptor subtasks = list(PZListTypeSubtasks, 1);
    // Alpha's row is given twice, as the list's group and as the entry row; the new task's parent
    // is expected to be that same row.
    subtasks.setEntryRowID(1);
    sheet->setListItem(subtasks);
    navigation->presentModalViewController(sheet, false);
    runUntilIdle();
    EXPECT_EQ(sheet->saveButton()->title(), "Add Subtask");
    EXPECT_EQ(typeTitle(*sheet, "child"), "child");
    // The run loop is not run before the checks, so they also require that the save and the report
    // happen within the press itself.
    sheet->editButton()->press();
    auto task = std::dynamic_pointer_cast<Task>(recorder.last.object);
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(recorder.last.listType, 200);
    EXPECT_EQ(task->parentid(), 1);
    EXPECT_EQ(task->title(), "child");
    // The sheet counts itself as closing though it is still presented, because the Recorder
    // dismissed nothing.
    EXPECT_TRUE(sheet->closingDown());

    // The add-task controller opens the details with that type.
    AddTaskController::sharedObject().modelObjectAdded(task, recorder.last.listType);
    runUntilIdle();
    auto* details = dynamic_cast<TaskDetailsViewControllerS1*>(navigation->topViewController());
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->taskID(), task->rowid());
    EXPECT_EQ(details->type(), 0);   // the details screen keeps no list type
    EXPECT_EQ(navigation->modalViewController(), nullptr);
}

TEST_F(QuickAddTest, EditDetailsAndTheReturnKeyReport0ForATopLevelTaskAndOpenIt) {
    for (bool returnKey : {false, true}) {
        SCOPED_TRACE(returnKey ? "return key" : "Edit Details...");
        AddTaskController::sharedObject().tabButtonAction();
        auto* sheet = shownSheet();
        ASSERT_NE(sheet, nullptr);
        if (returnKey) {
            // The newline stands for the return key: it saves and reports as Edit Details does,
            // with no button pressed.
            sheet->titleTextController()->textView()->typeText("typed\n");
        } else {
            typeTitle(*sheet, "typed");
            sheet->editButton()->press();
        }
        runUntilIdle();
        auto* details = dynamic_cast<TaskDetailsViewControllerS1*>(navigation->topViewController());
        ASSERT_NE(details, nullptr);
        EXPECT_EQ(Task::taskWithID(details->taskID())->title(), "typed");
        EXPECT_EQ(details->type(), 0);
        // Both passes type the same title, so a details screen left from the first would satisfy
        // the checks of the second. Back at the root, the second pass has to open its own.
        navigation->popToRootViewControllerAnimated(false);
        runUntilIdle();
    }
    // Alpha and one task from each pass: 1 + 2.
    EXPECT_EQ(rows(), 3);
}

TEST_F(QuickAddTest, CancelReportsNothingAndTheControllerOnlyDismisses) {
    Recorder recorder;
    auto sheet = QuickAddTask::quickAddTaskControllerWithDelegate(&recorder);
    // Text waiting in the coordinator becomes the title of the next sheet. It is set before the
    // sheet is presented and must be gone once Cancel has been pressed.
    PZPlinkoraSingleton::sharedPZPlinkora().setCurrentEditingText(std::string("half typed"));
    navigation->presentModalViewController(sheet, false);
    runUntilIdle();
    EXPECT_EQ(sheet->titleTextController()->text(), "half typed");
    sheet->cancelButton()->press();
    // Cancel does call the presenter, once, with a null object and type 0. A delegate must
    // therefore be ready for a null object, and cannot tell a cancel from a top-level task by the
    // type alone.
    EXPECT_EQ(recorder.last.calls, 1);
    EXPECT_EQ(recorder.last.object, nullptr);
    EXPECT_EQ(recorder.last.listType, 0);
    EXPECT_FALSE(PZPlinkoraSingleton::sharedPZPlinkora().currentEditingText());
    navigation->dismissModalViewControllerAnimated(false);

    // The same press with the real controller as presenter: it takes the null report, dismisses
    // the sheet and opens nothing, leaving the root alone on the stack.
    AddTaskController::sharedObject().tabButtonAction();
    ASSERT_NE(shownSheet(), nullptr);
    shownSheet()->cancelButton()->press();
    runUntilIdle();
    EXPECT_EQ(navigation->modalViewController(), nullptr);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_EQ(rows(), 1);
}

// The screen that presented the sheet went while the sheet stayed up (a link
// replaced it): the sheet's buttons do what they do, tell nobody, and the
// sheet takes itself away, showing the stack as it now is.
TEST_F(QuickAddTest, ASheetWhosePresenterHasGoneClosesItselfAndKeepsWhatItSaved) {
    // A delegate that is also a view controller and is owned by a shared_ptr, so the test can end
    // its life while the sheet is up and then see delegate() turn null.
    struct Presenter : platform::ViewController, Recorder {};
    enum class Button { Add, EditDetails, Cancel };
    struct Case {
        bool page;
        Button button;
        const char* stored;   // the title saved, or null
    };
    // Each saving case has a title of its own, so its count finds only the row it made. The two
    // cancels share "dropped", but are looked up in different tables.
    for (const Case& c : {Case{false, Button::Cancel, nullptr}, Case{false, Button::Add, "gone add"},
                          Case{false, Button::EditDetails, "gone details"}, Case{true, Button::Cancel, nullptr},
                          Case{true, Button::Add, "gone page"}}) {
        SCOPED_TRACE(std::string(c.page ? "page " : "task ") + std::to_string(static_cast<int>(c.button)));
        auto presenter = std::make_shared<Presenter>();
        std::shared_ptr<QuickAddController> sheet;
        if (c.page) sheet = QuickAddNotebookPage::quickAddNotebookPageControllerWithDelegate(presenter.get());
        else sheet = QuickAddTask::quickAddTaskControllerWithDelegate(presenter.get());
        navigation->presentModalViewController(sheet, false);
        runUntilIdle();
        EXPECT_EQ(sheet->delegate(), presenter.get());
        // A title is typed before Cancel as well; a count of 0 then means that it was thrown away,
        // not that there was nothing to save.
        typeTitle(*sheet, c.stored ? c.stored : "dropped");
        // Only the presenter ends here. The sheet lives on, held by the navigation controller and
        // by the local pointer.
        presenter.reset();
        EXPECT_EQ(sheet->delegate(), nullptr);

        switch (c.button) {
            case Button::Add: sheet->saveButton()->press(); break;
            case Button::EditDetails: sheet->editButton()->press(); break;
            case Button::Cancel: sheet->cancelButton()->press(); break;
        }
        runUntilIdle();
        // No line of the test dismisses the sheet, and there is no presenter left to do it, so an
        // empty modal slot means that it closed itself.
        EXPECT_EQ(navigation->modalViewController(), nullptr);
        EXPECT_EQ(navigation->viewControllers().size(), 1u);   // nothing opened for nobody
        const std::string table = c.page ? "notebook" : "tasks", column = c.page ? "name" : "title";
        const std::string title = c.stored ? c.stored : "dropped";
        EXPECT_EQ(PlinkoraDB::sharedDB()
                      .findBySQL("SELECT COUNT(*) AS n FROM " + table + " WHERE " + column + "='" + title + "'")[0]["n"]
                      .integerValue(),
                  c.stored ? 1 : 0);
    }
}

TEST_F(QuickAddTest, WithAPasscodeTheStoredQuickAddTitleIsUsed) {
    PZPrefs::setPasscode("2580");
    struct Case {
        std::string stored, shown;
    };
    for (const Case& c : {Case{"kept title", "kept title"}, Case{">#### StartupPage ####<", ""}, Case{"", ""}}) {
        // The rival text, set anew for each case. Without a passcode it would be the title, as in
        // the cancel test; here the stored title has to win, even where that leaves the field
        // empty.
        PZPlinkoraSingleton::sharedPZPlinkora().setCurrentEditingText(std::string("typed"));
        PZPrefs::setQuickAddTaskTitle(c.stored);
        Recorder recorder;
        auto sheet = QuickAddTask::quickAddTaskControllerWithDelegate(&recorder);
        navigation->presentModalViewController(sheet, false);
        runUntilIdle();
        EXPECT_EQ(sheet->titleTextController()->text(), c.shown) << c.stored;
        navigation->dismissModalViewControllerAnimated(false);
    }
}

TEST_F(QuickAddTest, APageKeepsNoFolderForFolderIDZeroAndTakesAPositiveOne) {
    for (std::int32_t folder : {0, 1}) {
        // Set before the sheet is made, since the page takes its folder from this shared value and
        // not from the list on top.
        AddNotebookPageController::setFolderID(folder);
        Recorder recorder;
        auto sheet = QuickAddNotebookPage::quickAddNotebookPageControllerWithDelegate(&recorder);
        navigation->presentModalViewController(sheet, false);
        runUntilIdle();
        EXPECT_EQ(sheet->titleItem()->title(), "Note Title");
        typeTitle(*sheet, "page " + std::to_string(folder));
        sheet->editButton()->press();
        auto page = std::dynamic_pointer_cast<Notebook>(recorder.last.object);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(recorder.last.listType, 0);
        // The column is read from the table rather than from the returned object, so what is
        // checked is the folder that was stored.
        EXPECT_EQ(PlinkoraDB::sharedDB()
                      .findBySQL("SELECT folder FROM notebook WHERE pk=" + std::to_string(page->rowid()))[0]["folder"]
                      .integerValue(),
                  folder);
        navigation->dismissModalViewControllerAnimated(false);
    }
}

TEST_F(QuickAddTest, TheSheetsBackgroundDrawsALineAlongTheTopOfTheDefaultsStrip) {
    // A page sheet not yet shown: the line where its interface file puts the strip.
    Recorder recorder;
    auto pageSheet = QuickAddNotebookPage::quickAddNotebookPageControllerWithDelegate(&recorder);
    // Asking for the view is enough to load it; this sheet is never presented, so its strip has
    // not been moved yet.
    auto* pageBackground = dynamic_cast<QuickAddView*>(pageSheet->view().get());
    ASSERT_NE(pageBackground, nullptr);
    EXPECT_EQ(pageBackground->line(), pageSheet->defaultsContainer()->frame().y());

    // Shown, the strip moves above the keyboard and the line with it.
    pushList(list(PZListTypeFolder, 2));
    AddTaskController::sharedObject().tabButtonAction();
    auto* sheet = shownSheet();
    ASSERT_NE(sheet, nullptr);
    auto* background = dynamic_cast<QuickAddView*>(sheet->view().get());
    ASSERT_NE(background, nullptr);
    const double strip = sheet->defaultsContainer()->frame().y();
    EXPECT_NE(strip, 164);
    EXPECT_EQ(background->line(), strip);
    // Displays first, so that the operations returned belong to the latest setting of the line.
    // They are returned by value: ops below keeps the first drawing while the later calls redraw
    // the view.
    auto drawing = [background] {
        background->displayIfNeeded();
        return background->lastDrawing();
    };
    const auto& ops = drawing();
    // One line takes four operations in a fixed order: colour, move, line, stroke.
    ASSERT_EQ(ops.size(), 4u);
    EXPECT_EQ(ops[0], "stroke color " + platform::Color::lightGray().description());
    EXPECT_EQ(ops[3], "stroke path");
    const double width = background->bounds().width();
    char move[64], line[64];
    // %g writes a whole number without decimals, so a strip at 200 gives "move 0 200". The text
    // must match the recorded operation character for character.
    std::snprintf(move, sizeof move, "move 0 %g", strip);
    std::snprintf(line, sizeof line, "line %g %g", width, strip);
    EXPECT_EQ(ops[1], move);
    EXPECT_EQ(ops[2], line);
    // No line at 0 or above the view; each setting redraws.
    for (double none : {0.0, -3.0}) {
        background->setLine(none);
        // Asked before drawing() runs, because that call displays the view.
        EXPECT_TRUE(background->needsDisplay());
        EXPECT_TRUE(drawing().empty()) << none;
    }
    sheet->cancelButton()->press();
    runUntilIdle();
}

TEST_F(QuickAddTest, TheTitleLineEndsWhereTheStripBeginsAndItsCaptionTakesTheTouch) {
    pushList(list(PZListTypeFolder, 2));
    AddTaskController::sharedObject().tabButtonAction();
    auto* sheet = shownSheet();
    ASSERT_NE(sheet, nullptr);
    auto& title = *sheet->titleTextController()->textView();
    const platform::Rect strip = sheet->defaultsContainer()->frame();
    EXPECT_EQ(title.frame().y(), 44);
    EXPECT_EQ(title.frame().maxY(), strip.y()) << "no part of the title lies under the strip";

    // The caption "Task Title" beside the buttons puts the caret in the title.
    title.resignFirstResponder();
    ASSERT_FALSE(title.isFirstResponder());
    EXPECT_EQ(sheet->titleItem()->title(), "Task Title");
    EXPECT_TRUE(sheet->titleItem()->press());
    EXPECT_TRUE(title.isFirstResponder());
    sheet->cancelButton()->press();
    runUntilIdle();
}

// Adds without a sheet. The folder follows the screen that is on top at the moment of each call,
// and nothing is carried over from the call before.
TEST_F(QuickAddTest, ADirectAddTakesThePresetsOfTheScreenThenOnTop) {
    auto& adder = AddTaskController::sharedObject();
    auto plain = adder.addTaskWithTitle("from a link at the root");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->folder(), 0);
    pushList(list(PZListTypeFolder, 1));
    EXPECT_EQ(adder.addTaskWithTitle("in work")->folder(), 1);
    navigation->popViewControllerAnimated(false);
    pushList(list(PZListTypeFolder, 2));
    EXPECT_EQ(adder.addTaskWithTitle("a later link")->folder(), 2);
    navigation->popViewControllerAnimated(false);
    runUntilIdle();
    // Back at the root the folder is 0 again, though two folder lists were visited in between.
    EXPECT_EQ(adder.addTaskWithTitle("after leaving the list")->folder(), 0);
    // With the root on top a plain add gets folder 0, so the 1 found here comes from the parent,
    // alpha, which is in Work.
    auto child = adder.addSubtaskWithTitle("child", 1);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->parentid(), 1);
    EXPECT_EQ(child->folder(), 1);
}

// Adds that cannot be stored: the database on a disk with no room or little
// room left, or its file held by another copy of the application for longer
// than a save waits.
class QuickAddNotStoredTest : public QuickAddTest {
protected:
    // The two disk cases fail with the same message but differ in how much can still be written;
    // the third leaves the disk alone and withholds the write lock.
    enum class Trouble { NoRoom, LittleRoom, HeldByAnotherCopy };
    struct Case {
        Trouble trouble;
        const char* reason;
    };
    // The reason is a piece of SQLite's own error text, looked for inside the alert's message.
    // Tests that go through the table once and store one task per case expect 3 rows in the end.
    static constexpr Case kCases[] = {{Trouble::NoRoom, "database or disk is full"},
                                      {Trouble::LittleRoom, "database or disk is full"},
                                      {Trouble::HeldByAnotherCopy, "database is locked"}};

    void SetUp() override {
        vfs = std::make_unique<SQLiteTestVFS>();   // before the database opens
        QuickAddTest::SetUp();
    }
    // The trouble ends before the fixture below cleans up, so that its work meets neither a full
    // disk nor a held lock. The file layer goes last, as it came first in SetUp.
    void TearDown() override {
        release();
        QuickAddTest::TearDown();
        vfs.reset();
    }
    // To be called once the screen is open and the title typed, so that the add is what meets the
    // trouble. It lasts until release().
    void cause(Trouble trouble) {
        sqlite3* db = PlinkoraDB::sharedDB().sqliteDB();
        if (trouble != Trouble::HeldByAnotherCopy) {
            // Little room: less than the log's header and one page, the least a commit writes.
            vfs->fillDiskLeaving(db, trouble == Trouble::NoRoom ? 0 : 4096);
            return;
        }
        sqlite3_busy_timeout(db, 50);   // the test's wait, not the application's few seconds
        // A second connection to the same file, even in the same process, competes for SQLite's
        // locks as another program would.
        ASSERT_EQ(sqlite3_open((platform::Paths::documents() + "/plinkora21.sql").c_str(), &otherCopy), SQLITE_OK);
        // IMMEDIATE takes the write lock at once instead of at the first write. Readers are not
        // shut out, so rows() still works while the lock is held.
        ASSERT_EQ(sqlite3_exec(otherCopy, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    }
    // May be called when nothing is wrong or a second time: lifting the limit again changes
    // nothing, and a null otherCopy ends the call before the lock and the timeout are touched.
    void release() {
        vfs->setFreeBytes(std::nullopt);
        if (!otherCopy) return;
        sqlite3_exec(otherCopy, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(otherCopy);
        otherCopy = nullptr;
        sqlite3_busy_timeout(PlinkoraDB::sharedDB().sqliteDB(), DatabaseFileCheck::kBusyTimeoutMilliseconds);
    }
    // The alert in front says that the task was not saved, and why; it is closed.
    static void expectAlertSaying(const char* reason) {
        auto alert = platform::AlertView::frontmostAlert();
        ASSERT_NE(alert, nullptr);
        EXPECT_EQ(alert->title(), "Not Saved");
        EXPECT_NE(alert->message().find("The task could not be saved."), std::string::npos) << alert->message();
        EXPECT_NE(alert->message().find(reason), std::string::npos) << alert->message();
        alert->pressButtonAtIndex(0);
    }
    // The list's screen, pushed onto the tasks stack.
    TodoListViewController* pushedList(PZItemDescriptor item) {
        pushList(std::move(item));
        return dynamic_cast<TodoListViewController*>(navigation->topViewController());
    }
    static void typeInto(platform::TextField& field, const std::string& text) {
        EXPECT_TRUE(field.becomeFirstResponder());
        field.typeText(text);
    }
    // The title goes into the SQL between single quotes as it stands, so it must not contain one.
    std::int64_t tasksTitled(const std::string& title) {
        return PlinkoraDB::sharedDB()
            .findBySQL("SELECT COUNT(*) AS n FROM tasks WHERE title='" + title + "'")[0]["n"]
            .integerValue();
    }

    std::unique_ptr<SQLiteTestVFS> vfs;
    // Null except while the file is held; release() reads from it whether there is a lock to give
    // back.
    sqlite3* otherCopy = nullptr;
};

TEST_F(QuickAddNotStoredTest, TheSheetStaysWithItsTitleAndTheAlertSaysWhy) {
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.reason);
        const std::int64_t before = rows();
        AddTaskController::sharedObject().tabButtonAction();
        auto* sheet = shownSheet();
        ASSERT_NE(sheet, nullptr);
        typeTitle(*sheet, "call the plumber");
        cause(c.trouble);
        sheet->saveButton()->press();
        runUntilIdle();
        expectAlertSaying(c.reason);
        // Compared by address: it must be the very sheet that was typed into, not a new one
        // showing the same text.
        EXPECT_EQ(shownSheet(), sheet);
        EXPECT_EQ(sheet->titleTextController()->text(), "call the plumber");
        // The title is kept in the coordinator as well as in the field, and is cleared from there
        // only by the save that succeeds below.
        EXPECT_EQ(coordinator.currentEditingText(), "call the plumber");
        EXPECT_EQ(rows(), before);

        // Once the disk has room again, or the other copy has let go, the same Add stores it.
        release();
        // Nothing is typed again, so the row stored now comes from the title that the failed press
        // left behind.
        sheet->saveButton()->press();
        runUntilIdle();
        EXPECT_EQ(platform::AlertView::frontmostAlert(), nullptr);
        EXPECT_EQ(navigation->modalViewController(), nullptr);
        EXPECT_EQ(rows(), before + 1);
        EXPECT_EQ(coordinator.currentEditingText(), std::nullopt);
    }
    EXPECT_EQ(tasksTitled("call the plumber"), 3);
}

TEST_F(QuickAddNotStoredTest, TheListsFieldKeepsItsTitleAndTheAlertSaysWhy) {
    auto* screen = pushedList(list(PZListTypeFolder, 1));
    ASSERT_NE(screen, nullptr);
    // One screen serves all three cases, so each pass depends on the one before having left this
    // field empty.
    auto& field = *screen->quickAddField();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.reason);
        const std::int64_t before = rows();
        typeInto(field, "buy stamps");
        cause(c.trouble);
        screen->addTaskAction();
        // The alert is looked for without running the loop first: it has to be up by the time
        // addTaskAction returns.
        expectAlertSaying(c.reason);
        EXPECT_EQ(field.text(), "buy stamps");
        EXPECT_EQ(PZPlinkoraSingleton::sharedPZPlinkora().currentEditingText(), "buy stamps");
        EXPECT_EQ(rows(), before);

        release();
        screen->addTaskAction();
        EXPECT_EQ(platform::AlertView::frontmostAlert(), nullptr);
        EXPECT_EQ(field.text(), "");
        EXPECT_EQ(rows(), before + 1);
        // Whatever the successful add left on the run loop is done here, before the next pass
        // brings its own trouble.
        runUntilIdle();
    }
    EXPECT_EQ(tasksTitled("buy stamps"), 3);
}

// All Tasks with Importance as its first sort: each load asks SQLite for a
// plan that cannot be made (the order names a column only the list's full
// select defines) while the add's failure watch is open. The add is shown
// saved, a failed one says its own reason, and nothing reaches the console.
TEST_F(QuickAddNotStoredTest, OnAListSortedByImportanceFirstTheAddSaysWhatBecameOfIt) {
    PZPrefs::setSortFieldFirst(0);
    // Capture begins before the list is pushed, so its first load is covered too and not only
    // those that follow the adds.
    platform::Console::startCapture();
    auto* screen = pushedList(list(PZListTypeAllTasks, 0));
    ASSERT_NE(screen, nullptr);
    auto& field = *screen->quickAddField();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.reason);
        const std::int64_t before = rows();
        typeInto(field, "buy stamps");
        // First an add with nothing in its way: the plan that cannot be made must not be taken for
        // a failure of the add.
        screen->addTaskAction();
        runUntilIdle();
        EXPECT_EQ(platform::AlertView::frontmostAlert(), nullptr) << "shown saved";
        EXPECT_EQ(field.text(), "");
        EXPECT_EQ(rows(), before + 1);

        typeInto(field, "post the letter");
        cause(c.trouble);
        screen->addTaskAction();
        expectAlertSaying(c.reason);
        // Still one more than before: the first add's row is there and the second left none.
        EXPECT_EQ(rows(), before + 1);
        release();
        runUntilIdle();
        // The failed title stays in the field and is not tried again here, so it is cleared by
        // hand for the next pass to type into an empty field.
        field.setText("");
    }
    EXPECT_EQ(tasksTitled("buy stamps"), 3);
    for (const std::string& line : platform::Console::stopCapture())
        EXPECT_EQ(line.find("orderIndexOf"), std::string::npos) << line;
}

}  // namespace
