// The tablet's group navigation column and its popovers, in the running
// containers: the column's buttons by preferences and side, top lists opened
// at once, groupings in a popover sized to its rows, picks opening their
// lists through the containers, the Searches notice, goal headers.

#include <gtest/gtest.h>

#include "tests/app/CoordinatorFixture.hpp"
#include "tests/navigation/DescribedScreen.hpp"

#include "lists/ListItemNotifications.hpp"
#include "lists/SavedSearch.hpp"
#include "platform/Driver.hpp"
#include "platform/Font.hpp"
#include "platform/LocationServices.hpp"
#include "platform/PopoverController.hpp"
#include "platform/ScreenRenderer.hpp"
#include "screens/notebook_settings/NotebookListViewControllerS1.hpp"
#include "screens/tasklists/GroupListPopoverController.hpp"
#include "screens/tasklists/GroupNavigationController.hpp"
#include "screens/tasklists/TodoListViewController.hpp"
#include "services/PZLocationManager.hpp"

using platform::Driver;
using platform::Rect;

namespace {

// Drives the tablet's group column end to end: each test sets the preferences and database rows,
// launches the app through the fixture, presses buttons or rows, and then looks at the views, the
// popovers and the posted notifications. A press takes one of two paths: a top list posts its
// descriptor at once, while a grouping first opens a popover whose picked row posts it. The
// containers answer the post by changing their current controller. Open popovers are state shared
// by the whole process, so they are cleared around each test. Preferences must be set before the
// launch, or be followed by a fresh appearance of the column.
class GroupNavigationTest : public CoordinatorFixture {
protected:
    void SetUp() override {
        CoordinatorFixture::SetUp();
        platform::PopoverController::reset();
    }
    // Popovers go first, while the window they were shown over still exists, then the window, and
    // only then the fixture's own state.
    void TearDown() override {
        platform::PopoverController::reset();
        window_.reset();
        CoordinatorFixture::TearDown();
    }

    GroupNavigationController& tasksColumn() { return *masterTasks_->groupNavigationController(); }
    GroupNavigationController& notebookColumn() { return *masterNotebook_->groupNavigationController(); }

