#include "store/DBTransaction.hpp"

#include <sqlite3.h>

#include <string>

#include "app/ErrorLogger.hpp"
#include "store/DBDatabase.hpp"

namespace {

constexpr const char* kSavepoint = "SAVEPOINT record_writes";
constexpr const char* kRelease = "RELEASE record_writes";
constexpr const char* kRollback = "ROLLBACK TO record_writes";

bool run(sqlite3* db, const char* sql) {
    if (!db) return false;
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    ErrorLogger::sharedErrorLogger().log(std::string(sql) + " failed: " + sqlite3_errmsg(db));
    return false;
}

}  // namespace

DBTransaction::DBTransaction(DBDatabase& database) : database_(database), lock_(database.lock()) {
    open_ = run(database_.sqliteDB(), kSavepoint);
}

DBTransaction::~DBTransaction() { rollback(); }

bool DBTransaction::commit() {
    if (!open_) return false;
    if (run(database_.sqliteDB(), kRelease)) {
        open_ = false;
        return true;
    }
    rollback();
    return false;
}

void DBTransaction::rollback() {
    if (!open_) return;
    // Rolling back to a savepoint leaves it open: it is released after.
    run(database_.sqliteDB(), kRollback);
    run(database_.sqliteDB(), kRelease);
    open_ = false;
}
