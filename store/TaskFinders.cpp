// The class-level task operations the synchronisation, the alarms, the
// reminders import and the settings need: finders, the alarm query, the
// background cache fill, the purge of completed tasks, bulk resets and the
// task table's indexes.

#include <sqlite3.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <string>
#include <utility>
#include <vector>

#include "lists/FieldNames.hpp"
#include "lists/PZItemDescriptor.hpp"
#include "platform/Clock.hpp"
#include "platform/RunLoop.hpp"
#include "platform/Thread.hpp"
#include "shell/ErrorLogger.hpp"
#include "shell/PZPrefs.hpp"
#include "store/DBDatabase.hpp"
#include "store/DBTable.hpp"
#include "store/DBTransaction.hpp"
#include "store/LeftAdd.hpp"
#include "store/PurgedTask.hpp"
#include "store/QueuedDelete.hpp"
#include "store/Task.hpp"
#include "store/SchemaNames.hpp"
#include "values/PZDate.hpp"

namespace {

constexpr const char* kCacheFillThreadName = "com.plinkora.task.startcaching";

std::vector<std::shared_ptr<Task>> tasksOf(const std::optional<std::vector<std::shared_ptr<DBModelObject>>>& records) {
    return Task::cast(records.value_or(std::vector<std::shared_ptr<DBModelObject>>{}));
}

// Every task of a condition, each with its row loaded (a setter compares the
// value it holds, which an unloaded record would not have yet).
std::vector<std::shared_ptr<Task>> loadedTasks(const std::string& condition, const std::string& order = "") {
    DBTable* table = Task::recordTable();
    return table ? tasksOf(table->find(condition, order, true)) : std::vector<std::shared_ptr<Task>>{};
}

std::vector<std::shared_ptr<Task>> tasks(const std::string& condition, const std::string& order) {
    DBTable* table = Task::recordTable();
    return table ? tasksOf(table->find(condition, order, false)) : std::vector<std::shared_ptr<Task>>{};
}

std::vector<std::shared_ptr<Task>> tasksBySQL(const std::string& sql, const DBTable::Parameters& parameters = {}) {
    DBTable* table = Task::recordTable();
    return table ? tasksOf(table->findBySQL(sql, parameters)) : std::vector<std::shared_ptr<Task>>{};
}

std::int64_t clockSeconds() { return static_cast<std::int64_t>(platform::Clock::shared().now()); }

// The running cache fill; joined when the database closes.
struct CacheFill {
    std::mutex lock;
    std::shared_ptr<platform::WorkerThread> thread;
};

CacheFill& cacheFill() {
    static CacheFill* fill = new CacheFill;
    return *fill;
}

void stopCacheFill() {
    std::shared_ptr<platform::WorkerThread> thread;
    {
        std::lock_guard<std::mutex> guard(cacheFill().lock);
        thread = std::move(cacheFill().thread);
    }
    if (thread) {
        thread->cancel();
        thread->join();
    }
}

void fillCache(DBTable* table) {
    if (!platform::RunLoop::isMainThread()) platform::setCurrentThreadName(kCacheFillThreadName);
    if (table && !platform::WorkerThread::currentIsCancelled()) table->hydrateCache();
}

}  // namespace

// --- finders ---------------------------------------------------------------------------------------

std::shared_ptr<Task> Task::taskWithID(std::uint32_t rowid) {
    DBTable* table = recordTable();
    return table ? std::dynamic_pointer_cast<Task>(table->findByID(rowid)) : nullptr;
}

std::vector<std::shared_ptr<Task>> Task::findAllTasks() { return loadedTasks("assignedUserID=0"); }

std::shared_ptr<Task> Task::findTaskWithPZID(std::uint32_t pzid) {
    DBTable* table = recordTable();
    if (!table || pzid == 0) return nullptr;
    return std::dynamic_pointer_cast<Task>(
        table->findFirst("pzid=?", "", false, {platform::Value(static_cast<std::int64_t>(pzid))}));
}