    // The titles of the column's shown buttons, top to bottom, with their y.
    static std::vector<std::pair<std::string, double>> shownButtons(GroupNavigationController& column) {
        // Hidden buttons stay among the subviews, so they are filtered out here rather than
        // assumed absent. Subview order need not be the order on screen, hence the sort by y.
        std::vector<std::pair<std::string, double>> shown;
        for (const auto& sub : column.view()->subviews()) {
            auto* button = dynamic_cast<GroupNavigationButtonView*>(sub.get());
            if (!button || button->isHidden()) continue;
            // Only the first line of the text picture is the title. Without a line break, find
            // gives npos and substr keeps the whole text.
            shown.push_back({button->textPicture().substr(0, button->textPicture().find('\n')), button->frame().y()});
        }
        std::sort(shown.begin(), shown.end(), [](auto& a, auto& b) { return a.second < b.second; });
        return shown;
    }
    static std::vector<std::string> titles(const std::vector<std::pair<std::string, double>>& buttons) {
        std::vector<std::string> out;
        for (auto& [title, y] : buttons) out.push_back(title);
        return out;
    }
    // Shows another tab and comes back, so that the column appears again.
    void reappear(int tab) {
        // Tab 2 is the detour, so callers pass 0 for the tasks or 1 for the notebook; passing 2
        // would select the same tab twice. Idling in between lets the disappearance finish before
        // the column appears again and lays itself out by the current preferences.
        tabs_->setSelectedIndex(2);
        runUntilIdle();
        tabs_->setSelectedIndex(tab);
        runUntilIdle();
    }
    // Gives nullptr when no popover is open, when more than one is, or when the single one holds
    // something other than a group list. The pointer does not own the list.
    static GroupListPopoverController* shownList() {
        auto popovers = platform::PopoverController::visiblePopovers();
        if (popovers.size() != 1) return nullptr;
        return dynamic_cast<GroupListPopoverController*>(popovers.front()->contentViewController().get());
    }
    // The descriptor of the next list-showing post while `body` runs.
    static std::optional<PZItemDescriptor> postedBy(const char* name, const std::function<void()>& body) {
        // Stays empty if nothing is posted or a post carries no descriptor. Every further matching
        // post overwrites the copy, so after several the last one is returned.
        std::optional<PZItemDescriptor> posted;
        auto token = platform::NotificationCenter::defaultCenter().addObserver(
            name, nullptr, [&posted](const platform::Notification& n) {
                if (auto* item = ListItemNotifications::listItem(n)) posted = *item;
            });
        body();
        // The observer writes to a local by reference, so it has to be gone before this function
        // returns. It also means that only posts made while body runs are caught; a body whose
        // effect comes later must idle by itself, as touch does.
        platform::NotificationCenter::defaultCenter().removeObserver(token);
        return posted;
    }
    // A finger on a column's button, where the window shows it.
    void touch(GroupNavigationButtonController& button) {
        platform::View& control = *button.button();
        ASSERT_TRUE(control.isVisibleInWindow());
        // The window takes points in its own coordinates, so the button's centre is converted
        // first. Began and ended share one time, making a press of no duration.
        const platform::Point p = control.convertPointToWindow({control.bounds().midX(), control.bounds().midY()});
        const double t = platform::Clock::shared().monotonic();
        window_->touchBegan(p, t);
        window_->touchEnded(p, t);
        runUntilIdle();
    }
    // Unlike touch, this does not idle afterwards. Tests that check what follows a pick, such as
    // the popover's closing, call runUntilIdle themselves.
    static void tap(const std::string& title) {
        auto result = Driver::tapTitled(title);
        ASSERT_TRUE(result.ok) << title << ": " << result.message;
    }
};

TEST_F(GroupNavigationTest, TheTasksColumnShowsTheTopListsThenTheUsersGroupings) {
    // The order lists field numbers, and a negative number marks a hidden field. Here 1 and 2 give
    // Folder and Context, while 12 gives no grouping of its own but brings Hotlist and Starred.
    PZPrefs::setFieldDisplayOrder({1, 2, 12, -3, -4, -5, -6, -7, -8, -9, -10, -11, -13, -14, -15, -16});
    launch(true);
    auto shown = shownButtons(tasksColumn());
    EXPECT_EQ(titles(shown), (std::vector<std::string>{"All Tasks", "Hotlist", "Starred", "Folder", "Context",
                                                        "Recent", "Searches"}));
    ASSERT_EQ(shown.size(), 7u);
    EXPECT_EQ(shown[0].second, 8);
    EXPECT_EQ(shown[3].second, 8 + 3 * GroupNavigationButtonLarge::kHeight);
    const double tall = tasksColumn().view()->frame().height();
    // Three large top buttons, four small ones and a margin of 8 at either end. The height is kept
    // in tall to be compared after the preferences change.
    EXPECT_EQ(tall, 8 + 3 * GroupNavigationButtonLarge::kHeight + 4 * GroupNavigationButtonSmall::kHeight + 8);
    // The items carry their buttons' rectangles; the hidden ones take no room.
    const auto& items = tasksColumn().buttonData();
    ASSERT_EQ(items.size(), 7u);
    EXPECT_EQ(items[3].displayListType(), PZListTypeFolder);
    EXPECT_EQ(items[3].rect(), (PZItemDescriptor::Rect{0, static_cast<float>(shown[3].second), 67,
                                                       static_cast<float>(GroupNavigationButtonSmall::kHeight)}));
    EXPECT_EQ(tasksColumn().view()->frame().x(), 0);
    EXPECT_EQ(tasksColumn().view()->frame().width(), 83);

    // Without priority, due date, star and status the hotlist and star go:
    // the first grouping follows All Tasks, the column two buttons shorter.
    PZPrefs::setFieldDisplayOrder({1, 2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16});
    reappear(0);
    shown = shownButtons(tasksColumn());
    EXPECT_EQ(titles(shown), (std::vector<std::string>{"All Tasks", "Folder", "Context", "Recent", "Searches"}));
    EXPECT_EQ(shown[1].second, 8 + GroupNavigationButtonLarge::kHeight);
    EXPECT_EQ(tasksColumn().view()->frame().height(), tall - 2 * GroupNavigationButtonLarge::kHeight);
    EXPECT_TRUE(tasksColumn().hotlistButton()->view()->isHidden());
    // A button that is not shown keeps its item, disabled, at its old index: the hotlist is still
    // at 1.
    EXPECT_FALSE(tasksColumn().buttonData()[1].enabled());

    // The user's order is the column's.
    PZPrefs::setFieldDisplayOrder({11, 15, 3, 10, -1, -2, -4, -5, -6, -7, -8, -9, -12, -13, -14, -16});
    reappear(0);
    EXPECT_EQ(titles(shownButtons(tasksColumn())),
              (std::vector<std::string>{"All Tasks", "Hotlist", "Status", "Location", "Goal", "Tag", "Recent",
                                        "Searches"}));
}

TEST_F(GroupNavigationTest, TheNotebookColumnShowsAllNotesFolderWhileFoldersAreShownAndRecent) {
    launch(true);
    tabs_->setSelectedIndex(1);
    runUntilIdle();
    EXPECT_EQ(titles(shownButtons(notebookColumn())), (std::vector<std::string>{"All Notes", "Folder", "Recent"}));
    // The task side's buttons are not in the notebook's column.
    EXPECT_EQ(notebookColumn().hotlistButton()->view()->superview(), nullptr);

    // Field 1 is hidden, so Folder goes. Context and Goal are shown by 2 and 3 but add nothing
    // here, since the notebook's column ignores them.
    PZPrefs::setFieldDisplayOrder({2, 3, -1, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16});
    reappear(1);
    EXPECT_EQ(titles(shownButtons(notebookColumn())), (std::vector<std::string>{"All Notes", "Recent"}));
    EXPECT_EQ(notebookColumn().view()->frame().height(),
              8 + GroupNavigationButtonLarge::kHeight + GroupNavigationButtonSmall::kHeight + 8);
}

TEST_F(GroupNavigationTest, ATopListButtonOpensItsListAtOnce) {
    insertRow("INSERT INTO tasks (title, starred) VALUES ('Water the plants', 1)");
    launch(true);
    std::optional<PZItemDescriptor> posted;
    // The outer call counts page list posts while the inner one catches the task list's
    // descriptor, so a single touch proves both that the right list was asked for and that the
    // other side was left alone. The touch idles inside both, so deferred posts count too.
    EXPECT_EQ(postsOf(DisplayNotebookPageList, [&] { posted = postedBy(DisplayTaskList, [&] { touch(*tasksColumn().starredButton()); }); }),
              0);
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->displayListTypeRaw(), PZListTypeStarred);
    EXPECT_TRUE(platform::PopoverController::visiblePopovers().empty());
    auto* list = dynamic_cast<TodoListViewController*>(masterTasks_->currentViewController().get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->title(), "Starred");
    EXPECT_NE(platform::ScreenRenderer::renderKeyWindow().find("Water the plants"), std::string::npos);

