// Tasks: sending new, changed and deleted tasks (notes go by form POST),
// fetching the tasks changed on the service page by page without
// overwriting tasks changed on the device, removing the tasks deleted on
// the service, and handing reassigned tasks over.

#include <algorithm>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "shell/ErrorLogger.hpp"
#include "shell/NotificationCenterAdditions.hpp"
#include "shell/PZPrefs.hpp"
#include "store/AccountLink.hpp"
#include "store/Context.hpp"
#include "store/DBDatabase.hpp"
#include "store/DBTransaction.hpp"
#include "store/Folder.hpp"
#include "store/Goal.hpp"
#include "store/LeftAdd.hpp"
#include "store/Location.hpp"
#include "store/PurgedTask.hpp"
#include "store/QueuedDelete.hpp"
#include "store/Tag.hpp"
#include "store/Task.hpp"
#include "sync/Network.hpp"
#include "sync/TaskFieldsAsRead.hpp"
#include "values/PZValueText.hpp"

namespace {

constexpr std::int32_t kPageSize = 500;
// The error number alert 3 shows for the task calls.
constexpr int kTaskAlertCode = 1005;

std::string numberText(std::int64_t value) { return std::to_string(value); }

std::int32_t intOf(const ReplyRecord& record, ReplyRecord::Field field) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(record.integer(field), INT32_MIN, INT32_MAX));
}

std::uint32_t momentOf(const ReplyRecord& record, ReplyRecord::Field field) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(record.integer(field), 0, UINT32_MAX));
}

// The row ids of the groups and parent a fetched task refers to (0: none, or not on the device).
struct References {
    std::int32_t folder = 0, context = 0, goal = 0, location = 0, parent = 0;
};

// The groups of each kind and the queued task deletions, by service id, as
// one page read them: one statement per kind and page, not one per task.
// What the page stores is decided on lookups read inside its transaction: a
// task deleted (and its deletion queued) before it began, by the screens or
// by another copy of the application, is then seen as deleted.
struct PageLookups {
    std::unordered_map<std::uint32_t, std::uint32_t> folders = Folder::rowidsByPZID();
    std::unordered_map<std::uint32_t, std::uint32_t> contexts = Context::rowidsByPZID();
    std::unordered_map<std::uint32_t, std::uint32_t> goals = Goal::rowidsByPZID();
    std::unordered_map<std::uint32_t, std::uint32_t> locations = Location::rowidsByPZID();
    std::unordered_set<std::int32_t> queuedDeletions = QueuedDelete::serverIDsQueuedWithType(QueuedDelete::kTask);

    const std::unordered_map<std::uint32_t, std::uint32_t>& of(Network::GroupKind kind) const {
        switch (kind) {
            case Network::GroupKind::Context: return contexts;
            case Network::GroupKind::Goal: return goals;
            case Network::GroupKind::Location: return locations;
            case Network::GroupKind::Folder: break;
        }
        return folders;
    }
    // The row id of the group a record names (0 for none); missing when the id names no group on the device.
    std::int32_t rowid(Network::GroupKind kind, std::int32_t serverID, bool& missing) const {
        missing = false;
        if (serverID == 0) return 0;
        if (serverID > 0) {
            const auto& groups = of(kind);
            if (auto it = groups.find(static_cast<std::uint32_t>(serverID)); it != groups.end())
                return static_cast<std::int32_t>(it->second);
        }
        missing = true;
        return 0;
    }
};

// The group kinds a task names, in the order they are looked up, with their fields.
constexpr std::pair<Network::GroupKind, ReplyRecord::Field> kTaskGroups[] = {
    {Network::GroupKind::Folder, ReplyRecord::Folder},
    {Network::GroupKind::Context, ReplyRecord::Context},
    {Network::GroupKind::Goal, ReplyRecord::Goal},
    {Network::GroupKind::Location, ReplyRecord::Location}};

