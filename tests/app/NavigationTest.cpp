// The coordinator's navigation on phone and tablet: tabs, pages by name, the
// start page and the replay of a saved stack, tasks waiting to be shown, and
// the location lists.

#include <gtest/gtest.h>

#include <functional>

#include "tests/navigation/DescribedScreen.hpp"

#include "tests/app/CoordinatorFixture.hpp"

#include "app/DualViewController.hpp"
#include "lists/ListItemNotifications.hpp"
#include "platform/AlertView.hpp"
#include "screens/editing/EditLocationController.hpp"
#include "screens/editing/TaskDetailsViewControllerS1.hpp"
#include "screens/notebook_settings/NotebookPageDetailControllerS1.hpp"
#include "store/Tag.hpp"
#include "sync/SyncBarController.hpp"

namespace {

using Screens = std::vector<std::shared_ptr<platform::ViewController>>;

// Each test drives the coordinator against the tab and navigation stacks the fixture builds, then
// reads those stacks back. What a home screen should replay as it appears has to be saved before
// launch(). Where a test calls restore() or startupRestoreCold() itself, the stack may be saved
// after launch instead. Tests that run for phone and tablet in one body call forgetShell() before
// launch(), so that the second pass does not see the first one's screens.
class NavigationTest : public CoordinatorFixture {
protected:
    // The cast gives null for a top screen of another type, so callers assert on the result before
    // they use it. The pointer does not own the screen: it is good only while the stack or another
    // holder keeps it.
    template <class T>
    static T* top(const std::shared_ptr<platform::NavigationController>& stack) {
        return dynamic_cast<T*>(stack->topViewController());
    }
    // The result is the row's own id, which showTaskWithID() takes. The pzid is a separate number,
    // looked up by showTaskWithPZID(), and stays 0 in tests that do not need it.
    std::uint32_t task(const std::string& title, std::uint32_t pzid = 0) {
        return insertRow("INSERT INTO tasks (title, pzid) VALUES ('" + title + "', " + std::to_string(pzid) + ")");
    }
};

// The last name differs from the working "TasksHotlist" in its first letter's case alone, so names
// are matched with case. Starting on tab 2 makes a wrongly opened tasks or notebook page show up
// as a changed tab index.
TEST_F(NavigationTest, PagesThatAreNoneOrUnknownChangeNothing) {
    launch(false);
    tabs_->setSelectedIndex(2);
    for (const char* name : {"TasksAddTask", "", "TasksNowhere", "Settings", "tasksHotlist"}) {
        PZPlinkoraSingleton::showPageNamed(name, false);
        EXPECT_EQ(tabs_->selectedIndex(), 2) << name;
        EXPECT_EQ(tasks_->viewControllers().size(), 1u) << name;
        EXPECT_EQ(coordinator().lastTaskControllerPushed(), nullptr) << name;
    }
}

// Both devices end with the same list on top of the tasks stack but get there differently. A phone
// pushes it above the home screen, giving two controllers. A tablet posts DisplayTaskList and its
// container makes the list the stack's one controller.
TEST_F(NavigationTest, APhonePushesAPageOnceAndATabletShowsItInTheContainerOnce) {
    for (bool tablet : {false, true}) {
        SCOPED_TRACE(tablet);
        forgetShell();
        launch(tablet);
        // The page is asked for twice inside the counted block, so the count covers the repeat
        // too: 1 post on a tablet, 0 on a phone, which never goes through the notification.
        int shown = postsOf(DisplayTaskList, [] {
            PZPlinkoraSingleton::showPageNamed("TasksHotlist", false);
            PZPlinkoraSingleton::showPageNamed("TasksHotlist", false);
        });
        auto* list = top<TodoListViewController>(tasks_);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->itemDescriptor().displayListType(), PZListTypeHotlist);
        EXPECT_EQ(list->title(), "Hotlist");   // the list screen's own title
        // The coordinator remembers the very object on the stack, not a second controller for the
        // same page. This is what the null check for unknown names relies on.
        EXPECT_EQ(coordinator().lastTaskControllerPushed().get(), list);
        if (tablet) {
            EXPECT_EQ(shown, 1);   // the second time the screen is on the stack already
            EXPECT_EQ(tasks_->viewControllers().size(), 1u);
            EXPECT_EQ(masterTasks_->currentViewController().get(), list);
        } else {
            EXPECT_EQ(shown, 0);
            ASSERT_EQ(tasks_->viewControllers().size(), 2u);
            EXPECT_NE(dynamic_cast<RootViewController*>(tasks_->viewControllers()[0].get()), nullptr);
        }
    }
}

