// Checking tasks off on a real file: the local repeat of unsynchronised
// tasks, completion of synchronised ones, expired optional tasks, the timer,
// and the `repeated` flag of loaded rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>

#include "TaskFixture.hpp"
#include "lists/ListSelectionProperties.hpp"
#include "lists/PZItemDescriptor.hpp"
#include "lists/TaskListQuery.hpp"
#include "shell/PZPrefs.hpp"
#include "store/DBTable.hpp"

namespace {

class TaskCompletionTest : public TaskFixture {
protected:
    void SetUp() override {
        TaskFixture::SetUp();
        // Sync requests wait in the coordinator's queue, where the tests read them.
        PZPrefs::setLoginUserid("u1");
        SyncBarController::sharedController().setSyncInProgress(true);
    }

    std::shared_ptr<Task> task(const std::string& title, std::uint32_t due, std::uint32_t start,
                               const std::string& rule) {
        auto task = Task::emptyTask();
        task->setTitle(title);
        task->setDuedate(due);
        task->setStartdate(start);
        task->setRepeatA(rule);
        EXPECT_NE(task->save(), 0u);
        return task;
    }

    static std::vector<std::int32_t> syncRequests() { return SyncBarController::sharedController().toSync(); }
};

}  // namespace

TEST_F(TaskCompletionTest, WeeklyRepeatMovesOnAndLeavesACompletedCopy) {
    const std::uint32_t due = wall(2026, 3, 12, 12);
    auto weekly = task("Water plants", due, wall(2026, 3, 10), "Every 1 Week");
    const auto id = weekly->rowid();
    std::vector<std::int64_t> repeatedOf;
    platform::NotificationCenter::defaultCenter().addObserver(
        NotificationTaskAdded, nullptr,
        [&repeatedOf](const platform::Notification& n) { repeatedOf.push_back(n.userInfo.at(TaskRepeated).integerValue()); });

    auto copy = weekly->completeTask();
    ASSERT_NE(copy, nullptr);
    // The list screens place the new row next to the task that moved on.
    EXPECT_EQ(repeatedOf, std::vector<std::int64_t>{id});
    EXPECT_EQ(weekly->completed(), 0u);
    EXPECT_EQ(weekly->duedate(), wall(2026, 3, 19, 12));
    EXPECT_EQ(weekly->startdate(), wall(2026, 3, 17));   // still two days before the due date
    EXPECT_EQ(column("duedate", id), std::to_string(wall(2026, 3, 19, 12)));
    EXPECT_EQ(column("completed", id), "0");

    ASSERT_NE(copy->rowid(), 0u);
    EXPECT_NE(copy->rowid(), id);
    EXPECT_EQ(column("title", copy->rowid()), "Water plants");
    EXPECT_EQ(column("repeatA", copy->rowid()), "");
    EXPECT_EQ(column("repeat", copy->rowid()), std::to_string(id));
    EXPECT_EQ(column("completed", copy->rowid()), std::to_string(wall(2026, 3, 10, 9, 30)));
    EXPECT_EQ(column("duedate", copy->rowid()), std::to_string(due));
    EXPECT_FALSE(weekly->repeating());
    EXPECT_EQ(syncRequests().back(), static_cast<std::int32_t>(id));
}

TEST_F(TaskCompletionTest, StartDateAloneMoves) {
    auto started = task("Stretch", 0, wall(2026, 3, 8), "Every 1 Day");
    ASSERT_NE(started->completeTask(), nullptr);
    EXPECT_EQ(started->duedate(), 0u);
    EXPECT_EQ(started->startdate(), wall(2026, 3, 9));
}

TEST_F(TaskCompletionTest, SynchronisedOrRulelessTasksAreOnlyMarked) {
    auto synced = task("Pay rent", wall(2026, 3, 12, 12), 0, "Every 1 Month");
    synced->setPzid(99);
    synced->clearDirtyAndSaveWithoutNotification();
    EXPECT_EQ(synced->completeTask(), nullptr);
    EXPECT_EQ(column("completed", synced->rowid()), std::to_string(wall(2026, 3, 10, 9, 30)));
    EXPECT_EQ(column("duedate", synced->rowid()), std::to_string(wall(2026, 3, 12, 12)));

    // Completing a completed task reopens it; both directions ask for a sync.
    EXPECT_EQ(synced->completeTask(), nullptr);
    EXPECT_EQ(column("completed", synced->rowid()), "0");
    EXPECT_EQ(syncRequests(), std::vector<std::int32_t>{static_cast<std::int32_t>(synced->rowid())});
    EXPECT_EQ(Task::count(), 1u);
}

TEST_F(TaskCompletionTest, RuleWithoutNextDateCompletesNormally) {
    auto child = task("Pack", wall(2026, 3, 12, 12), 0, "With Parent");
    EXPECT_EQ(child->completeTask(), nullptr);
    EXPECT_EQ(column("completed", child->rowid()), std::to_string(wall(2026, 3, 10, 9, 30)));
    EXPECT_EQ(column("duedate", child->rowid()), std::to_string(wall(2026, 3, 12, 12)));
    EXPECT_EQ(Task::count(), 1u);   // no completed copy
}

