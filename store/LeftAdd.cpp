/*
 * Keeps a note in the prefs table of each add that has been sent for a local record and not yet
 * settled, so that it is not sent twice. claim writes the note, with this process's sender token,
 * in the transaction that checks the record is still free. markLeft then takes the sender out of a
 * note whose answer did not come, and the forget methods remove notes. Notes are found by a key
 * made of kind and row id, so a whole kind is one unbroken key range.
 */
#include "store/LeftAdd.hpp"

#include <sqlite3.h>

#include <charconv>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/ProcessIdentity.hpp"
#include "platform/ProcessToken.hpp"
#include "shell/ErrorLogger.hpp"
#include "store/DBDatabase.hpp"
#include "store/DBTable.hpp"
#include "store/DBTransaction.hpp"
#include "store/QueuedDelete.hpp"
#include "store/SyncableObject.hpp"

namespace {

// Each kind owns 2^32 consecutive keys, one for every possible 32-bit row id.
constexpr std::int64_t kKindStep = std::int64_t{1} << 32;

// The keys of a kind's rows: from the first to the last row id.
std::int64_t firstKey(std::int32_t kind) { return LeftAdd::key(kind, 0); }
// The next key after this one is firstKey of the following kind, so the ranges of two kinds never
// overlap.
std::int64_t lastKey(std::int32_t kind) { return LeftAdd::key(kind, 0xFFFFFFFFu); }

// Where the senders' tokens are held: beside the database file, so that
// every copy of the application on that file sees them, whatever its
// process ids (another container) and with or without /proc.
std::string sendersFolder(const DBDatabase& db) {
    // A database without a path has no folder beside it, and the empty result is passed on as it
    // is.
    if (db.dbPath().empty()) return {};
    return (std::filesystem::path(db.dbPath()).parent_path() / "Senders").string();
}

// The row's text; `withSender` false: as left (no sender).
std::string storedText(const LeftAdd& add, bool withSender = true) {
    // The title is preceded by its length in bytes, so it may itself contain colons or line
    // breaks. The title "Buy milk", the sent text "abc" and the sender "s1" give "@s1", a line
    // break and then "8:Buy milkabc".
    std::string text = std::to_string(add.title.size()) + ":" + add.title + add.sent;
    if (withSender && !add.sender.empty()) text = "@" + add.sender + "\n" + text;
    return text;
}

// A row read back; false when its text is not one this file writes.
bool readRow(std::int64_t key, std::int64_t sentAt, std::string text, LeftAdd& add) {
    add.sender.clear();
    // A note without a sender starts with the digits of the length, so a leading @ can only mean a
    // sender line.
    if (!text.empty() && text[0] == '@') {
        const std::size_t end = text.find('\n');
        if (end == std::string::npos) return false;
        add.sender = text.substr(1, end - 1);
        text.erase(0, end + 1);
    }
    const std::size_t colon = text.find(':');
    std::size_t length = 0;
    // The number must reach exactly to the first colon, and the length may not exceed what follows
    // it. Subtracting from the text's size keeps a huge stored length from overflowing the
    // comparison.
    if (colon == std::string::npos ||
        std::from_chars(text.data(), text.data() + colon, length).ptr != text.data() + colon ||
        length > text.size() - colon - 1)
        return false;
    // Undoes key(): 4294967301 divided by 2^32 is 1, which gives kind 0, and the remainder is row
    // id 5.
    add.kind = static_cast<std::int32_t>(key / kKindStep) - 1;
    add.rowid = static_cast<std::uint32_t>(key % kKindStep);
    add.sentAt = sentAt;
    add.title = text.substr(colon + 1, length);
    // Whatever follows the counted title is the sent text; it needs no length of its own.
    add.sent = text.substr(colon + 1 + length);
    return true;
}

// Runs one write, its parameters bound by `bind`; false when it failed (logged).
bool write(const char* sql, const std::function<void(sqlite3_stmt*)>& bind) {
    DBDatabase& db = DBDatabase::sharedDB();
    platform::Error error;
    DBDatabase::Statement statement = db.prepareStatement(sql, &error);
    if (!statement) {
        ErrorLogger::sharedErrorLogger().LogNSError(&error);
        return false;
    }
    bind(statement.get());
    // True means that the statement ran, not that it changed a row: a delete or update that
    // matches nothing also succeeds.
    if (db.stepWrite(statement.get()) == SQLITE_DONE) return true;
    ErrorLogger::sharedErrorLogger().log("An add left unanswered could not be written: " + db.writeFailure());
    return false;
}

// Removes the rows whose keys lie from `first` to `last`.
bool removeKeys(std::int64_t first, std::int64_t last) {
    return write("DELETE FROM prefs WHERE pk BETWEEN ? AND ?", [first, last](sqlite3_stmt* statement) {
        sqlite3_bind_int64(statement, 1, first);
        sqlite3_bind_int64(statement, 2, last);
    });
}

}  // namespace