// After folders the stack holds home and the group list. Opening the starred page must leave two
// controllers, not three: the earlier page is taken off before the new one goes on.
TEST_F(NavigationTest, GroupPagesOpenTheGroupListAndAnotherPageReplacesThePrevious) {
    launch(false);
    PZPlinkoraSingleton::showPageNamed("TasksFolders", true);
    runUntilIdle();
    auto* folders = top<GroupListControllerS1>(tasks_);
    ASSERT_NE(folders, nullptr);
    EXPECT_EQ(folders->itemDescriptor().displayListType(), PZListTypeFolder);

    PZPlinkoraSingleton::showPageNamed("TasksStarred", false);
    ASSERT_EQ(tasks_->viewControllers().size(), 2u);
    EXPECT_NE(top<TodoListViewController>(tasks_), nullptr);
}

TEST_F(NavigationTest, TheNotebookPagesOpenOnTheNotebookTab) {
    for (bool tablet : {false, true}) {
        SCOPED_TRACE(tablet);
        forgetShell();
        launch(tablet);
        PZPlinkoraSingleton::showPageNamed("NotebookHomePage", false);
        EXPECT_EQ(tabs_->selectedIndex(), 1);
        // Going back to the tasks tab first makes the next check mean something. Without it the
        // notebook tab would still be selected from the previous page.
        tabs_->setSelectedIndex(0);
        PZPlinkoraSingleton::showPageNamed("NotebookAll", false);
        EXPECT_EQ(tabs_->selectedIndex(), 1);
        auto* pages = top<NotebookListViewControllerS1>(notebook_);
        ASSERT_NE(pages, nullptr);
        EXPECT_EQ(pages->descripter().displayListTypeRaw(), 4196);
        EXPECT_EQ(pages->descripter().groupID(), -1);
        // As with tasks, a tablet shows the list in place of the home screen (1 controller), while
        // a phone keeps the home screen beneath it (2).
        EXPECT_EQ(notebook_->viewControllers().size(), tablet ? 1u : 2u);
    }
}

// A saved item for a tab root, or for a notebook page, selects its tab and pops that tab's stack
// to the root.
TEST_F(NavigationTest, ASavedSettingsItemSelectsTheSettingsTabAtItsRoot) {
    launch(false);
    // A filler screen above the root. If restore() selected the tab without popping, the count
    // below would be 2 instead of 1.
    settings_->pushViewController(std::make_shared<platform::ViewController>(), false);
    // This start page name makes a restore replay the saved stack. With another name, such as
    // "TasksHotlist", that page is opened instead.
    PZPrefs::setStartPageName("WhereverIWas");
    saveStackOf({AppState::stateItemWithType(StateItem::SettingsRoot)});
    coordinator().restore();
    EXPECT_EQ(tabs_->selectedIndex(), 2);
    EXPECT_EQ(settings_->viewControllers().size(), 1u);

    notebook_->pushViewController(std::make_shared<platform::ViewController>(), false);
    // No screen for page 4 is opened by the restore: the tab changes and the filler goes, leaving
    // the root alone.
    saveStackOf({AppState::notebookPageWithID(4)});
    coordinator().restore();
    EXPECT_EQ(tabs_->selectedIndex(), 1);
    EXPECT_EQ(notebook_->viewControllers().size(), 1u);
}

