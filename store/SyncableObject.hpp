#pragma once
// The base of every record paired with a record of the online service:
// tasks, folders, contexts, goals, locations, notebook pages and saved
// searches. It adds the service's identifier (`pzid`), the flag of a local
// change not yet sent (`dirty`), the assigned user (a column of `tasks`
// only), the rule that an ordinary save of a new record or of a change in a
// dirty-set column marks the record dirty, the bulk resets used when the user
// changes account, and deletion with or without a queued remote deletion.
//
// A record class on this base derives through SyncableRecord<Self, Base>
// (below), which adds the typed class-level operations and answers the
// class's own column sets: a class that extends them declares its own static
// dirtyPropertySet() / watchedPropertySet() built on its base's, and
// SyncableRecord picks them up.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "store/DBModelObject.hpp"
#include "store/DBTable.hpp"

// The user-info key of a change notification that lists the column names a
// save changed (an array of texts).
inline constexpr const char* ModifiedFieldsKey = "ModifiedFieldsKey";

class SyncableObject : public DBModelObject {
public:
    // What save answers when validation refused the write.
    static constexpr std::uint32_t kSaveRefused = 0xFFFFFFFFu;
    // A save's answer when it refused or wrote nothing (such a save announces nothing).
    static constexpr bool nothingWritten(std::uint32_t result) { return result == 0 || result == kSaveRefused; }

    SyncableObject() = default;
    // The record part, then `dirty` and `pzid` (not the assigned user or insertAtTop).
    SyncableObject(const SyncableObject& other);

    static const RecordClass& recordClass();
    const RecordClass& objectClass() const override { return recordClass(); }

    // --- class-level, for the class given ----------------------------------------
    // A new, unsaved record of the class (row id 0).
    static std::shared_ptr<DBModelObject> emptyObject(const RecordClass& cls);
    // Null for 0 (no query); else the first record with that service id, fully loaded.
    static std::shared_ptr<DBModelObject> findObjectWithPZID(const RecordClass& cls, std::uint32_t pzid);
    // The row id of every record of the class the service knows, by its
    // service id (the first row where two share one), read in one statement.
    static std::unordered_map<std::uint32_t, std::uint32_t> rowidsByPZID(const RecordClass& cls);
    // Which of these service ids a stored record of the class has, asked in
    // statements of at most kPZIDsAsked ids (not one look-up per id); none
    // when the store could not be asked (logged).
    static constexpr std::size_t kPZIDsAsked = 500;
    static std::optional<std::unordered_set<std::uint32_t>> storedPZIDs(const RecordClass& cls,
                                                                        const std::vector<std::uint32_t>& pzids);
    // Every record gets pzid 0 through an ordinary save (so it becomes dirty
    // and is sent again as new). Whether every record was written: the
    // first that could not be stops the reset (see resetRecord), and so do
    // records that could not be read. Run inside a transaction
    // (DBTransaction) to have all or none of them written.
    static bool clearAllPZIDs(const RecordClass& cls);
    // Only the records with one of these numbers (a judgment of the
    // records' account, store/AccountLink); the answer as above.
    static bool clearPZIDsOf(const RecordClass& cls, const std::unordered_set<std::uint32_t>& pzids);
    // Every record the service knows (pzid != 0) is marked dirty and saved;
    // the answer as for clearAllPZIDs.
    static bool setAllSyncedDirty(const RecordClass& cls);
    // One record of a bulk reset: `change` sets its columns, `write` saves
    // it. True when nothing is left unwritten; otherwise (the write failed
    // or was refused) its `pzid` and `dirty` are put back as they were, so
    // that no later save of the record writes its part of the reset alone.
    static bool resetRecord(SyncableObject& record, const std::function<void()>& change,
                            const std::function<void()>& write);

    // The columns whose change makes an ordinary save mark the record dirty
    // (here `pzid`), and those whose change counts as a visible change (here
    // `pzid`, `dirty`). The object forms answer the record's own class's sets.
    static const std::set<std::string>& dirtyPropertySet();
    static const std::set<std::string>& watchedPropertySet();
    virtual const std::set<std::string>& objectDirtyPropertySet() const { return dirtyPropertySet(); }
    virtual const std::set<std::string>& objectWatchedPropertySet() const { return watchedPropertySet(); }

    // --- columns ---------------------------------------------------------------------
    std::uint32_t pzid() const {
        loadIfNeeded();
        return pzid_;
    }
    void setPzid(std::uint32_t pzid) { setColumnField(pzid_, pzid, "pzid"); }
    bool dirty() const override {
        loadIfNeeded();
        return dirty_;
    }
    void setDirty(bool dirty) override { setColumnField(dirty_, dirty, "dirty"); }
    std::uint32_t assignedUserID() const {
        loadIfNeeded();
        return assignedUserID_;
    }
    void setAssignedUserID(std::uint32_t userID) { setColumnField(assignedUserID_, userID, "assignedUserID"); }

    // Never stored: a new task is to be shown at the top of its list.
    bool insertAtTop() const { return insertAtTop_; }
    void setInsertAtTop(bool insertAtTop) { insertAtTop_ = insertAtTop; }

    // --- saving ----------------------------------------------------------------------
    // The ordinary save: marks the record dirty when it is new or a dirty-set
    // column changed, validates (insert or update), and writes. kSaveRefused
    // when validation refused (nothing written), else the record write's result.
    std::uint32_t save(platform::Error* error = nullptr) override;
    // The save of a record that just came from, or was accepted by, the
    // service: dirty 0, then the plain record write (no dirty rule, no
    // insert/update validation).
    virtual std::uint32_t clearDirtyAndSave(platform::Error* error = nullptr);
    // The quiet write-back: classes that announce their saves (tasks,
    // notebook pages) post nothing here.
    virtual std::uint32_t clearDirtyAndSaveWithoutNotification(platform::Error* error = nullptr) {
        return SyncableObject::clearDirtyAndSave(error);
    }

