// The task's saves, deletion, reassignment, cloning and change notifications.

#include "platform/RunLoop.hpp"
#include "services/PZBadgeCountManager.hpp"
#include "services/PZLocalNotifications.hpp"
#include "shell/PZPrefs.hpp"
#include "store/DBTable.hpp"
#include "store/DBTransaction.hpp"
#include "store/PZErrors.hpp"
#include "store/Tag.hpp"
#include "store/Task.hpp"
#include "sync/SyncBarController.hpp"

namespace {

platform::Value number(std::int64_t value) { return platform::Value(value); }

platform::Array sortedNames(const std::set<std::string>& names) {
    platform::Array array;
    for (const auto& name : names) array.emplace_back(name);
    return array;
}

// The id goes into the condition as a plain number cut to 32 bits, so 42 gives "parentid=42" and
// no quoting is needed.
std::string parentCondition(std::int64_t parent) { return "parentid=" + std::to_string(static_cast<std::int32_t>(parent)); }

}  // namespace

// A change to one of these columns makes stampForSave mark the task dirty and set a new modified
// time. "children" is among them, so a parent whose subtask count changes is stamped and announced
// as modified too.
const std::set<std::string>& Task::watchedPropertySet() {
    static const std::set<std::string> columns{
        "title",  "duration", "tag",       "priority", "folder",   "duedate", "completed", "repeatA", "note",
        "datesig", "timer",   "timeron",   "context",  "goal",     "duetime", "starttime", "parentid", "children",
        "contact", "starred", "status",    "startdate", "reminder", "location", "pzid",     "dirty",    "via"};
    return columns;
}

const std::set<std::string>& Task::watchedBadgePropertySet() {
    static const std::set<std::string> columns{"tag",     "priority", "folder", "context",  "goal",
                                               "duedate", "starred",  "status", "location", "datesig"};
    return columns;
}

// Only for a notification whose object is a task (the task notifications, a
// list's selection): the object is read as a task. NotificationObjectListUpdateNow
// has the sync client as its object and names its task by row id.
std::shared_ptr<Task> Task::taskFromNotification(const platform::Notification& notification) {
    const auto* task = static_cast<const Task*>(notification.object);
    if (!task) return nullptr;
    // The shared pointer comes from the task's existing owners. A task that no shared_ptr owns
    // gives null here, not a second owner.
    return std::dynamic_pointer_cast<Task>(const_cast<Task*>(task)->weak_from_this().lock());
}

// The notification holds a bare pointer to this task, so the callback also captures `self`, which
// keeps a shared task alive until the post has run.
void Task::postOnMainThread(const char* name, platform::Dictionary userInfo) {
    platform::Notification notification{name, this, std::move(userInfo)};
    // From another thread (a sync worker's save) the post is handed to the
    // main thread, where the observers (lists, screens) live.
    afterCommit([this, self = weak_from_this().lock(), notification] { postNamingRecord(notification, true); });
}

// --- saves ---------------------------------------------------------------------------------

Task::SaveStamp Task::stampForSave(bool titleRingsAlarm) {
    // Must run before the write: a rowid of 0 is what tells a new task apart, and the insert
    // replaces it. The change marks are read here for the same reason, so that announceSave can
    // still tell what the save changed.
    SaveStamp stamp;
    stamp.tagChanged = hasPropertyChanged("tag");
    stamp.parentChanged = hasPropertyChanged("parentid");
    // save lets a new title count as an alarm change, while saveWithoutNotification passes false,
    // so there a change of title alone leaves the alarm as it is.
    stamp.alarmChanged = hasAnyPropertyInSetChanged({"duedate", "duetime", "reminder", "completed"}) ||
                         (titleRingsAlarm && hasPropertyChanged("title"));
    stamp.isNew = rowid() == 0;
    // `dirty` written again as this record holds it is no change to announce.
    const bool dirtyAsHeld = dirty() && !hasPropertyChanged("dirty");
    // A new task that already carries a modified time and has no watched change keeps that time.
    // It is still announced as added, because announceSave looks at isNew first.
    if (hasAnyPropertyInSetChanged(watchedPropertySet()) || (stamp.isNew && modified() == 0)) {
        markDirty();
        setModified(PZDate::pzDate().unixGMTTime());
        PZBadgeCountManager::sharedObject().setTasksDirty(true);
        stamp.stamped = true;
    }
    setDirty(dirty() || stamp.isNew);
    if (stamp.isNew && dateAdded() == 0) setDateAdded(PZDate::pzDate().unixGMTTime());
    // Copied after the setters above, so that columns they mark are in the announced list as well.
    stamp.changed = modifiedProperties();
    if (dirtyAsHeld) stamp.changed.erase("dirty");
    return stamp;
}

