#include "store/SyncableObject.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <mutex>

#include "shell/ErrorLogger.hpp"
#include "store/DBDatabase.hpp"
#include "store/DBTable.hpp"
#include "store/DBTransaction.hpp"
#include "store/QueuedDelete.hpp"

const RecordClass& SyncableObject::recordClass() {
    static const RecordClass cls("SyncableObject", &DBModelObject::recordClass(), nullptr,
                                 {RecordProperty::custom("pzid", &SyncableObject::pzid_, &SyncableObject::setPzid),
                                  RecordProperty::custom("dirty", &SyncableObject::dirty_, &SyncableObject::setDirty),
                                  RecordProperty::custom("assignedUserID", &SyncableObject::assignedUserID_,
                                                         &SyncableObject::setAssignedUserID)});
    return cls;
}

SyncableObject::SyncableObject(const SyncableObject& other)
    : DBModelObject(other), pzid_(other.pzid_), dirty_(other.dirty_) {}

// --- class level ------------------------------------------------------------------

std::shared_ptr<DBModelObject> SyncableObject::emptyObject(const RecordClass& cls) {
    return DBModelObject::objectWithRowID(cls, 0);
}

std::shared_ptr<DBModelObject> SyncableObject::findObjectWithPZID(const RecordClass& cls, std::uint32_t pzid) {
    if (pzid == 0) return nullptr;
    DBTable* table = tableForClass(cls);
    // Service ids are unsigned: bound as such, so ids past 2^31 are found too.
    return table ? table->findFirst("pzid=?", "", true, {platform::Value(static_cast<std::int64_t>(pzid))}) : nullptr;
}

std::unordered_map<std::uint32_t, std::uint32_t> SyncableObject::rowidsByPZID(const RecordClass& cls) {
    std::unordered_map<std::uint32_t, std::uint32_t> rowids;
    DBTable* table = tableForClass(cls);
    if (!table) return rowids;
    const std::string& key = table->primaryKeyColumnName();
    platform::Error error;
    {
        DBDatabase::Statement statement = table->databaseDB()->prepareStatement(
            "SELECT pzid," + key + " FROM " + table->name() + " WHERE pzid!=0 ORDER BY " + key, &error);
        while (statement && sqlite3_step(statement.get()) == SQLITE_ROW) {
            rowids.emplace(static_cast<std::uint32_t>(sqlite3_column_int64(statement.get(), 0)),
                           static_cast<std::uint32_t>(sqlite3_column_int64(statement.get(), 1)));
        }
    }
    if (error) ErrorLogger::sharedErrorLogger().LogNSError(&error);
    return rowids;
}

std::optional<std::unordered_set<std::uint32_t>> SyncableObject::storedPZIDs(const RecordClass& cls,
                                                                            const std::vector<std::uint32_t>& pzids) {
    std::unordered_set<std::uint32_t> stored;
    DBTable* table = tableForClass(cls);
    if (!table || !table->databaseDB()) return std::nullopt;
    platform::Error error;
    std::lock_guard<std::recursive_mutex> guard(table->databaseDB()->lock());
    for (std::size_t from = 0; from < pzids.size() && !error; from += kPZIDsAsked) {
        const std::size_t count = std::min(kPZIDsAsked, pzids.size() - from);
        std::string sql = "SELECT pzid FROM " + table->name() + " WHERE pzid IN (";
        for (std::size_t i = 0; i < count; ++i) sql += i ? ",?" : "?";
        sql += ")";
        DBDatabase::Statement statement = table->databaseDB()->prepareStatement(sql, &error);
        if (!statement) break;
        for (std::size_t i = 0; i < count; ++i)
            sqlite3_bind_int64(statement.get(), static_cast<int>(i + 1), pzids[from + i]);
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(statement.get())) == SQLITE_ROW)
            stored.insert(static_cast<std::uint32_t>(sqlite3_column_int64(statement.get(), 0)));
        if (step != SQLITE_DONE) {
            ErrorLogger::sharedErrorLogger().log("Reading stored service ids of " + table->name() + " failed.");
            return std::nullopt;
        }
    }
    if (error) {
        ErrorLogger::sharedErrorLogger().LogNSError(&error);
        return std::nullopt;
    }
    return stored;
}

