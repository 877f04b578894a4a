#pragma once
// The list counts: the (displayed, total) pair of every task and notebook
// list, kept in memory for the home screen, the group lists, the navigation
// buttons and the application-icon badge. Readers never wait: a lookup gives
// the last finished pair, or a default one.
//
// Stale marks: the record store marks the task and notebook counts stale
// after every change (from any thread); the marks are atomic. A request to
// recount (`recalculateBadgeCounts`, the observed notifications) waits 0.5 s
// for the burst of changes to end, then the recount (main thread) takes the
// marks (each cleared once, before anything is read) and starts one worker
// thread per family of lists; each family's statements are built before its
// thread starts, the thread only runs them and stores the pairs. Every recount
// has a number; a family's result replaces the stored one only when its
// recount is newer, so a late thread never overwrites a later count.
//
// Threads and locks: every dictionary and pair group has its own mutex; no
// thread holds two of them. The count threads are stopped and joined when the
// database closes (before its tables go away).

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/NotificationCenter.hpp"
#include "platform/RunLoop.hpp"
#include "services/PZBadgeCountQueries.hpp"
#include "services/PZBadgeCounts.hpp"

namespace platform {
class WorkerThread;
}

// Announced by the group editors and field editors (a group or a task field changed).
inline constexpr const char* NotificationUpdatedDataEntry = "NotificationUpdatedDataEntry";
inline constexpr const char* NotificationAddedDataEntry = "NotificationAddedDataEntry";
inline constexpr const char* NotificationDeletedDataEntry = "NotificationDeletedDataEntry";
// The user changed the list filters.
inline constexpr const char* NotificationFilterPropertiesChanged = "NotificationFilterPropertiesChanged";

// Posted on the main thread (no object, no user info) when a family's counts are stored.
inline constexpr const char* NotificationUpdateMainBadges = "NotificationUpdateMainBadges";
inline constexpr const char* NotificationFolderTaskCountCompleted = "NotificationFolderTaskCountCompleted";
inline constexpr const char* NotificationContextTaskCountCompleted = "NotificationContextTaskCountCompleted";
inline constexpr const char* NotificationGoalTaskCountCompleted = "NotificationGoalTaskCountCompleted";
inline constexpr const char* NotificationLocationTaskCountCompleted = "NotificationLocationTaskCountCompleted";
inline constexpr const char* NotificationTagTaskCountCompleted = "NotificationTagTaskCountCompleted";
inline constexpr const char* NotificationDueDateTaskCountCompleted = "NotificationDueDateTaskCountCompleted";
inline constexpr const char* NotificationPriorityTaskCountCompleted = "NotificationPriorityTaskCountCompleted";
inline constexpr const char* NotificationStatusTaskCountCompleted = "NotificationStatusTaskCountCompleted";
inline constexpr const char* NotificationRecentTaskCountCompleted = "NotificationRecentTaskCountCompleted";
inline constexpr const char* NotificationSavedSearchCountCompleted = "NotificationSavedSearchCountCompleted";
inline constexpr const char* NotificationNotebookCountsCompleted = "NotificationNotebookCountsCompleted";
inline constexpr const char* NotificationNotebookFolderCountsCompleted = "NotificationNotebookFolderCountsCompleted";
inline constexpr const char* NotificationNotebookRecentCountsCompleted = "NotificationNotebookRecentCountsCompleted";

class PZBadgeCountManager {
public:
    // The list type of the hidden-tasks count (open tasks the filters hide).
    static constexpr std::int32_t kHiddenListType = 116;
    // The debounce of recount requests, in seconds.
    static constexpr double kRecountDelay = 0.5;

    // The one manager, created at first use and never freed.
    static PZBadgeCountManager& sharedObject();
    static PZBadgeCountManager& sharedMockedObject() { return sharedObject(); }

    // --- stale marks (any thread) ------------------------------------------------------------
    void setTasksDirty(bool dirty) { flag(TasksDirty).store(dirty); }
    bool tasksDirty() const { return flag(TasksDirty).load(); }
    void setHotlistDirty(bool dirty) { flag(HotlistDirty).store(dirty); }
    bool hotlistDirty() const { return flag(HotlistDirty).load(); }
    void setSavedSearchesDirty(bool dirty) { flag(SavedSearchesDirty).store(dirty); }
    bool savedSearchesDirty() const { return flag(SavedSearchesDirty).load(); }
    void setNotebookDirty(bool dirty) { flag(NotebookDirty).store(dirty); }
    bool notebookDirty() const { return flag(NotebookDirty).load(); }
    // A changed task column: marks "<column>Dirty" when the column is one whose
    // change makes counts stale (Task's watched badge columns); others are ignored.
    void setBadgePropertyDirty(const std::string& column);
    // Marks "<table>Dirty" when that is one of the marks; other names are ignored.
    void setDirtyForTable(const std::string& table);
    // A mark by its name ("folderDirty", "tasksDirty", ...); false for an unknown name.
    bool isDirty(const std::string& flagName) const;

    // --- recounting (main thread) --------------------------------------------------------------
    // Asks for a recount 0.5 s after the last request (from another thread the
    // request is handed to the main thread).
    void recalculateBadgeCounts();
    // The recount: starts the family threads the marks call for.
    void recalculateBadgeCountsDelayed();
    // The filters changed: every task family is recounted.
    void filterChangedNotification();
    // The pending debounce timer, or null.
    platform::TimerRef delay() const { return delay_; }