// Validation runs only when the caller passed an error to fill or asked for it, so save(nullptr)
// goes straight to the write. Callers test the result with nothingWritten, since a refusal returns
// kSaveRefused and a destroyed task returns 0.
std::uint32_t Task::validateAndWrite(platform::Error* error, bool alwaysValidate) {
    if (isDestroyed()) return 0;   // deleted: nothing is written, so nothing follows
    if (error || alwaysValidate) {
        bool valid = rowid() != 0 ? validateForUpdate(error) : validateForInsert(error);
        if (!valid) return kSaveRefused;
    }
    return SyncableObject::save(error);
}

namespace {

platform::Error writeFailure(const char* what) {
    return platform::Error(PZPlinkoraErrorDomain, PZErrorStatementFailed, what);
}

}  // namespace

// Ties the task's row and its parent's subtask count into one transaction, so that both are kept
// or neither is. `write` does the actual save, and `counted` hands the parent's part back for
// announceParentCount to use after the commit.
std::uint32_t Task::writeCountingParent(platform::Error* error, bool countParent,
                                        const std::function<std::uint32_t()>& write, ParentCount& counted) {
    DBTable* tasks = table();
    // With no parent to count, the write runs without a transaction from this method.
    if (!countParent || !tasks || parentid() == 0) return write();
    DBTransaction transaction(*tasks->databaseDB());
    if (!transaction.isOpen()) {
        platform::setError(error, writeFailure("The task could not be saved."));
        return 0;
    }
    const bool wasNew = rowid() == 0;
    // Taken before the write so that a rollback can put back the same marks, including those
    // stampForSave has just set.
    const std::set<std::string> marks = modifiedProperties();
    const std::uint32_t result = write();
    if (nothingWritten(result)) return result;
    // The count is a query on the table, so the task's row has to be written first. The commit is
    // tried only if the parent's write succeeded.
    if (writeParentsChildCount(counted, error) && transaction.commit()) return result;

    // Neither write is kept: the task is as it was before (a new one stays
    // new and leaves the cache), and the parent reloads its columns.
    transaction.rollback();
    // The cache entry is removed by id, so this has to happen before the rowid goes back to 0.
    if (wasNew && rowid() != 0) {
        tasks->tableCache().removeDBObjectWithID(rowid());
        setRowid(0);
    }
    // Without the marks put back, the next save would not know which columns are still unsaved.
    clearModified();
    for (const auto& column : marks) setModifiedForKey(column);
    if (counted.parent) {
        counted.parent->clearModified();
        for (const auto& column : counted.marksBefore) counted.parent->setModifiedForKey(column);
        counted.parent->clearIsDetailHydrated();
        counted.parent.reset();
    }
    // A more exact error, such as the one from writeParentsChildCount, is kept; the general one
    // only fills a gap.
    if (error && !*error) platform::setError(error, writeFailure("The task could not be saved."));
    return 0;
}

