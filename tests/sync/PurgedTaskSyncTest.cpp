// The purge of completed tasks against the local test service: a task the
// purge deleted from the device stays gone at later syncs (full and
// single-task) while the service keeps it as it was, unless it changes on
// the service after the purge; then it comes as the service has it.

#include "platform/Clock.hpp"
#include "screens/notebook_settings/settings/AccountPage.hpp"
#include "screens/notebook_settings/settings/PurgeDataController.hpp"
#include "store/PurgedTask.hpp"
#include "tests/sync/RecordSyncTestEnvironment.hpp"

namespace {

using Purge = PurgeDataController::Purge;

class PurgedTaskSyncTest : public RecordSyncTest {
protected:
    void SetUp() override {
        RecordSyncTest::SetUp();
        prepareWholeRuns();
        folder_ = localGroup<Folder>("Errands");
    }

    // A task made on the device with fields the service keeps in forms of its
    // own (a due time, a length in minutes, a folder, texts it trims, a
    // note), completed `daysAgo` days ago and synced: its add, then its
    // completion, each sent by a full sync.
    std::shared_ptr<Task> completedTask(const std::string& title, std::uint32_t daysAgo) {
        auto task = Task::emptyTask();
        task->setTitle(title + " ");
        task->setTag("home");
        task->setFolder(static_cast<std::int32_t>(folder_->rowid()));
        task->setDuedate(kDay);
        task->setDuetime(kDay + 15 * 3600 + 45 * 60);
        task->setDuration(5400);
        task->setPriority(2);
        task->setNote("Receipt in the drawer\n");
        task->save(nullptr);
        EXPECT_TRUE(network().synchronize());
        tick();
        task->setCompleted(static_cast<std::uint32_t>(serviceNow()) - daysAgo * 86400);
        task->save(nullptr);
        EXPECT_TRUE(network().synchronize());
        EXPECT_GT(task->pzid(), 0u);
        EXPECT_FALSE(task->dirty());
        return task;
    }

    // Purges as the settings page does once it is confirmed now.
    void purge(Purge which) {
        const auto outcome = PurgeDataController::purge(which, static_cast<std::int64_t>(platform::Clock::shared().now()));
        EXPECT_TRUE(outcome.notDeleted.empty());
        EXPECT_EQ(outcome.kept, 0);
    }

    // The full syncs that follow, a while apart.
    void syncLater(int times = 2) {
        for (int i = 0; i < times; ++i) {
            tick();
            ASSERT_TRUE(network().synchronize());
        }
    }

    static std::size_t onDevice(const std::string& title) { return deviceRecords<Task>(title).size(); }
    // Whether the task of that server id is remembered as purged.
    static bool remembered(long id) {
        const auto fields = PurgedTask::fieldsOf({static_cast<std::uint32_t>(id)});
        return fields && fields->size() == 1;
    }