// The fields of a fetched task record onto a task.
void applyTaskRecord(Task& task, const ReplyRecord& record, const References& refs) {
    task.setTitle(record.string(ReplyRecord::Title));
    task.setPriority(intOf(record, ReplyRecord::Priority));
    task.setFolder(refs.folder);
    task.setContext(refs.context);
    task.setReminder(intOf(record, ReplyRecord::Reminder));
    task.setGoal(refs.goal);
    task.setStarred(record.integer(ReplyRecord::Star) != 0);
    task.setStartdate(momentOf(record, ReplyRecord::Startdate));
    task.setDuedate(momentOf(record, ReplyRecord::Duedate));
    task.setDuetime(momentOf(record, ReplyRecord::Duetime));
    task.setStarttime(momentOf(record, ReplyRecord::Starttime));
    task.setDuration(static_cast<std::uint32_t>(std::clamp<std::int64_t>(record.integer(ReplyRecord::Length), 0, UINT32_MAX / 60) * 60));
    task.setStatus(intOf(record, ReplyRecord::Status));
    task.setRepeatA(record.string(ReplyRecord::RepeatA));
    task.setTag(record.string(ReplyRecord::Tag));
    task.setNote(record.string(ReplyRecord::Note));
    task.setCompleted(momentOf(record, ReplyRecord::Completed));
    task.setDateAdded(momentOf(record, ReplyRecord::Added));
    task.setModified(momentOf(record, ReplyRecord::Modified));
    task.setDatesig(intOf(record, ReplyRecord::DateSig));
    task.setParentid(refs.parent);
    task.setChildren(intOf(record, ReplyRecord::Children));
    task.setMorder(intOf(record, ReplyRecord::Morder));
    task.setLocation(refs.location);
    task.setTimer(intOf(record, ReplyRecord::Timer));
    task.setTimeron(intOf(record, ReplyRecord::Timeron));
    task.setShared(record.integer(ReplyRecord::Shared) != 0);
    task.setVia(intOf(record, ReplyRecord::Via));
    task.setHasFile(intOf(record, ReplyRecord::HasFile));
    task.setAddedBy(intOf(record, ReplyRecord::AddedBy));
}

// The device's subtasks the service does not have yet (no server id: held
// back, or waiting for their parent or a group), counted by parent row id.
std::unordered_map<std::uint32_t, std::int32_t> unsentSubtasksByParent() {
    std::unordered_map<std::uint32_t, std::int32_t> unsent;
    DBTable* tasks = Task::recordTable();
    auto found = tasks ? tasks->find("pzid=0 AND parentid!=0", "", true) : std::nullopt;
    if (!found) return unsent;
    for (const auto& record : *found) {
        if (auto* task = dynamic_cast<Task*>(record.get()); task && task->parentid() > 0)
            ++unsent[static_cast<std::uint32_t>(task->parentid())];
    }
    return unsent;
}

// The server ids a task is sent with.
struct RelatedIDs {
    std::int32_t folder, context, goal, location, parent;
};

// As an add sends them: -1 for a record not yet on the service.
RelatedIDs relatedIDs(Task& task) {
    return {task.folderPZID(), task.contextPZID(), task.goalPZID(), task.locationPZID(), task.parentPZID()};
}

