// The synchronisation runs: the full sync and the single-task and
// single-page syncs. Each is one call on the caller's worker thread; the
// usage flag keeps them (and the account calls) from overlapping, and a
// second caller is refused at once rather than queued.
//
// A kind's stamp is stored only after that kind was fetched whole, so a
// run that is cancelled (or whose list fetch fails) fetches the kind again
// next time. It is stored one second behind the service's (stampToStore),
// so that a change made later in that same second is still fetched; what
// comes twice changes nothing and is not counted.
//
// A full sync completes only when every change it tried to send got an
// answer: a send without one leaves the run ending in "Error", not in
// "Sync Complete".

#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "lists/SavedSearch.hpp"
#include "platform/Clock.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/RunLoop.hpp"
#include "platform/Window.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "shell/ErrorLogger.hpp"
#include "shell/PZFileLogger.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/AccountLink.hpp"
#include "store/DBDatabase.hpp"
#include "store/LeftAdd.hpp"
#include "store/Notebook.hpp"
#include "store/QueuedDelete.hpp"
#include "store/Task.hpp"
#include "sync/Network.hpp"
#include "sync/SyncBarController.hpp"
#include "ui/SaveFailureAlert.hpp"
#include "values/PZDate.hpp"
#include "values/PZValueText.hpp"

namespace {

// A time-stamped line in the network log.
void logNetwork(const std::string& line) { PZFileLogger::sharedLogger().LogToFileWithTimestamp(line); }

// A time-stamped line in the network log and in the error log.
void logBoth(const std::string& line) {
    logNetwork(line);
    ErrorLogger::sharedErrorLogger().log(line);
}

// "        Folders sent:     3": the label indented by 15 minus the length
// of the kind's word, then the count right-aligned in 6 characters.
std::string countLine(const std::string& word, const std::string& label, std::int64_t count) {
    const std::size_t indent = word.size() < 15 ? 15 - word.size() : 0;
    char number[32];
    std::snprintf(number, sizeof number, "%6lld", static_cast<long long>(count));
    return std::string(indent, ' ') + label + number;
}

void logCount(const std::string& word, const char* direction, std::int64_t count) {
    logBoth(countLine(word, word + " " + direction + ":", count));
}

// A kind's "sent" line, written once, with its count added to the run's
// total: where the kind's send ends, or, when a record was held back as it
// began, after the send that follows the fetch (a run that ends before
// writes it as it ends).
class SentLine {
public:
    SentLine(const char* word, std::int32_t& total) : word_(word), total_(total) {}
    SentLine(const SentLine&) = delete;
    SentLine& operator=(const SentLine&) = delete;
    ~SentLine() { write(); }
    void add(std::int32_t sent) { count_ += sent; }
    void write() {
        if (written_) return;
        written_ = true;
        logCount(word_, "sent", count_);
        total_ += count_;
    }

private:
    const char* word_;
    std::int32_t& total_;
    std::int32_t count_ = 0;
    bool written_ = false;
};

// Sends one record: an edit when the service knows it, else an add (under
// the add lock) whose new server id is stored at once, with `taken` run after
// it. True when the service took it.
template <class R>
bool sendOne(R& record, std::recursive_mutex& addLock, const std::function<bool()>& edit,
             const std::function<std::int32_t()>& add, const std::function<void()>& taken) {
    if (record.pzid() != 0) return edit();
    std::lock_guard<std::recursive_mutex> guard(addLock);
    const std::int32_t serverID = add();
    if (serverID < 1) return false;
    // The records became another account's while it was on its way (an
    // unlink, a change of account): the id is the old account's, and nothing
    // of it is kept (the write-back below checks it again as it writes).
    if (record.accountChangedSinceRead()) return false;
    // A record deleted here while its add was on its way stays deleted; its new id is queued for deletion.
    if (record.takeServerID(static_cast<std::uint32_t>(serverID))) {
        // Clean unless changed again meanwhile (the sending mark): an ordinary
        // save here would count as a change made while the record was on its way.
        platform::Error error;
        record.clearDirtyAndSaveWithoutNotification(&error);
        if (error) ErrorLogger::sharedErrorLogger().LogNSError(&error);
    }
    if (record.accountChangedSinceRead()) return false;
    taken();
    return true;
}

}  // namespace

