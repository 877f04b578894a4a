// The tasks home screen on a seeded database: the top section, the field
// sections and their rows (help rows, recent groups with the any and no
// group rows, due dates), opening and closing sections and keeping them
// open across a restart, opening lists, row heights and quick add.

#include <gtest/gtest.h>

#include "navigation/MostRecentlyUsedPrefs.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "screens/editing/QuickAddTask.hpp"
#include "screens/tasklists/GroupListControllerS1.hpp"
#include "screens/tasklists/RootViewController.hpp"
#include "screens/tasklists/TodoListViewController.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Tag.hpp"
#include "store/Task.hpp"
#include "sync/SyncBarController.hpp"
#include "tests/screens/ListScreenFixture.hpp"
#include "ui/GroupCellS1.hpp"

namespace {

using platform::IndexPath;

class TaskHomeTest : public ListScreenFixture {
protected:
    void SetUp() override {
        ListScreenFixture::SetUp();
        prepare("DELETE FROM folders; DELETE FROM contexts; DELETE FROM goals; DELETE FROM locations;"
                "INSERT INTO contexts (pk, name) VALUES (1, 'Home'), (2, 'Office'), (3, 'Phone'), (4, 'Car');"
                "INSERT INTO tasks (pk, title, context) VALUES (1, 'alpha', 1), (2, 'beta', 2);");
        TodoListViewController::forgetScreens();
        GroupListControllerS1::forgetScreens();
        MostRecentlyUsedPrefs::sharedObject().reset();
        // Folder, context, due date, priority and star shown; the hotlist with them.
        PZPrefs::setFieldDisplayOrder({1, 2, 5, 9, 12, -3, -4, -6, -7, -8, -10, -11, -13, -14, -15, -16});
    }
    void TearDown() override {
        PZPlinkoraSingleton::sharedPZPlinkora().setTaskNavigationController(nullptr);
        navigation.reset();
        home.reset();
        TodoListViewController::forgetScreens();
        GroupListControllerS1::forgetScreens();
        ListScreenFixture::TearDown();
    }
    // A new home screen at the root of the tasks stack, loaded and appeared.
    void show() {
        home = std::make_shared<RootViewController>();
        navigation = std::make_shared<platform::NavigationController>(home);
        PZPlinkoraSingleton::sharedPZPlinkora().setTaskNavigationController(navigation);
        appear();
    }
    void appear() {
        home->view();
        home->viewWillAppear(false);
        home->table()->layoutIfNeeded();
    }
    // The section of a field's list type; -1 without one.
    int sectionOf(std::int32_t listType) {
        for (std::size_t i = 0; i < home->bottomData().size(); ++i)
            if (home->bottomData()[i].displayListType() == listType) return static_cast<int>(i) + 1;
        return -1;
    }
    std::vector<std::string> rowTitles(std::int32_t listType) {
        std::vector<std::string> titles;
        const int section = sectionOf(listType);
        if (section < 0) return titles;
        for (const auto& row : *home->bottomData()[section - 1].groupList()) titles.push_back(row.title().value_or(""));
        return titles;
    }
    int shownRows(int section) { return home->table()->numberOfRowsInSection(section); }
    void tapHeader(int section) {
        auto* header = dynamic_cast<FieldListSectionHeaderView*>(home->table()->headerViewForSection(section));
        std::shared_ptr<platform::View> made;   // a header out of sight: as the table would make it
        if (!header) {
            made = home->tableViewViewForHeaderInSection(*home->table(), section);
            header = dynamic_cast<FieldListSectionHeaderView*>(made.get());
        }
        ASSERT_NE(header, nullptr);
        header->toggleSectionList();
    }