// Returns false only when the parent still has unsaved changes after its write. No parent, or one
// that can't be found, counts as success, so the task's own save goes ahead.
bool Task::writeParentsChildCount(ParentCount& counted, platform::Error* error) {
    const std::int32_t parent = parentid();
    if (parent == 0) return true;
    DBTable* tasks = table();
    auto parentTask = findObjectWithID(static_cast<std::uint32_t>(parent));
    if (!parentTask || !tasks) return true;
    counted.parent = parentTask;
    // Read before setChildren, so a rollback also drops the mark that the new count sets.
    counted.marksBefore = parentTask->modifiedProperties();
    // The rows are counted afresh, not adjusted by one: with two stored subtasks of parent 7 and a
    // third just inserted, the query gives 3 whatever the parent held before.
    parentTask->setChildren(static_cast<std::int32_t>(tasks->countWithConditions(parentCondition(parent))));
    // The parent's own save, announced once the write is kept.
    counted.stamp = parentTask->stampForSave(true);
    // The null error and the false flag skip validation, so a parent that would fail it can still
    // have its count written.
    counted.result = parentTask->validateAndWrite(nullptr, false);
    // A write that did nothing is fine if the parent has nothing left to save.
    if (nothingWritten(counted.result) && parentTask->needsSaving()) {
        platform::setError(error, writeFailure("The parent task's number of subtasks could not be saved."));
        return false;
    }
    return true;
}

// Call only once the transaction has been kept. If the parent's save also wrote a pending change
// of its own parent, the count one level up is redone, and so on up the chain.
void Task::announceParentCount(ParentCount& counted) {
    if (!counted.parent || nothingWritten(counted.result)) return;
    counted.parent->announceSave(counted.stamp);
    if (counted.stamp.parentChanged) counted.parent->updateParentsChildCount();
}

// Being new wins over being stamped. A save that is neither posts no task notification, but its
// alarm and tag work still run.
void Task::announceSave(const SaveStamp& stamp) {
    notifyObserversOfChange();
    // Alarms, the tag index and the observers follow once the row is there to stay.
    const char* announcement = nullptr;
    platform::Dictionary userInfo;
    if (stamp.isNew) {
        announcement = NotificationTaskAdded;
        userInfo = {{TaskID, number(rowid())},
                    {TaskCloned, number(cloned_)},
                    {TaskRepeated, number(repeat())},
                    {TaskInsertAtTop, platform::Value(insertAtTop())}};
    } else if (stamp.stamped) {
        announcement = NotificationTaskModified;
        userInfo = {{TaskID, number(rowid())}, {ModifiedFieldsKey, platform::Value(sortedNames(stamp.changed))}};
    }
    // Everything is captured by value, because the callback may run after the caller's stamp is
    // gone and after the task's tags have changed again.
    afterCommit([this, self = weak_from_this().lock(), alarm = stamp.alarmChanged, tagChanged = stamp.tagChanged,
                 oldTag = oldTag_, newTag = tag(), announcement, userInfo = std::move(userInfo)] {
        if (alarm) PZLocalNotifications::scheduleLocalNotificationForTask(*this);
        if (tagChanged) Tag::updateTagListWithOldTags(oldTag, newTag);
        if (announcement) postNamingRecord(platform::Notification{announcement, this, userInfo}, true);
    });
    saved_ = !saved_;
}

// The order is fixed: stamp, write, announce the task, then announce the parent. The parent is
// recounted for a new task or a changed parentid, and the one counted is the parent the task names
// now.
std::uint32_t Task::save(platform::Error* error) {
    SaveStamp stamp = stampForSave(true);
    ParentCount counted;
    const std::uint32_t result = writeCountingParent(error, stamp.isNew || stamp.parentChanged,
                                                     [&] { return validateAndWrite(error, false); }, counted);
    // Nothing written: nothing to announce, no alarm, index or count to follow.
    if (nothingWritten(result)) return result;
    announceSave(stamp);
    announceParentCount(counted);
    return result;
}

