// Task saves, deletion and their notifications on a real file: stamping,
// the exact notifications and changed-column sets, alarms, the tag index,
// subtask counts, queued remote deletions, cloning and promotion.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "TaskFixture.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Goal.hpp"
#include "store/PZErrors.hpp"
#include "store/QueuedDelete.hpp"

namespace {

// Saves, deletes and clones tasks in a database and compares the stored columns with the
// notifications that follow. SetUp registers observers that append each post to a list under a
// lock, since saves also run on worker threads. Tests read that list through posted() and empty it
// with forget(), while savedTask() supplies a stored task whose immediate posts are already
// forgotten. A save made off the main thread is announced from the main run loop, so a test must
// run the loop before it expects the post, and before forget() if the post should not reach the
// next check.
class TaskSaveTest : public TaskFixture {
protected:
    void SetUp() override {
        TaskFixture::SetUp();
        for (const char* name : {NotificationTaskAdded, NotificationTaskModified, NotificationTaskDeleted}) {
            platform::NotificationCenter::defaultCenter().addObserver(name, nullptr, [this](const platform::Notification& n) {
                std::lock_guard<std::mutex> guard(lock_);
                posted_.push_back(n);
                // Counts deliveries on a wrong thread, which the worker test expects to be zero.
                // Testing inside the observer is needed because the recorded notification does not
                // show where it arrived.
                if (!platform::RunLoop::isMainThread()) ++postedOffMain_;
            });
        }
    }

    // Returns a copy, so a test can look through the posts without holding the lock.
    std::vector<platform::Notification> posted() {
        std::lock_guard<std::mutex> guard(lock_);
        return posted_;
    }
    // Empties the list but leaves postedOffMain_ alone, so that count runs over the whole test.
    void forget() {
        std::lock_guard<std::mutex> guard(lock_);
        posted_.clear();
    }
    // A saved task (posts forgotten).
    std::shared_ptr<Task> savedTask(const std::string& title, std::int32_t parent = 0) {
        auto task = Task::emptyTask();
        task->setTitle(title);
        task->setParentid(parent);
        // An EXPECT and not an ASSERT, because a fatal assertion needs a function that returns
        // void.
        EXPECT_NE(task->save(), 0u);
        forget();
        return task;
    }
    // Keeps the order of the array, so comparisons with it also check the order: the changed
    // columns are expected alphabetically.
    static std::vector<std::string> names(const platform::Value& array) {
        std::vector<std::string> out;
        for (const auto& v : array.array()) out.push_back(v.string());
        return out;
    }

