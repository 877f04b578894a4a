// The tablet containers and the root tab bar: the columns by orientation,
// lists shown from DisplayTaskList and DisplayNotebookPageList, the detail
// pane's slide, the settings pane's toolbar, and rotation.

#include <gtest/gtest.h>

#include "tests/navigation/DescribedScreen.hpp"

#include "tests/app/CoordinatorFixture.hpp"

#include "app/DualSettingsViewController.hpp"
#include "app/DualViewController.hpp"
#include "app/RulerView.hpp"
#include "lists/ListItemNotifications.hpp"
#include "platform/View.hpp"
#include "screens/tasklists/GroupNavigationController.hpp"

using platform::InterfaceOrientation;
using platform::Rect;

namespace {

// Drives a freshly launched app through rotations, list posts and detail screens, then reads back
// frames, view stacks and counted notifications. Slides end only when the run loop is drained, so
// checks made before runUntilIdle see a pane in mid-slide and checks made after it see the settled
// state. Controllers and views are compared by pointer, so an equal result means the same object
// was kept, not a lookalike. Device orientation is set through static calls and outlives a test,
// which is why teardown puts it back to portrait.
class ContainersTest : public CoordinatorFixture {
protected:
    void SetUp() override {
        CoordinatorFixture::SetUp();
        launch(true);
    }
    void TearDown() override {
        platform::Application::setDeviceOrientation(InterfaceOrientation::Portrait);
        CoordinatorFixture::TearDown();
    }
    // Sets the device orientation before asking for the rotation. The request must be granted, so
    // this fails while the rotation lock refuses the orientation. A failed ASSERT leaves only this
    // helper, not the test that called it.
    static void turn(InterfaceOrientation o) {
        platform::Application::setDeviceOrientation(o);
        ASSERT_TRUE(platform::Application::rotateTo(o));
    }
    // Builds a new descriptor on each call, with the same name throughout, so two lists differ
    // only by their group ID.
    static PZItemDescriptor folderList(std::int32_t folder) {
        return PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindList, folder, std::string("Work"),
                                                                 PZListTypeFolder);
    }
    // Raw pointers in subview order, to be compared with the views the test's own controllers keep
    // alive. The vector is a snapshot and must be taken again after a slide ends.
    static std::vector<platform::View*> paneViews(DualViewController& pane) {
        std::vector<platform::View*> views;
        for (const auto& v : pane.view()->subviews()) views.push_back(v.get());
        return views;
    }
};

TEST_F(ContainersTest, TheColumnsFollowTheOrientation) {
    struct Case {
        InterfaceOrientation orientation;
        double tasksList, tasksDetail, notebookList, notebookDetail, height;
    };
    // In each row the two columns and the 83 points left of them fill the screen's width: 83 + 406
    // + 279 = 768 in portrait, 83 + 560 + 381 = 1024 in landscape. The notebook list stays at 320
    // and its detail takes up the whole difference, 365 or 621.
    const Case cases[] = {
        {InterfaceOrientation::Portrait, 406, 279, 320, 365, 1024 - 69},
        {InterfaceOrientation::LandscapeLeft, 560, 381, 320, 621, 768 - 69},
        {InterfaceOrientation::PortraitUpsideDown, 406, 279, 320, 365, 1024 - 69},
        {InterfaceOrientation::LandscapeRight, 560, 381, 320, 621, 768 - 69},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.orientation));
        turn(c.orientation);
        // The notebook container is not shown, and turns all the same.
        for (auto [container, list, detail] : {std::tuple{masterTasks_.get(), c.tasksList, c.tasksDetail},
                                               std::tuple{masterNotebook_.get(), c.notebookList, c.notebookDetail}}) {
            // The vertical origin is read from the container, so the check holds even if its
            // bounds do not start at zero.
            const double y0 = container->view()->bounds().y();
            EXPECT_EQ(container->myNavigationController()->view()->frame(), Rect(83, y0, list, c.height));
            EXPECT_EQ(container->detailController()->view()->frame(), Rect(83 + list, y0, detail, c.height));
            // The left shadow ends exactly where the list begins: its x plus its width is 83.
            EXPECT_EQ(container->leftShadow()->frame().x(), 83 - container->leftShadow()->frame().width());
            EXPECT_EQ(container->rightShadow()->frame().x(), 83 + list);
            // This line is placed in the list's own coordinates, so the 83 is not added: with a
            // list of 406 it stands at 405, the column's last point.
            EXPECT_EQ(container->navigationBarRightLine()->frame().x(), list - 1);
            EXPECT_EQ(container->groupNavigationController()->view()->frame().y(), 22);
        }
        EXPECT_EQ(tabs_->isLandscape(), platform::isLandscape(c.orientation));
    }
}

