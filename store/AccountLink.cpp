#include "store/AccountLink.hpp"

#include <sqlite3.h>

#include <map>
#include <mutex>
#include <unordered_set>
#include <utility>
#include <vector>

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

// Inside the caller's transaction: the row as `to`, at the next
// generation (read inside the transaction: no other copy moves it on meanwhile).
bool writeRow(DBDatabase& db, const AccountLink& to, platform::Error& reason) {
    const std::int64_t next = AccountLink::storedGeneration(db).value_or(0) + 1;
    DBDatabase::Statement statement = db.prepareStatement("REPLACE INTO prefs(pk,val1,val2) VALUES(?,?,?)", &reason);
    if (!statement) return false;
    const std::string text = storedText(to);
    sqlite3_bind_int(statement.get(), 1, AccountLink::kKey);
    sqlite3_bind_int64(statement.get(), 2, next);
    sqlite3_bind_text(statement.get(), 3, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (db.stepWrite(statement.get()) == SQLITE_DONE) return true;
    reason = platform::Error(PZPlinkoraErrorDomain, PZErrorStatementFailed,
                             "The account of the records could not be written: " + db.writeFailure());
    return false;
}

// The tables of the records that hold numbers, with the column that tells
// one record from another of the same number on the service (see judge).
struct NumberedTable {
    std::int32_t kind;
    const char* table;
    const char* mark;
    const char* title;   // a time of making's record: its title (a group's mark is its name)
    bool stamped() const { return title != nullptr; }
};
constexpr NumberedTable kNumberedTables[] = {
    {QueuedDelete::kTask, "tasks", "date_added", "title"}, {QueuedDelete::kNotebook, "notebook", "dateadd", "name"},
    {QueuedDelete::kFolder, "folders", "name", nullptr},   {QueuedDelete::kContext, "contexts", "name", nullptr},
    {QueuedDelete::kGoal, "goals", "name", nullptr},       {QueuedDelete::kLocation, "locations", "name", nullptr},
};

struct NumberedRecord {
    std::uint32_t number;
    AccountLink::Held held;   // as the device holds it
};

// Each numbered record of the table; false when it could not be read.
bool readMarks(DBDatabase& db, const NumberedTable& numbered, std::vector<NumberedRecord>& marks,
               platform::Error& reason) {
    if (!db.tableWithName(numbered.table)) return true;
    std::string sql = std::string("SELECT pzid,") + numbered.mark + "," + (numbered.title ? numbered.title : "''") +
                      " FROM " + numbered.table + " WHERE pzid!=0";
    // A task handed to another user keeps its number whatever the account (as at any unlink).
    if (numbered.kind == QueuedDelete::kTask) sql += " AND assignedUserID=0";
    DBDatabase::Statement statement = db.prepareStatement(sql, &reason);
    if (!statement) return false;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(statement.get())) == SQLITE_ROW) {
        const auto column = [&](int i) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), i));
            return std::string(text ? text : "");
        };
        marks.push_back({static_cast<std::uint32_t>(sqlite3_column_int64(statement.get(), 0)), {column(1), column(2)}});
    }
    if (step == SQLITE_DONE) return true;
    reason = platform::Error(PZPlinkoraErrorDomain, PZErrorStatementFailed,
                             "The records could not be read: " + std::string(sqlite3_errmsg(db.sqliteDB())));
    return false;
}

bool clearNumbers(std::int32_t kind, const std::unordered_set<std::uint32_t>& pzids) {
    switch (kind) {
        case QueuedDelete::kTask: return Task::clearPZIDsOf(pzids);
        case QueuedDelete::kNotebook: return Notebook::clearPZIDsOf(pzids);
        case QueuedDelete::kFolder: return Folder::clearPZIDsOf(pzids);
        case QueuedDelete::kContext: return Context::clearPZIDsOf(pzids);
        case QueuedDelete::kGoal: return Goal::clearPZIDsOf(pzids);
        case QueuedDelete::kLocation: return Location::clearPZIDsOf(pzids);
        default: return true;
    }
}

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