// ---- account information and assignable users ----------------------------------------------------

bool Network::getAccountInfo() {
    currentMethod_ = kMethodGetAccountInfo;
    // One, not zero, when the time zone is not synchronised: zero is a real offset.
    const std::int64_t tz =
        PZPrefs::shouldSyncTimezone() ? pzvalues::defaultZoneOffsetAt(pzvalues::systemNow()) : 1;
    fetchXML(requestURL("getAccountInfo", {{"tz", std::to_string(tz)}}));
    if (cancelSync_.load()) return false;
    if (!error_) return true;
    if (tryOnceMore_) {
        PZPrefs::apiKeyRemove();
        PZPrefs::apiKeyExpiresRemove();
        key_.clear();
        keyExpires_ = 0;
        if (!getKey()) return false;
        tryOnceMore_ = false;
        return getAccountInfo();
    }
    showGuardedAlert(3, 1003);
    PZPrefs::apiKeyRemove();
    PZPrefs::apiKeyExpiresRemove();
    return false;
}

void Network::updateAssignableUsers() {
    currentMethod_ = kMethodGetAssignables;
    fetchXML(requestURL("getAssignables", {}));
    // A reply that could not be had says nothing about the users: the list
    // stored by an earlier run stays.
    if (!error_ && !cancelSync_.load()) PZPrefs::setListOfAssignableUsers(assignableUsers_);
}

// ---- the full sync -----------------------------------------------------------------------------

