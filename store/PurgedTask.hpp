#pragma once
// Tasks the purge of completed tasks deleted from this device. The purge
// deletes on the device only: the service keeps them. A fetch may list such
// a task again (it asks for what changed since a stamp that can lie before
// the device's own last changes); unless the task changed on the service
// after the purge, it is not made again. Each purged task that had a server
// id is kept on disk in the `prefs` table of internal values, one row each,
// keyed by its server id in a range of keys of its own (2^48 + server id:
// above the schema version's row 1000 and the rows of store/LeftAdd, which
// lie below 2^35), with its fields as a fetch of it reads them back (a text
// made by the purge's caller: sync/TaskFieldsAsRead). It is kept until a
// fetch brings the task changed (then made as the service has it), the
// service lists it as deleted, or the account's data is forgotten
// (unlinking, another account); a purge of all data removes the rows with
// every other row of `prefs`.
//
// Rows: pk = 2^48 + server id, val1 = 0, val2 = the fields' text.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

struct PurgedTask {
    std::uint32_t serverID = 0;
    std::string fields;   // as a fetch of it reads them back

    // Keeps them (replacing one kept for the same server id); false when
    // one could not be written (logged). Run it inside the purge's
    // transaction, so that the purge and its memory are kept together.
    static bool remember(const std::vector<PurgedTask>& purged);
    // The fields kept for those of these server ids that were purged, by
    // server id, asked in statements of many ids; none when they could not
    // be read (logged).
    static std::optional<std::unordered_map<std::uint32_t, std::string>> fieldsOf(
        const std::vector<std::uint32_t>& serverIDs);
    // Forgets these; false when the rows could not be removed (logged).
    static bool forget(const std::vector<std::uint32_t>& serverIDs);
    // Forgets every one (the account's records are unlinked).
    static bool forgetAll();

    // The `prefs` key of a purged task's row.
    static std::int64_t key(std::uint32_t serverID);
};