AccountLink AccountLink::current(DBDatabase& db) {
    if (auto link = stored(db)) {
        // No account's, yet something holds a number (put there past this
        // note): numbers of an account not known.
        if (link->kind == Kind::None && anyNumbers(db)) link->kind = Kind::Unknown;
        return *link;
    }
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
    if (done) done = writeRow(db, to, reason);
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
    const AccountLink now = current(db);
    // Numbers of an account not known are judged by the first sync under a
    // login, against what that account holds (judge); none is guessed here.
    if (loginUserid.empty() || now.isAccount(loginUserid) || now.kind == Kind::Unknown) {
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

bool AccountLink::judge(const Holding& held, const std::string& userid, const std::string& email, Judged& judged,
                        platform::Error& reason) {
    judged = {};
    DBDatabase& db = DBDatabase::sharedDB();
    DBDatabase::FailureWatch failure;
    DBTransaction transaction(db, DBTransaction::Begin::Immediate);
    bool done = transaction.isOpen();
    // Named by now (another copy judged, a login relinked): nothing to judge here.
    if (done && current(db).kind == Kind::Account) {
        if (transaction.commit()) return true;
        reason = transaction.error();
        return false;
    }

    // Each numbered record: its own, or not (to be unlinked).
    std::map<std::int32_t, std::vector<NumberedRecord>> marks;
    for (const NumberedTable& numbered : kNumberedTables)
        if (done) done = readMarks(db, numbered, marks[numbered.kind], reason);
    auto holds = [&held](std::int32_t kind, std::uint32_t number) -> const Held* {
        const auto ofKind = held.find(kind);
        if (ofKind == held.end()) return nullptr;
        const auto record = ofKind->second.find(number);
        return record == ofKind->second.end() ? nullptr : &record->second;
    };
    // How a task or page stands to the account's record of its number:
    // made at the same second (the same record, whatever was edited since),
    // its title alone (a record this device made and sent, or another
    // account's record of that title), or another record altogether.
    enum class Likeness { Made, Titled, Another };
    const auto likeness = [](const Held& there, const Held& here) {
        if (there.mark == here.mark) return Likeness::Made;
        if (!here.title.empty() && there.title == here.title) return Likeness::Titled;
        return Likeness::Another;
    };
    int stamped = 0, made = 0, titled = 0, another = 0;
    for (const NumberedTable& numbered : kNumberedTables) {
        if (!numbered.stamped()) continue;
        for (const NumberedRecord& record : marks[numbered.kind]) {
            ++stamped;
            if (const Held* there = holds(numbered.kind, record.number)) {
                switch (likeness(*there, record.held)) {
                    case Likeness::Made: ++made; break;
                    case Likeness::Titled: ++titled; break;
                    case Likeness::Another: ++another; break;
                }
            }
        }
    }
    // The numbers are the account's only where nothing it holds says
    // otherwise: one record it holds as another record puts every title
    // alone in doubt (they may be another account's records that bear the
    // same titles at the same numbers), and then only a record made at the
    // same second keeps its number; the rest go to it as a copy.
    judged.accounts = another == 0 && made + titled > 0;
    // The deletions, adds on their way and purged tasks name numbers the
    // device can no longer compare (the records are gone or not yet
    // numbered): they are kept only where a record made at the same second
    // shows the numbers to be the account's, else forgotten (a deleted task
    // comes back, an add may come twice: never a record of the account lost).
    judged.remembered = judged.accounts && made > 0;
    std::map<std::int32_t, std::unordered_set<std::uint32_t>> unlinked;
    for (const NumberedTable& numbered : kNumberedTables) {
        for (const NumberedRecord& record : marks[numbered.kind]) {
            const Held* there = holds(numbered.kind, record.number);
            bool own = false;
            if (there && numbered.stamped()) {
                const Likeness like = likeness(*there, record.held);
                own = like == Likeness::Made || (judged.accounts && like == Likeness::Titled);
            } else if (there) {
                // A group follows the tasks and pages (its own where they are
                // the account's, whatever its name is now); only where no task
                // or page holds a number, its name tells.
                own = judged.accounts || (stamped == 0 && there->mark == record.held.mark);
            }
            if (own) {
                ++judged.kept;
            } else {
                ++judged.unlinked;
                unlinked[numbered.kind].insert(record.number);
            }
        }
    }
    for (const auto& [kind, numbers] : unlinked)
        if (done) done = clearNumbers(kind, numbers);
    if (done && !judged.remembered)
        done = QueuedDelete::destroyAll() && LeftAdd::forgetAll() && PurgedTask::forgetAll();
    if (done) done = writeRow(db, account(userid, email), reason);
    if (done && transaction.commit()) return true;
    if (failure.error()) reason = failure.error();
    else if (!reason) reason = transaction.error();
    judged = {};
    return false;   // rolled back as the transaction ends
}
