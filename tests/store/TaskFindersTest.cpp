// The class-level task operations on a real file: finders, the alarm query,
// the cache fill thread, the purge, bulk resets, indexes and row metadata.

#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "TaskFixture.hpp"
#include "platform/Thread.hpp"
#include "platform/UserDefaults.hpp"
#include "shell/PZPrefs.hpp"
#include "store/LeftAdd.hpp"
#include "store/QueuedDelete.hpp"
#include "tests/support/HeldWrite.hpp"

namespace {

class TaskFindersTest : public TaskFixture {
protected:
    std::uint32_t row(const std::string& columns, const std::string& values) {
        return insertRow("INSERT INTO tasks (" + columns + ") VALUES (" + values + ")");
    }

    static std::vector<std::uint32_t> ids(const std::vector<std::shared_ptr<Task>>& tasks) {
        std::vector<std::uint32_t> result;
        for (const auto& task : tasks) result.push_back(task->rowid());
        return result;
    }
};

}  // namespace

TEST_F(TaskFindersTest, NextAlarmsAreTheEarliest64OpenOnes) {
    // Now: 2026-03-10 09:30. Alarms at 10:00 plus i minutes (due tomorrow's
    // 10:00 + i minutes, reminder one day ahead), inserted latest first.
    std::vector<std::uint32_t> expected;
    for (int i = 69; i >= 0; --i) {
        std::uint32_t id = row("title, duedate, duetime, reminder",
                               "'a" + std::to_string(i) + "', " + std::to_string(wall(2026, 3, 11, 12)) + ", " +
                                   std::to_string(10 * 3600 + i * 60) + ", 1440");
        if (i < 64) expected.insert(expected.begin(), id);
    }
    // Left out: a completed task, one assigned to another user, a past alarm, one without a reminder.
    row("title, duedate, duetime, reminder, completed", "'done', " + std::to_string(wall(2026, 3, 11, 12)) + ", 0, 1440, 5");
    row("title, duedate, reminder, assignedUserID", "'theirs', " + std::to_string(wall(2026, 3, 12, 12)) + ", 5, 3");
    row("title, duedate, duetime, reminder", "'past', " + std::to_string(wall(2026, 3, 10, 12)) + ", 32400, 5");
    row("title, duedate, reminder", "'quiet', " + std::to_string(wall(2026, 3, 12, 12)) + ", 0");
    EXPECT_EQ(ids(Task::findNext64Alarms()), expected);
}

TEST_F(TaskFindersTest, AlarmOfATaskWithoutDueTimeRingsAtNoonLessItsReminder) {
    const std::uint32_t id = row("title, duedate, reminder", "'lunch', " + std::to_string(wall(2026, 3, 10, 12)) + ", 60");
    pin(2026, 3, 10, 10, 59);
    EXPECT_EQ(ids(Task::findNext64Alarms()), std::vector<std::uint32_t>{id});
    pin(2026, 3, 10, 11, 0);
    EXPECT_TRUE(Task::findNext64Alarms().empty());
}

TEST_F(TaskFindersTest, PurgeKeepsRecentAndOtherUsersTasks) {
    const std::uint32_t now = wall(2026, 3, 10, 9, 30);
    const std::uint32_t old = row("title, completed, pzid", "'old', " + std::to_string(now - 31 * 86400) + ", 12");
    const std::uint32_t recent = row("title, completed", "'recent', " + std::to_string(now - 29 * 86400));
    const std::uint32_t theirs = row("title, completed, assignedUserID", "'theirs', " + std::to_string(now - 60 * 86400) + ", 4");
    const std::uint32_t open = row("title", "'open'");

    Task::destroyAllTasksCompletedOver30DaysAgo();
    EXPECT_EQ(column("title", old), "<no row>");
    EXPECT_EQ(column("title", recent), "recent");
    EXPECT_EQ(column("title", theirs), "theirs");
    // Nothing is queued for the service.
    EXPECT_EQ(db_->findBySQL("SELECT * FROM queuedDeletes").size(), 0u);

    Task::destroyAllCompletedTasks();
    EXPECT_EQ(column("title", recent), "<no row>");
    EXPECT_EQ(column("title", theirs), "theirs");
    EXPECT_EQ(column("title", open), "open");
}