std::int64_t LeftAdd::key(std::int32_t kind, std::uint32_t rowid) {
    // Kind 0 with row id 5 gives 4294967301. The added 1 keeps the keys of kinds from 0 upwards at
    // 2^32 or more, apart from lower keys in the same table. The kind is widened to 64 bits before
    // the sum and the product, which would not fit in 32.
    return (std::int64_t{kind} + 1) * kKindStep + rowid;
}

std::string LeftAdd::thisSender(platform::Error* why) {
    platform::Error error;
    std::string token = platform::ProcessToken::ofThisProcess(sendersFolder(DBDatabase::sharedDB()), &error);
    // Each reason once, until a token is held again.
    static std::mutex lock;
    static std::string said;
    std::lock_guard<std::mutex> guard(lock);
    if (!token.empty()) {
        // Forgetting the last reason lets the same one be logged again if the token is lost later.
        said.clear();
        return token;
    }
    if (error.localizedDescription() != said) {
        said = error.localizedDescription();
        ErrorLogger::sharedErrorLogger().log("New records are not sent: " + said +
                                             " (without it another copy of the application on the same data "
                                             "could not tell that their adds are on their way)");
    }
    // Set only on failure; with a token the caller's error is left untouched.
    if (why) *why = error;
    return token;
}

bool LeftAdd::onItsWayElsewhere() const {
    // A note without a sender was marked as left, so nobody is still sending it.
    if (sender.empty()) return false;
    // An earlier release's sender: "<boot id> <pid> <start time>", asked of /proc.
    if (sender.find(' ') != std::string::npos) return platform::ProcessIdentity::isRunning(sender);
    return platform::ProcessToken::isHeldElsewhere(sendersFolder(DBDatabase::sharedDB()), sender);
}