// The fields of an add, or of an edit (which starts with "reschedule" and
// the id, and sends the location after the reminder), in the service's order.
// `asRead`: the texts as a fetch reads them back (trimmed as the reply parser trims them).
Network::Fields taskFields(Task& task, const RelatedIDs& ids, bool edit, bool asRead = false) {
    auto text = [asRead](const std::string& value) {
        const std::string sent = Network::sendableText(value);
        return Network::encodeStringForURL(asRead ? std::string(ReplyRecord::trimmed(sent)) : sent);
    };
    Network::Fields fields;
    if (edit) {
        fields.emplace_back("reschedule", "1");
        fields.emplace_back("id", numberText(task.pzid()));
    }
    fields.emplace_back("title", text(task.title().value_or("")));
    fields.emplace_back("tag", text(task.tag()));
    fields.emplace_back("folder", numberText(ids.folder));
    fields.emplace_back("context", numberText(ids.context));
    fields.emplace_back("goal", numberText(ids.goal));
    if (!edit) fields.emplace_back("location", numberText(ids.location));
    fields.emplace_back("duedate", numberText(task.duedate()));
    fields.emplace_back("startdate", numberText(task.startdate()));
    fields.emplace_back("duetime", Network::timeText(task.duetime()));
    fields.emplace_back("starttime", Network::timeText(task.starttime()));
    fields.emplace_back("rep_advanced", text(task.repeatA()));
    fields.emplace_back("status", numberText(task.status()));
    fields.emplace_back("length", numberText(task.duration() / 60));
    fields.emplace_back("priority", numberText(task.priority()));
    fields.emplace_back("star", numberText(task.starred() ? 1 : 0));
    fields.emplace_back("completed", numberText(task.completed()));
    fields.emplace_back("completedon", numberText(task.completed()));
    fields.emplace_back("datesig", numberText(task.datesig()));
    fields.emplace_back("parent", numberText(ids.parent));
    fields.emplace_back("reminder", numberText(task.reminder()));
    if (edit) fields.emplace_back("location", numberText(ids.location));
    fields.emplace_back("timer", numberText(task.timer()));
    fields.emplace_back("timeron", numberText(task.timeron()));
    return fields;
}

// The server ids a fetched record names its groups and parent by.
RelatedIDs recordIDs(const ReplyRecord& record) {
    return {intOf(record, ReplyRecord::Folder), intOf(record, ReplyRecord::Context), intOf(record, ReplyRecord::Goal),
            intOf(record, ReplyRecord::Location), intOf(record, ReplyRecord::ParentID)};
}

// A task's fields as a fetch reads them back (sync/TaskFieldsAsRead), its
// groups and parent named by the server ids given.
std::string fieldsAsRead(Task& task, const RelatedIDs& ids) {
    std::string text;
    for (const auto& [name, value] : taskFields(task, ids, false, true)) text += name + "=" + value + ";";
    return text + "note=" +
           Network::encodeStringForURL(
               std::string(ReplyRecord::trimmed(Network::sendableText(task.note().value_or(""))))) +
           ";";
}

}  // namespace

std::string taskFieldsAsRead(Task& task) { return fieldsAsRead(task, relatedIDs(task)); }

// ---- texts --------------------------------------------------------------------------------------

std::string Network::timeText(std::uint32_t seconds) {
    if (seconds == 0) return "0";
    icu::DateFormat& formatter = pzvalues::styleFormatter(0, 1, icu::Locale("en", "US"));
    icu::UnicodeString text;
    formatter.format(static_cast<double>(seconds) * 1000.0, text);
    // ICU writes a narrow no-break space before AM/PM; the service reads times with a plain one.
    text.findAndReplace(icu::UnicodeString(static_cast<UChar>(0x202F)), icu::UnicodeString(" "));
    text.findAndReplace(icu::UnicodeString(static_cast<UChar>(0x00A0)), icu::UnicodeString(" "));
    return encodeStringForURL(pzvalues::toUtf8(text));
}

// ---- single calls ---------------------------------------------------------------------------------

std::int32_t Network::APIaddTask(Task& task) {
    lastID_ = 0;
    failReason_ = 0;
    currentMethod_ = kMethodAdd;
    // A related record the service does not have yet holds the task back.
    const RelatedIDs ids = relatedIDs(task);
    const std::int32_t related[] = {ids.parent, ids.folder, ids.context, ids.goal, ids.location};
    for (std::int32_t reason = 1; reason <= 5; ++reason) {
        if (related[reason - 1] == -1) {
            failReason_ = reason;
            return 0;
        }
    }
    // Known on disk before it goes out (nothing goes out cancelled).
    if (cancelSync_.load()) return 0;
    const Fields fields = taskFields(task, ids, false);
    LeftAdd claim;
    if (!claimAdd(task, task.title().value_or(""), sendingTime(), sentText(taskFields(task, ids, false, true)), claim))
        return 0;
    // Read to its answer even when the run is cancelled meanwhile: the new id is kept before the run stops.
    sendChange("addTask", fields, kTaskAlertCode, OnCancel::ReadAnswer);
    const std::string note = task.note().value_or("");
    const bool madeNothing = !requestWentOut_ || (replyRead_ && error_ && lastID_ <= 0);
    const std::int32_t serverID = endAdd(task, claim, lastID_, madeNothing, !note.empty());

    // The note goes to the task the service just made; a note it did not
    // take (or a cancel that stops the run first) keeps the task marked, so
    // that the next sync sends it again.
    if (serverID > 0 && !note.empty() && (cancelSync_.load() || !sendNote(note, serverID)))
        task.keepDirtyAfterSending();
    if (!task.repeatA().empty()) doTaskSync_ = true;
    lastID_ = serverID;
    return serverID;
}

