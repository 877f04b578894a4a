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
// Where the database cannot name the account (no row: a database made
// before it was kept, or a fresh one; or "unknown"), nothing is guessed
// from the settings: no record holding a number reads as "none", anything
// else as "unknown", which a launch writes down (settle). The first sync
// under a login then judges the records by what that account holds (judge,
// with the lists sync/Network fetches for it): a record whose number the
// account holds as the same record is its own and keeps its number; one
// whose number it does not hold, or holds as another record, is unlinked,
// to go to the account as new. Whose numbers they are is told by the tasks
// and notebook pages: one is held as the same record when the account's
// record of that number was made at the same second as the device's (the
// time of making the service gives, which no later edit on any device
// changes, and which the device keeps from each fetch) or has its title
// (a record the device made and sent keeps its own time of making, a few
// seconds before the service's, until a fetch brings the service's). One
// whose number the account holds as another record (another time of making
// and another title) is not its own: it goes to it as new. Where at least
// one is held as the same record and none as another, the numbers are the
// account's: every record whose number it holds is its own (a number names
// one record of an account: one edited on another device since, title and
// all, is still the same), the others go to it as new. Where one is held
// as another record, a title alone is in doubt (another account numbering
// its records from 1 may hold records of the same titles at the same
// numbers), and only a task or page the account holds made at the same
// second is its own: the rest go as copies, so that a judgment in doubt
// never deletes or replaces a record of either side. A group's
// list carries no time of making, so a group follows the tasks and pages
// (judged the account's numbers, a group whose number the account holds is
// its own, whatever its name is now), and only where no task or page holds
// a number, the name tells (its own when the account's group of that
// number has its name). The queued deletions, the adds on their way and
// the purged tasks remembered name numbers too, of records the device can
// no longer compare: they stay only where the numbers were judged the
// account's and a task or page made at the same second shows it (titles
// alone may be another account's), and are forgotten otherwise (a deleted
// task comes back, the safe side). The row then names the
// login's account, in the same transaction as the unlinking.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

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
    // The row, or the reading of a database without it (above: none or an
    // account not known, whatever login the settings name). A row of no
    // account while a record holds a number (written past this note: a file
    // copied back, a hand's SQL) reads as an account not known.
    static AccountLink current(DBDatabase& db);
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
    // account as additions. Numbers of an account not known are left to the
    // judgment of the first sync; records of no account become the login's. False, with `reason`, when that could not be
    // done (the syncs then refuse to run: see Network::getKey); nothing
    // changed.
    static bool settle(const std::string& loginUserid, const std::string& loginEmail, platform::Error& reason);
    // Whether a record holds a number or a deletion is queued.
    static bool anyNumbers(DBDatabase& db);

    // What an account holds of a number, as its lists show it: what tells
    // its record from another of that number (a task's or a page's time of
    // making on the service, in decimal; a group's name) and, for a task or
    // a page, its title.
    struct Held {
        std::string mark;
        std::string title;
        Held() = default;
        Held(std::string mark, std::string title = {}) : mark(std::move(mark)), title(std::move(title)) {}
        Held(const char* mark) : mark(mark) {}
    };
    // By kind (QueuedDelete's kinds), each number the account holds.
    using Holding = std::map<std::int32_t, std::unordered_map<std::uint32_t, Held>>;
    struct Judged {
        bool accounts = false;     // the tasks and pages were judged the account's numbers
        bool remembered = false;   // the queued deletions, adds on their way and purged tasks were kept
        int kept = 0;            // records that keep their numbers
        int unlinked = 0;        // records unlinked, to go to the account as new
    };
    // The judgment above, for records of an account not known and the
    // login `userid` whose account holds `held`: in one immediate
    // transaction the records not its own are unlinked (and the queued
    // deletions, adds on their way and purged tasks forgotten, unless they
    // are kept: `remembered`) and the row names the login's account.
    // Nothing to judge when the row names an account by then (another copy
    // judged meanwhile). False, with `reason`, when it was not done, and
    // then nothing was.
    static bool judge(const Holding& held, const std::string& userid, const std::string& email, Judged& judged,
                      platform::Error& reason);
};
