#include "sync/SyncBarController.hpp"

#include <algorithm>
#include <utility>
#include <chrono>

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Device.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Thread.hpp"
#include "shell/PZAlert.hpp"
#include "shell/PZDevice.hpp"
#include "shell/PZPrefs.hpp"
#include "store/DBDatabase.hpp"
#include "store/Notebook.hpp"
#include "store/QueuedDelete.hpp"
#include "store/Task.hpp"
#include "sync/Network.hpp"

namespace {

constexpr double kErrorShownSeconds = 5.0;
constexpr double kBarHeight = 20;
constexpr double kErrorSlideUp = 0.3;
constexpr double kCancelSlideDown = 0.5;
constexpr const char* kSlideUp = "SYNCUP";
constexpr const char* kSlideDown = "SYNCDOWN";
// How often a waiting cancelSync repeats the client's cancel: a run that was
// about to start when the first one came may have cleared the client's flag.
constexpr auto kCancelRepeat = std::chrono::milliseconds(50);

constexpr const char* kEverythingThread = "com.plinkora.sync.everything";
constexpr const char* kTaskThread = "com.plinkora.sync.task";
constexpr const char* kNoteThread = "com.plinkora.sync.note";
constexpr const char* kTokenThread = "com.plinkora.sync.token";
constexpr const char* kRegisterThread = "com.plinkora.remoteregister";
constexpr const char* kCancelThread = "com.plinkora.sync.cancel";

void nameWorker(const char* name) {
    if (!platform::RunLoop::isMainThread()) platform::setCurrentThreadName(name);
}

}  // namespace

SyncBarController& SyncBarController::sharedController() {
    // Held by a shared pointer (the toolkit's controllers are shared objects), never destroyed.
    static auto* shared = new std::shared_ptr<SyncBarController>(new SyncBarController());
    return **shared;
}

SyncBarController::~SyncBarController() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

// --- flags ------------------------------------------------------------------------------------------

void SyncBarController::setSyncInProgress(bool v) {
    std::lock_guard<std::mutex> guard(flagLock_);
    syncInProgress_.store(v);
    if (!v) clearRunOwner();
    flagChanged_.notify_all();
}

void SyncBarController::clearRunOwner() {
    runOwner_ = 0;
    runWorker_.reset();
}

std::uint64_t SyncBarController::beginRun(bool foreground, bool onlyIfIdle) {
    std::lock_guard<std::mutex> guard(flagLock_);
    if (onlyIfIdle && syncInProgress_.load()) return 0;
    std::uint64_t ticket = ++nextTicket_;
    runOwner_ = ticket;
    runWorker_ = platform::WorkerThread::current();
    syncInProgress_.store(true);
    if (foreground) foregroundSyncInProgress_.store(true);
    return ticket;
}

void SyncBarController::endRun(std::uint64_t ticket) {
    std::lock_guard<std::mutex> guard(flagLock_);
    if (ticket == 0 || runOwner_ != ticket) return;
    clearRunOwner();
    syncInProgress_.store(false);
    foregroundSyncInProgress_.store(false);
    flagChanged_.notify_all();
}

void SyncBarController::wakeMainThread() {
    platform::RunLoop::main().performOnMain([] { PZPlinkoraSingleton::sharedPZPlinkora().doNothing(); }, false);
}

bool SyncBarController::workerCancelled() { return platform::WorkerThread::currentIsCancelled(); }

// --- requests -------------------------------------------------------------------------

bool SyncBarController::requestDropped() const {
    // Sync on edit is on while the stored value is NO; a user is logged in
    // when the user id has two characters or more.
    return sleeping_.load() || PZPrefs::syncOnEditType() || !PZPrefs::isLoginValid();
}

void SyncBarController::enqueue(Queue& queue, Request request) {
    std::lock_guard<std::mutex> guard(queue.lock);
    auto& waiting = queue.requests;
    if (std::find(waiting.begin(), waiting.end(), request) == waiting.end()) waiting.push_back(request);
}

