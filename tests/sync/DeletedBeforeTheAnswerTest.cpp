// A task or notebook page deleted on the device while its add is on its way
// to the service (the service has made it, the answer is late): the record
// has no server id yet, so the screen that deletes it asks for no deletion
// sync. The answer finds the row gone and queues the new id for deletion;
// with Sync on Edit the coordinator sends it once that run ends, in the
// same session and once. A cancel (a quit) or Sync on Edit switched off
// leaves it queued on disk for the next sync the person asks for; a full
// sync sends it itself.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/sync/CoordinatorFixture.hpp"

namespace {

struct AnsweredKind {
    const char* what;
    bool page;
    const char* addMethod;
    const char* deleteMethod;
    const char* serviceKind;
    std::int32_t queuedKind;
};
const AnsweredKind kAnsweredKinds[] = {{"a task", false, "addTask", "deleteTask", "tasks", QueuedDelete::kTask},
                                       {"a page", true, "addNotebook", "deleteNote", "notes", QueuedDelete::kNotebook}};

class DeletedBeforeTheAnswerTest : public CoordinatorTest {
protected:
    void SetUp() override {
        CoordinatorTest::SetUp();
        PZPrefs::setSyncOnEditType(false);   // sync on edit, as after every login
    }
    void TearDown() override {
        PZPrefs::setUsingSubtasks(false);
        CoordinatorTest::TearDown();
    }

