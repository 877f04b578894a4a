// The group list screen in the running application's stacks on a seeded
// database: its title, identifier and help hint by grouping (the hint gone
// once shown twice), the goals' level headers, the rows opening task lists or
// page lists, the right button by side, the quick-add sheet adding a task or
// a page (a page handed to the page sync once and opened, never taken for a
// task; a cancel only closes), a saved stack reopened above it, and the
// screen reached from the homes' section disclosures in the terminal.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "navigation/PZUserHelpManager.hpp"
#include "lists/FieldNames.hpp"
#include "platform/Driver.hpp"
#include "platform/ScreenRenderer.hpp"
#include "screens/editing/QuickAddNotebookPage.hpp"
#include "screens/editing/QuickAddTask.hpp"
#include "screens/editing/TaskDetailsViewControllerS1.hpp"
#include "screens/notebook_settings/NotebookPageDetailControllerS1.hpp"
#include "screens/tasklists/TaskListNotifications.hpp"
#include "shell/UserObjects.hpp"
#include "store/Context.hpp"
#include "store/Folder.hpp"
#include "store/Goal.hpp"
#include "store/Location.hpp"
#include "store/Notebook.hpp"
#include "store/Tag.hpp"
#include "sync/SyncBarController.hpp"
#include "tests/app/CoordinatorFixture.hpp"
#include "ui/GroupCellS1.hpp"
#include "ui/PZStyle.hpp"

namespace {

using platform::Driver;

// Runs the group list inside the whole application shell on a small seeded database, with helpers
// that push a screen, drive it through the terminal commands and prepare a saved stack.
class GroupListTest : public CoordinatorFixture {
protected:
    void SetUp() override {
        CoordinatorFixture::SetUp();
        // The tests rely on these ids and names: folder 1 "Work" and folder 2 "Home", one goal on
        // each level from 0 to 2, the tag "garden" on the first task only, and one page, "Plans",
        // in folder 1.
        installTemplate(
            "INSERT INTO folders (pk, name) VALUES (1, 'Work'), (2, 'Home');"
            "INSERT INTO contexts (pk, name) VALUES (1, 'Office');"
            "INSERT INTO goals (pk, name, level) VALUES (1, 'Retire', 0), (2, 'Learn Welsh', 1), (3, 'Paint', 2);"
            "INSERT INTO tasks (pk, title, folder, tag) VALUES (1, 'alpha', 1, 'garden'), (2, 'beta', 0, '');"
            "INSERT INTO notebook (pk, name, folder) VALUES (1, 'Plans', 1);");
        PZPrefs::registerDefaults();
        // Comes after registerDefaults(), so each test starts with single-line titles whatever the
        // registered default is.
        PZPrefs::setMultiline(false);
        // Hints vanish after two showings, so counts left by an earlier test would change what the
        // footers show here.
        PZUserHelpManager::sharedUserHelpManager().resetHelpCounts();
        // Tags live as text in the tasks table, which has just been replaced, so the index over
        // them is reset as well.
        Tag::resetIndex();
        SyncBarController::sharedController().reset();
        appState().clearRestore();
    }
    // Undoes what a test may leave behind, even one stopped by a failed ASSERT: an open sheet is
    // dismissed while its stack still exists, the sync flag is lowered, and the window is let go
    // before the base takes the shell down.
    void TearDown() override {
        for (auto* stack : {tasks_.get(), notebook_.get()})
            if (stack && stack->modalViewController()) stack->dismissModalViewControllerAnimated(false);
        SyncBarController::sharedController().setSyncInProgress(false);
        SyncBarController::sharedController().reset();
        window_.reset();
        CoordinatorFixture::TearDown();
    }

