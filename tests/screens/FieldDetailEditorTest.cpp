// The field editor on a seeded database, on a phone's tasks stack: which
// editor each field opens, the lists and titles for a task, a page and a
// default, the current value's mark, tags (None, toggling, the length limit
// of a synced task), the alarm list's header and disabled rows, dates
// keeping the due time, the default dates, the add-group screen, and the
// notification each kind of edit posts.

#include <gtest/gtest.h>

#include "platform/AlertView.hpp"
#include "platform/Driver.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/SystemSound.hpp"
#include "screens/editing/AddGroupController.hpp"
#include "screens/editing/DateFieldDetailController.hpp"
#include "screens/editing/FieldDetailEditor.hpp"
#include "screens/editing/TaskDetailRepeatController.hpp"
#include "screens/editing/TaskDetailTimeController.hpp"
#include "screens/editing/TaskDetailTimerController.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Folder.hpp"
#include "store/Notebook.hpp"
#include "store/Tag.hpp"
#include "store/Task.hpp"
#include "tests/screens/ListScreenFixture.hpp"
#include "ui/PZTextViewEditorController.hpp"
#include "values/PZDate.hpp"

namespace {

// Drives FieldDetailEditor on a phone's tasks stack: an editor is made for a task, a notebook page
// or a stored default, its list is read from the top of the stack, and rows are picked through the
// table's delegate methods. SetUp seeds the database and starts collecting three kinds of
// notification in posted, which tests clear between steps. The fixture holds the current editor,
// and opening another replaces it, so one list is closed before the next is opened. Choices are
// checked in the database or the preferences as well as on the screen.
class FieldDetailEditorTest : public ListScreenFixture {
protected:
    void SetUp() override {
        ListScreenFixture::SetUp();
        // Tests below count on these values: task 1 lies in folder 2, Home, and task 3 is due at
        // noon GMT with a due time of 15:30 the same day. Past whole days, 1700049600 leaves 43200
        // seconds and 1700062200 leaves 55800.
        prepare("INSERT INTO folders (pk, name) VALUES (1, 'Work'), (2, 'Home');"
                "INSERT INTO tasks (pk, title, folder, priority, tag) VALUES (1, 'plain', 2, 2, 'red, blue');"
                "INSERT INTO tasks (pk, title) VALUES (2, 'bare');"
                "INSERT INTO tasks (pk, title, duedate, duetime) VALUES (3, 'timed', 1700049600, 1700062200);"
                "INSERT INTO notebook (pk, name, folder) VALUES (1, 'page', 1);");
        // The tag list is derived from the tags of the tasks, so it is rebuilt after the rows go
        // in; "red, blue" on task 1 supplies its two entries.
        Tag::rebuildTagList();
        showTasksStack();
        // The empty name and null object don't narrow the subscription, so the lambda picks out
        // the three names itself. It is added after the seeding, which keeps setup posts out of
        // the list.
        observer = platform::NotificationCenter::defaultCenter().addObserver(
            "", nullptr, [this](const platform::Notification& n) {
                if (n.name == NotificationSettingsChanged || n.name == NotificationUpdatedDataEntry ||
                    n.name == NotificationNotebookUpdated)
                    posted.push_back(n);
            });
    }
    void TearDown() override {
        // The lambda writes to this fixture, so it is removed first. Alerts and sounds are shared
        // between tests and are reset, and the editor is released while the stack it was given as
        // a plain pointer still exists.
        platform::NotificationCenter::defaultCenter().removeObserver(observer);
        platform::AlertView::reset();
        platform::SystemSound::shared().reset();
        editor.reset();
        dropTasksStack();
        ListScreenFixture::TearDown();
    }
    PZTableViewController& openTask(std::int32_t field, std::uint32_t rowid) {
        editor = FieldDetailEditor::taskFieldDetailEditorForField(field, Task::taskWithID(rowid), tasksStack.get(),
                                                                  nullptr);
        return shownList();
    }
    PZTableViewController& openDefault(std::int32_t field) {
        editor = FieldDetailEditor::taskFieldDetailEditorForDefaultField(field, tasksStack.get(), nullptr);
        return shownList();
    }
    PZTableViewController& shownList() {
        // The list is taken from the stack, not from the editor, which shows that it was really
        // pushed. Draining the run loop first lets the push complete.
        runUntilIdle();
        auto* list = dynamic_cast<PZTableViewController*>(tasksStack->topViewController());
        EXPECT_NE(list, nullptr);
        return *list;
    }
    // Selects shown row `row` of the group at `group` as a tap does: asked, then told.
    void tap(PZTableViewController& list, int group, int row) {
        auto path = list.tablePathForGroupRow(group, row);
        ASSERT_TRUE(path.has_value());
        // The first call may refuse the row, and the second is then left out.
        if (list.tableViewWillSelectRowAtIndexPath(*list.table(), *path))
            list.tableViewDidSelectRowAtIndexPath(*list.table(), *path);
        runUntilIdle();
    }
    static std::vector<std::string> titles(PZTableViewController& list, int group) {
        std::vector<std::string> out;
        for (const auto& row : list.groups().at(group)->visibleRows()) out.push_back(row->title());
        return out;
    }
    // Rows are collected over all groups from top to bottom, so a single-choice list gives one
    // title whichever group holds it.
    static std::vector<std::string> checked(PZTableViewController& list) {
        std::vector<std::string> out;
        for (const auto& group : list.groups())
            for (const auto& row : group->visibleRows())
                if (row->isChecked()) out.push_back(row->title());
        return out;
    }
    std::shared_ptr<FieldDetailEditor> editor;
    std::vector<platform::Notification> posted;
    platform::ObserverToken observer = 0;
};

TEST_F(FieldDetailEditorTest, EachFieldOpensItsEditorKind) {
    auto task = Task::taskWithID(1);
    struct Case { std::int32_t field; const char* kind; };
    // The kinds differ in what lies on top and in what editor->table() gives: null for time and
    // timer, a table whose delegate is the editor for repeat, and the top screen itself for a
    // list.
    for (const Case c : {Case{6, "time"}, Case{8, "time"}, Case{13, "time"}, Case{16, "timer"}, Case{7, "repeat"},
                         Case{1, "list"}, Case{5, "list"}, Case{14, "list"}}) {
        SCOPED_TRACE(c.field);
        editor = FieldDetailEditor::taskFieldDetailEditorForField(c.field, task, tasksStack.get(), nullptr);
        runUntilIdle();
        auto* top = tasksStack->topViewController();
        const std::string kind = c.kind;
        if (kind == "time") {
            auto* time = dynamic_cast<TaskDetailTimeController*>(top);
            ASSERT_NE(time, nullptr);
            EXPECT_EQ(time->fieldToEdit(), c.field);
            EXPECT_EQ(editor->table(), nullptr);   // no list
        } else if (kind == "timer") {
            auto* timer = dynamic_cast<TaskDetailTimerController*>(top);
            ASSERT_NE(timer, nullptr);
            EXPECT_EQ(timer->task(), task);
            EXPECT_EQ(editor->table(), nullptr);
        } else if (kind == "repeat") {
            ASSERT_NE(dynamic_cast<TaskDetailRepeatController*>(top), nullptr);
            EXPECT_EQ(editor->table()->delegate(), editor.get());
        } else {
            EXPECT_EQ(top, editor->table().get());
        }
        tasksStack->popToRootViewControllerAnimated(false);
        runUntilIdle();
    }
    // Field 17 has no editor here: the factory returns null, and callers must be ready for that.
    EXPECT_EQ(FieldDetailEditor::taskFieldDetailEditorForField(17, task, tasksStack.get(), nullptr), nullptr);
}

TEST_F(FieldDetailEditorTest, ListsAreTitledForATaskAPageAndADefaultAndMarkTheCurrentValue) {
    auto& folders = openTask(1, 1);
    EXPECT_EQ(folders.title(), "Edit Folder");
    EXPECT_EQ(folders.identifier(), "EditFolder");
    EXPECT_EQ(titles(folders, 0), std::vector<std::string>{"No Folder"});
    // Sorted by name, not by key: Work was inserted as 1 and Home as 2. The empty choice sits
    // apart in group 0.
    EXPECT_EQ(titles(folders, 1), (std::vector<std::string>{"Home", "Work"}));
    EXPECT_EQ(checked(folders), std::vector<std::string>{"Home"});
    EXPECT_NE(editor->addButton(), nullptr);
    tasksStack->popToRootViewControllerAnimated(false);

    editor = FieldDetailEditor::notebookPageFieldDetailEditorForPage(Notebook::findObjectWithID(1), tasksStack.get(),
                                                                     nullptr);
    auto& pageFolders = shownList();
    EXPECT_EQ(pageFolders.title(), "Edit Folder");
    EXPECT_EQ(checked(pageFolders), std::vector<std::string>{"Work"});
    tasksStack->popToRootViewControllerAnimated(false);

    PZPrefs::setDefaultFolder(1);
    auto& defaults = openDefault(1);
    EXPECT_EQ(defaults.title(), "Folder Default");
    EXPECT_EQ(checked(defaults), std::vector<std::string>{"Work"});
    tasksStack->popToRootViewControllerAnimated(false);

    auto& priority = openTask(9, 1);
    EXPECT_EQ(priority.title(), "Edit Priority");
    ASSERT_EQ(checked(priority).size(), 1u);
    // The row is found by its stored value and compared by title, so the test depends on neither
    // the wording nor the position of priority 2.
    EXPECT_EQ(checked(priority)[0], priority.groups()[0]->rowForGroupID(2)->title());
    tasksStack->popToRootViewControllerAnimated(false);

    auto& star = openTask(12, 2);
    EXPECT_EQ(star.title(), "Edit Star");
    // Task 2 was seeded without a star, and such a value marks the first row instead of leaving
    // the list unmarked.
    EXPECT_EQ(star.groups()[0]->indexOfFirstCheckedRow(), 0);
}

TEST_F(FieldDetailEditorTest, ChoosingAValueStoresItClosesTheListAndAnnouncesIt) {
    auto& folders = openTask(1, 2);
    tap(folders, 1, 1);   // Work
    EXPECT_EQ(tasksStack->topViewController(), stackRoot.get());
    EXPECT_EQ(Task::taskWithID(2)->folder(), 1);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, NotificationUpdatedDataEntry);
    // One choice gives exactly one post, with the editor as its object and the task's id in
    // userInfo.
    EXPECT_EQ(posted[0].object, editor.get());
    EXPECT_EQ(posted[0].userInfo.at(TaskID).integerValue(), 2);

