#pragma once
// A table's identity map: at most one record object per row id, owned by the
// cache, and a background thread that loads records put in empty.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_map>

class DBModelObject;

namespace platform {
class WorkerThread;
}

// Posted (object: the cache) after a flush.
inline constexpr const char* CacheFlushed = "CacheFlushed";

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
    std::unordered_map<std::uint32_t, std::shared_ptr<DBModelObject>> cache_;
    std::mutex queueLock_;
    std::deque<std::shared_ptr<DBModelObject>> hydrationQueue_;   // newest first
    std::mutex threadLock_;
    std::shared_ptr<platform::WorkerThread> cachingThread_;
};
