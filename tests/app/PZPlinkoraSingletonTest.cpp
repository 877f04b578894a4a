// The coordinator's tablet popover (one at a time, remembered for a
// rotation, resized and dismissed on request) and the single-item end of a
// sync (one coalesced NotificationSyncDone, alarms brought up to date).

#include <gtest/gtest.h>

#include "navigation/AppState.hpp"
#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Device.hpp"
#include "platform/LocalNotifications.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/PopoverController.hpp"
#include "platform/ViewController.hpp"
#include "platform/Window.hpp"
#include "shell/PZPrefs.hpp"
#include "store/PlinkoraDB.hpp"
#include "store/Task.hpp"
#include "sync/Network.hpp"
#include "sync/SyncBarController.hpp"
#include "tests/shell/ShellTestEnvironment.hpp"

namespace {

// An opener's popover delegate: answers the should-dismiss question or not at all.
struct Opener : platform::PopoverControllerDelegate {
    // When false, the delegate counts as one that does not answer the question, and agrees has no
    // effect.
    bool asks = true;
    bool agrees = true;
    int questions = 0;
    // Counts the notices after a dismissal. Tests expect it to rise for a tap outside and to stay
    // 0 when the popover is dismissed in code.
    int dismissed = 0;
    bool respondsToShouldDismissPopover() const override { return asks; }
    bool popoverControllerShouldDismissPopover(platform::PopoverController&) override {
        ++questions;
        return agrees;
    }
    void popoverControllerDidDismissPopover(platform::PopoverController&) override { ++dismissed; }
};

// The coordinator, the database and the local notifications are shared objects that outlive a
// test, so they are reset around each one. A visible tablet window is set up because popovers are
// anchored in it. Tests open a popover with open(), act on it directly or by notification, and
// compare what the coordinator remembers with what is really on the screen.
class PZPlinkoraSingletonTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        PlinkoraDB::resetSharedDB();
        coordinator().reset();
        platform::Device::setKind(platform::DeviceKind::Tablet);
        window_ = std::make_shared<platform::Window>(platform::Screen::bounds());
        window_->setRootViewController(std::make_shared<platform::ViewController>());
        window_->makeKeyAndVisible();
        platform::Application::registerWindow(window_);
    }
    void TearDown() override {
        // Workers are stopped and joined first, so none is still running when the coordinator and
        // the database are reset.
        platform::WorkerThread::cancelAndJoinAll();
        coordinator().reset();
        Network::setStatusDisplay(nullptr);
        platform::LocalNotifications::shared().reset();
        PlinkoraDB::resetSharedDB();
        ShellTest::TearDown();
    }
    static PZPlinkoraSingleton& coordinator() { return PZPlinkoraSingleton::sharedPZPlinkora(); }
    // The size set here is the popover's starting size, 320 by 300 by default, which the content
    // size test expects to find unchanged after incomplete requests.
    static std::shared_ptr<platform::ViewController> content(double height = 300) {
        auto c = std::make_shared<platform::ViewController>();
        c->setContentSizeForViewInPopover({320, height});
        return c;
    }
    // Opens a popover with the content through the coordinator, anchored in the window.
    void open(std::shared_ptr<platform::ViewController> c, Opener* opener) {
        // Making the popover and showing it are separate steps: the first gives the coordinator
        // the content and the opener, the second puts it on the screen. A null opener is allowed.
        // The opener is passed as a bare pointer, so the caller keeps it alive or, for a screen,
        // lets it go on purpose.
        ASSERT_TRUE(coordinator().popoverWithContentViewController(std::move(c), opener));
        coordinator().presentPopoverFromRect(platform::Rect(100, 100, 40, 30), window_.get(),
                                             platform::PopoverArrowDirectionAny, true);
    }
    static std::size_t visiblePopovers() { return platform::PopoverController::visiblePopovers().size(); }

    std::shared_ptr<platform::Window> window_;
};

