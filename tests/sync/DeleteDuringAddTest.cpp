// A task or notebook page added with Sync on Edit and deleted at once, while
// its single sync's add is at the local test service: the deletion meets the
// add's write-back at a random moment, round after round. Whatever the order,
// the next full sync leaves the service without any of them, and nothing
// comes back to the device.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string_view>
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

// Another copy of the application on the same file deletes a task or page
// (its row goes and its service id is queued for deletion, in one
// transaction) while this copy's sync is storing a fetched list that names
// it: right after the fetch has read which deletions are queued. The list's
// transaction holds the file's write lock from its start, so that copy's
// deletion (on a thread of its own, as another process) waits for the list
// to be stored and then deletes. The list must not bring it back, neither
// then nor at the next fetch.
class OtherCopysDeletion {
public:
    OtherCopysDeletion(sqlite3* db, std::string sql) : db_(db), sql_(std::move(sql)) {
        sqlite3_trace_v2(db_, SQLITE_TRACE_PROFILE, &OtherCopysDeletion::traced, this);
    }
    ~OtherCopysDeletion() {
        sqlite3_trace_v2(db_, 0, nullptr, nullptr);
        if (copy_.joinable()) copy_.join();
    }
    // Whether it was made (once its write has ended).
    bool made() {
        if (copy_.joinable()) copy_.join();
        return made_.load();
    }

private:
    // On the thread that read the queued deletions, as that read ends.
    static int traced(unsigned, void* context, void* statement, void*) {
        auto* self = static_cast<OtherCopysDeletion*>(context);
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
        if (self->made_.load() || !sql || !std::string_view(sql).starts_with("SELECT pk FROM queuedDeletes")) return 0;
        self->made_ = true;
        const std::string path = sqlite3_db_filename(self->db_, "main");
        self->copy_ = std::thread([self, path] {
            sqlite3* other = nullptr;
            if (sqlite3_open_v2(path.c_str(), &other, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
                sqlite3_busy_timeout(other, 20000);
                const int result = sqlite3_exec(other, self->sql_.c_str(), nullptr, nullptr, nullptr);
                EXPECT_EQ(result, SQLITE_OK) << sqlite3_errmsg(other);
            }
            sqlite3_close(other);
        });
        return 0;
    }

    sqlite3* db_;
    std::string sql_;
    std::atomic<bool> made_{false};
    std::thread copy_;
};

TEST_F(DeleteDuringAddTest, ATaskOrPageAnotherCopyDeletesWhileAFetchIsStoredStaysDeleted) {
    struct Case {
        const char* what;
        bool page;
        const char* serviceKind;
        const char* table;
        std::int32_t queuedKind;
    };
    network().setInternetON(true);
    for (const Case& c : {Case{"tasks", false, "tasks", "tasks", QueuedDelete::kTask},
                          Case{"pages", true, "notes", "notebook", QueuedDelete::kNotebook}}) {
        // The fetch looks for missing groups first (the first fetch of a run) or not.
        for (const bool groupsLookedFor : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (groupsLookedFor ? ", groups looked for first" : ""));
            // Both on the service and on the device, each changed on the service since.
            const long deletedID = serviceAdd(c.serviceKind, {{"title", "deleted"}, {"text", ""}});
            const long keptID = serviceAdd(c.serviceKind, {{"title", "kept"}, {"text", ""}});
            std::shared_ptr<SyncableObject> deleted;
            if (c.page) {
                deleted = localPage("deleted", "", static_cast<std::uint32_t>(deletedID));
                localPage("kept", "", static_cast<std::uint32_t>(keptID));
            } else {
                deleted = localTask("deleted", static_cast<std::uint32_t>(deletedID));
                localTask("kept", static_cast<std::uint32_t>(keptID));
            }
            tick();
            serviceEdit(c.serviceKind, deletedID, {{"title", "changed there"}});
            serviceEdit(c.serviceKind, keptID, {{"title", "changed there too"}});

            auto fetch = [&] {
                startRun();
                network().setTryOnceMore(groupsLookedFor);
                auto worker = platform::WorkerThread::start(c.page ? "com.plinkora.sync.note" : "com.plinkora.sync.task", [&] {
                    DBDatabase::PrivateRecords own;
                    if (c.page) {
                        network().getNotebooks(false);
                    } else {
                        network().getTasks(0, 500, false);
                    }
                });
                ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return worker->isFinished(); }, 60));
                worker->join();
                runUntilIdle();
            };
            const std::string withDeletedID =
                "SELECT COUNT(*) AS n FROM " + std::string(c.table) + " WHERE pzid=" + std::to_string(deletedID);
            {
                OtherCopysDeletion other(PlinkoraDB::sharedDB().sqliteDB(),
                                         "BEGIN IMMEDIATE; DELETE FROM " + std::string(c.table) +
                                             " WHERE pk=" + std::to_string(deleted->rowid()) +
                                             "; INSERT INTO queuedDeletes (type, pk) VALUES (" +
                                             std::to_string(c.queuedKind) + ", " + std::to_string(deletedID) +
                                             "); COMMIT");
                fetch();
                ASSERT_TRUE(other.made());
            }
            EXPECT_EQ(PlinkoraDB::sharedDB().findBySQL(withDeletedID)[0]["n"].integerValue(), 0)
                << "deleted by the other copy, taken back from the fetch";
            // The next fetch (the list stored whole, again or for the first time) does not take it back either.
            fetch();
            EXPECT_EQ(PlinkoraDB::sharedDB().findBySQL(withDeletedID)[0]["n"].integerValue(), 0)
                << "deleted by the other copy, taken back by the next fetch";
            const auto keptRows = PlinkoraDB::sharedDB().findBySQL(
                "SELECT " + std::string(c.page ? "name" : "title") + " AS title FROM " + c.table +
                " WHERE pzid=" + std::to_string(keptID));
            ASSERT_EQ(keptRows.size(), 1u);
            EXPECT_EQ(keptRows[0]["title"].string(), "changed there too") << "the rest of the list is stored";
        }
    }
}

}  // namespace