SyncBarController::Request SyncBarController::takeLast(Queue& queue) {
    std::lock_guard<std::mutex> guard(queue.lock);
    if (queue.requests.empty()) return {};
    Request request = queue.requests.back();
    queue.requests.pop_back();
    return request;
}

void SyncBarController::empty(Queue& queue) {
    std::lock_guard<std::mutex> guard(queue.lock);
    queue.requests.clear();
}

std::vector<std::int32_t> SyncBarController::idsOfKind(const Queue& queue, bool deletion) {
    std::lock_guard<std::mutex> guard(queue.lock);
    std::vector<std::int32_t> ids;
    for (const auto& request : queue.requests)
        if (request.deletion == deletion) ids.push_back(request.id);
    return ids;
}

void SyncBarController::setSyncThread(std::shared_ptr<platform::WorkerThread> worker) {
    std::lock_guard<std::mutex> guard(stateLock_);
    syncThread_ = std::move(worker);
}

bool SyncBarController::reserveOrEnqueue(Queue& queue, Request request) {
    // Marked before the worker starts, so that a second request made before
    // the worker runs waits in its queue instead of starting a second sync,
    // and a full-sync request sees a single-item sync to replace. The look at
    // the flags, the mark and the queueing are one step under the flag lock:
    // two requests at once (the main thread's and a worker's hand-on) never
    // both start a worker, and a request queued while a run ends is queued
    // before that run's end looks for a waiting one. The error's end clears
    // its flag under the same lock, so a request it held off is either
    // queued before that end hands one on, or started.
    std::lock_guard<std::mutex> guard(flagLock_);
    if (busy() || showingError_.load()) {
        enqueue(queue, request);
        return false;
    }
    syncInProgress_.store(true);
    foregroundSyncInProgress_.store(true);
    clearRunOwner();
    return true;
}

void SyncBarController::startWorker(const char* name, std::int32_t rowid,
                                    void (SyncBarController::*body)(std::int32_t)) {
    // The lock is held until the new worker is recorded: a worker that ends at
    // once and starts the next one records its successor after itself.
    std::lock_guard<std::mutex> guard(stateLock_);
    syncThread_ = platform::WorkerThread::start(name, [this, body, rowid] { (this->*body)(rowid); });
}

bool SyncBarController::synchronizeEverything() {
    if (sleeping_.load() || showingError_.load()) return false;
    // A full sync already runs (or waits for its worker).
    if ((syncInProgress_.load() && !foregroundSyncInProgress_.load()) || fullSyncPending_.load()) return false;
    // Before any login there is nothing to sync with: the alert that sync
    // would have shown, and nothing starts (so no start or end is announced).
    if (!PZPrefs::loginEmail() && !PZPrefs::loginPassword()) {
        PZAlert::sharedAlert().showAlert(1);
        return false;
    }

    if (PZDevice::multitaskingIsSupported()) {
        auto grant = platform::Application::beginBackgroundTask([] {
            platform::RunLoop::main().post([] { sharedController().endBackgroundTask(true); });
        });
        bgTask_.store(grant);
        // No background time: no sync, so no start is announced.
        if (grant == platform::Application::kInvalidBackgroundTask) return false;
        platform::NotificationCenter::defaultCenter().post(NotificationSyncStarted, this);
        fullSyncPending_.store(true);
        // The default-priority global queue's stand-in: one worker per job.
        const std::uint64_t cancels = cancelRequests_.load();
        platform::WorkerThread::start(kEverythingThread, [this, cancels] { runFullSyncJob(cancels); });
        return true;
    }
    platform::NotificationCenter::defaultCenter().post(NotificationSyncStarted, this);
    // A single-item sync is stopped here and waited for on the new worker: an
    // add on its way ends with its answer, which the main thread does not wait for.
    const std::uint64_t cancels = cancelRequests_.load();
    const bool replacing = foregroundSyncInProgress_.load();
    if (replacing) stopRunning();
    fullSyncPending_.store(true);
    auto token = devToken();
    std::lock_guard<std::mutex> guard(stateLock_);
    syncThread_ = platform::WorkerThread::start(
        kEverythingThread, [this, token, replacing, cancels] { fullSyncAfter(replacing, cancels, token); });
    return true;
}

