#include "store/DBDatabase.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/AtomicFile.hpp"
#include "platform/CallStack.hpp"
#include "platform/Console.hpp"
#include "platform/Paths.hpp"
#include "shell/ErrorLogger.hpp"
#include "store/DBFieldNames.hpp"
#include "store/DBModelObject.hpp"
#include "store/DBTransaction.hpp"
#include "store/PZErrors.hpp"
#include "store/RecordClass.hpp"
#include "store/SQLiteMath.hpp"
#include "values/Inflection.hpp"

namespace {

// Finalises a statement when the scope ends.
struct StatementGuard {
    sqlite3_stmt* statement = nullptr;
    ~StatementGuard() { sqlite3_finalize(statement); }
};

// "PRAGMA table_info(...)" with the table name quoted as an identifier.
std::string tableInfoSQL(const std::string& table) {
    std::string quoted;
    for (char c : table) {
        quoted.push_back(c);
        if (c == '"') quoted.push_back('"');
    }
    return "PRAGMA table_info(\"" + quoted + "\")";
}

struct CloseHandlers {
    std::mutex lock;
    std::map<std::string, std::function<void()>> handlers;
};

CloseHandlers& closeHandlers() {
    static CloseHandlers* handlers = new CloseHandlers;
    return *handlers;
}

// The calling thread's innermost failure watch.
thread_local DBDatabase::FailureWatch* currentWatch = nullptr;

// While one lives, a statement the calling thread fails to prepare is only
// answered as such: nothing on the console, nothing to a failure watch (a
// probe that may well not prepare).
thread_local int quietPreparations = 0;
struct QuietPreparation {
    QuietPreparation() { ++quietPreparations; }
    ~QuietPreparation() { --quietPreparations; }
    QuietPreparation(const QuietPreparation&) = delete;
    QuietPreparation& operator=(const QuietPreparation&) = delete;
};
// How many scopes of records of its own the calling thread is in.
thread_local int privateRecordScopes = 0;

}  // namespace

DBDatabase::FailureWatch::FailureWatch() : outer_(currentWatch) { currentWatch = this; }

DBDatabase::FailureWatch::~FailureWatch() { currentWatch = outer_; }

DBDatabase::PrivateRecords::PrivateRecords() { ++privateRecordScopes; }
DBDatabase::PrivateRecords::~PrivateRecords() { --privateRecordScopes; }
bool DBDatabase::PrivateRecords::active() { return privateRecordScopes > 0; }

void DBDatabase::FailureWatch::report(const platform::Error& error) {
    if (currentWatch && !currentWatch->error_) currentWatch->error_ = error;
}

void DBDatabase::setCloseHandler(const std::string& name, std::function<void()> handler) {
    CloseHandlers& all = closeHandlers();
    std::lock_guard<std::mutex> guard(all.lock);
    all.handlers[name] = std::move(handler);
}

void DBDatabase::stopWorkers() {
    if (workersStopped_) return;
    workersStopped_ = true;
    std::map<std::string, std::function<void()>> handlers;
    {
        CloseHandlers& all = closeHandlers();
        std::lock_guard<std::mutex> guard(all.lock);
        handlers = all.handlers;
    }
    for (auto& [name, handler] : handlers) {
        if (handler) handler();
    }
    stopAllCaching();
}

DBDatabase::~DBDatabase() {
    stopWorkers();
    tablesByClass_.clear();
    tables_.clear();
    finalizeCachedStatements();
    if (sqliteDB_) sqlite3_close_v2(sqliteDB_);
}

bool DBDatabase::prepareStatement(sqlite3* db, sqlite3_stmt** statement, const std::string& sql,
                                  platform::Error* error) {
    return prepareReporting(db, statement, sql, error, 1);
}

