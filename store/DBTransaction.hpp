#pragma once
// A group of writes that the database keeps whole or not at all.
//
// The transaction is a savepoint on the shared connection, so it nests inside
// one that is open already (the outermost one is the file's transaction). It
// holds the database lock from its start to its end: every thread shares the
// one connection, and a statement of another thread must not land inside it
// nor see its rows before they are kept. What it covers is kept only by
// commit(), and reaches the file with the commit of the outermost one; a
// transaction that ends without one is rolled back.
//
// Run nothing inside it that waits for another thread: what a save or a
// deletion tells others goes through DBDatabase::afterCommit and runs once
// the outermost transaction has committed, outside the lock (work handed on
// inside a transaction that rolls back is dropped). A rollback also puts the
// cached records back as the file then holds them: records inserted inside
// it lose their row id and leave the cache, records deleted inside it come
// back, and every cached record loads its row again on next use (columns
// changed in memory and not yet saved keep their values).
//
// An immediate transaction (Begin::Immediate) takes the file's write lock as
// it starts, when it is the outermost one (BEGIN IMMEDIATE, waiting for
// another connection's write as a save does): what it reads, no other
// connection to the file (another copy of the application) can change before
// it commits. Nested in one already open it is a savepoint like any other.

#include <cstddef>
#include <mutex>

#include "platform/Error.hpp"

class DBDatabase;

class DBTransaction {
public:
    enum class Begin { Deferred, Immediate };
    explicit DBTransaction(DBDatabase& database, Begin begin = Begin::Deferred);
    ~DBTransaction();
    DBTransaction(const DBTransaction&) = delete;
    DBTransaction& operator=(const DBTransaction&) = delete;

    // Whether the savepoint opened; when it did not, write nothing that must
    // be kept whole (error() says why).
    bool isOpen() const { return open_; }
    // Why it did not open, or its writes could not be kept.
    const platform::Error& error() const { return error_; }
    // Keeps the writes; false when they could not be kept (they are then
    // rolled back, and `error` says why) or the transaction is not open.
    bool commit(platform::Error* error = nullptr);
    // Drops the writes made since the start.
    void rollback();

private:
    bool run(const char* sql);

    DBDatabase& database_;
    std::unique_lock<std::recursive_mutex> lock_;
    bool open_ = false;
    bool outermost_ = false;
    // This one began the file's transaction (immediate): its end commits or rolls it back.
    bool began_ = false;
    // Its savepoint began the file's transaction (immediate, or deferred
    // outside any open one): a rollback rolls the file's transaction back whole.
    bool ownsFileTransaction_ = false;
    // Where this transaction's rows and work handed on begin in the outermost one's.
    std::size_t changesMark_ = 0;
    std::size_t workMark_ = 0;
    platform::Error error_;
};
