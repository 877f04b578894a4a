// What the send and fetch of every kind of record share: the status
// display, progress per-cents, the outcome of a list fetch, queued remote
// deletions and the logging of save errors.

#include <sqlite3.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/Clock.hpp"
#include "platform/RunLoop.hpp"
#include "platform/ScreenRenderer.hpp"
#include "shell/ErrorLogger.hpp"
#include "shell/PZFileLogger.hpp"
#include "shell/PZLocalization.hpp"
#include "store/AccountLink.hpp"
#include "store/DBDatabase.hpp"
#include "store/DBTable.hpp"
#include "store/DBTransaction.hpp"
#include "store/LeftAdd.hpp"
#include "store/Notebook.hpp"
#include "store/PZErrors.hpp"
#include "store/QueuedDelete.hpp"
#include "store/SyncableObject.hpp"
#include "store/Task.hpp"
#include "sync/Network.hpp"
#include "ui/SaveFailureAlert.hpp"

namespace {

struct StatusDisplayHolder {
    std::mutex lock;
    Network::StatusDisplay display;
};

StatusDisplayHolder& statusDisplayHolder() {
    static auto* holder = new StatusDisplayHolder();   // never freed
    return *holder;
}

void showStatus(std::optional<std::string> status) {
    platform::RunLoop::main().performOnMain(
        [status = std::move(status)] {
            Network::StatusDisplay display;
            {
                std::lock_guard<std::mutex> guard(statusDisplayHolder().lock);
                display = statusDisplayHolder().display;
            }
            if (display) display(status);
        },
        false);
}

// A time-stamped line in the network log and in the error log.
void logToBothLogs(const std::string& line) {
    PZFileLogger::sharedLogger().LogToFileWithTimestamp(line);
    ErrorLogger::sharedErrorLogger().log(line);
}

// "21:05:07": a time (whole seconds since 1970) on the device's clock in
// its time zone, as the logs' own stamps write it.
std::string clockText(std::int64_t seconds) {
    UErrorCode status = U_ZERO_ERROR;
    icu::SimpleDateFormat format(icu::UnicodeString("HH:mm:ss"), icu::Locale::getRoot(), status);
    if (U_FAILURE(status)) return std::to_string(seconds);
    icu::UnicodeString text;
    format.format(static_cast<UDate>(seconds) * 1000.0, text);
    std::string out;
    return text.toUTF8String(out);
}

// A title as the logs write it: in quotes (a quote or backslash in it
// escaped), each control character, line breaks and direction marks too, a
// visible mark, so that a title cannot break, fake or reorder a log line.
std::string loggedTitle(const std::string& title) {
    std::string text;
    for (const char c : title) {
        if (c == '\n') {
            text += "\u240A";   // the line feed's picture
            continue;
        }
        if (c == '"' || c == '\\') text += '\\';
        text += c;
    }
    // Appended in place: a quote put before a temporary text would insert at its start.
    std::string quoted(1, '"');
    quoted += platform::ScreenRenderer::visible(text);
    quoted += '"';
    return quoted;
}

// A task or notebook page of a kept add as the logs name it: by its title as
// the device holds it now (the title sent when the record is gone).
std::string loggedRecord(const LeftAdd& add) {
    if (add.kind == QueuedDelete::kNotebook) {
        auto page = Notebook::findNotebookWithID(add.rowid);
        return "Notebook page " + loggedTitle(page ? page->name().value_or("") : add.title);
    }
    auto task = Task::taskWithID(add.rowid);
    return "Task " + loggedTitle(task ? task->title().value_or("") : add.title);
}

// "4 min 55 s", "40 s".
std::string durationText(std::int64_t seconds) {
    if (seconds < 60) return std::to_string(seconds) + " s";
    const std::string minutes = std::to_string(seconds / 60) + " min";
    return seconds % 60 == 0 ? minutes : minutes + " " + std::to_string(seconds % 60) + " s";
}

}  // namespace

// ---- status -----------------------------------------------------------------------------

void Network::setStatusDisplay(StatusDisplay display) {
    std::lock_guard<std::mutex> guard(statusDisplayHolder().lock);
    statusDisplayHolder().display = std::move(display);
}

void Network::updateSyncStatus(const std::optional<std::string>& english) {
    shownPercent_.store(-1);
    showStatus(english ? std::optional<std::string>(PZLocalization::localizedString(*english)) : std::nullopt);
}