TEST_F(ContainersTest, TurningTellsWhichContainerTurns) {
    std::vector<std::pair<std::string, std::int64_t>> heard;
    for (const char* name : {NotificationDeviceWillStartRotating, NotificationDeviceDidFinishRotating}) {
        platform::NotificationCenter::defaultCenter().addObserver(name, nullptr, [&heard](const platform::Notification& n) {
            heard.emplace_back(n.name, n.userInfo.at("Scope").integerValue());
        });
    }
    turn(InterfaceOrientation::LandscapeLeft);
    using Heard = std::vector<std::pair<std::string, std::int64_t>>;
    // Comparing the whole vector fixes the order and the count: both scopes announce the start
    // before either announces the end, and a repeated post would fail the test.
    EXPECT_EQ(heard, (Heard{{NotificationDeviceWillStartRotating, 0},
                            {NotificationDeviceWillStartRotating, 1},
                            {NotificationDeviceDidFinishRotating, 0},
                            {NotificationDeviceDidFinishRotating, 1}}));
}

TEST_F(ContainersTest, WithRotationLockedOnlyPortraitIsAllowed) {
    struct Case {
        bool locked;
        InterfaceOrientation orientation;
        bool allowed;
    };
    // The lock refuses even the upside-down portrait. Without it that orientation and landscape
    // are both accepted.
    const Case cases[] = {
        {true, InterfaceOrientation::Portrait, true},         {true, InterfaceOrientation::LandscapeLeft, false},
        {true, InterfaceOrientation::PortraitUpsideDown, false}, {false, InterfaceOrientation::LandscapeRight, true},
        {false, InterfaceOrientation::PortraitUpsideDown, true},
    };
    for (const Case& c : cases) {
        PZPrefs::setLockRotation(c.locked);
        EXPECT_EQ(tabs_->shouldAutorotateToInterfaceOrientation(c.orientation), c.allowed)
            << c.locked << " " << static_cast<int>(c.orientation);
    }
    PZPrefs::setLockRotation(true);
    // The device may be held in landscape while the interface stays put: the refused rotation
    // leaves the status bar orientation at portrait.
    platform::Application::setDeviceOrientation(InterfaceOrientation::LandscapeLeft);
    EXPECT_FALSE(platform::Application::rotateTo(InterfaceOrientation::LandscapeLeft));
    EXPECT_EQ(platform::Application::statusBarOrientation(), InterfaceOrientation::Portrait);

    // A selected screen that refuses an orientation is asked first.
    PZPrefs::setLockRotation(false);
    // The lock is off here, so the refusal of landscape can only come from the plain view
    // controller, which accepts portrait alone.
    auto portraitOnly = std::make_shared<platform::ViewController>();
    auto plainTabs = std::make_shared<MasterTabBarController>();
    plainTabs->setViewControllers({portraitOnly});
    EXPECT_FALSE(plainTabs->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
    EXPECT_TRUE(plainTabs->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));
}

