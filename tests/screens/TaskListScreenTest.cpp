// The task list screen on a seeded database: its factory and the descriptor,
// titles, deletions and their syncs, completion from a row, the subtask
// list, the defaults strip, the re-sort question and its release.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "navigation/MostRecentlyUsedPrefs.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "platform/AlertView.hpp"
#include "platform/Driver.hpp"
#include "platform/LocalNotifications.hpp"
#include "platform/PopoverController.hpp"
#include "platform/ScreenRenderer.hpp"
#include "platform/Thread.hpp"
#include "platform/Window.hpp"
#include "screens/editing/EditLocationController.hpp"
#include "screens/tasklists/SortFieldSelection.hpp"
#include "screens/tasklists/TodoListViewController.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "services/PZLocationManager.hpp"
#include "shell/PZPrefs.hpp"
#include "store/PlinkoraDB.hpp"
#include "store/QueuedDelete.hpp"
#include "store/Tag.hpp"
#include "store/Task.hpp"
#include "sync/SyncBarController.hpp"
#include "tests/screens/ListScreenFixture.hpp"
#include "tests/support/HeldWrite.hpp"

namespace {

// Runs the task list screen against a small seeded database and checks its rows, titles, covers,
// alerts and queued deletions. A test builds a descriptor with list(), gets the screen from the
// factory through open(), then calls the screen's methods directly; where swipes, rotation or
// rendering matter, windowShowing() also puts it in a window. Known screens, preferences, recent
// lists and alerts are shared by the whole process, so the fixture forgets screens both before and
// after each test. Expected counts build on the seed: folder 1 holds tasks 1 and 2, folder 2 holds
// task 3.
class TaskListScreenTest : public ListScreenFixture {
protected:
    void SetUp() override {
        ListScreenFixture::SetUp();
        // Folder 2's name is markup, which the defaults strip test looks for in escaped form.
        // Explicit task pks in the tests start at 4, clear of the three used here.
        prepare(
            "INSERT INTO folders (pk, name) VALUES (1, 'Work'), (2, '<b>x</b>');"
            "INSERT INTO tasks (pk, title, folder) VALUES (1, 'alpha', 1), (2, 'beta', 1), (3, 'gamma', 2);");
        PZPrefs::setSeenTaskList(true);
        // The factory answers an equal descriptor with the screen it already knows, so one left by
        // an earlier test could be handed to this one.
        TodoListViewController::forgetScreens();
        MostRecentlyUsedPrefs::sharedObject().clearAll();
    }
    void TearDown() override {
        // Screens and alerts go before the base class takes down its own part.
        TodoListViewController::forgetScreens();
        platform::AlertView::resetAll();
        ListScreenFixture::TearDown();
    }
    // The type comes first here and the group second, the reverse of the call inside. With the
    // title left empty, a title seen on the screen can't have come from the descriptor.
    static PZItemDescriptor list(std::int32_t listType, std::int32_t groupID, std::string title = "") {
        return PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, groupID, title, listType);
    }
    // The screen of a list, shown (its view loaded and appeared).
    std::shared_ptr<TodoListViewController> open(PZItemDescriptor item) {
        // The factory returns a more general pointer, because some descriptors lead to another
        // kind of screen, such as the nearby list's location editor. The cast gives null for
        // those.
        auto screen = std::dynamic_pointer_cast<TodoListViewController>(
            TodoListViewController::todoListViewControllerWithItemDescripter(item));
        EXPECT_NE(screen, nullptr);
        // EXPECT_NE records a failure but doesn't stop, so this return keeps the calls below off a
        // null pointer. The caller then receives null.
        if (!screen) return nullptr;
        // No window is involved here, so the loading and appearance steps are made by hand, in the
        // order a window would cause them.
        screen->view();
        screen->viewWillAppear(false);
        screen->viewDidAppear(false);
        return screen;
    }
    // A key window of the screen's size whose root is `screen`.
    static std::shared_ptr<platform::Window> windowShowing(const std::shared_ptr<platform::ViewController>& screen) {
        auto window = std::make_shared<platform::Window>(platform::Screen::bounds());
        window->setRootViewController(screen);
        window->makeKeyAndVisible();
        return window;
    }
    // Folder ids in the order the stack keeps them; the caller reads the front as the latest one
    // opened. No stack for folders gives an empty vector.
    static std::vector<std::int64_t> recentFolders() {
        std::vector<std::int64_t> ids;
        if (auto stack = MostRecentlyUsedPrefs::sharedObject().mostRecentlyUsedGroupsOfType(PZListTypeFolder))
            for (const auto& v : *stack) ids.push_back(v.integerValue());
        return ids;
    }
};