    // The home section item of a list type, as the homes build it.
    static PZItemDescriptor sectionItem(std::int32_t listType) {
        // The notebook flag in the list type decides which side builds the item. The same flag
        // picks the stack and the tab in open().
        return (listType & PZListTypeNotebookFlag) ? FieldNames::listItemForNotebookPageType(listType, true)
                                                   : FieldNames::listItemForTaskType(listType, true);
    }
    // The group list of a list type pushed on its side's stack and shown.
    std::shared_ptr<GroupListControllerS1> open(std::int32_t listType) {
        auto item = sectionItem(listType);
        // Screens are kept by list type, so a second open() of the same type can return the same
        // object. A test that wants a new one calls forgetScreens() first.
        auto screen = GroupListControllerS1::groupListControllerWithItemDescriptor(item);
        auto& stack = (listType & PZListTypeNotebookFlag) ? notebook_ : tasks_;
        // The tab is selected before the push: index 1 is the notebook side, 0 the task side. The
        // driver and the renderer work on what is visible, so the right stack has to be in front.
        tabs_->setSelectedIndex((listType & PZListTypeNotebookFlag) ? 1 : 0);
        stack->pushViewController(screen, false);
        runUntilIdle();
        return screen;
    }
    static std::string screen() { return platform::ScreenRenderer::renderKeyWindow(); }
    static void run(const std::string& command) {
        // ASSERT works here since the function returns nothing, but it leaves this helper only.
        // After a failed command the test itself carries on, so the check that follows must cope
        // with the wrong screen.
        auto result = Driver::run(command);
        ASSERT_TRUE(result.ok) << command << ": " << result.message << "\n" << screen();
    }
    static std::vector<std::string> titles(const PZTableDataGroup& group) {
        std::vector<std::string> out;
        for (const auto& row : group.rows()) out.push_back(row->title());
        return out;
    }
    // A saved stack: the tasks home, the group list page, then `above`; restoring.
    static void saveStack(std::int32_t listType, const StateItem& above) {
        // With this start page the saved stack is followed on the next start. With a fixed page
        // such as "TasksHome" it is not, as the end of the saved list test shows.
        PZPrefs::setStartPageName("WhereverIWas");
        appState().clearRestore();
        UserObjects::setObjectArray(
            std::vector<StateItem>{AppState::stateItemWithType(StateItem::TasksHome), AppState::pageForListType(listType), above},
            AppState::kRestoreStateKey);
        // Has to follow the storing of the array, as it starts the restore from what is stored.
        appState().resetRestore();
        // The two lower items belong to screens that are already open in the test, so they are
        // taken off here. What remains is `above`, the item the group list has to handle when it
        // appears.
        appState().popNextRestoreState();   // the home's
        appState().popNextRestoreState();   // the group list's own
    }
    std::int32_t newestPage() {
        // The highest key is the page added last, so this must be read after the sheet has saved
        // and before another page is made.
        auto rows = db_->findBySQL("SELECT max(pk) AS pk FROM notebook");
        return static_cast<std::int32_t>(rows[0]["pk"].integerValue());
    }
};

TEST_F(GroupListTest, TitleIdentifierAndHelpHintByGroupingTheHintGoneOnceShownTwice) {
    launch(false);
    struct Case {
        std::int32_t listType;
        const char* title;
        const char* identifier;
        long hintKey;   // -1: none
        const char* hint;
    };
    // The folder lists of both sides share the hint key 0, its text and the identifier "Folders".
    // Groupings the user can't edit in the settings, such as due date or status, have no
    // identifier and no hint.
    const Case cases[] = {
        {PZListTypeFolder, "Folder", "Folders", 0, "Please visit the settings\nsection to add or edit folders."},
        {PZListTypeContext, "Context", "Contexts", 1, "Please visit the settings\nsection to add or edit contexts."},
        {PZListTypeGoal, "Goal", "Goals", 2, "Please visit the settings\nsection to add or edit goals."},
        {PZListTypeLocation, "Location", "Locations", 3, "Please visit the settings\nsection to add or edit locations."},
        {PZListTypeSavedSearch, "Search", "SavedSearch", 4, "Please visit Plinkora to create and edit saved searches."},
        {PZListTypeNotebookFolder, "Folder", "Folders", 0, "Please visit the settings\nsection to add or edit folders."},
        {PZListTypeRecentNotes, "Recent", "", -1, ""},
        {PZListTypeDueDate, "Due Date", "", -1, ""},
        {PZListTypeStatus, "Status", "", -1, ""},
    };
    auto& help = PZUserHelpManager::sharedUserHelpManager();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listType);
        // Each case starts from zero, since the counts raised by the folder case would otherwise
        // hide the hint of the notebook folders, which use the same key.
        help.resetHelpCounts();
        auto list = open(c.listType);
        // The low 12 bits leave the field type without the notebook flag, which is why a notebook
        // folder list is titled "Folder" like its task counterpart.
        EXPECT_EQ(list->title(), FieldNames::sharedFieldNames().singularNameForFieldType(c.listType & 0xFFF));
        // For saved searches the title is compared with FieldNames alone, not with the literal in
        // the table.
        if (c.listType != PZListTypeSavedSearch) {
            EXPECT_EQ(list->title(), c.title);
        }
        EXPECT_EQ(list->identifier(), c.identifier);
        EXPECT_EQ(list->tableFooterText(), c.hint);
        EXPECT_EQ(list->tableFooterLabel()->text(), c.hint);
        EXPECT_EQ(list->controllerState()->pageName(), AppState::pageNameForType(c.listType));
        if (c.hintKey >= 0) {
            // Shown once: still there; twice: gone, from the next appearance on and from new screens.
            help.incrementHelpCountForKey(c.hintKey);
            tasks_->popToRootViewControllerAnimated(false);
            notebook_->popToRootViewControllerAnimated(false);
            runUntilIdle();
            EXPECT_EQ(open(c.listType)->tableFooterText(), c.hint);
            // With the count at 2 the hint must go. First the screen that already exists is shown
            // again and has to empty both the footer text and its label.
            help.incrementHelpCountForKey(c.hintKey);
            tasks_->popToRootViewControllerAnimated(false);
            notebook_->popToRootViewControllerAnimated(false);
            runUntilIdle();
            EXPECT_EQ(open(c.listType), list) << "the screen is kept for its list type";
            EXPECT_EQ(list->tableFooterText(), "");
            EXPECT_EQ(list->tableFooterLabel()->text(), "");
            // Now a new screen is wanted. The test's own reference and the stacks let go of the
            // old one, then forgetScreens() drops it from the kept screens, so the next open() has
            // to build another.
            list.reset();
            tasks_->popToRootViewControllerAnimated(false);
            notebook_->popToRootViewControllerAnimated(false);
            runUntilIdle();
            GroupListControllerS1::forgetScreens();
            EXPECT_EQ(open(c.listType)->tableFooterText(), "");
        }
        tasks_->popToRootViewControllerAnimated(false);
        notebook_->popToRootViewControllerAnimated(false);
        runUntilIdle();
        GroupListControllerS1::forgetScreens();
    }
}

