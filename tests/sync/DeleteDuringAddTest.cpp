// A task or notebook page added with Sync on Edit and deleted at once, while
// its single sync's add is at the local test service: the deletion meets the
// add's write-back at a random moment, round after round. Whatever the order,
// the next full sync leaves the service without any of them, and nothing
// comes back to the device.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include "platform/Thread.hpp"
#include "tests/sync/RecordSyncTestEnvironment.hpp"

namespace {

class DeleteDuringAddTest : public RecordSyncTest {
protected:
    void SetUp() override {
        RecordSyncTest::SetUp();
        prepareWholeRuns();
        // As the application writes: each commit waits for the disk, which
        // is the time a deletion and a write-back take to meet in.
        PlinkoraDB::sharedDB().executeSQL("PRAGMA synchronous=FULL");
    }

    static std::int64_t rows(const std::string& table) {
        return PlinkoraDB::sharedDB().findBySQL("SELECT COUNT(*) AS n FROM " + table)[0]["n"].integerValue();
    }
};

TEST_F(DeleteDuringAddTest, ATaskOrPageDeletedWhileItsAddIsOnItsWayIsGoneFromTheServiceAfterTheNextSync) {
    struct Case {
        const char* what;
        bool page;
        const char* addMethod;
        const char* serviceKind;
        const char* table;
    };
    constexpr int kRounds = 40;
    std::mt19937 random(79);
    std::uniform_int_distribution<long> moment(0, 4000);
    for (const Case& c : {Case{"tasks", false, "addTask", "tasks", "tasks"},
                          Case{"pages", true, "addNotebook", "notes", "notebook"}}) {
        SCOPED_TRACE(c.what);
        for (int i = 0; i < kRounds; ++i) {
            std::shared_ptr<SyncableObject> record;
            if (c.page) {
                record = localPage("Page " + std::to_string(i), "text");
            } else {
                record = localTask("Task " + std::to_string(i));
            }
            const auto rowid = static_cast<std::int32_t>(record->rowid());
            std::atomic<bool> atService{false};
            service().beforeNextCall(c.addMethod, [&] { atService = true; });
            auto worker = platform::WorkerThread::start(c.page ? "com.plinkora.sync.note" : "com.plinkora.sync.task", [&] {
                if (c.page) {
                    network().smallNoteSync(rowid);
                } else {
                    network().smallSync(rowid);
                }
            });
            ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return atService.load() || worker->isFinished(); }));
            // The service is answering: the deletion comes at a random moment of the answer's way back.
            std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
            record->destroyAndQueueForRemoteDelete();
            ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return worker->isFinished(); }, 60));
            worker->join();
            runUntilIdle();
            tick(1);
        }
        EXPECT_EQ(serviceTable(c.serviceKind).records.size(), static_cast<std::size_t>(kRounds))
            << "every add reached the service";
    }

    tick();
    ASSERT_TRUE(network().synchronize());
    runUntilIdle();
    for (const Case& c : {Case{"tasks", false, "", "tasks", "tasks"}, Case{"pages", true, "", "notes", "notebook"}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(serviceTable(c.serviceKind).records.size(), 0u) << "deleted here, still on the service";
        EXPECT_EQ(rows(c.table), 0) << "deleted here, back on the device";
    }
    EXPECT_EQ(rows("queuedDeletes"), 0) << "every deletion was sent";
}

}  // namespace