bool Network::synchronize() {
    // Given back last, on the way out: the next run may start once this one has written all it keeps.
    ClientHold hold(usingNetwork_);
    if (!hold) return false;
    // The run reads, sends and writes records of its own, never those the screens hold.
    DBDatabase::PrivateRecords ownRecords;
    // What the single-item run this sync replaced left to say, for this sync's end to decide.
    const std::optional<ReplacedRunFailure> replaced = std::exchange(replacedRunFailure_, std::nullopt);
    beginRun();
    platform::Application::setIdleTimerDisabled(true);
    totalObjectsSent = 0;
    totalObjectsReceived = 0;
    PZFileLogger::sharedLogger().outputSubDivider();
    logBoth("Starting Full Sync.");

    const bool completed = [this] {
        auto cancelled = [this] { return cancelSync_.load(); };
        if (!isInternetAvailable()) {
            if (!displayedAlert_ && !silentMode_) {
                const std::string text = "Couldn't connect to Plinkora.";
                const std::string shown = PZLocalization::localizedString(text);
                platform::RunLoop::main().performOnMain(
                    [shown] { SyncBarController::sharedController().syncError(shown); }, false);
                PZFileLogger::sharedLogger().LogToFile(text);
                ErrorLogger::sharedErrorLogger().log(text);
                // Asked for (a tap, the launch), so said where a person looks too.
                showSyncFailedAlert(SaveFailureAlert::kNoNetworkText, "");
            }
            return false;
        }

        clearSyncFlags();
        tryOnceMore_ = true;
        if (!getKey()) {
            updateSyncStatus(std::nullopt);
            return false;
        }
        if (cancelled()) return false;
        updateSyncStatus("Checking For Changes");
        logNetwork("Checking For Changes.");
        // A kind the stamps show unchanged holds nothing the service made before this moment.
        const std::int64_t stampsAskedAt = sendingTime();
        if (!getAccountInfo()) {
            updateSyncStatus("Error");
            updateSyncStatus(std::nullopt);
            return false;
        }
        if (cancelled()) return false;
        updateAssignableUsers();
        if (cancelled()) return false;

        // ---- folders, contexts, goals, locations ----
        struct GroupStep {
            GroupKind kind;
            const char* word;
            const char* status;
            int sendPercent, fetchPercent;
            bool Network::*doSync;
            std::int32_t Network::*serviceStamp;
            void (*storeStamp)(long);
            std::int32_t queuedType;
        };
        static const GroupStep steps[] = {
            {GroupKind::Folder, "Folders", "Syncing Folders", 3, 7, &Network::doFolderSync_, &Network::thisFolderEdit_,
             &PZPrefs::setLastFolderEdit, QueuedDelete::kFolder},
            {GroupKind::Context, "Contexts", "Syncing Contexts", 11, 15, &Network::doContextSync_,
             &Network::thisContextEdit_, &PZPrefs::setLastContextEdit, QueuedDelete::kContext},
            {GroupKind::Goal, "Goals", "Syncing Goals", 19, 23, &Network::doGoalSync_, &Network::thisGoalEdit_,
             &PZPrefs::setLastGoalEdit, QueuedDelete::kGoal},
            {GroupKind::Location, "Locations", "Syncing Locations", 27, 31, &Network::doLocationSync_,
             &Network::thisLocationEdit_, &PZPrefs::setLastLocationEdit, QueuedDelete::kLocation},
        };
        for (const GroupStep& step : steps) {
            updateSyncStatus(step.status);
            updateSyncPercent(step.sendPercent);
            logNetwork(std::string(step.status) + ".");
            lastObjectSyncCount = 0;
            // A group's add left unanswered is not kept (its next send adds it
            // again): what an earlier release kept of one goes, and so does the
            // claim of a copy that ended while its add was on its way. Another
            // running copy's claim stays (that copy stores the answer).
            LeftAdd::forgetLeft(step.queuedType);
            putGroups(step.kind);
            logCount(step.word, "sent", lastObjectSyncCount);
            totalObjectsSent += lastObjectSyncCount;
            lastObjectSyncCount = 0;
            if (cancelled()) return false;
            updateSyncPercent(step.fetchPercent);
            if (this->*step.doSync) {
                if (!getGroups(step.kind) || cancelled()) return false;
                step.storeStamp(stampToStore(this->*step.serviceStamp));
            }
            logCount(step.word, "recd", lastObjectSyncCount);
            totalObjectsReceived += lastObjectSyncCount;
        }

        // ---- tasks ----
        updateSyncStatus("Syncing Tasks");
        updateSyncPercent(35);
        logNetwork("Syncing Tasks.");
        lastObjectSyncCount = 0;
        forgetLeftAddsUnlessFetched(QueuedDelete::kTask, doTaskSync_, stampsAskedAt);
        const bool tasksHeld = !LeftAdd::ofKind(QueuedDelete::kTask).empty();
        SentLine tasksSent("Tasks", totalObjectsSent);
        putTasks();
        tasksSent.add(lastObjectSyncCount);
        if (!tasksHeld) tasksSent.write();
        if (cancelled()) return false;
        updateSyncPercent(50);
        lastObjectSyncCount = 0;
        if (doTaskSync_) {
            if (!getTasks(0, 500, true) || cancelled()) return false;
            PZPrefs::setLastaddedit(stampToStore(thisTaskEdit_));
        }
        tasksSent.add(sendHeldBack(tasksHeld, [this] { putTasks(); }));
        tasksSent.write();
        if (cancelled()) return false;

        // ---- notebook pages ----
        updateSyncStatus("Syncing Notes");
        updateSyncPercent(70);
        logCount("Tasks", "recd", lastObjectSyncCount);
        totalObjectsReceived += lastObjectSyncCount;
        lastObjectSyncCount = 0;
        forgetLeftAddsUnlessFetched(QueuedDelete::kNotebook, doNotebookSync_, stampsAskedAt);
        const bool pagesHeld = !LeftAdd::ofKind(QueuedDelete::kNotebook).empty();
        SentLine pagesSent("Notebook notes", totalObjectsSent);
        putNotebooks();
        pagesSent.add(lastObjectSyncCount);
        if (cancelled()) return false;
        logNetwork("Syncing Notes.");
        logNetwork(pzvalues::format("Last notebook sync        %d.", {std::int64_t{thisNoteEdit_}}));
        if (!pagesHeld) pagesSent.write();
        updateSyncPercent(80);
        lastObjectSyncCount = 0;
        if (doNotebookSync_) {
            if (!getNotebooks(true) || cancelled()) return false;
            updateSyncPercent(85);
            if (!getDeletedNotebooks() || cancelled()) return false;
            PZPrefs::setLastNotebook(stampToStore(thisNoteEdit_));
        }
        pagesSent.add(sendHeldBack(pagesHeld, [this] { putNotebooks(); }));
        pagesSent.write();
        if (cancelled()) return false;
        const std::int32_t pagesReceived = lastObjectSyncCount;

        // ---- deleted tasks, reassignments ----
        updateSyncPercent(90);
        if (doDeletedSync_) {
            if (!getDeletedTasks() || cancelled()) return false;
            PZPrefs::setLastDelete(stampToStore(thisTaskDelete_));
        }
        logCount("Notebook notes", "recd", pagesReceived);
        totalObjectsReceived += pagesReceived;
        updateSyncPercent(95);
        const int handedOver = reassignTasks();
        char handedOverLine[64];
        std::snprintf(handedOverLine, sizeof handedOverLine, "Task reassignments:  %6d", handedOver);
        logNetwork(handedOverLine);
        if (cancelled()) return false;
        // A change that did not reach the service is still to be sent: not complete.
        if (unsentChanges_) {
            updateSyncStatus("Error");
            return false;
        }

        // ---- done ----
        updateSyncPercent(100);
        updateSyncStatus("Sync Complete");
        logNetwork("Sync completed.");
        PZPrefs::setLastSync(pzvalues::format(PZLocalization::localizedString("Last Sync: %@"),
                                              {PZDate::pzDate().localizedDateTimeDescription()}));
        PZPrefs::setLastSyncTime(static_cast<long>(platform::Clock::shared().now()));
        platform::Error searchError;
        SavedSearch::fetchSavedSearches(&searchError);
        if (searchError) ErrorLogger::sharedErrorLogger().LogNSError(&searchError);
        return true;
    }();
    if (replaced) reportReplacedRunFailure(*replaced, completed);

    PZBadgeCountManager::sharedObject().setTasksDirty(true);
    updateSyncStatus(std::nullopt);
    logCount("Total Objects", "sent", totalObjectsSent);
    logCount("Total Objects", "recd", totalObjectsReceived);
    logNetwork(completed ? "Full Sync finished." : "Full Sync canceled.");
    logBytesUsed();
    platform::Application::setIdleTimerDisabled(false);
    return completed;
}

