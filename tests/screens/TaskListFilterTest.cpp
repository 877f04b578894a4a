// The list filter screen on a seeded database: the show/hide rows and what
// they store, choosing contexts and tags up to the turn-it-off question and
// its answers, the lists' sections, the master switch, the header counts,
// leaving, and the tablet popover closing under the question.

#include <gtest/gtest.h>

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/AlertView.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/ScreenRenderer.hpp"
#include "platform/Window.hpp"
#include "screens/tasklists/PZTaskListFilterCell.hpp"
#include "screens/tasklists/SortFieldSelection.hpp"
#include "screens/tasklists/TaskListFilterViewController.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Tag.hpp"
#include "tests/screens/ListScreenFixture.hpp"
#include "ui/PZStyle.hpp"

namespace {

using platform::IndexPath;

// Fixture that seeds two contexts and two tagged tasks, then shows the filter screen inside a
// navigation controller in a real window. Tests call open() first, since the helpers below it read
// the screen it stores. Section 0 holds the show/hide rows, section 1 the contexts and section 2
// the tags; row 0 of the two lists is their header.
class TaskListFilterTest : public ListScreenFixture {
protected:
    void SetUp() override {
        ListScreenFixture::SetUp();
        prepare("INSERT INTO contexts (pk, name) VALUES (3, 'Home'), (4, 'Office');"
                "INSERT INTO tasks (pk, title, context, tag) VALUES (1, 'alpha', 3, 'red'), (2, 'beta', 4, 'blue');");
        // The seeded tags reach the screen through the tag list, so it is rebuilt before anything
        // opens. The queue is run, the workers are joined, and the queue is run again to take in
        // whatever they handed back; without this a test could start with the blue and red rows
        // still absent.
        Tag::rebuildTagList();
        runUntilIdle();
        platform::WorkerThread::cancelAndJoinAll();
        runUntilIdle();
        // Context, tag, priority, due date and status shown; subtasks on.
        PZPrefs::setFieldDisplayOrder({9, 5, 2, 10, 11, -1, -3, -4, -6, -7, -8, -12, -13, -14, -15, -16});
        // Adds the Subtasks row, which depends on this setting and not on the field order; it is
        // the fifth show/hide row, at index 4.
        PZPrefs::setUsingSubtasks(true);
        window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 480));
        platform::Application::registerWindow(window);
        parent = std::make_shared<platform::ViewController>();
        navigation = std::make_shared<platform::NavigationController>(parent);
        window->setRootViewController(navigation);
        // The tick checks draw the key window, so the fixture's window has to be the key one.
        window->makeKeyAndVisible();
        runUntilIdle();
        // Counts the posts of the filter notification into changed. A test that cares about a
        // particular step sets the counter to 0 just before it.
        platform::NotificationCenter::defaultCenter().addObserver(
            NotificationFilterPropertiesChanged, nullptr, [this](const platform::Notification&) { ++changed; }, this);
    }
    // Takes down any question still showing before the screens go, then drops the screen, its
    // navigation controller and the parent, and leaves the base fixture's own cleanup for last.
    void TearDown() override {
        platform::AlertView::resetAll();
        screen.reset();
        navigation.reset();
        parent.reset();
        ListScreenFixture::TearDown();
    }
    // The filter screen shown from the parent, its rows on the table.
    void open() {
        TaskFilterSelection::sharedObject().showTaskFilterSelectionViewWithParent(parent.get(), platform::Rect());
        runUntilIdle();
        // The shared selection hands out its current screen; holding it here lets a test go on
        // reading the screen's state after it was dismissed.
        screen = TaskFilterSelection::sharedObject().filterViewController();
        ASSERT_NE(screen, nullptr);
        screen->view();
        // Reload and layout are forced so that the cell helpers find cells at once. The appearance
        // callbacks are not called here; a test that needs them calls them itself.
        screen->table()->reloadData();
        screen->table()->layoutIfNeeded();
    }
    // One number per section, closed lists counting just their header. {5, 4, 1} means five
    // show/hide rows, an open context list (header, Home, Office, No Context) and a closed tag
    // list.
    std::vector<int> rowCounts() {
        std::vector<int> counts;
        for (int s = 0; s < screen->table()->numberOfSections(); ++s)
            counts.push_back(screen->table()->numberOfRowsInSection(s));
        return counts;
    }
    // Takes the section first and the row second, the reverse of indexPathForRow.
    void tap(int section, int row) { screen->table()->tapRow(IndexPath::indexPathForRow(row, section)); }
    // Null when row 0 of the section is another kind of cell, as in section 0, whose rows are
    // segmented cells. Use it for sections 1 and 2.
    FilterGroupCell* header(int section) {
        return dynamic_cast<FilterGroupCell*>(screen->table()->cellForRowAtIndexPath(IndexPath::indexPathForRow(0, section)));
    }
    // Rows count from 1, because row 0 is the header. The row number is also the index into
    // contexts() or tags(), so subcell(1, 3) shows contexts()[3].
    FilterGroupSubcell* subcell(int section, int row) {
        return dynamic_cast<FilterGroupSubcell*>(
            screen->table()->cellForRowAtIndexPath(IndexPath::indexPathForRow(row, section)));
    }
    // Null while no alert is up, which is how the tests check that nothing was asked.
    static std::shared_ptr<platform::AlertView> question() { return platform::AlertView::frontmostAlert(); }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<platform::ViewController> parent;
    std::shared_ptr<platform::NavigationController> navigation;
    std::shared_ptr<TaskListFilterViewController> screen;
    int changed = 0;
};

