/*
 * Stores each deletion as a kind number with a service id and reads the rows back by kind or by
 * both values. Queueing turns a record's class name into its kind, then fills and saves an entry;
 * the lookups go through the record table and answer empty or null when there is no table.
 */
#include "store/QueuedDelete.hpp"

#include <sqlite3.h>

#include <string>

#include "shell/ErrorLogger.hpp"
#include "store/DBDatabase.hpp"
#include "store/DBTable.hpp"
#include "store/SyncableObject.hpp"

const RecordClass& QueuedDelete::recordClass() {
    // Built on the first call and shared from then on; it asks for the base's description first,
    // so the base exists before this class points at it.
    static const RecordClass cls("QueuedDelete", &DBModelObject::recordClass(),
                                 [] { return std::make_shared<QueuedDelete>(); },
                                 {RecordProperty::custom("type", &QueuedDelete::type_, &QueuedDelete::setType),
                                  RecordProperty::custom("pk", &QueuedDelete::pk_, &QueuedDelete::setPk)});
    return cls;
}

// The numbers returned here are what the `type` column holds, so renumbering the kinds would make
// rows already queued mean something else.
std::int32_t QueuedDelete::kindOfObject(const DBModelObject& record) {
    const std::string& name = record.objectClass().name();
    if (name == "Task") return kTask;
    if (name == "Context") return kContext;
    if (name == "Folder") return kFolder;
    if (name == "Goal") return kGoal;
    if (name == "Notebook") return kNotebook;
    if (name == "Location") return kLocation;
    return -1;
}

void QueuedDelete::queueObjectForDelete(const SyncableObject& record) {
    std::int32_t kind = kindOfObject(record);
    if (kind < 0) return;
    queueServerIDForDelete(kind, record.pzid());
}

bool QueuedDelete::queueServerIDForDelete(std::int32_t kind, std::uint32_t serverID) {
    auto entry = objectWithRowID(0);
    if (!entry) return false;
    entry->setType(kind);
    // Ids of 2^31 and above wrap to negative numbers: 4294967295 is kept as -1. A lookup must cast
    // its id the same way to find the row.
    entry->setPk(static_cast<std::int32_t>(serverID));
    return entry->save(nullptr) != 0;
}

std::vector<std::shared_ptr<QueuedDelete>> QueuedDelete::findQueuedDeletesWithType(std::int32_t type) {
    DBTable* table = recordTable();
    if (!table) return {};
    auto records = table->find("type=" + std::to_string(type));
    return records ? cast(*records) : std::vector<std::shared_ptr<QueuedDelete>>{};
}

std::shared_ptr<QueuedDelete> QueuedDelete::findQueuedDeleteForPrimaryKey(std::int32_t pk, std::int32_t type) {
    DBTable* table = recordTable();
    if (!table) return nullptr;
    return std::dynamic_pointer_cast<QueuedDelete>(
        table->findFirst("type=? AND pk=?", "", true, {platform::Value(type), platform::Value(pk)}));
}

std::unordered_set<std::int32_t> QueuedDelete::serverIDsQueuedWithType(std::int32_t type) {
    std::unordered_set<std::int32_t> ids;
    DBTable* table = recordTable();
    if (!table) return ids;
    platform::Error error;
    {
        // Reads the one column without making record objects, and the set folds repeated ids into
        // one. If the statement cannot be prepared, the set stays empty.
        DBDatabase::Statement statement =
            table->databaseDB()->prepareStatement("SELECT pk FROM " + table->name() + " WHERE type=?", &error);
        if (statement) sqlite3_bind_int(statement.get(), 1, type);
        while (statement && sqlite3_step(statement.get()) == SQLITE_ROW)
            ids.insert(static_cast<std::int32_t>(sqlite3_column_int64(statement.get(), 0)));
    }
    if (error) ErrorLogger::sharedErrorLogger().LogNSError(&error);
    return ids;
}

namespace {
// Describes the class while the program starts, so that it can be found by name before other code
// has used it.
const bool queuedDeleteRegistered = (QueuedDelete::recordClass(), true);
}
