// The sort field chooser on a seeded database: the rows the shown fields
// allow, the arrow of the current field, flipping and changing a rank's
// field from the list screen's three buttons, the subtask chooser and the
// announcement that re-sorts the lists.

#include <gtest/gtest.h>

#include <algorithm>

#include "app/PZPlinkoraSingleton.hpp"
#include "lists/FieldNames.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/ScreenRenderer.hpp"
#include "platform/Window.hpp"
#include "screens/editing/DistanceSortCell.hpp"
#include "screens/tasklists/SortFieldSelection.hpp"
#include "screens/tasklists/TaskListNotifications.hpp"
#include "screens/tasklists/TodoListViewController.hpp"
#include "shell/PZPrefs.hpp"
#include "tests/screens/ListScreenFixture.hpp"
#include "ui/PZTableViewSortableCell.hpp"

namespace {

using platform::IndexPath;

// Drives a sort field chooser through a list screen that the tests build themselves. SetUp must
// run before showList, which needs the seeded folder and the window, and press needs the list that
// showList stores. Field settings and sort preferences that a test wants on screen are stored
// before the chooser opens. Changes are read back in three places: PZPrefs, the arrows of the
// cells and the announced counter, which the observer raises.
class SortFieldSelectionTest : public ListScreenFixture {
protected:
    // The base fixture comes first because prepare writes to the database it sets up. The window
    // is registered here but gets its root and becomes key in showList, so tests that call only
    // buildSortFieldsArray run without a screen.
    void SetUp() override {
        ListScreenFixture::SetUp();
        prepare("INSERT INTO folders (pk, name) VALUES (1, 'Work'), (2, 'Home');"
                "INSERT INTO tasks (pk, title, folder) VALUES (1, 'alpha', 2), (2, 'beta', 1), (3, 'gamma', 2);");
        PZPrefs::setSeenTaskList(true);
        TodoListViewController::forgetScreens();
        window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 480));
        platform::Application::registerWindow(window);
        platform::NotificationCenter::defaultCenter().addObserver(
            NotificationTaskSortCriteriaChanged, nullptr, [this](const platform::Notification&) { ++announced; }, this);
    }
    // Takes things down from the outside in: the coordinator lets go of the navigation stack
    // before the fixture drops its own references, then the screens kept by the list class are
    // forgotten, and the base fixture goes last.
    void TearDown() override {
        PZPlinkoraSingleton::sharedPZPlinkora().setTaskNavigationController(nullptr);
        navigation.reset();
        list.reset();
        TodoListViewController::forgetScreens();
        ListScreenFixture::TearDown();
    }
    // A folder list shown as the top of the tasks stack.
    void showList() {
        // Group ID 1 with the folder list type matches the seeded folder Work, whose one task is
        // beta; alpha and gamma are in folder 2.
        auto item = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, 1, "Work", PZListTypeFolder);
        list = std::dynamic_pointer_cast<TodoListViewController>(
            TodoListViewController::todoListViewControllerWithItemDescripter(item));
        // A fatal assertion leaves just this helper, so a test that calls it carries on with its
        // next line.
        ASSERT_NE(list, nullptr);
        navigation = std::make_shared<platform::NavigationController>(list);
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        PZPlinkoraSingleton::sharedPZPlinkora().setTaskNavigationController(navigation);
        runUntilIdle();
    }
    // Presses a sort button (1-3) of the list; the chooser it opened, loaded.
    std::shared_ptr<SortFieldSelection> press(int button) {
        // Buttons count from 1 while sort ranks count from 0, so press(3) opens the chooser of
        // rank 2.
        list->sortButtonAction(list->sortButton(button));
        runUntilIdle();
        auto chooser = SortFieldSelection::lastPresented();
        if (!chooser) return nullptr;
        // Loads the view, then builds and lays out the rows at once, so that cellAt can ask the
        // table for cells without waiting for a frame to be drawn.
        chooser->view();
        chooser->table()->reloadData();
        chooser->table()->layoutIfNeeded();
        return chooser;
    }
    // Shows exactly the fields given, in that order.
    static void showFields(const std::vector<long>& visible) {
        // A positive number shows a field and a negative one hides it. For {12} the stored order
        // is 12, -1, -2 and so on, leaving out -12. The loop starts at 1 because 0 has no negative
        // form.
        std::vector<long> order = visible;
        for (long f = 1; f < PZFieldCount; ++f)
            if (std::find(visible.begin(), visible.end(), f) == visible.end()) order.push_back(-f);
        PZPrefs::setFieldDisplayOrder(order);
    }
    // Reads the visible rows of the first group, so an index in this result is also a row number
    // in section 0; pathOf builds on that.
    static std::vector<std::string> titles(SortFieldSelection& chooser) {
        std::vector<std::string> out;
        for (const auto& row : chooser.groups().front()->visibleRows()) out.push_back(row->title());
        return out;
    }
    // Gives the first row with the title, or nullopt when no visible row has it. The path holds as
    // long as the rows keep their order, so get a new one after changing the shown fields.
    static std::optional<IndexPath> pathOf(SortFieldSelection& chooser, const std::string& title) {
        auto t = titles(chooser);
        auto it = std::find(t.begin(), t.end(), title);
        if (it == t.end()) return std::nullopt;
        return IndexPath::indexPathForRow(static_cast<int>(it - t.begin()), 0);
    }
    // The cast gives null when the table has no cell there or the cell is of an unrelated class.
    static PZTableViewSortableCell* cellAt(SortFieldSelection& chooser, IndexPath path) {
        return dynamic_cast<PZTableViewSortableCell*>(chooser.table()->cellForRowAtIndexPath(path));
    }
    // The arrow the row of a title shows.
    static int arrowOf(SortFieldSelection& chooser, const std::string& title) {
        // The answer 99 means that the row, its sortable cell or its direction control is missing.
        // It is no arrow value, so comparing it with 0, 1 or a flipped sign fails instead of
        // matching by chance.
        auto path = pathOf(chooser, title);
        if (!path) return 99;
        auto* cell = cellAt(chooser, *path);
        return cell && cell->direction() ? cell->direction()->sortAccessoryType() : 99;
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::NavigationController> navigation;
    std::shared_ptr<TodoListViewController> list;
    int announced = 0;
};