std::shared_ptr<Task> Task::findTaskWithCalendarItemIdentifier(const std::string& identifier) {
    DBTable* table = recordTable();
    if (!table) return nullptr;
    DBDatabase& database = *table->databaseDB();
    std::int64_t rowid = 0;
    {
        // The identifier comes from the reminders store: bound, never part of the text.
        platform::Error error;
        DBDatabase::Statement statement =
            database.prepareStatement("SELECT pk FROM tasks WHERE calendar_identifier=? LIMIT 1", &error);
        if (statement) {
            sqlite3_bind_text(statement.get(), 1, identifier.data(), static_cast<int>(identifier.size()),
                              SQLITE_TRANSIENT);
            if (sqlite3_step(statement.get()) == SQLITE_ROW) rowid = sqlite3_column_int64(statement.get(), 0);
        }
    }
    return rowid > 0 ? taskWithID(static_cast<std::uint32_t>(rowid)) : nullptr;
}

std::vector<std::shared_ptr<Task>> Task::findDirtyTasks() { return tasks("dirty=1", "parentid desc"); }

std::vector<std::shared_ptr<Task>> Task::findUnsyncedTasks() { return tasks("pzid=0", "parentid asc"); }

std::vector<std::shared_ptr<Task>> Task::findReassignedTasks() {
    return tasksBySQL(
        "SELECT pk FROM tasks WHERE assignedUserID!=0 AND parentid NOT IN (SELECT pk FROM tasks WHERE "
        "assignedUserID!=0 AND parentid=0)");
}

std::vector<std::shared_ptr<Task>> Task::findExpiredOptionalTasks() {
    // Through the partial index of optional due dates (the start-up chores
    // run this beside the first list's query): the unary plus keeps the
    // completed index, which holds nearly every row, out of the plan.
    return tasks("datesig=3 AND duedate<" + std::to_string(clockSeconds()) + " AND +completed=0 AND +assignedUserID=0",
                 "");
}

std::vector<std::shared_ptr<Task>> Task::findNext64Alarms() {
    // The alarm moment: the start of the due day, plus the due time (noon
    // without one), less the reminder minutes; in local wall-clock seconds.
    static const std::string moment =
        "CAST(strftime('%s',date(duedate,'unixepoch','start of day') || ' ' || time(CASE WHEN duetime = 0 THEN 43200 "
        "ELSE duetime END,'unixepoch')) - reminder*60 AS INTEGER)";
    // Only open tasks: a completed task rings no alarm and takes no slot.
    // The rows are found through the reminder index (few tasks have a
    // reminder), not the completed one ("+": not an index term). The moment
    // now is a parameter: the text stays the same, and the statement is kept
    // from one scan to the next.
    static const std::string sql =
        "SELECT pk,duedate,duetime,reminder FROM tasks WHERE duedate IS NOT NULL AND duedate != 0 AND reminder IS NOT "
        "NULL AND reminder > 0 AND +assignedUserID=0 AND +completed=0 AND " +
        moment + " > ?1 ORDER BY " + moment + " LIMIT 64";
    return tasksBySQL(sql, {platform::Value(static_cast<std::int64_t>(PZDate::unixTimeOfNow()))});
}

// --- background cache fill ------------------------------------------------------------------------------

void Task::startCachingTasks() {
    DBTable* table = recordTable();
    if (!table) return;
    // The database joins the fill before its tables go away.
    DBDatabase::setCloseHandler(kCacheFillThreadName, stopCacheFill);
    std::lock_guard<std::mutex> guard(cacheFill().lock);
    if (cacheFill().thread && !cacheFill().thread->isFinished()) return;
    if (cacheFill().thread) cacheFill().thread->join();
    cacheFill().thread = platform::WorkerThread::start(kCacheFillThreadName, [table] { fillCache(table); });
}

void Task::cacheTasks() { fillCache(recordTable()); }

// --- purge ----------------------------------------------------------------------------------------------