bool SyncableObject::clearAllPZIDs(const RecordClass& cls) {
    DBTable* table = tableForClass(cls);
    auto records = table ? table->findEvery() : std::nullopt;
    if (!records) return false;
    for (const auto& record : *records) {
        auto* syncable = dynamic_cast<SyncableObject*>(record.get());
        if (syncable && !resetRecord(*syncable, [syncable] { syncable->setPzid(0); }, [syncable] { syncable->save(nullptr); }))
            return false;
    }
    return true;
}

bool SyncableObject::clearPZIDsOf(const RecordClass& cls, const std::unordered_set<std::uint32_t>& pzids) {
    if (pzids.empty()) return true;
    DBTable* table = tableForClass(cls);
    auto records = table ? table->find("pzid!=0", "", true) : std::nullopt;
    if (!records) return false;
    for (const auto& record : *records) {
        auto* syncable = dynamic_cast<SyncableObject*>(record.get());
        if (!syncable || pzids.count(syncable->pzid()) == 0) continue;
        if (!resetRecord(*syncable, [syncable] { syncable->setPzid(0); }, [syncable] { syncable->save(nullptr); }))
            return false;
    }
    return true;
}

bool SyncableObject::setAllSyncedDirty(const RecordClass& cls) {
    DBTable* table = tableForClass(cls);
    auto records = table ? table->find("pzid!=0", "", true) : std::nullopt;
    if (!records) return false;
    for (const auto& record : *records) {
        auto* syncable = dynamic_cast<SyncableObject*>(record.get());
        if (syncable &&
            !resetRecord(*syncable, [syncable] { syncable->setDirty(true); }, [syncable] { syncable->save(nullptr); }))
            return false;
    }
    return true;
}

bool SyncableObject::resetRecord(SyncableObject& record, const std::function<void()>& change,
                                 const std::function<void()>& write) {
    const std::uint32_t pzid = record.pzid();
    const bool dirty = record.dirty();
    change();
    write();
    // A write that failed or was refused keeps its columns marked.
    if (!record.needsSaving()) return true;
    record.setPzid(pzid);
    record.setDirty(dirty);
    return false;
}

const std::set<std::string>& SyncableObject::dirtyPropertySet() {
    static const std::set<std::string> columns{"pzid"};
    return columns;
}

const std::set<std::string>& SyncableObject::watchedPropertySet() {
    static const std::set<std::string> columns{"pzid", "dirty"};
    return columns;
}

// --- saving ---------------------------------------------------------------------------

std::uint32_t SyncableObject::save(platform::Error* error) {
    if (isDestroyed()) return 0;   // deleted: nothing to mark, check or write
    if (hasAnyPropertyInSetChanged(objectDirtyPropertySet()) || rowid() == 0) markDirty();
    bool valid = rowid() != 0 ? validateForUpdate(error) : validateForInsert(error);
    if (!valid) return kSaveRefused;
    return DBModelObject::save(error);
}

void SyncableObject::markDirty() {
    // Written even when this record held it already: a sync may have cleared
    // the row's mark since this record read it.
    dirty_ = true;
    setModifiedForKey("dirty");
}

std::uint32_t SyncableObject::clearDirtyAndSave(platform::Error* error) {
    if (!sentRow_) {
        if (!keepDirty_) setDirty(false);
        return DBModelObject::save(error);
    }
    if (isDestroyed() || !validate()) return 0;
    DBTable* owner = table();
    if (!owner) return 0;
    bool rowGone = false;
    bool accountChanged = false;
    const std::uint32_t result = owner->saveSentRecord(*this, *sentRow_, !keepDirty_, rowGone, accountChanged, error);
    // Deleted here while its add was on its way: the service drops it too.
    if (rowGone && hasPropertyChanged("pzid") && pzid() != 0) queueServerIDForDeletion();
    if (accountChanged) {
        // The answer was the old account's: nothing of it is kept, here
        // either (the record loads its row again on next use).
        clearModified();
        clearIsDetailHydrated();
    }
    return result;
}