bool Network::APIeditTask(Task& task) {
    lastID_ = 0;
    currentMethod_ = kMethodEdit;
    // Groups not yet on the service go as none; the parent as it stands.
    auto above0 = [](std::int32_t id) { return id > 0 ? id : 0; };
    const std::int32_t serverID = static_cast<std::int32_t>(task.pzid());
    sendChange("editTask",
               taskFields(task,
                          {above0(task.folderPZID()), above0(task.contextPZID()), above0(task.goalPZID()),
                           above0(task.locationPZID()), task.parentPZID()},
                          true),
               kTaskAlertCode);
    if (cancelSync_.load()) return false;
    if (!task.repeatA().empty()) doTaskSync_ = true;

    if (error_ && *error_ == "Invalid ID number") {
        // Unknown to the service: the next sync adds it anew.
        task.setPzid(0);
        task.setNetworkTransaction(true);
        platform::Error error;
        task.clearDirtyAndSaveWithoutNotification(&error);
        logSaveError(error);
        return false;
    }
    const std::int32_t success = lastID_;
    if (!sendNote(task.note().value_or(""), serverID)) return false;
    lastID_ = success;
    if (success <= 0) return false;
    lastRepeatedID_ = static_cast<std::int32_t>(task.rowid());
    lastTaskEditID_ = success;
    return true;
}

bool Network::APIdelTask(std::int32_t serverID) {
    return deleteOnService("deleteTask", serverID, "Invalid ID number", kTaskAlertCode);
}

bool Network::sendNote(const std::string& note, std::int32_t serverID) {
    // No reply is no answer: only the service's "1</success>" counts as taken.
    std::optional<std::string> reply = sendChangeForm("addNote", {{"id", numberText(serverID)}, {"note", sendableText(note)}}, kTaskAlertCode);
    return reply && reply->find("1</success>") != std::string::npos;
}

bool Network::APIreassignTask(Task& task) {
    error_.reset();
    currentMethod_ = kMethodReassignTask;
    sendChange("reassignTask", {{"id", numberText(task.pzid())}, {"assign", numberText(task.assignedUserID())}}, kTaskAlertCode);
    return !error_ || error_->empty();
}

// ---- send -----------------------------------------------------------------------------------------

