#pragma once
// The sync coordinator: decides when a synchronisation runs and on which
// thread. At most one runs at a time; single-task and single-page requests
// made meanwhile wait in two queues of row ids (no duplicates) and are handed
// on one at a time, the most recent first, as each worker ends.
//
// Entry operations are called on the main thread; the workers set and clear
// the progress flags themselves. The service calls of a worker belong to the
// sync engine; here a worker marks its run and hands on the next request.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/RunLoop.hpp"

namespace platform {
class WorkerThread;
}

// Posted on the main thread when a synchronisation has finished.
inline constexpr const char* NotificationSyncDone = "NotificationSyncDone";
// Posted on the main thread when a full sync is about to start (object: the controller).
inline constexpr const char* NotificationSyncStarted = "NotificationSyncStarted";
// Posted by anyone to ask for a full sync.
inline constexpr const char* NotificationSyncNow = "NotificationSyncNow";
// Posted when the push token should be registered with the service.
inline constexpr const char* NotificationSyncPush = "NotificationSyncPush";

class SyncBarController {
public:
    // The application's one sync coordinator (the application delegate and
    // the coordinator hand out this instance).
    static SyncBarController& sharedController();

    // Requests a full sync (also the observer of NotificationSyncNow).
    void synchronizeEverything();
    // Requests the sync of one task: ignored while sleeping, while an error
    // shows, with sync-on-edit switched off, for the task syncing now, or when
    // no user is logged in; queued while a sync runs; else started at once on
    // the worker "com.plinkora.sync.task".
    void syncTask(std::int32_t rowid);
    // The same for a notebook page (queue notesToSync, worker "com.plinkora.sync.note").
    void syncNote(std::int32_t rowid);
    // Shows the text as a sync error on the bar and removes it after 5 s
    // (while it shows, every request is ignored).
    void syncError(const std::string& text);

    bool sleeping() const { return sleeping_.load(); }
    void setSleeping(bool v) { sleeping_.store(v); }
    bool showingError() const { return showingError_.load(); }
    void setShowingError(bool v) { showingError_.store(v); }
    bool syncInProgress() const { return syncInProgress_.load(); }
    void setSyncInProgress(bool v) { syncInProgress_.store(v); }
    bool foregroundSyncInProgress() const { return foregroundSyncInProgress_.load(); }
    void setForegroundSyncInProgress(bool v) { foregroundSyncInProgress_.store(v); }
    std::int32_t currentSyncingTaskID() const { return currentSyncingTaskID_.load(); }
    std::int32_t currentSyncingNoteID() const { return currentSyncingNoteID_.load(); }
    // The error text on the bar (empty when none).
    std::string errorText() const;
    // Copies of the waiting row ids, oldest first.
    std::vector<std::int32_t> toSync() const;
    std::vector<std::int32_t> notesToSync() const;
    // The last worker started (null before the first).
    std::shared_ptr<platform::WorkerThread> syncThread() const;

    // Drops waiting ids, clears every flag and the error (tests, as a new process).
    void reset();

    // The worker bodies.
    void threadedTaskSync(std::int32_t rowid);
    void threadedNoteSync(std::int32_t rowid);

private:
    SyncBarController() = default;

    struct Queue {
        mutable std::mutex lock;
        std::vector<std::int32_t> ids;
    };
    static void enqueue(Queue& queue, std::int32_t rowid);
    // The most recently queued id, removed; 0 when the queue is empty.
    static std::int32_t takeLast(Queue& queue);
    // After a worker: one waiting id is requested again (its own queue first).
    void handOnWaitingID(bool taskFirst);
    bool requestAllowed() const;
    void startWorker(const char* name, std::int32_t rowid, void (SyncBarController::*body)(std::int32_t));

    std::atomic<bool> sleeping_{false};
    std::atomic<bool> showingError_{false};
    std::atomic<bool> syncInProgress_{false};
    std::atomic<bool> foregroundSyncInProgress_{false};
    std::atomic<std::int32_t> currentSyncingTaskID_{0};
    std::atomic<std::int32_t> currentSyncingNoteID_{0};
    Queue toSync_;
    Queue notesToSync_;
    mutable std::mutex stateLock_;   // the error text, its timer and the last worker
    std::string errorText_;
    platform::TimerRef errorTimer_;
    std::shared_ptr<platform::WorkerThread> syncThread_;
};