    // The notebook's All Notes shows the list of every page.
    tabs_->setSelectedIndex(1);
    runUntilIdle();
    posted = postedBy(DisplayNotebookPageList, [&] { touch(*notebookColumn().allItemsButton()); });
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->displayListTypeRaw(), PZListTypeAllNotes);
    // All Notes stands for no single group, which the descriptor expresses as group -1.
    EXPECT_EQ(posted->groupID(), -1);
    EXPECT_NE(dynamic_cast<NotebookListViewControllerS1*>(masterNotebook_->currentViewController().get()), nullptr);
}

TEST_F(GroupNavigationTest, AGroupingOpensAPopoverOfItsGroupsAndAPickShowsTheGroupsList) {
    // The row's id is kept because it is both the task's folder and the group id expected in the
    // post.
    const std::uint32_t errands = insertRow("INSERT INTO folders (name) VALUES ('Errands')");
    insertRow("INSERT INTO folders (name) VALUES ('Work')");
    insertRow("INSERT INTO tasks (title, folder) VALUES ('Buy stamps', " + std::to_string(errands) + ")");
    launch(true);
    tap("Folder");
    GroupListPopoverController* list = shownList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->typeOfList(), PZListTypeFolder);
    EXPECT_EQ(list->scope(), 0);
    auto popover = platform::PopoverController::visiblePopovers().front();
    EXPECT_EQ(popover->popoverArrowDirection(), platform::PopoverArrowDirectionLeft);
    EXPECT_EQ(popover.get(), tasksColumn().popover().get());
    // Two folders, then Any and No below a header: 4 rows of 33 and one header of 20.
    EXPECT_EQ(popover->popoverContentSize(), (platform::Size{220, 4 * 33 + 20}));
    EXPECT_EQ(list->table()->numberOfSections(), 2);
    // The first section of folders has no header and takes no height, in contrast to goals, where
    // even the first has one.
    EXPECT_EQ(list->table()->rectForHeaderInSection(0).height(), 0);
    EXPECT_EQ(list->table()->rectForHeaderInSection(1).height(), 20);
    // The item caches its popover list; the row remembers its cell.
    EXPECT_EQ(tasksColumn().foldersButton()->listItem()->controller().get(), list);
    ASSERT_TRUE(list->listsToDisplay());
    EXPECT_NE((*list->listsToDisplay())[0][0].cell(), nullptr);
    const std::string screen = platform::ScreenRenderer::renderKeyWindow();
    EXPECT_NE(screen.find("popover:"), std::string::npos);
    EXPECT_NE(screen.find("[0.0] Errands"), std::string::npos) << screen;

    // The post is made within the tap itself, so it is caught without idling. Closing the popover
    // and showing the list are checked only after the idle below.
    std::optional<PZItemDescriptor> posted = postedBy(DisplayTaskList, [] { tap("Errands"); });
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->displayListTypeRaw(), PZListTypeFolder);
    EXPECT_EQ(posted->groupID(), static_cast<std::int32_t>(errands));
    // The popover's row remembers its cell, but the descriptor that is posted must not carry it
    // out to the list that receives it.
    EXPECT_EQ(posted->cell(), nullptr);
    runUntilIdle();
    EXPECT_TRUE(platform::PopoverController::visiblePopovers().empty());
    // The column lets go of the popover once it closes, but the item still holds the list
    // controller. That keeps the pointer in list valid for the comparison further down.
    EXPECT_EQ(tasksColumn().popover(), nullptr);
    auto* shown = dynamic_cast<TodoListViewController*>(masterTasks_->currentViewController().get());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->title(), "Errands");
    EXPECT_NE(platform::ScreenRenderer::renderKeyWindow().find("Buy stamps"), std::string::npos);

    // Opened again, the same list serves; a tap outside closes it.
    tap("Folder");
    EXPECT_EQ(shownList(), list);
    ASSERT_TRUE(Driver::tapOutsidePopover().ok);
    EXPECT_TRUE(platform::PopoverController::visiblePopovers().empty());
    EXPECT_EQ(tasksColumn().popover(), nullptr);
}

