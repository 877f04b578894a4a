// Two copies of the application on one database file: a connection waits
// for the other copy's write (up to its busy timeout) instead of failing at
// once with "database is locked", at the launch's look at the file and at
// every save; a save that still finds the file held is refused and says why.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <string>
#include <thread>

#include "TaskFixture.hpp"
#include "store/DBDatabase.hpp"
#include "store/DatabaseFileCheck.hpp"

namespace {

using std::chrono::milliseconds;

// The other copy's connection to the file, in a write transaction (one row
// added) from its making until it commits, after a delay, on a thread of
// its own; rolled back if it never does.
class OtherCopy {
public:
    OtherCopy(const std::string& path, const char* begin) {
        EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        EXPECT_EQ(run(begin), SQLITE_OK) << sqlite3_errmsg(db_);
        EXPECT_EQ(run("INSERT INTO tasks (title) VALUES ('other copy')"), SQLITE_OK) << sqlite3_errmsg(db_);
    }
    ~OtherCopy() {
        if (committer_.joinable())
            committer_.join();
        else
            run("ROLLBACK");
        sqlite3_close(db_);
    }
    void commitAfter(milliseconds delay) {
        committer_ = std::thread([this, delay] {
            std::this_thread::sleep_for(delay);
            committed_ = run("COMMIT");
        });
    }
    int committed() {
        if (committer_.joinable()) committer_.join();
        return committed_;
    }

private:
    int run(const char* sql) { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }
    sqlite3* db_ = nullptr;
    std::thread committer_;
    int committed_ = -1;
};

class SecondCopyTest : public TaskFixture {
protected:
    std::int64_t tasksTitled(const std::string& title) {
        return db_->findBySQL("SELECT COUNT(*) AS n FROM tasks WHERE title='" + title + "'")[0]["n"].integerValue();
    }
};

TEST_F(SecondCopyTest, AnAddWaitsForTheOtherCopysWriteAndBothAreKept) {
    const std::uint32_t parent = insertRow("INSERT INTO tasks (title) VALUES ('parent')");
    // A task on its own, and a subtask (written with its parent's count in one transaction).
    for (const std::int32_t parentID : {0, static_cast<std::int32_t>(parent)}) {
        SCOPED_TRACE(parentID);
        OtherCopy other(databasePath(), "BEGIN IMMEDIATE");
        other.commitAfter(milliseconds(300));
        auto task = Task::emptyTask();
        task->setTitle("mine");
        task->setParentid(parentID);
        DBDatabase::FailureWatch failure;
        EXPECT_FALSE(Task::nothingWritten(task->save())) << failure.error().localizedDescription();
        EXPECT_EQ(other.committed(), SQLITE_OK);
    }
    EXPECT_EQ(tasksTitled("mine"), 2);
    EXPECT_EQ(tasksTitled("other copy"), 2);
    EXPECT_EQ(column("children", parent), "1");
}

TEST_F(SecondCopyTest, AnAddThatStillFindsTheFileHeldIsRefusedAndSaysWhy) {
    sqlite3_busy_timeout(db_->sqliteDB(), 100);   // the test's wait, not the application's few seconds
    OtherCopy other(databasePath(), "BEGIN IMMEDIATE");
    auto task = Task::emptyTask();
    task->setTitle("mine");
    DBDatabase::FailureWatch failure;
    EXPECT_TRUE(Task::nothingWritten(task->save()));
    EXPECT_NE(failure.error().localizedDescription().find("database is locked"), std::string::npos)
        << failure.error().localizedDescription();
    EXPECT_EQ(task->rowid(), 0u);
    EXPECT_TRUE(task->needsSaving());
}

TEST_F(SecondCopyTest, TheLaunchWaitsForAFileTheOtherCopyIsWriting) {
    // A file with a rollback journal, which the other copy's commit holds whole.
    PlinkoraDB::resetSharedDB();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(databasePath().c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    OtherCopy other(databasePath(), "BEGIN EXCLUSIVE");
    other.commitAfter(milliseconds(300));
    db_ = &PlinkoraDB::sharedDB();
    EXPECT_TRUE(db_->isOpen()) << db_->openProblem();
    EXPECT_EQ(other.committed(), SQLITE_OK);
    EXPECT_EQ(tasksTitled("other copy"), 1);
}

}  // namespace
