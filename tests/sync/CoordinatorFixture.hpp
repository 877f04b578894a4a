#pragma once
// The fixture of the sync coordinator's tests with the real service client:
// the record sync fixture prepared for whole runs (saved searches served, no
// calls yet), the coordinator and the sync bar as new with the bar's
// observers registered, request time limits long enough that only a cancel
// ends a stalled request, and a count of NotificationSyncStarted.

#include <chrono>
#include <string>

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Thread.hpp"
#include "platform/Window.hpp"
#include "sync/SyncBarController.hpp"
#include "tests/sync/RecordSyncTestEnvironment.hpp"

class CoordinatorTest : public RecordSyncTest {
protected:
    void SetUp() override {
        RecordSyncTest::SetUp();
        PZPlinkoraSingleton::sharedPZPlinkora().reset();
        bar().view();   // the bar's observers
        prepareWholeRuns();
        network().setRequestTimeouts(60, 60);
        platform::NotificationCenter::defaultCenter().addObserver(
            NotificationSyncStarted, nullptr, [this](const platform::Notification& n) {
                EXPECT_EQ(n.object, &bar());
                ++started_;
            });
    }
    void TearDown() override {
        service().releaseStalls();
        platform::WorkerThread::cancelAndJoinAll();
        PZPlinkoraSingleton::sharedPZPlinkora().reset();
        RecordSyncTest::TearDown();
    }

    static SyncBarController& bar() { return SyncBarController::sharedController(); }
    // How often NotificationSyncStarted was posted.
    int started() const { return started_; }

    // A folder new on the device with a task in it, and the task's sync asked
    // for: the task is held back and its sync sends the folder. The folder's row id.
    std::uint32_t addFolderByItsTask(const std::string& title) {
        auto folder = localGroup<Folder>(title);
        auto task = Task::emptyTask();
        task->setTitle(title + " task");
        task->setFolder(static_cast<std::int32_t>(folder->rowid()));
        task->save(nullptr);
        bar().syncTask(static_cast<std::int32_t>(task->rowid()));
        return folder->rowid();
    }

    // Waits (real time) until the service has received `n` calls of the method.
    void waitForCall(const std::string& method, int n = 1) {
        ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return service().callCount(method) >= n; }));
    }
    // Waits until no sync runs and no worker is left, then runs what they handed to the main thread.
    void waitForIdle() {
        ASSERT_TRUE(platform::RunLoop::main().runUntil([] {
            return !bar().syncInProgress() && platform::WorkerThread::runningCount() == 0;
        }));
        runUntilIdle();
    }
    // Cancels from the main thread: it returns long before the requests'
    // time limit, with no sync running and both queues empty; then waits
    // for the workers' end.
    void cancelFromTheMainThread() {
        const auto start = std::chrono::steady_clock::now();
        bar().cancelSync();
        EXPECT_LT(secondsSince(start), 10.0);
        EXPECT_FALSE(bar().syncInProgress());
        EXPECT_TRUE(bar().toSync().empty());
        EXPECT_TRUE(bar().notesToSync().empty());
        waitForIdle();
    }

private:
    int started_ = 0;
};