TEST_F(GroupNavigationTest, GoalsHaveAHeaderForEachLevelEvenTheFirst) {
    PZPrefs::setFieldDisplayOrder({3, -1, -2, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -15, -16});
    // One goal for each level, so that each level gets a section of its own.
    insertRow("INSERT INTO goals (name, level) VALUES ('Run a marathon', 0), ('Learn Dutch', 1), ('Tidy up', 2)");
    launch(true);
    tap("Goal");
    GroupListPopoverController* list = shownList();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->table()->numberOfSections(), 4);
    std::vector<std::string> headers;
    double headerHeights = 0;
    for (int s = 0; s < 4; ++s) {
        headerHeights += list->table()->rectForHeaderInSection(s).height();
        // The section after the three levels has a header view too, with an empty title, so it
        // adds an empty string here and 20 to the heights.
        if (auto* header = dynamic_cast<GroupListSectionHeaderView*>(list->table()->headerViewForSection(s)))
            headers.push_back(header->title()->text());
    }
    EXPECT_EQ(headers, (std::vector<std::string>{"Lifelong Goals", "Long-term Goals", "Short-term Goals", ""}));
    EXPECT_EQ(headerHeights, 4 * 20);
    // Four headers of 20 and five rows of 33, the three goals plus Any and No, come to 245.
    EXPECT_EQ(platform::PopoverController::visiblePopovers().front()->popoverContentSize(),
              (platform::Size{220, 4 * 20 + 5 * 33}));
    const std::string screen = platform::ScreenRenderer::renderKeyWindow();
    EXPECT_NE(screen.find("Lifelong Goals"), std::string::npos) << screen;
}

