// The sync status bar through the headless toolkit: what update shows, the
// slides and their refusals, the 5 s error, rotation; and the coordinator's
// end-of-sync glue that drives it.

#include <gtest/gtest.h>

#include "platform/Device.hpp"
#include "shell/PZPrefs.hpp"
#include "tests/sync/SyncBarFixture.hpp"

namespace {

using Animations = std::vector<std::pair<std::string, double>>;

// Adds nothing to its base but gives the suite its name. Each test starts from a reset bar and
// coordinator, so the bar's top edge reads 480 when it is down, and 460 when it is up, its height
// being 20.
class SyncBarTest : public SyncBarFixture {};

// A string that starts with a number above zero sets the progress to that number over 100 and
// leaves the label alone, so "42 tasks" gives 0.42. Other strings go to the label and leave the
// progress alone. A value that is not a string changes neither, so the integer 80 does not become
// 0.8.
TEST_F(SyncBarTest, UpdateShowsAPerCentAsProgressAndAnythingElseAsText) {
    struct Case {
        const char* what;
        platform::Value object;
        const char* text;     // the label afterwards
        double progress;      // the progress view afterwards
    };
    const Case cases[] = {
        {"a word", platform::Value("Fetching Tasks"), "Fetching Tasks", 0.25},
        {"zero is a text", platform::Value("0"), "0", 0.25},
        {"a full bar", platform::Value("100"), "before", 1.0},
        {"a count followed by words moves the bar", platform::Value("42 tasks"), "before", 0.42},
        {"a negative number is a text", platform::Value("-5"), "-5", 0.25},
        {"not a string: nothing", platform::Value(static_cast<std::int64_t>(80)), "before", 0.25},
        {"nothing: nothing", platform::Value(), "before", 0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one bar, so both outputs are put back first. No case results in "before"
        // or 0.25 by itself, which makes an untouched output recognisable.
        bar().status()->setText("before");
        bar().progress()->setProgress(0.25);
        bar().update(c.object);
        EXPECT_EQ(bar().status()->text(), c.text);
        EXPECT_DOUBLE_EQ(bar().progress()->progress(), c.progress);
    }
}

// Two flags describe the bar: syncBarUp changes when a slide starts, barVisible when it ends.
// While they differ a slide is under way, and a new one in either direction is refused.
TEST_F(SyncBarTest, SlidesUpThenDownAndRefusesHalfwaySlides) {
    EXPECT_EQ(barTop(), 480);
    EXPECT_FALSE(bar().syncBarUp());

    // A value other than zero, so that the reset at the start of the slide can be seen.
    bar().progress()->setProgress(0.5);
    bar().slideUpSyncBar(0.3, std::string("Logging In"));
    // Sliding up: counted up, not yet visible; a slide-down now is refused.
    EXPECT_TRUE(bar().syncBarUp());
    EXPECT_FALSE(bar().barVisible());
    EXPECT_DOUBLE_EQ(bar().progress()->progress(), 0);
    // The frame takes its final value as soon as the animation starts: 480 - 20 = 460.
    EXPECT_EQ(barTop(), 460);
    // The slide down is refused because the bar is not visible yet, the slide up because it
    // already counts as up. The single SYNCUP record below shows that neither started an
    // animation.
    bar().slideDownSyncBar(0.5);
    bar().slideUpSyncBar(0.3, std::string("again"));
    EXPECT_EQ(takeAnimations(), (Animations{{"SYNCUP", 0.3}}));

    runUntilIdle();   // the slide's end
    EXPECT_TRUE(bar().barVisible());
    EXPECT_EQ(bar().status()->text(), "Logging In");
    EXPECT_EQ(barTop(), 460);
    // Placing the bar in a view keeps it up there.
    bar().positionSyncBarInView(host());
    EXPECT_EQ(barTop(), 460);

    bar().slideUpSyncBar(0.3, std::string("refused: already up"));
    bar().slideDownSyncBar(0.5);
    // Going down, the flags change in the same order: no longer up at once, but visible until the
    // animation has ended.
    EXPECT_FALSE(bar().syncBarUp());
    EXPECT_TRUE(bar().barVisible());
    bar().slideUpSyncBar(0.3, std::string("refused: still sliding down"));
    EXPECT_EQ(takeAnimations(), (Animations{{"SYNCDOWN", 0.5}}));
    runUntilIdle();
    EXPECT_FALSE(bar().barVisible());
    EXPECT_EQ(barTop(), 480);
    // The texts of the refused slides never reached the label.
    EXPECT_EQ(bar().status()->text(), "Logging In");
}

// Runs the error once from a lowered bar and once from a raised one. Both passes use the same bar,
// so the first has to end with the bar down and its looks restored.
TEST_F(SyncBarTest, AnErrorShowsOnARedBarForFiveSeconds) {
    const platform::Color black = platform::Color::black().withAlpha(0.6);
    const platform::Color red = platform::Color::rgba(0.2, 0, 0, 0.9);
    for (bool startUp : {false, true}) {
        SCOPED_TRACE(startUp ? "bar up" : "bar down");
        if (startUp) barUp();
        // Taken before the error widens the label; the saved frame and the frame after the error
        // are both compared with it.
        const platform::Rect label = bar().status()->frame();

        bar().syncError("No Network");
        EXPECT_TRUE(bar().showingError());
        EXPECT_EQ(bar().view()->backgroundColor(), red);
        EXPECT_TRUE(bar().progress()->isHidden());
        // The label spans the 320 point width less 10 on each side, and keeps its vertical place
        // and height.
        EXPECT_EQ(bar().status()->frame(), platform::Rect(10, label.y(), 300, label.height()));
        EXPECT_EQ(bar().savedFrame(), label);
        // Down: it slides up with the message; up: only the text changes.
        EXPECT_EQ(takeAnimations(), startUp ? Animations{} : (Animations{{"SYNCUP", 0.3}}));
        // On a bar that has to slide up, the message is set at the end of the slide, so the text
        // can't be checked earlier.
        runUntilIdle();
        EXPECT_EQ(bar().status()->text(), "No Network");

        // A full sync is dropped meanwhile, a task's sync waits, the token is kept.
        PZPrefs::setLoginUserid("12345");
        // The setting runs against its name: false lets edits be sent, true holds them back.
        PZPrefs::setSyncOnEditType(false);
        bar().syncTask(3);
        bar().synchronizeEverything();
        bar().setToken(std::string("\x01\x02", 2));
        EXPECT_EQ(bar().syncThread(), nullptr);
        EXPECT_EQ(bar().toSync(), (std::vector<std::int32_t>{3}));
        EXPECT_EQ(bar().devToken(), std::optional<std::string>(std::string("\x01\x02", 2)));

        // The record of posts is not emptied between the passes, so the second has to count from
        // here.
        const std::size_t donesBefore = syncDone().size();
        // 4.9 s and then 0.2 s put one check on each side of the 5 s limit.
        advance(4.9);
        EXPECT_TRUE(bar().showingError());
        // Sync on edit switched off by the error's end: the waiting request goes unsent.
        PZPrefs::setSyncOnEditType(true);
        advance(0.2);
        EXPECT_FALSE(bar().showingError());
        EXPECT_TRUE(bar().toSync().empty());
        EXPECT_EQ(bar().syncThread(), nullptr);
        EXPECT_EQ(syncDone().size(), donesBefore + 1);
        EXPECT_EQ(syncDone().back().object, &coordinator());
        EXPECT_TRUE(syncDone().back().userInfo.empty());
        // Lets the slide down finish, which the next pass needs in order to start from a settled
        // bar.
        runUntilIdle();
        EXPECT_FALSE(bar().barVisible());
        EXPECT_EQ(bar().view()->backgroundColor(), black);
        EXPECT_FALSE(bar().progress()->isHidden());
        EXPECT_EQ(bar().status()->frame(), label);
        takeAnimations();
    }
}

// The bar is still visible when the error comes, so it can't slide up again: no SYNCUP is recorded
// and the colour stays black. The error state is entered all the same and ends after 5 s with its
// one NotificationSyncDone.
TEST_F(SyncBarTest, AnErrorWhileSlidingDownShowsNothingYetHoldsSyncsOff) {
    barUp();
    bar().slideDownSyncBar(0.5);
    bar().syncError("No Network");
    runUntilIdle();
    EXPECT_EQ(takeAnimations(), (Animations{{"SYNCDOWN", 0.5}}));
    EXPECT_FALSE(bar().barVisible());
    EXPECT_EQ(bar().view()->backgroundColor(), platform::Color::black().withAlpha(0.6));
    EXPECT_TRUE(bar().showingError());
    advance(5.0);
    EXPECT_FALSE(bar().showingError());
    EXPECT_EQ(syncDone().size(), 1u);
}

// Portrait is allowed in all three cases. The lock takes away the other orientations on a phone,
// while a tablet ignores it.
TEST_F(SyncBarTest, RotatesFreelyUnlessAPhoneLocksRotation) {
    using O = platform::InterfaceOrientation;
    struct Case {
        platform::DeviceKind kind;
        bool locked;
        bool landscape;
    };
    const Case cases[] = {
        {platform::DeviceKind::Tablet, true, true},
        {platform::DeviceKind::Phone, false, true},
        {platform::DeviceKind::Phone, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "tablet " << (c.kind == platform::DeviceKind::Tablet) << " locked "
                                          << c.locked);
        platform::Device::setKind(c.kind);
        PZPrefs::setLockRotation(c.locked);
        EXPECT_TRUE(bar().shouldAutorotateToInterfaceOrientation(O::Portrait));
        EXPECT_EQ(bar().shouldAutorotateToInterfaceOrientation(O::LandscapeLeft), c.landscape);
        EXPECT_EQ(bar().shouldAutorotateToInterfaceOrientation(O::PortraitUpsideDown), c.landscape);
    }
}

// ---- the coordinator's end of a sync ----

TEST_F(SyncBarTest, AFullSyncsStatusesEndWithOneSyncDoneASecondAfterTheFullBar) {
    coordinator().updateSyncStatus(std::string("Logging In"));
    // The durations are compared exactly, so 0.3 would not match here.
    EXPECT_EQ(takeAnimations(), (Animations{{"SYNCUP", 0.30000001}}));
    coordinator().updateSyncStatus(std::string("3"));   // while sliding up: the bar counts as up
    runUntilIdle();
    EXPECT_EQ(bar().status()->text(), "Logging In");   // the slide's text comes last
    // The slide clears the progress at its start, not at its end, so a percentage that arrives
    // during the slide survives it.
    EXPECT_DOUBLE_EQ(bar().progress()->progress(), 0.03);
    coordinator().updateSyncStatus(std::string("Fetching Tasks"));
    EXPECT_EQ(bar().status()->text(), "Fetching Tasks");

    // A missing status marks the end of the sync: the bar fills at once, and the post and the
    // slide down follow a second later.
    coordinator().updateSyncStatus(std::nullopt);
    EXPECT_DOUBLE_EQ(bar().progress()->progress(), 1.0);
    // 0.99 s and then 0.02 s check both sides of that second.
    advance(0.99);
    EXPECT_TRUE(syncDone().empty());
    EXPECT_TRUE(bar().barVisible());
    advance(0.02);
    ASSERT_EQ(syncDone().size(), 1u);
    EXPECT_EQ(syncDone()[0].object, &coordinator());
    EXPECT_TRUE(syncDone()[0].userInfo.empty());
    EXPECT_EQ(takeAnimations(), (Animations{{"SYNCDOWN", 0.5}}));
    advance(5);
    EXPECT_EQ(syncDone().size(), 1u);
}

// While asleep, statuses are not shown, and the end of the sync makes no NotificationSyncDone
// post.
TEST_F(SyncBarTest, AFullSyncEndingWhileAsleepOnlyBringsTheBarDown) {
    barUp();
    coordinator().setSleeping(true);
    coordinator().updateSyncStatus(std::string("Fetching Tasks"));
    EXPECT_FALSE(bar().syncBarUp());
    coordinator().updateSyncStatus(std::nullopt);
    // One record for both statuses, with a duration of 0: the bar drops without a visible slide,
    // and the second status starts no other.
    EXPECT_EQ(takeAnimations(), (Animations{{"SYNCDOWN", 0}}));
    // Well past the one second after which a sync ending awake would post.
    advance(3);
    EXPECT_TRUE(syncDone().empty());
    EXPECT_FALSE(bar().barVisible());
}

TEST_F(SyncBarTest, TheServiceClientsStatusesReachTheBar) {
    // The coordinator's creation hands its status display to the client.
    Network::sharedNetwork().updateSyncStatus(std::string("Logging In"));
    // Arrives during the slide up that the text started; 7 becomes 0.07.
    Network::sharedNetwork().updateSyncPercent(7);
    runUntilIdle();
    EXPECT_TRUE(bar().barVisible());
    EXPECT_EQ(bar().status()->text(), "Logging In");
    EXPECT_DOUBLE_EQ(bar().progress()->progress(), 0.07);
}

}  // namespace