TEST_F(TaskFindersTest, PurgesAnswerWhetherEveryTaskWent) {
    const std::uint32_t now = wall(2026, 3, 10, 9, 30);
    // Completed exactly 30 days ago: not older than a month, so it stays.
    const std::uint32_t edge = row("title, completed", "'edge', " + std::to_string(now - 30 * 86400));
    const std::uint32_t old = row("title, completed", "'old', " + std::to_string(now - 30 * 86400 - 1));
    pin(2026, 3, 10, 9, 30);
    EXPECT_TRUE(Task::destroyAllTasksCompletedOver30DaysAgo());
    EXPECT_EQ(column("title", edge), "edge");
    EXPECT_EQ(column("title", old), "<no row>");

    // A delete that fails: the purge says so and the task stays, loadable as it was.
    const std::uint32_t done = row("title, completed", "'done', 5");
    db_->executeSQL("CREATE TRIGGER keepDone BEFORE DELETE ON tasks WHEN old.title='done' "
                    "BEGIN SELECT RAISE(ABORT, 'kept'); END");
    EXPECT_FALSE(Task::destroyAllCompletedTasks());
    EXPECT_EQ(column("title", done), "done");
    EXPECT_EQ(column("title", edge), "<no row>");
    auto stays = Task::findObjectWithID(done);
    ASSERT_TRUE(stays);
    EXPECT_EQ(stays->rowid(), done);

    db_->executeSQL("DROP TRIGGER keepDone");
    EXPECT_TRUE(Task::destroyAllCompletedTasks());
    EXPECT_EQ(column("title", done), "<no row>");
    // Nothing left to delete is a success too.
    EXPECT_TRUE(Task::destroyAllCompletedTasks());
}