TEST_F(GroupListTest, GoalsHeadTheirFirstThreeGroupsByLevelAndEveryRowDisclosesItsList) {
    launch(false);
    // Asks for the groups directly, without a screen, as the headers and rows depend on the
    // section item alone.
    auto goals = GroupListControllerS1::groupListForItemDescriptor(sectionItem(PZListTypeGoal));
    ASSERT_EQ(goals.size(), 4u);   // three levels, then Any and No Goal
    EXPECT_EQ(goals[0]->headerText(), "Lifelong Goals");
    EXPECT_EQ(goals[1]->headerText(), "Long-term Goals");
    EXPECT_EQ(goals[2]->headerText(), "Short-term Goals");
    EXPECT_EQ(goals[3]->headerText(), "");
    // The middle group holds the one seeded goal of level 1, and the last, unheaded group holds
    // the two rows that stand for no single goal.
    EXPECT_EQ(titles(*goals[1]), std::vector<std::string>{"Learn Welsh"});
    EXPECT_EQ(titles(*goals[3]), (std::vector<std::string>{"Any Goal", "No Goal"}));
    // No other grouping is headed.
    for (const auto& group : GroupListControllerS1::groupListForItemDescriptor(sectionItem(PZListTypeFolder)))
        EXPECT_EQ(group->headerText(), "");

    // Set before the groups are built, because each row takes over the setting when it is made.
    PZPrefs::setMultiline(true);
    for (std::int32_t listType : {PZListTypeGoal, PZListTypeFolder, PZListTypeNotebookFolder, PZListTypeRecentNotes})
        for (const auto& group : GroupListControllerS1::groupListForItemDescriptor(sectionItem(listType)))
            for (const auto& row : group->rows()) {
                EXPECT_TRUE(row->isDisclosureCell());
                EXPECT_TRUE(row->isMultilineTitle());
                EXPECT_EQ(row->cellNIBName(), "GroupTableCellS1");
                ASSERT_TRUE(row->itemDescriptor());
                // The raw type keeps the notebook flag, so a row of the notebook folders still
                // knows its side and will open a page list, not a task list.
                EXPECT_EQ(row->itemDescriptor()->displayListTypeRaw(), listType);
            }
    // The theme change re-reads the multi-line setting into the screen.
    auto list = open(PZListTypeFolder);
    PZPrefs::setMultiline(false);
    platform::NotificationCenter::defaultCenter().post(PZStyleChangedNotification, nullptr);
    EXPECT_FALSE(list->allowsCellTitleResizing());
    EXPECT_FALSE(list->groups()[0]->rows()[0]->isMultilineTitle());
}