TEST_F(SortFieldSelectionTest, EachButtonOpensItsOwnRank) {
    showList();
    const struct {
        int button;
        std::int32_t rank;
        const char* identifier;
        const char* title;
    } cases[] = {{1, 0, "Sort1st", "1st Sort"}, {2, 1, "Sort2nd", "2nd Sort"}, {3, 2, "Sort3rd", "3rd Sort"}};
    // Every round closes its chooser before the next button is pressed, because the list is
    // checked for the one modal screen it presents.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        auto chooser = press(c.button);
        ASSERT_NE(chooser, nullptr);
        EXPECT_EQ(chooser->rank(), c.rank);
        EXPECT_EQ(chooser->identifier(), c.identifier);
        EXPECT_EQ(chooser->titleSave(), c.title);
        EXPECT_FALSE(chooser->subtasks());
        EXPECT_EQ(list->modalViewController(), chooser.get());   // on a phone, modal over the list
        chooser->pzTableViewControllerRightButtonAction(*chooser);
        runUntilIdle();
        EXPECT_EQ(list->modalViewController(), nullptr);
    }
    // Ranks run from 0 to 2; one past the end gives empty text for both lookups.
    EXPECT_EQ(SortFieldSelection::titleForRank(3), "");
    EXPECT_EQ(SortFieldSelection::identifierForRank(3), "");

    // The third button changes the third sort field, and only it.
    PZPrefs::setSortFieldSecond(11);
    PZPrefs::setSortFieldThird(12);
    // The second and third fields are stored before the press, so the chooser opens on them. The
    // first is left at its default, which the check below expects to be Folder.
    auto third = press(3);
    ASSERT_NE(third, nullptr);
    auto path = pathOf(*third, "Priority");
    ASSERT_TRUE(path);
    third->table()->tapRow(*path);
    // The row titled Priority stores sort code 8. The other two ranks must still hold what they
    // held before the tap.
    EXPECT_EQ(PZPrefs::sortFieldThird(), 8);
    EXPECT_EQ(PZPrefs::sortFieldFirst(), PZSortFolder);
    EXPECT_EQ(PZPrefs::sortFieldSecond(), 11);
    EXPECT_EQ(arrowOf(*third, "Priority"), third->shownDirection());
    EXPECT_EQ(arrowOf(*third, "Date Added"), 0);
}