// A screen is found by what the descriptor says, not by which descriptor object asks: the
// separately built copy gets the same pointer as the first.
TEST_F(TaskListScreenTest, TheSameDescriptorGivesTheSameScreenAndRecordsTheList) {
    auto item = list(PZListTypeFolder, 1);
    auto first = TodoListViewController::todoListViewControllerWithItemDescripter(item);
    // The factory also stores the screen in the descriptor it was given.
    EXPECT_EQ(item.controller(), first);
    auto again = TodoListViewController::todoListViewControllerWithItemDescripter(item);
    EXPECT_EQ(again, first);
    auto copy = list(PZListTypeFolder, 1);   // another descriptor of the same list
    EXPECT_EQ(TodoListViewController::todoListViewControllerWithItemDescripter(copy), first);
    ASSERT_FALSE(recentFolders().empty());
    EXPECT_EQ(recentFolders().front(), 1);

    // Counts only for a descriptor that asks for them.
    auto counted = list(PZListTypeFolder, 2);
    // Zero asks for a count and -1 does not. Folder 2 holds only task 3, so both counts go from
    // here to 1.
    counted.setTotalCount(0);
    TodoListViewController::todoListViewControllerWithItemDescripter(counted);
    EXPECT_EQ(counted.totalCount(), 1);
    EXPECT_EQ(counted.displayedCount(), 1);
    auto uncounted = list(PZListTypeContext, 0);
    uncounted.setTotalCount(-1);
    // A value unlike -1 or a real count, so that any write to it would show.
    uncounted.setDisplayedCount(-7);
    TodoListViewController::todoListViewControllerWithItemDescripter(uncounted);
    EXPECT_EQ(uncounted.totalCount(), -1);
    EXPECT_EQ(uncounted.displayedCount(), -7);

    // Group -2 of the location type leads to the location editor and not to a list, so open()
    // can't be used for it.
    auto nearby = list(PZListTypeLocation, -2);
    EXPECT_NE(std::dynamic_pointer_cast<EditLocationController>(
                  TodoListViewController::todoListViewControllerWithItemDescripter(nearby)),
              nullptr);
}

// The descriptor and the screen pointer both end with the inner block. If the weak pointer is
// still alive after that, something else owns the screen and would keep it in memory.
TEST_F(TaskListScreenTest, ClosingTheListReleasesTheScreen) {
    std::weak_ptr<platform::ViewController> weak;
    {
        auto item = list(PZListTypeFolder, 1);
        auto screen = open(item);
        weak = screen;
        // These pair with the appearance calls made in open(), so the screen is closed before its
        // last pointer here goes.
        screen->viewWillDisappear(false);
        screen->viewDidDisappear(false);
    }
    EXPECT_TRUE(weak.expired());
}

TEST_F(TaskListScreenTest, TitlesByListType) {
    insert("INSERT INTO savedSearches (pk, title, search) VALUES (5, 'Urgent', '')");
    insert("INSERT INTO tasks (title, tag) VALUES ('shop', 'errands')");
    // The tag was inserted with plain SQL, so the index has to be rebuilt before 'errands' has an
    // id. The assertion below makes sure it does, since the row with id 999 relies on finding the
    // tag by title.
    Tag::rebuildTagList();
    ASSERT_GT(Tag::findIDOfTagWithTitle("errands"), 0);
    // One list to open and the title it must show. Where descriptorTitle is empty, the screen has
    // to work the title out from type and group; where it is 'Kept', the group has no name and the
    // given title must survive.
    struct Case {
        std::int32_t type, group;
        const char* descriptorTitle;
        const char* title;
    };
    const Case cases[] = {
        {PZListTypeFolder, 1, "", "Work"},
        {PZListTypeTag, -1, "", "Any Tag"},
        {PZListTypeTag, 0, "", "No Tag"},
        {PZListTypeTag, 999, "errands", "errands"},   // a stale tag id: the descriptor's title
        {PZListTypeStatus, 0, "", "No Status"},
        {PZListTypeStatus, -1, "", "Any Status"},
        {PZListTypeStatus, 11, "Kept", "Kept"},   // no such status: the title stays
        {PZListTypeStarred, 0, "", "Starred"},
        {PZListTypeAllTasks, 0, "", "All Tasks"},
        {PZListTypeHotlist, 0, "", "Hotlist"},
        {PZListTypeRecent, 2, "", "Recently Modified"},
        {PZListTypeRecent, 9, "Kept", "Kept"},
        {PZListTypeSavedSearch, 5, "", "Urgent"},
        {PZListTypeSubtasks, 1, "", "Subtasks"},
    };
    PZPrefs::setSeenHotlist(true);
    for (const auto& c : cases) {
        // All rows share the same expectations, so a failure is labelled with its type and group.
        SCOPED_TRACE(std::to_string(c.type) + "/" + std::to_string(c.group));
        auto screen = open(list(c.type, c.group, c.descriptorTitle));
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->title(), c.title);
    }
}