// Kept by the purges of completed tasks while their changes may not have
// reached the service: a sent task changed since, one whose add was left
// unanswered, and (with subtasks) a parent whose delete would take such a
// subtask along. Never sent, sent and unchanged, and everything when not
// asked to keep, go as before; tasks outside the purge are neither deleted
// nor counted.
TEST_F(TaskFindersTest, PurgesOfCompletedTasksKeepWhatTheServiceMayNotHave) {
    const std::uint32_t now = wall(2026, 3, 10, 9, 30);
    const std::string old = std::to_string(now - 40 * 86400), lately = std::to_string(now - 2 * 86400);
    struct Row {
        const char* title;
        std::string columns, values;
        bool leftAdd;
        std::array<bool, 3> stays;   // after each purge below, asked to keep
    };
    const std::vector<Row> rows{
        {"sent, unchanged", "pzid, dirty, completed", "11, 0, " + old, false, {false, false, false}},
        {"sent, changed", "pzid, dirty, completed", "12, 1, " + old, false, {true, true, true}},
        {"sent, changed lately", "pzid, dirty, completed", "13, 1, " + lately, false, {true, true, true}},
        {"never sent", "pzid, dirty, completed", "0, 1, " + old, false, {false, false, false}},
        {"add left unanswered", "pzid, dirty, completed", "0, 0, " + old, true, {true, true, true}},
        {"parent", "pzid, dirty, completed, children", "14, 0, " + old + ", 1", false, {true, false, true}},
        {"open, changed", "pzid, dirty, completed", "15, 1, 0", false, {true, true, true}},
        {"theirs, changed", "pzid, dirty, completed, assignedUserID", "16, 1, " + old + ", 4", false,
         {true, true, true}},
    };
    struct Purge {
        const char* name;
        bool subtasks;
        std::function<bool(bool keep, int* kept)> run;
        int kept;   // the purge's completed tasks kept, the parent's changed subtask among them
    };
    const auto all = [](bool keep, int* kept) { return Task::destroyAllCompletedTasks(keep, kept); };
    const Purge purges[] = {
        {"all completed", true, all, 5},
        {"all completed, no subtasks", false, all, 4},
        {"older than a month", true,
         [now](bool keep, int* kept) { return Task::destroyAllTasksCompletedOver30DaysBefore(now, keep, kept); }, 4},
    };
    for (std::size_t p = 0; p < std::size(purges); ++p) {
        const Purge& purge = purges[p];
        SCOPED_TRACE(purge.name);
        db_->executeSQL("DELETE FROM tasks");
        ASSERT_TRUE(LeftAdd::forgetAll());
        PZPrefs::setUsingSubtasks(purge.subtasks);
        std::vector<std::uint32_t> ids;
        for (const Row& row : rows) {
            ids.push_back(insertRow("INSERT INTO tasks (title, " + row.columns + ") VALUES ('" + row.title + "', " +
                                    row.values + ")"));
            if (row.leftAdd) {
                ASSERT_TRUE(LeftAdd::remember({QueuedDelete::kTask, ids.back(), now - 60, row.title, "", {}}));
            }
        }
        // A completed subtask of the parent, changed since it was sent.
        const std::uint32_t subtask =
            insertRow("INSERT INTO tasks (title, pzid, dirty, completed, parentid) VALUES ('subtask', 17, 1, " + old +
                      ", " + std::to_string(ids[5]) + ")");

        int kept = -1;
        EXPECT_TRUE(purge.run(true, &kept));
        EXPECT_EQ(kept, purge.kept);
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(column("title", ids[i]) != "<no row>", rows[i].stays[p]) << rows[i].title;
        EXPECT_EQ(column("title", subtask), "subtask") << "its completion is not on the service yet";
        EXPECT_EQ(db_->findBySQL("SELECT * FROM queuedDeletes").size(), 0u);

        // Not asked to keep (no user logged in): every task of the purge goes.
        EXPECT_TRUE(purge.run(false, &kept));
        EXPECT_EQ(kept, 0);
        EXPECT_EQ(column("title", subtask), "<no row>");
        EXPECT_EQ(column("title", ids[1]), "<no row>");
        EXPECT_EQ(column("title", ids[4]), "<no row>");
        EXPECT_EQ(column("title", ids[6]), "open, changed");
        EXPECT_EQ(column("title", ids[7]), "theirs, changed");
    }
}

TEST_F(TaskFindersTest, Finders) {
    const std::uint32_t dirtyChild = row("title, dirty, parentid, pzid", "'c', 1, 5, 8");
    const std::uint32_t dirtyTop = row("title, dirty, parentid, pzid", "'t', 1, 0, 9");
    const std::uint32_t unsynced = row("title, pzid, calendar_identifier", "'u', 0, 'x''1'");
    const std::uint32_t expired = row("title, datesig, duedate", "'e', 3, " + std::to_string(wall(2026, 3, 9)));
    const std::uint32_t reassignedTop = row("title, assignedUserID, parentid, pzid", "'r', 4, 0, 10");
    const std::uint32_t reassignedChild =
        row("title, assignedUserID, parentid, pzid", "'rc', 4, " + std::to_string(reassignedTop) + ", 11");

    EXPECT_EQ(ids(Task::findDirtyTasks()), (std::vector<std::uint32_t>{dirtyChild, dirtyTop}));
    EXPECT_EQ(ids(Task::findUnsyncedTasks()), (std::vector<std::uint32_t>{unsynced, expired}));
    EXPECT_EQ(ids(Task::findExpiredOptionalTasks()), std::vector<std::uint32_t>{expired});
    EXPECT_EQ(ids(Task::findReassignedTasks()), std::vector<std::uint32_t>{reassignedTop});
    EXPECT_EQ(Task::findTaskWithPZID(9)->rowid(), dirtyTop);
    EXPECT_EQ(Task::findTaskWithPZID(0), nullptr);
    EXPECT_EQ(Task::taskWithID(reassignedChild)->title(), std::optional<std::string>("rc"));
    EXPECT_EQ(Task::findAllTasks().size(), 4u);

    // The reminders identifier is a value, whatever it holds.
    EXPECT_EQ(Task::findTaskWithCalendarItemIdentifier("x'1")->rowid(), unsynced);
    EXPECT_EQ(Task::findTaskWithCalendarItemIdentifier("' OR '1'='1"), nullptr);
    EXPECT_EQ(Task::findTaskWithCalendarItemIdentifier("x''1"), nullptr);
}