bool LeftAdd::remember(const LeftAdd& add) {
    const std::string text = storedText(add);
    // REPLACE overwrites a note already stored under the same key, so a caller that must not do
    // that has to look first, as claim does.
    return write("REPLACE INTO prefs(pk,val1,val2) VALUES(?,?,?)", [&](sqlite3_stmt* statement) {
        sqlite3_bind_int64(statement, 1, key(add.kind, add.rowid));
        sqlite3_bind_int64(statement, 2, add.sentAt);
        sqlite3_bind_text(statement, 3, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    });
}

LeftAdd::Claim LeftAdd::claim(LeftAdd& add, SyncableObject& record, platform::Error* why) {
    // The record is tested by its own row id and the note is keyed by the one in add, so the
    // caller must fill in both for the same row. The note is written through the shared database,
    // so the record's table has to belong to it for the transaction to cover the write.
    DBTable* table = record.table();
    if (!table || record.rowid() == 0) return Claim::Failed;
    // Held before the transaction: making the token may look through its folder.
    add.sender = thisSender(why);
    if (add.sender.empty()) return Claim::NoSender;
    // Held with the file's write lock from the reads to the commit: no other
    // copy writes the id or claims the record in between.
    DBTransaction transaction(*table->databaseDB(), DBTransaction::Begin::Immediate);
    if (!transaction.isOpen()) return Claim::Failed;   // logged
    std::optional<std::int64_t> serverID;
    if (!table->storedIntegerOfRow("pzid", record.rowid(), serverID)) return Claim::Failed;   // logged
    if (!serverID || *serverID != 0) return Claim::Held;   // gone, or the service's id is stored
    bool kept = false;
    {
        // The inner block ends the statement before the write and the commit that follow.
        DBDatabase& db = *table->databaseDB();
        platform::Error error;
        DBDatabase::Statement statement = db.prepareStatement("SELECT 1 FROM prefs WHERE pk=?", &error);
        if (!statement) {
            ErrorLogger::sharedErrorLogger().LogNSError(&error);
            return Claim::Failed;
        }
        sqlite3_bind_int64(statement.get(), 1, key(add.kind, add.rowid));
        const int step = sqlite3_step(statement.get());
        if (step != SQLITE_ROW && step != SQLITE_DONE) return Claim::Failed;
        kept = step == SQLITE_ROW;
    }
    // Any note under the key blocks a new claim, one already marked as left included; it has to be
    // forgotten before the record can be claimed again.
    if (kept) return Claim::Held;
    if (!remember(add)) return Claim::Failed;
    platform::Error error;
    if (!transaction.commit(&error)) {
        ErrorLogger::sharedErrorLogger().LogNSError(&error);
        // Without the commit the note does not count, so the caller must not send.
        return Claim::Failed;
    }
    return Claim::Claimed;
}

bool LeftAdd::markLeft(const LeftAdd& add) {
    const std::string claimed = storedText(add);
    const std::string left = storedText(add, false);
    // The old text is part of the condition, so only the very note this claim wrote is changed. If
    // it was forgotten or replaced meanwhile, no row matches and the newer note stays. The add
    // must therefore still hold the sender, title and sent text it was claimed with.
    return write("UPDATE prefs SET val2=? WHERE pk=? AND val2=?", [&](sqlite3_stmt* statement) {
        sqlite3_bind_text(statement, 1, left.data(), static_cast<int>(left.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(statement, 2, key(add.kind, add.rowid));
        sqlite3_bind_text(statement, 3, claimed.data(), static_cast<int>(claimed.size()), SQLITE_TRANSIENT);
    });
}

std::vector<LeftAdd> LeftAdd::ofKind(std::int32_t kind) {
    std::vector<LeftAdd> adds;
    DBDatabase& db = DBDatabase::sharedDB();
    platform::Error error;
    {
        DBDatabase::Statement statement =
            db.prepareStatement("SELECT pk,val1,val2 FROM prefs WHERE pk BETWEEN ? AND ? ORDER BY pk", &error);
        if (statement) {
            sqlite3_bind_int64(statement.get(), 1, firstKey(kind));
            sqlite3_bind_int64(statement.get(), 2, lastKey(kind));
        }
        while (statement && sqlite3_step(statement.get()) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 2));
            // The size is asked for after the text, because fetching the text may convert the
            // value and change its byte count. Using the size keeps text after an embedded zero
            // byte.
            const int size = sqlite3_column_bytes(statement.get(), 2);
            LeftAdd add;
            // A note that cannot be read is passed over here and so is unknown to isKept and
            // forgetLeft. claim still sees it, since it looks at the key alone, and forgetKind
            // still deletes it.
            if (readRow(sqlite3_column_int64(statement.get(), 0), sqlite3_column_int64(statement.get(), 1),
                        text ? std::string(text, static_cast<std::size_t>(size)) : std::string(), add))
                adds.push_back(std::move(add));
        }
    }
    if (error) ErrorLogger::sharedErrorLogger().LogNSError(&error);
    return adds;
}

std::unordered_set<std::uint32_t> LeftAdd::rowidsOfKind(std::int32_t kind) {
    std::unordered_set<std::uint32_t> rowids;
    for (const LeftAdd& add : ofKind(kind)) rowids.insert(add.rowid);
    return rowids;
}

// This reads every note of the kind; for many records, take rowidsOfKind once and test against
// that.
bool LeftAdd::isKept(std::int32_t kind, std::uint32_t rowid) { return rowidsOfKind(kind).count(rowid) != 0; }

void LeftAdd::forget(std::int32_t kind, std::uint32_t rowid) {
    removeKeys(key(kind, rowid), key(kind, rowid));
}

void LeftAdd::forgetLeft(std::int32_t kind) {
    // ofKind returns a finished list, so notes can be deleted while it is walked. Notes whose
    // sender is still at work elsewhere stay, as their answer may yet come.
    for (const LeftAdd& add : ofKind(kind))
        if (!add.onItsWayElsewhere()) forget(kind, add.rowid);
}

void LeftAdd::forgetKind(std::int32_t kind) {
    removeKeys(firstKey(kind), lastKey(kind));
}

bool LeftAdd::forgetAll() {
    // One range covers all kinds from kTask to kLocation, which relies on these two being the
    // lowest and the highest. A kind numbered outside them would need the range widened.
    return removeKeys(firstKey(QueuedDelete::kTask), lastKey(QueuedDelete::kLocation));
}