TEST_F(TaskListScreenTest, ATagListReachedByAStaleTagIDListsTheTagsTasks) {
    // The tag column can hold several tags separated by commas. Task 12 carries 'home' second,
    // after a space, so it is found only if the list is split and trimmed; task 13 must stay out.
    insert("INSERT INTO tasks (pk, title, tag) VALUES (11, 'sweep', 'home'), (12, 'cook', 'work, home'),"
           " (13, 'file', 'work')");
    Tag::rebuildTagList();
    const std::int32_t home = Tag::findIDOfTagWithTitle("home");
    ASSERT_GT(home, 0);
    // The id the descriptor was made with, before the tag index was rebuilt.
    const std::int32_t stale = home + 40;
    // Both ids must end at the same list. Even when the descriptor carries home + 40, the screen's
    // own groupID becomes the current id, found through the title 'home'.
    for (std::int32_t id : {home, stale}) {
        SCOPED_TRACE("descriptor id " + std::to_string(id));
        // Makes the second pass build its own screen instead of reusing one from the first.
        TodoListViewController::forgetScreens();
        auto screen = open(list(PZListTypeTag, id, "home"));
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(screen->groupID(), home);
        EXPECT_EQ(screen->title(), "home");
        auto& tree = *screen->objectListTree()->tree();
        EXPECT_TRUE(tree.indexPathForObjectID(11));
        EXPECT_TRUE(tree.indexPathForObjectID(12));
        EXPECT_FALSE(tree.indexPathForObjectID(13));
    }
}

TEST_F(TaskListScreenTest, DeletionsSyncByTheirOwnRequest) {
    PZPrefs::setLoginUserid("u1");
    PZPrefs::setSyncOnEditType(false);
    auto& bar = SyncBarController::sharedController();
    bar.setSyncInProgress(true);   // requests wait in the queues
    // The row id 9 and the server id 4 differ, so the queue shows which of the two was sent.
    insert("INSERT INTO tasks (pk, title, folder, pzid) VALUES (9, 'synced', 1, 4)");
    // Folder 1 now lists tasks 1, 2 and 9. The two deletions below leave one row.
    auto screen = open(list(PZListTypeFolder, 1));
    auto& tree = *screen->objectListTree();

    // Never synced: nothing to send.
    ASSERT_TRUE(screen->objectListTreeShouldDeleteRowWithData(tree, Task::taskWithID(1)));
    EXPECT_TRUE(bar.taskDeletionsToSync().empty());
    // Synced: its server id 4 goes as a deletion; task 4 (another task) is not sent.
    insert("INSERT INTO tasks (pk, title, folder) VALUES (4, 'row four', 2)");
    // Task 4 now exists too, so sending a row id in place of a server id, or the reverse, would
    // point at the wrong task.
    ASSERT_TRUE(screen->objectListTreeShouldDeleteRowWithData(tree, Task::taskWithID(9)));
    EXPECT_EQ(bar.taskDeletionsToSync(), (std::vector<std::int32_t>{4}));
    EXPECT_TRUE(bar.toSync().empty());
    // One stored entry for two deletions: task 9 left it, while task 1, which has no server id,
    // left none.
    EXPECT_EQ(QueuedDelete::findQueuedDeletesWithType(QueuedDelete::kTask).size(), 1u);
    // The rows went with the deletion notifications.
    EXPECT_EQ(tree.tree()->numberOfTasksInSection(0), 1);
    // Without a task there is nothing to delete, and the answer is false.
    EXPECT_FALSE(screen->objectListTreeShouldDeleteRowWithData(tree, nullptr));
    // The sync bar controller is shared, so the flag is put back for whatever runs next.
    bar.setSyncInProgress(false);
}