TEST_F(TaskFindersTest, BulkResetsReachRowsNotLoadedYet) {
    const std::uint32_t a = row("title, pzid, dirty, repeat", "'a', 7, 0, 3");
    const std::uint32_t b = row("title, pzid, dirty", "'b', 8, 1");
    const std::uint32_t theirs = row("title, pzid, assignedUserID", "'c', 9, 2");

    Task::clearRepeated();
    EXPECT_EQ(column("repeat", a), "0");

    Task::setAllSyncedDirty();
    EXPECT_EQ(column("dirty", a), "1");
    EXPECT_EQ(column("dirty", theirs), "0");

    Task::clearAllDirty();
    EXPECT_EQ(column("dirty", a), "0");
    EXPECT_EQ(column("dirty", b), "0");

    PlinkoraDB::resetSharedDB();   // nothing cached: every row is read afresh
    db_ = &PlinkoraDB::sharedDB();
    Task::clearAllPZIDs();
    EXPECT_EQ(column("pzid", a), "0");
    EXPECT_EQ(column("pzid", b), "0");
    EXPECT_EQ(column("pzid", theirs), "9");
}

// Each bulk reset of the tasks while another program holds the database's
// write: false after one wait, no task changed in the file or in the
// records held; once the write has ended it goes.
TEST_F(TaskFindersTest, BulkResetsTheDatabaseRefusesAnswerFalseAndChangeNoTask) {
    const struct {
        const char* name;
        bool (*reset)();
    } cases[] = {{"clear service ids", &Task::clearAllPZIDs},
                 {"mark synced dirty", &Task::setAllSyncedDirty},
                 {"clear dirty", &Task::clearAllDirty}};
    const std::uint32_t a = row("title, pzid, dirty", "'a', 7, 0");
    const std::uint32_t b = row("title, pzid, dirty", "'b', 8, 1");
    const auto stored = [&] { return column("pzid", a) + column("dirty", a) + column("pzid", b) + column("dirty", b); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db_->executeSQL("UPDATE tasks SET pzid=7, dirty=0 WHERE pk=" + std::to_string(a));
        db_->executeSQL("UPDATE tasks SET pzid=8, dirty=1 WHERE pk=" + std::to_string(b));
        PlinkoraDB::resetSharedDB();   // nothing cached: the records are read afresh
        db_ = &PlinkoraDB::sharedDB();
        const std::string before = stored();
        ASSERT_EQ(before, "7081");
        auto first = Task::taskWithID(a);
        auto second = Task::taskWithID(b);
        {
            HeldWrite other;
            ASSERT_TRUE(other.held());
            other.countWaits();
            EXPECT_FALSE(c.reset());
            EXPECT_EQ(other.waits(), 1);
        }
        EXPECT_EQ(stored(), before);
        EXPECT_EQ(std::to_string(first->pzid()) + std::to_string(first->dirty()) + std::to_string(second->pzid()) +
                      std::to_string(second->dirty()),
                  before);
        EXPECT_TRUE(c.reset());
        EXPECT_NE(stored(), before);
    }
}