TEST_F(GroupListTest, RowsOpenTaskListsOrForNotebookFoldersPageListsAndKeepTheirScreens) {
    launch(false);
    auto folders = open(PZListTypeFolder);
    EXPECT_EQ(folders->navigationItem().rightBarButtonItem()->title(), "Add Task");
    run("tap Work");
    auto* tasks = dynamic_cast<TodoListViewController*>(tasks_->topViewController());
    ASSERT_NE(tasks, nullptr);
    EXPECT_EQ(tasks->title(), "Work");
    // Holding the pointer keeps the popped screen alive, so the comparison below can't succeed by
    // chance with a new screen at the same address.
    auto shown = tasks_->viewControllers().back();
    run("back");
    run("tap Work");
    // Compares the controllers themselves, not their titles: the second tap must push the very
    // object that was popped before.
    EXPECT_EQ(tasks_->viewControllers().back(), shown) << "opened again, the list's screen is reused";
    run("back");
    // The first step back leaves the page's task list, the second leaves the group list, so the
    // stack is at its home again.
    run("back");

    auto notebookFolders = open(PZListTypeNotebookFolder);
    EXPECT_EQ(notebookFolders->navigationItem().rightBarButtonItem()->title(), "Add Note");
    run("tap Work");
    auto* pages = dynamic_cast<NotebookListViewControllerS1*>(notebook_->topViewController());
    ASSERT_NE(pages, nullptr);
    // The page list gets the type with its notebook flag and the folder's id, 1 for "Work". The
    // seeded page "Plans" on the screen confirms that the id reached the query.
    EXPECT_EQ(pages->descripter().displayListTypeRaw(), PZListTypeNotebookFolder);
    EXPECT_EQ(pages->descripter().groupID(), 1);
    EXPECT_NE(screen().find("Plans"), std::string::npos) << screen();
    run("back");
    auto recent = open(PZListTypeRecentNotes);
    EXPECT_EQ(recent->navigationItem().rightBarButtonItem()->title(), "Add Note");
    run("tap Modified");
    pages = dynamic_cast<NotebookListViewControllerS1*>(notebook_->topViewController());
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->descripter().displayListTypeRaw(), PZListTypeRecentNotes);
    // The rows of the recent notes stand for kinds of change, not for records: "Modified" is 2,
    // and the saved list test reopens 1 as "Added Notes".
    EXPECT_EQ(pages->descripter().groupID(), 2);
}

