#pragma once
// A group of writes that the database keeps whole or not at all.
//
// The transaction is a savepoint on the shared connection, so it nests inside
// one that is open already. It holds the database lock from its start to its
// end: every thread shares the one connection, and a statement of another
// thread must not land inside it. What it covers is kept only by commit();
// a transaction that ends without one is rolled back. Run nothing inside it
// that waits for another thread (notifications are posted after it ends).

#include <mutex>

class DBDatabase;

class DBTransaction {
public:
    explicit DBTransaction(DBDatabase& database);
    ~DBTransaction();
    DBTransaction(const DBTransaction&) = delete;
    DBTransaction& operator=(const DBTransaction&) = delete;

    // Whether the savepoint opened; when it did not, write nothing that must
    // be kept whole.
    bool isOpen() const { return open_; }
    // Keeps the writes; false when they could not be kept (they are then
    // rolled back) or the transaction is not open.
    bool commit();
    // Drops the writes made since the start.
    void rollback();

private:
    DBDatabase& database_;
    std::unique_lock<std::recursive_mutex> lock_;
    bool open_ = false;
};