    std::shared_ptr<Folder> folder_;
};

// Completed and synced, purged: two later full syncs leave it gone from the
// device, and the service keeps it as it was. A parent goes with its open
// subtask, and neither comes back. Another device's record like it in every
// field but its id is not skipped.
TEST_F(PurgedTaskSyncTest, APurgedTaskStaysGoneAndTheServiceKeepsIt) {
    struct Case {
        const char* name;
        Purge purge;
        std::uint32_t daysAgo;
        bool withSubtask;
    };
    for (const Case c : {Case{"all completed", Purge::Completed, 0, false},
                         Case{"older than 1 month", Purge::Old, 40, false},
                         Case{"all completed, a parent with its open subtask", Purge::Completed, 0, true}}) {
        SCOPED_TRACE(c.name);
        PZPrefs::setUsingSubtasks(c.withSubtask);
        // Each case's tasks by names of their own: those of the cases before stay.
        const std::string title = std::string("Old done, ") + c.name, step = std::string("Open step, ") + c.name,
                          open = std::string("Open task, ") + c.name;
        auto task = completedTask(title, c.daysAgo);
        const long id = static_cast<long>(task->pzid());
        long subtaskID = 0;
        if (c.withSubtask) {
            auto subtask = Task::emptyTask();
            subtask->setTitle(step);
            subtask->setParentid(static_cast<std::int32_t>(task->rowid()));
            subtask->save(nullptr);
            syncLater(1);
            subtaskID = static_cast<long>(subtask->pzid());
            ASSERT_GT(subtaskID, 0);
            // The service counts the subtasks of a task (the local test service keeps the count it is given).
            serviceEdit("tasks", id, {{"children", "1"}});
            syncLater(1);
            ASSERT_EQ(task->children(), 1);
        }
        localTask(open);
        syncLater(1);
        auto before = serviceTable("tasks");
        ASSERT_NE(before.find(id), nullptr);
        const auto onService = *before.find(id);
        ASSERT_NE(onService.fields.at("completed"), "0");

        purge(c.purge);
        ASSERT_EQ(onDevice(title), 0u);
        ASSERT_EQ(onDevice(step), 0u);
        service().clearCalls();
        syncLater();
        EXPECT_EQ(onDevice(title), 0u) << "the purged task came back";
        EXPECT_EQ(Task::findTaskWithPZID(static_cast<std::uint32_t>(id)), nullptr);
        EXPECT_EQ(onDevice(step), 0u) << "the subtask purged with its parent came back";
        EXPECT_EQ(onDevice(open), 1u);
        EXPECT_EQ(service().callCount("deleteTask"), 0);
        auto tasks = serviceTable("tasks");
        ASSERT_NE(tasks.find(id), nullptr);
        EXPECT_EQ(tasks.find(id)->fields, onService.fields);
        EXPECT_EQ(tasks.find(id)->modified, onService.modified);
        if (c.withSubtask) {
            EXPECT_NE(tasks.find(subtaskID), nullptr);
        }

        // Another device's task, equal in all but its id, is taken.
        const long otherID = serviceAdd("tasks", onService.fields);
        syncLater(1);
        EXPECT_EQ(onDevice(title), 1u);
        EXPECT_NE(Task::findTaskWithPZID(static_cast<std::uint32_t>(otherID)), nullptr);
        if (HasFailure()) return;
    }
}

// After the purge another device changes the task on the service: the next
// sync brings it as the service has it, it is no longer remembered as
// purged, and a later sync keeps it as any other task. A task deleted on the
// service is forgotten as purged.
TEST_F(PurgedTaskSyncTest, ATaskChangedOnTheServiceAfterThePurgeComesBackAsItIsThere) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> change;   // empty: deleted on the service
        const char* titleBack;
        bool completedBack;
    };
    const std::vector<Case> cases{{"retitled", {{"title", "Retitled elsewhere"}}, "Retitled elsewhere", true},
                                  {"reopened", {{"completed", "0"}}, "Old done, reopened", false},
                                  {"its note changed", {{"note", "Receipt filed"}}, "Old done, its note changed", true},
                                  {"deleted on the service", {}, nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string title = std::string("Old done, ") + c.name;
        const long id = static_cast<long>(completedTask(title, 0)->pzid());
        purge(Purge::Completed);
        EXPECT_TRUE(remembered(id));
        tick();
        if (c.change.empty())
            serviceRemove("tasks", id);
        else
            serviceEdit("tasks", id, c.change);

        syncLater(1);
        EXPECT_FALSE(remembered(id));
        auto back = Task::findTaskWithPZID(static_cast<std::uint32_t>(id));
        if (!c.titleBack) {
            EXPECT_EQ(back, nullptr);
        } else {
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(back->title().value_or(""), c.titleBack);
            EXPECT_EQ(back->completed() != 0, c.completedBack);
            EXPECT_EQ(back->folder(), static_cast<std::int32_t>(folder_->rowid()));
            syncLater();
            EXPECT_EQ(onDevice(c.titleBack), 1u);
            // Open again, or changed since: out of the way of the next case's purge.
            back->setCompleted(0);
            back->save(nullptr);
            syncLater(1);
        }
        if (HasFailure()) return;
    }
}

// The single-task sync's fetch leaves the purged task gone too.
TEST_F(PurgedTaskSyncTest, TheSingleTaskSyncDoesNotBringAPurgedTaskBack) {
    const long id = static_cast<long>(completedTask("Old done", 0)->pzid());
    purge(Purge::Completed);
    for (int i = 0; i < 2; ++i) {
        tick();
        auto other = localTask("Edited " + std::to_string(i));
        network().smallSync(static_cast<std::int32_t>(other->rowid()));
        EXPECT_GT(other->pzid(), 0u);
    }
    EXPECT_GE(service().callCount("getTasks"), 2);
    EXPECT_EQ(onDevice("Old done"), 0u) << "the purged task came back";
    EXPECT_EQ(Task::findTaskWithPZID(static_cast<std::uint32_t>(id)), nullptr);
    EXPECT_TRUE(remembered(id));
}

// Unlinked from the account (as at a logout or a change of account), the
// device forgets what it purged with the server ids.
TEST_F(PurgedTaskSyncTest, UnlinkingForgetsThePurgedTasks) {
    const long id = static_cast<long>(completedTask("Old done", 0)->pzid());
    purge(Purge::Completed);
    ASSERT_TRUE(remembered(id));
    platform::Error reason;
    ASSERT_TRUE(AccountPage::unlinkRecords(reason));
    EXPECT_FALSE(remembered(id));
}

}  // namespace