void Network::putTasks() {
    const auto unsynced = Task::findUnsyncedTasks();
    const auto total = static_cast<std::int64_t>(unsynced.size());
    // Added once and left unanswered: held back until a fetch finds what the
    // service made of it, or the service can no longer make it.
    const auto heldBack = LeftAdd::rowidsOfKind(QueuedDelete::kTask);
    std::int64_t n = 0;
    for (const auto& task : unsynced) {
        if (cancelSync_.load()) return;
        updateSyncPercent(progressPercent(35, 5, ++n, total));
        if (heldBack.count(task->rowid())) continue;
        SyncableObject::ReadForSending mark(*task);
        if (!mark) continue;   // deleted meanwhile
        std::int32_t serverID = 0;
        {
            std::lock_guard<std::recursive_mutex> guard(addLock_);
            serverID = countIfSent([&] { return APIaddTask(*task); });
            // A task deleted here while its add was on its way stays deleted; its new id is queued for deletion.
            if (serverID != 0 && task->takeServerID(static_cast<std::uint32_t>(serverID))) {
                task->setNetworkTransaction(true);
                platform::Error error;
                task->clearDirtyAndSaveWithoutNotification(&error);
                logSaveError(error);
            }
        }
        if (serverID == 0) sendGroupsForFailReason(failReason_);
    }

    const auto dirty = Task::findDirtyTasks();
    const auto changed = static_cast<std::int64_t>(dirty.size());
    n = 0;
    for (const auto& task : dirty) {
        if (cancelSync_.load()) return;
        updateSyncPercent(progressPercent(40, 10, ++n, changed));
        // A task without a server id was offered as an add above; it cannot be edited.
        if (task->pzid() == 0) continue;
        SyncableObject::ReadForSending mark(*task);
        if (!mark) continue;   // deleted meanwhile
        if (!countIfSent([&] { return APIeditTask(*task); })) continue;   // stays dirty
        task->setNetworkTransaction(true);
        platform::Error error;
        task->clearDirtyAndSaveWithoutNotification(&error);
        logSaveError(error);
    }

    sendQueuedDeletes(QueuedDelete::kTask, "deleteTask", "Invalid ID number", kTaskAlertCode);
}

// ---- fetch ------------------------------------------------------------------------------------------

bool Network::getTasks(std::int32_t start, std::int32_t end, bool updateBar) {
    newestModTime_ = 0;
    bool complete = false;
    // A task the service made before this moment is in the pages that follow.
    const std::int64_t lookedAt = sendingTime();
    for (;;) {
        const PageOutcome outcome = getTaskPage(start, end, updateBar);
        if (outcome == PageOutcome::Failed) break;
        if (outcome == PageOutcome::Repeat) continue;
        const std::int64_t next = std::int64_t{start} + lastNum_;
        if (next >= lastTotal_) {
            complete = true;
            break;
        }
        if (lastNum_ <= 0) {
            // The service says more follow but gave none: asking again would
            // get the same page for ever.
            error_ = "failed";
            ErrorLogger::sharedErrorLogger().log("Task list made no progress at " + numberText(start) + " of " +
                                                 numberText(lastTotal_) + ".");
            showGuardedAlert(3, 1005);
            cancelSync_.store(true);
            break;
        }
        start = static_cast<std::int32_t>(next);
        end = static_cast<std::int32_t>(std::min<std::int64_t>(lastTotal_, next + kPageSize));
    }
    if (complete) {
        lastTaskEditID_ = 0;   // its new occurrence has been seen
        // What the service made of the adds left unanswered has been read:
        // the others are sent again once it can no longer make them.
        forgetLeftAddsNotFound(QueuedDelete::kTask, lookedAt);
    }
    Tag::syncOnNextIdle();
    return complete;
}

bool Network::addTasksHeld(AccountLink::Holding& held) {
    auto& numbers = held[QueuedDelete::kTask];
    std::int64_t start = 0;
    for (;;) {
        // Every task of the account, whatever the stamps say.
        const std::optional<std::vector<ReplyRecord>> records =
            fetchList(kMethodGetTasks, "getTasks",
                      {{"modafter", "-1"}, {"start", numberText(start)}, {"end", numberText(start + kPageSize)}},
                      kTaskAlertCode, true);
        if (!records) return false;
        for (const ReplyRecord& record : *records) {
            const std::int64_t id = record.integer(ReplyRecord::ID);
            if (id > 0 && id <= UINT32_MAX)
                numbers[static_cast<std::uint32_t>(id)] = {numberText(momentOf(record, ReplyRecord::Added)),
                                                           record.string(ReplyRecord::Title)};
        }
        start += lastNum_;
        if (start >= lastTotal_) return true;
        if (lastNum_ <= 0) {
            error_ = "failed";
            showGuardedAlert(3, kTaskAlertCode);
            cancelSync_.store(true);
            return false;
        }
    }
}

