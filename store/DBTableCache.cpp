#include "store/DBTableCache.hpp"

#include "platform/NotificationCenter.hpp"
#include "platform/Thread.hpp"
#include "store/DBModelObject.hpp"

// --- records by row id ---------------------------------------------------------------

std::size_t RecordsByRowID::home(std::uint32_t rowid) const {
    // The low bits: row ids are mostly dense (handed out in order), so they
    // take neighbouring slots without meeting, and growing moves them in order.
    return static_cast<std::size_t>(rowid & (~std::uint64_t{0} >> shift_));
}

const RecordsByRowID::Record* RecordsByRowID::find(std::uint32_t rowid) const {
    if (rowid == 0) return zero_ ? &zero_ : nullptr;
    if (slots_.empty()) return nullptr;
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
    slots_[hole].rowid = 0;
    slots_[hole].record.reset();
    --size_;
    // Entries after the hole that would no longer be found past it move into it.
    for (std::size_t i = (hole + 1) & mask; slots_[i].rowid != 0; i = (i + 1) & mask) {
        const std::size_t wanted = home(slots_[i].rowid);
        // The entry stays when its home lies cyclically in (hole, i].
        const bool stays = hole < i ? (wanted > hole && wanted <= i) : (wanted > hole || wanted <= i);
        if (stays) continue;
        slots_[hole] = std::move(slots_[i]);
        slots_[i].rowid = 0;
        hole = i;
    }
}

void RecordsByRowID::grow() {
    std::vector<Slot> old(slots_.empty() ? std::size_t{1} << kFirstBits : slots_.size() * 2);
    old.swap(slots_);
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
    std::swap(shift_, other.shift_);
    zero_.swap(other.zero_);
}

// --- the cache -------------------------------------------------------------------------

DBTableCache::DBTableCache() = default;

DBTableCache::~DBTableCache() { stopCaching(); }

void DBTableCache::addDBObjectToCache(const std::shared_ptr<DBModelObject>& record) { cacheDBObject(record); }

std::shared_ptr<DBModelObject> DBTableCache::cacheDBObject(const std::shared_ptr<DBModelObject>& record) {
    if (!record) return nullptr;
    std::lock_guard<std::mutex> guard(cacheLock_);
    auto [held, inserted] = cache_.emplace(record->rowid(), record);
    if (inserted && !record->isHydrated()) {
        std::lock_guard<std::mutex> queueGuard(queueLock_);
        hydrationQueue_.push_front(record);
    }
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
    if (cachingThread_) cachingThread_->join();
    cachingThread_ = platform::WorkerThread::start("DB Hydration", [this] { hydrationBody(); }, 0.2);
}

void DBTableCache::hydrationBody() {
    platform::setCurrentThreadName("com.plinkora.caching.table");
    while (!platform::WorkerThread::currentIsCancelled()) {
        std::shared_ptr<DBModelObject> record;
        {
            std::lock_guard<std::mutex> guard(queueLock_);
            if (hydrationQueue_.empty()) break;
            record = std::move(hydrationQueue_.back());   // the oldest
            hydrationQueue_.pop_back();
        }
        if (!platform::WorkerThread::currentIsCancelled() && !record->isHydrated()) record->hydrateDetailData();
    }
}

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
    platform::NotificationCenter::defaultCenter().post(CacheFlushed, this);
}

bool DBTableCache::cacheIsEmpty() {
    std::lock_guard<std::mutex> guard(cacheLock_);
    return cache_.empty();
}

void DBTableCache::markAllNotLoaded() {
    std::lock_guard<std::mutex> guard(cacheLock_);
    cache_.forEach([](const std::shared_ptr<DBModelObject>& record) { record->clearIsDetailHydrated(); });
}

std::size_t DBTableCache::count() {
    std::lock_guard<std::mutex> guard(cacheLock_);
    return cache_.size();
}

std::size_t DBTableCache::hydrationQueueCount() {
    std::lock_guard<std::mutex> guard(queueLock_);
    return hydrationQueue_.size();
}