TEST_F(GroupNavigationTest, ThePlacesPopoverAsksForAFreshPositionAndListsThePlaces) {
    PZPrefs::setFieldDisplayOrder({15, -1, -2, -3, -4, -5, -6, -7, -8, -9, -10, -11, -12, -13, -14, -16});
    insertRow("INSERT INTO locations (name) VALUES ('Home')");
    PZLocationManager& places = PZLocationManager::sharedLocation();
    // The manager is shared by the process, so it starts from a known state. Location services and
    // the preference are both switched on before the launch.
    places.reset();
    platform::LocationServices::setEnabled(true);
    PZPrefs::setUseLocationManager(true);
    launch(true);
    // Launching alone must not start an update; this makes the check after the tap show that
    // opening the popover did.
    EXPECT_FALSE(places.updateInProgress());
    tap("Location");
    GroupListPopoverController* list = shownList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->typeOfList(), PZListTypeLocation);
    EXPECT_TRUE(places.updateInProgress());
    EXPECT_NE(platform::ScreenRenderer::renderKeyWindow().find("Home"), std::string::npos);
    // Manager and services outlive the test, so both are put back for the tests that follow.
    places.reset();
    platform::LocationServices::setEnabled(false);
}

TEST_F(GroupNavigationTest, WithoutSavedSearchesTheNoticeOpensNothingButClosesThePopover) {
    launch(true);
    tap("Searches");
    GroupListPopoverController* list = shownList();
    ASSERT_NE(list, nullptr);
    const std::string notice = SavedSearch::noSearchesNotice();
    // The notice wraps, so its row is as tall as the text measured at the popover's width of 220,
    // plus 4, instead of the usual 33. The 1000 only leaves the text ample room to grow.
    const double noticeHeight =
        platform::TextMeasure::sizeWithFont(notice, platform::Font::withName("ArialMT", 11), platform::Size{220, 1000})
            .height + 4;
    EXPECT_EQ(platform::PopoverController::visiblePopovers().front()->popoverContentSize(),
              (platform::Size{220, noticeHeight}));
    auto* cell = dynamic_cast<GroupListPopoverTableCell*>(list->table()->cellForRowAtIndexPath({0, 0}));
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->title()->text(), notice);
    EXPECT_EQ(cell->title()->numberOfLines(), 0);
    EXPECT_EQ(cell->accessoryType(), platform::TableViewCellAccessoryType::None);
    EXPECT_FALSE(cell->countBadge()->descriptor());

    auto before = masterTasks_->currentViewController();
    // The notice looks like a row and can be tapped, but names no list, so the count of posts must
    // stay at zero. The assertion inside the lambda leaves only the lambda when it fails.
    EXPECT_EQ(postsOf(DisplayTaskList, [] { ASSERT_TRUE(Driver::tapRow({0, 0}).ok); }), 0);
    runUntilIdle();
    EXPECT_TRUE(platform::PopoverController::visiblePopovers().empty());
    // The very same controller object is still current, not merely another one of the same kind.
    EXPECT_EQ(masterTasks_->currentViewController(), before);
}