bool DBDatabase::prepareReporting(sqlite3* db, sqlite3_stmt** statement, const std::string& sql,
                                  platform::Error* error, int skip) {
    *statement = nullptr;
    if (!db) {
        platform::setError(error, platform::Error(PZPlinkoraErrorDomain, PZErrorStatementFailed, "The database is not open"));
        return false;
    }
    int result = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), statement, nullptr);
    if (result == SQLITE_OK) return true;
    platform::Error failure(PZPlinkoraErrorDomain, PZErrorStatementFailed, sqlite3_errmsg(db));
    if (quietPreparations == 0) {
        // The preparing operation and its two callers, one console line each.
        for (const auto& frame : platform::CallStack::capture(skip, 3)) platform::Console::writeLine(frame);
        FailureWatch::report(failure);
    }
    platform::setError(error, std::move(failure));
    return false;
}

// --- the statement cache ----------------------------------------------------------

namespace {

// Whether a statement's text begins with CREATE, DROP or ALTER.
bool changesSchema(const std::string& sql) {
    std::size_t start = sql.find_first_not_of(" \t\r\n");
    if (start == std::string::npos) return false;
    for (const char* word : {"CREATE", "DROP", "ALTER"}) {
        std::size_t i = 0;
        while (word[i] && start + i < sql.size() &&
               std::toupper(static_cast<unsigned char>(sql[start + i])) == word[i])
            ++i;
        if (!word[i]) return true;
    }
    return false;
}

}  // namespace

DBDatabase::Statement::Statement(Statement&& other) noexcept
    : lock_(std::move(other.lock_)),
      database_(other.database_),
      statement_(other.statement_),
      entry_(other.entry_),
      changesSchema_(other.changesSchema_) {
    other.statement_ = nullptr;
    other.entry_ = nullptr;
}

DBDatabase::Statement::~Statement() {
    if (!statement_) return;
    if (entry_) {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
        entry_->inUse = false;
    } else {
        sqlite3_finalize(statement_);
    }
    if (changesSchema_ && database_) database_->finalizeCachedStatements();
    // The lock goes last, with the unique_lock.
}

DBDatabase::Statement DBDatabase::prepareStatement(const std::string& sql, platform::Error* error) {
    Statement handle;
    handle.lock_ = std::unique_lock<std::recursive_mutex>(lock_);
    handle.database_ = this;
    auto found = statementCache_.find(sql);
    if (found != statementCache_.end() && !found->second.inUse) {
        found->second.inUse = true;
        found->second.lastUse = ++statementUses_;
        handle.statement_ = found->second.statement;
        handle.entry_ = &found->second;
        return handle;
    }
    sqlite3_stmt* statement = nullptr;
    if (!prepareReporting(sqliteDB_, &statement, sql, error, 1)) {
        sqlite3_finalize(statement);
        return Statement();
    }
    handle.statement_ = statement;
    if (changesSchema(sql)) {
        handle.changesSchema_ = true;
        return handle;
    }
    // In use further up: this use has a statement of its own.
    if (found != statementCache_.end()) return handle;
    if (statementCache_.size() >= kStatementCacheSize) {
        auto oldest = statementCache_.end();
        for (auto it = statementCache_.begin(); it != statementCache_.end(); ++it) {
            if (!it->second.inUse && (oldest == statementCache_.end() || it->second.lastUse < oldest->second.lastUse))
                oldest = it;
        }
        if (oldest == statementCache_.end()) return handle;   // every one in use: not kept
        sqlite3_finalize(oldest->second.statement);
        statementCache_.erase(oldest);
    }
    Statement::CacheEntry& entry = statementCache_[sql];
    entry.statement = statement;
    entry.inUse = true;
    entry.lastUse = ++statementUses_;
    handle.entry_ = &entry;
    return handle;
}

std::size_t DBDatabase::cachedStatementCount() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return statementCache_.size();
}

void DBDatabase::finalizeCachedStatements() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (auto it = statementCache_.begin(); it != statementCache_.end();) {
        if (it->second.inUse) {
            ++it;
            continue;
        }
        sqlite3_finalize(it->second.statement);
        it = statementCache_.erase(it);
    }
}

// --- transactions --------------------------------------------------------------------

