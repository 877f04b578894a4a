#include "store/DBTableCache.hpp"

#include "platform/NotificationCenter.hpp"
#include "platform/Thread.hpp"
#include "store/DBModelObject.hpp"

DBTableCache::DBTableCache() { cache_.reserve(256); }

DBTableCache::~DBTableCache() { stopCaching(); }

void DBTableCache::addDBObjectToCache(const std::shared_ptr<DBModelObject>& record) { cacheDBObject(record); }

std::shared_ptr<DBModelObject> DBTableCache::cacheDBObject(const std::shared_ptr<DBModelObject>& record) {
    if (!record) return nullptr;
    std::lock_guard<std::mutex> guard(cacheLock_);
    auto [it, inserted] = cache_.emplace(record->rowid(), record);
    if (inserted && !record->isHydrated()) {
        std::lock_guard<std::mutex> queueGuard(queueLock_);
        hydrationQueue_.push_front(record);
    }
    return it->second;
}

std::shared_ptr<DBModelObject> DBTableCache::dbObjectWithID(std::uint32_t rowid) {
    if (rowid == 0) return nullptr;
    std::lock_guard<std::mutex> guard(cacheLock_);
    auto it = cache_.find(rowid);
    return it == cache_.end() ? nullptr : it->second;
}

void DBTableCache::removeDBObjectWithID(std::uint32_t rowid) {
    std::lock_guard<std::mutex> guard(cacheLock_);
    cache_.erase(rowid);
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
    std::unordered_map<std::uint32_t, std::shared_ptr<DBModelObject>> dropped;
    {
        std::lock_guard<std::mutex> guard(cacheLock_);
        dropped.swap(cache_);
    }
    dropped.clear();   // records die outside the lock
    platform::NotificationCenter::defaultCenter().post(CacheFlushed, this);
}

bool DBTableCache::cacheIsEmpty() {
    std::lock_guard<std::mutex> guard(cacheLock_);
    return cache_.empty();
}

void DBTableCache::markAllNotLoaded() {
    std::lock_guard<std::mutex> guard(cacheLock_);
    for (auto& [rowid, record] : cache_) record->clearIsDetailHydrated();
}

std::size_t DBTableCache::count() {
    std::lock_guard<std::mutex> guard(cacheLock_);
    return cache_.size();
}

std::size_t DBTableCache::hydrationQueueCount() {
    std::lock_guard<std::mutex> guard(queueLock_);
    return hydrationQueue_.size();
}