// ---- one task ------------------------------------------------------------------------------------

std::int32_t Network::addOrEdit(std::int32_t rowid) {
    auto task = rowid > 0 ? Task::taskWithID(static_cast<std::uint32_t>(rowid)) : nullptr;
    // Gone meanwhile: its deletion, if it was synced, comes by its own request.
    if (!task) return 0;
    // Added once and left unanswered: held back until a fetch finds what the
    // service made of it, or the service can no longer make it.
    failReason_ = 0;
    if (task->pzid() == 0 && LeftAdd::isKept(QueuedDelete::kTask, task->rowid())) return 0;

    SyncableObject::ReadForSending mark(*task);
    if (!mark) return 0;   // deleted meanwhile
    const bool sent = sendOne(
        *task, addLock_, [&] { return APIeditTask(*task); }, [&] { return APIaddTask(*task); },
        [this] {
            nsError_ = {};
            lastID_ = 0;
        });
    if (!sent) return 0;
    platform::Error error;
    task->clearDirtyAndSaveWithoutNotification(&error);
    logSaveError(error);
    return lastID_;
}

void Network::handleSyncFailure() { sendGroupsForFailReason(failReason_); }

void Network::reportReplacedRunFailure(const ReplacedRunFailure& failure, bool completed) {
    // A cancel says nothing; a failure of this sync's own was said, and its
    // alert tells of every change still to be sent.
    if (displayedAlert_ || silentMode_ || cancelSync_.load() || !changeStillUnsent(failure, completed)) return;
    logBoth("The change whose sync this sync replaced is still not sent: its sync's failure is said now.");
    reportCommunicationError(failure.barText);
    showSyncFailedAlert(failure.what, failure.detail);
}

