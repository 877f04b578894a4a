#pragma once
// A table's identity map: at most one record object per row id, owned by the
// cache, and a background thread that loads records put in empty.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class DBModelObject;

namespace platform {
class WorkerThread;
}

// Posted (object: the cache) after a flush.
inline constexpr const char* CacheFlushed = "CacheFlushed";

// The records of a table by row id: open addressing with linear probing in
// one array, so that growing it (a list of 100,000 rows loading into an
// empty cache) moves entries in order instead of visiting a node per record,
// and a record cached costs no allocation of its own. Row id 0 has a place
// of its own, as an empty slot is marked by row id 0.
class RecordsByRowID {
public:
    using Record = std::shared_ptr<DBModelObject>;

    // The record held for the row id, or null.
    const Record* find(std::uint32_t rowid) const;
    // Holds the record unless one is held for the row id already; answers
    // the one held and whether it is the given one.
    std::pair<const Record*, bool> emplace(std::uint32_t rowid, const Record& record);
    void erase(std::uint32_t rowid);
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    void swap(RecordsByRowID& other) noexcept;
    template <class Visit>
    void forEach(Visit visit) const {
        if (zero_) visit(zero_);
        for (const Slot& slot : slots_) {
            if (slot.rowid != 0) visit(slot.record);
        }
    }

private:
    struct Slot {
        std::uint32_t rowid = 0;
        Record record;
    };
    std::size_t home(std::uint32_t rowid) const;
    void grow();

    static constexpr int kFirstBits = 9;   // room for 256 records at first
    std::vector<Slot> slots_;              // a power of two of them, at most half used
    int shift_ = 64;                       // 64 less the number of bits of a slot index
    std::size_t size_ = 0;
    Record zero_;               // the record of row id 0, if any
};

class DBTableCache {
public:
    DBTableCache();
    ~DBTableCache();

    // Keeps the record unless its row id is cached already; a record that is
    // not loaded joins the front of the hydration queue.
    void addDBObjectToCache(const std::shared_ptr<DBModelObject>& record);
    // The same in one step with the look-up after it: answers the record the
    // cache now holds for the row (the given one, or one cached before).
    std::shared_ptr<DBModelObject> cacheDBObject(const std::shared_ptr<DBModelObject>& record);
    std::shared_ptr<DBModelObject> dbObjectWithID(std::uint32_t rowid);
    void removeDBObjectWithID(std::uint32_t rowid);
    // Removes the row id's record only when it is this one.
    void removeDBObject(std::uint32_t rowid, const std::shared_ptr<DBModelObject>& record);

    // Starts the hydration thread ("DB Hydration", then com.plinkora.caching.table)
    // unless one is running.
    void fetchObjectDetailsInAThread();
    // Cancels the hydration thread and waits for its end.
    void stopCaching();
    // Stops caching, empties the queue and the cache, posts CacheFlushed.
    void flush();
    bool cacheIsEmpty();
    // Every cached record loads its row again on next use.
    void markAllNotLoaded();

    std::size_t count();
    std::size_t hydrationQueueCount();

private:
    void hydrationBody();

    std::mutex cacheLock_;
    RecordsByRowID cache_;
    std::mutex queueLock_;
    std::deque<std::shared_ptr<DBModelObject>> hydrationQueue_;   // newest first
    std::mutex threadLock_;
    std::shared_ptr<platform::WorkerThread> cachingThread_;
};
