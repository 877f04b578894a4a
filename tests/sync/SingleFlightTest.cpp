// Single-flight with the real service client against the local test
// service: edits made while a sync runs wait in their queue and are sent
// after it, last in first out and each once; a stalled single-task sync is
// cancelled from the main thread; a full-sync request replaces a running
// single-task sync; and the NotificationSyncDone of each kind of sync.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/sync/CoordinatorFixture.hpp"

namespace {

using Fault = LocalTestService::Fault;

class SingleFlightTest : public CoordinatorTest {
protected:
    void SetUp() override {
        CoordinatorTest::SetUp();
        platform::NotificationCenter::defaultCenter().addObserver(
            NotificationSyncDone, nullptr, [this](const platform::Notification& n) { syncDone_.push_back(n.userInfo); });
    }
    void TearDown() override {
        release_.store(true);
        CoordinatorTest::TearDown();
    }

    static std::int32_t id(const std::shared_ptr<Task>& task) { return static_cast<std::int32_t>(task->rowid()); }

    // A task on the service, edited on the device since.
    std::shared_ptr<Task> editedTask(const std::string& title) {
        auto task = localTask(title, static_cast<std::uint32_t>(serviceAdd("tasks", {{"title", title}})));
        task->setTitle(title + " edited");
        task->save(nullptr);
        return task;
    }
    // Starts the single-task sync of `first` (an edit: an add that has gone
    // out is waited for), stalled at the service, and queues `second` behind it.
    void stallTaskSync(const std::shared_ptr<Task>& first, const std::shared_ptr<Task>& second) {
        service().injectFault("editTask", Fault::Stall);
        bar().syncTask(id(first));
        waitForCall("editTask");
        bar().syncTask(id(second));
    }
    // Holds the next call of `method` at the service until release(); the
    // main thread meanwhile does what the test wants "during" the sync.
    void holdNextCall(const std::string& method) {
        release_.store(false);
        service().beforeNextCall(method, [this] {
            while (!release_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        });
    }
    void release() { release_.store(true); }

    // The titles of the tasks the service was sent (add or edit), in order.
    std::vector<std::string> sentTitles() {
        std::vector<std::string> titles;
        for (const auto& call : service().calls())
            if (call.method == "addTask" || call.method == "editTask") titles.push_back(call.field("title"));
        return titles;
    }

    const std::vector<platform::Dictionary>& syncDone() const { return syncDone_; }

private:
    std::atomic<bool> release_{true};
    std::vector<platform::Dictionary> syncDone_;
};

TEST_F(SingleFlightTest, EditsDuringAFullSyncWaitAndAreSentAfterItLastFirstAndOnce) {
    auto a = localTask("A", 0);
    auto b = localTask("B", 0);
    auto c = localTask("C", 0);
    auto d = localTask("D", 0);
    serviceAdd("tasks", {{"title", "From the service"}});   // a newer task stamp: the full sync fetches
    holdNextCall("getTasks");
    bar().synchronizeEverything();
    waitForCall("getTasks");
    // The full sync sent A-D already; now they are edited on the device.
    for (const auto& t : {a, b, c}) {
        t->setTitle(t->title().value_or("") + "2");
        t->save(nullptr);
    }
    for (const auto& t : {a, b, c, b}) bar().syncTask(id(t));
    EXPECT_EQ(bar().toSync(), (std::vector<std::int32_t>{id(a), id(b), id(c)}));
    EXPECT_EQ(bar().syncThread(), nullptr);   // no single-task sync beside the full sync
    release();
    waitForIdle();
    // A full sync hands nothing on; the edits are still on the device.
    EXPECT_EQ(bar().toSync().size(), 3u);
    EXPECT_EQ(a->dirty(), 1);
    service().clearCalls();

    // The next single sync's end starts the latest edit, and so on.
    d->setTitle(std::string("D2"));
    d->save(nullptr);
    bar().syncTask(id(d));
    waitForIdle();
    EXPECT_EQ(sentTitles(), (std::vector<std::string>{"D2", "C2", "B2", "A2"}));
    EXPECT_TRUE(bar().toSync().empty());
    for (const auto& t : {a, b, c, d}) EXPECT_EQ(t->dirty(), 0) << t->title().value_or("");
}

TEST_F(SingleFlightTest, TheSameTaskEditedAgainDuringItsOwnSyncIsNotQueued) {
    auto a = localTask("A", 0);
    auto b = localTask("B", 0);
    holdNextCall("addTask");
    bar().syncTask(id(a));
    waitForCall("addTask");
    bar().syncTask(id(a));
    bar().syncTask(id(b));
    EXPECT_EQ(bar().toSync(), (std::vector<std::int32_t>{id(b)}));
    release();
    waitForIdle();
    EXPECT_EQ(sentTitles(), (std::vector<std::string>{"A", "B"}));
}

TEST_F(SingleFlightTest, CancelFromTheMainThreadStopsAStalledSingleTaskSync) {
    auto a = editedTask("A");
    auto b = localTask("B", 0);
    stallTaskSync(a, b);
    cancelFromTheMainThread();
    EXPECT_EQ(service().callCount("addTask"), 0);   // B was not handed on
    EXPECT_EQ(a->dirty(), 1);                       // nothing lost: sent again next time
}

TEST_F(SingleFlightTest, AFullSyncRequestReplacesARunningSingleTaskSync) {
    auto a = editedTask("A");
    auto b = localTask("B", 0);
    stallTaskSync(a, b);
    bar().syncNote(1);
    bar().synchronizeEverything();
    EXPECT_EQ(started(), 1);
    waitForIdle();
    EXPECT_TRUE(bar().toSync().empty());
    EXPECT_TRUE(bar().notesToSync().empty());
    // The full sync sent both tasks itself.
    EXPECT_EQ(a->dirty(), 0);
    EXPECT_EQ(b->dirty(), 0);
    EXPECT_TRUE(platform::Application::activeBackgroundTasks().empty());
}

TEST_F(SingleFlightTest, TwoSingleSyncsEndingBeforeIdlePostOneSyncDoneWithTheFirstsUserInfo) {
    auto a = localTask("A", 0);
    auto b = localTask("B", 0);
    bar().syncTask(id(a));
    bar().syncTask(id(b));   // waits, then is handed on by A's worker
    // Both end before the main loop runs.
    for (int i = 0; i < 5000 && (bar().syncInProgress() || platform::WorkerThread::runningCount() > 0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(platform::WorkerThread::runningCount(), 0u);
    EXPECT_EQ(service().callCount("addTask"), 2);
    EXPECT_TRUE(syncDone().empty());
    runUntilIdle();
    ASSERT_EQ(syncDone().size(), 1u);
    EXPECT_EQ(syncDone()[0].at("lastComplete"), platform::Value(id(a)));
    EXPECT_EQ(syncDone()[0].at("lastRepeat"), platform::Value(0));   // an add
}

TEST_F(SingleFlightTest, AFullSyncsSyncDoneComesOneSecondAfterTheFullBar) {
    localTask("A", 0);
    bar().synchronizeEverything();
    waitForIdle();
    EXPECT_TRUE(bar().barVisible());
    EXPECT_DOUBLE_EQ(bar().progress()->progress(), 1.0);
    EXPECT_TRUE(syncDone().empty());
    advance(0.99);
    EXPECT_TRUE(syncDone().empty());
    advance(0.02);
    ASSERT_EQ(syncDone().size(), 1u);
    EXPECT_TRUE(syncDone()[0].empty());
    runUntilIdle();
    EXPECT_FALSE(bar().barVisible());
}

}  // namespace