// The first popover is held here as well, so it can still be asked whether it is visible after the
// coordinator has let it go.
TEST_F(PZPlinkoraSingletonTest, ASecondPopoverDismissesTheFirstWithoutTellingItsDelegate) {
    Opener first, second;
    open(content(), &first);
    auto firstPopover = coordinator().popover();
    EXPECT_TRUE(firstPopover->isPopoverVisible());
    // The popover answers to the coordinator, and the opener is kept separately as
    // popoverDelegate(). That is how questions and notices can be passed on, or held back.
    EXPECT_EQ(firstPopover->delegate(), &coordinator());

    open(content(), &second);
    EXPECT_FALSE(firstPopover->isPopoverVisible());
    EXPECT_NE(coordinator().popover(), firstPopover);
    EXPECT_EQ(coordinator().popoverDelegate(), &second);
    EXPECT_EQ(visiblePopovers(), 1u);
    // Neither asked nor told: the sum is 0 only if both counters are.
    EXPECT_EQ(first.dismissed + first.questions, 0);

    // The result says whether there was a popover to dismiss: true now, false on the second call,
    // when the coordinator has already forgotten it.
    EXPECT_TRUE(coordinator().dismissPopoverAnimated(false));
    EXPECT_EQ(coordinator().popover(), nullptr);
    EXPECT_EQ(coordinator().popoverDelegate(), nullptr);
    EXPECT_FALSE(coordinator().dismissPopoverAnimated(true));
    EXPECT_EQ(visiblePopovers(), 0u);
}

TEST_F(PZPlinkoraSingletonTest, ATapOutsideIsRelayedToTheOpener) {
    Opener opener;
    opener.agrees = false;
    open(content(), &opener);
    auto popover = coordinator().popover();
    // The opener refuses, so the tap leaves the popover up and the coordinator still holds the
    // same one. Once it agrees, the same tap closes it, tells the opener once and clears both
    // references.
    EXPECT_FALSE(popover->tapOutside());
    EXPECT_EQ(coordinator().popover(), popover);
    opener.agrees = true;
    EXPECT_TRUE(popover->tapOutside());
    EXPECT_EQ(opener.dismissed, 1);
    EXPECT_EQ(coordinator().popover(), nullptr);
    EXPECT_EQ(coordinator().popoverDelegate(), nullptr);
}

// A screen that opened the popover and went while it stayed up (a link or a
// tab change replaced it): neither a tap outside nor the coordinator's
// dismissal on request tells it anything; the popover goes as one without an
// opener's question would.
TEST_F(PZPlinkoraSingletonTest, AnOpenerScreenGoneWhileItsPopoverIsUpIsNotTold) {
    // Both a screen and a delegate. The plain openers of the other tests stay alive throughout,
    // while this one is owned by a shared pointer and can go first.
    struct OpenerScreen : platform::ViewController, Opener {};
    enum class Then { TapOutside, DismissPopover };
    for (Then then : {Then::TapOutside, Then::DismissPopover}) {
        SCOPED_TRACE(static_cast<int>(then));
        auto screen = std::make_shared<OpenerScreen>();
        open(content(), screen.get());
        EXPECT_EQ(coordinator().popoverDelegate(), screen.get());
        auto popover = coordinator().popover();
        // Drops the last reference. Neither the popover nor the coordinator keeps the opener
        // alive, and popoverDelegate() must then read null and not a stale pointer.
        screen.reset();
        EXPECT_EQ(coordinator().popoverDelegate(), nullptr);
        switch (then) {
            case Then::TapOutside:
                // With nobody left to ask, a tap outside closes the popover straight away.
                EXPECT_TRUE(popover->tapOutside());
                break;
            case Then::DismissPopover:
                // Only an opener that answers may have it dismissed so; none is left to answer.
                EXPECT_FALSE(coordinator().dismissPopover());
                EXPECT_TRUE(coordinator().dismissPopoverAnimated(false));
                break;
        }
        EXPECT_FALSE(popover->isPopoverVisible());
        EXPECT_EQ(coordinator().popover(), nullptr);
        EXPECT_EQ(visiblePopovers(), 0u);
    }
}