// Opening from an alarm must not bring old screens back on top. The folder list in the saved stack
// is therefore not pushed, the stack is emptied and restoring ends.
TEST_F(NavigationTest, ARestoreWhileAnAlarmIsHandledClearsTheSavedStack) {
    launch(false);
    PZPrefs::setStartPageName("WhereverIWas");
    saveStackOf({AppState::stateItemWithType(StateItem::TasksHome), AppState::groupListWithType(1, 3)});
    appState().setHandlingLocalNotification(true);
    coordinator().restore();
    EXPECT_EQ(tasks_->viewControllers().size(), 1u);
    EXPECT_TRUE(appState().restoreStack().empty());
    EXPECT_FALSE(appState().restoring());
    // The flag counts for one restore: restore() clears it itself. That is why the second half has
    // to set it again before its own call.
    EXPECT_FALSE(appState().handlingLocalNotification());

    // Another start page too: the page opens, nothing is left to replay.
    PZPrefs::setStartPageName("TasksHotlist");
    saveStackOf({AppState::stateItemWithType(StateItem::TasksHome)});
    appState().setHandlingLocalNotification(true);
    coordinator().restore();
    EXPECT_NE(top<TodoListViewController>(tasks_), nullptr);
    EXPECT_TRUE(appState().restoreStack().empty());
    EXPECT_FALSE(appState().handlingLocalNotification());
}

// The saved stack is home, folder list, task 8. Each screen takes its own item as it appears and
// opens the next: home pushes the folder list, the list tries task 8, finds no such task and
// stops. Two controllers remain and the stack is empty.
TEST_F(NavigationTest, APhoneReplaysTheSavedStackFromTheHomeScreen) {
    const std::uint32_t folder = insertRow("INSERT INTO folders (name) VALUES ('Errands')");
    PZPrefs::setStartPageName("WhereverIWas");
    saveStackOf({AppState::stateItemWithType(StateItem::TasksHome), AppState::groupListWithType(1, folder),
           AppState::taskWithID(8)});
    // Set to false so that the check for true at the end can tell that finishing the replay
    // switched animation back on.
    appState().setShouldAnimateControllerPushes(false);
    // The home screen appears at launch and replays its item.
    launch(false);
    coordinator().startupRestoreCold(true);   // a phone's screens replay themselves
    auto* list = top<TodoListViewController>(tasks_);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(tasks_->viewControllers().size(), 2u);
    // Row ids are unsigned here and groupID() is signed, hence the cast before they are compared.
    EXPECT_EQ(list->itemDescriptor().groupID(), static_cast<std::int32_t>(folder));
    EXPECT_EQ(list->title(), "Errands");
    // The list screen, once it appeared, replayed the task details item (task 8
    // is gone: nothing opens) and ended the restore.
    EXPECT_TRUE(appState().restoreStack().empty());
    EXPECT_EQ(tasks_->viewControllers().size(), 2u);
    EXPECT_TRUE(appState().shouldAnimateControllerPushes());
}