TEST_F(GroupListTest, AddNoteSyncsThePageOnceAsAPageAndOpensItsDetailOnBothDevices) {
    PZPrefs::setLoginUserid("u1");
    // With a login but without syncing on each edit, a saved page goes into a queue that can be
    // read afterwards.
    PZPrefs::setSyncOnEditType(false);
    auto& bar = SyncBarController::sharedController();
    bar.setSyncInProgress(true);   // requests wait in their queues
    for (bool tablet : {false, true}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        // The shell of the previous pass is dropped before the other device's shell is launched,
        // so no stack of the phone is still around on the tablet.
        forgetShell();
        launch(tablet);
        auto list = open(PZListTypeNotebookFolder);
        list->navigationItem().rightBarButtonItem()->press();
        runUntilIdle();
        auto sheet = std::dynamic_pointer_cast<QuickAddNotebookPage>(list->quickAddController());
        ASSERT_NE(sheet, nullptr);
        ASSERT_NE(sheet->presentingViewController(), nullptr);
        if (tablet) {
            EXPECT_EQ(sheet->modalPresentationStyle(), platform::ModalPresentationStyle::FormSheet);
        }
        // Cancel: only dismissed; nothing synced or opened.
        const auto screens = notebook_->viewControllers().size();
        sheet->cancelButton()->press();
        runUntilIdle();
        EXPECT_EQ(sheet->presentingViewController(), nullptr);
        EXPECT_EQ(notebook_->viewControllers().size(), screens);
        EXPECT_TRUE(bar.notesToSync().empty());

        // "Edit Details..." reports the page with list type 0; the Add button
        // reports it so too: either way the page is synced once and opened.
        for (bool details : {true, false}) {
            list->navigationItem().rightBarButtonItem()->press();
            runUntilIdle();
            // The sheet is fetched again after each press, as the earlier pointer may refer to the
            // sheet that was closed.
            sheet = std::dynamic_pointer_cast<QuickAddNotebookPage>(list->quickAddController());
            ASSERT_NE(sheet, nullptr);
            sheet->titleTextController()->textView()->typeText(details ? "Seeds" : "Bulbs");
            (details ? sheet->editButton() : sheet->saveButton())->press();
            runUntilIdle();
            EXPECT_EQ(sheet->presentingViewController(), nullptr);
            const std::int32_t page = newestPage();
            EXPECT_EQ(column("name", static_cast<std::uint32_t>(page), "notebook"), details ? "Seeds" : "Bulbs");
            // The queue may still hold the page of the round before, so the new page's id is
            // counted and not the length of the queue. Exactly 1 rules out both a missed and a
            // doubled request.
            const auto queued = bar.notesToSync();
            EXPECT_EQ(std::count(queued.begin(), queued.end(), page), 1);
            // Page ids and task ids are plain numbers of the same kind, so a page passed on as a
            // task would turn up in this other queue.
            EXPECT_TRUE(bar.toSync().empty()) << "no task synced";
            // The tablet shows the page in the notebook's detail pane, the phone pushes it on the
            // notebook stack.
            auto* detail = dynamic_cast<NotebookPageDetailControllerS1*>(
                tablet ? masterNotebook_->currentDetailViewController() : notebook_->topViewController());
            ASSERT_NE(detail, nullptr);
            EXPECT_EQ(detail->pageID(), static_cast<std::uint32_t>(page));
            // On the phone the detail covers the group list. It is popped so that the list's
            // button can be pressed again in the next round.
            if (!tablet) notebook_->popViewControllerAnimated(false);
            runUntilIdle();
        }
        // The counterpart to the empty task queue: no task details were opened for the page's
        // number on the task side.
        EXPECT_EQ(dynamic_cast<TaskDetailsViewControllerS1*>(tasks_->topViewController()), nullptr);
        // Clears the queue for the next device, then raises the flag again so that requests keep
        // waiting there too.
        bar.reset();
        bar.setSyncInProgress(true);
    }
}

TEST_F(GroupListTest, AddTaskBehavesAsOnTheTasksHome) {
    PZPrefs::setLoginUserid("u1");
    PZPrefs::setSyncOnEditType(false);
    auto& bar = SyncBarController::sharedController();
    // As in the page test, a sync that seems to be running keeps the requests in the queue, where
    // they can be read.
    bar.setSyncInProgress(true);
    launch(false);
    auto list = open(PZListTypeContext);
    list->navigationItem().rightBarButtonItem()->press();
    runUntilIdle();
    auto sheet = std::dynamic_pointer_cast<QuickAddTask>(list->quickAddController());
    ASSERT_NE(sheet, nullptr);
    sheet->titleTextController()->textView()->typeText("gamma");
    sheet->saveButton()->press();   // 999: synced only
    runUntilIdle();
    EXPECT_EQ(sheet->presentingViewController(), nullptr);
    auto rows = db_->findBySQL("SELECT pk FROM tasks WHERE title = 'gamma'");
    ASSERT_EQ(rows.size(), 1u);
    const auto gamma = static_cast<std::int32_t>(rows[0]["pk"].integerValue());
    // The whole queue is compared, so the new task must be in it once and nothing else may be.
    EXPECT_EQ(bar.toSync(), std::vector<std::int32_t>{gamma});
    EXPECT_TRUE(bar.notesToSync().empty());
    // Saving with the Add button leaves the user on the list. The Edit button, tried next, goes on
    // to the details.
    EXPECT_EQ(tasks_->topViewController(), list.get());

    list->navigationItem().rightBarButtonItem()->press();
    runUntilIdle();
    sheet = std::dynamic_pointer_cast<QuickAddTask>(list->quickAddController());
    ASSERT_NE(sheet, nullptr);
    sheet->titleTextController()->textView()->typeText("delta");
    sheet->editButton()->press();   // opened in its details
    runUntilIdle();
    EXPECT_EQ(sheet->presentingViewController(), nullptr);
    auto* details = dynamic_cast<TaskDetailsViewControllerS1*>(tasks_->topViewController());
    // The details screen now lies on the task stack, so this way of closing the sheet both saves
    // and opens.
    ASSERT_NE(details, nullptr);
}