// A task swiped and deleted while another copy holds a write of the
// database: the deletion fails and says why, the row stays and nothing is
// handed to the sync.
TEST_F(TaskListScreenTest, ASwipedTaskThatCouldNotBeDeletedSaysWhyAndItsRowStays) {
    PZPrefs::setLoginUserid("u1");
    PZPrefs::setSyncOnEditType(false);
    auto& bar = SyncBarController::sharedController();
    bar.setSyncInProgress(true);   // requests wait in the queues
    // With a server id, a deletion that went through would be queued for the sync. Without one the
    // queue would be empty either way, and the check at the end would prove nothing.
    insert("UPDATE tasks SET pzid = 4 WHERE pk = 1");
    auto screen = open(list(PZListTypeFolder, 1));
    // The driver's swipe acts on what is on screen, so the list needs a key window.
    auto window = windowShowing(screen);
    auto& tree = *screen->objectListTree()->tree();
    ASSERT_EQ(tree.numberOfTasksInSection(0), 2);
    {
        // The write is held until the end of this block. The checks after it read the rows and the
        // task once the database is free again.
        HeldWrite held;
        ASSERT_TRUE(held.held());
        const auto path = tree.indexPathForObjectID(1);
        ASSERT_TRUE(path);
        ASSERT_TRUE(platform::Driver::swipeDelete(*path).ok);
        // The swipe alone deletes nothing; the deletion is tried on this confirmation.
        ASSERT_TRUE(platform::Driver::run("confirm").ok);
        // Pending work has to finish before the alert is looked for, and still inside the block,
        // while the write is held.
        runUntilIdle();
        HeldWrite::expectNotDeletedAlert("The task could not be deleted.");
    }
    EXPECT_EQ(tree.numberOfTasksInSection(0), 2);
    EXPECT_TRUE(tree.indexPathForObjectID(1));
    EXPECT_NE(Task::taskWithID(1), nullptr);
    EXPECT_TRUE(bar.taskDeletionsToSync().empty());
    bar.setSyncInProgress(false);
}

TEST_F(TaskListScreenTest, CompletingARepeatingTaskAnimatesAndInsertsTheCopyBelow) {
    // Due 43200 seconds, or 12 hours, after midnight(). The repeat is what makes completion
    // produce a copy.
    insert("INSERT INTO tasks (pk, title, folder, repeatA, duedate) VALUES (7, 'weekly', 1, 'Every week', " +
           std::to_string(midnight() + 43200) + ")");
    auto screen = open(list(PZListTypeFolder, 1));
    auto& controller = *screen->objectListTree();
    auto& table = controller.mainTable();
    // Cells exist only for rows that have been laid out, so without this the lookup below could
    // return null.
    table.layoutIfNeeded();
    auto at = controller.tree()->indexPathForObjectID(7);
    ASSERT_TRUE(at);
    auto* cell = dynamic_cast<TaskDetailCellS1*>(table.cellForRowAtIndexPath(*at));
    ASSERT_NE(cell, nullptr);
    const int rowsBefore = table.numberOfRowsInSection(at->section);
    // Completes the task the way a tap on the checkbox does.
    cell->checkboxAction();
    EXPECT_TRUE(cell->checkboxButton()->animating());
    // The copy is already in the table while the checkbox is still animating; nothing has been run
    // to idle yet.
    EXPECT_EQ(table.numberOfRowsInSection(at->section), rowsBefore + 1);
    // The copy's id is not known beforehand, so it is read from the shared object, which
    // completion leaves holding the new task's id.
    auto copyAt = controller.tree()->indexPathForObjectID(
        static_cast<std::uint32_t>(PZPlinkoraSingleton::sharedPZPlinkora().lastTaskIDShown()));
    ASSERT_TRUE(copyAt);
    EXPECT_EQ(copyAt->row, at->row + 1);
    // Lets the animation end before the second half looks up rows again.
    runUntilIdle();

    // A plain task: redrawn (checked), nothing inserted.
    auto plainAt = controller.tree()->indexPathForObjectID(1);
    auto* plain = dynamic_cast<TaskDetailCellS1*>(table.cellForRowAtIndexPath(*plainAt));
    ASSERT_NE(plain, nullptr);
    // Counted afresh, since the copy has added a row since rowsBefore.
    const int rows = table.numberOfRowsInSection(plainAt->section);
    plain->checkboxAction();
    EXPECT_FALSE(plain->checkboxButton()->animating());
    EXPECT_EQ(plain->checkboxButton()->buttonState(), 1);
    EXPECT_EQ(table.numberOfRowsInSection(plainAt->section), rows);
}

