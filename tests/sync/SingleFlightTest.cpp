// Single-flight with the real service client against the local test
// service: edits made while a sync runs (the edited task's own too) or while
// an error shows wait in their queue and are sent after it, in the same
// session, last in first out and each once; a stalled single-task sync is
// cancelled from the main thread; a full-sync request replaces a running
// single-task sync; and the NotificationSyncDone of each kind of sync.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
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

// Edits asked for while a full sync runs, after it sent their tasks, are
// sent when it ends, the latest first; a task asked for again without a
// change since the full sync sent it (D) has nothing to send and is passed over.
TEST_F(SingleFlightTest, EditsDuringAFullSyncWaitAndAreSentAfterItLastFirstAndOnce) {
    auto a = localTask("A", 0);
    auto b = localTask("B", 0);
    auto c = localTask("C", 0);
    auto d = localTask("D", 0);
    serviceAdd("tasks", {{"title", "From the service"}});   // a newer task stamp: the full sync fetches
    holdNextCall("getTasks");
    bar().synchronizeEverything();
    waitForCall("getTasks");
    // The full sync sent A-D already; now A-C are edited on the device.
    const std::size_t sentByTheFullSync = sentTitles().size();
    EXPECT_EQ(sentByTheFullSync, 4u);
    for (const auto& t : {a, b, c}) {
        t->setTitle(t->title().value_or("") + "2");
        t->save(nullptr);
    }
    for (const auto& t : {a, b, c, b, d}) bar().syncTask(id(t));
    EXPECT_EQ(bar().toSync(), (std::vector<std::int32_t>{id(a), id(b), id(c), id(d)}));
    EXPECT_EQ(bar().syncThread(), nullptr);   // no single-task sync beside the full sync
    release();
    waitForIdle();

    const auto sent = sentTitles();
    ASSERT_GE(sent.size(), sentByTheFullSync);
    EXPECT_EQ(std::vector<std::string>(sent.begin() + static_cast<std::ptrdiff_t>(sentByTheFullSync), sent.end()),
              (std::vector<std::string>{"C2", "B2", "A2"}));
    EXPECT_TRUE(bar().toSync().empty());
    for (const auto& t : {a, b, c, d}) EXPECT_EQ(t->dirty(), 0) << t->title().value_or("");
    EXPECT_EQ(service().callCount("addTask"), 4);
}