    // Held by the observers and by posted() and forget() while they touch the recorded posts.
    std::mutex lock_;
    std::vector<platform::Notification> posted_;
    int postedOffMain_ = 0;
};

TEST_F(TaskSaveTest, NewTaskIsStampedAndAnnounced) {
    // Cleared first, so that finding the flag set afterwards proves the save set it.
    PZBadgeCountManager::sharedObject().setTasksDirty(false);
    auto task = Task::emptyTask();
    task->setInsertAtTop(true);
    std::uint32_t id = task->save();
    ASSERT_NE(id, 0u);
    EXPECT_EQ(column("dirty", id), "1");
    // Modified and date added both take the pinned time, 09:30 on March 10.
    EXPECT_EQ(column("modified", id), std::to_string(wall(2026, 3, 10, 9, 30)));
    EXPECT_EQ(column("date_added", id), std::to_string(wall(2026, 3, 10, 9, 30)));
    EXPECT_TRUE(PZBadgeCountManager::sharedObject().tasksDirty());
    ASSERT_EQ(posted().size(), 1u);
    // Copied out, because posted() returns a temporary vector.
    const platform::Notification n = posted()[0];
    EXPECT_EQ(n.name, NotificationTaskAdded);
    EXPECT_EQ(Task::taskFromNotification(n), task);
    EXPECT_EQ(n.userInfo.at(TaskID), platform::Value(static_cast<std::int64_t>(id)));
    EXPECT_EQ(n.userInfo.at(TaskCloned), platform::Value(0));
    EXPECT_EQ(n.userInfo.at(TaskRepeated), platform::Value(0));
    EXPECT_EQ(n.userInfo.at(TaskInsertAtTop), platform::Value(true));
    EXPECT_FALSE(task->needsSaving());
}

TEST_F(TaskSaveTest, OnlyRealEditsAreStampedAndAnnounced) {
    auto task = savedTask("t");
    const std::uint32_t id = task->rowid();
    // Written past the record, with a modified value no real stamp would produce. If a later save
    // stamps the row, 5 gives way to a clock time.
    db_->executeSQL("UPDATE tasks SET dirty=0, modified=5 WHERE pk=" + std::to_string(id));
    // The record still holds the values from its own save. Loading it again lets it see dirty as
    // 0, which is why the starred edit below reports dirty among the changed columns.
    task->clearIsDetailHydrated();
    task->hydrateDetailData();

    task->setMorder(4);   // not a real edit: written, not stamped, not announced
    EXPECT_EQ(task->save(), id);
    EXPECT_EQ(column("morder", id), "4");
    EXPECT_EQ(column("modified", id), "5");
    EXPECT_TRUE(posted().empty());
    // Zero here means there was nothing to write. A failed write also returns 0, as the trigger
    // test below shows, so a caller needs the error slot to tell the two apart.
    EXPECT_EQ(task->save(), 0u);   // nothing changed: nothing written or posted
    EXPECT_TRUE(posted().empty());

    // The clock moves on half an hour, so the new stamp cannot be confused with the one from the
    // first save.
    pin(2026, 3, 10, 10, 0);
    task->setStarred(true);
    EXPECT_EQ(task->save(), id);
    ASSERT_EQ(posted().size(), 1u);
    EXPECT_EQ(posted()[0].name, NotificationTaskModified);
    EXPECT_EQ(posted()[0].userInfo.at(TaskID), platform::Value(static_cast<std::int64_t>(id)));
    EXPECT_EQ(names(posted()[0].userInfo.at(ModifiedFieldsKey)), (std::vector<std::string>{"dirty", "modified", "starred"}));
    EXPECT_EQ(column("dirty", id), "1");
    EXPECT_EQ(column("modified", id), std::to_string(wall(2026, 3, 10, 10, 0)));

    forget();
    pin(2026, 3, 10, 11, 0);
    task->setStatus(2);   // already dirty: dirty is not among the changes
    task->save();
    ASSERT_EQ(posted().size(), 1u);
    EXPECT_EQ(names(posted()[0].userInfo.at(ModifiedFieldsKey)), (std::vector<std::string>{"modified", "status"}));
}

// A sync worker saves a task (a note the service refused marks it again): the
// lists and screens that observe the save live on the main thread, so the
// save is announced there, and the task lives until it has been.
TEST_F(TaskSaveTest, ASaveOnAnotherThreadIsAnnouncedOnTheMainThread) {
    auto task = savedTask("t");
    const std::uint32_t id = task->rowid();
    // The raw pointer is kept for comparing with the object the notification carries.
    const Task* address = task.get();
    // Capturing by reference works because the thread is joined in the same statement, before the
    // locals can go away.
    std::thread([&] {
        task->setStarred(true);
        EXPECT_EQ(task->save(), id);
        auto added = Task::emptyTask();
        added->setTitle("from the worker");
        EXPECT_NE(added->save(), 0u);
    }).join();
    // Both saves have finished, but their posts are still waiting for the main run loop.
    EXPECT_TRUE(posted().empty());
    platform::RunLoop::main().runUntilIdle();
    ASSERT_EQ(posted().size(), 2u);
    EXPECT_EQ(postedOffMain_, 0);
    EXPECT_EQ(posted()[0].name, NotificationTaskModified);
    EXPECT_EQ(posted()[0].object, address);
    EXPECT_EQ(posted()[1].name, NotificationTaskAdded);
    // The worker's own pointer to this task ended with its thread, yet the title can still be read
    // through the notification.
    EXPECT_EQ(Task::taskFromNotification(posted()[1])->title().value_or(""), "from the worker");
}

TEST_F(TaskSaveTest, RefusedSaveWritesAndAnnouncesNothing) {
    auto task = savedTask("t");
    const std::uint32_t id = task->rowid();
    task->setGoal(999);   // no such goal
    // A valid edit beside the bad goal: if the tag index were updated before the refusal, "new"
    // would be found in it.
    task->setTag("new");
    platform::Error error;
    // A refusal has its own return value, distinct from the 0 of a save with nothing to write.
    EXPECT_EQ(task->save(&error), SyncableObject::kSaveRefused);
    EXPECT_EQ(error.code(), Task::kErrorGoalNotFound);
    EXPECT_EQ(column("goal", id), "0");
    EXPECT_TRUE(posted().empty());
    EXPECT_EQ(Tag::findTagWithTitle("new"), nullptr);   // the tag index was not told
    EXPECT_EQ(task->save(nullptr), id);                 // without a slot the reference is written
}

TEST_F(TaskSaveTest, AlarmFollowsTheSave) {
    PZPrefs::setAlertType(1);
    auto& scheduled = platform::LocalNotifications::shared();
    auto task = Task::emptyTask();
    task->setTitle(std::string("Call"));
    task->setDuedate(wall(2026, 3, 11));
    task->setReminder(30);
    task->save();
    auto list = scheduled.scheduledLocalNotifications();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].fireDate, wall(2026, 3, 11, 11, 30));   // noon (no due time) less 30 minutes, UTC
    EXPECT_EQ(list[0].userInfo.at("TaskID"), platform::Value(static_cast<std::int64_t>(task->rowid())));

    // Emptied by hand, so an alarm found after the next save must have been scheduled by that
    // save.
    scheduled.cancelAllLocalNotifications();
    task->setTitle(std::string("Call Anna"));   // the title is in the alarm's text
    task->save();
    EXPECT_EQ(scheduled.scheduledLocalNotifications().size(), 1u);
    scheduled.cancelAllLocalNotifications();
    // A changed title alone does not reschedule in this silent form of save, although save() did
    // so for "Call Anna". The changed reminder below does reschedule.
    task->setTitle(std::string("Call Bob"));
    task->saveWithoutNotification();
    EXPECT_TRUE(scheduled.scheduledLocalNotifications().empty());

    task->setReminder(45);
    task->saveWithoutNotification();   // the sync's saves still refresh the alarm
    ASSERT_EQ(scheduled.scheduledLocalNotifications().size(), 1u);
    task->setCompleted(static_cast<std::uint32_t>(clock().now()));
    task->save();
    EXPECT_TRUE(scheduled.scheduledLocalNotifications().empty());   // completing cancels it
}