TEST_F(TaskCompletionTest, RepeatFromCompletionCountsFromTheLocalDay) {
    // 20:00 on the 10th in a zone ten hours behind GMT: already the 11th in GMT.
    platform::Device::setTimeZoneIdentifier("Pacific/Honolulu");
    clock().set(wall(2026, 3, 10, 20) + 10 * 3600);
    auto daily = task("Journal", wall(2026, 3, 10, 12), 0, "Every 1 Day from Completion Date");
    ASSERT_NE(daily->completeTask(), nullptr);
    EXPECT_EQ(daily->duedate(), wall(2026, 3, 11, 12));
}

TEST_F(TaskCompletionTest, ExpiredOptionalTasks) {
    auto once = task("Maybe", wall(2026, 3, 5, 12), 0, "");
    once->setDatesig(3);
    once->save();
    auto weekly = task("Maybe weekly", wall(2026, 3, 5, 12), 0, "Every 1 Week");
    weekly->setDatesig(3);
    weekly->save();
    auto current = task("Maybe today", wall(2026, 3, 10, 12), 0, "");
    current->setDatesig(3);
    current->save();
    const auto onceID = once->rowid();

    for (const auto& t : {once, weekly, current}) t->handleOptionalTask();
    EXPECT_EQ(column("title", onceID), "<no row>");
    // The repeating one moves on; the expired occurrence leaves no record.
    EXPECT_EQ(column("duedate", weekly->rowid()), std::to_string(wall(2026, 3, 12, 12)));
    EXPECT_EQ(column("completed", weekly->rowid()), "0");
    EXPECT_EQ(column("title", current->rowid()), "Maybe today");
    EXPECT_EQ(Task::count(), 2u);
}

TEST_F(TaskCompletionTest, Timer) {
    auto timed = task("Write", 0, 0, "");
    timed->setTimer(120);
    timed->startTimer(false);   // a stopped timer stays as it is
    EXPECT_EQ(column("timer", timed->rowid()), "120");

    timed->startTimer(true);
    EXPECT_EQ(column("timeron", timed->rowid()), std::to_string(wall(2026, 3, 10, 9, 30)));
    clock().set(wall(2026, 3, 10, 9, 40));
    timed->startTimer(false);
    EXPECT_EQ(column("timer", timed->rowid()), "720");
    EXPECT_EQ(column("timeron", timed->rowid()), "0");
}

// `repeated` (a completed task with a rule) is the same whichever way the row
// is loaded: through a list, whose columns come in table order with the key
// last; by a key-first finder; or lazily. A key-first finder reads the row
// with its one statement: a setter reading another column does not load it again.
TEST_F(TaskCompletionTest, RepeatedDoesNotDependOnHowTheRowIsLoaded) {
    const std::uint32_t done = 1773000000;
    const std::uint32_t repeating = insertRow(
        "INSERT INTO tasks (title, completed, repeatA) VALUES ('done repeating', " + std::to_string(done) +
        ", 'Every 1 Week')");
    const std::uint32_t plain =
        insertRow("INSERT INTO tasks (title, completed, repeatA) VALUES ('done once', " + std::to_string(done) + ", '')");
    const std::uint32_t open = insertRow("INSERT INTO tasks (title, completed, repeatA) VALUES ('open', 0, 'Every 1 Day')");
    PZPrefs::setShouldFilterCompleted(0);
    DBTable* tasks = Task::recordTable();

    using Load = std::function<std::shared_ptr<Task>(std::uint32_t)>;
    const struct {
        const char* path;
        Load load;
    } paths[] = {
        {"list",
         [](std::uint32_t id) {
             for (const auto& task : TaskListQuery::tasksMatchingSelectionProperties(
                      ListSelectionProperties::selectionProperties(PZListTypeAllTasks, 0, false))) {
                 if (task->rowid() == id) return task;
             }
             return std::shared_ptr<Task>();
         }},
        {"key first", [](std::uint32_t id) { return Task::taskWithID(id); }},
        {"lazily",
         [](std::uint32_t id) {
             auto task = Task::objectWithRowID(id);
             task->title();
             return task;
         }},
    };
    for (const auto& p : paths) {
        SCOPED_TRACE(p.path);
        for (const auto& [id, repeated] : {std::pair{repeating, true}, {plain, false}, {open, false}}) {
            tasks->tableCache().flush();
            auto task = p.load(id);
            ASSERT_NE(task, nullptr) << id;
            EXPECT_TRUE(task->isHydrated());
            EXPECT_EQ(task->repeated(), repeated) << id;
        }
    }

    // The statements that read the row.
    tasks->tableCache().flush();
    std::vector<std::string> reads;
    sqlite3_trace_v2(
        db_->sqliteDB(), SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* statement, void*) {
            // With the values bound: finders bind the row id.
            char* sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
            static_cast<std::vector<std::string>*>(context)->emplace_back(sql ? sql : "");
            sqlite3_free(sql);
            return 0;
        },
        &reads);
    auto loaded = Task::taskWithID(repeating);
    sqlite3_trace_v2(db_->sqliteDB(), 0, nullptr, nullptr);
    ASSERT_NE(loaded, nullptr);
    const std::regex ofTheRow("pk=" + std::to_string(repeating) + "\\b");
    EXPECT_EQ(std::count_if(reads.begin(), reads.end(),
                            [&](const std::string& sql) { return std::regex_search(sql, ofTheRow); }),
              1);
}