    // The synchronisation's mark: the record is read for sending now. Its row
    // is loaded again and its values kept, in one step under the database
    // lock (DBTable::readForSending). Until endReadForSending, clearDirtyAndSave
    // (any form) writes the record's changed columns and clears `dirty` in one
    // statement, only when the row still holds what was read: a save made
    // while the record was on its way to the service (the user editing the
    // record the screens hold) leaves the row dirty, and the next sync sends
    // it. Without a mark `dirty` is cleared as ever. False when the row is
    // gone (nothing to send).
    bool markReadForSending();
    void endReadForSending() {
        sentRow_.reset();
        keepDirty_ = false;
    }
    // While the mark lasts: the records became another account's (an unlink
    // or a change of account, store/AccountLink) since the row was read, so
    // the service's answer to this send belongs to an account the records
    // no longer hold and nothing of it may be stored. (The write-back
    // itself checks it as it writes, and then writes nothing.)
    bool accountChangedSinceRead() const;
    // The service did not take all of the record (a note it refused): the
    // write-back of this send leaves `dirty` as it is.
    void keepDirtyAfterSending() { keepDirty_ = true; }
    // The mark for as long as a send and its write-back last.
    class ReadForSending {
    public:
        explicit ReadForSending(SyncableObject& record) : record_(record), read_(record_.markReadForSending()) {}
        ~ReadForSending() { record_.endReadForSending(); }
        ReadForSending(const ReadForSending&) = delete;
        ReadForSending& operator=(const ReadForSending&) = delete;
        // Whether the row was there to be read.
        explicit operator bool() const { return read_; }

    private:
        SyncableObject& record_;
        bool read_;
    };

    virtual bool validateForInsert(platform::Error* error) { return true; }
    virtual bool validateForUpdate(platform::Error* error) { return true; }
    virtual bool validateConsistency(platform::Error* error) { return true; }

    // The service took the record as new under `serverID`: it becomes the
    // record's `pzid`. A record destroyed meanwhile (deleted on the device
    // while its add was on its way) is not written again; the new id is
    // queued as a deletion of its kind instead (once), so that the service
    // drops it too. True when the record is still there to be written back.
    bool takeServerID(std::uint32_t serverID);

    // --- deleting --------------------------------------------------------------------
    // Queues the service's deletion when the service knows the record, clears
    // the references to it, then deletes it (destroy). The service id is the
    // one the row holds, read in the transaction that deletes the row (see
    // SyncableObject.cpp): this record may not know an id the service's
    // answer to its add wrote meanwhile. The service id queued; 0 when none
    // was (a record the service does not know, or a deletion that failed:
    // the record then stays as stored, and nothing is queued).
    std::uint32_t destroyAndQueueForRemoteDelete();
    // Clears the references to it, then deletes it.
    void destroyAndDontQueueForRemoteDelete();
    // Clears what tasks and notebook pages hold of this record. Only groups
    // are referred to (Group overrides it); other records clear nothing.
    virtual void clearGroupRelation() {}

    // setAssignedUserID, then an ordinary save.
    void reassignTaskToUserID(std::int32_t userID);

    std::string description() const override;

protected:
    // `dirty` set and written by the next save, whatever this record held.
    void markDirty();

private:
    std::uint32_t pzid_ = 0;
    bool dirty_ = false;
    std::uint32_t assignedUserID_ = 0;
    bool insertAtTop_ = false;
    // The new server id could not be written back (the record was deleted
    // meanwhile): it is queued as a deletion of its kind, once.
    void queueServerIDForDeletion();

    // The row as read for sending (see markReadForSending), and whether its
    // write-back leaves `dirty` alone; the sending thread's only.
    std::shared_ptr<const DBTable::RowAsRead> sentRow_;
    bool keepDirty_ = false;
};

// The typed class-level operations of a syncable record class R deriving
// from Base, and the class's own column sets.
template <class R, class Base>
class SyncableRecord : public DBRecord<R, Base> {
public:
    using DBRecord<R, Base>::DBRecord;

    const std::set<std::string>& objectDirtyPropertySet() const override { return R::dirtyPropertySet(); }
    const std::set<std::string>& objectWatchedPropertySet() const override { return R::watchedPropertySet(); }

    static std::shared_ptr<R> emptyObject() {
        return std::static_pointer_cast<R>(SyncableObject::emptyObject(R::recordClass()));
    }
    static std::shared_ptr<R> findObjectWithPZID(std::uint32_t pzid) {
        return std::dynamic_pointer_cast<R>(SyncableObject::findObjectWithPZID(R::recordClass(), pzid));
    }
    static std::unordered_map<std::uint32_t, std::uint32_t> rowidsByPZID() {
        return SyncableObject::rowidsByPZID(R::recordClass());
    }
    static std::optional<std::unordered_set<std::uint32_t>> storedPZIDs(const std::vector<std::uint32_t>& pzids) {
        return SyncableObject::storedPZIDs(R::recordClass(), pzids);
    }
    static bool clearAllPZIDs() { return SyncableObject::clearAllPZIDs(R::recordClass()); }
    static bool clearPZIDsOf(const std::unordered_set<std::uint32_t>& pzids) {
        return SyncableObject::clearPZIDsOf(R::recordClass(), pzids);
    }
    static bool setAllSyncedDirty() { return SyncableObject::setAllSyncedDirty(R::recordClass()); }
};