TEST_F(TaskListScreenTest, TheSubtaskListAddsSubtasksAndOpensTheSubtaskChoosers) {
    // For a subtask list the group is the parent task's pk, so a task added here gets parentid 1,
    // and the presets name row 1 as well.
    auto screen = open(list(PZListTypeSubtasks, 1));
    EXPECT_EQ(screen->quickAddField()->placeholder(), "Quick Add Subtask");
    screen->addTaskWithTitle("");   // nothing
    screen->addTaskWithTitle("sub one");
    auto rows = PlinkoraDB::sharedDB().findBySQL("SELECT pk FROM tasks WHERE parentid=1 AND title='sub one'");
    EXPECT_EQ(rows.size(), 1u);
    // Adding a task clears the field, ready for the next title.
    EXPECT_EQ(screen->quickAddField()->text(), "");
    EXPECT_EQ(screen->objectPresets().entryRowID(), 1);

    screen->sortButtonAction(screen->sortButton(2));
    ASSERT_NE(SortFieldSelection::lastPresented(), nullptr);
    EXPECT_TRUE(SortFieldSelection::lastPresented()->subtasks());
    EXPECT_EQ(SortFieldSelection::lastPresented()->rank(), 1);   // the second button: ranks count from 0
    screen->filterButtonAction();
    // The shared filter chooser records what it was last opened for: 2 from a subtask list, and 1
    // from the folder list further down.
    EXPECT_EQ(TaskFilterSelection::sharedObject().lastShown(), 2);

    auto folder = open(list(PZListTypeFolder, 1));
    EXPECT_EQ(folder->quickAddField()->placeholder(), "Quick Add Task");
    folder->filterButtonAction();
    EXPECT_EQ(TaskFilterSelection::sharedObject().lastShown(), 1);
    folder->addTaskWithTitle("top level");
    // A task added from a folder list takes that list's folder without being told.
    EXPECT_EQ(PlinkoraDB::sharedDB().findBySQL("SELECT pk FROM tasks WHERE folder=1 AND title='top level'").size(), 1u);
}

TEST_F(TaskListScreenTest, EditingTheQuickAddFieldCoversTheRestOfTheScreen) {
    auto screen = open(list(PZListTypeFolder, 1));
    auto& field = *screen->quickAddField();
    ASSERT_TRUE(field.becomeFirstResponder());
    // The four covers surround the field and leave it open. The first is the strip on its left,
    // over the full height, and the last starts at the field's bottom edge.
    ASSERT_EQ(screen->coverViews().size(), 4u);
    const platform::Rect f = field.frame();
    const platform::Rect container = screen->view()->bounds();
    EXPECT_EQ(screen->coverViews()[0]->frame(), platform::Rect(0, 0, f.x(), container.height()));
    EXPECT_EQ(screen->coverViews()[3]->frame().y(), f.y() + f.height());
    // A tap on a cover ends editing and takes the covers away.
    auto cover = screen->coverViews()[3];
    ASSERT_EQ(cover->gestureRecognizers().size(), 1u);
    // The tap point is the cover's own top left corner, converted out of the cover's coordinates.
    cover->gestureRecognizers().front()->recognize(cover->convertRect(cover->bounds(), nullptr).origin);
    EXPECT_TRUE(screen->coverViews().empty());
    EXPECT_FALSE(field.isEditing());
    // The test holds its own pointer to the cover, so it can still be asked for its superview
    // after the screen has let it go.
    EXPECT_EQ(cover->superview(), nullptr);
    runUntilIdle();
}

