#pragma once
// Which account of the service the numbers of the device's records belong
// to (their `pzid`s, the queued deletions, the adds on their way and the
// purged tasks remembered), kept in the database beside them so that the two
// never part: every step that unlinks the records, or ties them to another
// account, writes it in the same transaction as the records (relink). The
// settings file says who is logged in; this says whose numbers the records
// hold. A launch, a login and the sync's write-back of an answer judge "the
// records' account" by this, never by an e-mail a failed login left in the
// settings.
//
// Each change moves its generation on. A record read for sending keeps the
// generation it was read under (DBTable::readForSending); the service's
// answer is written back only while the database is still at that
// generation, checked in the statement (or the transaction) that writes it.
// So an answer that comes after an unlink or a change of account stores
// nothing of the old account.
//
// Row: `prefs` key 1001 (the schema version's is 1000); val1 = the
// generation; val2 = "none" (no record holds a number), "unknown" (numbers
// of an account this device cannot name) or "account", a line end, the
// service's user id, a line end, the e-mail it was logged in with.
//
// A database without the row (made before it was kept, or a fresh one) is
// read as: the logged-in account's when the settings name a login (its
// numbers came from that account as far as anything can tell); else "none"
// when no record holds a number and no deletion is queued; else "unknown",
// so that any login counts as another account and unlinks them first
// (duplicates at worst, never another account's records replaced). A launch
// writes that reading down (settle).

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Error.hpp"

class DBDatabase;

struct AccountLink {
    enum class Kind { None, Unknown, Account };
    Kind kind = Kind::None;
    std::string userid;   // Account: the service's user id
    std::string email;    // Account: the e-mail of the login
    std::int64_t generation = 0;

    static constexpr int kKey = 1001;

    static AccountLink none() { return {}; }
    static AccountLink account(std::string userid, std::string email) {
        return {Kind::Account, std::move(userid), std::move(email), 0};
    }
    // The records' numbers are those of the account with this user id.
    bool isAccount(const std::string& loginUserid) const {
        return kind == Kind::Account && !loginUserid.empty() && userid == loginUserid;
    }
    bool sameAs(const AccountLink& other) const {
        return kind == other.kind && userid == other.userid && email == other.email;
    }

    // The row as stored; none when the database has no such row. False in
    // `readable` (when given) when it could not be read (logged).
    static std::optional<AccountLink> stored(DBDatabase& db, bool* readable = nullptr);
    // The row, or the reading of a database without it (above), for the
    // login the settings name now (`loginUserid` empty: none). A row of no
    // account while a record holds a number (written past this note: a file
    // copied back, a hand's SQL) reads as an account not known.
    static AccountLink current(DBDatabase& db, const std::string& loginUserid, const std::string& loginEmail);
    // The generation as stored; none without the row.
    static std::optional<std::int64_t> storedGeneration(DBDatabase& db);
    // The SQL expression of the stored generation (NULL without the row).
    static const char* generationSQL();

    // One immediate transaction: when `unlink`, every record's number goes
    // (the records dirty, so they go to the next account as additions) and so
    // do the queued deletions, the adds on their way and the purged tasks
    // remembered, which name the old account's records; the row becomes
    // `to` at the next generation. Whole or not at all: false, with
    // `reason`, when it was not done, and then nothing was.
    static bool relink(const AccountLink& to, bool unlink, platform::Error& reason);
    // At a launch, before any sync: the row written where the database has
    // none (the reading above), and records whose numbers are another
    // account's than the login the settings name (a change of account ended
    // between its settings and its records) unlinked, to go to that login's
    // account as additions. False, with `reason`, when that could not be
    // done (the syncs then refuse to run: see Network::getKey); nothing
    // changed.
    static bool settle(const std::string& loginUserid, const std::string& loginEmail, platform::Error& reason);
    // Whether a record holds a number or a deletion is queued.
    static bool anyNumbers(DBDatabase& db);
};