TEST_F(TaskFindersTest, IndexesExistAfterStartUp) {
    Task::createTableIndexes();
    Task::createTableIndexes();   // again: nothing changes
    std::vector<std::string> names;
    for (const auto& index : db_->findBySQL("SELECT name FROM sqlite_master WHERE type='index' AND tbl_name='tasks' "
                                            "AND name LIKE '%_index' ORDER BY name")) {
        names.push_back(index["name"].string());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"completed_index", "context_index", "duedate_index", "folder_index",
                                               "goal_index", "list_due_time_order_index", "list_order_index", "location_index", "optional_duedate_index", "priority_index",
                                               "reminder_index", "repeat_index", "starred_index", "startdate_index",
                                               "status_index", "tasks_pzid_index", "title_index"}));
    // The title index orders without regard to case.
    auto sql = db_->findBySQL("SELECT sql FROM sqlite_master WHERE name='title_index'");
    EXPECT_NE(sql[0]["sql"].string().find("COLLATE NOCASE"), std::string::npos);
    // The repeat flags clearRepeated looks for are found through the partial
    // index, not by reading every row.
    auto plan = db_->findBySQL("EXPLAIN QUERY PLAN SELECT pk FROM tasks WHERE (repeat!=0)");
    ASSERT_FALSE(plan.empty());
    EXPECT_NE(plan[0]["detail"].string().find("repeat_index"), std::string::npos) << plan[0]["detail"].string();
}

// Expired optional tasks are found through the partial index of optional due
// dates, with the completed and other users' tasks still left out.
TEST_F(TaskFindersTest, ExpiredOptionalTasksThroughTheirIndex) {
    const std::string past = std::to_string(wall(2026, 3, 9));
    const std::uint32_t expired = row("title, datesig, duedate", "'e', 3, " + past);
    row("title, datesig, duedate, completed", "'done', 3, " + past + ", " + past);
    row("title, datesig, duedate, assignedUserID", "'theirs', 3, " + past + ", 4");
    row("title, datesig, duedate", "'firm', 1, " + past);
    row("title, datesig, duedate", "'later', 3, " + std::to_string(wall(2027, 1, 1)));
    Task::createTableIndexes();
    EXPECT_EQ(ids(Task::findExpiredOptionalTasks()), std::vector<std::uint32_t>{expired});
    auto plan = db_->findBySQL("EXPLAIN QUERY PLAN SELECT pk FROM tasks WHERE (datesig=3 AND duedate<" + past +
                               " AND +completed=0 AND +assignedUserID=0)");
    ASSERT_FALSE(plan.empty());
    EXPECT_NE(plan[0]["detail"].string().find("optional_duedate_index"), std::string::npos)
        << plan[0]["detail"].string();
}

TEST_F(TaskFindersTest, CacheFillRunsOnItsThreadAndEndsWithTheDatabase) {
    for (int i = 0; i < 50; ++i) row("title", "'t" + std::to_string(i) + "'");
    auto unloaded = Task::findUnsyncedTasks();   // cached, not loaded
    ASSERT_EQ(unloaded.size(), 50u);
    Task::startCachingTasks();
    // Closing the database joins the fill and its loading before the tables go.
    PlinkoraDB::resetSharedDB();
    EXPECT_EQ(platform::WorkerThread::runningCount(), 0u);

    db_ = &PlinkoraDB::sharedDB();
    auto fresh = Task::findUnsyncedTasks();
    Task::startCachingTasks();
    platform::RunLoop::main().runUntil([&] {
        return std::all_of(fresh.begin(), fresh.end(), [](const auto& t) { return t->isHydrated(); });
    });
    EXPECT_TRUE(fresh.back()->isHydrated());
}

TEST_F(TaskFindersTest, RowMetadataFields) {
    struct Case {
        std::int32_t listType;
        std::vector<long> order;
        long sortCode;
        std::vector<std::int32_t> fields;
    };
    const Case cases[] = {
        {1, {1, 2, 5, 9, 12}, 11, {2, 5}},
        {2, {1, 2, 7}, 6, {7, 1}},
        {100, {1, -4, 5}, 5, {5, 1, -4}},
    };
    for (const auto& c : cases) {
        platform::Array order;
        for (long field : c.order) order.emplace_back(static_cast<std::int64_t>(field));
        platform::UserDefaults::standard().setObject("FieldOrder", platform::Value(order));
        platform::UserDefaults::standard().setInteger("SortPreference", c.sortCode);
        EXPECT_EQ(Task::metadataFieldsForType(c.listType), c.fields) << c.listType;
    }
}
