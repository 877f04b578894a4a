/*
 * Keeps the cached records of one table in an open-addressed array and loads them from SQLite with
 * as little work on the main thread as possible. A record cached before it is loaded goes into a
 * queue; once the worker thread is started, it takes queued records oldest first, copies their
 * rows under the database lock and posts them in batches to the main run loop, where the records
 * take them over. Separate mutexes guard the array, the queue and the thread pointer; where two
 * are held together, the array's is taken before the queue's.
 */
#include "store/DBTableCache.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/NotificationCenter.hpp"
#include "platform/RunLoop.hpp"
#include "platform/Thread.hpp"
#include "shell/ErrorLogger.hpp"
#include "store/DBDatabase.hpp"
#include "store/DBModelObject.hpp"
#include "store/DBTable.hpp"

// --- records by row id ---------------------------------------------------------------

std::size_t RecordsByRowID::home(std::uint32_t rowid) const {
    // The low bits: row ids are mostly dense (handed out in order), so they
    // take neighbouring slots without meeting, and growing moves them in order.
    return static_cast<std::size_t>(rowid & (~std::uint64_t{0} >> shift_));
}

const RecordsByRowID::Record* RecordsByRowID::find(std::uint32_t rowid) const {
    if (rowid == 0) return zero_ ? &zero_ : nullptr;
    // Must come before home(): an empty array has shift_ at 64, and shifting a 64-bit value by 64
    // is undefined.
    if (slots_.empty()) return nullptr;
    // With 512 slots the mask is 511, so row id 513 starts at slot 1 and tries slot 2 if that is
    // taken. The walk ends because at least half the slots are empty.
    for (std::size_t i = home(rowid);; i = (i + 1) & (slots_.size() - 1)) {
        const Slot& slot = slots_[i];
        if (slot.rowid == rowid) return &slot.record;
        if (slot.rowid == 0) return nullptr;
    }
}

std::pair<const RecordsByRowID::Record*, bool> RecordsByRowID::emplace(std::uint32_t rowid, const Record& record) {
    if (rowid == 0) {
        if (zero_) return {&zero_, false};
        zero_ = record;
        ++size_;
        return {&zero_, true};
    }
    // Checked before probing, so an empty slot is sure to turn up. With 512 slots the 256th record
    // still fits (512 > 512 is false) and the 257th doubles the array. Growing moves the slots, so
    // a pointer returned earlier is good only until the next change.
    if ((size_ + 1) * 2 > slots_.size()) grow();
    for (std::size_t i = home(rowid);; i = (i + 1) & (slots_.size() - 1)) {
        Slot& slot = slots_[i];
        if (slot.rowid == rowid) return {&slot.record, false};
        if (slot.rowid == 0) {
            slot.rowid = rowid;
            slot.record = record;
            ++size_;
            return {&slot.record, true};
        }
    }
}

void RecordsByRowID::erase(std::uint32_t rowid) {
    if (rowid == 0) {
        if (zero_) --size_;
        zero_.reset();
        return;
    }
    if (slots_.empty()) return;
    const std::size_t mask = slots_.size() - 1;
    std::size_t hole = home(rowid);
    while (slots_[hole].rowid != rowid) {
        if (slots_[hole].rowid == 0) return;
        hole = (hole + 1) & mask;
    }
    // The slot is emptied rather than marked as deleted, so find() can keep stopping at the first
    // empty slot; the loop below closes the gap this leaves in a run.
    slots_[hole].rowid = 0;
    slots_[hole].record.reset();
    --size_;
    // Entries after the hole that would no longer be found past it move into it.
    for (std::size_t i = (hole + 1) & mask; slots_[i].rowid != 0; i = (i + 1) & mask) {
        // For example, ids 1, 513 and 2 sit in slots 1, 2 and 3 of 512. Erasing 1 opens slot 1;
        // 513 has its home there and moves in, then 2 moves to slot 2, its own home, and slot 3
        // ends up empty.
        const std::size_t wanted = home(slots_[i].rowid);
        // The entry stays when its home lies cyclically in (hole, i].
        const bool stays = hole < i ? (wanted > hole && wanted <= i) : (wanted > hole || wanted <= i);
        if (stays) continue;
        slots_[hole] = std::move(slots_[i]);
        // Moving a slot only copies its row id, so the old place has to be marked empty by hand.
        slots_[i].rowid = 0;
        hole = i;
    }
}