TEST_F(TaskListFilterTest, TheRowsFollowTheShownFieldsAndTheStore) {
    open();
    EXPECT_EQ(parent->modalViewController(), screen.get());   // modal on a phone
    std::vector<std::string> titles;
    for (const auto& row : screen->tableData()) titles.push_back(row.title().value_or(""));
    EXPECT_EQ(titles, (std::vector<std::string>{"Completed Tasks", "Negative Priority", "Future Tasks",
                                                "Deferred Status", "Subtasks"}));
    EXPECT_EQ(screen->segmentedCellCount(), 5);
    // Three sections, the lists closed: contexts Home, Office, No Context; tags blue, red, No Tag.
    EXPECT_EQ(rowCounts(), (std::vector<int>{5, 1, 1}));
    // Four entries although the section shows one row: index 0 is the header's own entry, and the
    // list stays filled while closed.
    ASSERT_EQ(screen->contexts().size(), 4u);
    EXPECT_EQ(screen->contexts()[3].title(), "No Context");
    ASSERT_EQ(screen->tags().size(), 4u);
    EXPECT_EQ(screen->tags()[1].title(), "blue");
    EXPECT_EQ(screen->tags()[3].title(), "No Tag");
    EXPECT_EQ(screen->table()->heightOfRow(IndexPath::indexPathForRow(0, 0)), 60);
    EXPECT_EQ(screen->table()->heightOfRow(IndexPath::indexPathForRow(0, 1)), 43);
    EXPECT_EQ(header(1)->title()->text(), "Context");
    EXPECT_EQ(header(2)->title()->text(), "Tags");
    EXPECT_TRUE(header(1)->bottomLine()->isHidden());

    // Tag field hidden: no tag section; no tags in the store: no tag section either.
    PZPrefs::setFieldDisplayOrder({9, 5, 2, -10});
    // The new field order is applied by this call. Status (11) is left out of the order too, so
    // Deferred Status goes along with the tag section and five rows become four.
    screen->updateTableDisplay();
    EXPECT_EQ(rowCounts(), (std::vector<int>{4, 1}));   // completed, negative, future, subtasks
    PZPrefs::setFieldDisplayOrder({9, 5, 2, 10});
    // The SQL goes straight to the database, so the tag list has to be rebuilt and its workers
    // finished, as in SetUp, before the screen is updated.
    PlinkoraDB::sharedDB().executeSQL("UPDATE tasks SET tag=''");
    Tag::rebuildTagList();
    runUntilIdle();
    platform::WorkerThread::cancelAndJoinAll();
    runUntilIdle();
    screen->updateTableDisplay();
    // The tag field is shown again here, so the empty tag list alone is what removes the section.
    EXPECT_FALSE(screen->showTags());
    EXPECT_EQ(rowCounts(), (std::vector<int>{4, 1}));   // completed, negative, future, subtasks
}

