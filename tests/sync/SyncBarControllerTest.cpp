// The sync coordinator's requests: its guards, the single-flight queues and
// the hand-on of waiting ids, and the error display's 5 s.

#include <gtest/gtest.h>

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/NetworkReachability.hpp"
#include "platform/Thread.hpp"
#include "shell/PZPrefs.hpp"
#include "store/PlinkoraDB.hpp"
#include "sync/Network.hpp"
#include "sync/SyncBarController.hpp"
#include "tests/support/TestEnvironment.hpp"

namespace {

class SyncBarControllerTest : public TestEnvironment {
protected:
    void SetUp() override {
        TestEnvironment::SetUp();
        // The end of an error starts the task cache fill on this test's database.
        PlinkoraDB::resetSharedDB();
        // The workers' runs find no network and so send nothing anywhere.
        platform::NetworkReachability::simulateFlags(0);
        bar().reset();
        PZPlinkoraSingleton::sharedPZPlinkora().reset();
        PZPrefs::setLoginUserid("u1");
    }
    void TearDown() override {
        platform::WorkerThread::cancelAndJoinAll();
        bar().reset();
        Network::setStatusDisplay(nullptr);
        platform::NetworkReachability::resetSimulation();
        PlinkoraDB::resetSharedDB();
        TestEnvironment::TearDown();
    }
    static SyncBarController& bar() { return SyncBarController::sharedController(); }
    // Waits for the last worker's end.
    static void finish() {
        if (auto worker = bar().syncThread()) worker->join();
    }
};

TEST_F(SyncBarControllerTest, GuardsDropRequests) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"no user logged in", [] { PZPrefs::loginUseridRemove(); }},
        {"a one-letter user id", [] { PZPrefs::setLoginUserid("u"); }},
        {"sync on edit switched off", [] { PZPrefs::setSyncOnEditType(true); }},
        {"sleeping", [] { bar().setSleeping(true); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bar().reset();
        PZPrefs::setLoginUserid("u1");
        PZPrefs::setSyncOnEditType(false);
        c.arrange();
        bar().syncTask(5);
        bar().syncNote(6);
        EXPECT_EQ(bar().syncThread(), nullptr);
        EXPECT_TRUE(bar().toSync().empty());
        EXPECT_TRUE(bar().notesToSync().empty());
    }
}

TEST_F(SyncBarControllerTest, StartsAWorkerWhenIdle) {
    bar().syncTask(7);
    auto worker = bar().syncThread();
    ASSERT_NE(worker, nullptr);
    EXPECT_EQ(worker->name(), "com.plinkora.sync.task");
    finish();
    EXPECT_FALSE(bar().syncInProgress());
    EXPECT_EQ(bar().currentSyncingTaskID(), 0);
    bar().cancelSync();   // nothing runs: returns at once
    bar().syncNote(8);
    ASSERT_NE(bar().syncThread(), nullptr);
    EXPECT_EQ(bar().syncThread()->name(), "com.plinkora.sync.note");
    finish();
}

TEST_F(SyncBarControllerTest, QueuesWhileASyncRunsAndHandsOnTheLatest) {
    bar().setSyncInProgress(true);
    for (std::int32_t id : {3, 4, 3}) bar().syncTask(id);   // no duplicates
    bar().syncNote(9);
    EXPECT_EQ(bar().toSync(), (std::vector<std::int32_t>{3, 4}));
    EXPECT_EQ(bar().notesToSync(), (std::vector<std::int32_t>{9}));

    // A finishing worker hands on one id (tasks first, the latest first);
    // each worker started so hands on the next as it ends.
    bar().threadedTaskSync(1);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([] {
        return bar().toSync().empty() && bar().notesToSync().empty() && platform::WorkerThread::runningCount() == 0;
    }));
    ASSERT_NE(bar().syncThread(), nullptr);
    EXPECT_EQ(bar().syncThread()->name(), "com.plinkora.sync.note");   // the page waited for the tasks
    EXPECT_FALSE(bar().syncInProgress());
}

// A deletion's server id waits as a deletion: the same number as a row id
// is another request.
TEST_F(SyncBarControllerTest, DeletionRequestsKeepTheirKind) {
    bar().setSyncInProgress(true);
    bar().syncTaskDeletion(4);
    bar().syncTask(4);
    bar().syncTaskDeletion(4);   // no duplicates within a kind
    bar().syncNoteDeletion(9);
    EXPECT_EQ(bar().toSync(), (std::vector<std::int32_t>{4}));
    EXPECT_EQ(bar().taskDeletionsToSync(), (std::vector<std::int32_t>{4}));
    EXPECT_EQ(bar().noteDeletionsToSync(), (std::vector<std::int32_t>{9}));
    EXPECT_TRUE(bar().notesToSync().empty());

    // A finishing worker hands on the waiting requests as they were made.
    bar().threadedTaskSync(1);
    ASSERT_TRUE(platform::RunLoop::main().runUntil([] {
        return bar().toSync().empty() && bar().taskDeletionsToSync().empty() && bar().noteDeletionsToSync().empty() &&
               platform::WorkerThread::runningCount() == 0;
    }));
    EXPECT_EQ(bar().currentSyncingTaskID(), 0);
    EXPECT_FALSE(bar().currentSyncingTaskIsDeletion());
}

// Requests made while an error shows wait for its end, which hands them on.
TEST_F(SyncBarControllerTest, ErrorShowsForFiveSecondsAndRequestsWaitForItsEnd) {
    bar().syncError("Couldn't connect");
    EXPECT_TRUE(bar().showingError());
    EXPECT_EQ(bar().errorText(), "Couldn't connect");
    bar().syncTask(1);
    bar().syncTask(1);
    bar().syncNote(2);
    EXPECT_EQ(bar().syncThread(), nullptr);
    EXPECT_FALSE(bar().syncInProgress());
    EXPECT_EQ(bar().toSync(), (std::vector<std::int32_t>{1}));
    EXPECT_EQ(bar().notesToSync(), (std::vector<std::int32_t>{2}));
    advance(4.9);
    EXPECT_TRUE(bar().showingError());
    EXPECT_EQ(bar().syncThread(), nullptr);
    advance(0.2);
    EXPECT_FALSE(bar().showingError());
    EXPECT_EQ(bar().errorText(), "");
    ASSERT_NE(bar().syncThread(), nullptr);
    EXPECT_EQ(bar().syncThread()->name(), "com.plinkora.sync.task");
    ASSERT_TRUE(platform::RunLoop::main().runUntil([] {
        return bar().toSync().empty() && bar().notesToSync().empty() && platform::WorkerThread::runningCount() == 0;
    }));
    EXPECT_EQ(bar().syncThread()->name(), "com.plinkora.sync.note");
}

}  // namespace