TEST_F(TaskSaveTest, TagChangesReachTheIndex) {
    // The index starts from the stored tasks before the test changes any tags.
    Tag::rebuildTagList();
    auto task = savedTask("t");
    task->setTag("a, b");
    task->save();
    EXPECT_EQ(Tag::findTagWithTitle("a")->num(), 1u);
    // From "a, b" to "b, c", tag a loses its last task and leaves the index, c enters with 1, and
    // b, which is in both texts, stays at 1 instead of being counted twice.
    task->setTag("b, c");
    task->save();
    EXPECT_EQ(Tag::findTagWithTitle("a"), nullptr);
    EXPECT_EQ(Tag::findTagWithTitle("c")->num(), 1u);
    EXPECT_EQ(Tag::findTagWithTitle("b")->num(), 1u);
}

TEST_F(TaskSaveTest, SyncWriteBackIsCleanAndAnnouncedOnTheMainThread) {
    auto task = Task::emptyTask();
    task->setTitle(std::string("from the service"));
    task->setPzid(501);
    // The task is captured by value, so the worker shares ownership of it.
    auto worker = platform::WorkerThread::start("sync", [task] { task->clearDirtyAndSave(); });
    worker->join();
    EXPECT_TRUE(posted().empty());   // not yet: it waits for the main thread
    runUntilIdle();
    ASSERT_EQ(posted().size(), 1u);
    EXPECT_EQ(posted()[0].name, NotificationTaskAdded);
    EXPECT_EQ(posted()[0].userInfo.at(TaskInsertAtTop), platform::Value(false));
    EXPECT_EQ(column("dirty", task->rowid()), "0");

    forget();
    // The row order is no real edit, so even the announcing form of the write-back stays quiet.
    task->setMorder(3);   // not a real edit
    task->clearDirtyAndSave();
    EXPECT_TRUE(posted().empty());
    task->clearDirtyAndSaveWithoutNotification();
    // The note is a real edit, so the silence after the next call comes from the form of save and
    // not from the column.
    task->setNote(std::string("n"));
    task->clearDirtyAndSaveWithoutNotification();
    EXPECT_TRUE(posted().empty());
}