void Network::updateSyncPercent(int percent) {
    // A sync walks thousands of records; the display changes once per whole per-cent.
    if (shownPercent_.exchange(percent) == percent) return;
    showStatus(std::to_string(percent));
}

int Network::progressPercent(int base, int span, std::int64_t n, std::int64_t total) {
    if (total <= 0) return base + span;
    const std::int64_t part = std::clamp<std::int64_t>(n, 0, total) * span / total;
    return base + static_cast<int>(part);
}

// ---- list fetches ---------------------------------------------------------------------------

Network::ListOutcome Network::listFetchOutcome(int errorCode, bool logNSError) {
    if (!error_) return ListOutcome::Ok;
    bool repeat = false;
    listFetchFailed(errorCode, logNSError, [&repeat] { repeat = true; });
    if (repeat) return ListOutcome::Repeat;
    // Refused for good, or no new key to be had: nothing of the kind was
    // read, so the run ends here and no stamp moves on.
    cancelSync_.store(true);
    return ListOutcome::Failed;
}

std::optional<std::vector<ReplyRecord>> Network::fetchList(int code, const std::string& method, const Fields& fields,
                                                           int alertCode, bool logNSError) {
    for (;;) {
        currentMethod_ = code;
        fetchXML(requestURL(method, fields));
        if (cancelSync_.load()) return std::nullopt;
        const ListOutcome outcome = listFetchOutcome(alertCode, logNSError);
        if (outcome == ListOutcome::Failed) return std::nullopt;
        if (outcome == ListOutcome::Ok) return takeRecords();
    }
}

std::vector<ReplyRecord> Network::takeRecords() {
    std::vector<ReplyRecord> records = std::move(records_);
    clearRecords();
    return records;
}

void Network::clearRecords() {
    records_.clear();
    fetched_.clear();
    fetchedMade_ = true;
}

// ---- deletions ---------------------------------------------------------------------------------

bool Network::deleteOnService(const char* method, std::int32_t serverID, const char* goneText, int alertCode) {
    lastID_ = 0;
    error_.reset();
    currentMethod_ = kMethodDelete;
    sendChange(method, {{"id", std::to_string(serverID)}}, alertCode);
    if (cancelSync_.load()) return false;
    return (error_ && *error_ == goneText) || lastID_ > 0;
}

void Network::sendQueuedDeletes(std::int32_t type, const char* method, const char* goneText, int alertCode) {
    for (const auto& queued : QueuedDelete::findQueuedDeletesWithType(type)) {
        if (cancelSync_.load()) return;
        deletionSent(type, queued->pk());
        if (deleteOnService(method, queued->pk(), goneText, alertCode)) queued->destroy();
    }
}

void Network::keepDeletedMeanwhile(std::int32_t kind, std::uint32_t serverID) {
    // Not queued after all (its transaction rolled back): nothing to send.
    if (!QueuedDelete::findQueuedDeleteForPrimaryKey(static_cast<std::int32_t>(serverID), kind)) return;
    std::lock_guard<std::mutex> guard(deletedMeanwhileLock_);
    deletedMeanwhile_.push_back({kind, serverID});
}

void Network::deletionSent(std::int32_t kind, std::int32_t serverID) {
    std::lock_guard<std::mutex> guard(deletedMeanwhileLock_);
    std::erase_if(deletedMeanwhile_, [&](const DeletedMeanwhile& d) {
        return d.kind == kind && static_cast<std::int32_t>(d.serverID) == serverID;
    });
}

std::vector<Network::DeletedMeanwhile> Network::takeDeletedMeanwhile() {
    std::lock_guard<std::mutex> guard(deletedMeanwhileLock_);
    return std::exchange(deletedMeanwhile_, {});
}

void Network::logSaveError(const platform::Error& error) {
    if (error) ErrorLogger::sharedErrorLogger().LogNSError(&error);
}

// ---- fetched lists, stored whole ------------------------------------------------------------

bool Network::keptInList(const platform::Error& error) {
    if (!error) return true;
    logSaveError(error);
    // A record refused as it stands is left out as ever; one the store could not write stops the list.
    return !(error.domain() == PZPlinkoraErrorDomain && error.code() == PZErrorStatementFailed);
}

