// The sync button and its base: the button laid on a navigation bar, shown
// only on screens that ask for it, sized to its title; the sync button's
// states driven by the sync notifications and the 60 s wait on the manual clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Device.hpp"
#include "platform/Font.hpp"
#include "platform/NavigationController.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/View.hpp"
#include "shell/PZPrefs.hpp"
#include "sync/PZTabButtonController.hpp"
#include "sync/SyncBarController.hpp"
#include "sync/SyncButtonController.hpp"
#include "tests/shell/ShellTestEnvironment.hpp"
#include "ui/AddTabButtonView.hpp"

namespace {

// A screen that answers whether it wants the button.
class AskingScreen : public platform::ViewController, public PZTabButtonControllerDelegate {
public:
    explicit AskingScreen(bool wants) : wants_(wants) {}
    // A plain ViewController does not implement this interface at all, and the button treats it
    // like a screen that answers false.
    bool shouldShowTabButton() override { return wants_; }

private:
    bool wants_;
};

// Every character the same width, so that titles have known widths.
class FixedWidthMetrics : public platform::FontMetrics {
public:
    // A title then measures its character count times this width: "Sync" at 5 is 20 points.
    explicit FixedWidthMetrics(double width) : width_(width) {}
    double advance(const platform::Font&, char32_t) const override { return width_; }

private:
    double width_;
};

// The sync button with its full-sync request counted instead of made.
class CountingSyncButton : public SyncButtonController {
public:
    // Counts the presses that got past the button's own state check.
    int requests = 0;

protected:
    // Replaces the last step of a press, so that no sync is started and the state check before it
    // still runs.
    void requestFullSync() override { ++requests; }
};

// Gives each test a navigation controller with a plain root screen, registered with the
// coordinator as the settings one. Tests of the base class pass nav_ to setTitle themselves; the
// sync button gets it without being handed it.
class TabButtonTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The animation record is shared by the whole process, so it is emptied before a test
        // looks into it.
        platform::ViewAnimation::reset();
        nav_ = std::make_shared<platform::NavigationController>(std::make_shared<platform::ViewController>());
        // Has to come before a sync button is created, since the button becomes the delegate of
        // this controller.
        PZPlinkoraSingleton::sharedPZPlinkora().setSettingsNavigationController(nav_);
    }
    // The shared button goes first, while the navigation controller it is attached to still
    // exists. Left alive, it would carry its observers and its wait timer into the next test.
    void TearDown() override {
        SyncButtonController::resetSharedObject();
        PZPlinkoraSingleton::sharedPZPlinkora().setSettingsNavigationController(nullptr);
        // Takes back the fixed widths that the width test installs for the whole process.
        platform::FontMetrics::setShared(nullptr);
        platform::ViewAnimation::reset();
        nav_.reset();
        ShellTest::TearDown();
    }

    // Writes a translation table into the test's bundle. Call it before the language is switched
    // and before the titles that should use it are set.
    void useTable(const std::string& language, const std::string& strings) {
        writeFile((ownBundle() / (language + ".lproj") / "Localizable.strings").string(), strings);
        // A table that was loaded earlier would otherwise hide the new file.
        platform::StringTable::clearCache();
    }
    // Tells whether an animation of exactly this duration is on record, not how many. Clear the
    // record before the step under test, or an earlier animation may match.
    static bool recordedAnimation(double seconds) {
        auto all = platform::ViewAnimation::recorded();
        return std::any_of(all.begin(), all.end(), [&](const auto& a) { return a.duration == seconds; });
    }
    // The observers have run when this returns, so the tests can check the button on the next
    // line.
    static void post(const char* name) { platform::NotificationCenter::defaultCenter().post(name); }

    std::shared_ptr<platform::NavigationController> nav_;
};

// ---- the tab button --------------------------------------------------------------------------