// One saved item of each kind follows the home item, and the case's check looks at the screen it
// produced. The rows for the goal, the tag and the task are made first, because an item whose row
// is gone opens nothing, as with task 8 in the test above.
TEST_F(NavigationTest, APhoneReplaysTheItemAfterTheHomeScreenByItsKind) {
    const auto goalID = static_cast<std::int32_t>(insertRow("INSERT INTO goals (name) VALUES ('Health')"));
    // The tag the saved list names is in the tag index (the list finds it by title).
    insertRow("INSERT INTO tasks (title, tag) VALUES ('Water plants', 'home')");
    // The task went in by plain SQL, so the index has to be rebuilt before it knows the tag
    // "home".
    Tag::rebuildTagList();
    const auto taskID = static_cast<std::int32_t>(task("Call"));
    struct Case {
        const char* what;
        StateItem item;
        // Given the top controller, which may be of the wrong type, so each check casts and
        // asserts before reading it.
        std::function<void(platform::ViewController*)> check;
    };
    const Case cases[] = {
        {"a page", AppState::pageForListType(PZListTypeHotlist),
         [](platform::ViewController* top) {
             auto* list = dynamic_cast<TodoListViewController*>(top);
             ASSERT_NE(list, nullptr);
             EXPECT_EQ(list->itemDescriptor().displayListType(), PZListTypeHotlist);
         }},
        {"a tag's list", AppState::tagGroupWithTitle("home"),
         [](platform::ViewController* top) {
             auto* list = dynamic_cast<TodoListViewController*>(top);
             ASSERT_NE(list, nullptr);
             EXPECT_EQ(list->itemDescriptor().displayListType(), PZListTypeTag);
             EXPECT_EQ(list->title(), "home");
         }},
        {"a goal's list", AppState::groupListWithType(PZListTypeGoal, goalID),
         [goalID](platform::ViewController* top) {
             auto* list = dynamic_cast<TodoListViewController*>(top);
             ASSERT_NE(list, nullptr);
             EXPECT_EQ(list->itemDescriptor().displayListType(), PZListTypeGoal);
             EXPECT_EQ(list->itemDescriptor().groupID(), goalID);
             EXPECT_EQ(list->title(), "Health");
         }},
        {"the nearby map", AppState::locationForMapType(3, -2, "Nearby"),
         [](platform::ViewController* top) {
             auto* map = dynamic_cast<EditLocationController*>(top);
             ASSERT_NE(map, nullptr);
             EXPECT_EQ(map->mapStyle(), 3);
         }},
        {"a task", AppState::taskWithID(taskID),
         [taskID](platform::ViewController* top) {
             auto* details = dynamic_cast<TaskDetailsViewControllerS1*>(top);
             ASSERT_NE(details, nullptr);
             EXPECT_EQ(details->taskID(), static_cast<std::uint32_t>(taskID));
         }},
    };
    PZPrefs::setStartPageName("WhereverIWas");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forgetShell();
        // The order matters: the shell is dropped, the stack saved, and only then launched, since
        // the home screen's appearance starts the replay. A stack saved later would miss it.
        saveStackOf({AppState::stateItemWithType(StateItem::TasksHome), c.item});
        appState().setShouldAnimateControllerPushes(false);
        launch(false);   // the home screen appears and replays the item after its own
        runUntilIdle();
        ASSERT_EQ(tasks_->viewControllers().size(), 2u);
        // A failed assertion inside check returns from the lambda alone, so the restore-state
        // checks below still run and report for the same case.
        c.check(tasks_->topViewController());
        // Nothing is left: restoring is over and pushes animate again.
        EXPECT_TRUE(appState().restoreStack().empty());
        EXPECT_TRUE(appState().shouldAnimateControllerPushes());
        // With the stack used up there is no next item to look at, so this answers false and
        // restoring() is false as well.
        EXPECT_FALSE(appState().lookAtNextRestoreState());
        EXPECT_FALSE(appState().restoring());
    }
}

// The folder exists, so a missing row cannot be why its list does not open. The reason is the
// first item: a phone's replay starts from a home screen's own item, and without one the whole
// stack is dropped, not just its head.
TEST_F(NavigationTest, APhoneDropsASavedStackThatDoesNotStartAtAHomeScreen) {
    const std::uint32_t folder = insertRow("INSERT INTO folders (name) VALUES ('Errands')");
    PZPrefs::setStartPageName("WhereverIWas");
    saveStackOf({AppState::groupListWithType(1, static_cast<std::int32_t>(folder)), AppState::taskWithID(8)});
    launch(false);
    EXPECT_EQ(tasks_->viewControllers().size(), 1u);
    EXPECT_TRUE(appState().restoreStack().empty());
    EXPECT_FALSE(appState().restoring());
}

// The stack is saved after launch, so the home screen's appearance cannot have replayed it;
// startupRestoreCold() does. The folder goes to the notebook container, and the count of 0 shows
// that the tasks container was not asked to display anything.
TEST_F(NavigationTest, ATabletReplaysANotebookFolderInTheNotebookContainer) {
    const std::uint32_t folder = insertRow("INSERT INTO folders (name) VALUES ('Recipes')");
    launch(true);
    PZPrefs::setStartPageName("WhereverIWas");
    saveStackOf({AppState::notebookFolderListWithID(static_cast<std::int32_t>(folder))});
    // The cold start's restore replays it.
    int tasksShown = postsOf(DisplayTaskList, [] { coordinator().startupRestoreCold(true); });
    auto* pages = dynamic_cast<NotebookListViewControllerS1*>(masterNotebook_->currentViewController().get());
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->descripter().displayListTypeRaw(), PZListTypeNotebookFolder);
    EXPECT_EQ(pages->descripter().groupID(), static_cast<std::int32_t>(folder));
    // The list takes the place of the notebook home screen on a tablet, so the stack does not
    // grow.
    EXPECT_EQ(notebook_->viewControllers().size(), 1u);
    EXPECT_EQ(tasksShown, 0);
    EXPECT_TRUE(appState().restoreStack().empty());
}