bool Network::listNotStored(const platform::Error& error) {
    ErrorLogger::sharedErrorLogger().log("A fetched list was not stored: " +
                                         (error ? error.localizedDescription() : std::string("unknown failure")));
    cancelSync_.store(true);
    return false;
}

Network::PageOutcome Network::pageNotStored(const platform::Error& error) {
    listNotStored(error);
    return PageOutcome::Failed;
}

std::optional<platform::Error> Network::accountChangedSinceRunBegan() {
    if (AccountLink::storedGeneration(DBDatabase::sharedDB()) == runAccount_) return std::nullopt;
    return platform::Error(PZPlinkoraErrorDomain, PZErrorCancelled,
                           "the records were unlinked from the account it came from while it was fetched");
}

// ---- adds left unanswered ---------------------------------------------------------------

std::int64_t Network::sendingTime() { return static_cast<std::int64_t>(std::floor(platform::Clock::shared().now())); }

std::string Network::sentText(const Fields& fields) {
    std::string text;
    for (const auto& [name, value] : fields) text += name + "=" + encodeStringForURL(value) + ";";
    return text;
}

bool Network::claimAdd(SyncableObject& record, const std::string& title, std::int64_t sentAt,
                       const std::string& sentAsRead, LeftAdd& claim) {
    claim = LeftAdd{QueuedDelete::kindOfObject(record), record.rowid(), sentAt, title, sentAsRead, {}};
    if (claim.kind < 0 || claim.rowid == 0) {
        claim.rowid = 0;
        return true;
    }
    const bool group = claim.kind != QueuedDelete::kTask && claim.kind != QueuedDelete::kNotebook;
    for (int attempt = 0; attempt < 2; ++attempt) {
        platform::Error why;
        const LeftAdd::Claim outcome = LeftAdd::claim(claim, record, &why);
        {
            std::lock_guard<std::mutex> guard(waitingForSenderLock_);
            if (outcome == LeftAdd::Claim::NoSender)
                waitingForSender_.emplace(claim.kind, claim.rowid);
            else
                waitingForSender_.erase({claim.kind, claim.rowid});
        }
        switch (outcome) {
            case LeftAdd::Claim::Claimed: return true;
            case LeftAdd::Claim::NoSender:
                reportNoSender(why);
                [[fallthrough]];
            case LeftAdd::Claim::Failed:
                // Not known on disk: not sent.
                unsentChanges_ = true;
                return false;
            case LeftAdd::Claim::Held: break;
        }
        // A group's add is not kept once its wait is over: one left by a copy
        // that no longer runs goes, and the group is sent again.
        if (!group) return false;
        bool left = false;
        for (const LeftAdd& kept : LeftAdd::ofKind(claim.kind))
            if (kept.rowid == claim.rowid) left = !kept.onItsWayElsewhere();
        if (!left) return false;
        LeftAdd::forget(claim.kind, claim.rowid);
    }
    return false;
}

void Network::reportNoSender(const platform::Error& why) {
    if (std::exchange(noSenderReported_, true)) return;
    const std::string what = "New tasks, notes, folders, contexts, goals and locations are not sent.";
    PZFileLogger::sharedLogger().LogToFileWithTimestamp(what + " " + why.localizedDescription());
    if (silentMode_) return;
    platform::RunLoop::main().performOnMain([what, why] { SaveFailureAlert::showSendFailure(what, why); }, false);
}

void Network::sendWhatWaitedForSender(std::int32_t ownKind, std::uint32_t ownRowid) {
    std::set<std::pair<std::int32_t, std::uint32_t>> waiting;
    {
        std::lock_guard<std::mutex> guard(waitingForSenderLock_);
        waiting = waitingForSender_;
    }
    waiting.erase({ownKind, ownRowid});   // the run sends it itself
    if (waiting.empty()) return;
    // Still without a token: they wait on (the run's own add says why).
    if (LeftAdd::thisSender().empty()) return;
    auto isGroup = [](std::int32_t kind) { return kind != QueuedDelete::kTask && kind != QueuedDelete::kNotebook; };
    // The run's counts are of its own record and fetch.
    const auto counted = lastObjectSyncCount;
    for (const bool groups : {true, false}) {
        for (const auto& [kind, rowid] : waiting) {
            if (isGroup(kind) != groups) continue;
            if (cancelSync_.load()) break;   // the rest wait for the next run
            {
                // Its claim puts it back when it is refused again.
                std::lock_guard<std::mutex> guard(waitingForSenderLock_);
                waitingForSender_.erase({kind, rowid});
            }
            if (groups) {
                sendNewGroup(kind, rowid);
            } else if (kind == QueuedDelete::kNotebook) {
                noteAddOrEdit(static_cast<std::int32_t>(rowid));
            } else if (addOrEdit(static_cast<std::int32_t>(rowid)) == 0 && !cancelSync_.load()) {
                handleSyncFailure();
            }
        }
    }
    lastObjectSyncCount = counted;
}

