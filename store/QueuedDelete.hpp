#pragma once
// One pending deletion on the service: a record the service knows was
// deleted on the device; its service id and kind wait here until the
// synchronisation has told the service. Table `queuedDeletes` (registered
// under the name `queued_deletes`), key column `id`.

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

#include "store/DBModelObject.hpp"

class SyncableObject;

class QueuedDelete : public DBRecord<QueuedDelete, DBModelObject> {
public:
    // The kinds of deleted records.
    enum Kind : std::int32_t { kTask = 0, kFolder = 1, kContext = 2, kGoal = 3, kNotebook = 4, kLocation = 5 };

    static const RecordClass& recordClass();

    // The kind of a record by its exact class, or -1 for a class that is not queued.
    static std::int32_t kindOfObject(const DBModelObject& record);

    // Queues the record's service id under its kind and saves the entry
    // (records of other classes are not queued).
    static void queueObjectForDelete(const SyncableObject& record);
    // Queues a service id under a kind; whether the entry was saved.
    static bool queueServerIDForDelete(std::int32_t kind, std::uint32_t serverID);
    // The queued deletions of a kind.
    static std::vector<std::shared_ptr<QueuedDelete>> findQueuedDeletesWithType(std::int32_t type);
    // The first deletion queued for that service id and kind, or null.
    static std::shared_ptr<QueuedDelete> findQueuedDeleteForPrimaryKey(std::int32_t pk, std::int32_t type);
    // The service ids queued for deletion under a kind, read in one statement.
    static std::unordered_set<std::int32_t> serverIDsQueuedWithType(std::int32_t type);

    std::int32_t type() const {
        loadIfNeeded();
        return type_;
    }
    void setType(std::int32_t type) { setColumnField(type_, type, "type"); }
    // The deleted record's service id (its pzid), not a local key.
    std::int32_t pk() const {
        loadIfNeeded();
        return pk_;
    }
    void setPk(std::int32_t pk) { setColumnField(pk_, pk, "pk"); }

private:
    std::int32_t type_ = 0;
    std::int32_t pk_ = 0;
};