void SyncBarController::runFullSyncJob(std::uint64_t cancels) {
    const bool replacing = foregroundSyncInProgress_.load();
    if (replacing) stopRunning();
    fullSyncAfter(replacing, cancels, devToken());
    platform::RunLoop::main().post([] { sharedController().endBackgroundTask(false); });
}

void SyncBarController::fullSyncAfter(bool replacing, std::uint64_t cancels, const std::optional<std::string>& token) {
    if (replacing) {
        waitForRunEnd(std::nullopt);
        slideDownAfterCancel();
        ++cancels;   // its own stop of the sync it replaces
    }
    // A cancel since the request (the background time running out while an
    // add's answer is awaited, a purge) stops this sync too, before it starts.
    threadedSync(token, cancels);
}

void SyncBarController::endBackgroundTask(bool cancel) {
    // Whichever of the expiry and the job's end comes first ends the grant.
    auto grant = bgTask_.exchange(platform::Application::kInvalidBackgroundTask);
    if (grant == platform::Application::kInvalidBackgroundTask) return;
    if (cancel) {
        // The background time is over. The process lives on, so an add on its
        // way is not dropped: its worker reads the answer when it comes (the
        // main thread does not wait for it). No sync starts until the
        // application is active again (the delegate wakes the bar then).
        sleeping_.store(true);
        cancelSyncThen([] {});
    }
    platform::Application::endBackgroundTask(grant);
}

void SyncBarController::syncTask(std::int32_t rowid) { requestTaskSync({rowid, false}); }
void SyncBarController::syncTaskDeletion(std::int32_t pzid) { requestTaskSync({pzid, true}); }
void SyncBarController::syncNote(std::int32_t rowid) { requestNoteSync({rowid, false}); }
void SyncBarController::syncNoteDeletion(std::int32_t pzid) { requestNoteSync({pzid, true}); }

bool SyncBarController::requestTaskSync(Request request) {
    if (requestDropped()) return false;
    if (!reserveOrEnqueue(toSync_, request)) return true;
    currentSyncingTask_.store(packed(request));
    startWorker(kTaskThread, request.id,
                request.deletion ? &SyncBarController::threadedTaskDeletionSync : &SyncBarController::threadedTaskSync);
    return true;
}

bool SyncBarController::requestNoteSync(Request request) {
    if (requestDropped()) return false;
    if (!reserveOrEnqueue(notesToSync_, request)) return true;
    currentSyncingNote_.store(packed(request));
    startWorker(kNoteThread, request.id,
                request.deletion ? &SyncBarController::threadedNoteDeletionSync : &SyncBarController::threadedNoteSync);
    return true;
}

void SyncBarController::setToken(const std::optional<std::string>& token) {
    if (sleeping_.load() || !token) return;
    std::lock_guard<std::mutex> guard(stateLock_);
    devToken_ = token;
}

void SyncBarController::synchronizeToken() {
    if (sleeping_.load() || showingError_.load() || !PZPrefs::isLoginValid()) return;
    auto token = devToken();
    std::lock_guard<std::mutex> guard(stateLock_);
    syncThread_ = platform::WorkerThread::start(kTokenThread, [this, token] { threadedRemoteRegister(token); });
}

void SyncBarController::tellNetworkToCancel() {
    // The client's cancel ends a request waiting for its reply at once, from any thread.
    Network::sharedNetwork().cancelSync();
    PZPlinkoraSingleton::sharedPZPlinkora().doNothing();
}

void SyncBarController::stopRunning() {
    cancelRequests_.fetch_add(1);
    Network::sharedNetwork().cancelSync();
    if (auto worker = syncThread(); worker && !worker->isFinished()) {
        // A worker that has not reached the client yet skips it and hands nothing on.
        worker->cancel();
        tellNetworkToCancel();
    }
    empty(toSync_);
    empty(notesToSync_);
}