namespace {

// The tasks whose changes the service may not have, when it has any:
// those sent and changed since (a server id and unsent changes) and those
// whose add was left unanswered (store/LeftAdd); with subtasks also every
// task above one of these (deleting a task deletes its subtasks). None
// when they could not be read (logged).
std::optional<std::unordered_set<std::uint32_t>> tasksWithChangesNotSent() {
    std::unordered_set<std::uint32_t> tasks = LeftAdd::rowidsOfKind(QueuedDelete::kTask);
    std::unordered_map<std::uint32_t, std::uint32_t> parentOf;
    DBDatabase& db = DBDatabase::sharedDB();
    platform::Error error;
    {
        DBDatabase::Statement statement = db.prepareStatement(
            "SELECT pk, parentid, pzid>0 AND dirty!=0 FROM tasks WHERE parentid>0 OR (pzid>0 AND dirty!=0)", &error);
        int step = SQLITE_DONE;
        while (statement && (step = sqlite3_step(statement.get())) == SQLITE_ROW) {
            const auto rowid = static_cast<std::uint32_t>(sqlite3_column_int64(statement.get(), 0));
            const std::int64_t parent = sqlite3_column_int64(statement.get(), 1);
            if (parent > 0) parentOf[rowid] = static_cast<std::uint32_t>(parent);
            if (sqlite3_column_int(statement.get(), 2) != 0) tasks.insert(rowid);
        }
        if (statement && step != SQLITE_DONE) {
            ErrorLogger::sharedErrorLogger().log(std::string("The tasks not yet sent could not be read: ") +
                                                 sqlite3_errmsg(sqlite3_db_handle(statement.get())));
            return std::nullopt;
        }
    }
    if (error) {
        ErrorLogger::sharedErrorLogger().LogNSError(&error);
        return std::nullopt;
    }
    if (PZPrefs::usingSubtasks()) {
        std::vector<std::uint32_t> below(tasks.begin(), tasks.end());
        for (std::uint32_t rowid : below)
            for (auto up = parentOf.find(rowid); up != parentOf.end() && tasks.insert(up->second).second;)
                up = parentOf.find(up->second);
    }
    return tasks;
}

std::string rowidList(const std::unordered_set<std::uint32_t>& rowids) {
    std::string list;
    for (std::uint32_t rowid : rowids) {
        if (!list.empty()) list += ',';
        list += std::to_string(rowid);
    }
    return list;
}

// The tasks with a server id among these and, below them, their subtasks
// (those a delete may take along), each with its fields as a fetch reads
// them back.
std::vector<PurgedTask> purgedFields(const std::vector<std::shared_ptr<Task>>& tasks,
                                     const Task::FieldsAsRead& fieldsAsRead) {
    std::vector<PurgedTask> purged;
    std::unordered_set<std::uint32_t> seen;
    std::vector<std::shared_ptr<Task>> next = tasks;
    while (!next.empty()) {
        const std::shared_ptr<Task> task = std::move(next.back());
        next.pop_back();
        if (!seen.insert(task->rowid()).second) continue;
        if (task->pzid() != 0) purged.push_back({task->pzid(), fieldsAsRead(*task)});
        if (task->children() != 0)
            for (auto& subtask : task->allChildren()) next.push_back(std::move(subtask));
    }
    return purged;
}

// Remembers those of the purged tasks that are no longer stored (a subtask
// moved up instead, or a delete that failed, stays); false when that could
// not be read or written.
bool rememberDeleted(std::vector<PurgedTask> purged) {
    if (purged.empty()) return true;
    std::vector<std::uint32_t> serverIDs;
    serverIDs.reserve(purged.size());
    for (const PurgedTask& task : purged) serverIDs.push_back(task.serverID);
    const auto stored = Task::storedPZIDs(serverIDs);
    if (!stored) return false;
    std::erase_if(purged, [&](const PurgedTask& task) { return stored->count(task.serverID) != 0; });
    return PurgedTask::remember(purged);
}

// Deletes every task of the condition from this device only (each read
// first, so that its subtasks and parent are dealt with): nothing, not even
// a subtask deleted with its parent, is queued for deletion on the service.
// With `keepUnsent` the tasks whose changes the service may not have stay,
// counted in `kept`. With `fieldsAsRead` the deleted tasks are remembered
// (Task::destroyAllCompletedTasks). Whether the query, every delete and the
// memory of them succeeded and no task of the condition remains but those
// kept. A task already deleted with its parent counts as deleted.
bool destroyTasksWhere(std::string condition, bool keepUnsent, int* kept, const Task::FieldsAsRead& fieldsAsRead) {
    if (kept) *kept = 0;
    DBTable* table = Task::recordTable();
    if (!table) return false;
    if (keepUnsent) {
        const auto unsent = tasksWithChangesNotSent();
        if (!unsent) return false;
        if (!unsent->empty()) {
            const std::string list = rowidList(*unsent);
            if (kept) *kept = static_cast<int>(table->countWithConditions(condition + " AND pk IN (" + list + ")"));
            condition += " AND pk NOT IN (" + list + ")";
        }
    }
    auto found = table->find(condition, "", true);
    if (!found) return false;
    const std::vector<std::shared_ptr<Task>> tasks = tasksOf(found);
    const std::vector<PurgedTask> purged = fieldsAsRead ? purgedFields(tasks, fieldsAsRead) : std::vector<PurgedTask>{};
    // The deletes and their memory, kept together: a purge not remembered
    // would come back at the next sync.
    DBTransaction deletes(*table->databaseDB());
    if (!deletes.isOpen()) return false;
    bool allDeleted = true;
    for (const auto& task : tasks) {
        task->destroyOnDeviceOnly();
        if (task->rowid() != 0) allDeleted = false;
    }
    if (!rememberDeleted(purged)) return false;   // rolled back: nothing deleted
    // A trigger may skip a delete without an error: done means none is left.
    const bool done = allDeleted && table->countWithConditions(condition) == 0;
    return deletes.commit() && done;
}

}  // namespace

