#pragma once
// Adds left unanswered: the add of a task or notebook page that went to the
// service and was left without its answer as the application went away.
// The service may have made the record; the device does not know its id.
// Each one is kept on disk in the `prefs` table of internal values, one row
// each, keyed by the record's kind and row id above every other key (the
// schema version's row is 1000), with when it was sent, the title sent and
// the fields sent, until a later fetch of its kind settles it (sync/Network:
// a service record made within minutes of the send that holds every field
// sent becomes the device's record; where none does, the record is added
// again). An earlier release kept the adds of groups (folders, contexts,
// goals, locations) too: a full sync forgets those.
//
// Rows: pk = (kind + 1) * 2^32 + row id, val1 = the sending time (seconds
// since 1970, the device's clock), val2 = the title's length in bytes, ":",
// the title, then the fields sent. A purge of all data removes them with
// every other row of `prefs`.

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

struct LeftAdd {
    std::int32_t kind = 0;       // QueuedDelete::Kind of the record
    std::uint32_t rowid = 0;     // the record's row id on the device
    std::int64_t sentAt = 0;     // whole seconds since 1970 when it was sent
    std::string title;           // the title it was sent with
    std::string sent;            // the fields it was sent with, as text (as the fetch reads them back)

    // Keeps it (replacing one kept for the same record); false when it could
    // not be written (logged).
    static bool remember(const LeftAdd& add);
    // Those kept for a kind, by row id.
    static std::vector<LeftAdd> ofKind(std::int32_t kind);
    // The row ids of the records of a kind with one kept.
    static std::unordered_set<std::uint32_t> rowidsOfKind(std::int32_t kind);
    static bool isKept(std::int32_t kind, std::uint32_t rowid);
    static void forget(std::int32_t kind, std::uint32_t rowid);
    static void forgetKind(std::int32_t kind);
    // Forgets every one kept (their records' account is unlinked); false when
    // the rows could not be removed (logged).
    static bool forgetAll();

    // The `prefs` key of a record's row.
    static std::int64_t key(std::int32_t kind, std::uint32_t rowid);
};