TEST_F(SortFieldSelectionTest, PickingTheCurrentFieldTwiceFlipsItsDirectionAndBack) {
    showList();
    auto chooser = press(1);
    ASSERT_NE(chooser, nullptr);
    // The stored direction and the arrow shown are kept apart because their signs need not agree:
    // a Priority sort stored as -1 shows arrow 1.
    const long start = PZPrefs::sortFieldFirstDirection();
    const int shownAtStart = arrowOf(*chooser, "Folder");
    EXPECT_NE(shownAtStart, 0);
    EXPECT_EQ(arrowOf(*chooser, "Alphabetical"), 0);
    auto path = pathOf(*chooser, "Folder");
    ASSERT_TRUE(path);

    // Tapping the row that is already current keeps the field and negates the direction. If start
    // is 1, the preference and the row's sortOrder both become -1, and the arrow changes sign with
    // them. The path stays good for the second tap because flipping does not move the row.
    chooser->table()->tapRow(*path);
    EXPECT_EQ(PZPrefs::sortFieldFirst(), PZSortFolder);
    EXPECT_EQ(PZPrefs::sortFieldFirstDirection(), -start);
    EXPECT_EQ(arrowOf(*chooser, "Folder"), -shownAtStart);
    EXPECT_EQ(chooser->groups().front()->rowAtIndex(path->row)->itemDescriptor()->sortOrder(), -start);
    EXPECT_TRUE(chooser->modified());

    chooser->table()->tapRow(*path);
    EXPECT_EQ(PZPrefs::sortFieldFirstDirection(), start);
    EXPECT_EQ(arrowOf(*chooser, "Folder"), shownAtStart);
    // With the starting direction back, the row's descriptor does not count as dirty, although the
    // row was tapped twice.
    EXPECT_FALSE(chooser->groups().front()->rowAtIndex(path->row)->itemDescriptor()->dirty());

    // Done announces the change once; leaving announces it again.
    announced = 0;
    chooser->pzTableViewControllerRightButtonAction(*chooser);
    runUntilIdle();
    // The counter was cleared after the taps, so posts made by them do not count here. The check
    // is a lower bound: one post for Done and one for leaving, with room for more.
    EXPECT_GE(announced, 2);
    EXPECT_FALSE(chooser->modified());
}

TEST_F(SortFieldSelectionTest, TheRowsFollowTheShownFields) {
    // Builds a new group from the current preferences on each call, so the effect of showFields is
    // visible without opening a chooser. The numbers returned are sort codes, which are not the
    // field numbers passed to showFields.
    auto codesOffered = [] {
        std::vector<std::int32_t> codes;
        const auto group = SortFieldSelection::buildSortFieldsArray();
        for (const auto& row : group->rows())
            codes.push_back(row->itemDescriptor()->groupID());
        return codes;
    };
    showFields({9, 5, 1, 15, 2, 10});
    PZPrefs::setUsingSubtasks(true);
    // The order matters as well as the content. Codes 11, 12, 14, 13 and 0 come back in the two
    // later lists too, whatever fields are shown there.
    EXPECT_EQ(codesOffered(), (std::vector<std::int32_t>{11, 2, 12, 14, 13, 5, 1, 0, 8, 9, 15, 16, 20}));
    auto group = SortFieldSelection::buildSortFieldsArray();
    // Index 11 is the twelfth row, sort code 16, and it names its own interface file. The row
    // before it, code 15, has an empty name.
    EXPECT_EQ(group->rows()[11]->cellNIBName(), DistanceSortCell::kInterfaceFile);
    EXPECT_EQ(group->rows()[11]->title(), "Distance");
    EXPECT_EQ(group->rows()[10]->cellNIBName(), "");
    EXPECT_EQ(group->rows()[0]->cellType(), 8);

    // Location hidden, subtasks off: neither Location, Distance nor Number of Subtasks.
    showFields({9, 5, 1, 2, 10});
    PZPrefs::setUsingSubtasks(false);
    EXPECT_EQ(codesOffered(), (std::vector<std::int32_t>{11, 2, 12, 14, 13, 5, 1, 0, 8, 9}));
    // Importance stays while the star alone is shown.
    showFields({12});
    // Sort codes 2, 5, 1, 8 and 9 are gone with their fields, and 19 appears.
    EXPECT_EQ(codesOffered(), (std::vector<std::int32_t>{11, 12, 14, 13, 0, 19}));
}