bool Task::destroyAllTasksCompletedOver30DaysAgo() { return destroyAllTasksCompletedOver30DaysBefore(clockSeconds()); }

bool Task::destroyAllTasksCompletedOver30DaysBefore(std::int64_t moment, bool keepUnsent, int* kept,
                                                   const FieldsAsRead& fieldsAsRead) {
    return destroyTasksWhere("completed>0 AND completed<" + std::to_string(moment - 2592000) + " AND assignedUserID=0",
                             keepUnsent, kept, fieldsAsRead);
}

bool Task::destroyAllCompletedTasks(bool keepUnsent, int* kept, const FieldsAsRead& fieldsAsRead) {
    return destroyTasksWhere("completed>0 AND assignedUserID=0", keepUnsent, kept, fieldsAsRead);
}

// --- bulk resets -----------------------------------------------------------------------------------------

namespace {

// Each task of the condition reset by `change` and written by `write`,
// until one cannot be (SyncableObject::resetRecord).
bool resetTasks(const std::string& condition, const std::function<void(Task&)>& change,
                std::uint32_t (Task::*write)(platform::Error*)) {
    DBTable* table = Task::recordTable();
    auto found = table ? table->find(condition, "", true) : std::nullopt;
    if (!found) return false;
    for (const auto& task : tasksOf(found)) {
        if (!SyncableObject::resetRecord(*task, [&] { change(*task); }, [&] { ((*task).*write)(nullptr); }))
            return false;
    }
    return true;
}

}  // namespace

bool Task::clearAllPZIDs() {
    return resetTasks("assignedUserID=0", [](Task& task) { task.setPzid(0); }, &Task::saveWithoutNotification);
}

bool Task::clearPZIDsOf(const std::unordered_set<std::uint32_t>& pzids) {
    if (pzids.empty()) return true;
    return resetTasks(
        "pzid!=0 AND assignedUserID=0",
        [&pzids](Task& task) {
            if (pzids.count(task.pzid()) != 0) task.setPzid(0);
        },
        &Task::saveWithoutNotification);
}

bool Task::setAllSyncedDirty() {
    return resetTasks("pzid!=0 AND assignedUserID=0", [](Task& task) { task.setDirty(true); },
                      &Task::saveWithoutNotification);
}

bool Task::clearAllDirty() {
    return resetTasks("assignedUserID=0", [](Task&) {}, &Task::clearDirtyAndSaveWithoutNotification);
}

void Task::clearRepeated() {
    for (const auto& task : loadedTasks("repeat!=0")) {
        task->setRepeat(0);
        task->save(nullptr);
    }
}

// --- indexes ----------------------------------------------------------------------------------------------