TEST_F(TaskSaveTest, DeletingWithSubtasks) {
    // The same family is deleted under both settings: subtasks in use are deleted with their
    // parent, otherwise they stay as tasks of their own.
    for (bool usingSubtasks : {true, false}) {
        SCOPED_TRACE(usingSubtasks ? "subtasks in use" : "subtasks not in use");
        PZPrefs::setUsingSubtasks(usingSubtasks);
        auto parent = savedTask("parent");
        auto first = savedTask("first", static_cast<std::int32_t>(parent->rowid()));
        auto second = savedTask("second", static_cast<std::int32_t>(parent->rowid()));
        // A service id on one subtask lets the test see that deleting the parent also queues the
        // remote deletion of that subtask.
        second->setPzid(88);
        second->clearDirtyAndSave();
        runUntilIdle();
        // Taken before the deletion, because destroy() resets the row id to 0.
        const std::uint32_t ids[] = {parent->rowid(), first->rowid(), second->rowid()};
        EXPECT_EQ(column("children", ids[0]), "2");
        forget();

        parent->destroy();
        runUntilIdle();
        EXPECT_EQ(parent->rowid(), 0u);
        EXPECT_EQ(column("pk", ids[0]), "<no row>");
        std::vector<std::int64_t> deleted;
        for (const auto& n : posted()) {
            if (n.name == NotificationTaskDeleted) deleted.push_back(n.userInfo.at(TaskID).integerValue());
        }
        // The order of the deletion posts is not checked. Sorted, they match ids, whose rows were
        // inserted in ascending order.
        std::sort(deleted.begin(), deleted.end());
        if (usingSubtasks) {
            EXPECT_EQ(column("pk", ids[1]), "<no row>");
            EXPECT_EQ(column("pk", ids[2]), "<no row>");
            // Each carries the row id the task had.
            EXPECT_EQ(deleted, (std::vector<std::int64_t>{ids[0], ids[1], ids[2]}));
            auto queued = QueuedDelete::findQueuedDeleteForPrimaryKey(88, QueuedDelete::kTask);
            ASSERT_NE(queued, nullptr);
            // Removed so that the second pass, which gives its subtask service id 88 again, starts
            // without the entry.
            queued->destroy();
        } else {
            EXPECT_EQ(column("parentid", ids[1]), "0");
            EXPECT_EQ(column("parentid", ids[2]), "0");
            // The surviving subtasks are not announced as deleted, just the parent.
            EXPECT_EQ(deleted, (std::vector<std::int64_t>{ids[0]}));
        }
        forget();
    }
}

TEST_F(TaskSaveTest, DeletingASyncedTaskQueuesItsServiceId) {
    auto task = savedTask("synced");
    task->setPzid(4242);
    task->clearDirtyAndSave();
    auto local = savedTask("local");
    task->destroyAndQueueForRemoteDelete();
    // This task never received a service id, so it adds nothing to the queue and 4242 is the
    // single entry.
    local->destroyAndQueueForRemoteDelete();
    auto queued = QueuedDelete::findQueuedDeletesWithType(QueuedDelete::kTask);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0]->pk(), 4242);
}

// A task deleted while its add was on its way: no save brings it back or
// announces it, and the id the service gave it is queued for deletion, once.
TEST_F(TaskSaveTest, ADeletedTaskIsNotWrittenAgainAndItsNewServiceIdIsQueued) {
    auto task = savedTask("on its way");
    auto kept = savedTask("kept");
    task->destroyAndQueueForRemoteDelete();   // no service id yet: nothing queued
    runUntilIdle();
    forget();

    // The id arrives after the deletion: the call returns false and queues 501. It is repeated to
    // show that the queue still ends with one entry. A task that still exists accepts its id and
    // returns true.
    EXPECT_FALSE(task->takeServerID(501));
    EXPECT_FALSE(task->takeServerID(501));
    EXPECT_TRUE(kept->takeServerID(502));
    task->setTitle(std::string("back?"));
    // All four forms of save are tried, because each could otherwise insert the row again. The
    // title edit gives them something to write.
    EXPECT_EQ(task->save(), 0u);
    EXPECT_EQ(task->saveWithoutNotification(nullptr), 0u);
    EXPECT_EQ(task->clearDirtyAndSave(), 0u);
    EXPECT_EQ(task->clearDirtyAndSaveWithoutNotification(), 0u);
    runUntilIdle();
    EXPECT_TRUE(posted().empty());
    EXPECT_EQ(Task::count(), 1u);
    auto queued = QueuedDelete::findQueuedDeletesWithType(QueuedDelete::kTask);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0]->pk(), 501);
}