void RecordsByRowID::grow() {
    std::vector<Slot> old(slots_.empty() ? std::size_t{1} << kFirstBits : slots_.size() * 2);
    old.swap(slots_);
    // Set before any home() call below, as the mask depends on it: 55 for 512 slots, 54 for 1024,
    // and one less at each doubling. Row id 513 thus goes from home slot 1 to 513 at the first
    // doubling.
    shift_ = slots_.size() == (std::size_t{1} << kFirstBits) ? 64 - kFirstBits : shift_ - 1;
    const std::size_t mask = slots_.size() - 1;
    for (Slot& slot : old) {
        if (slot.rowid == 0) continue;
        std::size_t i = home(slot.rowid);
        while (slots_[i].rowid != 0) i = (i + 1) & mask;
        slots_[i] = std::move(slot);
    }
}

void RecordsByRowID::swap(RecordsByRowID& other) noexcept {
    slots_.swap(other.slots_);
    std::swap(size_, other.size_);
    // shift_ has to travel with slots_, or home() would give slots outside the array or miss
    // entries.
    std::swap(shift_, other.shift_);
    zero_.swap(other.zero_);
}

// --- a row read for the main thread ------------------------------------------------------

DBLoadedRow::DBLoadedRow(std::shared_ptr<const DBResultColumns> columns, sqlite3_stmt* statement, std::uint32_t rowid,
                         std::uint32_t stamp)
    : columns_(std::move(columns)), rowid_(rowid), stamp_(stamp) {
    const std::size_t count = static_cast<std::size_t>(std::max(0, sqlite3_column_count(statement)));
    cells_.resize(count);
    offsets_.assign(count, 0);
    lengths_.assign(count, 0);
    // The cells view SQLite's buffers until the next step: their bytes are
    // copied into one buffer of the row's own, and viewed there when asked.
    std::size_t total = 0;
    for (const DBResultColumns::Column& column : columns_->columns()) {
        if (!column.column) continue;   // a whole row holds no computed column
        const auto index = static_cast<std::size_t>(column.index);
        cells_[index] = column.column->readCell(statement, column.index);
        total += cells_[index].bytes.size();
    }
    // The total is summed first so that the appends below fill one allocation.
    bytes_.reserve(total);
    for (std::size_t index = 0; index < count; ++index) {
        DBCell& cell = cells_[index];
        if (cell.bytes.empty()) continue;
        // Texts "ab" and "cde" get offsets 0 and 2 and lengths 2 and 3 in the shared buffer.
        offsets_[index] = bytes_.size();
        lengths_[index] = cell.bytes.size();
        bytes_.append(cell.bytes);
        cell.bytes = {};
    }
}

DBCell DBLoadedRow::cell(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= cells_.size()) return DBCell();
    const auto at = static_cast<std::size_t>(index);
    DBCell cell = cells_[at];
    // The view is made on each call because moving the row may move the bytes of a short string.
    // It is valid only while this row stays in place.
    if (lengths_[at] != 0) cell.bytes = std::string_view(bytes_).substr(offsets_[at], lengths_[at]);
    return cell;
}

// --- the cache -------------------------------------------------------------------------

DBTableCache::DBTableCache(DBTable& table) : table_(table) {}

DBTableCache::~DBTableCache() {
    // The thread runs on this object, so it must end before the members go. Once it is joined no
    // further batch can be posted, and clearing the flag then covers all that are waiting.
    stopCaching();
    // Rows handed over and not yet taken are dropped: their columns name this table.
    handOvers_->open = false;
}

void DBTableCache::addDBObjectToCache(const std::shared_ptr<DBModelObject>& record) { cacheDBObject(record); }

std::shared_ptr<DBModelObject> DBTableCache::cacheDBObject(const std::shared_ptr<DBModelObject>& record) {
    if (!record) return nullptr;
    std::lock_guard<std::mutex> guard(cacheLock_);
    auto [held, inserted] = cache_.emplace(record->rowid(), record);
    if (inserted && !record->isHydrated()) {
        std::lock_guard<std::mutex> queueGuard(queueLock_);
        // Pushed at the front and taken from the back, so records are read in the order they were
        // cached.
        hydrationQueue_.push_front({record, record->rowid()});
    }
    // The pointer is copied before the guard lets go; held points into the array, which a later
    // insertion may move.
    return *held;
}