Network::PageOutcome Network::getTaskPage(std::int32_t start, std::int32_t end, bool updateBar) {
    if (updateBar) updateSyncStatus("Downloading Tasks");
    currentMethod_ = kMethodGetTasks;
    lastNum_ = 0;
    lastTotal_ = 0;
    insideTask_ = false;
    fetchXML(requestURL("getTasks", {{"modafter", numberText(PZPrefs::lastAddEdit() - 1)},
                                     {"start", numberText(start)},
                                     {"end", numberText(end)}}));
    if (cancelSync_.load()) return PageOutcome::Failed;
    switch (listFetchOutcome(kTaskAlertCode, true)) {
        case ListOutcome::Failed: return PageOutcome::Failed;
        case ListOutcome::Repeat: return PageOutcome::Repeat;
        case ListOutcome::Ok: break;
    }

    if (updateBar) updateSyncStatus("Processing Tasks");
    const std::vector<ReplyRecord> records = takeRecords();

    // A group the device lacks is sent and fetched once per run, before
    // anything of the page is written, and the page is asked for again. A
    // task taken without its context, goal or location keeps the stamp of
    // the newest task from moving on.
    if (tryOnceMore_) {
        const PageLookups lookups;
        for (const ReplyRecord& record : records) {
            const std::int64_t id = record.integer(ReplyRecord::ID);
            if (id <= 0 || id > UINT32_MAX) continue;
            for (const auto& [kind, field] : kTaskGroups) {
                bool missing = false;
                lookups.rowid(kind, intOf(record, field), missing);
                if (!missing) continue;
                if (kind != GroupKind::Folder) newestModTime_ = 0;
                tryOnceMore_ = false;
                putGroups(kind);
                if (!cancelSync_.load()) getGroups(kind);
                return PageOutcome::Repeat;
            }
        }
    }

    // The page is written whole or not at all.
    DBTransaction page(DBDatabase::sharedDB(), DBTransaction::Begin::Immediate);
    if (!page.isOpen()) return pageNotStored(page.error());
    if (auto changed = accountChangedSinceRunBegan()) return pageNotStored(*changed);
    const PageLookups lookups;
    // Which of the page's tasks are stored already, asked once for the page:
    // only those are looked up one by one (each one stored here joins them,
    // for a later record of the page with its id). Without the answer every
    // task is looked up.
    std::vector<std::uint32_t> pageIDs;
    pageIDs.reserve(records.size());
    for (const ReplyRecord& record : records) {
        const std::int64_t id = record.integer(ReplyRecord::ID);
        if (id > 0 && id <= UINT32_MAX) pageIDs.push_back(static_cast<std::uint32_t>(id));
    }
    std::optional<std::unordered_set<std::uint32_t>> stored = Task::storedPZIDs(pageIDs);
    // Tasks purged from this device that the page lists (store/PurgedTask):
    // one that comes as it was purged stays purged; one changed on the
    // service since is taken as new, and forgotten as purged.
    auto purged = PurgedTask::fieldsOf(pageIDs);
    if (!purged) return pageNotStored(platform::Error());
    std::vector<std::uint32_t> changedSincePurge;
    auto stillPurged = [&](std::uint32_t serverID, const ReplyRecord& record) {
        const auto it = purged->find(serverID);
        if (it == purged->end()) return false;
        auto fetched = Task::emptyTask();
        applyTaskRecord(*fetched, record, {});
        if (fieldsAsRead(*fetched, recordIDs(record)) == it->second) return true;
        changedSincePurge.push_back(serverID);
        purged->erase(it);
        return false;
    };
    std::vector<LeftAdd> left = LeftAdd::ofKind(QueuedDelete::kTask);
    // What an add of the task would send now, as read back, and whether it
    // holds a note: the add sends none (the note goes after its answer), so
    // the service's record of an add left unanswered has none.
    auto sentNow = [](SyncableObject& record) {
        auto& task = static_cast<Task&>(record);
        std::string text = sentText(taskFields(task, relatedIDs(task), false, true));
        if (!task.note().value_or("").empty()) text += "note";
        return text;
    };
    // The page's tasks that hold the service's count of their subtasks.
    std::vector<std::shared_ptr<Task>> serviceCounts;
    std::int64_t n = start;
    for (const ReplyRecord& record : records) {
        if (cancelSync_.load()) return PageOutcome::Failed;
        ++n;
        if (updateBar) updateSyncPercent(progressPercent(50, 20, n, lastTotal_));
        const std::int64_t id = record.integer(ReplyRecord::ID);
        if (id <= 0 || id > UINT32_MAX) continue;   // cannot be paired with a local task
        const auto serverID = static_cast<std::uint32_t>(id);
        auto task = !stored || stored->count(serverID) ? Task::findTaskWithPZID(serverID) : nullptr;

        References refs;
        // A group or parent the device lacks: the task cannot be told from another device's.
        bool unknownReference = false;
        std::int32_t* rowids[] = {&refs.folder, &refs.context, &refs.goal, &refs.location};
        for (std::size_t k = 0; k < 4; ++k) {
            bool missing = false;
            *rowids[k] = lookups.rowid(kTaskGroups[k].first, intOf(record, kTaskGroups[k].second), missing);
            if (missing && kTaskGroups[k].first != GroupKind::Folder) newestModTime_ = 0;
            unknownReference = unknownReference || missing;
        }
        const std::int32_t parentID = intOf(record, ReplyRecord::ParentID);
        if (parentID != 0) {
            auto parent = parentID > 0 ? Task::findTaskWithPZID(static_cast<std::uint32_t>(parentID)) : nullptr;
            if (parent) refs.parent = static_cast<std::int32_t>(parent->rowid());
            unknownReference = unknownReference || !parent;
        }
        const std::int32_t modified = intOf(record, ReplyRecord::Modified);

        platform::Error error;
        bool counted = true;
        if (task && task->dirty()) {
            // Changed on the device: that change wins and goes out with the next send.
        } else if (task) {
            const std::uint32_t completed = momentOf(record, ReplyRecord::Completed);
            if (completed != task->completed() && (completed == 0 || task->completed() == 0))
                task->setShouldAnimate(true);
            applyTaskRecord(*task, record, refs);
            serviceCounts.push_back(task);
            if (!task->needsSaving()) {
                // Fetched before and not changed since: nothing to write, announce or count.
                counted = false;
            } else {
                task->setNetworkTransaction(true);
                task->clearDirtyAndSaveWithoutNotification(&error);
                if (PZPrefs::isLoginValid() && !PZPrefs::syncOnEditType()) {
                    // Told once the page is stored.
                    const auto rowid = static_cast<std::int64_t>(task->rowid());
                    DBDatabase::sharedDB().afterCommit([this, rowid] {
                        NotificationCenterAdditions::postNotificationOnMainThreadWithName(
                            NotificationObjectListUpdateNow, this, {{TaskID, platform::Value(rowid)}});
                    });
                }
            }
        } else if (lookups.queuedDeletions.count(static_cast<std::int32_t>(serverID))) {
            // Deleted here, the deletion still on its way: not taken again.
        } else if (stillPurged(serverID, record)) {
            // Purged here, and not changed on the service since.
        } else if (!left.empty() && !unknownReference &&
                   settleLeftAdd(left, Task::recordClass(), serverID, record.text(ReplyRecord::Title),
                                 record.integer(ReplyRecord::Added), sentNow,
                                 [&](SyncableObject& local) { applyTaskRecord(static_cast<Task&>(local), record, refs); },
                                 error)) {
            // Made by an add left unanswered: the device's task, or its deletion.
            if (stored) stored->insert(serverID);
            if (auto settled = Task::findTaskWithPZID(serverID); settled && !settled->dirty())
                serviceCounts.push_back(std::move(settled));
        } else {
            // New on the device.
            task = Task::emptyTask();
            applyTaskRecord(*task, record, refs);
            task->setPzid(serverID);
            if (stored) stored->insert(serverID);
            serviceCounts.push_back(task);
            task->setNetworkTransaction(true);
            if (lastTaskEditID_ > 0 && static_cast<std::int64_t>(serverID) == lastTaskEditID_) {
                // The next occurrence the service made of a task completed here.
                task->setRepeat(lastRepeatedID_);
                task->clearDirtyAndSave(&error);
            } else {
                task->clearDirtyAndSaveWithoutNotification(&error);
            }
        }
        if (!keptInList(error)) return pageNotStored(error);
        newestModTime_ = std::max(newestModTime_, modified);
        if (counted) ++lastObjectSyncCount;
    }
    // The service counts the subtasks it has: a task's count on the device
    // also holds its subtasks not sent yet, so that it agrees with the
    // device's rows until they go, and with the service's once they have.
    const auto unsent = serviceCounts.empty() ? decltype(unsentSubtasksByParent()){} : unsentSubtasksByParent();
    if (!unsent.empty()) {
        for (const auto& task : serviceCounts) {
            const auto it = unsent.find(task->rowid());
            if (it == unsent.end() || task->isDestroyed()) continue;
            task->setChildren(task->children() + it->second);
            if (!task->needsSaving()) continue;
            platform::Error error;
            task->setNetworkTransaction(true);
            task->clearDirtyAndSaveWithoutNotification(&error);
            if (!keptInList(error)) return pageNotStored(error);
        }
    }
    if (!PurgedTask::forget(changedSincePurge)) return pageNotStored(platform::Error());
    platform::Error error;
    if (!page.commit(&error)) return pageNotStored(error);
    return PageOutcome::Done;
}