// Posts nothing for this task, yet a new subtask's parent is still recounted and announced. Unlike
// save, it validates even when no error is passed, and it leaves the tag list to the next idle
// sync.
std::uint32_t Task::saveWithoutNotification(platform::Error* error) {
    SaveStamp stamp = stampForSave(false);
    ParentCount counted;
    const std::uint32_t result =
        writeCountingParent(error, stamp.isNew, [&] { return validateAndWrite(error, true); }, counted);
    if (nothingWritten(result)) return result;
    if (stamp.alarmChanged)
        afterCommit([this, self = weak_from_this().lock()] { PZLocalNotifications::scheduleLocalNotificationForTask(*this); });
    if (stamp.tagChanged) Tag::syncOnNextIdle();
    announceParentCount(counted);
    return result;
}

// Bypasses stampForSave, so this path sets neither the modified time nor the dirty flag itself.
// What changed is read before the write, as the marks and the zero rowid can't be relied on
// afterwards.
std::uint32_t Task::clearDirtyAndSave(platform::Error* error) {
    bool added = rowid() == 0;
    bool watched = hasAnyPropertyInSetChanged(watchedPropertySet());
    bool modifiedNow = watched || (added && modified() == 0);
    ParentCount counted;
    const std::uint32_t result =
        writeCountingParent(error, added, [&] { return SyncableObject::clearDirtyAndSave(error); }, counted);
    if (nothingWritten(result)) return result;
    sendTaskNotification(added, modifiedNow);
    announceParentCount(counted);
    return result;
}

// When both flags are set, the task is announced as added. The changed columns are not listed
// here, as they are in announceSave.
void Task::sendTaskNotification(bool added, bool modified) {
    if (!added && !modified) return;
    platform::Dictionary userInfo{{TaskID, number(rowid())},
                                  {TaskCloned, platform::Value((cloned_ & 0xFF) != 0)},
                                  {TaskRepeated, platform::Value((repeat() & 0xFF) != 0)},
                                  {TaskInsertAtTop, platform::Value(insertAtTop())}};
    postOnMainThread(added ? NotificationTaskAdded : NotificationTaskModified, std::move(userInfo));
}

// --- deleting and handing over ----------------------------------------------------------------

std::vector<std::shared_ptr<Task>> Task::loadedChildren() {
    DBTable* tasks = table();
    // A parentid of 0 means no parent, so without this check an unsaved task would claim every
    // top-level task as its child.
    if (!tasks || rowid() == 0) return {};
    auto records = tasks->find(parentCondition(rowid()), "", true);
    return records ? cast(*records) : std::vector<std::shared_ptr<Task>>{};
}

void Task::destroy() { destroyWithSubtasks(true); }

void Task::destroyOnDeviceOnly() {
    clearGroupRelation();
    destroyWithSubtasks(false);
}

// Subtasks are dealt with first, then the task's own row, then the parent's count and the
// notification. The old id is kept because a successful delete leaves rowid() at 0.
void Task::destroyWithSubtasks(bool queueRemoteDeletes) {
    if (rowid() == 0) return;   // never saved: nothing to delete or announce
    bool hadTags = !tag().empty();
    const std::uint32_t oldRowid = rowid();
    afterCommit([oldRowid] { PZLocalNotifications::cancelLocalNotificationForTaskID(oldRowid); });
    if (children() != 0) {
        // Loaded, so that a setter compares with the stored parent.
        for (const auto& subtask : loadedChildren()) {
            // With subtasks turned off, the children are not deleted with their parent: they are
            // saved as top-level tasks.
            if (!PZPrefs::usingSubtasks()) {
                subtask->setParentid(0);
                subtask->save(nullptr);
            } else if (queueRemoteDeletes) {
                subtask->destroyAndQueueForRemoteDelete();
            } else {
                subtask->destroyOnDeviceOnly();
            }
        }
    }
    // Has to follow the loop above, since loadedChildren finds the subtasks through this task's
    // rowid.
    DBModelObject::destroy();
    if (rowid() != 0) return;   // the delete failed: the task stays, nothing to announce
    PZBadgeCountManager::sharedObject().setTasksDirty(true);
    // The row is gone by now, so the query leaves it out: a parent with three subtasks goes to 2.
    updateParentsChildCount();
    postOnMainThread(NotificationTaskDeleted, {{TaskID, number(oldRowid)}});
    if (hadTags) Tag::syncOnNextIdle();
}

