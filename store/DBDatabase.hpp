#pragma once
// The one object through which the system reaches its SQLite database: the
// connection, statement preparation, free SQL for other subsystems, and the
// registry of tables found in the schema.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/Error.hpp"
#include "platform/Value.hpp"
#include "store/DBTable.hpp"

struct sqlite3;
struct sqlite3_stmt;
class DBModelObject;
class DBTransaction;
class RecordClass;

class DBDatabase {
public:
    virtual ~DBDatabase();

    // A prepared statement of the connection, held with the database lock:
    // the lock is taken when it is handed out and released with it. A
    // statement from the cache goes back there reset, its bindings cleared;
    // another one is finalised.
    class Statement {
    public:
        Statement() = default;
        Statement(Statement&& other) noexcept;
        Statement& operator=(Statement&&) = delete;
        ~Statement();
        sqlite3_stmt* get() const { return statement_; }
        explicit operator bool() const { return statement_ != nullptr; }

    private:
        friend class DBDatabase;
        struct CacheEntry;
        std::unique_lock<std::recursive_mutex> lock_;
        DBDatabase* database_ = nullptr;
        sqlite3_stmt* statement_ = nullptr;
        CacheEntry* entry_ = nullptr;      // null: not from the cache
        bool changesSchema_ = false;       // the cache is emptied after it
    };

    // Hears, on the calling thread and for as long as it lives, why a write
    // failed: the first failure that a save, a delete, a statement or a
    // transaction reports meanwhile (what an error slot would be given),
    // whether or not the caller gave a slot. So a screen that saves without
    // a slot (a slot also asks for the record's validation) can still say
    // why nothing was stored. Watches nest: the innermost one hears.
    class FailureWatch {
    public:
        FailureWatch();
        ~FailureWatch();
        FailureWatch(const FailureWatch&) = delete;
        FailureWatch& operator=(const FailureWatch&) = delete;
        // The first failure heard (none: no failure was reported).
        const platform::Error& error() const { return error_; }
        // Tells the calling thread's innermost watch, when there is one.
        static void report(const platform::Error& error);

    private:
        FailureWatch* outer_;
        platform::Error error_;
    };

    // The calling thread works on records of its own for as long as it
    // lives (the sync workers): the finders give it records made from the
    // rows and kept by no cache, the records it inserts join no cache, and
    // the cached records the screens hold (changed on the main thread only)
    // are never written by it: a row it updates has its cached record load
    // the row again on next use, and a row it deletes has its cached record
    // dropped and marked deleted on the main thread once the deletion is
    // committed. Scopes nest.
    class PrivateRecords {
    public:
        PrivateRecords();
        ~PrivateRecords();
        PrivateRecords(const PrivateRecords&) = delete;
        PrivateRecords& operator=(const PrivateRecords&) = delete;
        // Whether the calling thread is inside such a scope.
        static bool active();
    };

    // The shared database: the application's PlinkoraDB (store/PlinkoraDB.hpp).
    static DBDatabase& sharedDB();

    // Prepares the whole text. On failure writes the console lines of the
    // failure, fills `error` (code 8, SQLite's message) and returns false.
    static bool prepareStatement(sqlite3* db, sqlite3_stmt** statement, const std::string& sql,
                                 platform::Error* error = nullptr);

    // Runs `work` once the calling thread's open transactions (DBTransaction)
    // have committed, the outermost one last (dropped when the writes it
    // follows roll back); at once when the thread has none open.
    void afterCommit(std::function<void()> work);
    // Whether the calling thread has a transaction open on this database.
    bool inTransaction() const { return transactionOwner_.load() == std::this_thread::get_id(); }
    // A row written inside the calling thread's open transaction, for a
    // rollback (reported by the tables once written; nothing happens without
    // one). A write that failed is not one: its record keeps its changes
    // still to be written, so that saving it again writes them.
    enum class RowChange { Inserted, Updated, Deleted };
    void noteRowChange(DBTable& table, RowChange change, std::uint32_t rowid, std::shared_ptr<DBModelObject> record);