TEST_F(GroupListTest, ASavedListReopensAboveItATagGoneAsTheNoTagList) {
    launch(false);
    struct Case {
        const char* name;
        std::int32_t groupList;   // the list type of the group list page
        StateItem above;
        std::int32_t listType, groupID;   // 0, 0: nothing opened
        const char* title;
        const char* savedTitle = nullptr;   // what the list saves again, when not its title
    };
    // Group ids below zero are special: -1 is the "Any" list, which reopens like a folder, whereas
    // -2 names no list and must open nothing.
    StateItem belowAny = AppState::groupListWithType(PZListTypeFolder, -2);
    // The tag's id is looked up while this table is built. The ASSERT after it makes sure the tag
    // was found, since an id of 0 stands for the "No Tag" list. The place has no row in the seeded
    // data, so its title has to come from the saved item.
    const Case cases[] = {
        {"folder", PZListTypeFolder, AppState::groupListWithType(PZListTypeFolder, 2), PZListTypeFolder, 2, "Home"},
        {"any folder", PZListTypeFolder, AppState::groupListWithType(PZListTypeFolder, -1), PZListTypeFolder, -1,
         "Any Folder"},
        {"below the any list", PZListTypeFolder, belowAny, 0, 0, nullptr},
        {"tag", PZListTypeTag, AppState::tagGroupWithTitle("garden"), PZListTypeTag, Tag::findIDOfTagWithTitle("garden"),
         "garden"},
        // Shown as the "No Tag" list, saved as before: the tag's list opens
        // again once the tag is back.
        {"tag gone", PZListTypeTag, AppState::tagGroupWithTitle("roses"), PZListTypeTag, 0, "No Tag", "roses"},
        {"place", PZListTypeLocation, AppState::locationForMapType(0, 7, "Shed"), PZListTypeLocation, 7, "Shed"},
        {"notebook folder", PZListTypeNotebookFolder, AppState::notebookFolderListWithID(1), PZListTypeNotebookFolder,
         1, "Work"},
        {"recent notes", PZListTypeRecentNotes, AppState::groupListWithType(PZListTypeRecentNotes, 1),
         PZListTypeRecentNotes, 1, "Added Notes"},
    };
    ASSERT_GT(Tag::findIDOfTagWithTitle("garden"), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened before the stack is saved, so that the first appearance finds nothing to restore.
        // The appearance that matters is the one called by hand below.
        auto list = open(c.groupList);
        auto& stack = (c.groupList & PZListTypeNotebookFlag) ? notebook_ : tasks_;
        saveStack(c.groupList, c.above);
        ASSERT_TRUE(appState().restoring());
        list->viewDidAppear(false);
        runUntilIdle();
        // The item must be used up even when nothing opens, as in the case of -2. Otherwise the
        // next screen to appear would take it for its own.
        EXPECT_TRUE(appState().restoreStack().empty());
        // Pushes made while restoring are not animated, so the end of the restore has to turn
        // animation on again.
        EXPECT_TRUE(appState().shouldAnimateControllerPushes());
        auto* top = stack->topViewController();
        // A null title marks the case in which the group list itself must still be on top.
        if (!c.title) {
            EXPECT_EQ(top, list.get()) << "nothing opened";
        } else if (c.listType & PZListTypeNotebookFlag) {
            auto* pages = dynamic_cast<NotebookListViewControllerS1*>(top);
            ASSERT_NE(pages, nullptr);
            EXPECT_EQ(pages->descripter().displayListTypeRaw(), c.listType);
            EXPECT_EQ(pages->descripter().groupID(), c.groupID);
            EXPECT_EQ(pages->title(), c.title);
        } else {
            auto* tasks = dynamic_cast<TodoListViewController*>(top);
            ASSERT_NE(tasks, nullptr);
            ASSERT_TRUE(tasks->controllerState());
            // Tag lists are saved by title and the others by id and type. For the tag that is gone
            // the two titles differ: the screen says "No Tag" while its state still says "roses".
            if (c.listType == PZListTypeTag) {
                EXPECT_EQ(tasks->controllerState()->title(), c.savedTitle ? c.savedTitle : c.title);
            } else {
                EXPECT_EQ(tasks->controllerState()->rowid(), c.groupID);
                EXPECT_EQ(tasks->controllerState()->displayType(), c.listType);
            }
            EXPECT_EQ(tasks->title(), c.title);
        }
        // Leaves just the home on the stack for the next case.
        stack->popToRootViewControllerAnimated(false);
        runUntilIdle();
    }
    // Not restoring where the user was: the saved item is taken, nothing opens.
    auto list = open(PZListTypeFolder);
    saveStack(PZListTypeFolder, AppState::groupListWithType(PZListTypeFolder, 2));
    // Set after saveStack(), which itself stores "WhereverIWas" and would overwrite it.
    PZPrefs::setStartPageName("TasksHome");
    list->viewDidAppear(false);
    runUntilIdle();
    EXPECT_EQ(tasks_->topViewController(), list.get());
}

