// DBTransaction on a real file: nesting (an inner one rolls back alone; the
// outermost one is the file's transaction), work handed on until the
// outermost commit, the cache put back on rollback, and the database lock
// held from start to end.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "WidgetFixture.hpp"
#include "store/DBTransaction.hpp"

namespace {

class TransactionTest : public WidgetFixture {
protected:
    std::shared_ptr<Widget> saved(const std::string& name) {
        auto widget = std::make_shared<Widget>();
        widget->setName(name);
        EXPECT_NE(widget->save(), 0u) << name;
        return widget;
    }
    // The names in the file, as another connection reads them (committed rows only).
    std::vector<std::string> committedNames() {
        std::vector<std::string> names;
        sqlite3* reader = nullptr;
        sqlite3_open_v2(databasePath().c_str(), &reader, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(reader, "SELECT name FROM widgets ORDER BY pk", -1, &statement, nullptr);
        while (statement && sqlite3_step(statement) == SQLITE_ROW)
            names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        sqlite3_close(reader);
        return names;
    }
};

TEST_F(TransactionTest, AnInnerRollbackDropsOnlyItsOwnWritesAndWork) {
    std::vector<std::string> ran;
    {
        DBTransaction outer(*db_);
        ASSERT_TRUE(outer.isOpen());
        auto kept = saved("kept");
        db_->afterCommit([&] { ran.push_back("outer"); });
        std::shared_ptr<Widget> dropped;
        {
            DBTransaction inner(*db_);
            ASSERT_TRUE(inner.isOpen());
            dropped = saved("dropped");
            db_->afterCommit([&] { ran.push_back("inner, rolled back"); });
            inner.rollback();
        }
        {
            DBTransaction inner(*db_);
            saved("nested and kept");
            db_->afterCommit([&] { ran.push_back("inner, committed"); });
            ASSERT_TRUE(inner.commit());
        }
        // Nothing is told, nor reaches the file, before the outermost commit.
        EXPECT_TRUE(ran.empty());
        EXPECT_TRUE(committedNames().empty());
        EXPECT_EQ(dropped->rowid(), 0u);
        EXPECT_EQ(widgets_->tableCache().dbObjectWithID(kept->rowid()), kept);
        ASSERT_TRUE(outer.commit());
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"outer", "inner, committed"}));
    EXPECT_EQ(committedNames(), (std::vector<std::string>{"kept", "nested and kept"}));
    // Without a transaction, work runs at once.
    db_->afterCommit([&] { ran.push_back("now"); });
    EXPECT_EQ(ran.back(), "now");
}

// The outermost rollback takes back what nested ones committed, and the
// cached records are as the file holds them: an inserted one is new again,
// a deleted one is back (and can be saved), a changed one reads its row again.
TEST_F(TransactionTest, ARollbackPutsTheCachedRecordsBack) {
    auto changed = saved("as stored");
    auto deleted = saved("deleted and back");
    const std::uint32_t deletedRow = deleted->rowid();
    std::shared_ptr<Widget> inserted;
    bool ran = false;
    {
        DBTransaction outer(*db_);
        changed->setName("changed inside");
        ASSERT_NE(changed->save(), 0u);
        deleted->destroy();
        {
            DBTransaction inner(*db_);
            inserted = saved("inserted");
            db_->afterCommit([&] { ran = true; });
            ASSERT_TRUE(inner.commit());
        }
    }   // ends without commit: rolled back
    EXPECT_FALSE(ran);
    EXPECT_EQ(inserted->rowid(), 0u);
    EXPECT_EQ(Widget::count(), 2u);
    EXPECT_EQ(changed->name(), "as stored");
    EXPECT_EQ(deleted->rowid(), deletedRow);
    EXPECT_EQ(Widget::objectWithRowID(deletedRow), deleted);
    deleted->setName("saved again");
    EXPECT_EQ(deleted->save(), deletedRow);
    EXPECT_EQ(committedNames(), (std::vector<std::string>{"as stored", "saved again"}));
}

// Another thread's statement waits for the transaction's end, and then sees
// its rows; work that thread hands on runs at once (it has no transaction).
TEST_F(TransactionTest, AnotherThreadWaitsForTheEnd) {
    std::atomic<bool> started{false}, read{false};
    std::uint32_t seen = 0;
    bool ranAtOnce = false;
    std::thread other;
    {
        DBTransaction transaction(*db_);
        saved("first");
        other = std::thread([&] {
            started = true;
            seen = static_cast<std::uint32_t>(Widget::count());
            db_->afterCommit([&] { ranAtOnce = true; });
            read = true;
        });
        while (!started) std::this_thread::yield();
        // Whatever the other thread does, it cannot read before the commit.
        saved("second");
        EXPECT_FALSE(read.load());
        ASSERT_TRUE(transaction.commit());
    }
    other.join();
    EXPECT_EQ(seen, 2u);
    EXPECT_TRUE(ranAtOnce);
}

}  // namespace