// A request carries the wanted size as a rectangle under "CGRect". The width is taken as it is,
// and the height is cut to the screen's current height less 100.
TEST_F(PZPlinkoraSingletonTest, ContentSizeChangesAreHeldBelowTheScreen) {
    auto& center = platform::NotificationCenter::defaultCenter();
    // Without a popover, user info or rectangle nothing happens.
    center.post(NotificationPopoverContentDidChangeSize, nullptr,
                {{"CGRect", platform::rectValue(platform::Rect(0, 0, 320, 500))}});
    Opener opener;
    open(content(), &opener);
    center.post(NotificationPopoverContentDidChangeSize);
    center.post(NotificationPopoverContentDidChangeSize, nullptr, {{"Other", platform::Value(1)}});
    // Still the size the content came with: a post without user info, or with other keys, is
    // ignored.
    EXPECT_EQ(coordinator().popover()->popoverContentSize(), (platform::Size{320, 300}));

    struct Case {
        const char* what;
        platform::InterfaceOrientation orientation;
        double height, expected;
    };
    // On the 768 by 1024 screen a height of 2000 becomes 1024 - 100 = 924 upright and 768 - 100 =
    // 668 on its side. A height of 500 is below the limit and is kept.
    const Case cases[] = {
        {"fits", platform::InterfaceOrientation::Portrait, 500, 500},
        {"taller than the portrait screen less 100", platform::InterfaceOrientation::Portrait, 2000, 924},
        {"landscape: the width of the portrait bounds", platform::InterfaceOrientation::LandscapeLeft, 2000, 668},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Status bar and device are turned together, so the two never disagree about which side is
        // the height.
        platform::Application::setStatusBarOrientation(c.orientation);
        platform::Application::setDeviceOrientation(c.orientation);
        center.post(NotificationPopoverContentDidChangeSize, nullptr,
                    {{"CGRect", platform::rectValue(platform::Rect(0, 0, 400, c.height))}});
        EXPECT_EQ(coordinator().popover()->popoverContentSize(), (platform::Size{400, c.expected}));
    }
}