std::shared_ptr<DBModelObject> DBTableCache::dbObjectWithID(std::uint32_t rowid) {
    if (rowid == 0) return nullptr;
    std::lock_guard<std::mutex> guard(cacheLock_);
    const auto* held = cache_.find(rowid);
    return held ? *held : nullptr;
}

void DBTableCache::removeDBObjectWithID(std::uint32_t rowid) {
    std::lock_guard<std::mutex> guard(cacheLock_);
    cache_.erase(rowid);
}

void DBTableCache::removeDBObject(std::uint32_t rowid, const std::shared_ptr<DBModelObject>& record) {
    std::lock_guard<std::mutex> guard(cacheLock_);
    const auto* held = cache_.find(rowid);
    if (held && *held == record) cache_.erase(rowid);
}

void DBTableCache::fetchObjectDetailsInAThread() {
    std::lock_guard<std::mutex> guard(threadLock_);
    if (cachingThread_ && !cachingThread_->isFinished()) return;
    // A finished thread is still joined before its pointer is replaced; being finished, it does
    // not hold threadLock_ up for long.
    if (cachingThread_) cachingThread_->join();
    cachingThread_ = platform::WorkerThread::start("DB Hydration", [this] { hydrationBody(); }, 0.2);
}

void DBTableCache::hydrationBody() {
    platform::setCurrentThreadName("com.plinkora.caching.table");
    const std::string sql = "SELECT " + table_.columnListString() + " FROM " + table_.name() + " WHERE " +
                            table_.primaryKeyColumnName() + "=?";
    std::shared_ptr<const DBResultColumns> columns;   // of the last record class read
    std::vector<Read> batch;
    while (!platform::WorkerThread::currentIsCancelled()) {
        Queued queued;
        {
            std::lock_guard<std::mutex> guard(queueLock_);
            // The thread ends when the queue runs dry. Records queued later wait until
            // fetchObjectDetailsInAThread() is called again.
            if (hydrationQueue_.empty()) break;
            queued = std::move(hydrationQueue_.back());   // the oldest
            hydrationQueue_.pop_back();
        }
        if (platform::WorkerThread::currentIsCancelled()) break;
        // A cheap check that spares taking the database lock; readRow() repeats it under that
        // lock.
        if (queued.record->isHydrated()) continue;
        if (auto row = readRow(queued, sql, columns)) batch.push_back({std::move(queued.record), std::move(*row)});
        if (batch.size() >= kHandOverBatch) {
            handOver(std::move(batch));
            batch = {};
        }
    }
    // Hands over the incomplete last batch: 300 rows go as 128, 128 and 44.
    if (!batch.empty() && !platform::WorkerThread::currentIsCancelled()) handOver(std::move(batch));
}

std::optional<DBLoadedRow> DBTableCache::readRow(const Queued& queued, const std::string& sql,
                                                 std::shared_ptr<const DBResultColumns>& columns) {
    DBDatabase& database = *table_.databaseDB();
    platform::Error error;
    std::optional<DBLoadedRow> row;
    {
        std::lock_guard<std::recursive_mutex> guard(database.lock());
        // Taken before the row, under the lock every writer holds: whatever
        // changes the record or its row after this read changes the stamp.
        const std::uint32_t stamp = queued.record->loadStamp_.load();
        if (queued.record->isHydrated()) return std::nullopt;
        DBDatabase::Statement statement = database.prepareStatement(sql, &error);
        if (statement) {
            sqlite3_bind_int64(statement.get(), 1, queued.rowid);
            if (sqlite3_step(statement.get()) == SQLITE_ROW) {
                const RecordClass& cls = queued.record->objectClass();
                // The column layout is reused while successive records share a class, and worked
                // out again when the class changes.
                if (!columns || &columns->recordClass() != &cls)
                    columns = std::make_shared<const DBResultColumns>(table_, cls, statement.get());
                // Copies the cells while the statement still stands on the row and the lock is
                // held. A row that no longer exists leaves the result empty without an error.
                row.emplace(columns, statement.get(), queued.rowid, stamp);
            }
        }
    }
    if (error) ErrorLogger::sharedErrorLogger().LogNSError(&error);
    return row;
}