void SyncBarController::waitForRunEnd(std::optional<double> dropAddsAfter) {
    // Waits for the running worker's end (its endRun signals), never for
    // an event from a thread that may have ended already.
    const auto dropAt = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(dropAddsAfter.value_or(0)));
    std::unique_lock<std::mutex> lock(flagLock_);
    // On a worker, waiting for a run that waits for the network is waiting
    // for the network too (what waits for the workers' own work does not wait for it).
    platform::WorkerThread::WaitingFor waiting;
    while (syncInProgress_.load()) {
        waiting.set(runWorker_);
        if (flagChanged_.wait_for(lock, kCancelRepeat, [this] { return !syncInProgress_.load(); })) break;
        if (dropAddsAfter && std::chrono::steady_clock::now() >= dropAt)
            Network::sharedNetwork().dropAddOnItsWay();
        else
            Network::sharedNetwork().cancelSync();
    }
}

void SyncBarController::slideDownAfterCancel() {
    if (platform::RunLoop::isMainThread())
        slideDownSyncBar(kCancelSlideDown);
    else
        platform::RunLoop::main().post([] { sharedController().slideDownSyncBar(kCancelSlideDown); });
}

void SyncBarController::cancelSync() {
    stopRunning();
    waitForRunEnd(std::nullopt);
    slideDownAfterCancel();
}

void SyncBarController::cancelSyncLeaving(double addGrace) {
    stopRunning();
    waitForRunEnd(addGrace);
    slideDownAfterCancel();
    // The process may end before the main loop runs again: what waited for
    // this end is done now (the waiting worker's later call finds nothing).
    if (platform::RunLoop::isMainThread()) runAfterCancel(true);
}

void SyncBarController::cancelSyncThen(std::function<void()> then) {
    afterCancel_.push_back(std::move(then));
    // With work waiting already, the wait for the end is under way.
    if (afterCancel_.size() == 1) runAfterCancel(false);
}

void SyncBarController::runAfterCancel(bool leaving) {
    if (afterCancel_.empty()) return;
    // Leaving asleep (quitting), a sync that starts now writes nothing (a
    // full sync waiting for its worker finds the application asleep): the
    // run that could has been waited for.
    if (!(leaving && (sleeping_.load() || !busy()))) {
        if (busy()) {
            stopRunning();
            platform::WorkerThread::start(kCancelThread, [] {
                sharedController().cancelSync();
                // A sync started meanwhile (asked for on the main thread) is stopped too.
                platform::RunLoop::main().post([] { sharedController().runAfterCancel(false); });
            });
            return;
        }
        cancelSync();   // nothing runs: returns at once
    }
    // Taken first: work that asks for another wait starts it afresh.
    for (auto& work : std::exchange(afterCancel_, {})) work();
    // Requests made while the stopped run ended waited for that end.
    if (!leaving) handOnIfIdle();
}

// --- workers ------------------------------------------------------------------------------

void SyncBarController::threadedSync(const std::optional<std::string>& token, std::uint64_t cancels) {
    // Marked before the pending mark goes, so the sync never looks idle.
    std::uint64_t run = beginRun(!PZDevice::multitaskingIsSupported());
    fullSyncPending_.store(false);
    nameWorker(kEverythingThread);
    Network& network = Network::sharedNetwork();
    // Marked running before it looks: an application that has gone to sleep
    // since (quitting, the background time over) or a cancel since the
    // request starts nothing, and a cancel or sleep later finds the run to
    // cancel. A cancel during the registration also stops the sync (which
    // would otherwise clear the client's cancel flag and start afresh).
    auto stopped = [this, cancels] { return sleeping_.load() || cancelRequests_.load() != cancels; };
    if (!stopped()) {
        // The sync sends every change made so far: what waits for its own run has nothing more to send.
        empty(toSync_);
        empty(notesToSync_);
    }
    if (token && !stopped()) network.establishPush(token);
    if (!stopped()) network.synchronize();
    requestDeletedMeanwhile(cancels);
    endRun(run);
    // Changes asked for during the sync may have come after it sent their kind.
    handOnWaitingID(true, cancels);
    wakeMainThread();
}