// The item is a group list like a folder's or a goal's, saved with the raw type 117. It must come
// back as a saved search, with the row's id as its group and the row's title as its own.
TEST_F(NavigationTest, ASavedSearchListComesBackAsTheSearch) {
    const std::uint32_t search = insertRow("INSERT INTO savedSearches (title, search) VALUES ('Urgent', '')");
    PZPrefs::setStartPageName("WhereverIWas");
    saveStackOf({AppState::stateItemWithType(StateItem::TasksHome), AppState::groupListWithType(117, search)});
    launch(false);
    auto* list = top<TodoListViewController>(tasks_);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->itemDescriptor().displayListType(), PZListTypeSavedSearch);
    EXPECT_EQ(list->itemDescriptor().groupID(), static_cast<std::int32_t>(search));
    EXPECT_EQ(list->title(), "Urgent");
}

// A full round trip: set up the two columns, save, forget the state in memory, read it back, then
// launch afresh. The replay has two stages, as the list comes back when the home screen appears
// and the detail with the cold start, so leaving out either call would leave half the screens
// missing.
TEST_F(NavigationTest, ATabletReplaysAGroupListAndTheDetailThroughItsContainers) {
    const std::uint32_t folder = insertRow("INSERT INTO folders (name) VALUES ('Errands')");
    const std::uint32_t taskID = task("Call");
    PZPrefs::setStartPageName("WhereverIWas");
    launch(true);
    // What a tablet saves: the list column's screen and the detail screen.
    ListItemNotifications::post(DisplayTaskList, *PZItemDescriptor::pzItemDescripterWithDisplayListType(1, folder, {}));
    auto detail = std::make_shared<DescribedScreen>(AppState::taskWithID(static_cast<std::int32_t>(taskID)));
    masterTasks_->displayDetail(detail);
    runUntilIdle();
    // The list screen describes itself as its folder's list.
    auto listItem = AppState::groupListWithType(1, static_cast<std::int32_t>(folder));
    // The list column gets a described screen too, in place of what the notification put there, so
    // the saved item is known exactly.
    tasks_->setViewControllers({std::make_shared<DescribedScreen>(listItem)}, false);
    tabs_->setSelectedIndex(0);
    coordinator().saveRestoreState();

    // This forgets the state held in memory. The two items found next therefore come from what
    // saveRestoreState() stored, not from leftovers.
    appState().reset();   // the next start
    auto items = appState().restoreStack();
    // One item for the list and one for the detail. Unlike a phone's, a tablet's stack does not
    // need a home item in front to be replayed.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].rawType(), 0x83);

    // The home screen appearing at launch replays the list, the cold start the detail.
    forgetShell();
    launch(true);
    coordinator().startupRestoreCold(true);
    runUntilIdle();
    auto* list = dynamic_cast<TodoListViewController*>(masterTasks_->currentViewController().get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->itemDescriptor().groupID(), static_cast<std::int32_t>(folder));
    auto* details = dynamic_cast<TaskDetailsViewControllerS1*>(masterTasks_->currentDetailViewController());
    ASSERT_NE(details, nullptr);
    EXPECT_EQ(details->taskID(), taskID);
    EXPECT_TRUE(appState().restoreStack().empty());
    EXPECT_TRUE(appState().shouldAnimateControllerPushes());
}