// A group renamed while its list is shown: the list, sorted by name, reads
// again on the settings change, and every row, the moved one too, shows its
// group's name as saved.
TEST_F(GroupListTest, ARowMovedByItsGroupsRenameShowsTheNameAsSaved) {
    launch(false);
    struct Case {
        const char* what;
        std::int32_t listType;
        // Makes a record of the case's class and returns it as a Group, so the loop can save,
        // rename and destroy all kinds alike.
        std::function<std::shared_ptr<Group>(const std::string&)> make;
    };
    // A goal needs a level to be placed under a header. Both goals get level 0 and so end up in
    // the same group, where their order can be compared.
    auto goal = [](const std::string& name) {
        auto record = Goal::groupWithName(name);
        record->setLevel(0);
        record->save();
        return std::static_pointer_cast<Group>(record);
    };
    const Case cases[] = {
        {"folders", PZListTypeFolder, [](const std::string& n) { return std::static_pointer_cast<Group>(Folder::groupWithName(n)); }},
        {"notebook folders", PZListTypeNotebookFolder,
         [](const std::string& n) { return std::static_pointer_cast<Group>(Folder::groupWithName(n)); }},
        {"contexts", PZListTypeContext, [](const std::string& n) { return std::static_pointer_cast<Group>(Context::groupWithName(n)); }},
        {"goals", PZListTypeGoal, goal},
        {"locations", PZListTypeLocation,
         [](const std::string& n) { return std::static_pointer_cast<Group>(Location::groupWithName(n)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto bravo = c.make("Bravo " + std::string(c.what));
        auto charlie = c.make("Charlie " + std::string(c.what));
        // save() answers 0xFFFFFFFF when it fails. Without this check a failed save would show up
        // later as a row missing from the list.
        for (const auto& group : {bravo, charlie}) ASSERT_NE(group->save(), 0xFFFFFFFFu);
        auto list = open(c.listType);
        const std::string before = screen();
        // If "Bravo" were missing, find() would give the largest possible position and the
        // comparison would fail too, so this covers presence as well as order.
        ASSERT_LT(before.find("Bravo"), before.find("Charlie")) << before;

        // The new name sorts after "Charlie", so the row must change places as well as its text. A
        // list that merely redrew the old row would pass a check of the name but not one of the
        // order.
        bravo->setName("Zulu " + std::string(c.what));
        bravo->save();
        // Each kind of group has its own notification. The two folder lists share one, because
        // they show the same folders, and locations are what is left at the end of the chain.
        const char* changed = (c.listType == PZListTypeNotebookFolder || c.listType == PZListTypeFolder)
                                  ? NotificationFolderSettingsChanged
                              : c.listType == PZListTypeContext ? NotificationContextSettingsChanged
                              : c.listType == PZListTypeGoal    ? NotificationGoalSettingsChanged
                                                                : NotificationLocationSettingsChanged;
        platform::NotificationCenter::defaultCenter().post(changed, nullptr);
        runUntilIdle();
        const std::string after = screen();
        EXPECT_EQ(after.find("Bravo"), std::string::npos) << after;
        // The "] " in front ties the match to the start of a row's title in the rendered text. The
        // second position is that of the row that did not move.
        const auto zulu = after.find("] Zulu " + std::string(c.what)), charlieAt = after.find("] Charlie " + std::string(c.what));
        ASSERT_NE(zulu, std::string::npos) << after;
        EXPECT_LT(charlieAt, zulu) << after;
        // Each row shown reads its group's name as the list has it.
        auto& table = *list->table();
        for (int section = 0; section < table.numberOfSections(); ++section)
            for (int row = 0; row < table.numberOfRowsInSection(section); ++row)
                if (auto* cell = dynamic_cast<GroupCellS1*>(table.cellForRowAtIndexPath({section, row}))) {
                    const auto data = list->pzRowForIndexPath({section, row});
                    ASSERT_TRUE(data) << section << "." << row;
                    EXPECT_EQ(cell->title(), data->title()) << section << "." << row;
                    // rfind() with position 0 tests for a prefix: the spoken label must begin with
                    // the name followed by a comma, so it was renewed together with the title.
                    EXPECT_EQ(cell->accessibilityLabel().rfind(data->title() + ", ", 0), 0u) << cell->accessibilityLabel();
                }
        (c.listType & PZListTypeNotebookFlag ? notebook_ : tasks_)->popToRootViewControllerAnimated(false);
        runUntilIdle();
        // The records are removed after the screen is gone, so the next case does not find them;
        // both folder cases read the same table.
        bravo->destroy();
        charlie->destroy();
    }
}

TEST_F(GroupListTest, EachHomesSectionDisclosureOpensItsGroupListInTheTerminal) {
    for (bool tablet : {false, true}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        forgetShell();
        launch(tablet);
        // Names the disclosure by the section title and its label, as a user of the terminal
        // would, in place of pushing the screen with open().
        run("tap Folder Show All");
        auto* folders = dynamic_cast<GroupListControllerS1*>(tasks_->topViewController());
        ASSERT_NE(folders, nullptr);
        EXPECT_EQ(folders->itemDescriptor().displayListTypeRaw(), PZListTypeFolder);
        std::string shown = screen();
        EXPECT_NE(shown.find("Folder"), std::string::npos) << shown;
        EXPECT_NE(shown.find("[Add Task]"), std::string::npos) << shown;
        for (const char* row : {"Home", "Work", "Any Folder", "No Folder"}) {
            const auto at = shown.find(std::string("] ") + row);
            // The bracket before the name keeps the search from matching the same word elsewhere
            // on the screen, such as in a title.
            ASSERT_NE(at, std::string::npos) << row << "\n" << shown;
            const auto end = shown.find('\n', at);
            // The text from the name to the end of its line must hold the disclosure mark next to
            // the border, so a mark on another row does not count.
            EXPECT_NE(shown.substr(at, end - at).find(" > |"), std::string::npos) << shown.substr(at, end - at);
        }
        run("tap Work");
        EXPECT_NE(dynamic_cast<TodoListViewController*>(tasks_->topViewController()), nullptr);
        run("back");
        run("back");
        // After two steps back, from the task list and from the group list, only the home is left,
        // on the tablet as on the phone.
        EXPECT_EQ(tasks_->viewControllers().size(), 1u);

        // The driver counts tabs from 1, so this is the notebook, which has index 1 in the tab
        // controller.
        run("tab 2");
        run("tap Folder Show All");
        auto* notebookFolders = dynamic_cast<GroupListControllerS1*>(notebook_->topViewController());
        ASSERT_NE(notebookFolders, nullptr);
        // The section has the same title on both homes; the list type shows that this one is the
        // notebook's list, and its rows lead to page lists.
        EXPECT_EQ(notebookFolders->itemDescriptor().displayListTypeRaw(), PZListTypeNotebookFolder);
        EXPECT_NE(screen().find("[Add Note]"), std::string::npos) << screen();
        run("tap Work");
        EXPECT_NE(dynamic_cast<NotebookListViewControllerS1*>(notebook_->topViewController()), nullptr);
        run("back");
        run("back");
        run("tab 1");
    }
}

}  // namespace