void SyncBarController::threadedTaskSync(std::int32_t rowid) { runTaskSync({rowid, false}); }
void SyncBarController::threadedTaskDeletionSync(std::int32_t pzid) { runTaskSync({pzid, true}); }
void SyncBarController::threadedNoteSync(std::int32_t rowid) { runNoteSync({rowid, false}); }
void SyncBarController::threadedNoteDeletionSync(std::int32_t pzid) { runNoteSync({pzid, true}); }

void SyncBarController::runTaskSync(Request request) {
    const std::uint64_t cancels = cancelRequests_.load();
    nameWorker(kTaskThread);
    std::uint64_t run = beginRun(true);
    Network& network = Network::sharedNetwork();
    std::int32_t result = 0;
    if (!workerCancelled())
        result = request.deletion ? network.smallSyncDeletion(request.id) : network.smallSync(request.id);
    platform::Dictionary info{{"lastComplete", platform::Value(request.id)}, {"lastRepeat", platform::Value(result)}};
    platform::RunLoop::main().performOnMain(
        [info] { PZPlinkoraSingleton::sharedPZPlinkora().postSyncDoneNotification(info); }, false);
    requestDeletedMeanwhile(cancels);
    endRun(run);
    // This run's request is forgotten before a waiting one may become current.
    std::int64_t mine = packed(request);
    currentSyncingTask_.compare_exchange_strong(mine, 0);
    handOnWaitingID(true, cancels);
    wakeMainThread();
}

void SyncBarController::runNoteSync(Request request) {
    const std::uint64_t cancels = cancelRequests_.load();
    nameWorker(kNoteThread);
    std::uint64_t run = beginRun(true);
    Network& network = Network::sharedNetwork();
    if (!workerCancelled()) {
        if (request.deletion)
            network.smallNoteDeletionSync(request.id);
        else
            network.smallNoteSync(request.id);
    }
    requestDeletedMeanwhile(cancels);
    endRun(run);
    std::int64_t mine = packed(request);
    currentSyncingNote_.compare_exchange_strong(mine, 0);
    handOnWaitingID(false, cancels);
    wakeMainThread();
    platform::Dictionary info{{"noteID", platform::Value(request.id)}};
    platform::RunLoop::main().performOnMain(
        [info] { PZPlinkoraSingleton::sharedPZPlinkora().postSyncDoneNotification(info); }, false);
}

void SyncBarController::threadedRemoteRegister(const std::optional<std::string>& token) {
    const std::uint64_t cancels = cancelRequests_.load();
    nameWorker(kRegisterThread);
    // Beside another sync this run marks nothing, so its end clears nothing of the other's.
    std::uint64_t run = beginRun(true, true);
    // Silent for this registration only: the mode goes with the run that holds
    // the client, so a sync running beside it keeps its alerts.
    if (!workerCancelled()) Network::sharedNetwork().establishPush(token, true);
    endRun(run);
    // Beside another sync, that sync's end hands on what waits.
    if (run != 0) handOnWaitingID(true, cancels);
    wakeMainThread();
}

void SyncBarController::handOnWaitingID(bool taskFirst, std::uint64_t cancels) {
    // A cancel asked for since this run began hands nothing on, even before
    // it reaches this worker: it stops the request first, so the run can end
    // while the cancel has yet to mark the worker and empty the queues.
    if (workerCancelled() || cancelRequests_.load() != cancels) return;
    for (;;) {
        bool tasks = taskFirst;
        Request request = takeLast(tasks ? toSync_ : notesToSync_);
        if (request.id == 0) {
            tasks = !taskFirst;
            request = takeLast(tasks ? toSync_ : notesToSync_);
        }
        if (request.id == 0) return;
        // One started (or queued again) is handed on; one with nothing left
        // to send, or dropped by the guards, lets the next one go.
        if (!requestDropped() && sentAlready(request, tasks)) continue;
        if (tasks ? requestTaskSync(request) : requestNoteSync(request)) return;
    }
}

