#include "store/DBTransaction.hpp"

#include <sqlite3.h>

#include <string>

#include "shell/ErrorLogger.hpp"
#include "store/DBDatabase.hpp"
#include "store/PZErrors.hpp"

namespace {

constexpr const char* kSavepoint = "SAVEPOINT record_writes";
constexpr const char* kRelease = "RELEASE record_writes";
constexpr const char* kRollback = "ROLLBACK TO record_writes";
constexpr const char* kBeginImmediate = "BEGIN IMMEDIATE";
constexpr const char* kCommit = "COMMIT";
constexpr const char* kRollbackAll = "ROLLBACK";

}  // namespace

bool DBTransaction::run(const char* sql) {
    sqlite3* db = database_.sqliteDB();
    if (db && sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK) return true;
    const std::string message = std::string(sql) + " failed: " + (db ? sqlite3_errmsg(db) : "the database is not open");
    ErrorLogger::sharedErrorLogger().log(message);
    if (!error_) error_ = platform::Error(PZPlinkoraErrorDomain, PZErrorStatementFailed, message);
    DBDatabase::FailureWatch::report(error_);
    return false;
}

DBTransaction::DBTransaction(DBDatabase& database, Begin begin) : database_(database), lock_(database.lock()) {
    const bool nested = database_.transaction_ && database_.inTransaction();
    if (!nested && begin == Begin::Immediate && database_.sqliteDB() && sqlite3_get_autocommit(database_.sqliteDB())) {
        if (!run(kBeginImmediate)) {
            lock_.unlock();
            return;
        }
        began_ = true;
    }
    // Outside any transaction the savepoint begins the file's (deferred) one.
    const bool beginsFileTransaction = began_ || (database_.sqliteDB() && sqlite3_get_autocommit(database_.sqliteDB()));
    if (!run(kSavepoint)) {
        if (began_) run(kRollbackAll);
        began_ = false;
        lock_.unlock();
        return;
    }
    open_ = true;
    ownsFileTransaction_ = beginsFileTransaction;
    if (nested) {
        changesMark_ = database_.transaction_->changes.size();
        workMark_ = database_.transaction_->afterCommit.size();
        return;
    }
    outermost_ = true;
    database_.transaction_ = std::make_unique<DBDatabase::OpenTransaction>();
    database_.transactionOwner_.store(std::this_thread::get_id());
}

DBTransaction::~DBTransaction() { rollback(); }

bool DBTransaction::commit(platform::Error* error) {
    if (!open_) {
        platform::setError(error, error_ ? error_
                                         : platform::Error(PZPlinkoraErrorDomain, PZErrorStatementFailed,
                                                           "The transaction is not open"));
        return false;
    }
    // The outermost release commits: what the commit needs is written first
    // (the application's database marks a commit that starts its log).
    if (outermost_) database_.beforeCommit();
    // A statement that failed badly may have ended the file's transaction
    // already (SQLite rolled it back): the savepoint is gone, and so is the
    // release.
    if (!run(kRelease) || (began_ && !run(kCommit))) {
        rollback();
        platform::setError(error, error_);
        return false;
    }
    open_ = false;
    if (!outermost_) {
        lock_.unlock();
        return true;
    }
    std::unique_ptr<DBDatabase::OpenTransaction> kept = std::move(database_.transaction_);
    database_.transactionOwner_.store(std::thread::id());
    lock_.unlock();
    for (auto& work : kept->afterCommit) work();
    return true;
}

void DBTransaction::rollback() {
    if (!open_) return;
    open_ = false;
    // Rolling back to a savepoint leaves it open: it is released after. The
    // file's transaction this one began is rolled back whole (its savepoint
    // may be released already, by a commit that failed after): releasing
    // the savepoint of a deferred one that wrote would commit an empty write
    // transaction, which may start the log without the file's mark.
    if (!sqlite3_get_autocommit(database_.sqliteDB())) {
        if (ownsFileTransaction_) {
            run(kRollbackAll);
        } else {
            run(kRollback);
            run(kRelease);
        }
    }
    database_.rolledBack(changesMark_, workMark_);
    if (outermost_) {
        database_.transaction_.reset();
        database_.transactionOwner_.store(std::thread::id());
    }
    lock_.unlock();
}