TEST_F(ContainersTest, AListShownAgainIsRefreshedAndTheStackKept) {
    int refreshes = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        NotificaitonObjectListRefresh, nullptr, [&refreshes](const platform::Notification&) { ++refreshes; });

    ListItemNotifications::post(DisplayTaskList, folderList(12));
    auto shown = masterTasks_->currentViewController();
    auto* list = dynamic_cast<TodoListViewController*>(shown.get());
    // Fatal, because the next line dereferences the result of the cast.
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->itemDescriptor().groupID(), 12);
    EXPECT_EQ(tasks_->viewControllers(), std::vector<std::shared_ptr<platform::ViewController>>{shown});
    EXPECT_EQ(refreshes, 0);

    // The same list, from a descriptor made anew.
    ListItemNotifications::post(DisplayTaskList, folderList(12));
    // The match is made on what the descriptor says and not on its identity: the second
    // folderList(12) is another object, yet the list is refreshed in place and no new controller
    // is pushed.
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(tasks_->viewControllers(), std::vector<std::shared_ptr<platform::ViewController>>{shown});

    // Another list takes its place as the only screen of the column.
    ListItemNotifications::post(DisplayTaskList, folderList(13));
    EXPECT_EQ(refreshes, 1);
    ASSERT_EQ(tasks_->viewControllers().size(), 1u);
    // The old controller is still held by shown, so a new one cannot happen to be given its
    // address and make this comparison misleading.
    EXPECT_NE(tasks_->viewControllers()[0], shown);
    EXPECT_EQ(masterTasks_->currentViewController(), tasks_->viewControllers()[0]);

    // Notebook lists go to the notebook container only.
    PZItemDescriptor pages = PZItemDescriptor::pzItemDescripterWithType(PZItemKindNotebookPage, PZListTypeAllNotes);
    ListItemNotifications::post(DisplayNotebookPageList, pages);
    EXPECT_NE(dynamic_cast<NotebookListViewControllerS1*>(masterNotebook_->currentViewController().get()), nullptr);
    EXPECT_EQ(notebook_->viewControllers().size(), 1u);
    EXPECT_EQ(tasks_->viewControllers().size(), 1u);

    // A descriptor carrying the notebook list shown switches it to its own list.
    auto notes = masterNotebook_->currentViewController();
    PZItemDescriptor recent = PZItemDescriptor::pzItemDescripterWithType(PZItemKindNotebookPage, PZListTypeRecentNotes);
    recent.setGroupID(2);
    // With the controller set, the descriptor is handed to that very screen although its type and
    // group differ from what is shown. The checks below expect group 2 on the same object and a
    // single entry in the stack.
    recent.setController(notes);
    ListItemNotifications::post(DisplayNotebookPageList, recent);
    // The count was 1 before the two notebook posts, so together they add exactly one refresh.
    EXPECT_EQ(refreshes, 2);
    EXPECT_EQ(dynamic_cast<NotebookListViewControllerS1&>(*notes).descripter().groupID(), 2);
    EXPECT_EQ(notebook_->viewControllers(), std::vector<std::shared_ptr<platform::ViewController>>{notes});
}

TEST_F(ContainersTest, TheDetailSlidesInOverAQuarterSecondAndTellsItsEnd) {
    DualViewController& pane = *masterTasks_->detailController();
    const Rect frame = pane.view()->frame();
    auto first = std::make_shared<platform::ViewController>();
    auto second = std::make_shared<platform::ViewController>();
    masterTasks_->displayDetail(first);
    // Lets the first slide finish, so that its animation and its end notification are not counted
    // with those of the second.
    runUntilIdle();

    platform::ViewAnimation::clearRecorded();
    int finished = postsOf(NotificationDetailViewDidFinishAnimating, [&] {
        masterTasks_->displayDetail(second);
        EXPECT_EQ(pane.currentDetailView(), second);   // at once
        // Frames and alpha hold their end values as soon as the slide starts. With a pane 279
        // wide, the new view is already at x 0 and the old one at -279 with alpha 0, though both
        // are still subviews.
        EXPECT_EQ(second->view()->frame(), Rect(0, 0, frame.width(), frame.height()));
        EXPECT_EQ(second->view()->alpha(), 1);
        EXPECT_EQ(first->view()->frame(), Rect(-frame.width(), 0, frame.width(), frame.height()));
        EXPECT_EQ(first->view()->alpha(), 0);
        ASSERT_EQ(platform::ViewAnimation::recorded().size(), 1u);
        EXPECT_EQ(platform::ViewAnimation::recorded()[0].duration, 0.25);
        EXPECT_EQ(paneViews(pane).size(), 2u);   // until the slide ends
    });
    // Nothing is posted during the call itself. The one notification comes when the run loop
    // carries the slide to its end.
    EXPECT_EQ(finished, 0);
    finished = postsOf(NotificationDetailViewDidFinishAnimating, [&] { runUntilIdle(); });
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(paneViews(pane), std::vector<platform::View*>{second->view().get()});
    EXPECT_EQ(masterTasks_->currentDetailViewController(), second.get());
    EXPECT_TRUE(second->hasAppeared());
    EXPECT_FALSE(first->isAppearing());
}

TEST_F(ContainersTest, TheSameDetailScreenTwiceDoesNothingAlsoMidSlide) {
    DualViewController& pane = *masterTasks_->detailController();
    auto screen = std::make_shared<platform::ViewController>();
    platform::ViewAnimation::clearRecorded();
    masterTasks_->displayDetail(screen);
    masterTasks_->displayDetail(screen);   // mid-slide
    EXPECT_EQ(platform::ViewAnimation::recorded().size(), 1u);
    // Two calls for the same screen make one slide, and so one notification.
    EXPECT_EQ(postsOf(NotificationDetailViewDidFinishAnimating, [&] { runUntilIdle(); }), 1);
    masterTasks_->displayDetail(screen);
    EXPECT_EQ(platform::ViewAnimation::recorded().size(), 1u);
    EXPECT_EQ(paneViews(pane), std::vector<platform::View*>{screen->view().get()});
}