void DBDatabase::rolledBack(std::size_t changesFrom, std::size_t workFrom) {
    transactionMarked_ = false;
    if (!transaction_) return;
    auto& changes = transaction_->changes;
    // Last change first, so that a row inserted and then changed ends unsaved.
    for (std::size_t i = changes.size(); i > changesFrom; --i) {
        const OpenTransaction::Change& change = changes[i - 1];
        DBModelObject* record = change.record.get();
        switch (change.change) {
            case RowChange::Inserted:
                if (change.table->objectWithRowID(change.rowid).get() == record)
                    change.table->tableCache().removeDBObjectWithID(change.rowid);
                if (record) record->setRowid(0);
                break;
            case RowChange::Updated:
                if (record) record->clearModified();
                break;
            case RowChange::Deleted:
                if (record && record->rowid() == 0) {
                    // The deletion is undone: the record can be saved again.
                    record->destroyed_ = false;
                    record->setRowid(change.rowid);
                    record->clearModified();
                    record->clearIsDetailHydrated();
                    change.table->addObjectToCache(change.record);
                }
                break;
        }
    }
    changes.resize(std::min(changes.size(), changesFrom));
    auto& work = transaction_->afterCommit;
    if (work.size() > workFrom) work.erase(work.begin() + static_cast<std::ptrdiff_t>(workFrom), work.end());
    // Whatever a record read since is gone: every cached record loads its row
    // again (columns changed in memory and not yet saved keep their values).
    for (auto& [name, table] : tables_) table->tableCache().markAllNotLoaded();
}

void DBDatabase::afterCommit(std::function<void()> work) {
    if (!work) return;
    if (inTransaction()) {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (transaction_) {
            transaction_->afterCommit.push_back(std::move(work));
            return;
        }
    }
    work();
}

void DBDatabase::noteRowChange(DBTable& table, RowChange change, std::uint32_t rowid,
                               std::shared_ptr<DBModelObject> record) {
    if (!inTransaction()) return;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (transaction_) transaction_->changes.push_back({&table, change, rowid, std::move(record)});
}

void DBDatabase::rowWritten(void* database, int, const char*, const char* table, long long rowid) {
    auto* self = static_cast<DBDatabase*>(database);
    std::lock_guard<std::mutex> guard(self->rowWritesLock_);
    ++self->rowWriteCount_;
    if (self->rowWrites_.size() == kRowWritesKept) self->rowWrites_.pop_front();
    self->rowWrites_.push_back(RowWrite{table ? table : "", rowid});
}

std::uint64_t DBDatabase::rowWriteCount() const {
    std::lock_guard<std::mutex> guard(rowWritesLock_);
    return rowWriteCount_;
}

std::optional<std::vector<DBDatabase::RowWrite>> DBDatabase::rowWritesSince(std::uint64_t count) const {
    std::lock_guard<std::mutex> guard(rowWritesLock_);
    if (count > rowWriteCount_ || rowWriteCount_ - count > rowWrites_.size()) return std::nullopt;
    return std::vector<RowWrite>(rowWrites_.end() - static_cast<std::ptrdiff_t>(rowWriteCount_ - count),
                                 rowWrites_.end());
}

void DBDatabase::initialize() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (sqliteDB_) {
        sqlite3_update_hook(sqliteDB_, &DBDatabase::rowWritten, this);
        // A large list's ORDER BY sorts in memory instead of spilling its
        // rows into temporary files once the page cache's size is reached.
        sqlite3_exec(sqliteDB_, "PRAGMA temp_store=MEMORY", nullptr, nullptr, nullptr);
        // A list read along an index fetches its rows in the index's order,
        // all over the table: with SQLite's 2 MB page cache the pages of a
        // large list (100,000 tasks are 13 MB with their indexes) are read
        // from the file again and again. Up to 32 MB stay cached; the cache
        // grows only with the pages read.
        sqlite3_exec(sqliteDB_, "PRAGMA cache_size=-32768", nullptr, nullptr, nullptr);
    }
    // Every table's columns in one statement: the schema's tables in their
    // order, each with its columns in theirs.
    StatementGuard columnsOfTables;
    if (!prepareStatement(sqliteDB_, &columnsOfTables.statement,
                          "SELECT m.name, c.name, c.type FROM sqlite_master AS m, pragma_table_info(m.name) AS c "
                          "WHERE m.type='table' ORDER BY m.rowid, c.cid")) {
        return;
    }

    SQLiteMath::installSQLiteExtensions(sqliteDB_);

    stopAllCaching();
    tablesByClass_.clear();
    tables_.clear();
    auto text = [&](int column) {
        const unsigned char* value = sqlite3_column_text(columnsOfTables.statement, column);
        return value ? std::string(reinterpret_cast<const char*>(value)) : std::string();
    };
    std::string tableName;
    std::vector<DBColumnRef> columns;
    auto addTable = [&] {
        if (tableName.empty() || columns.empty()) return;
        if (tableName == "schema_info" || tableName.rfind("sqlite", 0) == 0) return;
        auto table = std::make_unique<DBTable>(tableName, this, std::move(columns));
        tablesByClass_[DBFieldNames::sharedDBFieldNames().className(tableName)] = table.get();
        tables_[tableName] = std::move(table);
    };
    while (sqlite3_step(columnsOfTables.statement) == SQLITE_ROW) {
        std::string name = text(0);
        if (name != tableName) {
            addTable();
            tableName = std::move(name);
            columns.clear();
        }
        columns.push_back(DBColumn::DBColumnWithName(text(1), text(2)));
    }
    addTable();
}

