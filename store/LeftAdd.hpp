#pragma once
// Adds on their way and adds left unanswered: the add of a task or notebook
// page that may be on the service while the device does not know its id.
// Each one is on disk, in the `prefs` table of internal values, from before
// its request goes out (claim) until its answer's id is stored with the
// record (in the same transaction as that id's save), or a fetch of its kind
// settles it (sync/Network: a service record made within minutes of the
// send that holds every field sent becomes the device's record; where none
// does, the record is held back until a fetch that began at least that
// window after the send, by the device's clock, still finds none: only then
// is it added again). One row each, keyed by the record's kind
// and row id above every other key (the schema version's row is 1000), with
// when it was sent, the title sent, the fields sent and, while its request
// waits for the answer, the process that sent it (its sender).
//
// A row with a sender that still runs (another copy of the application on
// the same data folder) is on its way elsewhere: that copy will store the
// answer, so this one never sends the record and never forgets the row,
// though its fetch may settle it. A sender is a token the sending process
// holds for its life in the folder "Senders" beside the database file
// (platform::ProcessToken: a random text and a locked file), so copies see
// each other's adds whatever their process ids: in other containers, in
// other pid namespaces, without /proc. A copy that cannot hold a token
// sends no add. A row without a sender (left: the wait ended without an
// answer, at a quit, the time limit, a lost connection) or with a sender
// that no longer runs (killed, crashed) is left: the record is held back
// until a fetch settles it. An earlier release's sender ("<boot id> <pid>
// <start time>") is asked of /proc (platform::ProcessIdentity): left where
// /proc cannot tell that process runs.
//
// An earlier release kept the adds of groups (folders, contexts, goals,
// locations) too: a full sync forgets those left. A group's add is claimed
// while its request is on its way (so that another copy does not send the
// group meanwhile) and forgotten at its end, however it ends.
//
// Rows: pk = (kind + 1) * 2^32 + row id, val1 = the sending time (seconds
// since 1970, the device's clock), val2 = "@" and the sender's token and a
// line end while it has one, then the title's length in bytes, ":", the
// title, then the fields sent. A purge of all data removes them with every
// other row of `prefs`.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/Error.hpp"

class SyncableObject;

struct LeftAdd {
    std::int32_t kind = 0;       // QueuedDelete::Kind of the record
    std::uint32_t rowid = 0;     // the record's row id on the device
    std::int64_t sentAt = 0;     // whole seconds since 1970 when it was sent
    std::string title;           // the title it was sent with
    std::string sent;            // the fields it was sent with, as text (as the fetch reads them back)
    std::string sender;          // the process waiting for its answer (its token); empty: left

    // Its sender is a process other than this one that still runs.
    bool onItsWayElsewhere() const;
    // This process's token as a sender (held from its first claim to its
    // end, made anew when its file or folder is taken away); empty when it
    // cannot hold one, with the reason in `why` (the folder's path and what
    // to do), logged once until a token is held again.
    static std::string thisSender(platform::Error* why = nullptr);

    // Keeps it (replacing one kept for the same record); false when it could
    // not be written (logged).
    static bool remember(const LeftAdd& add);

    enum class Claim {
        Claimed,   // the row is written with this process as its sender: the add may go out
        Held,      // the record has a service id, is gone, or has a row already: not sent
        Failed,    // could not be written (logged): not sent
        NoSender,  // this process cannot hold a token as a sender (see thisSender): not sent
    };
    // Before the add of `record` goes out: in one immediate transaction on
    // the file, the record's service id read from its row (not from a
    // record: another copy may have written it) and the record's row here;
    // when the id is 0 and there is no row, `add` is written with this
    // process as its sender (set in `add`). NoSender, with the reason in
    // `why`, when this process cannot hold a token as a sender.
    static Claim claim(LeftAdd& add, SyncableObject& record, platform::Error* why = nullptr);
    // The claim's wait ended without an answer: the row stays, its sender
    // cleared, unless it is no longer this claim's (a fetch settled it).
    static bool markLeft(const LeftAdd& add);

    // Those kept for a kind, by row id.
    static std::vector<LeftAdd> ofKind(std::int32_t kind);
    // The row ids of the records of a kind with one kept.
    static std::unordered_set<std::uint32_t> rowidsOfKind(std::int32_t kind);
    static bool isKept(std::int32_t kind, std::uint32_t rowid);
    static void forget(std::int32_t kind, std::uint32_t rowid);
    // Forgets those of a kind that are left (the rows on their way elsewhere stay).
    static void forgetLeft(std::int32_t kind);
    static void forgetKind(std::int32_t kind);
    // Forgets every one kept (their records' account is unlinked); false when
    // the rows could not be removed (logged).
    static bool forgetAll();

    // The `prefs` key of a record's row.
    static std::int64_t key(std::int32_t kind, std::uint32_t rowid);
};