TEST_F(TaskListFilterTest, TheShowHideRowsStoreTheirSegments) {
    open();
    auto* completed = dynamic_cast<FilterSegmentedCell*>(screen->table()->cellForRowAtIndexPath(IndexPath::indexPathForRow(0, 0)));
    ASSERT_NE(completed, nullptr);
    // Three segments fitted to their titles; two-segment filters in equal halves.
    const auto& three = *completed->segmentedControl();
    ASSERT_EQ(three.numberOfSegments(), 3);
    EXPECT_EQ(three.titleForSegmentAtIndex(1), "RECENT");
    EXPECT_LT(three.widthForSegmentAtIndex(0), three.widthForSegmentAtIndex(1));
    auto* negative = dynamic_cast<FilterSegmentedCell*>(screen->table()->cellForRowAtIndexPath(IndexPath::indexPathForRow(1, 0)));
    ASSERT_NE(negative, nullptr);
    ASSERT_EQ(negative->segmentedControl()->numberOfSegments(), 2);
    EXPECT_NEAR(negative->segmentedControl()->widthForSegmentAtIndex(0),
                negative->segmentedControl()->widthForSegmentAtIndex(1), 1.0);
    // Completed tasks have three states, stored as the segment's index. Going 2, 1, 0 visits each
    // of them and makes every later tap a real change from the one before.
    for (int segment : {2, 1, 0}) {
        completed->segmentedControl()->segmentButtons()[segment]->sendActionsForControlEvents(
            platform::ControlEventTouchUpInside);
        EXPECT_EQ(PZPrefs::shouldFilterCompleted(), segment);
    }
    // Pairs each two-segment row with the getter of its preference. Row 0 is left out because its
    // preference is a number, checked above.
    const struct {
        int row;
        bool (*stored)();
    } hides[] = {{1, PZPrefs::shouldFilterNegative}, {2, PZPrefs::shouldFilterFutureTasks},
                 {3, PZPrefs::shouldFilterDeferred}, {4, PZPrefs::shouldFilterSubtasks}};
    for (const auto& c : hides) {
        SCOPED_TRACE(c.row);
        auto* cell = dynamic_cast<FilterSegmentedCell*>(screen->table()->cellForRowAtIndexPath(IndexPath::indexPathForRow(c.row, 0)));
        ASSERT_NE(cell, nullptr);
        // Segment 1 is HIDE and stores true, segment 0 stores false. The label is read between the
        // two taps, while HIDE is still selected.
        cell->segmentedControl()->segmentButtons()[1]->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
        EXPECT_TRUE(c.stored());
        EXPECT_EQ(cell->accessibilityLabel(), screen->tableData()[c.row].title().value_or("") + ":HIDE");
        cell->segmentedControl()->segmentButtons()[0]->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
        EXPECT_FALSE(c.stored());
    }

    // Leaving announces the filters.
    changed = 0;
    // The queue is run before the checks so that the dismissal can finish. At least one
    // notification is required, not an exact number.
    screen->doneAction();
    runUntilIdle();
    EXPECT_EQ(parent->modalViewController(), nullptr);
    EXPECT_GE(changed, 1);
}