bool SyncableObject::accountChangedSinceRead() const {
    DBTable* owner = table();
    return sentRow_ && owner && owner->accountChangedSince(*sentRow_);
}

bool SyncableObject::markReadForSending() {
    keepDirty_ = false;
    DBTable* owner = table();
    sentRow_ = owner ? owner->readForSending(*this) : nullptr;
    return sentRow_ != nullptr;
}

bool SyncableObject::takeServerID(std::uint32_t serverID) {
    // The id first: a deletion made from here on queues it by itself.
    setPzid(serverID);
    if (!isDestroyed()) return true;
    queueServerIDForDeletion();
    return false;
}

void SyncableObject::queueServerIDForDeletion() {
    // Under the database lock, so that no unlink comes between: an id of an
    // account the records no longer belong to is not queued (another
    // account's record of that number would go).
    DBTable* owner = table();
    std::unique_lock<std::recursive_mutex> guard;
    if (owner && owner->databaseDB()) guard = std::unique_lock<std::recursive_mutex>(owner->databaseDB()->lock());
    if (accountChangedSinceRead()) return;
    const std::int32_t kind = QueuedDelete::kindOfObject(*this);
    const auto serverID = static_cast<std::int32_t>(pzid());
    if (kind >= 0 && !QueuedDelete::findQueuedDeleteForPrimaryKey(serverID, kind))
        QueuedDelete::queueServerIDForDelete(kind, pzid());
}

// --- deleting ---------------------------------------------------------------------------

std::uint32_t SyncableObject::destroyAndQueueForRemoteDelete() {
    const std::int32_t kind = QueuedDelete::kindOfObject(*this);
    DBTable* owner = table();
    DBDatabase* database = owner ? owner->databaseDB() : nullptr;
    if (kind < 0 || !database || rowid() == 0) {
        // Of a kind the service is not told of, or never stored: nothing to queue.
        clearGroupRelation();
        destroy();
        return 0;
    }
    // The service id is read from the row and the row deleted in one
    // transaction, which holds the database lock and the file's write lock
    // from the read to the commit. So the write-back of an add on its way to
    // the service (by a sync worker of this copy of the application, or of
    // another copy on the same file) either came before, and its id is read
    // and queued here, or finds the row gone and queues the id itself
    // (SyncableObject::clearDirtyAndSave). The record in hand may not know
    // that id: its load may not have followed the write-back yet, and
    // another copy's write never reaches it. Subtasks deleted along read
    // their own ids the same way, inside this transaction.
    DBTransaction transaction(*database, DBTransaction::Begin::Immediate);
    if (!transaction.isOpen()) return 0;   // nothing deleted (logged)
    std::optional<std::int64_t> stored;
    if (!owner->storedIntegerOfRow("pzid", rowid(), stored)) return 0;   // rolled back
    const auto serverID = static_cast<std::uint32_t>(stored.value_or(0));
    if (serverID != 0 && !QueuedDelete::queueServerIDForDelete(kind, serverID)) return 0;
    clearGroupRelation();
    destroy();
    // A delete that failed leaves the record as stored, and queues nothing.
    if (rowid() != 0 || !transaction.commit()) return 0;
    return serverID;
}

void SyncableObject::destroyAndDontQueueForRemoteDelete() {
    clearGroupRelation();
    destroy();
}

void SyncableObject::reassignTaskToUserID(std::int32_t userID) {
    setAssignedUserID(static_cast<std::uint32_t>(userID));
    save(nullptr);
}

std::string SyncableObject::description() const {
    std::string text = DBModelObject::description();
    for (std::size_t at = text.find(")\n"); at != std::string::npos; at = text.find(")\n", at)) text.erase(at, 2);
    text += "  pzid = " + std::to_string(static_cast<std::int32_t>(pzid_)) + ",\n";
    text += std::string("  insertAtTop     = ") + (insertAtTop_ ? "YES" : "NO") + ",\n";
    text += ")\n";
    return text;
}