void DBTableCache::handOver(std::vector<Read> batch) {
    std::shared_ptr<HandOvers> handOvers = handOvers_;
    // Not too far ahead of the main thread: each row read holds its cells.
    while (handOvers->waiting.load() >= kHandOversWaiting && !platform::WorkerThread::currentIsCancelled())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The wait above also ends on cancellation, so this must be asked again before posting; the
    // batch is then dropped and its records stay unloaded.
    if (platform::WorkerThread::currentIsCancelled()) return;
    // Counted while the work waits; a loop reset drops it uncounted all the same.
    struct Waiting {
        std::shared_ptr<HandOvers> handOvers;
        explicit Waiting(std::shared_ptr<HandOvers> h) : handOvers(std::move(h)) { ++handOvers->waiting; }
        ~Waiting() { --handOvers->waiting; }
    };
    // Shared by all copies of the posted work, so the batch counts once, and the count falls when
    // the last copy is destroyed, whether it ran or not.
    auto waiting = std::make_shared<Waiting>(handOvers);
    auto rows = std::make_shared<std::vector<Read>>(std::move(batch));
    // Fetched now so that the posted work captures nothing of the cache, which may be gone by the
    // time it runs.
    DBDatabase* database = table_.databaseDB();
    platform::RunLoop::main().postWhenIdle([waiting, rows, database] {
        if (!waiting->handOvers->open.load()) return;
        // Under the lock a writer holds while it writes a row and marks its record.
        std::lock_guard<std::recursive_mutex> guard(database->lock());
        for (Read& read : *rows) read.record->takeLoadedRow(read.row);
    });
}

// The caller must not hold the database lock: the thread may be waiting for it in readRow(), and
// the join would then never return. The pointer is moved out first so that threadLock_ is free
// during the join, and a second call finds nothing to stop.
void DBTableCache::stopCaching() {
    std::shared_ptr<platform::WorkerThread> thread;
    {
        std::lock_guard<std::mutex> guard(threadLock_);
        thread = std::move(cachingThread_);
    }
    if (thread) {
        thread->cancel();
        thread->join();
    }
}

void DBTableCache::flush() {
    // Comes first so that no thread is still taking records from the queue while it is cleared.
    // Batches already posted are not withdrawn and keep their records alive until they have run.
    stopCaching();
    {
        std::lock_guard<std::mutex> guard(queueLock_);
        hydrationQueue_.clear();
    }
    RecordsByRowID dropped;
    {
        std::lock_guard<std::mutex> guard(cacheLock_);
        dropped.swap(cache_);
    }
    dropped = RecordsByRowID();   // records die outside the lock
    // Posted with none of the cache's mutexes held here, so an observer can call back into the
    // cache, which it finds emptied.
    platform::NotificationCenter::defaultCenter().post(CacheFlushed, this);
}

bool DBTableCache::cacheIsEmpty() {
    std::lock_guard<std::mutex> guard(cacheLock_);
    return cache_.empty();
}

void DBTableCache::markAllNotLoaded() {
    std::lock_guard<std::mutex> guard(cacheLock_);
    // Runs under cacheLock_, which is not recursive, so the visit must not call back into the
    // cache. Nothing is queued for the hydration thread here.
    cache_.forEach([](const std::shared_ptr<DBModelObject>& record) { record->clearIsDetailHydrated(); });
}

std::size_t DBTableCache::count() {
    std::lock_guard<std::mutex> guard(cacheLock_);
    return cache_.size();
}

bool DBTableCache::hydrationRunning() {
    std::lock_guard<std::mutex> guard(threadLock_);
    // The pointer stays set after the thread has run out of work, so its presence alone does not
    // mean that it is running.
    return cachingThread_ && !cachingThread_->isFinished();
}

std::size_t DBTableCache::hydrationQueueCount() {
    std::lock_guard<std::mutex> guard(queueLock_);
    // Leaves out the record being read and the rows already read but not yet taken over.
    return hydrationQueue_.size();
}