TEST_F(TaskListFilterTest, ChoosingEveryContextAsksToTurnTheFilterOff) {
    open();
    tap(1, 0);   // the header opens the list
    EXPECT_EQ(rowCounts(), (std::vector<int>{5, 4, 1}));
    EXPECT_TRUE(PZPrefs::contextFilterOpen());
    tap(1, 1);
    tap(1, 2);
    // Contexts are stored by their key as text, so Home and Office appear as 3 and 4, not by name.
    EXPECT_EQ(PZPrefs::contextNamesToFilter(), (std::vector<std::string>{"3", "4"}));
    EXPECT_EQ(screen->contexts()[0].filterCount(), 2);
    EXPECT_EQ(question(), nullptr);
    // The terminal draws the chosen rows' ticks.
    const std::string drawn = platform::ScreenRenderer::renderKeyWindow();
    EXPECT_NE(drawn.find("Home  0                       ✓"), std::string::npos) << drawn;
    tap(1, 3);   // No Context: every context chosen
    ASSERT_NE(question(), nullptr);
    EXPECT_EQ(question()->title(), "Disable Context Filter");
    // The third choice is held back as the pending item until the question is answered, so neither
    // its row nor the stored names may show it yet.
    EXPECT_FALSE(screen->contexts()[3].on());   // shown unchosen
    EXPECT_TRUE(subcell(1, 3)->checkmark()->isHidden());
    ASSERT_NE(screen->pendingItem(), nullptr);

    // "No" keeps the filter as it was.
    question()->pressButtonWithTitle("No");
    EXPECT_EQ(PZPrefs::contextNamesToFilter(), (std::vector<std::string>{"3", "4"}));
    EXPECT_FALSE(PZPrefs::shouldDisableContextFilter());
    EXPECT_EQ(screen->pendingItem(), nullptr);

    // Asked again, "Yes" turns it off, closes and greys the list.
    tap(1, 3);
    ASSERT_NE(question(), nullptr);
    question()->pressButtonWithTitle("Yes");
    // Turning the filter off sets a separate flag and leaves the chosen names stored, so the same
    // choice applies when it is turned on again.
    EXPECT_TRUE(PZPrefs::shouldDisableContextFilter());
    EXPECT_EQ(rowCounts(), (std::vector<int>{5, 1, 1}));
    // Starts at 1 because the header entry must stay enabled: its switch is the way to turn the
    // filter back on.
    for (std::size_t i = 1; i < screen->contexts().size(); ++i) EXPECT_FALSE(screen->contexts()[i].enabled());
    EXPECT_TRUE(screen->contexts()[0].enabled());
    EXPECT_FALSE(header(1)->disableSwitch()->isOn());
    // The header still opens a list that is turned off. Home is a chosen row, so if the next tap
    // had an effect, 3 would vanish from the stored names.
    tap(1, 0);
    tap(1, 1);   // a greyed row does nothing
    EXPECT_EQ(PZPrefs::contextNamesToFilter(), (std::vector<std::string>{"3", "4"}));
    // A greyed chosen context shows the grey check mark.
    EXPECT_TRUE(subcell(1, 1)->checkmark()->isHidden());
    EXPECT_FALSE(subcell(1, 1)->checkmarkDisabled()->isHidden());
    EXPECT_NE(platform::ScreenRenderer::renderKeyWindow().find("(✓)"), std::string::npos)
        << platform::ScreenRenderer::renderKeyWindow();
    EXPECT_EQ(subcell(1, 1)->groupIcon()->image(),
              PZStyle::pzStyle().displayListIconDimmedForType(PZListTypeContext, 0));
    EXPECT_TRUE(subcell(1, 1)->title()->text() == "Home" && !subcell(1, 1)->title()->isEnabled());

    // The header's switch turns the filter on again.
    header(1)->disableSwitch()->setOn(true);
    header(1)->disableSwitch()->sendActionsForControlEvents(platform::ControlEventValueChanged);
    EXPECT_FALSE(PZPrefs::shouldDisableContextFilter());
    EXPECT_TRUE(screen->contexts()[1].enabled());
}