void SyncBarController::requestDeletedMeanwhile(std::uint64_t cancels) {
    const auto deleted = Network::sharedNetwork().takeDeletedMeanwhile();
    if (workerCancelled() || cancelRequests_.load() != cancels) return;
    for (const auto& d : deleted) {
        const Request request{static_cast<std::int32_t>(d.serverID), true};
        if (d.kind == QueuedDelete::kNotebook)
            requestNoteSync(request);
        else if (d.kind == QueuedDelete::kTask)
            requestTaskSync(request);
    }
}

void SyncBarController::handOnIfIdle() {
    if (!busy()) handOnWaitingID(true, cancelRequests_.load());
}

bool SyncBarController::sentAlready(Request request, bool task) {
    if (request.deletion || request.id <= 0) return false;
    // Read from the row (a worker works on records of its own).
    std::optional<DBDatabase::PrivateRecords> own;
    if (!platform::RunLoop::isMainThread()) own.emplace();
    const auto rowid = static_cast<std::uint32_t>(request.id);
    if (task) {
        auto record = Task::taskWithID(rowid);
        return record && record->pzid() != 0 && !record->dirty();
    }
    auto record = Notebook::findNotebookWithID(rowid);
    return record && record->pzid() != 0 && !record->dirty();
}

// --- the bar ------------------------------------------------------------------------------------

platform::Color SyncBarController::normalBackground() { return platform::Color::black().withAlpha(0.6); }
platform::Color SyncBarController::errorBackground() { return platform::Color::rgba(0.2, 0, 0, 0.9); }

void SyncBarController::loadView() {
    const double width = platform::Screen::bounds().width();
    auto bar = std::make_shared<platform::View>(platform::Rect(0, 0, width, kBarHeight));
    bar->setBackgroundColor(normalBackground());
    bar->setAutoresizingMask(platform::AutoresizingFlexibleWidth);
    status_ = std::make_shared<platform::Label>(platform::Rect(10, 0, width / 2 - 15, kBarHeight));
    status_->setTextColor(platform::Color::whiteColor());
    status_->setFont(platform::Font::boldSystemFont(12));
    progress_ = std::make_shared<platform::ProgressView>(platform::Rect(width / 2 + 5, 5.5, width / 2 - 15, 9));
    bar->addSubview(status_);
    bar->addSubview(progress_);
    setView(bar);
}

void SyncBarController::viewDidLoad() {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(NotificationSyncNow, nullptr, [this](const platform::Notification&) { synchronizeEverything(); }, this);
    center.addObserver(NotificationSyncPush, nullptr, [this](const platform::Notification&) { synchronizeToken(); }, this);
}

void SyncBarController::positionSyncBarInView(platform::View& v) {
    const platform::Rect& frame = v.frame();
    view()->setFrame(platform::Rect(frame.x(), frame.height() - visibleHeight_, frame.width(), kBarHeight));
}

void SyncBarController::slideUpSyncBar(double duration, const std::optional<std::string>& text) {
    if (!(visibleHeight_ < 1) || barVisible_.load()) return;
    view();
    progress_->setProgress(0);
    visibleHeight_ = kBarHeight;
    slideBar(kSlideUp, text ? platform::Value(*text) : platform::Value(), duration, -kBarHeight);
}

void SyncBarController::slideDownSyncBar(double duration) {
    if (!(visibleHeight_ > 1) || !barVisible_.load()) return;
    visibleHeight_ = 0;
    slideBar(kSlideDown, platform::Value(), duration, kBarHeight);
}

void SyncBarController::slideBar(const char* name, platform::Value context, double duration, double dy) {
    platform::ViewAnimation::beginAnimations(name, std::move(context));
    platform::ViewAnimation::setAnimationDuration(duration);
    platform::ViewAnimation::setAnimationDidStopHandler(
        [](const std::string& animation, bool finished, const platform::Value& animationContext) {
            sharedController().animationDidStop(animation, finished, animationContext);
        });
    view()->setFrame(view()->frame().offsetBy(0, dy));
    platform::ViewAnimation::commitAnimations();
}

