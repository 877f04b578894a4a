#pragma once
// The sync coordinator and the 20-point sync status bar.
//
// Coordinator: decides when the service client (Network) runs and on which
// thread. At most one sync runs at a time; single-task and single-page
// requests made meanwhile (for the item syncing now too) or while an error
// shows wait in two queues of row ids (no duplicates: repeated requests for
// one item are one run) and are handed on one at a time, the most recent
// first, as each run ends (a full sync's, a token registration's too) and
// as the error ends. One whose record the service knows and that has not
// changed since it was sent (by the run it waited for, say) is passed over.
// A task or page deleted while its add was on its way has its deletion
// queued by the add's answer, not by a screen: the run that stored that
// answer asks for it as it ends, under the same guards, unless it sent the
// deletion itself (a full sync) or a cancel came since it began (then it
// stays queued on disk for the next sync).
// A full sync sends every change: the queues are emptied as it starts. A
// full-sync request replaces a running single-item sync. The
// entry operations are called on the main thread; the workers run on named
// worker threads:
//   com.plinkora.sync.everything   full sync (on a multitasking device as the
//                                  job of a background-task grant)
//   com.plinkora.sync.task         one task
//   com.plinkora.sync.note         one notebook page
//   com.plinkora.sync.token        push-token registration (renames itself
//                                  com.plinkora.remoteregister)
// The flags are atomic. Workers set and clear syncInProgress and
// foregroundSyncInProgress under flagLock_ and signal flagChanged_, which is
// what cancelSync waits on. A run clears only the flags it set itself (a
// token registration that started beside another sync leaves them alone).
// A single-item request looks at the flags and marks them (or queues itself)
// in one step under flagLock_ (lock order: flagLock_, then a queue's lock),
// so two single-item workers never run at once. A worker waiting for a run's
// end waits for that run's worker (platform::WorkerThread::WaitingFor): while
// that run waits for the service, so does the waiter.
//
// Cancelling stops a run at its next request, and a request on its way at
// once, except an add (task, page, group) that has gone out: the service has
// made the record, so the add runs to its answer or its time limit and the
// new server id is written back first (the full sync that replaces a
// single-item one waits for it, and sends nothing twice).
//
// Bar: the view of this controller, built with the headless toolkit: a status
// label and a progress view on a black (alpha 0.6) background that slides up
// from the bottom edge of the main view while a sync runs and turns dark red
// for 5 s on an error. Bar operations belong to the main thread; animations
// finish on the next main-loop pass (animationDidStop).

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Control.hpp"
#include "platform/Label.hpp"
#include "platform/RunLoop.hpp"
#include "platform/ViewController.hpp"
#include "platform/Window.hpp"

namespace platform {
class WorkerThread;
}

// Posted on the main thread when a full sync is about to start (object: the controller).
inline constexpr const char* NotificationSyncStarted = "NotificationSyncStarted";
// Posted by anyone to ask for a full sync.
inline constexpr const char* NotificationSyncNow = "NotificationSyncNow";
// Posted when the push token should be registered with the service.
inline constexpr const char* NotificationSyncPush = "NotificationSyncPush";

class SyncBarController : public platform::ViewController {
public:
    // The application's one sync coordinator (the application delegate and
    // the coordinator hand out this instance). Never destroyed.
    static SyncBarController& sharedController();
    ~SyncBarController() override;