TEST_F(TaskSaveTest, SubtaskCountsFollowSavesAndPromotion) {
    auto parent = savedTask("parent");
    const auto parentID = static_cast<std::int32_t>(parent->rowid());
    auto child = savedTask("child", parentID);
    EXPECT_EQ(parent->children(), 1);
    EXPECT_EQ(parent->allChildren().size(), 1u);
    // Promotion writes by itself: the test calls no save, yet both the cleared parent id and the
    // parent's count reach the database.
    child->promoteSubtaskToTask();
    EXPECT_EQ(column("parentid", child->rowid()), "0");
    EXPECT_EQ(parent->children(), 0);
    EXPECT_EQ(column("children", parent->rowid()), "0");
}

// A subtask's row and its parent's count are written together or not at all.
// The database refuses the parent's update (a trigger, as a full disk or a
// kill between the two writes would leave it): nothing of the subtask stays,
// both records are as before, nothing is announced, and the same task saves
// once the database takes the update again.
TEST_F(TaskSaveTest, ASubtaskAndItsParentsCountAreKeptTogether) {
    using Save = std::function<std::uint32_t(Task&, platform::Error*)>;
    // Each form of save has to keep the two writes together, for an insert as well as for an
    // update that moves an existing task under a parent.
    const struct {
        const char* form;
        bool moved;   // an existing task made a subtask, not a new one
        Save save;
    } cases[] = {
        {"save", false, [](Task& t, platform::Error* e) { return t.save(e); }},
        {"saveWithoutNotification", false, [](Task& t, platform::Error* e) { return t.saveWithoutNotification(e); }},
        {"clearDirtyAndSave", false, [](Task& t, platform::Error* e) { return t.clearDirtyAndSave(e); }},
        {"save of a moved task", true, [](Task& t, platform::Error* e) { return t.save(e); }},
    };
    auto parent = savedTask("parent");
    const auto parentID = static_cast<std::int32_t>(parent->rowid());
    std::int32_t subtasks = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        auto task = c.moved ? savedTask("moved") : Task::emptyTask();
        // Zero for a new task and the stored id for the moved one; the failed save must leave it
        // unchanged either way.
        const std::uint32_t id = task->rowid();
        task->setTitle(std::string(c.form));
        task->setParentid(parentID);
        // The row id a new task's insert takes.
        const auto next = static_cast<std::uint32_t>(
            db_->findBySQL("SELECT max(pk) AS last FROM tasks")[0]["last"].integerValue() + 1);
        // The trigger fires for updates of the children column alone, so the subtask's own write
        // gets through and the parent's count fails after it. SQLite's ABORT undoes just the
        // failing statement, so the earlier write disappears only if the save rolls back its
        // transaction.
        db_->executeSQL("CREATE TRIGGER refuse_count BEFORE UPDATE OF children ON tasks "
                        "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        platform::Error error;
        EXPECT_EQ(c.save(*task, &error), 0u);
        EXPECT_EQ(error.code(), PZErrorStatementFailed);
        EXPECT_EQ(db_->findBySQL("SELECT pk FROM tasks WHERE parentid=" + std::to_string(parentID)).size(),
                  static_cast<std::size_t>(subtasks));
        EXPECT_EQ(column("children", parent->rowid()), std::to_string(subtasks));
        EXPECT_EQ(task->rowid(), id);   // a new task stays new
        EXPECT_TRUE(task->hasPropertyChanged("parentid"));   // still to be written
        // The insert briefly had this row id. A record left in the cache under it would be handed
        // out for a row that does not exist.
        EXPECT_EQ(Task::recordTable()->tableCache().dbObjectWithID(next), nullptr);
        EXPECT_EQ(parent->children(), subtasks);   // the parent reloads what the file holds
        EXPECT_FALSE(parent->needsSaving());
        runUntilIdle();
        EXPECT_TRUE(posted().empty());

        db_->executeSQL("DROP TRIGGER refuse_count");
        const std::uint32_t saved = c.save(*task, nullptr);
        // The undone insert leaves its row id free, so the new task gets the predicted one, while
        // the moved task keeps its own.
        EXPECT_EQ(saved, c.moved ? id : next);
        EXPECT_EQ(column("parentid", saved), std::to_string(parentID));
        // Every pass leaves one more subtask under the same parent, so the expected count climbs
        // from 1 to 4 over the four cases.
        EXPECT_EQ(column("children", parent->rowid()), std::to_string(++subtasks));
        EXPECT_EQ(parent->children(), subtasks);
        // One of these forms may leave posts waiting. They are delivered and dropped here, so that
        // the next pass can expect none.
        runUntilIdle();
        forget();
    }
}

