/*
 * Counts the task and notebook lists on worker threads and keeps the results for readers. Change
 * notices end in one debounced call on the main thread, which takes a recount number, reads the
 * stale marks and builds a job per family: its query plan, the marks its thread clears, where the
 * result goes and the notice to post. The worker runs the plan, stores the pairs unless a later
 * recount was there first, and has the notice posted on the main thread. Lookups copy pairs out
 * under the mutexes the stores use. Closing the database first cancels and joins the workers.
 */
#include "services/PZBadgeCountManager.hpp"

#include "shell/NotificationCenterAdditions.hpp"
#include "shell/ShellNotifications.hpp"
#include "shell/PZPrefs.hpp"
#include "lists/PZItemDescriptor.hpp"
#include "platform/Thread.hpp"
#include "store/Notebook.hpp"
#include "store/PlinkoraDB.hpp"
#include "store/Task.hpp"
#include "store/TextTools.hpp"

namespace {

constexpr double kThreadPriority = 0.2;
constexpr const char* kCloseHandlerName = "com.plinkora.counts";

// The names stand in the order of the Flag enumerators, because flagNamed casts an index here
// straight to a Flag. A new mark goes to the same place in both lists; with a name too few,
// flagNamed would read past the end of this array.
const char* const kFlagNames[] = {
    "tasksDirty",   "hotlistDirty", "savedSearchesDirty", "notebookDirty", "allTasksDirty", "starredDirty",
    "hiddenDirty",  "notebookRecentDirty", "folderDirty", "contextDirty", "goalDirty",   "locationDirty",
    "tagDirty",     "duedateDirty", "datesigDirty",       "priorityDirty", "statusDirty", "recentDirty"};

}  // namespace

// --- pairs by group id ------------------------------------------------------------------------

PZCountsByGroup PZBadgeCountManager::Keyed::copy() const {
    std::lock_guard<std::mutex> guard(lock);
    return map;
}

// Only a smaller number is refused: with recount 5 stored, a result of recount 4 is dropped and
// false returned, while 6 replaces the whole map, so a group missing from the new result loses its
// old pair.
bool PZBadgeCountManager::Keyed::store(PZCountsByGroup counts, std::uint64_t fromRecount) {
    std::lock_guard<std::mutex> guard(lock);
    if (fromRecount < recount) return false;   // a later recount has stored already
    map = std::move(counts);
    recount = fromRecount;
    return true;
}