DBTable* DBDatabase::tableForClass(const RecordClass& cls) const { return tableForClassName(cls.name()); }

DBTable* DBDatabase::tableForClassName(const std::string& className) const {
    auto it = tablesByClass_.find(className);
    return it == tablesByClass_.end() ? nullptr : it->second;
}

DBTable* DBDatabase::tableWithName(const std::string& name) const {
    auto it = tables_.find(name);
    if (it != tables_.end()) return it->second.get();
    it = tables_.find(Inflection::sharedInflection().singularize(name));
    return it == tables_.end() ? nullptr : it->second.get();
}

DBDatabase::FreeSQL::FreeSQL(DBDatabase& database, sqlite3_stmt* statement) : statement_(statement) {
    sqlite3* db = database.sqliteDB();
    if (db && statement && !sqlite3_stmt_readonly(statement) && sqlite3_column_count(statement) != 0 &&
        sqlite3_get_autocommit(db))
        transaction_ = std::make_unique<DBTransaction>(database, DBTransaction::Begin::Immediate);
}

DBDatabase::FreeSQL::~FreeSQL() = default;

bool DBDatabase::FreeSQL::ready() const { return !transaction_ || transaction_->isOpen(); }

bool DBDatabase::FreeSQL::finish() {
    if (!transaction_) return true;
    // The statement still running would hold the commit up.
    sqlite3_reset(statement_);
    const bool kept = transaction_->commit();
    transaction_.reset();
    return kept;
}

platform::Array DBDatabase::findBySQL(const std::string& sql) {
    platform::Array rows;
    if (sql.empty()) return rows;
    Statement statement = prepareStatement(sql);
    if (!statement) return rows;
    sqlite3_stmt* s = statement.get();
    FreeSQL run(*this, s);
    if (!run.ready()) return rows;
    int columnCount = sqlite3_column_count(s);
    // A statement that writes (free SQL) steps as every write does.
    for (int step = stepWrite(s); step == SQLITE_ROW; step = sqlite3_step(s)) {
        platform::Dictionary row;
        for (int i = 0; i < columnCount; ++i) {
            const unsigned char* text = sqlite3_column_text(s, i);
            if (!text) continue;
            const char* name = sqlite3_column_name(s, i);
            row[name ? name : ""] = platform::Value(
                std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(s, i))));
        }
        rows.emplace_back(std::move(row));
    }
    if (!run.finish()) rows.clear();
    return rows;
}

void DBDatabase::executeSQL(const std::string& sql) {
    Statement statement = prepareStatement(sql);
    if (!statement) return;
    FreeSQL run(*this, statement.get());
    if (!run.ready()) {
        sqlResultCode_ = SQLITE_ERROR;
        return;
    }
    sqlResultCode_ = stepWrite(statement.get());
    if (!run.finish()) sqlResultCode_ = SQLITE_ERROR;
}

int DBDatabase::stepWrite(sqlite3_stmt* statement) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const int result = sqlite3_step(statement);
    writeFailure_ = result == SQLITE_DONE || result == SQLITE_ROW ? "" : sqlite3_errmsg(sqliteDB_);
    return result;
}