    static std::int64_t queued(std::int32_t kind) {
        return PlinkoraDB::sharedDB()
            .findBySQL("SELECT COUNT(*) AS n FROM queuedDeletes WHERE type=" + std::to_string(kind))[0]["n"]
            .integerValue();
    }
    // Holds the answer of the next add of `method` (made at once on the
    // service) until the stalls are released.
    void answerLate(const std::string& method) { service().delayAnswer(method, 600); }
    // A task or page new on the device whose add has reached the service
    // (sent by its own sync, or by a full sync), its answer held.
    std::shared_ptr<SyncableObject> addAnsweredLate(const AnsweredKind& k, const std::string& title,
                                                    bool byFullSync = false) {
        std::shared_ptr<SyncableObject> record;
        if (k.page)
            record = localPage(title, "text");
        else
            record = localTask(title);
        const auto rowid = static_cast<std::int32_t>(record->rowid());
        answerLate(k.addMethod);
        if (byFullSync)
            EXPECT_TRUE(bar().synchronizeEverything());
        else if (k.page)
            bar().syncNote(rowid);
        else
            bar().syncTask(rowid);
        waitForCall(k.addMethod);
        return record;
    }
};

// The single-item sync of the add runs; the record is deleted as the
// screens delete it (no request: it had no server id); the late answer
// comes. The deletion is sent after that run, once, and the add is not
// sent again. A subtask quick-added under a synced task, whose parent is
// deleted while the subtask's add waits, goes the same way with its parent.
TEST_F(DeletedBeforeTheAnswerTest, ARecordDeletedWhileItsAddAwaitsTheAnswerIsDeletedOnTheServiceInTheSameSession) {
    for (const AnsweredKind& k : kAnsweredKinds) {
        SCOPED_TRACE(k.what);
        service().clearCalls();
        auto record = addAnsweredLate(k, "Gone soon");
        ASSERT_EQ(serviceIDs(k.serviceKind, "Gone soon").size(), 1u) << "made at once";
        EXPECT_EQ(record->destroyAndQueueForRemoteDelete(), 0u) << "no server id yet: nothing to ask for";
        EXPECT_EQ(queued(k.queuedKind), 0);

        service().releaseStalls();   // the answer
        waitForIdle();
        EXPECT_TRUE(serviceIDs(k.serviceKind, "Gone soon").empty()) << "deleted here, still on the service";
        EXPECT_EQ(service().callCount(k.deleteMethod), 1) << "the deletion is sent once";
        EXPECT_EQ(service().callCount(k.addMethod), 1) << "the add is not sent again";
        EXPECT_TRUE(bar().toSync().empty());
        EXPECT_TRUE(bar().notesToSync().empty());
    }
    EXPECT_EQ(queued(QueuedDelete::kTask), 0) << "a task's deletion leaves the queue once the service took it";

    // A subtask under a synced parent; the parent deleted (from its details:
    // its own deletion asked for) while the subtask's add waits.
    PZPrefs::setUsingSubtasks(true);
    service().clearCalls();
    auto parent = localTask("Parent", static_cast<std::uint32_t>(serviceAdd("tasks", {{"title", "Parent"}})));
    auto subtask = Task::emptyTask();
    subtask->setTitle("Subtask");
    subtask->setParentid(static_cast<std::int32_t>(parent->rowid()));
    ASSERT_NE(subtask->save(nullptr), 0u);
    answerLate("addTask");
    bar().syncTask(static_cast<std::int32_t>(subtask->rowid()));
    waitForCall("addTask");
    const auto parentID = static_cast<std::int32_t>(parent->pzid());
    EXPECT_EQ(parent->destroyAndQueueForRemoteDelete(), static_cast<std::uint32_t>(parentID));
    bar().syncTaskDeletion(parentID);
    service().releaseStalls();
    waitForIdle();
    EXPECT_TRUE(serviceIDs("tasks", "Subtask").empty()) << "the subtask, still on the service";
    EXPECT_TRUE(serviceIDs("tasks", "Parent").empty());
    EXPECT_EQ(service().callCount("deleteTask"), 2);
    EXPECT_EQ(service().callCount("addTask"), 1);
    EXPECT_EQ(queued(QueuedDelete::kTask), 0);
}

// What does not send it in the session: Sync on Edit switched off while the
// add waits, a cancel as the application leaves (the answer stored within
// its grace; as after a kill once the answer is stored, the deletion is on
// disk). Each is sent by the next full sync, once. A full sync that makes the
// add itself sends the deletion in its own deletion pass: no single-item
// run follows it.
TEST_F(DeletedBeforeTheAnswerTest, WithoutSyncOnEditOrAfterACancelTheDeletionWaitsOnDiskForTheNextSync) {
    struct Case {
        const char* what;
        bool byFullSync;                        // the add goes with a full sync the person asked for
        std::function<void()> afterDeletion;    // what happens while the answer is awaited
        int deletesInSession;
    };
    const Case cases[] = {
        {"Sync on Edit switched off", false, [] { PZPrefs::setSyncOnEditType(true); }, 0},
        {"a quit",
         false,
         [this] {
             std::thread answer([this] {
                 std::this_thread::sleep_for(std::chrono::milliseconds(300));
                 service().releaseStalls();
             });
             bar().cancelSyncLeaving(60);   // the add gets its answer within the grace
             answer.join();
         },
         0},
        {"the add made by a full sync", true, [] {}, 1},
    };
    for (const AnsweredKind& k : kAnsweredKinds) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(k.what) + ", " + c.what);
            PZPrefs::setSyncOnEditType(false);
            service().clearCalls();
            PZFileLogger::sharedLogger().clearLogFile();
            auto record = addAnsweredLate(k, "Gone later", c.byFullSync);
            record->destroyAndQueueForRemoteDelete();
            c.afterDeletion();
            service().releaseStalls();
            waitForIdle();
            EXPECT_EQ(service().callCount(k.deleteMethod), c.deletesInSession);
            EXPECT_EQ(logged(k.page ? "Starting Small Note Sync." : "Starting Small Sync."), !c.byFullSync)
                << "a single-item run after the full sync";
            if (c.deletesInSession == 0) {
                EXPECT_EQ(serviceIDs(k.serviceKind, "Gone later").size(), 1u);
                EXPECT_EQ(queued(k.queuedKind), 1) << "kept on disk";
            }

            // The next sync the person asks for.
            PZPrefs::setSyncOnEditType(false);
            tick();
            ASSERT_TRUE(bar().synchronizeEverything());
            waitForIdle();
            EXPECT_TRUE(serviceIDs(k.serviceKind, "Gone later").empty()) << "deleted here, still on the service";
            EXPECT_EQ(service().callCount(k.addMethod), 1) << "the add is not sent again";
            EXPECT_EQ(service().callCount(k.deleteMethod), 1) << "the deletion is sent once";
            EXPECT_EQ(queued(k.queuedKind), 0);
            tick();
        }
    }
}

}  // namespace