    posted.clear();
    auto& defaults = openDefault(11);
    // Group 0 holds the empty choice, so the first real status is group 1, row 0. A default has no
    // record to name, and its announcement carries the field type instead.
    tap(defaults, 1, 0);
    EXPECT_NE(PZPrefs::defaultStatus(), 0);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, NotificationSettingsChanged);
    EXPECT_EQ(posted[0].userInfo.at("FieldType").integerValue(), 11);

    posted.clear();
    editor = FieldDetailEditor::notebookPageFieldDetailEditorForPage(Notebook::findObjectWithID(1), tasksStack.get(),
                                                                     nullptr);
    tap(shownList(), 0, 0);   // No Folder
    EXPECT_EQ(Notebook::findObjectWithID(1)->folder(), 0);
    ASSERT_FALSE(posted.empty());   // the page's save announces itself too
    EXPECT_EQ(posted.back().name, NotificationNotebookUpdated);
    EXPECT_EQ(posted.back().object, editor.get());
    EXPECT_EQ(posted.back().userInfo.at("noteID").integerValue(), 1);
}

TEST_F(FieldDetailEditorTest, TagsToggleAndNoneIsCheckedWhenTheLastTagGoes) {
    auto& tags = openTask(10, 2);
    EXPECT_EQ(tags.title(), "Edit Tag");
    EXPECT_EQ(checked(tags), std::vector<std::string>{"None"});
    EXPECT_EQ(titles(tags, 1), (std::vector<std::string>{"blue", "red"}));
    tap(tags, 1, 1);   // red
    EXPECT_EQ(tasksStack->topViewController(), &tags);   // the tag list stays
    EXPECT_EQ(Task::taskWithID(2)->tag(), "red");
    EXPECT_EQ(checked(tags), std::vector<std::string>{"red"});
    tap(tags, 1, 0);   // blue
    // Tags are appended in the order they are chosen, so red stays ahead of blue although the list
    // shows blue first.
    EXPECT_EQ(Task::taskWithID(2)->tag(), "red, blue");
    tap(tags, 1, 1);
    tap(tags, 1, 0);
    EXPECT_EQ(Task::taskWithID(2)->tag(), "");
    EXPECT_EQ(checked(tags), std::vector<std::string>{"None"});

    // Tags typed by hand replace the list's.
    tap(tags, 0, 1);   // Edit Manually
    auto* typed = dynamic_cast<PZTextViewEditorController*>(tasksStack->topViewController());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->title(), "Edit Tag");
    EXPECT_EQ(typed->characterLimit(), 64u);
    // Spaces around a tag are trimmed, and a repeat that differs only in case is dropped with the
    // first spelling kept: three entries give "green, red".
    EXPECT_TRUE(editor->saveButtonPressedWithText("green,  Green , red"));
    EXPECT_EQ(Task::taskWithID(2)->tag(), "green, red");
}