    std::shared_ptr<RootViewController> home;
    std::shared_ptr<platform::NavigationController> navigation;
};

TEST_F(TaskHomeTest, TheSectionsFollowTheShownFieldsWithTheirRows) {
    show();
    // Top: All Tasks, Hotlist, Starred, then the spacer.
    ASSERT_EQ(home->topData().size(), 3u);
    EXPECT_EQ(home->topData()[0].displayListType(), PZListTypeAllTasks);
    EXPECT_EQ(shownRows(0), 4);
    std::vector<std::int32_t> types;
    for (const auto& item : home->bottomData()) types.push_back(item.displayListType());
    EXPECT_EQ(types, (std::vector<std::int32_t>{1, 2, 5, 9, 102, 117}));
    EXPECT_EQ(home->table()->numberOfSections(), 7);
    for (int s = 1; s < 7; ++s) EXPECT_EQ(shownRows(s), 0);   // all closed

    // No folders: only the help row, which cannot be selected.
    ASSERT_EQ(rowTitles(PZListTypeFolder).size(), 1u);
    EXPECT_EQ(rowTitles(PZListTypeFolder)[0], "You have no folders.\nTo add one, go into the Settings section");
    // Four contexts: the four, then Any Context and No Context.
    EXPECT_EQ(rowTitles(PZListTypeContext).size(), 6u);
    EXPECT_EQ(rowTitles(PZListTypeContext)[4], "Any Context");
    EXPECT_EQ(rowTitles(PZListTypeContext)[5], "No Context");
    EXPECT_EQ((*home->bottomData()[1].groupList())[4].type(), -1);
    EXPECT_EQ((*home->bottomData()[1].groupList())[5].type(), 0);
    // Start dates hidden: seven due-date rows, no "Started".
    EXPECT_EQ(rowTitles(PZListTypeDueDate).size(), 7u);
    EXPECT_EQ(rowTitles(PZListTypePriority).size(), 5u);
    EXPECT_EQ(rowTitles(PZListTypeRecent), (std::vector<std::string>{"Added", "Modified", "Completed"}));
    EXPECT_EQ(rowTitles(PZListTypeSavedSearch), (std::vector<std::string>{
                                                    "Please visit Plinkora to create and edit saved searches."}));

    const int folders = sectionOf(PZListTypeFolder);
    tapHeader(folders);
    EXPECT_EQ(shownRows(folders), 1);
    const IndexPath help = IndexPath::indexPathForRow(0, folders);
    EXPECT_EQ(home->tableViewWillSelectRowAtIndexPath(*home->table(), help), std::nullopt);
    EXPECT_FALSE(home->table()->tapRow(help) && navigation->viewControllers().size() > 1);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);

    // A fifth context: the five alone.
    insert("INSERT INTO contexts (pk, name) VALUES (5, 'Garden')");
    MostRecentlyUsedPrefs::sharedObject().reset();
    appear();
    EXPECT_EQ(rowTitles(PZListTypeContext).size(), 5u);
    // Start dates shown: Started joins the due dates.
    PZPrefs::setFieldDisplayOrder({1, 2, 4, 5, 9, 12});
    appear();   // the fields changed: fresh sections
    appear();
    EXPECT_EQ(rowTitles(PZListTypeDueDate).size(), 8u);
}

// The location section counts its Nearby row with the places: Nearby and
// four places are five rows and stand alone; Nearby and three places get
// Any Location and No Location.
TEST_F(TaskHomeTest, TheNearbyRowCountsTowardsTheLocationSectionsRows) {
    PZPrefs::setFieldDisplayOrder({15, -1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -16});
    insert("INSERT INTO locations (pk, name, lat, lon) VALUES (1, 'Gym', 52.1, 5.1), (2, 'Shop', 0, 0), "
           "(3, 'Park', 0, 0), (4, 'Home', 0, 0)");
    insert("UPDATE tasks SET location = 1 WHERE pk = 1");
    const struct {
        const char* before;   // run before the home is shown
        std::size_t places;
        std::vector<std::string> extra;
    } cases[] = {
        {"SELECT 1", 4, {}},
        {"DELETE FROM locations WHERE pk = 4", 3, {"Any Location", "No Location"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.before);
        insert(c.before);
        MostRecentlyUsedPrefs::sharedObject().reset();
        show();
        const auto titles = rowTitles(PZListTypeLocation);
        ASSERT_EQ(titles.size(), 1 + c.places + c.extra.size());
        EXPECT_EQ(titles.front(), "Nearby");
        EXPECT_EQ(std::vector<std::string>(titles.end() - static_cast<long>(c.extra.size()), titles.end()), c.extra);
    }
}

TEST_F(TaskHomeTest, WithHotlistAndStarHiddenTheTopSectionIsAllTasksAndTheSpacer) {
    PZPrefs::setFieldDisplayOrder({1, 2, -5, -9, -12, -11});
    show();
    ASSERT_EQ(home->topData().size(), 1u);
    EXPECT_EQ(shownRows(0), 2);
    auto& table = *home->table();
    EXPECT_EQ(table.heightOfRow(IndexPath::indexPathForRow(0, 0)), 45);
    EXPECT_EQ(table.heightOfRow(IndexPath::indexPathForRow(1, 0)), 26);
    EXPECT_EQ(home->tableViewWillSelectRowAtIndexPath(table, IndexPath::indexPathForRow(1, 0)), std::nullopt);
    auto* top = dynamic_cast<GroupCellS1*>(table.cellForRowAtIndexPath(IndexPath::indexPathForRow(0, 0)));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->title(), "All Tasks");
    EXPECT_NE(home->topData()[0].cell(), nullptr);   // the row keeps its cell
    EXPECT_EQ(top->itemDescriptor()->cell(), nullptr);   // the cell's copy does not

    // Rows 33; the Searches help row as tall as its wrapped text.
    const int contexts = sectionOf(PZListTypeContext);
    tapHeader(contexts);
    EXPECT_EQ(table.heightOfRow(IndexPath::indexPathForRow(0, contexts)), 33);
    const int searches = sectionOf(PZListTypeSavedSearch);
    tapHeader(searches);
    const double help = table.heightOfRow(IndexPath::indexPathForRow(0, searches));
    const double expected =
        platform::TextMeasure::sizeWithFont("Please visit Plinkora to create and edit saved searches.",
                                            platform::Font::withName("ArialMT", 11),
                                            platform::Size{table.frame().width() - 155, 1000})
            .height +
        4;
    EXPECT_EQ(help, expected);
}

