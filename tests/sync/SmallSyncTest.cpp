// The single-task and single-page syncs against the local test service:
// what each sends, the number it answers, the fetch that follows, and the
// task stamp that moves on only after a complete fetch.

#include <filesystem>
#include <fstream>

#include "tests/sync/RecordSyncTestEnvironment.hpp"

namespace {

using Strings = std::vector<std::string>;
using Fault = LocalTestService::Fault;

class SmallSyncTest : public RecordSyncTest {
protected:
    void SetUp() override {
        RecordSyncTest::SetUp();
        prepareWholeRuns();
    }

    // A task on the device and on the service, in step.
    std::shared_ptr<Task> syncedTask(const std::string& title, std::map<std::string, std::string> fields = {}) {
        fields["title"] = title;
        return localTask(title, static_cast<std::uint32_t>(serviceAdd("tasks", fields)));
    }

    // Some line of the network log contains the text.
    static bool mentioned(const std::string& text) {
        return readFile(docPath("Network.log")).find(text) != std::string::npos;
    }
    int calls(const std::string& method) { return service().callCount(method); }
};

TEST_F(SmallSyncTest, ANewTaskIsAddedAndAChangedOneEdited) {
    auto task = localTask("Buy milk");
    EXPECT_EQ(network().smallSync(static_cast<std::int32_t>(task->rowid())), 0);
    ASSERT_GT(task->pzid(), 0u);
    EXPECT_FALSE(task->dirty());
    EXPECT_EQ(serviceField("tasks", task->pzid(), "title"), "Buy milk");
    EXPECT_TRUE(logged("-------------"));
    EXPECT_TRUE(logged("Starting Small Sync."));
    EXPECT_TRUE(logged("Small Sync finished."));
    EXPECT_EQ(calls("getTasks"), 1);

    tick();
    task->setTitle("Buy oat milk");
    task->save(nullptr);
    const auto result = network().smallSync(static_cast<std::int32_t>(task->rowid()));
    EXPECT_EQ(result, static_cast<std::int32_t>(task->pzid()));   // the edit's number
    EXPECT_FALSE(task->dirty());
    EXPECT_EQ(serviceField("tasks", task->pzid(), "title"), "Buy oat milk");
    EXPECT_FALSE(network().usingNetwork());
}

// A new task that cannot go out (a file stands where the folder Senders
// goes, so no add can be claimed) is not called finished as if it went; once
// the folder can be made, the next single sync sends it and says finished.
TEST_F(SmallSyncTest, AChangeThatWasNotSentIsSaidInTheLog) {
    namespace fs = std::filesystem;
    const fs::path senders = docPath("Senders");
    fs::remove_all(senders);
    std::ofstream(senders) << "restored";
    auto task = localTask("Buy milk");
    network().smallSync(static_cast<std::int32_t>(task->rowid()));
    EXPECT_EQ(task->pzid(), 0u);
    EXPECT_TRUE(logged("Small Sync finished; a change was not sent and waits for the next sync."));
    EXPECT_FALSE(logged("Small Sync finished."));

    fs::remove(senders);
    network().smallSync(static_cast<std::int32_t>(task->rowid()));
    EXPECT_GT(task->pzid(), 0u);
    EXPECT_TRUE(logged("Small Sync finished."));
}

TEST_F(SmallSyncTest, CompletingARepeatingTaskAnswersTheNextOccurrenceAndFetchesIt) {
    auto task = syncedTask("Water plants", {{"rep_advanced", "Every week"}, {"duedate", std::to_string(kDay + 43200)}});
    task->setRepeatA("Every week");
    task->setDuedate(kDay);
    task->clearDirtyAndSave(nullptr);
    tick();
    task->setCompleted(static_cast<std::uint32_t>(serviceNow()));
    task->save(nullptr);

    const std::int32_t next = network().smallSync(static_cast<std::int32_t>(task->rowid()));
    ASSERT_GT(next, static_cast<std::int32_t>(task->pzid()));
    auto occurrence = Task::findTaskWithPZID(static_cast<std::uint32_t>(next));
    ASSERT_NE(occurrence, nullptr);
    EXPECT_EQ(occurrence->completed(), 0u);
    EXPECT_EQ(occurrence->duedate(), kDay + 7 * 86400 + 43200);
    EXPECT_EQ(occurrence->repeat(), static_cast<std::int32_t>(task->rowid()));
    EXPECT_EQ(PZPrefs::lastAddEdit(), serviceTable("tasks").lastEdit - 1);   // kept a second behind
}

TEST_F(SmallSyncTest, ADeletedTaskIsDeletedOnTheServiceByItsServerID) {
    auto task = syncedTask("Old task");
    const auto serverID = static_cast<std::int32_t>(task->pzid());
    const auto rowid = static_cast<std::int32_t>(task->rowid());
    task->destroyAndQueueForRemoteDelete();
    EXPECT_EQ(network().smallSyncDeletion(serverID), -1);
    EXPECT_EQ(serviceTable("tasks").find(serverID), nullptr);
    EXPECT_TRUE(QueuedDelete::findQueuedDeletesWithType(QueuedDelete::kTask).empty());

    // A server id without a queued deletion, and a row id whose task is gone, send nothing.
    service().clearCalls();
    EXPECT_EQ(network().smallSyncDeletion(serverID), 0);
    EXPECT_EQ(network().smallSync(rowid), 0);
    EXPECT_EQ(calls("deleteTask") + calls("editTask") + calls("addTask"), 0);
}

// A deletion's server id is never read as a row id: the task whose row id
// equals it is not sent, and a row-id request never sends a queued deletion.
TEST_F(SmallSyncTest, ADeletionsServerIDIsNeverTakenForAnotherTasksRowID) {
    serviceAdd("tasks", {{"title", "Elsewhere"}});   // server ids run ahead of the row ids
    serviceAdd("tasks", {{"title", "Elsewhere too"}});
    auto gone = syncedTask("Gone");
    // A dirty local task whose row id equals the deleted task's server id.
    std::shared_ptr<Task> other;
    while (!other || other->rowid() < gone->pzid()) other = localTask("Other");
    ASSERT_EQ(other->rowid(), gone->pzid()) << "the row ids must meet the server id";
    const auto serverID = static_cast<std::int32_t>(gone->pzid());
    gone->destroyAndQueueForRemoteDelete();
    service().clearCalls();

    EXPECT_EQ(network().smallSyncDeletion(serverID), -1);
    EXPECT_EQ(calls("deleteTask"), 1);
    EXPECT_EQ(calls("addTask") + calls("editTask"), 0);
    EXPECT_TRUE(other->dirty());
    EXPECT_EQ(other->pzid(), 0u);

    // The row id itself sends that task, and no deletion.
    auto again = syncedTask("Again");
    again->destroyAndQueueForRemoteDelete();
    service().clearCalls();
    EXPECT_EQ(network().smallSync(static_cast<std::int32_t>(other->rowid())), 0);
    EXPECT_EQ(calls("addTask"), 1);
    EXPECT_EQ(calls("deleteTask"), 0);
}

TEST_F(SmallSyncTest, AHandOverTheServiceRefusesGivesTheTasksBack) {
    auto task = syncedTask("Shared job");
    auto subtask = syncedTask("Part of it", {{"parent", std::to_string(task->pzid())}});
    subtask->setParentid(static_cast<std::int32_t>(task->rowid()));
    subtask->clearDirtyAndSave(nullptr);
    tick();
    task->reassignTaskToUserID(99);   // no such user on the service
    subtask->reassignTaskToUserID(99);

    EXPECT_EQ(network().smallSync(static_cast<std::int32_t>(task->rowid())), -2);
    EXPECT_EQ(calls("reassignTask"), 1);
    EXPECT_EQ(task->assignedUserID(), 0u);
    EXPECT_EQ(subtask->assignedUserID(), 0u);
    EXPECT_TRUE(logged("Small Sync finished."));

    // Handed over: the task and its subtask leave the device.
    service().withAccount(kEmail, [](LocalTestService::Account& a) {
        a.kinds["users"].records[70] = LocalTestService::Record{70, {{"name", "Bob"}}, 0, 0};
    });
    tick();
    task->reassignTaskToUserID(70);
    const auto taskID = task->rowid(), subtaskID = subtask->rowid();
    EXPECT_GT(network().smallSync(static_cast<std::int32_t>(taskID)), 0);
    EXPECT_EQ(Task::taskWithID(taskID), nullptr);
    EXPECT_EQ(Task::taskWithID(subtaskID), nullptr);
}

// A cancelled hand-over says nothing about the service's answer: the task stays assigned for the next try.
TEST_F(SmallSyncTest, ACancelledHandOverIsNotAnsweredAsRefused) {
    auto task = syncedTask("Shared job");
    tick();
    task->reassignTaskToUserID(99);
    service().beforeNextCall("reassignTask", [this] { network().cancelSync(); });
    EXPECT_NE(network().smallSync(static_cast<std::int32_t>(task->rowid())), -2);
    EXPECT_EQ(task->assignedUserID(), 99u);
    EXPECT_TRUE(logged("Small Sync canceled."));
}

TEST_F(SmallSyncTest, ATaskHeldBackByANewFolderSendsTheFolders) {
    auto folder = localGroup<Folder>("Home");
    auto task = Task::emptyTask();
    task->setTitle("Mow the lawn");
    task->setFolder(static_cast<std::int32_t>(folder->rowid()));
    task->save(nullptr);

    EXPECT_EQ(network().smallSync(static_cast<std::int32_t>(task->rowid())), 0);
    EXPECT_EQ(network().failReason(), 2);
    EXPECT_GT(folder->pzid(), 0u);
    EXPECT_EQ(task->pzid(), 0u);
    EXPECT_EQ(calls("addTask"), 0);

    // The next one goes out.
    EXPECT_EQ(network().smallSync(static_cast<std::int32_t>(task->rowid())), 0);
    EXPECT_GT(task->pzid(), 0u);
    EXPECT_EQ(serviceField("tasks", task->pzid(), "folder"), std::to_string(folder->pzid()));
}

// The task stamp moves on to the newest task read only after every page was
// read: a later page (which a service need not order by time) may hold
// older changes that would otherwise never be asked for again.
TEST_F(SmallSyncTest, TheTaskStampMovesOnOnlyAfterACompleteFetch) {
    auto task = localTask("Mine");
    PZPrefs::setLastaddedit(100);
    const long newest = serviceNow() + 500;
    const std::string firstPage = "<tasks num=\"1\" total=\"2\"><task><id>901</id><title>Newest</title><modified>" +
                                  std::to_string(newest) + "</modified></task></tasks>";
    struct Case {
        const char* name;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"second page fails",
         [&] {
             service().injectReply("getTasks", LocalTestService::xml(firstPage));
             service().injectFault("getTasks", Fault::ServerErrorEmpty);
         }},
        {"cancelled on the second page",
         [&] {
             service().injectReply("getTasks", LocalTestService::xml(firstPage));
             service().beforeNextCall("getTasks", [this] {
                 service().beforeNextCall("getTasks", [] { network().cancelSync(); });
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service().clearCalls();
        PZFileLogger::sharedLogger().clearLogFile();
        c.arrange();
        task->setTitle(std::string("Mine, ") + c.name);
        task->save(nullptr);
        network().smallSync(static_cast<std::int32_t>(task->rowid()));
        EXPECT_EQ(calls("getTasks"), 2);
        EXPECT_EQ(PZPrefs::lastAddEdit(), 100);
        EXPECT_TRUE(logged("Small Sync canceled."));
    }

    // Complete: the newest change read (kept a second behind).
    task->setTitle("Mine, complete");
    task->save(nullptr);
    network().smallSync(static_cast<std::int32_t>(task->rowid()));
    EXPECT_EQ(PZPrefs::lastAddEdit(), serviceTable("tasks").lastEdit - 1);
    EXPECT_NE(Task::findTaskWithPZID(901), nullptr);
}

TEST_F(SmallSyncTest, ASingleSyncWhileAFullSyncRunsAnswersZeroAtOnceAndLogsNothing) {
    auto task = localTask("Edited meanwhile");
    std::int32_t taskResult = 7, pageResult = 7;
    auto page = localPage("Page", "Text");
    service().beforeNextCall("getAccountInfo", [&] {
        taskResult = network().smallSync(static_cast<std::int32_t>(task->rowid()));
        pageResult = network().smallNoteSync(static_cast<std::int32_t>(page->rowid()));
    });
    network().synchronize();
    EXPECT_EQ(taskResult, 0);
    EXPECT_EQ(pageResult, 0);
    EXPECT_FALSE(mentioned("Small"));
    EXPECT_EQ(calls("getAccountInfo"), 1);
}

// ---- one page --------------------------------------------------------------------------------------

TEST_F(SmallSyncTest, APageIsAddedEditedAndDeleted) {
    auto page = localPage("Shopping", "Milk");
    const auto rowid = static_cast<std::int32_t>(page->rowid());
    EXPECT_EQ(network().smallNoteSync(rowid), rowid);
    ASSERT_GT(page->pzid(), 0u);
    EXPECT_FALSE(page->dirty());
    EXPECT_EQ(serviceField("notes", page->pzid(), "text"), "Milk");
    EXPECT_TRUE(logged("Starting Small Note Sync."));
    EXPECT_FALSE(logged("Small Note Sync canceled."));
    EXPECT_EQ(calls("getNotes"), 1);

    tick();
    page->setNote("Milk, bread");
    page->save(nullptr);
    EXPECT_EQ(network().smallNoteSync(rowid), rowid);
    EXPECT_FALSE(page->dirty());
    EXPECT_EQ(serviceField("notes", page->pzid(), "text"), "Milk, bread");

    // Deleted: the server id is passed; its queued deletion stays for the next full sync.
    const auto serverID = static_cast<std::int32_t>(page->pzid());
    page->destroyAndQueueForRemoteDelete();
    EXPECT_EQ(network().smallNoteSync(rowid), 0);   // gone: nothing sent by its row id
    EXPECT_EQ(calls("deleteNote"), 0);
    EXPECT_EQ(network().smallNoteDeletionSync(serverID), -1);
    EXPECT_EQ(serviceTable("notes").find(serverID), nullptr);
    EXPECT_EQ(QueuedDelete::findQueuedDeletesWithType(QueuedDelete::kNotebook).size(), 1u);
}

// Only a number with a queued page deletion of its own is sent as a deletion:
// any other number may be another page's server id.
TEST_F(SmallSyncTest, APageNumberWithoutAQueuedDeletionDeletesNothing) {
    auto kept = localPage("Kept", "Stays", static_cast<std::uint32_t>(serviceAdd("notes", {{"title", "Kept"}})));
    auto gone = localPage("Gone", "", static_cast<std::uint32_t>(serviceAdd("notes", {{"title", "Gone"}})));
    gone->destroyAndQueueForRemoteDelete();
    const auto keptServerID = static_cast<std::int32_t>(kept->pzid());
    kept->destroyAndDontQueueForRemoteDelete();

    EXPECT_EQ(network().smallNoteDeletionSync(keptServerID), 0);
    EXPECT_EQ(network().smallNoteSync(keptServerID), 0);
    EXPECT_EQ(calls("deleteNote"), 0);
    EXPECT_NE(serviceTable("notes").find(keptServerID), nullptr);
}

TEST_F(SmallSyncTest, WithoutNetworkNothingIsSent) {
    platform::NetworkReachability::simulateFlags(0);
    auto task = localTask("Offline");
    auto page = localPage("Offline", "Text");
    EXPECT_EQ(network().smallSync(static_cast<std::int32_t>(task->rowid())), 0);
    EXPECT_EQ(network().smallNoteSync(static_cast<std::int32_t>(page->rowid())), 0);
    EXPECT_TRUE(service().calls().empty());
    EXPECT_TRUE(logged("Small Sync canceled."));
    EXPECT_TRUE(logged("Small Note Sync canceled."));
    EXPECT_TRUE(task->dirty());
    EXPECT_FALSE(network().usingNetwork());
}

}  // namespace