TEST_F(TaskListFilterTest, TagsAreStoredByTitleWithNoTagAsLessThan) {
    open();
    tap(2, 0);
    EXPECT_EQ(rowCounts(), (std::vector<int>{5, 1, 4}));
    tap(2, 3);   // No Tag
    tap(2, 1);   // blue
    // No Tag was tapped first but comes last here, so the stored order is not the order of the
    // taps.
    EXPECT_EQ(PZPrefs::tagNamesToFilter(), (std::vector<std::string>{"blue", "<"}));
    EXPECT_EQ(screen->tags()[0].filterCount(), 2);
    // An open tag header with the filter on shows the uncheck-all button instead of the switch.
    EXPECT_EQ(header(2)->uncheckAllButton()->alpha(), 1);
    EXPECT_EQ(header(2)->group()->alpha(), 0);
    header(2)->uncheckAllButton()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_TRUE(PZPrefs::tagNamesToFilter().empty());
    EXPECT_EQ(screen->tags()[0].filterCount(), 0);

    // Starts from an empty choice after the uncheck-all button, so the first two taps choose
    // normally and the third completes the list and raises the question.
    for (int row : {1, 2, 3}) tap(2, row);
    ASSERT_NE(question(), nullptr);
    EXPECT_EQ(question()->title(), "Disable Tags Filter");
    question()->pressButtonWithTitle("Yes");
    EXPECT_TRUE(PZPrefs::shouldDisableTagsFilter());
    EXPECT_EQ(rowCounts(), (std::vector<int>{5, 1, 1}));
    EXPECT_FALSE(PZPrefs::tagFilterOpen());
}

TEST_F(TaskListFilterTest, TheMasterSwitchClosesTheOpenListAndReloadsLater) {
    // Stored before the screen is opened, so the context list comes up open without a tap on its
    // header.
    PZPrefs::setContextFilterOpen(true);
    open();
    screen->viewWillAppear(false);
    screen->viewDidAppear(false);
    EXPECT_TRUE(screen->showingContextList());
    EXPECT_EQ(rowCounts(), (std::vector<int>{5, 4, 1}));
    EXPECT_TRUE(screen->masterSwitch()->isOn());

    screen->masterSwitch()->setOn(false);
    screen->masterSwitch()->sendActionsForControlEvents(platform::ControlEventValueChanged);
    EXPECT_TRUE(PZPrefs::shouldDisableFilters());
    EXPECT_FALSE(screen->showingContextList());
    EXPECT_EQ(rowCounts(), (std::vector<int>{5, 1, 1}));
    // The context entries are greyed at once, while the show/hide rows wait for the delayed
    // rebuild. The two steps of 0.2 s check both sides of it: still enabled at 0.2 s, greyed at
    // 0.4 s.
    EXPECT_FALSE(screen->contexts()[0].enabled());
    EXPECT_TRUE(screen->tableData()[0].enabled());   // rebuilt only after 0.3 s
    advance(0.2);
    EXPECT_TRUE(screen->tableData()[0].enabled());
    advance(0.2);
    EXPECT_FALSE(screen->tableData()[0].enabled());

    // Switched on with nothing open: rebuilt at once.
    screen->masterSwitch()->setOn(true);
    screen->masterSwitch()->sendActionsForControlEvents(platform::ControlEventValueChanged);
    EXPECT_FALSE(PZPrefs::shouldDisableFilters());
    EXPECT_TRUE(screen->tableData()[0].enabled());
    EXPECT_TRUE(screen->contexts()[0].enabled());
}