TEST_F(ContainersTest, ScreensSentMidSlideLeaveOnlyTheLastOnesView) {
    DualViewController& pane = *masterTasks_->detailController();
    auto a = std::make_shared<platform::ViewController>();
    auto b = std::make_shared<platform::ViewController>();
    auto c = std::make_shared<platform::ViewController>();
    masterTasks_->displayDetail(a);
    masterTasks_->displayDetail(b);
    masterTasks_->displayDetail(c);
    // Each of the three slides reports its own end, even those whose screen was replaced before it
    // arrived. Code that listens must not take a post to mean that the latest screen has settled.
    EXPECT_EQ(postsOf(NotificationDetailViewDidFinishAnimating, [&] { runUntilIdle(); }), 3);
    EXPECT_EQ(paneViews(pane), std::vector<platform::View*>{c->view().get()});
    EXPECT_EQ(pane.currentDetailView(), c);
    EXPECT_TRUE(c->hasAppeared());
    EXPECT_FALSE(a->isAppearing());
    EXPECT_FALSE(b->isAppearing());

    // Back to a screen whose slide out has not ended: it stays.
    masterTasks_->displayDetail(a);
    masterTasks_->displayDetail(c);
    runUntilIdle();
    EXPECT_EQ(paneViews(pane), std::vector<platform::View*>{c->view().get()});
    EXPECT_EQ(c->view()->frame().x(), 0);
    EXPECT_EQ(c->view()->alpha(), 1);
    EXPECT_TRUE(c->hasAppeared());

    // Nothing slides the last one out.
    masterTasks_->displayDetail(nullptr);
    runUntilIdle();
    EXPECT_TRUE(paneViews(pane).empty());
    EXPECT_EQ(masterTasks_->currentDetailViewController(), nullptr);
}

TEST_F(ContainersTest, TheDetailShadowTakesAHeightOtherThanZeroAndStaysHidden) {
    const Rect before = masterTasks_->rightDetailShadow()->frame();
    // Zero is ignored and leaves the frame as it was. Other heights get 44 added, so 300 gives
    // 344, while position and width stay the same.
    masterTasks_->setDetailHeight(0);
    EXPECT_EQ(masterTasks_->rightDetailShadow()->frame(), before);
    masterTasks_->setDetailHeight(300);
    EXPECT_EQ(masterTasks_->rightDetailShadow()->frame(), Rect(before.x(), before.y(), before.width(), 344));
    EXPECT_TRUE(masterTasks_->rightDetailShadow()->isHidden());
}