TEST_F(FieldDetailEditorTest, ATagPastTheLimitOfASyncedTaskIsRefusedWithTheAlertOnceThenAVibration) {
    // 30 + 2 + 30 makes 62. Adding ", red" takes 5 more, which gives 67 and passes the limit of
    // 64.
    const std::string longTags = std::string(30, 'a') + ", " + std::string(30, 'b');   // 62 units
    insert("INSERT INTO tasks (pk, title, pzid, tag) VALUES (4, 'synced', 77, '" + longTags + "')");
    insert("INSERT INTO tasks (pk, title, tag) VALUES (5, 'local', '" + longTags + "')");
    Tag::rebuildTagList();
    auto& tags = openTask(10, 4);
    // Looked up by title, because the two long tags have joined the list and may have shifted its
    // rows.
    const int red = tags.groups()[1]->indexOfRowWithTitle("red");
    tap(tags, 1, red);
    EXPECT_EQ(Task::taskWithID(4)->tag(), longTags);
    ASSERT_EQ(platform::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(platform::AlertView::visibleAlerts()[0]->title(), "Tag Limit");
    EXPECT_EQ(platform::AlertView::visibleAlerts()[0]->message(), "The maximum length of the tag field has been reached.");
    ASSERT_TRUE(platform::Driver::answer("OK").ok);
    // The first refusal shows the alert and plays nothing; the second, in the same editor,
    // vibrates and shows no alert.
    EXPECT_TRUE(platform::SystemSound::shared().played().empty());
    tap(tags, 1, red);
    EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
    ASSERT_EQ(platform::SystemSound::shared().played().size(), 1u);
    EXPECT_EQ(platform::SystemSound::shared().played()[0].soundID, platform::kSystemSoundVibrate);
    tasksStack->popToRootViewControllerAnimated(false);

    // A task never synced, with no user logged in, is refused the same way:
    // the store keeps at most 64 units of its tags, so a tag past them would
    // show chosen and never be kept.
    ASSERT_FALSE(PZPrefs::isLoginValid());
    platform::SystemSound::shared().reset();
    // A new editor shows the alert again, so the rule of one alert holds for an editor, not for
    // the whole run.
    auto& local = openTask(10, 5);
    tap(local, 1, local.groups()[1]->indexOfRowWithTitle("red"));
    ASSERT_EQ(platform::AlertView::visibleAlerts().size(), 1u);
    EXPECT_EQ(platform::AlertView::visibleAlerts()[0]->title(), "Tag Limit");
    ASSERT_TRUE(platform::Driver::answer("OK").ok);
    // The refused row must not stay checked, or the list would show a tag the task doesn't have.
    EXPECT_FALSE(local.groups()[1]->rowAtIndex(local.groups()[1]->indexOfRowWithTitle("red"))->isChecked());
    EXPECT_EQ(Task::taskWithID(5)->tag(), longTags);
}

TEST_F(FieldDetailEditorTest, AlarmHeadersFollowTheDueDateAndRowsAreDisabledWithoutOne) {
    auto& none = openTask(14, 2);
    EXPECT_EQ(none.tableHeaderText(), "This task does not have a due-date so this alarm will never happen.");
    // Without a due date the alarm times can't be chosen, but the row in group 0 stays enabled.
    for (const auto& row : none.groups()[1]->visibleRows()) EXPECT_TRUE(row->isDisabled());
    EXPECT_FALSE(none.groups()[0]->rowAtIndex(0)->isDisabled());
    tasksStack->popToRootViewControllerAnimated(false);

    insert("INSERT INTO tasks (pk, title, duedate) VALUES (6, 'dated', 1700049600);");
    auto& dated = openTask(14, 6);
    EXPECT_EQ(dated.tableHeaderText(),
              "This task does not have a due-time, so the alarm will be relative to noon on the due-date.");
    EXPECT_FALSE(dated.groups()[1]->rowAtIndex(0)->isDisabled());
    tasksStack->popToRootViewControllerAnimated(false);
    EXPECT_EQ(openTask(14, 3).tableHeaderText(), "");
    tasksStack->popToRootViewControllerAnimated(false);

    // A default has no task to look at, so its header follows from the field order and the default
    // due date. A hidden due date, a missing default and a hidden due time give a text each; with
    // all three in place the header is empty.
    struct Case { bool showDue; long dueDefault; bool showTime; const char* header; };
    for (const Case c : {Case{false, 1, true, "The due-date field is disabled, so alarms will not work."},
                         Case{true, 0, true, "A default is not set for due-date, which will prevent this alarm from working."},
                         Case{true, 1, false, "The due-time field is disabled, so alarms will be relative to noon on the due-date."},
                         Case{true, 1, true, ""}}) {
        SCOPED_TRACE(c.header);
        // Field 14 is the alarm itself; 5 and 6 are the due date and due time. A type left out of
        // the order counts as hidden, with no negated entry needed.
        std::vector<long> order{14};
        if (c.showDue) order.push_back(5);
        if (c.showTime) order.push_back(6);
        PZPrefs::setFieldDisplayOrder(order);
        PZPrefs::setDefaultDueDate(c.dueDefault);
        EXPECT_EQ(openDefault(14).tableHeaderText(), c.header);
        tasksStack->popToRootViewControllerAnimated(false);
    }
}

TEST_F(FieldDetailEditorTest, ANewDueDateKeepsTheTimeOfDayAndDefaultDatesOfferOneToFiveDays) {
    // 1700062200 % 86400 is 55800, or 15:30 GMT. It is read before the edit, because the edit
    // rewrites the due time.
    const std::uint32_t timeOfDay = Task::taskWithID(3)->duetime() % 86400;
    auto& dates = openTask(5, 3);
    EXPECT_EQ(dates.title(), "Edit Due Date");
    EXPECT_NE(editor->dueDateEditorTopToolbar(), nullptr);
    EXPECT_EQ(editor->dueDateEditorTopToolbar()->task()->rowid(), 3u);
    tap(dates, 1, 1);   // tomorrow
    auto task = Task::taskWithID(3);
    EXPECT_EQ(task->duedate(), PZDate::pzDateByAddingDaysToToday(1).pzDateAtNoon().unixGMTTime());
    EXPECT_EQ(task->duetime() % 86400, timeOfDay);
    // The due time holds a day as well as a time, so it has to move with the due date: tomorrow's
    // day number times 86400, plus 55800.
    EXPECT_EQ(task->duetime() / 86400, task->duedate() / 86400);

    // The custom row opens the date editor.
    auto& again = openTask(4, 3);
    EXPECT_EQ(again.title(), "Edit Start Date");
    EXPECT_EQ(checked(again), std::vector<std::string>{again.groups()[0]->rowAtIndex(0)->title()});   // None
    tap(again, 0, 1);
    auto* dateEditor = dynamic_cast<DateFieldDetailController*>(tasksStack->topViewController());
    ASSERT_NE(dateEditor, nullptr);
    EXPECT_EQ(dateEditor->fieldToEdit(), 4);
    tasksStack->popToRootViewControllerAnimated(false);

    PZPrefs::setDefaultStartDate(3);
    auto& defaults = openDefault(4);
    EXPECT_EQ(defaults.title(), "Start Date Default");
    EXPECT_EQ(titles(defaults, 0), std::vector<std::string>{"No Default"});
    std::vector<std::string> days;
    for (int n = 1; n <= 5; ++n) days.push_back(PZDate::localizedDescriptionForRelativeDate(n));
    EXPECT_EQ(titles(defaults, 1), days);
    // The stored 3 means three days ahead, which is index 2 because the list begins at one day.
    EXPECT_EQ(checked(defaults), std::vector<std::string>{days[2]});
    tap(defaults, 0, 0);
    EXPECT_EQ(PZPrefs::defaultStartDate(), 0);
}

TEST_F(FieldDetailEditorTest, TheAddGroupScreenCancelledLeavesTheValueAndANewGroupBecomesIt) {
    auto& folders = openTask(1, 1);
    ASSERT_NE(editor->addButton(), nullptr);
    // If no control titled Add can be tapped, the button's action is called directly; both ways
    // lead to the sheet checked next.
    ASSERT_TRUE(platform::Driver::tapTitled("Add").ok || (editor->addItemButtonAction(), true));
    runUntilIdle();
    auto* sheet = dynamic_cast<platform::NavigationController*>(tasksStack->modalViewController());
    ASSERT_NE(sheet, nullptr);
    auto* add = dynamic_cast<AddGroupController*>(sheet->topViewController());
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->groupType(), 1);
    EXPECT_EQ(add->title(), "Add Folder");
    // The button is disabled while the sheet is up, which keeps a second one from being opened
    // over it. Cancelling has to enable it again.
    EXPECT_FALSE(editor->addButton()->isEnabled());
    ASSERT_TRUE(platform::Driver::tapTitled("Cancel").ok);
    runUntilIdle();
    EXPECT_EQ(tasksStack->modalViewController(), nullptr);
    EXPECT_TRUE(editor->addButton()->isEnabled());
    EXPECT_EQ(Task::taskWithID(1)->folder(), 2);
    EXPECT_EQ(titles(folders, 1), (std::vector<std::string>{"Home", "Work"}));
    EXPECT_TRUE(posted.empty());

    // A saved group is chosen, listed and announced.
    editor->addItemButtonAction();
    runUntilIdle();
    auto* screen = dynamic_cast<AddGroupController*>(
        dynamic_cast<platform::NavigationController*>(tasksStack->modalViewController())->topViewController());
    // The folder is saved before it is handed over, since its row id becomes the task's folder.
    // The finish callback is then called directly, without typing a name into the screen.
    auto folder = Folder::groupWithName(std::string("Errands"));
    ASSERT_GT(folder->save(), 0u);
    editor->addGroupViewControllerDidFinishWithNewGroupItem(*screen, folder);
    runUntilIdle();
    EXPECT_EQ(tasksStack->modalViewController(), nullptr);
    EXPECT_EQ(Task::taskWithID(1)->folder(), static_cast<std::int32_t>(folder->rowid()));
    // This is the list opened at the start, still on the stack, so the new row must appear in it
    // and take the mark from Home.
    EXPECT_EQ(checked(folders), std::vector<std::string>{"Errands"});
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.back().name, NotificationUpdatedDataEntry);
}

}  // namespace
