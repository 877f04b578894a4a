/*
 * Keeps a text for each purged task as a row of the prefs table, keyed by the task's server id
 * moved into a key range of its own. Rows are written one by one, read and deleted in slices of
 * ids, or deleted together by range. Writes go through the database's stepWrite, so that a commit
 * that starts the write-ahead log carries the file's mark. Failures are logged here and returned
 * as false or nullopt.
 */
#include "store/PurgedTask.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <functional>

#include "shell/ErrorLogger.hpp"
#include "store/DBDatabase.hpp"

namespace {

// Equals 281474976710656, far above row 1000 that holds the schema version; server id 7 becomes
// key 281474976710663. Changing it would orphan the rows already stored.
constexpr std::int64_t kFirstKey = std::int64_t{1} << 48;
// Server ids asked or forgotten in one statement.
constexpr std::size_t kKeysPerStatement = 500;

// "(?,?,...)" for `count` keys.
std::string placeholders(std::size_t count) {
    std::string list = "(";
    for (std::size_t i = 0; i < count; ++i) list += i ? ",?" : "?";
    return list + ")";
}

// Runs `sql` followed by the key list once for every slice of the server
// ids, the slice's keys bound; `step` steps each statement. False at the
// first statement that could not be made or stepped (logged).
bool forEachSlice(const std::string& sql, const std::vector<std::uint32_t>& serverIDs,
                  const std::function<bool(DBDatabase&, sqlite3_stmt*)>& step) {
    DBDatabase& db = DBDatabase::sharedDB();
    // 1200 ids run as slices of 500, 500 and 200, and an empty list runs nothing and succeeds. No
    // transaction is opened here, so slices done before a failure stay done unless the caller
    // holds one.
    for (std::size_t from = 0; from < serverIDs.size(); from += kKeysPerStatement) {
        const std::size_t count = std::min(kKeysPerStatement, serverIDs.size() - from);
        platform::Error error;
        DBDatabase::Statement statement = db.prepareStatement(sql + placeholders(count), &error);
        if (!statement) {
            ErrorLogger::sharedErrorLogger().LogNSError(&error);
            return false;
        }
        for (std::size_t i = 0; i < count; ++i)
            sqlite3_bind_int64(statement.get(), static_cast<int>(i + 1), PurgedTask::key(serverIDs[from + i]));
        if (!step(db, statement.get())) return false;
    }
    return true;
}

bool stepRemoval(DBDatabase& db, sqlite3_stmt* statement) {
    if (db.stepWrite(statement) == SQLITE_DONE) return true;
    ErrorLogger::sharedErrorLogger().log("Purged tasks could not be forgotten: " + db.writeFailure());
    return false;
}

}  // namespace

std::int64_t PurgedTask::key(std::uint32_t serverID) { return kFirstKey + serverID; }

// A task already remembered has its row replaced, so the last of several entries with one id wins.
// Without a transaction of the caller's, rows written before a failure remain.
bool PurgedTask::remember(const std::vector<PurgedTask>& purged) {
    if (purged.empty()) return true;
    DBDatabase& db = DBDatabase::sharedDB();
    platform::Error error;
    DBDatabase::Statement statement = db.prepareStatement("REPLACE INTO prefs(pk,val1,val2) VALUES(?,0,?)", &error);
    if (!statement) {
        ErrorLogger::sharedErrorLogger().LogNSError(&error);
        return false;
    }
    for (const PurgedTask& task : purged) {
        // SQLite refuses new bindings on a statement that has been stepped until it is reset.
        sqlite3_reset(statement.get());
        sqlite3_bind_int64(statement.get(), 1, key(task.serverID));
        // SQLITE_STATIC makes no copy: the text must stay alive and unchanged until the step
        // below, which the caller's vector ensures.
        sqlite3_bind_text(statement.get(), 2, task.fields.data(), static_cast<int>(task.fields.size()), SQLITE_STATIC);
        if (db.stepWrite(statement.get()) != SQLITE_DONE) {
            ErrorLogger::sharedErrorLogger().log("A purged task could not be remembered: " + db.writeFailure());
            return false;
        }
    }
    return true;
}

// Ids with no row are simply absent from the map, while nullopt means a read failed and drops what
// earlier slices found.
std::optional<std::unordered_map<std::uint32_t, std::string>> PurgedTask::fieldsOf(
    const std::vector<std::uint32_t>& serverIDs) {
    std::unordered_map<std::uint32_t, std::string> purged;
    const bool read = forEachSlice("SELECT pk,val2 FROM prefs WHERE pk IN ", serverIDs,
                                   [&purged](DBDatabase&, sqlite3_stmt* statement) {
                                       int step = SQLITE_ROW;
                                       while ((step = sqlite3_step(statement)) == SQLITE_ROW) {
                                           const auto* text =
                                               reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
                                           // Asked after the text, so that it is the length in
                                           // UTF-8 bytes.
                                           const auto size = static_cast<std::size_t>(sqlite3_column_bytes(statement, 1));
                                           // Taking the offset off turns the key back into the
                                           // server id; a NULL text is returned as an empty
                                           // string.
                                           purged[static_cast<std::uint32_t>(sqlite3_column_int64(statement, 0) - kFirstKey)] =
                                               text ? std::string(text, size) : std::string();
                                       }
                                       if (step == SQLITE_DONE) return true;
                                       ErrorLogger::sharedErrorLogger().log(
                                           std::string("Purged tasks could not be read: ") +
                                           sqlite3_errmsg(sqlite3_db_handle(statement)));
                                       return false;
                                   });
    if (!read) return std::nullopt;
    return purged;
}

// Ids that have no row count as forgotten, since a DELETE that matches nothing still ends in
// SQLITE_DONE.
bool PurgedTask::forget(const std::vector<std::uint32_t>& serverIDs) {
    return forEachSlice("DELETE FROM prefs WHERE pk IN ", serverIDs, stepRemoval);
}

bool PurgedTask::forgetAll() {
    platform::Error error;
    DBDatabase& db = DBDatabase::sharedDB();
    DBDatabase::Statement statement = db.prepareStatement("DELETE FROM prefs WHERE pk BETWEEN ? AND ?", &error);
    if (!statement) {
        ErrorLogger::sharedErrorLogger().LogNSError(&error);
        return false;
    }
    // BETWEEN includes both ends, so the range covers every 32-bit server id, 281474976710656 to
    // 281479271677951, and leaves the other prefs rows alone.
    sqlite3_bind_int64(statement.get(), 1, key(0));
    sqlite3_bind_int64(statement.get(), 2, key(UINT32_MAX));
    return stepRemoval(db, statement.get());
}