std::int32_t Network::endAdd(SyncableObject& record, const LeftAdd& claim, std::int32_t serverID, bool madeNothing,
                             bool notePending) {
    if (claim.rowid == 0) return serverID > 0 ? serverID : 0;
    if (claim.kind != QueuedDelete::kTask && claim.kind != QueuedDelete::kNotebook) {
        LeftAdd::forget(claim.kind, claim.rowid);
        return serverID > 0 ? serverID : 0;
    }
    if (serverID > 0)
        return takeAddAnswer(record, claim, static_cast<std::uint32_t>(serverID), notePending) ? serverID : 0;
    if (madeNothing) {
        LeftAdd::forget(claim.kind, claim.rowid);
    } else if (LeftAdd::markLeft(claim)) {
        ErrorLogger::sharedErrorLogger().log("An add was left unanswered: " + loggedRecord(claim) + ".");
    }
    return 0;
}

bool Network::takeAddAnswer(SyncableObject& record, const LeftAdd& claim, std::uint32_t serverID, bool notePending) {
    DBTable* table = record.table();
    if (!table) return true;
    DBDatabase& db = *table->databaseDB();
    DBTransaction answer(db, DBTransaction::Begin::Immediate);
    if (!answer.isOpen()) {
        // The caller's write-back stores the id; the claim goes with the next complete fetch.
        logSaveError(answer.error());
        return true;
    }
    // The records became another account's while the add was on its way (an
    // unlink, a change of account): the id is the old account's. Nothing of
    // it is stored, read under the file's write lock, so no unlink comes
    // between; the record goes to the records' account as an addition.
    if (record.accountChangedSinceRead()) {
        ErrorLogger::sharedErrorLogger().log("The answer to an add came after the records were unlinked from the "
                                             "account it was sent to; its id is not kept: " + loggedRecord(claim) + ".");
        return false;   // (rolled back: nothing was written)
    }
    platform::Error error;
    // Deleted here meanwhile: the id is queued for deletion (by either step).
    bool kept = record.takeServerID(serverID);
    // Gone when its row went meanwhile (nothing written, no failure).
    if (kept) kept = record.clearDirtyAndSaveWithoutNotification(&error) != 0 || error;
    const std::string& pk = table->primaryKeyColumnName();
    // Another row with the id: taken as new by a fetch of another copy meanwhile.
    auto other = std::dynamic_pointer_cast<SyncableObject>(
        table->findFirst("pzid=? AND " + pk + "!=?", "", true,
                         {platform::Value(static_cast<std::int64_t>(serverID)),
                          platform::Value(static_cast<std::int64_t>(record.rowid()))}));
    if (other) {
        auto hasSubtasks = [](SyncableObject& r) {
            auto* task = dynamic_cast<Task*>(&r);
            return task && task->children() != 0;
        };
        if (!kept || (!other->dirty() && !hasSubtasks(*other))) {
            other->destroyAndDontQueueForRemoteDelete();
        } else if (!record.dirty() && !hasSubtasks(record)) {
            record.destroyAndDontQueueForRemoteDelete();
            kept = false;
        } else {
            other->setPzid(0);
            other->setDirty(true);
            other->save(&error);
        }
    }
    if (kept && notePending && !record.dirty()) {
        // Still to be sent until the note is taken: an edit sends it otherwise.
        DBDatabase::Statement statement =
            db.prepareStatement("UPDATE " + table->name() + " SET dirty=1 WHERE " + pk + "=?", &error);
        if (statement) {
            sqlite3_bind_int64(statement.get(), 1, record.rowid());
            if (db.stepWrite(statement.get()) != SQLITE_DONE)
                error = platform::Error(PZPlinkoraErrorDomain, PZErrorStatementFailed, db.writeFailure());
        }
        record.markReadForSending();
    }
    LeftAdd::forget(claim.kind, claim.rowid);
    logSaveError(error);
    if (!answer.commit(&error)) logSaveError(error);
    // Deleted here while the add was on its way: its id is queued for deletion (by either step above).
    if (!kept) keepDeletedMeanwhile(claim.kind, serverID);
    return kept;
}

