#include "store/DBDatabase.hpp"

#include <sqlite3.h>

#include <filesystem>
#include <vector>

#include "app/ErrorLogger.hpp"
#include "platform/CallStack.hpp"
#include "platform/Console.hpp"
#include "platform/Paths.hpp"
#include "store/DBFieldNames.hpp"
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

}  // namespace

void DBDatabase::setCloseHandler(const std::string& name, std::function<void()> handler) {
    CloseHandlers& all = closeHandlers();
    std::lock_guard<std::mutex> guard(all.lock);
    all.handlers[name] = std::move(handler);
}

DBDatabase::~DBDatabase() {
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
    tablesByClass_.clear();
    tables_.clear();
    if (sqliteDB_) sqlite3_close_v2(sqliteDB_);
}

bool DBDatabase::prepareStatement(sqlite3* db, sqlite3_stmt** statement, const std::string& sql,
                                  platform::Error* error) {
    *statement = nullptr;
    if (!db) {
        platform::setError(error, platform::Error(PZPlinkoraErrorDomain, PZErrorStatementFailed, "The database is not open"));
        return false;
    }
    int result = sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), statement, nullptr);
    if (result == SQLITE_OK) return true;
    // The preparing operation and its two callers, one console line each.
    for (const auto& frame : platform::CallStack::capture(0, 3)) platform::Console::writeLine(frame);
    platform::setError(error, platform::Error(PZPlinkoraErrorDomain, PZErrorStatementFailed, sqlite3_errmsg(db)));
    return false;
}

void DBDatabase::initialize() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    StatementGuard master;
    if (!prepareStatement(sqliteDB_, &master.statement, "SELECT name FROM sqlite_master WHERE type='table'")) return;

    SQLiteMath::installSQLiteExtensions(sqliteDB_);

    stopAllCaching();
    tablesByClass_.clear();
    tables_.clear();
    while (sqlite3_step(master.statement) == SQLITE_ROW) {
        const unsigned char* text = sqlite3_column_text(master.statement, 0);
        if (!text) continue;
        std::string tableName(reinterpret_cast<const char*>(text));
        if (tableName == "schema_info" || tableName.rfind("sqlite", 0) == 0) continue;
        StatementGuard info;
        if (!prepareStatement(sqliteDB_, &info.statement, tableInfoSQL(tableName))) continue;
        std::vector<DBColumnRef> columns;
        while (sqlite3_step(info.statement) == SQLITE_ROW) {
            const unsigned char* name = sqlite3_column_text(info.statement, 1);
            const unsigned char* type = sqlite3_column_text(info.statement, 2);
            columns.push_back(DBColumn::DBColumnWithName(name ? reinterpret_cast<const char*>(name) : "",
                                                         type ? reinterpret_cast<const char*>(type) : ""));
        }
        if (columns.empty()) continue;
        auto table = std::make_unique<DBTable>(tableName, this, std::move(columns));
        tablesByClass_[DBFieldNames::sharedDBFieldNames().className(tableName)] = table.get();
        tables_[tableName] = std::move(table);
    }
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

platform::Array DBDatabase::findBySQL(const std::string& sql) {
    platform::Array rows;
    if (sql.empty()) return rows;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    StatementGuard statement;
    if (!prepareStatement(sqliteDB_, &statement.statement, sql)) return rows;
    int columnCount = sqlite3_column_count(statement.statement);
    while (sqlite3_step(statement.statement) == SQLITE_ROW) {
        platform::Dictionary row;
        for (int i = 0; i < columnCount; ++i) {
            const unsigned char* text = sqlite3_column_text(statement.statement, i);
            if (!text) continue;
            const char* name = sqlite3_column_name(statement.statement, i);
            row[name ? name : ""] = platform::Value(std::string(
                reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_column_bytes(statement.statement, i))));
        }
        rows.emplace_back(std::move(row));
    }
    return rows;
}

void DBDatabase::executeSQL(const std::string& sql) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    StatementGuard statement;
    if (!prepareStatement(sqliteDB_, &statement.statement, sql)) return;
    sqlResultCode_ = sqlite3_step(statement.statement);
}

bool DBDatabase::columnExistsInTable(const std::string& column, const std::string& table) {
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
    if (!std::filesystem::exists(path, ec)) {
        std::string templatePath = platform::Paths::pathForResource("plinkora", "sql");
        std::error_code copyError;
        if (templatePath.empty()) {
            ErrorLogger::sharedErrorLogger().log("The database template plinkora.sql is missing from the bundle");
        } else {
            std::filesystem::create_directories(folder, copyError);
            std::filesystem::copy_file(templatePath, path, copyError);
            if (copyError) {
                ErrorLogger::sharedErrorLogger().log("Copying the database template to " + path.string() +
                                                     " failed: " + copyError.message());
            }
        }
    }
    return path.string();
}

void DBDatabase::stopAllCaching() {
    for (auto& [name, table] : tables_) table->tableCache().stopCaching();
}