    // ---- requests (main thread) ----
    // Requests a full sync (also the observer of NotificationSyncNow): ignored
    // while sleeping, while an error shows, or while a full sync runs or waits
    // to run; before any login (neither an e-mail nor a password stored) it
    // starts nothing and shows the sync's alert "You have not setup
    // synchronization yet" at once; else runs the sync inside a background-task grant (multitasking
    // device; a refused grant starts nothing) or on its own thread, and posts
    // NotificationSyncStarted once it is sure to run. A running single-item
    // sync is cancelled first. True when a sync was started.
    bool synchronizeEverything();
    // A sync's end is still to be announced (NotificationSyncDone), so a
    // full-sync request refused now is answered by it: a full sync runs or
    // is about to, or a sync error shows (its end is announced as a sync's
    // end). False while sleeping (nothing is announced then).
    bool syncEndToCome() const { return !sleeping_.load() && (busy() || showingError_.load()); }
    // Requests the sync of one task by its row id: ignored while sleeping,
    // with sync-on-edit switched off, or when no user is logged in (the
    // change stays on the device for the next sync); queued while a sync runs
    // (the task's own too) or is about to, and while an error shows; else
    // started at once on the worker "com.plinkora.sync.task". A row id whose
    // task is gone by then sends nothing.
    void syncTask(std::int32_t rowid);
    // Requests the sending of the queued deletion of a task, by the server id
    // it is queued under (after a synced task was deleted), with the same
    // guards and queue as syncTask. Requests keep their kind: a server id is
    // never read as a row id, so another task whose row id equals it is not sent.
    void syncTaskDeletion(std::int32_t pzid);
    // The same two for a notebook page (queue notesToSync, worker "com.plinkora.sync.note").
    void syncNote(std::int32_t rowid);
    void syncNoteDeletion(std::int32_t pzid);
    // Keeps the push device token (bytes) for the next full sync or registration.
    void setToken(const std::optional<std::string>& token);
    // Registers the kept token with the service (observer of NotificationSyncPush).
    void synchronizeToken();
    // Stops what runs and empties both queues; returns once no sync is in
    // progress, then slides the bar down. An add on its way is waited for
    // (up to its time limit): on the main thread use one of the two below.
    void cancelSync();
    // cancelSync for an application going away (quitting, going to the
    // background without multitasking):
    // an add on its way gets `addGrace` seconds for its answer and is then
    // dropped (Network::dropAddOnItsWay), so this returns within about that
    // time whatever the service does. On the main thread it then runs the
    // work cancelSyncThen left waiting for the sync's end.
    static constexpr double kLeavingAddGrace = 1.5;
    void cancelSyncLeaving(double addGrace = kLeavingAddGrace);
    // Main thread: cancels as cancelSync without waiting, and runs `then` on
    // the main thread once no sync runs (at once when none does). The wait
    // for an add's answer is a worker's ("com.plinkora.sync.cancel"). Work
    // still waiting when the application goes away runs at the end of
    // cancelSyncLeaving (on the main thread), so it is done before the
    // process ends. Each `then` runs once. Also the background time running
    // out (nothing to run then).
    void cancelSyncThen(std::function<void()> then);
    // Wakes a request waiting for its reply so that it sees the cancel flag.
    void tellNetworkToCancel();