TEST_F(TaskListScreenTest, TheDefaultsStripShowsTheTextsAsTextAndLoadsNothingElse) {
    auto screen = open(list(PZListTypeFolder, 2));
    auto& web = *screen->defaultsWebView();
    // Folder 2's name must reach the page escaped, or it would be drawn as bold text and its tags
    // lost.
    EXPECT_NE(web.html().find("&lt;b&gt;x&lt;/b&gt;"), std::string::npos);
    EXPECT_EQ(web.html().find("<b>x</b>"), std::string::npos);
    // The accessibility label is plain text and not HTML, so here the name stays as it was typed.
    EXPECT_NE(screen->webViewContainer()->accessibilityLabel().find("<b>x</b>"), std::string::npos);
    // A refused link answers false, and the strip's page stays what it was.
    EXPECT_FALSE(web.followLink("https://example.com/"));
    EXPECT_EQ(web.html().find("example.com"), std::string::npos);
}

TEST_F(TaskListScreenTest, OneResortQuestionAtATime) {
    auto screen = open(list(PZListTypeAllTasks, 0));
    platform::Notification moved{PZLocationManagerDidUpdateNotification, nullptr,
                                 {{PZLocationManagerSignificantChangeKey, platform::Value(true)}}};
    // The second significant move arrives while the first question is still open, so it must not
    // add another alert.
    screen->locationDidChange(moved);
    screen->locationDidChange(moved);
    EXPECT_EQ(platform::AlertView::visibleAlerts().size(), 1u);
    auto question = screen->resortQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->title(), "Resort List");
    // Answered: forgotten; a small move asks nothing, the denied notification is ignored.
    ASSERT_TRUE(question->pressButtonWithTitle("Yes"));
    EXPECT_EQ(screen->resortQuestion(), nullptr);
    screen->locationDidChange({PZLocationManagerDidUpdateNotification, nullptr,
                               {{PZLocationManagerSignificantChangeKey, platform::Value(false)}}});
    screen->locationDidChange({PZLocationManagerUserDeniedAccessNotification, nullptr, {}});
    EXPECT_EQ(screen->resortQuestion(), nullptr);

    // A screen that goes while its question is open is forgotten by the question.
    screen->locationDidChange(moved);
    // From here on this local hides the fixture's open().
    auto open = screen->resortQuestion();
    ASSERT_NE(open, nullptr);
    // The test's pointer goes first and the factory's knowledge of the screen next. Only then can
    // the screen end and clear itself as the question's delegate.
    screen.reset();
    TodoListViewController::forgetScreens();
    EXPECT_EQ(open->delegate(), nullptr);
    // The alert outlives the screen, so the press has to cope with having no delegate.
    open->pressButtonWithTitle("Yes");   // nobody to tell
}

TEST_F(TaskListScreenTest, TheSortButtonsShowTheirFieldsDirections) {
    // The arguments are the sort field and its stored direction, and the result is the direction
    // the button shows. Folder keeps -1, field 8 turns -1 into 1, field 0 turns 1 into -1, and
    // field 19 shows -1 even for a stored 0.
    EXPECT_EQ(TodoListViewController::shownSortDirection(PZSortFolder, -1), -1);
    EXPECT_EQ(TodoListViewController::shownSortDirection(8, -1), 1);   // priority reversed
    EXPECT_EQ(TodoListViewController::shownSortDirection(0, 1), -1);
    EXPECT_EQ(TodoListViewController::shownSortDirection(19, 0), -1);

    auto screen = open(list(PZListTypeFolder, 1));
    // Takes the snapshot that sortOrFiltersChanged() compares with, so it has to come before any
    // change.
    screen->saveSortAndFilters();
    EXPECT_FALSE(screen->sortOrFiltersChanged());   // the filter lists read again compare equal
    // Flipping the preference makes a real change whatever its value was; setting a fixed value
    // might change nothing.
    PZPrefs::setShouldFilterNegative(!PZPrefs::shouldFilterNegative());
    EXPECT_TRUE(screen->sortOrFiltersChanged());
}