bool Network::changeStillUnsent(const ReplacedRunFailure& failure, bool completed) {
    if (failure.deletion) return QueuedDelete::findQueuedDeleteForPrimaryKey(failure.id, failure.kind) != nullptr;
    if (failure.id <= 0) return false;
    const auto rowid = static_cast<std::uint32_t>(failure.id);
    std::shared_ptr<SyncableObject> record;
    if (failure.kind == QueuedDelete::kNotebook)
        record = Notebook::findNotebookWithID(rowid);
    else
        record = Task::taskWithID(rowid);
    // Deleted meanwhile: its deletion is a change of its own, sent by its own request.
    if (!record) return false;
    // A sync that completed sent every change but an add held back (its
    // answer may still come from the service); one that ended early may have
    // left an edit unsent.
    return record->pzid() == 0 || (!completed && record->dirty());
}

void Network::beginRun() {
    nsError_ = {};
    cancelSync_.store(false);
    dropAdds_.store(false);
    // Each sync says its own failure once: one said by an earlier sync does not silence this one's.
    displayedAlert_ = false;
    unsentChanges_ = false;
    noSenderReported_ = false;
    runAccount_ = AccountLink::storedGeneration(DBDatabase::sharedDB());
    bytesReceived_ = 0;
    bytesSent_ = 0;
}

void Network::startSingleItemRun(const char* startLine, std::int32_t kind, std::int32_t id, bool deletion) {
    runningItem_ = ReplacedRunFailure{kind, id, deletion, {}, {}, {}};
    replacedRunFailure_.reset();
    beginRun();
    PZFileLogger::sharedLogger().outputSubDivider();
    logBoth(startLine);
}

std::int32_t Network::sendQueuedTaskDeletion(std::int32_t pzid) {
    auto queued = pzid > 0 ? QueuedDelete::findQueuedDeleteForPrimaryKey(pzid, QueuedDelete::kTask) : nullptr;
    if (!queued) return 0;
    deletionSent(QueuedDelete::kTask, pzid);
    if (APIdelTask(pzid)) queued->destroy();
    return -1;
}

std::int32_t Network::smallSync(std::int32_t rowid) { return smallTaskRun(rowid, false); }
std::int32_t Network::smallSyncDeletion(std::int32_t pzid) { return smallTaskRun(pzid, true); }

std::int32_t Network::smallTaskRun(std::int32_t id, bool deletion) {
    // Refused before anything else: the running sync's state is not ours to touch.
    ClientHold hold(usingNetwork_);
    if (!hold) return 0;
    DBDatabase::PrivateRecords ownRecords;
    startSingleItemRun("Starting Small Sync.", QueuedDelete::kTask, id, deletion);

    std::int32_t result = 0;
    bool finished = false;
    if (isInternetAvailable()) {
        tryOnceMore_ = true;
        lastObjectSyncCount = 0;
        if (getKey() && !cancelSync_.load()) {
            sendWhatWaitedForSender(deletion ? -1 : QueuedDelete::kTask, deletion ? 0 : static_cast<std::uint32_t>(id));
            const bool held = !deletion && id > 0 && LeftAdd::isKept(QueuedDelete::kTask, static_cast<std::uint32_t>(id));
            result = deletion ? sendQueuedTaskDeletion(id) : addOrEdit(id);
            if (!cancelSync_.load()) {
                if (result == 0) handleSyncFailure();
                // The stamp moves on only when every changed task was read:
                // a fetch that ended early is asked for again next time.
                if (!cancelSync_.load() && getTasks(0, 500, false) && !cancelSync_.load()) {
                    if (newestModTime_ != 0) PZPrefs::setLastaddedit(stampToStore(newestModTime_));
                    // Held back and settled by the fetch: sent (an edit of the service's
                    // record, or an add); held still: nothing.
                    if (held) {
                        result = addOrEdit(id);
                        if (result == 0 && !cancelSync_.load()) handleSyncFailure();
                    }
                    auto task = !deletion && id > 0 ? Task::taskWithID(static_cast<std::uint32_t>(id)) : nullptr;
                    if (task && task->assignedUserID() != 0 && reassignATask(*task) == 0 && !cancelSync_.load())
                        result = -2;
                    finished = !cancelSync_.load();
                }
            }
        }
    }

    // A change that did not reach the service (refused, or not sent at all)
    // is said: it stays to be sent by a later sync.
    logBoth(!finished        ? "Small Sync canceled."
            : unsentChanges_ ? "Small Sync finished; a change was not sent and waits for the next sync."
                             : "Small Sync finished.");
    endSingleItemRun();
    logBytesUsed();
    return result;
}