    // --- readers (any thread) --------------------------------------------------------------------
    // The pair of a list, a default pair when its family has not stored it, or
    // none for a list type without counts (and single pairs never counted).
    std::optional<PZBadgeCounts> badgeCountsForListType(std::int32_t listType, std::int32_t groupID) const;
    // The pair of a tag by name, case ignored ("Any Tag" and "No Tag" find
    // theirs); none before the first tag count or for an unknown tag.
    std::optional<PZBadgeCounts> badgeCountsForTag(const std::string& name) const;

    std::optional<PZBadgeCounts> allTasks() const { return mainPair(&MainPairs::allTasks); }
    std::optional<PZBadgeCounts> hotlist() const { return mainPair(&MainPairs::hotlist); }
    std::optional<PZBadgeCounts> starred() const { return mainPair(&MainPairs::starred); }
    std::optional<PZBadgeCounts> hidden() const { return mainPair(&MainPairs::hidden); }
    std::optional<PZBadgeCounts> notebook() const;
    PZCountsByGroup folders() const { return keyed(Folders).copy(); }
    PZCountsByGroup context() const { return keyed(Contexts).copy(); }
    PZCountsByGroup goal() const { return keyed(Goals).copy(); }
    PZCountsByGroup location() const { return keyed(Locations).copy(); }
    PZCountsByGroup duedate() const { return keyed(DueDates).copy(); }
    PZCountsByGroup priority() const { return keyed(Priorities).copy(); }
    PZCountsByGroup status() const { return keyed(Statuses).copy(); }
    PZCountsByGroup recent() const { return keyed(Recent).copy(); }
    PZCountsByGroup savedSearch() const { return keyed(SavedSearches).copy(); }
    PZCountsByGroup notebookFolders() const { return keyed(NotebookFolders).copy(); }
    PZCountsByGroup notebookRecent() const { return keyed(NotebookRecent).copy(); }
    PZCountsByTag tag() const;

    // --- lifetime ----------------------------------------------------------------------------------
    // Cancels the count threads and waits for them (the database closes).
    void stopCounting();
    // As at creation (tests): threads stopped, timer dropped, pairs forgotten,
    // every mark set, the observers registered anew.
    void reset();
    // Tests: called on a count thread after its statements ran and before it
    // stores (family, recount number). Null by default.
    using StoreGate = std::function<void(PZCountFamily, std::uint64_t)>;
    void setStoreGate(StoreGate gate);

    PZBadgeCountManager(const PZBadgeCountManager&) = delete;
    PZBadgeCountManager& operator=(const PZBadgeCountManager&) = delete;

private:
    enum Flag : std::size_t {
        TasksDirty, HotlistDirty, SavedSearchesDirty, NotebookDirty,
        AllTasksDirty, StarredDirty, HiddenDirty, NotebookRecentDirty, FolderDirty, ContextDirty, GoalDirty,
        LocationDirty, TagDirty, DuedateDirty, DatesigDirty, PriorityDirty, StatusDirty, RecentDirty,
        FlagCount
    };
    enum KeyedID : std::size_t {
        Folders, Contexts, Goals, Locations, DueDates, Priorities, Statuses, Recent, SavedSearches,
        NotebookFolders, NotebookRecent, DictionaryCount
    };

    // A dictionary of pairs by group id, with the number of the recount that stored it.
    struct Keyed {
        mutable std::mutex lock;
        PZCountsByGroup map;
        std::uint64_t recount = 0;
        PZCountsByGroup copy() const;
        bool store(PZCountsByGroup counts, std::uint64_t fromRecount);
        std::optional<PZBadgeCounts> find(std::int32_t groupID) const;
        void clear();
    };
    // The pairs of the main family, replaced together.
    struct MainPairs {
        std::optional<PZBadgeCounts> allTasks, hotlist, starred, hidden;
        std::uint64_t recount = 0;
    };
    struct NotebookPair {
        std::optional<PZBadgeCounts> pair;
        std::uint64_t recount = 0;
    };
    struct TagPairs {
        PZCountsByTag map;
        std::uint64_t recount = 0;
    };

    // One family thread to start: its name, its statements, its mark, what it stores, what it posts.
    struct Job {
        const char* threadName;
        PZCountPlan plan;
        std::optional<Flag> clears;
        std::optional<Flag> clearsToo;
        KeyedID dictionary = DictionaryCount;   // keyed families
        const char* notification;
    };

    PZBadgeCountManager();

    std::atomic<bool>& flag(Flag f) { return flags_[f]; }
    const std::atomic<bool>& flag(Flag f) const { return flags_[f]; }
    Keyed& keyed(KeyedID d) { return dictionaries_[d]; }
    const Keyed& keyed(KeyedID d) const { return dictionaries_[d]; }
    static std::optional<Flag> flagNamed(const std::string& name);
    std::optional<PZBadgeCounts> mainPair(std::optional<PZBadgeCounts> MainPairs::*member) const;

    void observeNotifications();
    void startGroupJob(std::int32_t listType, std::uint64_t recount);
    void start(Job job, std::uint64_t recount);
    void run(const Job& job, std::uint64_t recount, DBDatabase& db);
    void storeResult(const Job& job, PZCountResult result, std::uint64_t recount);

    std::array<std::atomic<bool>, FlagCount> flags_;
    std::array<Keyed, DictionaryCount> dictionaries_;
    mutable std::mutex mainLock_;
    MainPairs main_;
    mutable std::mutex notebookLock_;
    NotebookPair notebook_;
    mutable std::mutex tagLock_;
    TagPairs tag_;

    std::atomic<std::uint64_t> recounts_{0};   // the number of the last recount
    platform::TimerRef delay_;                 // main thread only
    std::vector<platform::ObserverToken> observers_;

    std::mutex gateLock_;
    StoreGate gate_;

    std::mutex threadsLock_;
    std::vector<std::shared_ptr<platform::WorkerThread>> threads_;
};