TEST_F(TaskHomeTest, SectionsOpenByTheirHeaderAndStayOpenAcrossARestart) {
    show();
    const int contexts = sectionOf(PZListTypeContext);
    tapHeader(contexts);
    EXPECT_EQ(shownRows(contexts), 6);
    const int searches = sectionOf(PZListTypeSavedSearch);
    tapHeader(searches);
    auto stored = PZPrefs::homeExpandedFields();
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 2u);
    EXPECT_EQ((*stored)[0].integerValue(), PZListTypeContext);
    EXPECT_EQ((*stored)[1].integerValue(), PZListTypeSavedSearch);
    EXPECT_EQ(home->lastHeader()->position(), 2);

    // Closing the last section gives its header the closed look after 0.25 s.
    tapHeader(searches);
    EXPECT_EQ(shownRows(searches), 0);
    advance(0.2);
    EXPECT_EQ(home->lastHeader()->position(), 2);
    advance(0.1);
    EXPECT_EQ(home->lastHeader()->position(), 3);

    // A new process: the context section opens again.
    navigation.reset();
    home.reset();
    show();
    EXPECT_EQ(shownRows(sectionOf(PZListTypeContext)), 6);
    EXPECT_EQ(shownRows(sectionOf(PZListTypeSavedSearch)), 0);

    // Hiding a field replaces the sections, all closed, until the next appearance.
    PZPrefs::setFieldDisplayOrder({1, 5, 9, 12, -2});
    platform::NotificationCenter::defaultCenter().post(NotificationSettingsChanged, nullptr, {});
    EXPECT_EQ(sectionOf(PZListTypeContext), -1);
    for (const auto& item : home->bottomData()) {
        EXPECT_FALSE(item.expanded());
        EXPECT_TRUE(item.groupList()->empty());
    }
    appear();
    EXPECT_EQ(rowTitles(PZListTypeDueDate).size(), 7u);
}

TEST_F(TaskHomeTest, ARowOpensItsListAndKeepsTheScreen) {
    show();
    const int contexts = sectionOf(PZListTypeContext);
    tapHeader(contexts);
    auto& table = *home->table();
    table.tapRow(IndexPath::indexPathForRow(0, contexts));
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    auto opened = navigation->viewControllers().back();
    auto* list = dynamic_cast<TodoListViewController*>(opened.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->displayListType(), PZListTypeContext);
    auto& row = (*home->bottomData()[contexts - 1].groupList())[0];
    EXPECT_EQ(row.controller(), opened);
    EXPECT_EQ(PZPlinkoraSingleton::sharedPZPlinkora().lastTaskControllerPushed(), opened);
    navigation->popViewControllerAnimated(false);
    appear();   // the update pass keeps the screen of a row naming the same list
    EXPECT_EQ((*home->bottomData()[contexts - 1].groupList())[0].controller(), opened);
    table.tapRow(IndexPath::indexPathForRow(0, contexts));
    EXPECT_EQ(navigation->viewControllers().back(), opened);
    navigation->popViewControllerAnimated(false);

    // The header's disclosure button opens the field's group list.
    auto* header = dynamic_cast<FieldListSectionHeaderView*>(table.headerViewForSection(contexts));
    ASSERT_NE(header, nullptr);
    header->disclosureAction();
    ASSERT_EQ(navigation->viewControllers().size(), 2u);
    EXPECT_NE(dynamic_cast<GroupListControllerS1*>(navigation->viewControllers().back().get()), nullptr);
}

TEST_F(TaskHomeTest, QuickAddOfAnAddedTaskSyncsItAndClosesWithoutOpeningIt) {
    PZPrefs::setLoginUserid("u1");
    PZPrefs::setSyncOnEditType(false);
    auto& bar = SyncBarController::sharedController();
    bar.setSyncInProgress(true);   // requests wait in the queue
    show();
    home->showQuickAddTaskController();
    ASSERT_NE(home->quickAddTaskController(), nullptr);
    EXPECT_EQ(navigation->modalViewController(), home->quickAddTaskController().get());
    auto task = home->addTaskWithTitle("from the home");
    ASSERT_NE(task, nullptr);
    home->modelObjectAdded(task, 999);
    runUntilIdle();
    EXPECT_EQ(navigation->modalViewController(), nullptr);
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    const auto queued = bar.toSync();
    EXPECT_NE(std::find(queued.begin(), queued.end(), static_cast<std::int32_t>(task->rowid())), queued.end());
    bar.setSyncInProgress(false);
}

}  // namespace
