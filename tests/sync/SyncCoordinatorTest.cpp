// The sync coordinator with the real service client against the local test
// service: full syncs inside a background-task grant or on their own thread,
// a full sync replacing a single-item one, cancelling a stalled request from
// the main thread, the grant's refusal and expiry, and a token registration
// beside another sync.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "platform/Device.hpp"
#include "tests/sync/CoordinatorFixture.hpp"

namespace {

using Fault = LocalTestService::Fault;

class SyncCoordinatorTest : public CoordinatorTest {
protected:
    // A token registration that stalls at the service.
    void stallTokenRegistration() {
        service().injectFault("registerDevToken", Fault::Stall);
        bar().setToken(std::string("\xAB\xCD", 2));
    }
    // Starts a run whose token registration stalls, and waits until it is stalled.
    void startStalled(bool multitasking, const std::function<void()>& start) {
        platform::Device::setMultitaskingSupported(multitasking);
        stallTokenRegistration();
        start();
        waitForCall("registerDevToken");
    }
    // Back to a controller as new, the stalled call let go.
    void startOver() {
        service().releaseStalls();
        service().clearCalls();
        network().setCancelSyncFlag(false);   // what the next run's start does
        bar().reset();
        bar().view();
    }
};

TEST_F(SyncCoordinatorTest, AFullSyncRunsInsideABackgroundTaskGrant) {
    platform::NotificationCenter::defaultCenter().post(NotificationSyncNow);
    EXPECT_EQ(started(), 1);
    EXPECT_NE(bar().bgTask(), platform::Application::kInvalidBackgroundTask);
    EXPECT_EQ(platform::Application::activeBackgroundTasks().size(), 1u);
    waitForIdle();
    EXPECT_EQ(bar().bgTask(), platform::Application::kInvalidBackgroundTask);
    EXPECT_TRUE(platform::Application::activeBackgroundTasks().empty());
    EXPECT_FALSE(bar().foregroundSyncInProgress());
}

TEST_F(SyncCoordinatorTest, ARefusedGrantStartsNoFullSyncAndAnnouncesNone) {
    platform::Application::setBackgroundTasksRefused(true);
    EXPECT_FALSE(bar().synchronizeEverything());
    EXPECT_EQ(started(), 0);
    EXPECT_EQ(platform::WorkerThread::runningCount(), 0u);
    EXPECT_FALSE(bar().syncInProgress());
    // Nothing is left waiting: the next requests are not held off.
    bar().syncTask(3);
    EXPECT_TRUE(bar().toSync().empty());
    waitForIdle();
}

TEST_F(SyncCoordinatorTest, CancelFromTheMainThreadStopsAStalledFullSyncAndReturns) {
    for (bool multitasking : {true, false}) {
        SCOPED_TRACE(multitasking ? "multitasking" : "no multitasking");
        startStalled(multitasking, [] { bar().synchronizeEverything(); });
        EXPECT_TRUE(bar().syncInProgress());
        EXPECT_EQ(bar().foregroundSyncInProgress(), !multitasking);
        // A second full-sync request while one runs in the background is ignored.
        if (multitasking) {
            bar().synchronizeEverything();
            EXPECT_EQ(started(), 1);
        }
        bar().syncTask(5);
        EXPECT_EQ(bar().toSync(), (std::vector<std::int32_t>{5}));

        cancelFromTheMainThread();
        EXPECT_EQ(service().callCount("getAccountInfo"), 0);
        EXPECT_TRUE(platform::Application::activeBackgroundTasks().empty());
        EXPECT_EQ(bar().bgTask(), platform::Application::kInvalidBackgroundTask);

        startOver();
    }
}

TEST_F(SyncCoordinatorTest, TheGrantsExpiryCancelsTheSyncAndEndsTheGrantOnce) {
    startStalled(true, [] { bar().synchronizeEverything(); });
    const auto grant = bar().bgTask();
    // The platform calls the expiry handler twice before the main thread runs.
    platform::Application::expireBackgroundTasks();
    platform::Application::expireBackgroundTasks();
    EXPECT_TRUE(bar().syncInProgress());   // the handler only hands over to the main thread
    runUntilIdle();
    // The grant is ended at once; the cancelled run ends on its worker.
    EXPECT_EQ(bar().bgTask(), platform::Application::kInvalidBackgroundTask);
    EXPECT_TRUE(platform::Application::activeBackgroundTasks().empty());
    waitForIdle();   // the job's own end finds the grant ended
    EXPECT_FALSE(bar().syncInProgress());
    EXPECT_EQ(service().callCount("getAccountInfo"), 0);   // the sync after the registration never began
    EXPECT_NE(grant, platform::Application::kInvalidBackgroundTask);

    // No sync starts until the application is active again.
    EXPECT_TRUE(bar().sleeping());
    EXPECT_FALSE(bar().synchronizeEverything());
    bar().setSleeping(false);
    // A new sync gets a new grant that the old expiry handling leaves alone.
    bar().synchronizeEverything();
    EXPECT_EQ(platform::Application::activeBackgroundTasks().size(), 1u);
    waitForIdle();
    EXPECT_TRUE(platform::Application::activeBackgroundTasks().empty());
}

TEST_F(SyncCoordinatorTest, AFullSyncRequestReplacesARunningForegroundSync) {
    for (bool multitasking : {true, false}) {
        SCOPED_TRACE(multitasking ? "multitasking" : "no multitasking");
        startStalled(multitasking, [] { bar().synchronizeToken(); });
        EXPECT_TRUE(bar().foregroundSyncInProgress());
        bar().syncTask(3);
        bar().syncNote(4);

        bar().synchronizeEverything();
        EXPECT_EQ(started(), multitasking ? 1 : 2);
        // The registration was cancelled and both queues emptied before the full sync ran.
        waitForIdle();
        EXPECT_TRUE(bar().toSync().empty());
        EXPECT_TRUE(bar().notesToSync().empty());
        EXPECT_TRUE(platform::Application::activeBackgroundTasks().empty());

        startOver();
    }
}

TEST_F(SyncCoordinatorTest, ATokenRegistrationBesideAnotherSyncLeavesItsFlagsAlone) {
    // A full sync on a device without multitasking holds both flags.
    startStalled(false, [] { bar().synchronizeEverything(); });
    auto fullSync = bar().syncThread();
    ASSERT_TRUE(bar().foregroundSyncInProgress());

    // The registration starts anyway; the client turns it away as busy.
    bar().synchronizeToken();
    auto registration = bar().syncThread();
    ASSERT_NE(registration, fullSync);
    EXPECT_EQ(registration->name(), "com.plinkora.sync.token");
    registration->join();
    EXPECT_TRUE(bar().syncInProgress());
    EXPECT_TRUE(bar().foregroundSyncInProgress());
    EXPECT_EQ(service().callCount("registerDevToken"), 1);
    // Edits still wait for the full sync.
    bar().syncTask(8);
    EXPECT_EQ(bar().toSync(), (std::vector<std::int32_t>{8}));

    bar().cancelSync();
    EXPECT_FALSE(bar().syncInProgress());
    waitForIdle();
}

// A task added while a full sync or a token registration runs waits for its
// end, and is sent once: by the full sync itself, which sends every change
// (the waiting request then has nothing left to send), or by the single-task
// sync the registration's end hands it on to.
TEST_F(SyncCoordinatorTest, ATaskAddedDuringAFullSyncOrATokenRegistrationIsSentOnceByItsEnd) {
    struct Case {
        const char* what;
        std::function<void()> start;
        bool handedOn;   // a single-task sync sends it
    };
    const Case cases[] = {
        {"a full sync", [] { bar().synchronizeEverything(); }, false},
        {"a token registration", [] { bar().synchronizeToken(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        startStalled(true, c.start);
        auto task = localTask(std::string("Added during ") + c.what, 0);
        bar().syncTask(static_cast<std::int32_t>(task->rowid()));
        EXPECT_EQ(bar().toSync(), (std::vector<std::int32_t>{static_cast<std::int32_t>(task->rowid())}));
        service().releaseStalls();
        waitForIdle();
        EXPECT_TRUE(bar().toSync().empty());
        EXPECT_EQ(service().callCount("addTask"), 1);
        EXPECT_EQ(service().callCount("editTask"), 0);
        EXPECT_GT(task->pzid(), 0u);
        EXPECT_FALSE(task->dirty());
        const auto last = bar().syncThread();
        EXPECT_EQ(last && last->name() == "com.plinkora.sync.task", c.handedOn);
        startOver();
    }
}

TEST_F(SyncCoordinatorTest, SyncOnEditOffStillLetsAFullSyncRun) {
    PZPrefs::setSyncOnEditType(true);
    bar().syncTask(3);
    bar().syncNote(4);
    EXPECT_EQ(bar().syncThread(), nullptr);
    platform::NotificationCenter::defaultCenter().post(NotificationSyncNow);
    EXPECT_EQ(started(), 1);
    EXPECT_EQ(platform::Application::activeBackgroundTasks().size(), 1u);
    waitForIdle();
}

TEST_F(SyncCoordinatorTest, ATokenIsKeptOnlyWhileAwakeAndRegisteredOnRequest) {
    bar().setSleeping(true);
    bar().setToken(std::string("\x01", 1));
    EXPECT_EQ(bar().devToken(), std::nullopt);
    bar().setSleeping(false);
    bar().setToken(std::nullopt);
    EXPECT_EQ(bar().devToken(), std::nullopt);
    bar().setToken(std::string("\x01\x02\x03\x04", 4));
    platform::NotificationCenter::defaultCenter().post(NotificationSyncPush);
    ASSERT_NE(bar().syncThread(), nullptr);
    bar().syncThread()->join();
    EXPECT_FALSE(bar().syncInProgress());
    EXPECT_FALSE(bar().foregroundSyncInProgress());
    ASSERT_EQ(service().callCount("registerDevToken"), 1);
    EXPECT_FALSE(network().silentMode());
}

}  // namespace