TEST_F(GroupNavigationTest, TheNotebooksRecentPopoverOpensAPageList) {
    insertRow("INSERT INTO notebook (name, dateadd, datemod) VALUES ('Shopping', " +
              std::to_string(static_cast<long>(platform::Clock::shared().now()) - 60) + ", " +
              std::to_string(static_cast<long>(platform::Clock::shared().now()) - 60) + ")");
    launch(true);
    tabs_->setSelectedIndex(1);
    runUntilIdle();
    tap("Recent");
    GroupListPopoverController* list = shownList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->typeOfList(), PZListTypeRecentNotes);
    // Scope 1 is the notebook's side; the tasks' popovers have 0.
    EXPECT_EQ(list->scope(), 1);
    // Two rows of 33 and no header.
    EXPECT_EQ(platform::PopoverController::visiblePopovers().front()->popoverContentSize(), (platform::Size{220, 66}));
    // The reverse of the nesting used for Starred: the outer count watches for stray task list
    // posts while the inner call catches the page list's descriptor.
    EXPECT_EQ(postsOf(DisplayTaskList, [] {
                  auto posted = postedBy(DisplayNotebookPageList, [] { tap("Added"); });
                  ASSERT_TRUE(posted);
                  EXPECT_EQ(posted->displayListTypeRaw(), PZListTypeRecentNotes);
                  EXPECT_EQ(posted->groupID(), 1);
              }),
              0);
    runUntilIdle();
    EXPECT_TRUE(platform::PopoverController::visiblePopovers().empty());
    auto* pages = dynamic_cast<NotebookListViewControllerS1*>(masterNotebook_->currentViewController().get());
    ASSERT_NE(pages, nullptr);
    EXPECT_NE(platform::ScreenRenderer::renderKeyWindow().find("Shopping"), std::string::npos);
}

TEST_F(GroupNavigationTest, TheColumnIsDrawnBesideTheListAndAButtonDrawsItsSeparator) {
    launch(true);
    const std::string screen = platform::ScreenRenderer::renderKeyWindow();
    // Eight columns left of the list column, a button a line.
    for (const char* line : {"| All Tas… | ", "| Hotlist  | ", "| Starred  | ", "| Priority | ", "| Due Date | ",
                             "| Folder   | ", "| Recent   | ", "| Searches | "})
        EXPECT_NE(screen.find(std::string("\n") + line), std::string::npos) << line << "\n" << screen;

    GroupNavigationButtonView& button = *tasksColumn().foldersButton()->buttonView();
    // Rendering the screen may already have drawn the button, and displayIfNeeded draws only a
    // view that is marked, so it is marked by hand first.
    button.setNeedsDisplay();
    button.displayIfNeeded();
    ASSERT_FALSE(button.lastDrawing().empty());
    const std::string drawing = [&] {
        std::string all;
        for (const auto& op : button.lastDrawing()) all += op + "\n";
        return all;
    }();
    // The 66 is one less than the button's width of 67, placing the separator at its right edge.
    EXPECT_NE(drawing.find("line 66 47"), std::string::npos) << drawing;
    button.setSeparatorHidden(true);
    // There is no setNeedsDisplay here on purpose of the check: hiding the separator has to mark
    // the view by itself, or the earlier drawing would still be found below.
    button.displayIfNeeded();
    EXPECT_TRUE(button.lastDrawing().empty());
}

TEST_F(GroupNavigationTest, AColumnGoneWithItsPopoverOpenLeavesNothingBehind) {
    launch(true);
    // This column is built by hand, outside the app's containers, so that the test holds the
    // reference it later drops.
    auto stack = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
    auto column = GroupNavigationController::groupNavigationControllerForTarget(stack, 0);
    window_->addSubview(column->view());
    // No container drives this column, so its appearance calls are made here, in the order a
    // container would make them.
    column->beginAppearance(true, false);
    column->endAppearance(false);
    column->buttonAction(PZListTypeFolder);
    // A weak pointer watches the list without keeping it alive, which the last check depends on.
    std::weak_ptr<platform::ViewController> list = column->foldersButton()->listItem()->controller();
    ASSERT_EQ(shownList(), list.lock().get());
    // A tag that names no list does nothing.
    column->buttonAction(PZListTypeAlarm);
    EXPECT_EQ(shownList(), list.lock().get());

    // The window holds the view through its superview, so the view is taken out before the column
    // is released.
    column->view()->removeFromSuperview();
    column.reset();
    runUntilIdle();
    EXPECT_TRUE(platform::PopoverController::visiblePopovers().empty());
    // An expired pointer shows that the item's cache and the popover have both let go of the list;
    // one owner left over would keep it alive.
    EXPECT_TRUE(list.expired());
}

}  // namespace
