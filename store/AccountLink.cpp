#include "store/AccountLink.hpp"

#include <sqlite3.h>

#include <mutex>

#include "shell/ErrorLogger.hpp"
#include "store/Context.hpp"
#include "store/DBDatabase.hpp"
#include "store/DBTransaction.hpp"
#include "store/Folder.hpp"
#include "store/Goal.hpp"
#include "store/LeftAdd.hpp"
#include "store/Location.hpp"
#include "store/Notebook.hpp"
#include "store/PZErrors.hpp"
#include "store/PurgedTask.hpp"
#include "store/QueuedDelete.hpp"
#include "store/Task.hpp"

namespace {

constexpr const char* kNone = "none";
constexpr const char* kUnknown = "unknown";
constexpr const char* kAccount = "account";

std::string storedText(const AccountLink& link) {
    switch (link.kind) {
        case AccountLink::Kind::None: return kNone;
        case AccountLink::Kind::Unknown: return kUnknown;
        case AccountLink::Kind::Account: return std::string(kAccount) + "\n" + link.userid + "\n" + link.email;
    }
    return kUnknown;
}

// A text this file does not write reads as numbers of an account not known:
// the safe reading (a login then unlinks them first).
AccountLink readText(const std::string& text) {
    AccountLink link;
    if (text == kNone) return link;
    link.kind = AccountLink::Kind::Unknown;
    const std::string prefix = std::string(kAccount) + "\n";
    if (text.rfind(prefix, 0) != 0) return link;
    const std::size_t end = text.find('\n', prefix.size());
    if (end == std::string::npos || end == prefix.size()) return link;
    link.kind = AccountLink::Kind::Account;
    link.userid = text.substr(prefix.size(), end - prefix.size());
    link.email = text.substr(end + 1);
    return link;
}

bool hasPrefs(DBDatabase& db) { return db.tableWithName("prefs") != nullptr; }

}  // namespace

const char* AccountLink::generationSQL() { return "(SELECT val1 FROM prefs WHERE pk=1001)"; }

std::optional<AccountLink> AccountLink::stored(DBDatabase& db, bool* readable) {
    if (readable) *readable = true;
    if (!hasPrefs(db)) return std::nullopt;
    platform::Error error;
    std::lock_guard<std::recursive_mutex> guard(db.lock());
    DBDatabase::Statement statement = db.prepareStatement("SELECT val1,val2 FROM prefs WHERE pk=?", &error);
    if (!statement) {
        if (readable) *readable = false;
        ErrorLogger::sharedErrorLogger().LogNSError(&error);
        return std::nullopt;
    }
    sqlite3_bind_int(statement.get(), 1, kKey);
    const int step = sqlite3_step(statement.get());
    if (step == SQLITE_DONE) return std::nullopt;
    if (step != SQLITE_ROW) {
        if (readable) *readable = false;
        ErrorLogger::sharedErrorLogger().log("The account of the records could not be read: " +
                                             std::string(sqlite3_errmsg(db.sqliteDB())));
        return std::nullopt;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 1));
    AccountLink link = readText(text ? text : "");
    link.generation = sqlite3_column_int64(statement.get(), 0);
    return link;
}

std::optional<std::int64_t> AccountLink::storedGeneration(DBDatabase& db) {
    auto link = stored(db);
    if (!link) return std::nullopt;
    return link->generation;
}

bool AccountLink::anyNumbers(DBDatabase& db) {
    static const char* const kTables[] = {"tasks", "folders", "contexts", "goals", "locations", "notebook"};
    std::string sql = "SELECT 0";
    for (const char* table : kTables)
        if (db.tableWithName(table)) sql += std::string(" OR EXISTS(SELECT 1 FROM ") + table + " WHERE pzid!=0)";
    // (The queued deletions are registered as queued_deletes.)
    if (db.tableWithName("queued_deletes")) sql += " OR EXISTS(SELECT 1 FROM queuedDeletes)";
    platform::Error error;
    std::lock_guard<std::recursive_mutex> guard(db.lock());
    DBDatabase::Statement statement = db.prepareStatement(sql, &error);
    // Not readable: taken as numbers (the safe reading).
    if (!statement) return true;
    return sqlite3_step(statement.get()) != SQLITE_ROW || sqlite3_column_int(statement.get(), 0) != 0;
}

AccountLink AccountLink::current(DBDatabase& db, const std::string& loginUserid, const std::string& loginEmail) {
    if (auto link = stored(db)) {
        // No account's, yet something holds a number (put there past this
        // note): numbers of an account not known.
        if (link->kind == Kind::None && anyNumbers(db)) link->kind = Kind::Unknown;
        return *link;
    }
    if (!loginUserid.empty()) return account(loginUserid, loginEmail);
    AccountLink link;
    if (anyNumbers(db)) link.kind = Kind::Unknown;
    return link;
}

bool AccountLink::relink(const AccountLink& to, bool unlink, platform::Error& reason) {
    DBDatabase& db = DBDatabase::sharedDB();
    DBDatabase::FailureWatch failure;
    DBTransaction transaction(db, DBTransaction::Begin::Immediate);
    bool done = transaction.isOpen();
    if (done && unlink)
        done = Task::clearAllPZIDs() && Context::clearAllPZIDs() && Folder::clearAllPZIDs() && Goal::clearAllPZIDs() &&
               Location::clearAllPZIDs() && Notebook::clearAllPZIDs() && QueuedDelete::destroyAll() &&
               LeftAdd::forgetAll() && PurgedTask::forgetAll();
    if (done) {
        // Read inside the transaction: no other copy moves it on meanwhile.
        const std::int64_t next = storedGeneration(db).value_or(0) + 1;
        DBDatabase::Statement statement =
            db.prepareStatement("REPLACE INTO prefs(pk,val1,val2) VALUES(?,?,?)", &reason);
        done = static_cast<bool>(statement);
        if (done) {
            const std::string text = storedText(to);
            sqlite3_bind_int(statement.get(), 1, kKey);
            sqlite3_bind_int64(statement.get(), 2, next);
            sqlite3_bind_text(statement.get(), 3, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            done = db.stepWrite(statement.get()) == SQLITE_DONE;
            if (!done)
                reason = platform::Error(PZPlinkoraErrorDomain, PZErrorStatementFailed,
                                         "The account of the records could not be written: " + db.writeFailure());
        }
    }
    if (done && transaction.commit()) return true;
    if (failure.error()) reason = failure.error();
    else if (!reason) reason = transaction.error();
    return false;   // rolled back as the transaction ends
}

bool AccountLink::settle(const std::string& loginUserid, const std::string& loginEmail, platform::Error& reason) {
    DBDatabase& db = DBDatabase::sharedDB();
    bool readable = true;
    const std::optional<AccountLink> link = stored(db, &readable);
    if (!readable) {
        reason = platform::Error(PZPlinkoraErrorDomain, PZErrorStatementFailed,
                                 "The account of the records could not be read.");
        return false;
    }
    const AccountLink now = current(db, loginUserid, loginEmail);
    if (loginUserid.empty() || now.isAccount(loginUserid)) {
        // Written down as read (a database without the row), else nothing to do.
        return link || relink(now, false, reason);
    }
    // Logged in to another account than the records': they go to it as
    // additions (with none, there is nothing to unlink).
    const bool unlink = now.kind != Kind::None;
    if (unlink)
        ErrorLogger::sharedErrorLogger().log(
            "The records held the numbers of another account than the login's; they are unlinked and go to the "
            "login's account as additions.");
    return relink(account(loginUserid, loginEmail), unlink, reason);
}