// Two things bring the start page back: a cold start, or an absence of more than 900 seconds. A
// modal screen overrules both.
TEST_F(NavigationTest, TheStartPageComesBackColdOrAfterALongAbsenceButNotOverAModalScreen) {
    launch(false);
    PZPrefs::setStartPageName("TasksStarred");
    // Taken once so that the quit times are exact. The edge cases, 900 and 901 seconds ago, hold
    // only while the clock still reads this value during the call.
    const long now = static_cast<long>(clock().now());
    struct Case {
        bool cold, modal;
        long quitAgo;
        bool opens;
    };
    // The limit is exclusive: 901 seconds away opens the page, 900 does not. The last two rows
    // have a reason to open it, a long absence and a cold start, and are stopped by the modal
    // screen.
    const Case cases[] = {
        {true, false, 0, true},   {false, false, 901, true}, {false, false, 900, false},
        {false, true, 5000, false}, {true, true, 0, false},
    };
    for (const Case& c : cases) {
        // Each case starts with the tasks stack at its root and another tab selected, so a list
        // left by the case before cannot pass for a newly opened one.
        tasks_->popToRootViewControllerAnimated(false);
        tabs_->setSelectedIndex(2);
        coordinator().setModalViewShowing(c.modal);
        PZPrefs::setQuitTime(now - c.quitAgo);
        coordinator().startupRestoreCold(c.cold);
        EXPECT_EQ(top<TodoListViewController>(tasks_) != nullptr, c.opens) << c.cold << c.modal << c.quitAgo;
        EXPECT_EQ(tabs_->selectedIndex(), c.opens ? 0 : 2);
        if (c.opens) {
            EXPECT_TRUE(appState().shouldAnimateControllerPushes());
        }
    }
}

// A server id with no local row raises the alert and leaves the waiting task as it was. A local id
// with no row shows the other outcome at the end: the waiting task is cleared.
TEST_F(NavigationTest, AnUnknownServerIdShowsSyncNeededAndKeepsTheWaitingTask) {
    launch(false);
    const std::uint32_t known = task("Known", 501);
    const std::uint32_t other = task("Other");
    coordinator().showTaskWithID(other);
    ASSERT_NE(coordinator().taskToShow(), nullptr);

    coordinator().showTaskWithPZID(999);
    // The frontmost sheet may be of another kind, in which case the cast gives null and the
    // assertion stops the test before the title is read.
    auto alert = std::dynamic_pointer_cast<platform::AlertView>(platform::ButtonSheet::frontmostSheet());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Sync Needed");
    EXPECT_EQ(alert->message(), "Unable to view task because it has not been synced yet.  Please sync with Plinkora.");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(coordinator().taskToShow()->rowid(), other);

    // Server id 501 is found and replaces the waiting task. The comparison is with the local row
    // id, so the lookup has turned one into the other.
    coordinator().showTaskWithPZID(501);
    EXPECT_EQ(coordinator().taskToShow()->rowid(), known);
    coordinator().showTaskWithID(424242);
    EXPECT_EQ(coordinator().taskToShow(), nullptr);
}

// Showing a task takes two steps: showTaskWithID() notes which one waits, and showPendingTask()
// opens it and clears the note, so a second call does nothing.
TEST_F(NavigationTest, AWaitingTaskOpensOnceInTheDetailsScreen) {
    for (bool tablet : {false, true}) {
        SCOPED_TRACE(tablet);
        forgetShell();
        launch(tablet);
        const std::uint32_t id = task("Call");
        appState().setShouldAnimateControllerPushes(false);
        coordinator().showTaskWithID(id);
        coordinator().showPendingTask();
        runUntilIdle();
        // A tablet opens the details in the container's detail column, a phone on top of the tasks
        // stack, so each is looked for in its own place.
        TaskDetailsViewControllerS1* details =
            tablet ? dynamic_cast<TaskDetailsViewControllerS1*>(masterTasks_->currentDetailViewController())
                   : top<TaskDetailsViewControllerS1>(tasks_);
        ASSERT_NE(details, nullptr);
        EXPECT_EQ(details->taskID(), id);
        EXPECT_EQ(details->title(), "Task Details");
        EXPECT_EQ(details->detailCell()->title()->text(), "Call");
        EXPECT_EQ(coordinator().taskToShow(), nullptr);
        EXPECT_TRUE(appState().shouldAnimateControllerPushes());

        // The three calls that follow must not add a screen: nothing waits, id 0 names no task,
        // and 99999 has no row.
        const std::size_t before = tasks_->viewControllers().size();
        coordinator().showPendingTask();   // nothing waits any more
        TaskDetailsViewControllerS1::showTaskWithID(0, 0, nullptr);
        TaskDetailsViewControllerS1::showTaskWithID(99999, 0, nullptr);
        EXPECT_EQ(tasks_->viewControllers().size(), before);
    }
}