std::int64_t DBDatabase::totalChanges() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return sqliteDB_ ? sqlite3_total_changes64(sqliteDB_) : 0;
}

std::optional<std::string> DBDatabase::orderIndexOf(const std::string& sql) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!sqliteDB_ || sql.empty()) return std::nullopt;
    Statement plan = [&] {
        QuietPreparation quiet;
        return prepareStatement("EXPLAIN QUERY PLAN " + sql);
    }();
    if (!plan) return std::nullopt;
    // One line per loop of the plan ("SCAN tasks USING INDEX name", "SEARCH
    // ...") and one per sort ("USE TEMP B-TREE FOR ORDER BY"); the detail
    // is the fourth column.
    std::optional<std::string> index;
    int loops = 0;
    while (sqlite3_step(plan.get()) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(plan.get(), 3));
        const std::string_view detail = text ? text : "";
        if (detail.find("TEMP B-TREE") != std::string_view::npos) return std::nullopt;
        if (!detail.starts_with("SCAN ") && !detail.starts_with("SEARCH ")) continue;
        if (++loops > 1) return std::nullopt;
        for (std::string_view marker : {std::string_view(" USING COVERING INDEX "), std::string_view(" USING INDEX ")}) {
            const std::size_t at = detail.find(marker);
            if (at == std::string_view::npos) continue;
            const std::string_view rest = detail.substr(at + marker.size());
            index = std::string(rest.substr(0, rest.find(' ')));
            break;
        }
    }
    return loops == 1 ? index : std::nullopt;
}

bool DBDatabase::columnExistsInTable(const std::string& column, const std::string& table) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    StatementGuard statement;
    if (!prepareStatement(sqliteDB_, &statement.statement, tableInfoSQL(table))) return false;
    while (sqlite3_step(statement.statement) == SQLITE_ROW) {
        const unsigned char* name = sqlite3_column_text(statement.statement, 1);
        if (name && column == reinterpret_cast<const char*>(name)) return true;
    }
    return false;
}

std::string DBDatabase::checkDBPath() { return platform::Paths::documents(); }

std::string DBDatabase::getDBPath(const std::string& fileName) {
    std::filesystem::path folder(checkDBPath());
    std::filesystem::path path = folder / fileName;
    std::error_code ec;
    // An empty file is no database: it counts as absent (and is replaced).
    const bool missing = !std::filesystem::exists(path, ec);
    const bool empty = !missing && std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) == 0;
    if (missing || empty) {
        // The error log lives in the documents folder too, so the console
        // gets every message of a missing database.
        auto report = [](const std::string& message) {
            platform::Console::writeLine(message);
            ErrorLogger::sharedErrorLogger().log(message);
        };
        platform::Error error;
        // Read only from a bundle no other account can have changed: the
        // template is what the person's own database starts from.
        const auto bytes = platform::Paths::contentsOfResource("plinkora", "sql", &error);
        if (!bytes && error.code() == platform::kResourceMissing) {
            report("The database template plinkora.sql is missing from the bundle " + platform::Paths::bundle());
        } else if (!bytes && error.code() == platform::kResourceRefused) {
            // The console has had the line (as for any refused resource).
            ErrorLogger::sharedErrorLogger().log(error.localizedDescription());
        } else if (!bytes) {
            report("The database template cannot be read: " + error.localizedDescription());
        } else if (!(missing ? platform::AtomicFile::create(path.string(), *bytes, 0644, &error)
                             : platform::AtomicFile::write(path.string(), *bytes, 0644, &error)) &&
                   !(missing && error.code() == EEXIST)) {
            // Written to a temporary file that then takes the name: an
            // interrupted copy leaves no partial database, and a file another
            // copy of the application made meanwhile is never replaced (it is
            // the one opened).
            report("The database cannot be made in the documents folder " + folder.string() +
                   " (is it writable?): " + error.localizedDescription());
        }
    }
    return path.string();
}

void DBDatabase::stopAllCaching() {
    for (auto& [name, table] : tables_) table->tableCache().stopCaching();
}