// A task quick-added and checked done while its add's single-task sync is
// under way: the completion, asked for (twice) during that run, is sent once
// after it, in the same run of the application, as an edit of the task the
// add made. Cases: the service holds the add until the completion is asked
// for; it carries the add out at once and answers a moment later; it carries
// it out and no answer comes within the time limit (the add is left: the
// follow-up finds it on disk, takes the service's record that the fetch
// finds for it, and sends the completion as an edit).
TEST_F(SingleFlightTest, ATaskCompletedWhileItsAddIsOnItsWayIsSentOnceAfterIt) {
    struct Case {
        const char* what;
        std::function<void()> hold;
    };
    const Case cases[] = {
        {"the add held at the service", [this] { holdNextCall("addTask"); }},
        {"the add answered late", [this] { service().delayAnswer("addTask", 2.0); }},
        {"the add left unanswered",
         [this] {
             service().delayAnswer("addTask", 600);
             network().setRequestTimeouts(2, 2);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service().clearCalls();
        const std::size_t before = serviceTable("tasks").records.size();
        auto task = localTask(std::string("Call Ann, ") + c.what, 0);
        c.hold();
        bar().syncTask(id(task));
        waitForCall("addTask");
        task->setCompleted(static_cast<std::uint32_t>(serviceNow()));
        task->save(nullptr);
        bar().syncTask(id(task));
        bar().syncTask(id(task));   // asked again: one run
        EXPECT_EQ(bar().toSync(), (std::vector<std::int32_t>{id(task)}));
        release();
        waitForIdle();
        network().setRequestTimeouts(30, 30);
        // A run that failed shows its error; what waits goes once it ends.
        if (bar().showingError()) {
            advance(5.1);
            waitForIdle();
        }

        EXPECT_EQ(service().callCount("addTask"), 1) << "the add is not sent again";
        EXPECT_EQ(service().callCount("editTask"), 1) << "the completion is sent once";
        EXPECT_EQ(serviceTable("tasks").records.size(), before + 1);
        ASSERT_GT(task->pzid(), 0u);
        EXPECT_NE(serviceField("tasks", task->pzid(), "completed"), "0");
        EXPECT_FALSE(task->dirty());
        EXPECT_TRUE(bar().toSync().empty());
        service().releaseStalls();
        tick();
    }
}

// A task added, one retitled and one deleted, and a page added, while the
// bar shows an error: nothing is sent while it shows; once it ends (5 s)
// each is sent, once, in the same run of the application.
TEST_F(SingleFlightTest, EditsAskedForWhileAnErrorShowsAreSentWhenItEnds) {
    auto retitled = localTask("Retitled", static_cast<std::uint32_t>(serviceAdd("tasks", {{"title", "Retitled"}})));
    auto deleted = localTask("Deleted", static_cast<std::uint32_t>(serviceAdd("tasks", {{"title", "Deleted"}})));
    const std::uint32_t deletedID = deleted->pzid();
    bar().syncError("Couldn't connect");
    ASSERT_TRUE(bar().showingError());

    auto added = localTask("Added", 0);
    bar().syncTask(id(added));
    retitled->setTitle(std::string("Retitled again"));
    retitled->save(nullptr);
    bar().syncTask(id(retitled));
    deleted->destroyAndQueueForRemoteDelete();
    bar().syncTaskDeletion(static_cast<std::int32_t>(deletedID));
    auto page = localPage("Page", "Text");
    bar().syncNote(static_cast<std::int32_t>(page->rowid()));
    advance(4.9);
    EXPECT_TRUE(bar().showingError());
    EXPECT_EQ(bar().syncThread(), nullptr);
    EXPECT_TRUE(service().calls().empty());

    advance(0.2);
    EXPECT_FALSE(bar().showingError());
    waitForIdle();
    EXPECT_EQ(service().callCount("addTask"), 1);
    EXPECT_EQ(service().callCount("editTask"), 1);
    EXPECT_EQ(service().callCount("deleteTask"), 1);
    EXPECT_EQ(service().callCount("addNotebook"), 1);
    EXPECT_EQ(serviceField("tasks", retitled->pzid(), "title"), "Retitled again");
    EXPECT_TRUE(serviceIDs("tasks", "Deleted").empty());
    EXPECT_GT(added->pzid(), 0u);
    EXPECT_GT(page->pzid(), 0u);
    EXPECT_TRUE(bar().toSync().empty());
    EXPECT_TRUE(bar().notesToSync().empty());
}

// A full sync asked for while a task's add is held at the service waits for
// that run (an add that has gone out is not cancelled). Meanwhile its worker
// waits for what the service does, as the add's worker does: neither counts
// as busy. A task added while it waits is sent by the full sync itself (the
// queues are emptied as it starts), and nothing is sent twice.
TEST_F(SingleFlightTest, AFullSyncWaitingForAHeldAddWaitsOutsideAndSendsWhatWaitedForIt) {
    auto held = localTask("Held", 0);
    holdNextCall("addTask");
    bar().syncTask(id(held));
    waitForCall("addTask");
    EXPECT_TRUE(bar().synchronizeEverything());
    EXPECT_TRUE(platform::RunLoop::main().runUntil(
        [] { return platform::WorkerThread::runningCount() == 2 && platform::WorkerThread::busyCount() == 0; }, 10.0))
        << "busy: " << platform::WorkerThread::busyCount();
    auto later = localTask("Later", 0);
    bar().syncTask(id(later));
    EXPECT_EQ(bar().toSync(), (std::vector<std::int32_t>{id(later)}));

    release();
    waitForIdle();
    EXPECT_TRUE(bar().toSync().empty());
    EXPECT_EQ(service().callCount("addTask"), 2);
    EXPECT_EQ(service().callCount("editTask"), 0);
    EXPECT_EQ(sentTitles(), (std::vector<std::string>{"Held", "Later"}));
    EXPECT_GT(later->pzid(), 0u);
}

TEST_F(SingleFlightTest, CancelFromTheMainThreadStopsAStalledSingleTaskSync) {
    auto a = editedTask("A");
    auto b = localTask("B", 0);
    stallTaskSync(a, b);
    cancelFromTheMainThread();
    EXPECT_EQ(service().callCount("addTask"), 0);   // B was not handed on
    EXPECT_EQ(a->dirty(), 1);                       // nothing lost: sent again next time
    EXPECT_EQ(b->dirty(), 1);

    // The next sync sends both, each once.
    service().releaseStalls();
    bar().synchronizeEverything();
    waitForIdle();
    EXPECT_EQ(service().callCount("addTask"), 1);
    EXPECT_EQ(serviceField("tasks", a->pzid(), "title"), "A edited");
    EXPECT_EQ(serviceIDs("tasks", "B").size(), 1u);
    EXPECT_EQ(a->dirty(), 0);
    EXPECT_EQ(b->dirty(), 0);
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