TEST_F(NavigationTest, ReTappingTheSelectedTabOfATabletPopsItsStackAndDoesNotReselect) {
    for (bool tablet : {false, true}) {
        SCOPED_TRACE(tablet);
        forgetShell();
        launch(tablet);
        // The coordinator has to be the delegate here because its answer decides whether a tapped
        // tab is selected. Setting selectedIndex directly, as other tests do, would not show that.
        tabs_->setDelegate(&coordinator());
        tasks_->pushViewController(std::make_shared<platform::ViewController>(), false);
        // tapTab() tells whether the tab was selected. Tapping the current tab gives false on a
        // tablet, where the coordinator handles it, and true on a phone. One
        // NotificationSyncVisible is posted either way.
        int visible = postsOf(NotificationSyncVisible, [&] { EXPECT_EQ(tabs_->tapTab(0), !tablet); });
        EXPECT_EQ(visible, 1);
        runUntilIdle();
        EXPECT_EQ(tasks_->viewControllers().size(), 1u);
        EXPECT_EQ(tabs_->selectedIndex(), 0);

        // Another tab is selected as usual.
        EXPECT_TRUE(tabs_->tapTab(2));
        EXPECT_EQ(tabs_->selectedIndex(), 2);
        tabs_->setDelegate(nullptr);
    }
}

TEST_F(NavigationTest, TheSelectedTabTakesTheSyncBarAndATabletContainerIsLaidOutAgain) {
    // The bar belongs to the shared controller and not to a shell, so this pointer stays usable
    // after forgetShell() below.
    platform::View* bar = SyncBarController::sharedController().view().get();
    launch(false);
    // Ending on tab 0 leaves a known selection for the check that index 3, beyond the last tab,
    // changes nothing.
    for (int tab : {1, 2, 0}) {
        coordinator().goToTab(tab);
        EXPECT_EQ(tabs_->selectedIndex(), tab);
        platform::View* tabView = tabs_->selectedViewController()->view().get();
        EXPECT_EQ(bar->superview(), tabView) << tab;
        EXPECT_EQ(bar->frame().width(), tabView->frame().width()) << tab;
    }
    // No such tab: nothing changes.
    EXPECT_EQ(postsOf(NotificationSyncVisible, [] { coordinator().goToTab(3); }), 0);
    EXPECT_EQ(tabs_->selectedIndex(), 0);

    // On a tablet the container chosen is laid out for the orientation of now,
    // even when it is the one shown already.
    forgetShell();
    launch(true);
    // Turned before the tab is chosen, since the layout is made for the orientation at that
    // moment. Tab 0 is asked for in landscape and tab 1 in portrait, so each container is measured
    // in a different one.
    platform::Application::setDeviceOrientation(platform::InterfaceOrientation::LandscapeLeft);
    coordinator().goToTab(0);
    EXPECT_EQ(masterTasks_->myNavigationController()->view()->frame().width(), 560);
    EXPECT_EQ(bar->superview(), masterTasks_->view().get());
    platform::Application::setDeviceOrientation(platform::InterfaceOrientation::Portrait);
    coordinator().goToTab(1);
    EXPECT_EQ(masterNotebook_->detailController()->view()->frame().width(), 365);
    EXPECT_EQ(bar->superview(), masterNotebook_->view().get());
}

