#include "sync/SyncBarController.hpp"

#include <algorithm>

#include "app/PZPrefs.hpp"
#include "platform/Thread.hpp"

namespace {

constexpr double kErrorShownSeconds = 5.0;

}  // namespace

SyncBarController& SyncBarController::sharedController() {
    static SyncBarController* shared = new SyncBarController();   // never destroyed
    return *shared;
}

// --- requests -------------------------------------------------------------------------

bool SyncBarController::requestAllowed() const {
    // Sync on edit is on while the stored value is NO; a user is logged in
    // when the user id has two characters or more.
    return !sleeping_.load() && !showingError_.load() && !PZPrefs::syncOnEditType() && PZPrefs::isLoginValid();
}

void SyncBarController::enqueue(Queue& queue, std::int32_t rowid) {
    std::lock_guard<std::mutex> guard(queue.lock);
    if (std::find(queue.ids.begin(), queue.ids.end(), rowid) == queue.ids.end()) queue.ids.push_back(rowid);
}

std::int32_t SyncBarController::takeLast(Queue& queue) {
    std::lock_guard<std::mutex> guard(queue.lock);
    if (queue.ids.empty()) return 0;
    std::int32_t rowid = queue.ids.back();
    queue.ids.pop_back();
    return rowid;
}

void SyncBarController::startWorker(const char* name, std::int32_t rowid,
                                    void (SyncBarController::*body)(std::int32_t)) {
    // Marked before the worker starts, so that a second request made before
    // the worker runs waits in its queue instead of starting a second sync.
    syncInProgress_.store(true);
    // The lock is held until the new worker is recorded: a worker that ends at
    // once and starts the next one records its successor after itself.
    std::lock_guard<std::mutex> guard(stateLock_);
    syncThread_ = platform::WorkerThread::start(name, [this, body, rowid] { (this->*body)(rowid); });
}

void SyncBarController::synchronizeEverything() {}

void SyncBarController::syncTask(std::int32_t rowid) {
    if (!requestAllowed()) return;
    if (syncInProgress_.load() && rowid == currentSyncingTaskID_.load()) return;
    if (syncInProgress_.load()) {
        enqueue(toSync_, rowid);
        return;
    }
    currentSyncingTaskID_.store(rowid);
    startWorker("com.plinkora.sync.task", rowid, &SyncBarController::threadedTaskSync);
}

void SyncBarController::syncNote(std::int32_t rowid) {
    if (!requestAllowed()) return;
    if (syncInProgress_.load()) {
        enqueue(notesToSync_, rowid);
        return;
    }
    currentSyncingNoteID_.store(rowid);
    startWorker("com.plinkora.sync.note", rowid, &SyncBarController::threadedNoteSync);
}

void SyncBarController::syncError(const std::string& text) {
    std::lock_guard<std::mutex> guard(stateLock_);
    errorText_ = text;
    showingError_.store(true);
    if (errorTimer_) errorTimer_->invalidate();
    errorTimer_ = platform::RunLoop::main().scheduleTimer(kErrorShownSeconds, false, [this](platform::Timer&) {
        std::lock_guard<std::mutex> inner(stateLock_);
        errorText_.clear();
        showingError_.store(false);
        errorTimer_.reset();
    });
}

// --- workers ------------------------------------------------------------------------------

void SyncBarController::threadedTaskSync(std::int32_t rowid) {
    syncInProgress_.store(true);
    foregroundSyncInProgress_.store(true);
    // The single-task exchange with the service runs here (sync engine).
    syncInProgress_.store(false);
    foregroundSyncInProgress_.store(false);
    handOnWaitingID(true);
    currentSyncingTaskID_.store(0);
}

void SyncBarController::threadedNoteSync(std::int32_t rowid) {
    syncInProgress_.store(true);
    foregroundSyncInProgress_.store(true);
    // The single-page exchange with the service runs here (sync engine).
    syncInProgress_.store(false);
    foregroundSyncInProgress_.store(false);
    handOnWaitingID(false);
    currentSyncingNoteID_.store(0);
}

void SyncBarController::handOnWaitingID(bool taskFirst) {
    if (platform::WorkerThread::currentIsCancelled()) return;
    Queue& first = taskFirst ? toSync_ : notesToSync_;
    Queue& second = taskFirst ? notesToSync_ : toSync_;
    bool firstIsTasks = taskFirst;
    std::int32_t rowid = takeLast(first);
    if (rowid == 0) {
        rowid = takeLast(second);
        firstIsTasks = !taskFirst;
    }
    if (rowid == 0) return;
    if (firstIsTasks) {
        syncTask(rowid);
    } else {
        syncNote(rowid);
    }
}

// --- state -------------------------------------------------------------------------------------

std::string SyncBarController::errorText() const {
    std::lock_guard<std::mutex> guard(stateLock_);
    return errorText_;
}

std::vector<std::int32_t> SyncBarController::toSync() const {
    std::lock_guard<std::mutex> guard(toSync_.lock);
    return toSync_.ids;
}

std::vector<std::int32_t> SyncBarController::notesToSync() const {
    std::lock_guard<std::mutex> guard(notesToSync_.lock);
    return notesToSync_.ids;
}

std::shared_ptr<platform::WorkerThread> SyncBarController::syncThread() const {
    std::lock_guard<std::mutex> guard(stateLock_);
    return syncThread_;
}

void SyncBarController::reset() {
    {
        std::lock_guard<std::mutex> guard(toSync_.lock);
        toSync_.ids.clear();
    }
    {
        std::lock_guard<std::mutex> guard(notesToSync_.lock);
        notesToSync_.ids.clear();
    }
    std::lock_guard<std::mutex> guard(stateLock_);
    if (errorTimer_) errorTimer_->invalidate();
    errorTimer_.reset();
    errorText_.clear();
    syncThread_.reset();
    sleeping_ = false;
    showingError_ = false;
    syncInProgress_ = false;
    foregroundSyncInProgress_ = false;
    currentSyncingTaskID_ = 0;
    currentSyncingNoteID_ = 0;
}