TEST_F(TaskSaveTest, CloneCopiesTheTaskAndItsSubtasks) {
    auto parent = savedTask("parent");
    // The source gets a service id and the shared flag so that the copy can be seen to take over
    // neither.
    parent->setPzid(70);
    parent->setShared(true);
    parent->clearDirtyAndSave();
    auto child = savedTask("child", static_cast<std::int32_t>(parent->rowid()));
    runUntilIdle();
    forget();
    const std::uint32_t before = Task::count();

    std::uint32_t copyID = parent->clone();
    // Two more tasks: the copied parent and the copied child.
    EXPECT_EQ(Task::count(), before + 2);
    ASSERT_NE(copyID, parent->rowid());
    auto copy = Task::findObjectWithID(copyID);
    EXPECT_EQ(copy->title(), std::optional<std::string>("parent"));
    EXPECT_EQ(copy->pzid(), 0u);
    EXPECT_FALSE(copy->shared());
    // The copy remembers the row id of its source.
    EXPECT_EQ(copy->cloned(), static_cast<std::int32_t>(parent->rowid()));
    EXPECT_EQ(copy->children(), 1);
    auto children = copy->allChildren();
    ASSERT_EQ(children.size(), 1u);
    EXPECT_EQ(children[0]->title(), std::optional<std::string>("child"));
    EXPECT_EQ(children[0]->parentid(), static_cast<std::int32_t>(copyID));
    EXPECT_EQ(parent->children(), 1);   // the source keeps its own subtask
    // Held in one variable, because begin() and end() must come from the same vector and posted()
    // makes a new one per call.
    const auto all = posted();
    auto added = std::count_if(all.begin(), all.end(), [&](const platform::Notification& n) {
        return n.name == NotificationTaskAdded && n.userInfo.at(TaskID).integerValue() == copyID;
    });
    // The copy of the parent is announced exactly once; posts about other tasks are not counted.
    EXPECT_EQ(added, 1);
}

TEST_F(TaskSaveTest, ReassignmentLeavesTheListsAndAsksForASync) {
    PZPrefs::setLoginUserid("u1");
    auto task = savedTask("shared");
    task->reassignToUser(12);
    ASSERT_EQ(posted().size(), 1u);
    // The post says deleted although the row stays, now with the new user's id: the task leaves
    // the lists, not the database.
    EXPECT_EQ(posted()[0].name, NotificationTaskDeleted);
    EXPECT_EQ(posted()[0].userInfo.at(TaskID), platform::Value(static_cast<std::int64_t>(task->rowid())));
    EXPECT_EQ(column("assignedUserID", task->rowid()), "12");
    ASSERT_NE(SyncBarController::sharedController().syncThread(), nullptr);
}

TEST_F(TaskSaveTest, ObserversAreToldOfWrittenSaves) {
    struct Counter : DBModelObjectObserver {
        int calls = 0;
        void dbObjectDidChange(DBModelObject&) override { ++calls; }
    } counter;
    auto task = savedTask("t");
    task->addObserver(&counter);
    task->setNote(std::string("n"));
    task->save();
    task->save();   // nothing to write
    task->setNote(std::string("m"));
    task->saveWithoutNotification();
    // Of the three saves the first one counts. The second has nothing to write, and the silent
    // form does not call the observer.
    EXPECT_EQ(counter.calls, 1);
    // The observer was registered by address and lives on this test's stack, so it is taken off
    // before the test ends.
    task->removeObserver(&counter);
}

}  // namespace