void Task::reassignToUser(std::int32_t userID) {
    bool hadTags = !tag().empty();
    if (children() != 0) {
        for (const auto& subtask : loadedChildren()) subtask->reassignTaskToUserID(userID);
    }
    PZLocalNotifications::cancelLocalNotificationForTaskID(rowid());
    // Observers see the handover as a deletion. It is posted at once, not through afterCommit, and
    // before the task itself is reassigned.
    platform::NotificationCenter::defaultCenter().post(NotificationTaskDeleted, this, {{TaskID, number(rowid())}});
    reassignTaskToUserID(userID);
    SyncBarController::sharedController().syncTask(static_cast<std::int32_t>(rowid()));
    if (hadTags) Tag::syncOnNextIdle();
}

// --- cloning and subtasks -------------------------------------------------------------------------

std::shared_ptr<Task> Task::cloneWithParent(bool keepParent) {
    auto copy = std::static_pointer_cast<Task>(this->copy());
    if (!keepParent) copy->setParentid(0);
    copy->setPzid(0);
    // A zero rowid makes the save below insert a new row; with the old id kept, it would be
    // treated as an update of the original.
    copy->setRowid(0);
    copy->setShared(false);
    copy->setDateAdded(PZDate::pzDate().unixGMTTime());
    // Takes the rowid of the original, not of the copy, which has none until it is saved.
    copy->setCloned(static_cast<std::int32_t>(rowid()));
    copy->save(nullptr);
    SyncBarController::sharedController().syncTask(static_cast<std::int32_t>(copy->rowid()));
    return copy;
}

// Copies the task and its direct subtasks; deeper levels are not followed. Each subtask copy is
// first saved with no parent, then saved again under the new id, and that second save recounts the
// new parent.
std::uint32_t Task::clone() {
    auto copy = cloneWithParent(true);
    const std::uint32_t newID = copy->rowid();
    if (children() > 0) {
        for (const auto& subtask : loadedChildren()) {
            auto subcopy = subtask->cloneWithParent(false);
            subcopy->setParentid(static_cast<std::int32_t>(newID));
            subcopy->save(nullptr);
        }
    }
    return newID;
}

void Task::promoteSubtaskToTask() {
    setDirty(true);
    // Read before it is cleared, as the former parent is looked up by it below.
    const std::int32_t parent = parentid();
    setParentid(0);
    save(nullptr);
    SyncBarController::sharedController().syncTask(static_cast<std::int32_t>(rowid()));
    // The save above finds parentid 0 and so counts no parent. The former one is therefore
    // recounted here, after the save, when the query no longer finds this task under it.
    if (auto formerParent = findObjectWithID(static_cast<std::uint32_t>(parent))) {
        if (DBTable* tasks = table()) {
            formerParent->setChildren(static_cast<std::int32_t>(tasks->countWithConditions(parentCondition(parent))));
        }
        formerParent->save(nullptr);
    }
}

std::vector<std::shared_ptr<Task>> Task::allChildren() {
    DBTable* tasks = table();
    // As in loadedChildren, an unsaved task must not match the rows whose parentid is 0.
    if (!tasks || rowid() == 0) return {};
    auto records = tasks->find(parentCondition(rowid()));
    return records ? cast(*records) : std::vector<std::shared_ptr<Task>>{};
}

// For callers whose own write is already done. It opens no transaction, and a failed count is
// dropped without an error or an announcement.
void Task::updateParentsChildCount() {
    ParentCount counted;
    if (writeParentsChildCount(counted, nullptr)) announceParentCount(counted);
}