bool Network::settleLeftAdd(std::vector<LeftAdd>& left, const RecordClass& cls, std::uint32_t serverID,
                            std::string_view title, std::int64_t made,
                            const std::function<std::string(SyncableObject&)>& sentNow,
                            const std::function<void(SyncableObject&)>& takeFetched, platform::Error& error) {
    // The fetched record as an add of it would have sent it, read back as
    // the fetch reads it: made once, when the title and the time fit an add.
    std::optional<std::string> fetchedAsSent;
    auto it = std::find_if(left.begin(), left.end(), [&](const LeftAdd& add) {
        if (made <= 0 || std::abs(made - add.sentAt) > kLeftAddWindow || ReplyRecord::trimmed(add.title) != title)
            return false;
        if (!fetchedAsSent) {
            auto scratch = std::dynamic_pointer_cast<SyncableObject>(SyncableObject::emptyObject(cls));
            if (!scratch) return false;
            takeFetched(*scratch);
            fetchedAsSent = sentNow(*scratch);
        }
        return *fetchedAsSent == add.sent;
    });
    if (it == left.end()) return false;
    const LeftAdd add = *it;
    left.erase(it);
    LeftAdd::forget(add.kind, add.rowid);
    auto record = std::dynamic_pointer_cast<SyncableObject>(DBModelObject::findObjectWithID(cls, add.rowid));
    if (record) {
        SyncableObject::ReadForSending mark(*record);
        if (mark) {
            // Changed since it was sent: the service's record gets the change by an edit.
            if (sentNow(*record) != add.sent)
                record->keepDirtyAfterSending();
            else
                takeFetched(*record);
            // Deleted here from now on: the id is queued for deletion by the write-back.
            if (record->takeServerID(serverID)) record->clearDirtyAndSaveWithoutNotification(&error);
            return true;
        }
    }
    // Deleted here meanwhile: the service's record goes too.
    if (!QueuedDelete::findQueuedDeleteForPrimaryKey(static_cast<std::int32_t>(serverID), add.kind))
        QueuedDelete::queueServerIDForDelete(add.kind, serverID);
    keepDeletedMeanwhile(add.kind, serverID);
    return true;
}

bool Network::mayStillBeMade(std::int64_t sentAt, std::int64_t lookedAt) {
    return lookedAt - sentAt < kLeftAddWindow && sentAt - lookedAt < kLeftAddWindow;
}

void Network::forgetLeftAddsNotFound(std::int32_t kind, std::int64_t lookedAt) {
    const bool pages = kind == QueuedDelete::kNotebook;
    for (const LeftAdd& add : LeftAdd::ofKind(kind)) {
        // Another running copy stores its answer.
        if (add.onItsWayElsewhere()) continue;
        if (!mayStillBeMade(add.sentAt, lookedAt)) {
            if (add.sentAt > lookedAt)
                logToBothLogs(loggedRecord(add) + " was sent at " + clockText(add.sentAt) +
                              " by the device's clock, which has since been set back: it is sent again.");
            LeftAdd::forget(kind, add.rowid);
            continue;
        }
        const std::int64_t until = add.sentAt + kLeftAddWindow;
        logToBothLogs(loggedRecord(add) + " is held back until " + clockText(until) + " (" + durationText(until - lookedAt) +
                      " from now): its add at " + clockText(add.sentAt) +
                      " got no answer, and the service may still make it. From then on a sync that finds no such " +
                      (pages ? "page" : "task") + " sends it again.");
    }
}

void Network::forgetLeftAddsUnlessFetched(std::int32_t kind, bool fetched, std::int64_t stampsAskedAt) {
    if (!fetched) forgetLeftAddsNotFound(kind, stampsAskedAt);
}

std::int32_t Network::sendHeldBack(bool held, const std::function<void()>& send) {
    if (!held || cancelSync_.load()) return 0;
    const std::int32_t received = lastObjectSyncCount;
    lastObjectSyncCount = 0;
    send();
    const std::int32_t sent = lastObjectSyncCount;
    lastObjectSyncCount = received;
    return sent;
}
