// What an edit costs the disk: each saved change is one commit, and a commit
// is one flush (the write-ahead log's), still on the disk when the call
// returns (synchronous FULL). Flushes are counted by a file-system layer of
// SQLite's own kind put in front of the default one for the test: every
// sync of the database, its journal or its log passes through it.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <memory>
#include <string>

#include "TaskFixture.hpp"
#include "tests/support/SQLiteTestVFS.hpp"

namespace {

class DatabaseFlushTest : public TaskFixture {
protected:
    void SetUp() override {
        // Before the fixture opens the database, so that its connection counts.
        vfs_ = std::make_unique<SQLiteTestVFS>();
        TaskFixture::SetUp();
    }
    void TearDown() override {
        TaskFixture::TearDown();   // the database is closed first
        vfs_.reset();
    }

    // The flushes `edit` makes.
    int flushesOf(const std::function<void()>& edit) {
        const int before = vfs_->syncs();
        edit();
        return vfs_->syncs() - before;
    }

    // A column of one task as another connection reads it from the file.
    std::string committed(std::uint32_t pk, const char* column) {
        sqlite3* reader = nullptr;
        std::string value = "<no row>";
        sqlite3_open_v2(databasePath().c_str(), &reader, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(reader, ("SELECT " + std::string(column) + " FROM tasks WHERE pk=?").c_str(), -1,
                           &statement, nullptr);
        sqlite3_bind_int64(statement, 1, pk);
        if (statement && sqlite3_step(statement) == SQLITE_ROW)
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        sqlite3_close(reader);
        return value;
    }

    std::unique_ptr<SQLiteTestVFS> vfs_;
};

TEST_F(DatabaseFlushTest, AnEditIsOneFlushAndCommittedWhenItReturns) {
    ASSERT_TRUE(db_->isOpen());
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_->sqliteDB(), "PRAGMA journal_mode", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
    sqlite3_finalize(statement);
    ASSERT_EQ(sqlite3_prepare_v2(db_->sqliteDB(), "PRAGMA synchronous", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 2) << "every commit is on the disk when it returns (FULL)";
    sqlite3_finalize(statement);

    // The log's first commit also writes its header once.
    auto first = Task::emptyTask();
    first->setTitle("first");
    ASSERT_NE(first->save(), 0u);

    auto task = Task::emptyTask();
    task->setTitle("added");
    std::uint32_t pk = 0;
    EXPECT_EQ(flushesOf([&] { pk = task->save(); }), 1) << "a quick add";
    ASSERT_NE(pk, 0u);
    EXPECT_EQ(committed(pk, "title"), "added");

    EXPECT_EQ(flushesOf([&] {
                  task->setStarred(true);
                  task->save();
              }),
              1)
        << "a star";
    EXPECT_EQ(committed(pk, "starred"), "1");

    EXPECT_EQ(flushesOf([&] {
                  task->setCompleted(static_cast<std::uint32_t>(wall(2026, 3, 10, 9, 30)));
                  task->save();
              }),
              1)
        << "a completion";
    EXPECT_NE(committed(pk, "completed"), "0");

    EXPECT_EQ(flushesOf([&] { task->destroy(); }), 1) << "a deletion";
    EXPECT_EQ(committed(pk, "title"), "<no row>");
}

}  // namespace