TEST_F(TaskListScreenTest, InAPopoverTheScreenSizesToItsTableAndAnnouncesTheEndOfEntry) {
    auto screen = open(list(PZListTypeFolder, 1));
    const platform::Size table = screen->objectListTree()->mainTable().bounds().size;
    const platform::Size size = screen->contentSizeForViewInPopover();
    EXPECT_EQ(size.width, table.width);
    // The popover is 60 points taller than the table, while the width is the table's own.
    EXPECT_EQ(size.height, table.height + 60);

    int announced = 0;
    const void* object = nullptr;
    // The null sender means notifications from any object are counted, so the sender is kept and
    // compared with the screen below.
    auto token = platform::NotificationCenter::defaultCenter().addObserver(
        NotificationUpdatedDataEntry, nullptr, [&](const platform::Notification& n) {
            ++announced;
            object = n.object;
        });
    auto popover = std::make_shared<platform::PopoverController>(screen);
    // Answering true lets the popover close, and the same call posts the notification, exactly
    // once.
    EXPECT_TRUE(screen->popoverControllerShouldDismissPopover(*popover));
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(object, screen.get());
    // The observer refers to locals of this test and must not outlive them.
    platform::NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(TaskListScreenTest, AfterARotationTheCoversAreLaidAgainAndMultiLineRowsMeasuredAgain) {
    // Set before the screen is made, so that its rows are measured for several lines from the
    // start.
    PZPrefs::setMultiline(true);
    insert("UPDATE tasks SET title = 'call the bank about the standing order for the flat, and ask "
           "about the fees on the savings account' WHERE pk = 1");
    auto item = list(PZListTypeFolder, 1);
    auto screen = std::dynamic_pointer_cast<TodoListViewController>(
        TodoListViewController::todoListViewControllerWithItemDescripter(item));
    ASSERT_NE(screen, nullptr);
    auto window = windowShowing(screen);
    auto& table = screen->objectListTree()->mainTable();
    // Asks the table again on each call, so the same lambda serves before and after the rotation.
    // A table without rows gives 0.
    auto tallestRow = [&table] {
        double tallest = 0;
        for (int section = 0; section < table.numberOfSections(); ++section)
            for (int row = 0; row < table.numberOfRowsInSection(section); ++row)
                tallest = std::max(tallest, table.heightOfRow({section, row}));
        return tallest;
    };
    const double portraitHeight = tallestRow();

    auto& field = *screen->quickAddField();
    ASSERT_TRUE(field.becomeFirstResponder());
    // A copy of the pointers keeps the old covers alive past the rotation, so they can be checked
    // for having left the view.
    const auto before = screen->coverViews();
    ASSERT_EQ(before.size(), 4u);
    ASSERT_TRUE(platform::Application::rotateTo(platform::InterfaceOrientation::LandscapeLeft));

    // New covers around the field, fitting the turned screen; the old ones are gone.
    const auto& after = screen->coverViews();
    ASSERT_EQ(after.size(), 4u);
    EXPECT_EQ(before[0]->superview(), nullptr);
    const platform::Rect container = screen->view()->bounds();
    EXPECT_EQ(after[0]->frame().height(), container.height());
    // The last cover fills what is left below the field: the container's height less the field's
    // bottom edge.
    EXPECT_EQ(after[3]->frame().height(), container.height() - (field.frame().y() + field.frame().height()));
    // The wider rows take a long title on fewer lines.
    EXPECT_LT(tallestRow(), portraitHeight);

    // Without covers up, a rotation puts none up.
    screen->resignQuickAddAsFirstResponder();
    ASSERT_TRUE(platform::Application::rotateTo(platform::InterfaceOrientation::Portrait));
    EXPECT_TRUE(screen->coverViews().empty());
    runUntilIdle();
}

TEST_F(TaskListScreenTest, ACoveredListShowsAStillPictureOfItselfUntilUncovered) {
    auto item = list(PZListTypeFolder, 1);
    // Not opened through open(): here the window brings the view up.
    auto screen = std::dynamic_pointer_cast<TodoListViewController>(
        TodoListViewController::todoListViewControllerWithItemDescripter(item));
    ASSERT_NE(screen, nullptr);
    auto window = windowShowing(screen);
    auto tree = screen->objectListTree();
    const auto& cover = tree->headerRepositioningCoverImageView();
    ASSERT_NE(cover, nullptr);
    EXPECT_TRUE(cover->isHidden());
    // The cover is a sibling of the list in the screen's view, with the same frame, so it can hide
    // the list without being part of it.
    EXPECT_EQ(cover->superview(), screen->view().get());
    EXPECT_EQ(cover->frame(), tree->view()->frame());
    // The rendering is text, so a row is on screen exactly when its title can be found in it.
    auto render = [&window] { return platform::ScreenRenderer::render(*window); };
    const std::string live = render();
    ASSERT_NE(live.find("alpha"), std::string::npos) << live;

    tree->coverTable();
    EXPECT_FALSE(cover->isHidden());
    ASSERT_NE(cover->image(), nullptr);
    const platform::Rect list = tree->view()->bounds();
    // The picture is drawn 100 points taller than the list's visible area.
    EXPECT_EQ(cover->image()->size(), (platform::Size{list.width(), list.height() + 100}));
    EXPECT_EQ(cover->image()->scale(), platform::Screen::scale());
    EXPECT_TRUE(tree->mainTable().showsVerticalScrollIndicator());   // hidden only while drawing
    // The picture must look just like the list it replaces, or covering would show as a jump.
    EXPECT_EQ(render(), live);

    // The rows change under the cover: the screen keeps the picture.
    auto task = Task::taskWithID(1);
    ASSERT_NE(task, nullptr);
    task->setTitle("omega");
    task->save(nullptr);
    insert("INSERT INTO tasks (pk, title, folder) VALUES (4, 'delta', 1)");
    // Rebuilds the rows under the picture, so what is rendered next is the cover and not a list
    // that has yet to change.
    tree->refreshList();
    const std::string covered = render();
    EXPECT_EQ(covered.find("omega"), std::string::npos) << covered;
    EXPECT_EQ(covered.find("delta"), std::string::npos) << covered;
    EXPECT_NE(covered.find("alpha"), std::string::npos) << covered;

    tree->uncoverTable();
    EXPECT_TRUE(cover->isHidden());
    // With the picture hidden, the live rows show both changes at once: the renamed task 1 and the
    // new task 4.
    const std::string uncovered = render();
    EXPECT_NE(uncovered.find("omega"), std::string::npos) << uncovered;
    EXPECT_NE(uncovered.find("delta"), std::string::npos) << uncovered;
    EXPECT_EQ(uncovered.find("alpha"), std::string::npos) << uncovered;

    // A rotation covers the list while the screen turns and uncovers it after.
    cover->setImage(nullptr);
    ASSERT_TRUE(platform::Application::rotateTo(platform::InterfaceOrientation::LandscapeLeft));
    EXPECT_NE(cover->image(), nullptr);
    EXPECT_TRUE(cover->isHidden());
    EXPECT_NE(render().find("omega"), std::string::npos);
    runUntilIdle();
}

TEST_F(TaskListScreenTest, OnATabletTheBackgroundReachesTwelvePointsAboveTheBottom) {
    EXPECT_EQ(open(list(PZListTypeFolder, 1))->ipadBackgroundView(), nullptr);   // a phone has none
    // Drops the phone's screen before the device kind changes.
    TodoListViewController::forgetScreens();
    // Has to come before the screen is made, since whether there is a background view depends on
    // the device kind.
    platform::Device::setKind(platform::DeviceKind::Tablet);
    auto screen = open(list(PZListTypeFolder, 2));
    ASSERT_NE(screen->ipadBackgroundView(), nullptr);
    const platform::Rect background = screen->ipadBackgroundView()->frame();
    // The background's bottom edge is its y plus its height, and that sum must fall 12 points
    // short of the view's height.
    EXPECT_EQ(background.y() + background.height(), screen->view()->bounds().height() - 12);
    EXPECT_EQ(screen->ipadBackgroundView()->superview(), screen->view().get());
}

TEST_F(TaskListScreenTest, TheListOpensWithTheSearchBarScrolledAwayAndItsFirstRowInSight) {
    auto screen = open(list(PZListTypeFolder, 1));
    auto& table = screen->objectListTree()->mainTable();
    ASSERT_NE(table.tableHeaderView(), nullptr);
    // An offset equal to the header's height puts the search bar just above the visible area, with
    // the first row at the top.
    EXPECT_EQ(table.contentOffset().y, table.tableHeaderView()->frame().height());
    const auto visible = table.indexPathsForVisibleRows();
    ASSERT_FALSE(visible.empty());
    EXPECT_EQ(visible.front(), (platform::IndexPath{0, 0}));
}

}  // namespace
