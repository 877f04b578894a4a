/*
 * Collects matching names from sqlite_master into the caller's set, where a name already present
 * merges.
 */
#include "store/SchemaNames.hpp"

#include <sqlite3.h>

int readSchemaNames(sqlite3* db, const char* type, std::set<std::string>& names) {
    sqlite3_stmt* statement = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type=?1", -1, &statement, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(statement);
        return rc;
    }
    // SQLITE_STATIC makes SQLite keep the pointer without copying, so type must stay valid until
    // the statement is finalized.
    sqlite3_bind_text(statement, 1, type, -1, SQLITE_STATIC);
    while ((rc = sqlite3_step(statement)) == SQLITE_ROW)
        if (const unsigned char* name = sqlite3_column_text(statement, 0))
            names.emplace(reinterpret_cast<const char*>(name));
    sqlite3_finalize(statement);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}
