#pragma once
// A table's identity map: at most one record object per row id, owned by the
// cache, and a background thread that reads the rows of records put in empty
// and hands them to the main thread, which loads the records from them.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "store/DBColumn.hpp"

class DBModelObject;
class DBResultColumns;
class DBTable;
struct sqlite3_stmt;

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

// A record's row read whole on the hydration thread, for the main thread to
// load the record from (DBModelObject::takeLoadedRow): the row's cells, with
// copies of their texts and blobs, and what the record's load stamp was when
// the row was read.
class DBLoadedRow {
public:
    // The statement's current row, read through `columns` (worked out for it).
    DBLoadedRow(std::shared_ptr<const DBResultColumns> columns, sqlite3_stmt* statement, std::uint32_t rowid,
                std::uint32_t stamp);

    const DBResultColumns& columns() const { return *columns_; }
    // The cell of the result column at `index` (a Null cell for a column not read).
    DBCell cell(int index) const;
    std::uint32_t rowid() const { return rowid_; }
    std::uint32_t stamp() const { return stamp_; }

private:
    std::shared_ptr<const DBResultColumns> columns_;
    std::vector<DBCell> cells_;          // by result index; texts and blobs without their bytes
    std::vector<std::size_t> offsets_;   // where a text's or blob's bytes start in bytes_
    std::vector<std::size_t> lengths_;
    std::string bytes_;
    std::uint32_t rowid_;
    std::uint32_t stamp_;
};

class DBTableCache {
public:
    explicit DBTableCache(DBTable& table);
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
    // unless one is running. It writes no record: it reads the rows of the
    // queued records that are not loaded, and the main thread, when idle,
    // loads each record from its row unless the record was loaded, changed
    // its marks, or was told its row changed since the row was read
    // (DBModelObject::takeLoadedRow). A record left so loads on next use.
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
    // Whether a hydration thread is reading rows (tests).
    bool hydrationRunning();

    // Rows read and not yet handed over: at most this many batches of
    // kHandOverBatch wait for the main thread (the thread waits meanwhile).
    static constexpr std::size_t kHandOverBatch = 128;
    static constexpr int kHandOversWaiting = 4;

private:
    struct Queued {
        std::shared_ptr<DBModelObject> record;
        std::uint32_t rowid = 0;   // read when queued: the thread reads nothing of the record but atomics
    };
    struct Read {
        std::shared_ptr<DBModelObject> record;
        DBLoadedRow row;
    };
    // What the hand-overs waiting on the main thread share with the cache.
    struct HandOvers {
        std::atomic<bool> open{true};   // cleared when the cache goes
        std::atomic<int> waiting{0};
    };

    void hydrationBody();
    // The row of a queued record not loaded, read under the database lock.
    std::optional<DBLoadedRow> readRow(const Queued& queued, const std::string& sql,
                                       std::shared_ptr<const DBResultColumns>& columns);
    void handOver(std::vector<Read> batch);

    DBTable& table_;
    std::mutex cacheLock_;
    RecordsByRowID cache_;
    std::mutex queueLock_;
    std::deque<Queued> hydrationQueue_;   // newest first
    std::mutex threadLock_;
    std::shared_ptr<platform::WorkerThread> cachingThread_;
    std::shared_ptr<HandOvers> handOvers_ = std::make_shared<HandOvers>();
};