TEST_F(TaskListFilterTest, OnATabletClosingThePopoverUnderTheQuestionLeavesItsAnswerWithoutEffect) {
    // Set before the screen is shown, since the device kind decides between a popover and a modal
    // screen. The setting is shared, so the test puts the phone back at its end.
    platform::Device::setKind(platform::DeviceKind::Tablet);
    parent->view();
    TaskFilterSelection::sharedObject().showTaskFilterSelectionViewWithParent(parent.get(), platform::Rect(10, 10, 40, 30));
    runUntilIdle();
    auto& coordinator = PZPlinkoraSingleton::sharedPZPlinkora();
    ASSERT_NE(coordinator.popover(), nullptr);
    {
        // Kept in an inner block, and not in the fixture's screen member, so that the test holds
        // no reference when the popover closes.
        auto shown = TaskFilterSelection::sharedObject().filterViewController();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(coordinator.popover()->contentViewController().get(), shown.get());
        shown->view();
        shown->table()->reloadData();
        const auto size = shown->contentSizeForViewInPopover();
        EXPECT_EQ(size.width, 320);
        EXPECT_GE(size.height, 460);
        shown->expandSection(1);
        for (int row : {1, 2, 3}) shown->table()->tapRow(IndexPath::indexPathForRow(row, 1));
        ASSERT_NE(question(), nullptr);
    }
    coordinator.dismissPopoverAnimated(false);
    runUntilIdle();
    EXPECT_EQ(TaskFilterSelection::sharedObject().filterViewController(), nullptr);
    ASSERT_NE(question(), nullptr);
    // The alert outlives the popover and can still be answered, but with its screen gone the
    // answer must not reach the preference.
    question()->pressButtonWithTitle("Yes");
    EXPECT_FALSE(PZPrefs::shouldDisableContextFilter());
    platform::Device::setKind(platform::DeviceKind::Phone);
}

}  // namespace

namespace {

// Keeps each value the cell reports, in order, so a test can check both what was sent and how
// often.
struct ValueRecorder : PZTaskListFilterCellDelegate {
    std::vector<std::int32_t> values;
    void pzTaskListFilterCellDidChangeValue(PZTaskListFilterCell&, std::int32_t value) override { values.push_back(value); }
};

TEST_F(TaskListFilterTest, TheOlderFilterCellShowsItsRowsSegmentsOrCheckMark) {
    PZTaskListFilterCell cell;
    ValueRecorder recorder;
    cell.setDelegate(&recorder);
    auto item = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindSettingsRow, 0, "Done", 112);
    item.setNamesArray(platform::Array{platform::Value("SHOW"), platform::Value("HIDE")});
    item.setValue(1);
    cell.setItem(item);
    EXPECT_FALSE(cell.segmentedControl()->isHidden());
    EXPECT_EQ(cell.segmentedControl()->selectedSegmentIndex(), 1);
    EXPECT_EQ(cell.titleLabel()->frame().x(), 1);
    EXPECT_NEAR(cell.segmentedControl()->widthForSegmentAtIndex(0), cell.segmentedControl()->widthForSegmentAtIndex(1), 1.0);
    cell.segmentedControl()->segmentButtons()[0]->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    // Exactly one value: filling the cell with value 1 reported nothing, and the tap on segment 0
    // reported 0. The tap also wrote 0 into the cell's own item.
    EXPECT_EQ(recorder.values, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(cell.item()->value(), 0);

    // A group row with nothing counted: no segments, no reveal icon, the check mark while on.
    auto group = PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, 3, "Home", PZListTypeContext);
    group.setNamesArray(platform::Array{platform::Value("A"), platform::Value("B")});
    group.setTotalCount(0);
    group.setOn(true);
    // The item has names for two segments and is on, yet a total count of 0 hides the segments and
    // lets the check mark show.
    cell.setItem(group);
    EXPECT_TRUE(cell.segmentedControl()->isHidden());
    EXPECT_TRUE(cell.revealIcon()->isHidden());
    EXPECT_FALSE(cell.checkmarkIcon()->isHidden());
    EXPECT_EQ(cell.titleLabel()->frame().x(), 13);
    group.setTotalCount(4);
    // The item is handed over again after its count changed. It is still on, but with a count of 4
    // the segments and reveal icon take the place of the check mark.
    cell.setItem(group);
    EXPECT_FALSE(cell.segmentedControl()->isHidden());
    EXPECT_FALSE(cell.revealIcon()->isHidden());
    EXPECT_TRUE(cell.checkmarkIcon()->isHidden());
}

}  // namespace