    // ---- the bar (main thread) ----
    // The bar's frame: at the bottom of `view`, visibleHeight above its lower edge, 20 high.
    void positionSyncBarInView(platform::View& view);
    // Slides the bar up over `duration` seconds, then shows `status` (refused unless fully down).
    void slideUpSyncBar(double duration, const std::optional<std::string>& status);
    // Slides the bar down (refused unless fully up).
    void slideDownSyncBar(double duration);
    bool syncBarUp() const { return visibleHeight_ > 1; }
    // A string shows as progress when it starts with a positive number (a
    // per-cent), else as the status text; anything else is ignored.
    void update(const platform::Value& object);
    // Shows the text as a sync error on a red bar and removes it after 5 s
    // (while it shows, full syncs and token registrations are ignored and
    // single-item requests wait).
    void syncError(const std::string& text);
    // The error's end: a request that waited for it is handed on.
    void finishedDisplayingError();
    // The end of a slide animation ("SYNCUP" or "SYNCDOWN").
    void animationDidStop(const std::string& name, bool finished, const platform::Value& context);
    // Free rotation on a tablet, and on a phone unless rotation is locked.
    bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) const override;
    void didRotateFromInterfaceOrientation(platform::InterfaceOrientation from) override {}

    platform::ProgressView* progress() const { return progress_.get(); }
    platform::Label* status() const { return status_.get(); }
    const platform::Rect& savedFrame() const { return savedFrame_; }
    double visibleHeight() const { return visibleHeight_; }
    bool barVisible() const { return barVisible_.load(); }

    // ---- state ----
    bool sleeping() const { return sleeping_.load(); }
    void setSleeping(bool v) { sleeping_.store(v); }
    bool showingError() const { return showingError_.load(); }
    void setShowingError(bool v) { showingError_.store(v); }
    bool syncInProgress() const { return syncInProgress_.load(); }
    void setSyncInProgress(bool v);
    bool foregroundSyncInProgress() const { return foregroundSyncInProgress_.load(); }
    void setForegroundSyncInProgress(bool v) { foregroundSyncInProgress_.store(v); }
    // The id of the task or page syncing now (0: none), and whether it is a
    // deletion's server id.
    std::int32_t currentSyncingTaskID() const { return idOf(currentSyncingTask_.load()); }
    bool currentSyncingTaskIsDeletion() const { return isDeletion(currentSyncingTask_.load()); }
    std::int32_t currentSyncingNoteID() const { return idOf(currentSyncingNote_.load()); }
    bool currentSyncingNoteIsDeletion() const { return isDeletion(currentSyncingNote_.load()); }
    std::uint32_t bgTask() const { return bgTask_.load(); }
    std::optional<std::string> devToken() const;
    // The error text while an error shows (empty when none).
    std::string errorText() const;
    // Copies of the waiting row ids, oldest first.
    std::vector<std::int32_t> toSync() const;
    std::vector<std::int32_t> notesToSync() const;
    // Copies of the waiting deletions' server ids, oldest first.
    std::vector<std::int32_t> taskDeletionsToSync() const;
    std::vector<std::int32_t> noteDeletionsToSync() const;
    // The last worker started for a single item, a token or a full sync on a
    // device without multitasking (null before the first).
    std::shared_ptr<platform::WorkerThread> syncThread() const;

    // Drops waiting ids, the token, the bar's view and observers, clears
    // every flag and the error (tests, as a new process).
    void reset();

    // ---- the worker bodies (each on its own thread) ----
    // The full sync: none (the token registration included) after a cancel
    // beyond the `cancels` counted when it was asked for.
    void threadedSync(const std::optional<std::string>& token, std::uint64_t cancels);
    void threadedTaskSync(std::int32_t rowid);
    void threadedTaskDeletionSync(std::int32_t pzid);
    void threadedNoteSync(std::int32_t rowid);
    void threadedNoteDeletionSync(std::int32_t pzid);
    void threadedRemoteRegister(const std::optional<std::string>& token);

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    SyncBarController() = default;

    // A waiting request: a row id, or (deletion) a server id.
    struct Request {
        std::int32_t id = 0;
        bool deletion = false;
        bool operator==(const Request& other) const { return id == other.id && deletion == other.deletion; }
    };
    struct Queue {
        mutable std::mutex lock;
        std::vector<Request> requests;
    };
    // The current request packed in one atomic word: the id, and the kind above it.
    static std::int64_t packed(Request r) {
        return (r.deletion ? (std::int64_t{1} << 32) : 0) | static_cast<std::uint32_t>(r.id);
    }
    static std::int32_t idOf(std::int64_t word) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(word)); }
    static bool isDeletion(std::int64_t word) { return (word >> 32) != 0; }
    static void enqueue(Queue& queue, Request request);
    // The most recently queued request, removed; id 0 when the queue is empty.
    static Request takeLast(Queue& queue);
    static void empty(Queue& queue);
    static std::vector<std::int32_t> idsOfKind(const Queue& queue, bool deletion);
    // Marks a single-item run as started (true), or queues the request when a
    // sync runs or a full sync is about to, or an error shows (false).
    bool reserveOrEnqueue(Queue& queue, Request request);
    // False when the guards drop the request; true when it started or waits.
    bool requestTaskSync(Request request);
    bool requestNoteSync(Request request);
    void runTaskSync(Request request);
    void runNoteSync(Request request);
    // After a worker: one waiting id is requested again (its own queue first),
    // unless a cancel came since the run began (`cancels`: the count of cancels then).
    void handOnWaitingID(bool taskFirst, std::uint64_t cancels);
    // The same when no sync runs (the error's end, the end of a cancel's wait).
    void handOnIfIdle();
    // Before a worker's run ends: the deletions its adds' answers queued
    // (Network::takeDeletedMeanwhile) are asked for as a screen asks for a
    // synced record's, so they wait in their queues (or are dropped by the
    // guards) and are handed on as the run ends. Not after a cancel since
    // the run began (`cancels`): they stay queued on disk for the next sync.
    void requestDeletedMeanwhile(std::uint64_t cancels);
    // The record of a waiting row-id request is known to the service and
    // unchanged since it was sent: nothing to send.
    static bool sentAlready(Request request, bool task);
    // Sleeping, sync on edit off, or nobody logged in.
    bool requestDropped() const;
    // A sync runs, or a full sync is about to.
    bool busy() const { return syncInProgress_.load() || fullSyncPending_.load(); }
    void startWorker(const char* name, std::int32_t rowid, void (SyncBarController::*body)(std::int32_t));
    void setSyncThread(std::shared_ptr<platform::WorkerThread> worker);
    // The full sync's job on the stand-in of the default-priority global
    // queue; `cancels`: the count of cancels when it was requested.
    void runFullSyncJob(std::uint64_t cancels);
    // A full sync requested when `cancels` cancels had been asked for: with
    // `replacing`, after the single-item sync it has stopped has ended. It
    // starts nothing when another cancel came since the request.
    void fullSyncAfter(bool replacing, std::uint64_t cancels, const std::optional<std::string>& token);
    // Ends the background-task grant once (main thread). With `cancel` (the
    // grant's expiry) the bar sleeps until the application is active again
    // and the sync is cancelled without waiting (an add on its way is read
    // to its answer, not dropped).
    void endBackgroundTask(bool cancel);
    // cancelSync's first steps, which do not wait: the client's cancel, the
    // worker's flag, the queues emptied.
    void stopRunning();
    // Waits until no sync is in progress, repeating the client's cancel; with
    // `dropAddsAfter`, drops an add still on its way once that many seconds passed.
    void waitForRunEnd(std::optional<double> dropAddsAfter);
    void slideDownAfterCancel();
    // Main thread: once no sync runs, the work cancelSyncThen left waiting
    // runs, in order; while one runs, it is stopped and waited for off the
    // main thread, which then comes back here. `leaving`: at the end of
    // cancelSyncLeaving, whose wait has ended the run.
    void runAfterCancel(bool leaving);

    // A worker's run: marks the flags (foreground too when asked) and takes
    // them over; with onlyIfIdle nothing is marked while another sync runs.
    // Answers the run's ticket, 0 when it marked nothing.
    std::uint64_t beginRun(bool foreground, bool onlyIfIdle = false);
    // Clears both flags when the run still owns them, and wakes cancelSync.
    void endRun(std::uint64_t ticket);
    // No run owns the flags, nor its worker (under flagLock_).
    void clearRunOwner();
    static void wakeMainThread();
    static bool workerCancelled();

    // The bar's background colours.
    // Moves the bar by `dy` points in the named animation; its end comes to animationDidStop.
    void slideBar(const char* name, platform::Value context, double duration, double dy);
    static platform::Color normalBackground();
    static platform::Color errorBackground();

    std::atomic<bool> sleeping_{false};
    std::atomic<bool> showingError_{false};
    std::atomic<bool> syncInProgress_{false};
    std::atomic<bool> foregroundSyncInProgress_{false};
    std::atomic<bool> fullSyncPending_{false};   // requested, its worker not yet running
    std::atomic<std::uint64_t> cancelRequests_{0};   // cancelSync calls so far
    std::atomic<std::int64_t> currentSyncingTask_{0};
    std::atomic<std::int64_t> currentSyncingNote_{0};
    std::atomic<std::uint32_t> bgTask_{platform::Application::kInvalidBackgroundTask};
    Queue toSync_;
    Queue notesToSync_;

    std::mutex flagLock_;                         // flag changes of runs; runOwner_
    std::condition_variable flagChanged_;
    std::uint64_t runOwner_ = 0;                  // the run whose flags are set (0: none or reserved)
    std::shared_ptr<platform::WorkerThread> runWorker_;   // that run's worker (null: none or not yet begun)
    std::uint64_t nextTicket_ = 0;

    mutable std::mutex stateLock_;                // the token, the error text, its timer, the last worker
    std::optional<std::string> devToken_;
    std::string errorText_;
    platform::TimerRef errorTimer_;
    std::shared_ptr<platform::WorkerThread> syncThread_;
    std::vector<std::function<void()>> afterCancel_;   // main thread: waiting for the sync's end

    // The bar (main thread).
    std::shared_ptr<platform::ProgressView> progress_;
    std::shared_ptr<platform::Label> status_;
    platform::Rect savedFrame_;
    double visibleHeight_ = 0;
    std::atomic<bool> barVisible_{false};
};
