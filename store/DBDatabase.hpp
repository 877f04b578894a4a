#pragma once
// The one object through which the system reaches its SQLite database: the
// connection, statement preparation, free SQL for other subsystems, and the
// registry of tables found in the schema.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Error.hpp"
#include "platform/Value.hpp"
#include "store/DBTable.hpp"

struct sqlite3;
struct sqlite3_stmt;
class RecordClass;

class DBDatabase {
public:
    virtual ~DBDatabase();

    // The shared database: the application's PlinkoraDB (store/PlinkoraDB.hpp).
    static DBDatabase& sharedDB();

    // Prepares the whole text. On failure writes the console lines of the
    // failure, fills `error` (code 8, SQLite's message) and returns false.
    static bool prepareStatement(sqlite3* db, sqlite3_stmt** statement, const std::string& sql,
                                 platform::Error* error = nullptr);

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
    // cannot be prepared (or is empty).
    platform::Array findBySQL(const std::string& sql);
    // Prepares, steps once, keeps the step's result code, finalises.
    void executeSQL(const std::string& sql);
    int sqlResultCode() const { return sqlResultCode_; }
    // Whether PRAGMA table_info lists the column (exact name).
    bool columnExistsInTable(const std::string& column, const std::string& table);

    sqlite3* sqliteDB() const { return sqliteDB_; }
    const std::string& dbPath() const { return dbPath_; }
    // The lock every statement runs under (recursive).
    std::recursive_mutex& lock() { return lock_; }

    // The database file's folder (the documents folder) and a file in it; a
    // missing file is first copied from the bundle's template.
    static std::string checkDBPath();
    std::string getDBPath(const std::string& fileName);

protected:
    DBDatabase() = default;
    // Stops every table's hydration thread (before the tables go away).
    void stopAllCaching();

    sqlite3* sqliteDB_ = nullptr;
    std::string dbPath_;
    std::map<std::string, std::unique_ptr<DBTable>> tables_;
    std::map<std::string, DBTable*> tablesByClass_;
    int sqlResultCode_ = 0;
    std::recursive_mutex lock_;
};