void Task::createTableIndexes() {
    DBTable* table = recordTable();
    if (!table || !table->databaseDB()) return;
    std::vector<std::pair<std::string, std::string>> indexes;   // name, statement
    indexes.emplace_back("title_index", "CREATE INDEX IF NOT EXISTS title_index ON tasks(title COLLATE NOCASE)");
    for (const char* column :
         {"priority", "folder", "duedate", "completed", "context", "goal", "starred", "status", "startdate", "location",
          "reminder"}) {
        const std::string name = std::string(column) + "_index";
        indexes.emplace_back(name, "CREATE INDEX IF NOT EXISTS " + name + " ON tasks(" + column + ")");
    }
    // Only the rare rows whose repeat flag is set: every reload of a task list
    // runs clearRepeated, which then finds none without reading the table.
    indexes.emplace_back("repeat_index", "CREATE INDEX IF NOT EXISTS repeat_index ON tasks(repeat) WHERE repeat!=0");
    // Only the tasks whose due date is optional, for the start-up chores.
    indexes.emplace_back("optional_duedate_index",
                         "CREATE INDEX IF NOT EXISTS optional_duedate_index ON tasks(duedate) WHERE datesig=3");
    // The lists' usual order (due date, priority, title): a list in that
    // order whose selection no other index narrows (All Tasks, Recent, a tag)
    // is read along it instead of sorting every row it selects; ties come
    // by row id either way, so the order is the same.
    indexes.emplace_back("list_order_index", std::string("CREATE INDEX IF NOT EXISTS list_order_index ON tasks(") +
                                                 kDueDateOrderSQL + ", priority DESC, title COLLATE NOCASE)");
    // The same order while due times are shown (as they are by default): the
    // time of day comes between the date and the priority.
    indexes.emplace_back("list_due_time_order_index",
                         std::string("CREATE INDEX IF NOT EXISTS list_due_time_order_index ON tasks(") +
                             kDueDateOrderSQL + ", " + kDueTimeOrderSQL + ", priority DESC, title COLLATE NOCASE)");

    // Every launch asks: the names already made are read in one statement,
    // and only a missing index is created (the same test the statement's
    // IF NOT EXISTS makes, without compiling fifteen statements).
    DBDatabase& database = *table->databaseDB();
    std::set<std::string> existing;
    {
        std::lock_guard<std::recursive_mutex> guard(database.lock());
        if (database.sqliteDB()) readSchemaNames(database.sqliteDB(), "index", existing);
    }
    for (const auto& [name, sql] : indexes)
        if (!existing.count(name)) table->executeSQL(sql);
}

// --- row metadata -------------------------------------------------------------------------------------------

std::vector<std::int32_t> Task::metadataFieldsForType(std::int32_t listType) {
    std::vector<std::int32_t> fields;
    for (long field : PZPrefs::fieldOrderArray()) fields.push_back(static_cast<std::int32_t>(field));

    std::vector<std::int32_t> dropped;
    switch (listType) {
        case PZListTypeFolder:
        case PZListTypeContext:
        case PZListTypeGoal:
        case PZListTypePriority:
        case PZListTypeStatus:
        case PZListTypeStarred:
        case PZListTypeLocation:
        case PZListTypeSubtasks:
            dropped.push_back(listType);
            break;
        default:
            break;
    }
    // Star, title, priority and alarm show elsewhere in the row.
    dropped.insert(dropped.end(), {12, 0, 9, 14});
    const std::int32_t sortCode = static_cast<std::int32_t>(PZPrefs::sortFieldFirst());
    const std::int32_t sortField = FieldNames::fieldForSortType(sortCode);
    dropped.push_back(sortField);
    fields.erase(std::remove_if(fields.begin(), fields.end(),
                                [&dropped](std::int32_t field) {
                                    return std::find(dropped.begin(), dropped.end(), field) != dropped.end();
                                }),
                 fields.end());

    // The section dividers show the value of these sorts already.
    static constexpr std::int32_t kShownByDividers[] = {0, 1, 2, 3, 8, 9, 10, 11, 15, 19, 20};
    const bool shown = PZPrefs::useDividers() &&
                       std::find(std::begin(kShownByDividers), std::end(kShownByDividers), sortCode) !=
                           std::end(kShownByDividers);
    if (!shown) fields.insert(fields.begin(), sortField);
    return fields;
}