    // Every row the connection writes, as SQLite reports it (inserted,
    // updated, deleted; triggers' rows too, a table emptied whole by
    // "DELETE FROM t" not): how many so far, and the last kRowWritesKept of
    // them. A reader that remembered the count sees what was written since,
    // or learns that it can no longer tell (too many, or written while the
    // connection was not watched).
    struct RowWrite {
        std::string table;
        std::int64_t rowid = 0;
    };
    static constexpr std::size_t kRowWritesKept = 64;
    std::uint64_t rowWriteCount() const;
    // The writes after the first `count`, oldest first; none when some of them are no longer kept.
    std::optional<std::vector<RowWrite>> rowWritesSince(std::uint64_t count) const;

    // The statement of `sql`, prepared once per connection and then taken
    // from the connection's cache (by the text; the least recently used of
    // the 128 kept gives way to a new one). A text whose statement is in use
    // further up the stack is prepared anew for this use. A statement that
    // changes the schema (CREATE, DROP, ALTER) is not kept, and the cache is
    // emptied once it has run, so that no kept statement outlives a table it
    // names. An empty statement when the text cannot be prepared, reported
    // as prepareStatement does.
    Statement prepareStatement(const std::string& sql, platform::Error* error = nullptr);
    static constexpr std::size_t kStatementCacheSize = 128;
    // How many statements the cache keeps (tests).
    std::size_t cachedStatementCount() const;

    // Work to run when a database closes, before its tables go away: workers
    // that use the database end there. A later registration under the same
    // name replaces the earlier one.
    static void setCloseHandler(const std::string& name, std::function<void()> handler);

    // Schema discovery: installs the SQL functions and builds the table registry.
    virtual void initialize();

    DBTable* tableForClass(const RecordClass& cls) const;
    DBTable* tableForClassName(const std::string& className) const;
    // tables[name], else tables[singular of name], else null.
    DBTable* tableWithName(const std::string& name) const;
    const std::map<std::string, std::unique_ptr<DBTable>>& tables() const { return tables_; }

    // One row per dictionary keyed by result column name, each value the
    // column's text; SQL NULL columns are left out. Empty when the text
    // cannot be prepared (or is empty), and when what it wrote could not be
    // kept (see FreeSQL).
    platform::Array findBySQL(const std::string& sql);
    // Prepares, steps once, keeps the step's result code, finalises. A
    // write that hands rows back whose writes could not be kept leaves
    // SQLITE_ERROR (see FreeSQL).
    void executeSQL(const std::string& sql);

    // A statement of free SQL (findBySQL, executeSQL, and the tables' forms
    // of them) while it runs. A write that hands rows back as it writes
    // (UPDATE ... RETURNING) commits only once it has been stepped to its
    // end or reset, after the step that gives a write what its commit needs
    // (stepWrite): outside a transaction it runs in one of its own
    // (DBTransaction, immediate), opened here before its first step and
    // committed by finish(), so that the commit carries it. Any other
    // statement runs as it is. Made and finished under the database lock.
    class FreeSQL {
    public:
        FreeSQL(DBDatabase& database, sqlite3_stmt* statement);
        ~FreeSQL();
        FreeSQL(const FreeSQL&) = delete;
        FreeSQL& operator=(const FreeSQL&) = delete;
        // False when its transaction could not be opened: step nothing.
        bool ready() const;
        // Ends the statement (reset) and commits what it wrote; false when
        // that could not be kept (rolled back; the error log and the calling
        // thread's failure watch say why): its rows describe nothing stored.
        bool finish();

    private:
        sqlite3_stmt* statement_;
        std::unique_ptr<DBTransaction> transaction_;
    };
    // Steps a statement of the connection that may write, as every write of
    // the system does (saves, deletes, group deletions, free SQL, indexes),
    // under the database lock: the application's database adds the file's
    // mark to a write that starts its write-ahead log, and refuses any
    // commit that would start it without (store/PlinkoraDB). The step's result
    // code; when it failed, writeFailure() says why (SQLite's message, kept
    // also when the transaction it ran in had to be ended after it).
    virtual int stepWrite(sqlite3_stmt* statement);
    const std::string& writeFailure() const { return writeFailure_; }
    int sqlResultCode() const { return sqlResultCode_; }
    // Whether PRAGMA table_info lists the column (exact name).
    bool columnExistsInTable(const std::string& column, const std::string& table);