// Closing on request needs an opener that both answers the question and agrees. No opener, or a
// silent one, leaves the popover up, unlike a tap outside. Both notifications follow this rule.
TEST_F(PZPlinkoraSingletonTest, APasscodeRequestClosesThePopoverOnlyWhenItsDelegateAgrees) {
    struct Case {
        const char* what;
        const char* notification;
        // Without a delegate the other two flags have no effect, as no opener is passed.
        bool withDelegate, asks, agrees;
        bool closed;
    };
    const Case cases[] = {
        {"no delegate", NotificationPasscodeRequest, false, true, true, false},
        {"a delegate that does not ask", NotificationPasscodeRequest, true, false, true, false},
        {"a delegate that refuses", NotificationPasscodeRequest, true, true, false, false},
        {"a delegate that agrees", NotificationPasscodeRequest, true, true, true, true},
        {"a dismiss request, agreed", NotificationDismissPopover, true, true, true, true},
        {"a dismiss request, refused", NotificationDismissPopover, true, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Opener opener;
        opener.asks = c.asks;
        opener.agrees = c.agrees;
        open(content(), c.withDelegate ? &opener : nullptr);
        platform::NotificationCenter::defaultCenter().post(c.notification);
        EXPECT_EQ(coordinator().popover() == nullptr, c.closed);
        EXPECT_EQ(visiblePopovers(), c.closed ? 0u : 1u);
        EXPECT_EQ(opener.dismissed, 0);   // dismissed in code: the delegate is not told
        // Takes down a popover that stayed up, so the next case starts with none and nothing
        // refers to this case's opener after it goes out of scope.
        coordinator().dismissPopoverAnimated(false);
    }
}

TEST_F(PZPlinkoraSingletonTest, NoDismissalIsAnimatedWhileASavedStackIsReplayed) {
    // Content that notes how it was taken off the screen.
    struct Content : platform::ViewController {
        std::vector<bool> disappeared;
        void viewDidDisappear(bool animated) override { disappeared.push_back(animated); }
    };
    for (bool replaying : {true, false}) {
        SCOPED_TRACE(replaying);
        // Pushes are not animated during a replay, and dismissals follow the same flag.
        AppState::sharedAppState().setShouldAnimateControllerPushes(!replaying);
        auto shown = std::make_shared<Content>();
        Opener opener;
        open(shown, &opener);
        platform::NotificationCenter::defaultCenter().post(NotificationDismissPopover);
        // An animated dismissal may finish later, so the run loop is emptied before the content's
        // record is read.
        runUntilIdle();
        EXPECT_EQ(coordinator().popover(), nullptr);
        // Compares the whole record: the content left the screen exactly once, and with the
        // expected animation.
        EXPECT_EQ(shown->disappeared, std::vector<bool>{!replaying});
    }
    // The flag lives in the shared app state, so it is put back for whatever runs next.
    AppState::sharedAppState().reset();
}

// The coordinator keeps the popover and its anchor, so it can show it again after a rotation in
// the same frame.
TEST_F(PZPlinkoraSingletonTest, AFinishedRotationPresentsThePopoverAgainWhereItWas) {
    Opener opener;
    open(content(), &opener);
    auto popover = coordinator().popover();
    const platform::Rect before = popover->frame();
    // Called on the popover and not on the coordinator, which therefore still remembers it.
    // Dismissed through the coordinator, as further down, it is forgotten and the next rotation
    // brings nothing back.
    popover->dismissPopoverAnimated(false);   // the rotation took it off the screen
    platform::NotificationCenter::defaultCenter().post(NotificationDeviceDidFinishRotating);
    EXPECT_TRUE(popover->isPopoverVisible());
    EXPECT_EQ(popover->frame(), before);
    coordinator().dismissPopoverAnimated(false);
    platform::NotificationCenter::defaultCenter().post(NotificationDeviceDidFinishRotating);
    EXPECT_EQ(visiblePopovers(), 0u);
}

// The notice waits for the run loop to be idle, and a second request before then is merged into
// the first. The user info with lastComplete 4 and lastRepeat 0 is delivered, and the noteID of
// the second is dropped.
TEST_F(PZPlinkoraSingletonTest, TwoSingleSyncsEndingBeforeIdleGiveOneSyncDoneWithTheFirstsUserInfo) {
    std::vector<platform::Notification> done;
    platform::NotificationCenter::defaultCenter().addObserver(
        NotificationSyncDone, nullptr, [&done](const platform::Notification& n) { done.push_back(n); });
    coordinator().postSyncDoneNotification(
        platform::Dictionary{{"lastComplete", platform::Value(4)}, {"lastRepeat", platform::Value(0)}});
    coordinator().postSyncDoneNotification(platform::Dictionary{{"noteID", platform::Value(9)}});
    // Nothing may arrive during the calls themselves; otherwise the two could not be merged.
    EXPECT_TRUE(done.empty());
    runUntilIdle();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].object, &coordinator());
    EXPECT_EQ(done[0].userInfo,
              (platform::Dictionary{{"lastComplete", platform::Value(4)}, {"lastRepeat", platform::Value(0)}}));
    // After delivery a new request makes a new notice. Without user info it arrives with an empty
    // dictionary.
    coordinator().postSyncDoneNotification(std::nullopt);
    runUntilIdle();
    ASSERT_EQ(done.size(), 2u);
    EXPECT_TRUE(done[1].userInfo.empty());
}

TEST_F(PZPlinkoraSingletonTest, TheEndOfASyncBringsTheAlarmsUpToDate) {
    PZPrefs::setAlertType(1);
    auto task = Task::emptyTask();
    task->setTitle(std::string("Call"));
    // Three days ahead, 3 * 86400 = 259200 seconds, so that the reminder time has not passed and
    // an alarm can be scheduled.
    task->setDuedate(static_cast<std::uint32_t>(platform::Clock::shared().now()) + 3 * 86400);
    task->setReminder(60);
    task->saveWithoutNotification();   // as the sync's write-back: no alarm yet
    // Clears the alarms so that the one counted next can only come from the end of the sync.
    platform::LocalNotifications::shared().reset();

    coordinator().postSyncDoneNotification(std::nullopt);
    // Checked without running the loop: the alarms are updated within the call, while the notice
    // itself waits for idle.
    EXPECT_EQ(platform::LocalNotifications::shared().scheduledLocalNotifications().size(), 1u);
    platform::LocalNotifications::shared().reset();
    // The other way a sync ends must bring the alarm back as well, after the list has been emptied
    // again.
    coordinator().syncDoneNotification();
    EXPECT_EQ(platform::LocalNotifications::shared().scheduledLocalNotifications().size(), 1u);
}

}  // namespace