void Network::endSingleItemRun() {
    runningItem_.reset();
    if (replacedRunFailure_)
        logBoth("The send had failed as the sync was canceled: said at the end of the full sync that follows, unless "
                "that sync sends it.");
}

// ---- one notebook page ---------------------------------------------------------------------------

std::int32_t Network::noteAddOrEdit(std::int32_t rowid) {
    auto page = rowid > 0 ? Notebook::findNotebookWithID(static_cast<std::uint32_t>(rowid)) : nullptr;
    // Gone meanwhile: its deletion, if it was synced, comes by its own request.
    if (!page) return 0;
    // Added once and left unanswered: held back until a fetch finds what the
    // service made of it, or the service can no longer make it.
    failReason_ = 0;
    if (page->pzid() == 0 && LeftAdd::isKept(QueuedDelete::kNotebook, page->rowid())) return 0;

    SyncableObject::ReadForSending mark(*page);
    if (!mark) return 0;   // deleted meanwhile
    const bool sent =
        sendOne(*page, addLock_, [&] { return APIeditNote(*page); }, [&] { return APIaddNote(*page); }, [] {});
    if (!sent) return 0;
    lastID_ = rowid;
    platform::Error error;
    page->clearDirtyAndSaveWithoutNotification(&error);
    logSaveError(error);
    return rowid;
}

std::int32_t Network::sendQueuedNoteDeletion(std::int32_t pzid) {
    // The queued deletion stays; the next full sync's page send deletes again and removes it.
    if (pzid <= 0 || !QueuedDelete::findQueuedDeleteForPrimaryKey(pzid, QueuedDelete::kNotebook)) return 0;
    deletionSent(QueuedDelete::kNotebook, pzid);
    APIdelNote(static_cast<std::uint32_t>(pzid));
    return -1;
}

std::int32_t Network::smallNoteSync(std::int32_t rowid) { return smallNoteRun(rowid, false); }
std::int32_t Network::smallNoteDeletionSync(std::int32_t pzid) { return smallNoteRun(pzid, true); }

std::int32_t Network::smallNoteRun(std::int32_t id, bool deletion) {
    // Refused before anything else: the running sync's state is not ours to touch.
    ClientHold hold(usingNetwork_);
    if (!hold) return 0;
    DBDatabase::PrivateRecords ownRecords;
    startSingleItemRun("Starting Small Note Sync.", QueuedDelete::kNotebook, id, deletion);
    lastObjectSyncCount = 0;

    std::int32_t result = 0;
    bool fetched = false;
    if (isInternetAvailable()) {
        tryOnceMore_ = true;
        if (getKey() && !cancelSync_.load()) {
            sendWhatWaitedForSender(deletion ? -1 : QueuedDelete::kNotebook,
                                    deletion ? 0 : static_cast<std::uint32_t>(id));
            const bool held =
                !deletion && id > 0 && LeftAdd::isKept(QueuedDelete::kNotebook, static_cast<std::uint32_t>(id));
            result = deletion ? sendQueuedNoteDeletion(id) : noteAddOrEdit(id);
            if (!cancelSync_.load()) {
                if (result == 0) handleSyncFailure();
                if (!cancelSync_.load() && getNotebooks(false) && !cancelSync_.load()) {
                    fetched = true;
                    // Held back and settled by the fetch: sent (an edit of the service's
                    // record, or an add); held still: nothing.
                    if (held) {
                        result = noteAddOrEdit(id);
                        if (result == 0 && !cancelSync_.load()) handleSyncFailure();
                    }
                    if (lastObjectSyncCount > 0 && PZPrefs::keepListSorted())
                        platform::NotificationCenter::defaultCenter().post(NotificationSyncSmallDone);
                }
            }
        }
    }

    if (!fetched) logBoth("Small Note Sync canceled.");
    endSingleItemRun();
    logBytesUsed();
    return result;
}