    sqlite3* sqliteDB() const { return sqliteDB_; }
    // Rows the connection has changed since it opened (sqlite3_total_changes64), read under the lock.
    std::int64_t totalChanges() const;
    // The index a SELECT of one table reads its rows along, in the order its
    // ORDER BY asks, by the statement's query plan; none when the plan sorts
    // the rows (a temporary B-tree), reads the table itself, joins, or the
    // text cannot be prepared (an order naming a column that only a fuller
    // select defines). That failure is no fault: it writes nothing to the
    // console and no failure watch hears of it. The plan's statement stays
    // in the statement cache, so asking again about the same text only
    // steps it.
    std::optional<std::string> orderIndexOf(const std::string& sql);
    const std::string& dbPath() const { return dbPath_; }
    // The lock every statement runs under (recursive). Every use of the
    // connection holds it: a statement handed out for as long as it lives, a
    // transaction from start to end, the finders, saves and deletes while
    // they run. So SQLite's own mutex around every call on the connection
    // is not needed (the terminal application starts SQLite without it).
    std::recursive_mutex& lock() { return lock_; }

    // The database file's folder (the documents folder) and a file in it; a
    // missing file is first copied from the bundle's template.
    static std::string checkDBPath();
    std::string getDBPath(const std::string& fileName);

protected:
    DBDatabase() = default;
    // Stops every table's hydration thread (before the tables go away).
    void stopAllCaching();
    // Runs the close handlers and stops the hydration threads, once: no
    // worker reads the database after it. The one who destroys a database
    // calls it before the destructors start (a worker still reading while a
    // derived part is torn down would read a half-destroyed object); the
    // destructor calls it for a database no one closed so.
    void stopWorkers();

    sqlite3* sqliteDB_ = nullptr;
    std::string dbPath_;
    std::map<std::string, std::unique_ptr<DBTable>> tables_;
    std::map<std::string, DBTable*> tablesByClass_;
    int sqlResultCode_ = 0;
    std::string writeFailure_;   // under lock_
    // Under lock_: the open write transaction carries the file's mark (a
    // derived database's, written just before it commits); a rollback, also
    // to a savepoint, may take it back out.
    bool transactionMarked_ = false;
    // Called under lock_ just before the calling thread's outermost
    // transaction (DBTransaction) commits.
    virtual void beforeCommit() {}
    mutable std::recursive_mutex lock_;

private:
    bool workersStopped_ = false;   // main thread (the closing one)
    static void rowWritten(void* database, int operation, const char* databaseName, const char* table,
                           long long rowid);
    // Prepares, writing the console lines of a failure from the frame `skip` frames up.
    static bool prepareReporting(sqlite3* db, sqlite3_stmt** statement, const std::string& sql, platform::Error* error,
                                 int skip);
    // Finalises the cached statements not in use (all of them when the connection closes).
    void finalizeCachedStatements();

    friend class DBTransaction;
    // The calling thread's open transactions (the outermost and those nested
    // in it): the work to run after the outermost commits and the rows written.
    struct OpenTransaction {
        struct Change {
            DBTable* table;
            RowChange change;
            std::uint32_t rowid;
            std::shared_ptr<DBModelObject> record;
        };
        std::vector<std::function<void()>> afterCommit;
        std::vector<Change> changes;
    };
    // After a rollback to a savepoint: the rows written since `changesFrom`
    // are put back in the cache as the file now holds them, the work handed
    // on since `workFrom` is dropped, and every cached record loads its row
    // again on next use.
    void rolledBack(std::size_t changesFrom, std::size_t workFrom);

    std::unordered_map<std::string, Statement::CacheEntry> statementCache_;
    std::uint64_t statementUses_ = 0;
    std::unique_ptr<OpenTransaction> transaction_;   // under lock_
    std::atomic<std::thread::id> transactionOwner_{};
    mutable std::mutex rowWritesLock_;
    std::uint64_t rowWriteCount_ = 0;
    std::deque<RowWrite> rowWrites_;   // the last ones, up to kRowWritesKept
};

struct DBDatabase::Statement::CacheEntry {
    sqlite3_stmt* statement = nullptr;
    bool inUse = false;
    std::uint64_t lastUse = 0;
};