TEST_F(TabButtonTest, LaysAHiddenButtonOnTheBarAndBecomesItsDelegate) {
    // The button exists from construction, already at its hidden height. It is setTitle that puts
    // it on the bar and takes over the delegate.
    PZTabButtonController tab;
    EXPECT_EQ(tab.button()->frame().origin.y, AddTabButtonView::kHiddenY);
    tab.setTitle("Sync", nav_);
    EXPECT_EQ(nav_->delegate(), &tab);
    EXPECT_EQ(tab.button()->superview(), &nav_->navigationBar());
    EXPECT_EQ(tab.title(), "Sync");
    EXPECT_EQ(tab.button()->titleForState(platform::ControlStateNormal), "Sync");
    EXPECT_FALSE(tab.showing());
}

TEST_F(TabButtonTest, LeavesTheNavigationControllerWhenDestroyed) {
    // Held outside the block so that the view outlives its controller and its superview can still
    // be asked for.
    std::shared_ptr<AddTabButtonView> button;
    {
        PZTabButtonController tab;
        tab.setTitle("Sync", nav_);
        button = tab.button();
    }
    EXPECT_EQ(nav_->delegate(), nullptr);
    EXPECT_EQ(button->superview(), nullptr);
}

// The width is that of the text plus 20, but at most 90. Six characters of 10 points give 60 + 20
// = 80, seven reach the limit exactly, and 200 points of text are cut to 90.
TEST_F(TabButtonTest, WidthFollowsTheTitleUpToNinetyPoints) {
    struct Case {
        double characterWidth;
        const char* title;
        double width;
    } cases[] = {
        {5, "Sync", 40},           // 20 points of text + 20
        {20, "ABCDEFGHIJ", 90},    // 200 points of text
        {10, "ABCDEFG", 90},       // exactly 70 + 20
        {10, "ABCDEF", 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        // Installed before the title is set, because that is when the text is measured.
        platform::FontMetrics::setShared(std::make_shared<FixedWidthMetrics>(c.characterWidth));
        PZTabButtonController tab;
        tab.setTitle(c.title, nav_);
        const auto& frame = tab.button()->frame();
        EXPECT_EQ(frame.size.width, c.width);
        EXPECT_EQ(tab.buttonWidth(), static_cast<float>(c.width));
        // The right edge stays 5 points from the end of the bar whatever the width, so a longer
        // title grows to the left.
        EXPECT_EQ(frame.origin.x + frame.size.width, nav_->navigationBar().frame().size.width - 5);
    }
}

// The button shows the translation, while title() keeps the untranslated key.
TEST_F(TabButtonTest, TitleIsTranslated) {
    useTable("fr", "\"Sync\" = \"Synchro\";");
    PZPrefs::setUserLanguage("fr");
    PZTabButtonController tab;
    tab.setTitle("Sync", nav_);
    EXPECT_EQ(tab.button()->titleForState(platform::ControlStateNormal), "Synchro");
    EXPECT_EQ(tab.title(), "Sync");
}

TEST_F(TabButtonTest, ShownOnlyOnScreensThatAskForIt) {
    PZTabButtonController tab;
    tab.setTitle("Sync", nav_);
    const auto& button = *tab.button();

    // An animated push from the root: the button slides in, and its frame holds the final position
    // at once.
    nav_->pushViewController(std::make_shared<AskingScreen>(true), true);
    EXPECT_TRUE(tab.showing());
    EXPECT_TRUE(button.isEnabled());
    EXPECT_EQ(button.frame().origin.y, AddTabButtonView::kShownY);
    EXPECT_TRUE(recordedAnimation(AddTabButtonView::kSlideSeconds));

    // Another screen that wants it: the button fades out and back in.
    platform::ViewAnimation::clearRecorded();
    nav_->pushViewController(std::make_shared<AskingScreen>(true), false);
    EXPECT_TRUE(tab.showing());
    EXPECT_TRUE(recordedAnimation(AddTabButtonView::kFadeSeconds));
    // The button is at its faded value right after the push; running the queue brings it back to
    // full.
    EXPECT_EQ(button.alpha(), AddTabButtonView::kFadedAlpha);
    runUntilIdle();
    EXPECT_EQ(button.alpha(), 1.0);

    // A screen that does not ask (a plain screen, or one answering NO) hides it, at once when not animated.
    platform::ViewAnimation::clearRecorded();
    nav_->pushViewController(std::make_shared<AskingScreen>(false), false);
    EXPECT_FALSE(tab.showing());
    EXPECT_FALSE(button.isEnabled());
    EXPECT_EQ(button.frame().origin.y, AddTabButtonView::kHiddenY);
    EXPECT_TRUE(platform::ViewAnimation::recorded().empty());
    // The root is a plain screen, so the answer is again no, and a button that is already hidden
    // needs no animation.
    nav_->popToRootViewControllerAnimated(false);
    EXPECT_FALSE(tab.showing());
    EXPECT_TRUE(platform::ViewAnimation::recorded().empty());   // nothing to fade on a hidden button
}

// Neither a plain screen nor one that answers false brings the button out on a tablet.
TEST_F(TabButtonTest, OnATabletAHiddenButtonStaysHiddenFromScreenToScreen) {
    platform::Device::setKind(platform::DeviceKind::Tablet);
    PZTabButtonController tab;
    tab.setTitle("Sync", nav_);
    nav_->pushViewController(std::make_shared<platform::ViewController>(), false);
    nav_->pushViewController(std::make_shared<AskingScreen>(false), false);
    EXPECT_FALSE(tab.showing());
    EXPECT_EQ(tab.button()->frame().origin.y, AddTabButtonView::kHiddenY);

    nav_->pushViewController(std::make_shared<AskingScreen>(true), false);
    // The second push goes from one asking screen to another, which on a phone would leave the
    // button at its faded value at this point.
    nav_->pushViewController(std::make_shared<AskingScreen>(true), false);
    EXPECT_TRUE(tab.showing());
    EXPECT_EQ(tab.button()->alpha(), 1.0);   // no fade on a tablet
}

// ---- the sync button -------------------------------------------------------------------------

TEST_F(TabButtonTest, SyncButtonFollowsTheSyncs) {
    // The first call creates the button and attaches it to the registered navigation controller;
    // later calls return the same object.
    auto& sync = SyncButtonController::sharedObject();
    EXPECT_EQ(&sync, &SyncButtonController::sharedObject());
    EXPECT_EQ(nav_->delegate(), &sync);
    const auto& button = *sync.button();
    // State, title and enabled flag are checked together because they change together: 1 is an
    // enabled "Sync", 2 a disabled "Syncing", 3 a disabled "Wait".
    auto expect = [&](std::int32_t state, const char* title, bool enabled) {
        EXPECT_EQ(sync.buttonState(), state);
        EXPECT_EQ(button.titleForState(platform::ControlStateNormal), title);
        EXPECT_EQ(button.isEnabled(), enabled);
    };
    expect(1, "Sync", true);

    post(NotificationSyncStarted);
    expect(2, "Syncing", false);
    EXPECT_TRUE(sync.syncing());

    post(NotificationSyncDone);
    expect(3, "Wait", false);
    EXPECT_TRUE(sync.waiting());
    EXPECT_FALSE(sync.syncing());

    // 59.5 s and then 1 s check both sides of the 60 s wait.
    advance(59.5);
    expect(3, "Wait", false);
    advance(1.0);
    expect(1, "Sync", true);
    EXPECT_FALSE(sync.waiting());
}

// The syncs end at 0 s and 30 s. At 75 s a timer left over from the first end would already have
// fired at 60; at 91 s the wait from the second, due at 90, is over.
TEST_F(TabButtonTest, TheWaitCountsFromTheLastSyncsEnd) {
    auto& sync = SyncButtonController::sharedObject();
    post(NotificationSyncDone);
    advance(30);
    post(NotificationSyncStarted);
    post(NotificationSyncDone);
    advance(45);   // 75 s after the first end, 45 s after the second
    EXPECT_EQ(sync.buttonState(), 3);
    advance(16);
    EXPECT_EQ(sync.buttonState(), 1);
    EXPECT_TRUE(sync.button()->isEnabled());
}

// Asking for state 1 has no effect during a sync or the wait after it: the title stays and the
// button remains disabled.
TEST_F(TabButtonTest, StateOneKeepsTheButtonOffWhileASyncRuns) {
    auto& sync = SyncButtonController::sharedObject();
    post(NotificationSyncStarted);
    sync.setSyncButtonTitleForState(1);
    EXPECT_EQ(sync.button()->titleForState(platform::ControlStateNormal), "Syncing");
    EXPECT_FALSE(sync.button()->isEnabled());
    post(NotificationSyncDone);
    sync.setSyncButtonTitleForState(1);
    EXPECT_EQ(sync.button()->titleForState(platform::ControlStateNormal), "Wait");
    EXPECT_FALSE(sync.button()->isEnabled());
}

// Uses its own button instead of the shared one, to count the requests. It follows the same
// notifications.
TEST_F(TabButtonTest, PressAsksForAFullSyncOnlyInTheSyncState) {
    CountingSyncButton sync;
    // Sent as a touch, which shows that the button is wired to the action. The later presses call
    // the action directly, so that its state check is tested apart from the disabled control.
    sync.button()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
    EXPECT_EQ(sync.requests, 1);

    post(NotificationSyncStarted);
    sync.tabButtonAction();
    post(NotificationSyncDone);
    sync.tabButtonAction();
    // Still the first request: the presses during "Syncing" and "Wait" added none.
    EXPECT_EQ(sync.requests, 1);

    advance(SyncButtonController::kWaitSeconds);
    sync.tabButtonAction();
    EXPECT_EQ(sync.requests, 2);
}

TEST_F(TabButtonTest, LocaleChangeKeepsWaitInTheNewLanguage) {
    useTable("fr", "\"Sync\" = \"Synchro\";\n\"Wait\" = \"Attendez\";\n\"Syncing\" = \"Synchronisation\";");
    auto& sync = SyncButtonController::sharedObject();
    post(NotificationSyncDone);
    EXPECT_EQ(sync.button()->titleForState(platform::ControlStateNormal), "Wait");

    // Set before the locale changes, so that the new language is in place when the button takes
    // its title again.
    PZPrefs::setUserLanguage("fr");
    platform::Device::setLocaleIdentifier("fr_FR");
    EXPECT_EQ(sync.buttonState(), 3);
    EXPECT_EQ(sync.button()->titleForState(platform::ControlStateNormal), "Attendez");
    EXPECT_FALSE(sync.button()->isEnabled());

    // The locale change did not stop the wait: it still ends on time, and the next title comes
    // from the new table too.
    advance(SyncButtonController::kWaitSeconds);
    EXPECT_EQ(sync.button()->titleForState(platform::ControlStateNormal), "Synchro");
}

TEST_F(TabButtonTest, ResetSharedObjectStopsFollowingTheSyncs) {
    SyncButtonController::sharedObject();
    // Leaves a wait timer pending for the reset to get rid of.
    post(NotificationSyncDone);
    SyncButtonController::resetSharedObject();
    EXPECT_EQ(nav_->delegate(), nullptr);
    advance(SyncButtonController::kWaitSeconds + 1);   // the old wait timer is gone
    post(NotificationSyncStarted);                      // no observer left behind
    // Created after the posts above, so it starts in state 1, and it takes the delegate's place
    // that the reset had freed.
    auto& second = SyncButtonController::sharedObject();
    EXPECT_EQ(second.buttonState(), 1);
    EXPECT_EQ(nav_->delegate(), &second);
}

}  // namespace