TEST_F(SortFieldSelectionTest, TheDistanceRowIsItsOwnCellAndTaller) {
    // The fields are stored before the list and chooser exist, because the Distance row is offered
    // when field 15 is shown.
    showFields({9, 5, 1, 15});
    showList();
    auto chooser = press(1);
    ASSERT_NE(chooser, nullptr);
    auto path = pathOf(*chooser, "Distance");
    ASSERT_TRUE(path);
    EXPECT_NE(dynamic_cast<DistanceSortCell*>(chooser->table()->cellForRowAtIndexPath(*path)), nullptr);
    // The height is worked out per row: 40 for Distance against 33 for the ordinary first row.
    EXPECT_EQ(chooser->pzTableViewControllerHeightForRowAtIndexPath(*chooser, *path), 40);
    EXPECT_EQ(chooser->pzTableViewControllerHeightForRowAtIndexPath(*chooser, IndexPath::indexPathForRow(0, 0)), 33);
    // Without any position the row says so, with the caution symbol.
    const std::string screen = platform::ScreenRenderer::renderKeyWindow();
    // The text comes from rendering the whole key window, which includes the chooser presented
    // over the list; it is printed if the check fails.
    EXPECT_NE(screen.find("From: Unknown"), std::string::npos) << screen;
}

TEST_F(SortFieldSelectionTest, APrioritySortStoredDescendingShowsTheAscendingArrow) {
    PZPrefs::setSortFieldFirst(8);
    PZPrefs::setSortFieldFirstDirection(-1, 8);
    showList();
    auto chooser = press(1);
    ASSERT_NE(chooser, nullptr);
    // Stored -1 is shown as 1, and the list's own first button must agree with the chooser's
    // arrow.
    EXPECT_EQ(arrowOf(*chooser, "Priority"), 1);
    EXPECT_EQ(list->sortButton(1).direction(), 1);
}

TEST_F(SortFieldSelectionTest, TheSubtaskChooserIsModalAndClosesThroughItsParent) {
    platform::Device::setKind(platform::DeviceKind::Tablet);
    showList();
    // Even on a tablet this call presents over the given parent, so the coordinator has no
    // popover; the ordinary chooser on a tablet goes into one.
    auto chooser = SortFieldSelection::presentSubtaskSortFieldSelectorForSortRank(0, list.get());
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(chooser->subtasks());
    EXPECT_EQ(list->modalViewController(), chooser.get());
    EXPECT_EQ(PZPlinkoraSingleton::sharedPZPlinkora().popover(), nullptr);
    chooser->view();
    chooser->pzTableViewControllerRightButtonAction(*chooser);
    runUntilIdle();
    EXPECT_EQ(list->modalViewController(), nullptr);
    // The device kind is set through a static call and not through this fixture, so the test puts
    // the phone back itself.
    platform::Device::setKind(platform::DeviceKind::Phone);
}

TEST_F(SortFieldSelectionTest, OnATabletTheChooserOpensInThePopover) {
    platform::Device::setKind(platform::DeviceKind::Tablet);
    showList();
    list->view();
    // Rank 1 belongs to button 2, whose address is passed along with it. The list's view is loaded
    // first so that its buttons are in place.
    auto chooser = SortFieldSelection::presentSortFieldSelectorForSortRank(1, &list->sortButton(2));
    ASSERT_NE(chooser, nullptr);
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    ASSERT_NE(coordinator.popover(), nullptr);
    EXPECT_EQ(coordinator.popover()->contentViewController().get(), chooser.get());
    // The same button action that dismisses the modal chooser closes the popover here, after which
    // the coordinator holds none.
    chooser->pzTableViewControllerRightButtonAction(*chooser);
    runUntilIdle();
    EXPECT_EQ(coordinator.popover(), nullptr);
    platform::Device::setKind(platform::DeviceKind::Phone);
}

}  // namespace