// Choosing tab 1 refreshes both screens once. By the change to tab 2 the details screen is hidden
// and stays at 1, while the page, which was never put on a stack and so never hidden, reaches 2.
TEST_F(NavigationTest, OpenTaskAndPageScreensRefreshBeforeEveryTabChange) {
    launch(false);
    const std::uint32_t id = task("Call");
    TaskDetailsViewControllerS1::showTaskWithID(static_cast<std::int32_t>(id), 0, nullptr);
    runUntilIdle();
    auto* details = top<TaskDetailsViewControllerS1>(tasks_);
    ASSERT_NE(details, nullptr);
    auto page = std::make_shared<NotebookPageDetailControllerS1>(3);
    // The page is on no stack. Asking for its view is all that happens to it before it is expected
    // to react to tab changes.
    page->view();
    coordinator().goToTab(1);
    EXPECT_EQ(details->refreshCount(), 1);
    EXPECT_EQ(page->refreshCount(), 1);
    // Hidden behind another tab, the details screen no longer listens.
    coordinator().goToTab(2);
    EXPECT_EQ(details->refreshCount(), 1);
    EXPECT_EQ(page->refreshCount(), 2);
}

// Location 0 means no list: tab and stack stay as they are. Location 7 selects the tasks tab and
// replaces the filler screen, leaving home and the list. The test inserts no row for 7, and the
// list opens all the same.
TEST_F(NavigationTest, ALocationListOpensOnTheTasksTab) {
    launch(false);
    tabs_->setSelectedIndex(1);
    tasks_->pushViewController(std::make_shared<platform::ViewController>(), false);
    coordinator().showLocationList(0);
    EXPECT_EQ(tabs_->selectedIndex(), 1);
    EXPECT_EQ(tasks_->viewControllers().size(), 2u);

    coordinator().showLocationList(7);
    runUntilIdle();
    EXPECT_EQ(tabs_->selectedIndex(), 0);
    ASSERT_EQ(tasks_->viewControllers().size(), 2u);
    auto* list = top<TodoListViewController>(tasks_);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->itemDescriptor().displayListType(), PZListTypeLocation);
    EXPECT_EQ(list->itemDescriptor().groupID(), 7);
}

TEST_F(NavigationTest, EveryTaskByDistanceOpensOnTheTasksTab) {
    for (bool tablet : {false, true}) {
        SCOPED_TRACE(tablet);
        forgetShell();
        launch(tablet);
        tabs_->setSelectedIndex(2);
        // Any value other than 16 would do: it shows that the call itself wrote the new sort
        // field.
        PZPrefs::setSortFieldFirst(3);
        coordinator().showTodoListSortedByDistance();
        runUntilIdle();
        EXPECT_EQ(PZPrefs::sortFieldFirst(), 16);
        EXPECT_EQ(tabs_->selectedIndex(), 0);
        auto* list = top<TodoListViewController>(tasks_);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->itemDescriptor().displayListType(), PZListTypeAllTasks);
        if (tablet) {
            EXPECT_EQ(masterTasks_->currentViewController().get(), list);
        } else {
            ASSERT_EQ(tasks_->viewControllers().size(), 2u);
            // The same home screen object is still at the bottom, so the list was pushed above it
            // and the root was not rebuilt.
            EXPECT_EQ(tasks_->viewControllers()[0], coordinator().rootViewController());
        }
    }
}

// The chore watched here drops filter entries whose context no longer exists. Context 12 has a row
// and stays, 99 has none and goes. "0" is kept although no row is made for it.
TEST_F(NavigationTest, TheHomeScreensStartTheChoresWhenTheyAppear) {
    insertRow("INSERT INTO contexts (pk, name) VALUES (12, 'Home')");
    PZPrefs::setContextNamesToFilter({"12", "99"});
    launch(false);   // the tasks home screen appears
    // The filter is changed some time after the screen appears, so the test turns the run loop
    // until it has happened instead of checking at once.
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [] { return PZPrefs::contextNamesToFilter() == std::vector<std::string>{"12"}; }));

    // The first pass has already cleaned the filter, so a new unknown entry, 98, is needed to see
    // that the notebook home screen starts the chore too.
    PZPrefs::setContextNamesToFilter({"0", "98"});
    coordinator().goToTab(1);   // the notebook home screen appears
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [] { return PZPrefs::contextNamesToFilter() == std::vector<std::string>{"0"}; }));
}

}  // namespace