void SyncBarController::animationDidStop(const std::string& name, bool, const platform::Value& context) {
    view();
    if (name == kSlideUp) {
        visibleHeight_ = kBarHeight;
        barVisible_.store(true);
        if (context.isString()) update(context);
        return;
    }
    visibleHeight_ = 0;
    barVisible_.store(false);
    progress_->setHidden(false);
    if (savedFrame_.width() != 0) status_->setFrame(savedFrame_);
    view()->setBackgroundColor(normalBackground());
}

void SyncBarController::update(const platform::Value& object) {
    if (!object.isString()) return;
    view();
    // The leading number of the text (0 when none), as a fraction.
    double fraction = object.doubleValue() / 100;
    if (fraction > 0)
        progress_->setProgress(fraction);
    else
        status_->setText(object.string());
}

void SyncBarController::syncError(const std::string& text) {
    view();
    savedFrame_ = status_->frame();
    progress_->setHidden(true);
    const platform::Rect& label = status_->frame();
    status_->setFrame(platform::Rect(10, label.y(), view()->bounds().width() - 20, label.height()));
    view()->setBackgroundColor(errorBackground());
    showingError_.store(true);
    if (syncBarUp())
        update(platform::Value(text));
    else
        slideUpSyncBar(kErrorSlideUp, text);

    std::lock_guard<std::mutex> guard(stateLock_);
    errorText_ = text;
    if (errorTimer_) errorTimer_->invalidate();
    errorTimer_ = platform::RunLoop::main().scheduleTimer(
        kErrorShownSeconds, false, [](platform::Timer&) { sharedController().finishedDisplayingError(); });
}

void SyncBarController::finishedDisplayingError() {
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        errorText_.clear();
        errorTimer_.reset();
    }
    {
        std::lock_guard<std::mutex> guard(flagLock_);
        showingError_.store(false);
    }
    PZPlinkoraSingleton::sharedPZPlinkora().removeSyncStatus();
    // The edits made while the error showed.
    handOnIfIdle();
}

bool SyncBarController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const {
    if (platform::Device::isPad() || !PZPrefs::lockRotation()) return true;
    return o == platform::InterfaceOrientation::Portrait;
}

// --- state -------------------------------------------------------------------------------------

std::optional<std::string> SyncBarController::devToken() const {
    std::lock_guard<std::mutex> guard(stateLock_);
    return devToken_;
}

std::string SyncBarController::errorText() const {
    std::lock_guard<std::mutex> guard(stateLock_);
    return errorText_;
}

std::vector<std::int32_t> SyncBarController::toSync() const { return idsOfKind(toSync_, false); }
std::vector<std::int32_t> SyncBarController::notesToSync() const { return idsOfKind(notesToSync_, false); }
std::vector<std::int32_t> SyncBarController::taskDeletionsToSync() const { return idsOfKind(toSync_, true); }
std::vector<std::int32_t> SyncBarController::noteDeletionsToSync() const { return idsOfKind(notesToSync_, true); }

std::shared_ptr<platform::WorkerThread> SyncBarController::syncThread() const {
    std::lock_guard<std::mutex> guard(stateLock_);
    return syncThread_;
}

void SyncBarController::reset() {
    empty(toSync_);
    empty(notesToSync_);
    afterCancel_.clear();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        if (errorTimer_) errorTimer_->invalidate();
        errorTimer_.reset();
        errorText_.clear();
        syncThread_.reset();
        devToken_.reset();
    }
    {
        std::lock_guard<std::mutex> guard(flagLock_);
        clearRunOwner();
        syncInProgress_ = false;
        foregroundSyncInProgress_ = false;
    }
    sleeping_ = false;
    showingError_ = false;
    fullSyncPending_ = false;
    currentSyncingTask_ = 0;
    currentSyncingNote_ = 0;
    bgTask_ = platform::Application::kInvalidBackgroundTask;
    setView(nullptr);
    progress_.reset();
    status_.reset();
    savedFrame_ = platform::Rect();
    visibleHeight_ = 0;
    barVisible_ = false;
}