// ---- deleted tasks ------------------------------------------------------------------------------

bool Network::getDeletedTasks() {
    for (;;) {
        insideTask_ = false;
        lastNum_ = 0;
        currentMethod_ = kMethodGetDeleted;
        fetchXML(requestURL("getDeleted", {{"after", numberText(PZPrefs::lastDelete())}}));
        if (cancelSync_.load()) return false;
        const ListOutcome outcome = listFetchOutcome(1004, false);
        if (outcome == ListOutcome::Failed) return false;
        if (outcome == ListOutcome::Ok) break;
    }
    const std::vector<ReplyRecord> ids = takeRecords();
    DBTransaction list(DBDatabase::sharedDB());
    if (!list.isOpen()) return listNotStored(list.error());
    if (auto changed = accountChangedSinceRunBegan()) return listNotStored(*changed);
    std::int64_t n = 0;
    // Gone from the service: no fetch will list them again.
    std::vector<std::uint32_t> noLongerPurged;
    for (const ReplyRecord& id : ids) {
        if (cancelSync_.load()) return false;
        updateSyncPercent(progressPercent(95, 5, ++n, lastNum_));
        const std::int64_t serverID = id.integer(ReplyRecord::ID);
        if (serverID <= 0 || serverID > UINT32_MAX) continue;
        noLongerPurged.push_back(static_cast<std::uint32_t>(serverID));
        // A change the service has not taken yet keeps the task: the next
        // send finds it unknown there and adds it anew.
        auto task = Task::findTaskWithPZID(static_cast<std::uint32_t>(serverID));
        if (task && !task->dirty()) task->destroyAndDontQueueForRemoteDelete();
    }
    if (!PurgedTask::forget(noLongerPurged)) return listNotStored(platform::Error());
    platform::Error error;
    return list.commit(&error) || listNotStored(error);
}

// ---- reassignment ------------------------------------------------------------------------------------

int Network::reassignTasks() {
    int handedOver = 0;
    for (const auto& task : Task::findReassignedTasks()) {
        if (cancelSync_.load()) break;
        handedOver += reassignATask(*task);
    }
    return handedOver;
}

int Network::reassignATask(Task& task) {
    const bool taken = APIreassignTask(task);
    // A cancelled run says nothing about the hand-over: it is tried again next time.
    if (cancelSync_.load()) return 0;
    const auto subtasks = task.allChildren();
    if (taken) {
        for (const auto& subtask : subtasks) subtask->destroyAndDontQueueForRemoteDelete();
        task.destroyAndDontQueueForRemoteDelete();
        return 1;
    }
    for (const auto& subtask : subtasks) subtask->reassignTaskToUserID(0);
    task.reassignTaskToUserID(0);
    return 0;
}