TEST_F(ContainersTest, TheSettingsPaneFillsTheRestAndKeepsItsToolbar) {
    coordinator().goToTab(2);
    DualSettingsViewController& pane = *masterSettings_->detailController();
    EXPECT_EQ(settings_->view()->frame().width(), 320);
    // The pane takes what the 320 list leaves: 448 in portrait and 704 after the turn to
    // landscape.
    EXPECT_EQ(pane.view()->frame(), Rect(320, masterSettings_->view()->bounds().y(), 768 - 320,
                                         masterSettings_->view()->bounds().height()));
    turn(InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(pane.view()->frame().width(), 1024 - 320);

    auto standard = std::vector<platform::BarButtonItemRef>{
        std::make_shared<platform::BarButtonItem>("A", platform::BarButtonItemStyle::Plain),
        std::make_shared<platform::BarButtonItem>(platform::BarButtonSystemItem::FlexibleSpace),
        std::make_shared<platform::BarButtonItem>("C", platform::BarButtonItemStyle::Plain)};
    pane.setStandardToolbarButtons(standard);

    auto page = std::make_shared<platform::ViewController>();
    page->setTitle("Badge");
    // An empty toolbar sets up the case in which showing a page must fill in the standard items.
    pane.setToolbarItemsArray({});
    pane.displayDetailView(page);
    EXPECT_EQ(pane.toolbarItemsArray(), standard);   // a toolbar without three items gets the standard ones
    EXPECT_EQ(page->view()->frame(), pane.onScreenRect());
    EXPECT_EQ(pane.onScreenRect().y(), 44);
    // Title B carries the incoming text during the slide. At the end title A takes it over at full
    // alpha and B is emptied, ready for the next page.
    EXPECT_EQ(pane.customTitleB().text(), "Badge");
    runUntilIdle();
    EXPECT_EQ(pane.customTitleA().text(), "Badge");
    EXPECT_EQ(pane.customTitleA().alpha(), 1);
    EXPECT_EQ(pane.customTitleB().text(), "");
    EXPECT_EQ(masterSettings_->currentDetailViewController(), page.get());

    // A page sent while another slides in: only the last one's title settles.
    auto other = std::make_shared<platform::ViewController>();
    other->setTitle("Sounds");
    auto third = std::make_shared<platform::ViewController>();
    third->setTitle("Passcode");
    pane.displayDetailView(other);
    pane.displayDetailView(third);
    runUntilIdle();
    EXPECT_EQ(pane.customTitleA().text(), "Passcode");
    // Both earlier pages must be out of the view tree: the one that was settled and the one
    // overtaken in mid-slide.
    EXPECT_EQ(other->view()->superview(), nullptr);
    EXPECT_EQ(page->view()->superview(), nullptr);
    pane.dismissDetailView();
    runUntilIdle();
    EXPECT_EQ(third->view()->superview(), nullptr);
}

TEST_F(ContainersTest, TheSettingsPanesOwnButtonsGoAtTheEnds) {
    DualSettingsViewController& pane = *masterSettings_->detailController();
    // An item made with acts false gets an empty action. The pane's choice between replacing and
    // keeping an end item turns on this.
    auto item = [](const char* title, bool acts) {
        return std::make_shared<platform::BarButtonItem>(
            title, platform::BarButtonItemStyle::Plain,
            acts ? platform::BarButtonItem::Action([](platform::BarButtonItem&) {}) : platform::BarButtonItem::Action());
    };
    auto titles = [&pane] {
        std::string out;
        for (const auto& i : pane.toolbarItemsArray()) out += i->title();
        return out;
    };
    struct Case {
        std::vector<std::pair<const char*, bool>> items;
        bool right;
        const char* expected;
    };
    // With three items the button is added and nothing is lost, even if the end item acts: abc
    // becomes abcX. With four, an acting item at the button's end is replaced, so abcd becomes
    // abcX on the right or Xbcd on the left. An end item without an action is kept, giving abcdX
    // or Xabcd, whatever the item at the other end does.
    const Case cases[] = {
        {{{"a", true}, {"b", false}, {"c", true}}, true, "abcX"},
        {{{"a", true}, {"b", false}, {"c", false}, {"d", true}}, true, "abcX"},
        {{{"a", true}, {"b", false}, {"c", false}, {"d", false}}, true, "abcdX"},
        {{{"a", true}, {"b", false}, {"c", true}}, false, "Xabc"},
        {{{"a", true}, {"b", false}, {"c", false}, {"d", true}}, false, "Xbcd"},
        {{{"a", false}, {"b", false}, {"c", false}, {"d", true}}, false, "Xabcd"},
    };
    for (const Case& c : cases) {
        std::vector<platform::BarButtonItemRef> items;
        for (auto [title, acts] : c.items) items.push_back(item(title, acts));
        // The toolbar is set afresh for each case, so the X of the case before does not carry
        // over.
        pane.setToolbarItemsArray(items);
        if (c.right)
            pane.setRightBarButton(item("X", true));
        else
            pane.setLeftBarButton(item("X", true));
        EXPECT_EQ(titles(), c.expected);
    }
}

TEST_F(ContainersTest, TheRulerTicksEveryTenPointsAndNamesEveryFifty) {
    // A height of 101 just takes in the mark at 100: ticks fall at 10, 20 and so on to 100, which
    // makes ten, and labels at 50 and 100. There is none at 0.
    auto ruler = std::make_shared<RulerView>(Rect(0, 0, 40, 101));
    ruler->displayIfNeeded();
    int ticks = 0, labels = 0;
    for (const std::string& op : ruler->lastDrawing()) {
        // rfind with position 0 tests only the start of the string, so it works as a prefix check.
        if (op.rfind("line ", 0) == 0) ++ticks;
        if (op.rfind("text ", 0) == 0) ++labels;
    }
    EXPECT_EQ(ticks, 10);
    EXPECT_EQ(labels, 2);
    // A mark on the bottom edge is not drawn: at height 10 the tick at 10 is already outside, so
    // no line appears.
    auto tiny = std::make_shared<RulerView>(Rect(0, 0, 40, 10));
    tiny->displayIfNeeded();
    for (const std::string& op : tiny->lastDrawing()) EXPECT_NE(op.rfind("line ", 0), 0u) << op;
}

}  // namespace
