// Tasks purged from the device, remembered in the `prefs` table by server id
// beside the schema version's row and the adds left unanswered; and the
// purges of completed tasks that remember what they delete, or delete
// nothing when they cannot.

#include <gtest/gtest.h>

#include "TaskFixture.hpp"
#include "shell/PZPrefs.hpp"
#include "store/LeftAdd.hpp"
#include "store/Pref.hpp"
#include "store/PurgedTask.hpp"
#include "store/QueuedDelete.hpp"

namespace {

using Fields = std::unordered_map<std::uint32_t, std::string>;

class PurgedTaskTest : public TaskFixture {
protected:
    // A task of the title, server id, dirty flag and completion given (in that order, as SQL values).
    std::uint32_t row(const std::string& values) {
        return insertRow("INSERT INTO tasks (title, pzid, dirty, completed) VALUES (" + values + ")");
    }
    static Fields fieldsOf(const std::vector<std::uint32_t>& serverIDs) {
        auto fields = PurgedTask::fieldsOf(serverIDs);
        EXPECT_TRUE(fields);
        return fields.value_or(Fields{});
    }
    // What the purge is handed: the title and the parent's server id, read
    // as the task stood before the purge deleted anything.
    static std::string described(Task& task) {
        return task.title().value_or("") + "|" + std::to_string(task.parentPZID());
    }
};

TEST_F(PurgedTaskTest, KeptByServerIDOnDiskBesideTheOtherInternalValues) {
    // Server ids at both ends of their range, and more than one statement asks for.
    std::vector<PurgedTask> purged{{1, "title=a;note=x\ny;"}, {0xFFFFFFFFu, ""}};
    for (std::uint32_t id = 100; id < 1300; ++id) purged.push_back({id, "title=" + std::to_string(id) + ";"});
    ASSERT_TRUE(PurgedTask::remember(purged));
    ASSERT_TRUE(PurgedTask::remember({{1, "title=b;"}}));   // kept again: replaced
    // LeftAdd's rows of every kind, at their highest row id.
    for (std::int32_t kind = QueuedDelete::kTask; kind <= QueuedDelete::kLocation; ++kind)
        ASSERT_TRUE(LeftAdd::remember({kind, 0xFFFFFFFFu, 1800000000, "Left", "title=Left;", {}}));

    PlinkoraDB::resetSharedDB();   // the next launch
    db_ = &PlinkoraDB::sharedDB();
    EXPECT_EQ(PlinkoraDB::sharedDB().getPreferenceInt(PlinkoraDB::kSchemaVersionKey), PlinkoraDB::kSchemaVersion);
    std::vector<std::uint32_t> asked{1, 2, 0xFFFFFFFFu, 0};
    for (std::uint32_t id = 99; id <= 1300; ++id) asked.push_back(id);
    const Fields fields = fieldsOf(asked);
    EXPECT_EQ(fields.size(), 1202u);
    EXPECT_EQ(fields.at(1), "title=b;");
    EXPECT_EQ(fields.at(0xFFFFFFFFu), "");
    EXPECT_EQ(fields.at(1299), "title=1299;");
    EXPECT_EQ(fields.count(1300), 0u);
    EXPECT_TRUE(fieldsOf({}).empty());

    std::vector<std::uint32_t> forgotten{1};
    for (std::uint32_t id = 100; id < 1200; ++id) forgotten.push_back(id);
    ASSERT_TRUE(PurgedTask::forget(forgotten));
    EXPECT_EQ(fieldsOf(asked).size(), 101u);

    // Each kind of row is forgotten alone.
    ASSERT_TRUE(LeftAdd::forgetAll());
    EXPECT_EQ(fieldsOf(asked).size(), 101u);
    ASSERT_TRUE(LeftAdd::remember({QueuedDelete::kTask, 3, 1800000000, "Left", "title=Left;", {}}));
    ASSERT_TRUE(PurgedTask::forgetAll());
    EXPECT_TRUE(fieldsOf(asked).empty());
    EXPECT_TRUE(LeftAdd::isKept(QueuedDelete::kTask, 3));
    EXPECT_EQ(PlinkoraDB::sharedDB().getPreferenceInt(PlinkoraDB::kSchemaVersionKey), PlinkoraDB::kSchemaVersion);

    // A purge of all data takes them with every other internal value.
    ASSERT_TRUE(PurgedTask::remember({{5, "title=c;"}}));
    Pref::destroyAll();
    EXPECT_TRUE(fieldsOf({5}).empty());
}

// The purges of completed tasks, handed what a fetch reads back of a task,
// remember each task with a server id they delete, a subtask deleted with
// its parent among them, as it stood before the purge; not a task never
// sent, one kept for its unsent changes, one whose delete failed, nor a
// subtask moved up when subtasks are off.
TEST_F(PurgedTaskTest, APurgeRemembersTheTasksItDeletedAsTheyWere) {
    const std::uint32_t now = wall(2026, 3, 10, 9, 30);
    const std::string old = std::to_string(now - 40 * 86400);
    struct Purge {
        const char* name;
        bool subtasks;
        std::function<bool(const Task::FieldsAsRead&)> run;
    };
    const Purge purges[] = {
        {"all completed", true,
         [](const Task::FieldsAsRead& f) { return Task::destroyAllCompletedTasks(true, nullptr, f); }},
        {"all completed, no subtasks", false,
         [](const Task::FieldsAsRead& f) { return Task::destroyAllCompletedTasks(true, nullptr, f); }},
        {"older than a month", true,
         [now](const Task::FieldsAsRead& f) {
             return Task::destroyAllTasksCompletedOver30DaysBefore(now, true, nullptr, f);
         }},
    };
    for (const Purge& purge : purges) {
        SCOPED_TRACE(purge.name);
        db_->executeSQL("DELETE FROM tasks");
        ASSERT_TRUE(PurgedTask::forgetAll());
        PZPrefs::setUsingSubtasks(purge.subtasks);
        row("'sent', 11, 0, " + old);
        row("'never sent', 0, 0, " + old);
        row("'changed since sent', 12, 1, " + old);
        row("'kept by a trigger', 13, 0, " + old);
        const std::uint32_t parent = row("'parent', 14, 0, " + old);
        insertRow("INSERT INTO tasks (title, pzid, dirty, completed, parentid) VALUES ('open step', 15, 0, 0, " +
                  std::to_string(parent) + ")");
        db_->executeSQL("UPDATE tasks SET children=1 WHERE pk=" + std::to_string(parent));
        db_->executeSQL("CREATE TRIGGER keep BEFORE DELETE ON tasks WHEN old.title='kept by a trigger' "
                        "BEGIN SELECT RAISE(ABORT, 'kept'); END");

        EXPECT_FALSE(purge.run(described));   // the trigger's task stays
        db_->executeSQL("DROP TRIGGER keep");
        Fields expected{{11, "sent|0"}, {14, "parent|0"}};
        if (purge.subtasks) expected[15] = "open step|14";
        EXPECT_EQ(fieldsOf({11, 12, 13, 14, 15}), expected);
        EXPECT_EQ(column("title", parent), "<no row>");
    }
}

// A purge whose memory cannot be written deletes nothing: what it deleted
// would come back at the next sync, while its report said it went.
TEST_F(PurgedTaskTest, APurgeThatCannotRememberDeletesNothing) {
    const std::uint32_t sent = row("'sent', 11, 0, 5");
    const std::uint32_t local = row("'never sent', 0, 0, 5");
    db_->executeSQL("CREATE TRIGGER full BEFORE INSERT ON prefs WHEN new.pk>=" + std::to_string(PurgedTask::key(0)) +
                    " BEGIN SELECT RAISE(ABORT, 'full'); END");
    EXPECT_FALSE(Task::destroyAllCompletedTasks(false, nullptr, described));
    EXPECT_EQ(column("title", sent), "sent");
    EXPECT_EQ(column("title", local), "never sent");
    auto stays = Task::findObjectWithID(sent);
    ASSERT_TRUE(stays);
    EXPECT_EQ(stays->rowid(), sent);

    db_->executeSQL("DROP TRIGGER full");
    EXPECT_TRUE(Task::destroyAllCompletedTasks(false, nullptr, described));
    EXPECT_EQ(column("title", sent), "<no row>");
    EXPECT_EQ(fieldsOf({11}), (Fields{{11, "sent|0"}}));
}

}  // namespace