std::optional<PZBadgeCounts> PZBadgeCountManager::Keyed::find(std::int32_t groupID) const {
    std::lock_guard<std::mutex> guard(lock);
    auto it = map.find(groupID);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

void PZBadgeCountManager::Keyed::clear() {
    std::lock_guard<std::mutex> guard(lock);
    map.clear();
    // The number must go back with the map: reset starts the numbering over, and recount 1 would
    // be refused against an old, higher number.
    recount = 0;
}

// --- the manager ----------------------------------------------------------------------------------

PZBadgeCountManager& PZBadgeCountManager::sharedObject() {
    // The static holds only a pointer, so no destructor runs at process exit while a worker, an
    // observer or the close handler may still use the object.
    static PZBadgeCountManager* manager = new PZBadgeCountManager();   // never freed
    return *manager;
}

PZBadgeCountManager::PZBadgeCountManager() {
    // With every mark set, the first recount goes through both the task and the notebook branch,
    // as nothing has been counted yet.
    for (auto& f : flags_) f.store(true);
    observeNotifications();
    // Before a database's tables go away, no count thread may still read them.
    DBDatabase::setCloseHandler(kCloseHandlerName, [] { sharedObject().stopCounting(); });
}

void PZBadgeCountManager::observeNotifications() {
    auto& center = platform::NotificationCenter::defaultCenter();
    // This only asks for a recount and sets no mark; if nothing has been marked by the time the
    // timer fires, no thread starts.
    auto recount = [this](const platform::Notification&) { recalculateBadgeCounts(); };
    for (const char* name :
         {NotificationNotebookAdded, NotificationNotebookDeleted, NotificationNotebookUpdated, NotificationSyncDone,
          NotificationUpdatedDataEntry, NotificationAddedDataEntry, NotificationDeletedDataEntry,
          NotificationTaskModified, NotificationTaskAdded, NotificationTaskDeleted}) {
        // The tokens are kept so that reset can remove these observers before it registers them
        // again.
        observers_.push_back(center.addObserver(name, nullptr, recount, this));
    }
    observers_.push_back(center.addObserver(NotificationFilterPropertiesChanged, nullptr,
                                            [this](const platform::Notification&) { filterChangedNotification(); },
                                            this));
}

std::optional<PZBadgeCountManager::Flag> PZBadgeCountManager::flagNamed(const std::string& name) {
    for (std::size_t i = 0; i < FlagCount; ++i) {
        if (name == kFlagNames[i]) return static_cast<Flag>(i);
    }
    return std::nullopt;
}

void PZBadgeCountManager::setBadgePropertyDirty(const std::string& column) {
    // An unwatched column is dropped here even where a mark of its name exists. A watched one such
    // as "folder" would become "folderDirty" and set FolderDirty.
    if (!Task::watchedBadgePropertySet().count(column)) return;
    if (auto f = flagNamed(column + "Dirty")) flag(*f).store(true);
}

void PZBadgeCountManager::setDirtyForTable(const std::string& table) {
    // The lookup compares exact names: "tasks" finds "tasksDirty", "Tasks" finds nothing.
    if (auto f = flagNamed(table + "Dirty")) flag(*f).store(true);
}

bool PZBadgeCountManager::isDirty(const std::string& flagName) const {
    auto f = flagNamed(flagName);
    return f && flag(*f).load();
}

// --- recounting ---------------------------------------------------------------------------------

void PZBadgeCountManager::recalculateBadgeCounts() {
    // The timer reference has no lock, so only the main thread may touch it.
    if (!platform::RunLoop::isMainThread()) {
        platform::RunLoop::main().performOnMain([this] { recalculateBadgeCounts(); }, false);
        return;
    }
    // Each request starts the full wait again: requests at 0.0, 0.3 and 0.6 s give one recount at
    // about 1.1 s, and a steady stream of them keeps putting it off.
    if (delay_) delay_->invalidate();
    delay_ = platform::RunLoop::main().scheduleTimer(kRecountDelay, false, [this](platform::Timer&) {
        // Dropped before the recount runs, so delay() is null again and a request made from then
        // on arms a new timer.
        delay_.reset();
        recalculateBadgeCountsDelayed();
    });
}

void PZBadgeCountManager::filterChangedNotification() {
    // A filter change alters what the lists show without changing a task, so the mark is set here;
    // without it the recount could find nothing to do.
    setTasksDirty(true);
    recalculateBadgeCounts();
}

void PZBadgeCountManager::recalculateBadgeCountsDelayed() {
    // All jobs of this recount share the one number, which their stores compare later.
    const std::uint64_t recount = ++recounts_;
    // Each mark is taken once, here, before any family reads: a change made
    // from now on marks it again and is counted by the next recount.
    const bool notebook = flag(NotebookDirty).exchange(false);
    // The exchange reads and clears in one atomic step; with a separate read and write, a mark set
    // by another thread in between would be lost.
    if (flag(TasksDirty).exchange(false)) {
        // This branch counts the saved searches too, so their own mark is used up here; left set,
        // it would make a later recount count them once more.
        flag(SavedSearchesDirty).store(false);
        // A family the settings hide gets no job: its dictionary keeps what it held, and its own
        // mark stays set because only the job's thread clears it.
        if (PZPrefs::showFolder()) startGroupJob(PZListTypeFolder, recount);
        if (PZPrefs::showContext()) startGroupJob(PZListTypeContext, recount);
        if (PZPrefs::showGoal()) startGroupJob(PZListTypeGoal, recount);
        if (PZPrefs::showLocation()) startGroupJob(PZListTypeLocation, recount);
        // DictionaryCount means "no dictionary by group id": tag pairs are kept by name, and
        // storeResult picks their place by the plan's family.
        if (PZPrefs::showTag())
            start({"com.plinkora.task.tag.counts", PZBadgeCountQueries::planForFamily(PZCountFamily::Tag), TagDirty,
                   std::nullopt, DictionaryCount, NotificationTagTaskCountCompleted},
                  recount);
        // One count serves two marks, DuedateDirty and DatesigDirty, so its thread clears both.
        if (PZPrefs::showDueDate())
            start({"com.plinkora.task.duedate.counts", PZBadgeCountQueries::planForFamily(PZCountFamily::DueDate),
                   DuedateDirty, DatesigDirty, DueDates, NotificationDueDateTaskCountCompleted},
                  recount);
        if (PZPrefs::showPriority())
            start({"com.plinkora.task.priority.counts", PZBadgeCountQueries::planForFamily(PZCountFamily::Priority),
                   PriorityDirty, std::nullopt, Priorities, NotificationPriorityTaskCountCompleted},
                  recount);
        if (PZPrefs::showStatus())
            start({"com.plinkora.task.status.counts", PZBadgeCountQueries::planForFamily(PZCountFamily::Status),
                   StatusDirty, std::nullopt, Statuses, NotificationStatusTaskCountCompleted},
                  recount);
        // The recent, saved-search and main counts depend on no setting.
        start({"com.plinkora.recent.counts", PZBadgeCountQueries::planForFamily(PZCountFamily::Recent), std::nullopt,
               std::nullopt, Recent, NotificationRecentTaskCountCompleted},
              recount);
        start({"com.plinkora.saved.search.counts", PZBadgeCountQueries::planForFamily(PZCountFamily::SavedSearch),
               std::nullopt, std::nullopt, SavedSearches, NotificationSavedSearchCountCompleted},
              recount);
        start({"com.plinkora.task.counts", PZBadgeCountQueries::planForFamily(PZCountFamily::Main), std::nullopt,
               std::nullopt, DictionaryCount, NotificationUpdateMainBadges},
              recount);
    } else if (flag(SavedSearchesDirty).exchange(false)) {
        start({"com.plinkora.saved.search.counts", PZBadgeCountQueries::planForFamily(PZCountFamily::SavedSearch),
               std::nullopt, std::nullopt, SavedSearches, NotificationSavedSearchCountCompleted},
              recount);
    } else if (flag(HotlistDirty).exchange(false)) {
        // The hotlist pair is stored together with those of all tasks, starred and hidden, so a
        // hotlist change runs the whole main family.
        start({"com.plinkora.task.counts", PZBadgeCountQueries::planForFamily(PZCountFamily::Main), std::nullopt,
               std::nullopt, DictionaryCount, NotificationUpdateMainBadges},
              recount);
    }
    // Stands outside the chain above, so one recount can start task and notebook jobs together.
    if (notebook) {
        start({"com.plinkora.notebook.counts", PZBadgeCountQueries::planForFamily(PZCountFamily::Notebook),
               std::nullopt, std::nullopt, DictionaryCount, NotificationNotebookCountsCompleted},
              recount);
        start({"com.plinkora.notebook.recent.counts", PZBadgeCountQueries::planForFamily(PZCountFamily::NotebookRecent),
               NotebookRecentDirty, std::nullopt, NotebookRecent, NotificationNotebookRecentCountsCompleted},
              recount);
        // The setting that shows task folders also decides whether notebook folders are counted.
        if (PZPrefs::showFolder())
            start({"com.plinkora.notebook.folder.counts",
                   PZBadgeCountQueries::planForFamily(PZCountFamily::NotebookFolder), std::nullopt, std::nullopt,
                   NotebookFolders, NotificationNotebookFolderCountsCompleted},
                  recount);
    }
}

void PZBadgeCountManager::startGroupJob(std::int32_t listType, std::uint64_t recount) {
    struct Group {
        std::int32_t listType;
        Flag flag;
        KeyedID dictionary;
        const char* notification;
    };
    // Each row ties a group list type to its mark, its dictionary and its notice, which have to
    // belong together; a type without a row starts nothing.
    static const Group groups[] = {
        {PZListTypeFolder, FolderDirty, Folders, NotificationFolderTaskCountCompleted},
        {PZListTypeContext, ContextDirty, Contexts, NotificationContextTaskCountCompleted},
        {PZListTypeGoal, GoalDirty, Goals, NotificationGoalTaskCountCompleted},
        {PZListTypeLocation, LocationDirty, Locations, NotificationLocationTaskCountCompleted}};
    for (const Group& g : groups) {
        if (g.listType != listType) continue;
        start({"com.plinkora.task.group.counts", PZBadgeCountQueries::planForFamily(PZCountFamily::Group, listType),
               g.flag, std::nullopt, g.dictionary, g.notification},
              recount);
    }
}

void PZBadgeCountManager::start(Job job, std::uint64_t recount) {
    // Taken here, on the main thread: the thread never reaches for the shared
    // database itself (closing it joins the thread while holding its class lock).
    DBDatabase* db = &PlinkoraDB::sharedDB();
    std::lock_guard<std::mutex> guard(threadsLock_);
    // Finished threads are joined and dropped at each start, so the list does not grow with every
    // recount; running ones stay for stopCounting to cancel.
    std::erase_if(threads_, [](const std::shared_ptr<platform::WorkerThread>& t) {
        if (!t->isFinished()) return false;
        t->join();
        return true;
    });
    const std::string name = job.threadName;
    threads_.push_back(platform::WorkerThread::start(
        name, [this, job = std::move(job), recount, db] { run(job, recount, *db); }, kThreadPriority));
}

void PZBadgeCountManager::run(const Job& job, std::uint64_t recount, DBDatabase& db) {
    // A job cancelled this early leaves its marks set, as nothing has been read for them.
    if (platform::WorkerThread::currentIsCancelled()) return;
    // Cleared before the statements run: a change made while they read sets the mark again,
    // whereas clearing afterwards would wipe out that newer mark.
    if (job.clears) flag(*job.clears).store(false);
    if (job.clearsToo) flag(*job.clearsToo).store(false);
    PZCountResult result = PZBadgeCountQueries::runPlan(db, job.plan);
    StoreGate gate;
    {
        std::lock_guard<std::mutex> guard(gateLock_);
        // The gate is copied under its lock and called without it, so a gate that blocks does not
        // hold up setStoreGate or the other workers.
        gate = gate_;
    }
    if (gate) gate(job.plan.family, recount);
    // Cancellation during the statements or the gate drops the result, with nothing stored or
    // announced.
    if (platform::WorkerThread::currentIsCancelled()) return;
    // The main count announces only a usable result.
    const bool announce = job.plan.family != PZCountFamily::Main || result.usable;
    storeResult(job, std::move(result), recount);
    // Posted after the store, so an observer that looks up counts on this notice can see what was
    // just stored. It goes out even when the store refused an outdated result.
    if (announce) NotificationCenterAdditions::postNotificationOnMainThreadWithName(job.notification, nullptr);
}

void PZBadgeCountManager::storeResult(const Job& job, PZCountResult result, std::uint64_t recount) {
    switch (job.plan.family) {
        case PZCountFamily::Main: {
            // An unusable result leaves the earlier pairs in place instead of blanking them.
            if (!result.usable) return;
            std::lock_guard<std::mutex> guard(mainLock_);
            if (recount < main_.recount) return;
            // The four pairs and their number change in one step under the lock, so they come from
            // the same recount.
            main_ = {result.allTasks, result.hotlist, result.starred, result.hidden, recount};
            return;
        }
        case PZCountFamily::Notebook: {
            if (!result.usable) return;
            std::lock_guard<std::mutex> guard(notebookLock_);
            if (recount < notebook_.recount) return;
            notebook_ = {result.notebook, recount};
            return;
        }
        case PZCountFamily::Tag: {
            std::lock_guard<std::mutex> guard(tagLock_);
            if (recount < tag_.recount) return;
            tag_ = {std::move(result.byTag), recount};
            return;
        }
        // The other families differ only in the dictionary their job names; Keyed::store compares
        // the recount numbers as the cases above do themselves.
        default:
            // A failed statement leaves the family's dictionary empty.
            if (job.dictionary != DictionaryCount) keyed(job.dictionary).store(std::move(result.byGroup), recount);
            return;
    }
}

// --- readers ----------------------------------------------------------------------------------------

std::optional<PZBadgeCounts> PZBadgeCountManager::mainPair(std::optional<PZBadgeCounts> MainPairs::*member) const {
    // The member pointer picks one of the four pairs, all under the same mutex. Two calls in a row
    // may still see different recounts.
    std::lock_guard<std::mutex> guard(mainLock_);
    return main_.*member;
}

std::optional<PZBadgeCounts> PZBadgeCountManager::notebook() const {
    std::lock_guard<std::mutex> guard(notebookLock_);
    return notebook_.pair;
}

PZCountsByTag PZBadgeCountManager::tag() const {
    std::lock_guard<std::mutex> guard(tagLock_);
    return tag_.map;
}

std::optional<PZBadgeCounts> PZBadgeCountManager::badgeCountsForListType(std::int32_t listType,
                                                                        std::int32_t groupID) const {
    // The pair under the group id, else the default pair.
    auto keyedOr = [&](KeyedID d, PZBadgeCounts fallback) -> std::optional<PZBadgeCounts> {
        auto found = keyed(d).find(groupID);
        // With only group 3 stored as (2, 5), id 3 gives (2, 5) and id 7 the fallback, so callers
        // of the keyed types get a pair even before the first count.
        return found ? *found : fallback;
    };
    const PZBadgeCounts none(0, 0);
    const PZBadgeCounts pages(-1, 0);
    switch (listType) {
        case PZListTypeFolder: return keyedOr(Folders, none);
        case PZListTypeContext: return keyedOr(Contexts, none);
        case PZListTypeGoal: return keyedOr(Goals, none);
        case PZListTypeDueDate: return keyedOr(DueDates, none);
        case PZListTypePriority: return keyedOr(Priorities, none);
        case PZListTypeTag: {
            // Tags are keyed by name; a number finds the default.
            return none;
        }
        case PZListTypeStatus: return keyedOr(Statuses, none);
        // Unlike the keyed types, this passes on an empty optional until the main family has been
        // stored.
        case PZListTypeStarred: return starred();
        case PZListTypeLocation:
            // The nearby list has no count.
            if (groupID == -2) return PZBadgeCounts(-1, -1);
            return keyedOr(Locations, none);
        case PZListTypeAllTasks: return allTasks();
        case PZListTypeHotlist: return hotlist();
        case PZListTypeRecent: return keyedOr(Recent, none);
        case kHiddenListType: return hidden();
        case PZListTypeSavedSearch: return keyedOr(SavedSearches, none);
        case PZListTypeNotebookFolder: return keyedOr(NotebookFolders, pages);
        case PZListTypeAllNotes: return notebook();
        case PZListTypeRecentNotes: return keyedOr(NotebookRecent, pages);
        default: return std::nullopt;
    }
}

std::optional<PZBadgeCounts> PZBadgeCountManager::badgeCountsForTag(const std::string& name) const {
    // The name is lowered before the search, so it can match only keys held in lower case.
    const std::string key = texttools::lowercase(name);
    std::lock_guard<std::mutex> guard(tagLock_);
    auto it = tag_.map.find(key);
    if (it == tag_.map.end()) return std::nullopt;
    return it->second;
}

// --- lifetime ----------------------------------------------------------------------------------------

void PZBadgeCountManager::stopCounting() {
    std::vector<std::shared_ptr<platform::WorkerThread>> threads;
    {
        std::lock_guard<std::mutex> guard(threadsLock_);
        // Taken out under the lock but joined without it, so the wait below does not hold
        // threadsLock_.
        threads.swap(threads_);
    }
    // All are cancelled before the first join, so they wind down side by side instead of one after
    // another.
    for (const auto& t : threads) t->cancel();
    for (const auto& t : threads) t->join();
}

void PZBadgeCountManager::setStoreGate(StoreGate gate) {
    std::lock_guard<std::mutex> guard(gateLock_);
    gate_ = std::move(gate);
}

void PZBadgeCountManager::reset() {
    // Comes first, as a worker still running could store old pairs into the places emptied below.
    stopCounting();
    if (delay_) delay_->invalidate();
    delay_.reset();
    auto& center = platform::NotificationCenter::defaultCenter();
    // Without this, the registration at the end would leave two observers for each notice.
    for (platform::ObserverToken token : observers_) center.removeObserver(token);
    observers_.clear();
    for (auto& f : flags_) f.store(true);
    for (auto& d : dictionaries_) d.clear();
    {
        std::lock_guard<std::mutex> guard(mainLock_);
        main_ = {};
    }
    {
        std::lock_guard<std::mutex> guard(notebookLock_);
        notebook_ = {};
    }
    {
        std::lock_guard<std::mutex> guard(tagLock_);
        tag_ = {};
    }
    // Numbering may restart only because every stored number was set back to 0 above; the next
    // recount is 1 and is accepted everywhere.
    recounts_.store(0);
    setStoreGate(nullptr);
    observeNotifications();
}
