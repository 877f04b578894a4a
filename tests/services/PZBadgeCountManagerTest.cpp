// The count manager: when it recounts, which families a recount runs, the
// stale marks across a running recount, overlapping recounts, the lookups and
// the threads when the database closes.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "lists/PZItemDescriptor.hpp"
#include "store/Task.hpp"
#include "tests/services/CountsFixture.hpp"
#include "tests/support/ScreensRecords.hpp"

namespace {

// Drives the count manager through its stale marks, its delayed recount and its worker threads,
// and judges it by the pairs it stores and the notifications it posts. A change sets a mark; a
// recount clears the marks it takes up, counts those families on threads, then stores and
// announces the results. Tests call recountNow() for a settled starting state, or start a recount
// themselves and wait for the threads before judging the outcome. The name lists are what a full
// task or notebook recount must announce. Gate holds a worker between reading and storing, so
// overlaps happen in a chosen order.
const std::vector<std::string> kTaskFamilies = [] {
    std::vector<std::string> names{NotificationUpdateMainBadges,          NotificationFolderTaskCountCompleted,
                                   NotificationContextTaskCountCompleted, NotificationGoalTaskCountCompleted,
                                   NotificationLocationTaskCountCompleted, NotificationTagTaskCountCompleted,
                                   NotificationDueDateTaskCountCompleted, NotificationPriorityTaskCountCompleted,
                                   NotificationStatusTaskCountCompleted,  NotificationRecentTaskCountCompleted,
                                   NotificationSavedSearchCountCompleted};
    std::sort(names.begin(), names.end());
    return names;
}();

// Family threads finish in no fixed order, so expected names are put in one order before whole
// lists are compared. The list is taken by value, which leaves the caller's copy alone.
std::vector<std::string> sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

const std::vector<std::string> kNotebookFamilies = sorted(
    {NotificationNotebookCountsCompleted, NotificationNotebookFolderCountsCompleted,
     NotificationNotebookRecentCountsCompleted});

// Two sorted lists placed end to end are not sorted as a whole, hence the second sort.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return sorted(a);
}

using CountManager = CountsFixture;

TEST_F(CountManager, TenSavesWithinAFractionOfASecondGiveOneRecountHalfASecondAfterTheLast) {
    recountNow();
    recordNotifications();
    // Ten open own tasks without a star get one, 0.03 s apart.
    std::vector<std::int64_t> rows;
    for (const SeedTask& t : seed_.tasks) {
        // Takes only open, own, unstarred tasks, so that each save raises the starred total by
        // exactly one.
        if (rows.size() < 10 && t.starred == 0 && t.completed == 0 && t.assignedUserID == 0) rows.push_back(t.pk);
    }
    const std::int32_t starredBefore = manager().starred()->total();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // No step before the first save: ten saves lie nine steps apart, 0.27 s from first to
        // last, well inside the half second.
        if (i) advance(0.03);
        auto task = Task::taskWithID(static_cast<std::uint32_t>(rows[i]));
        task->setStarred(true);
        ASSERT_NE(task->save(nullptr), 0u);
    }
    const double lastSave = clock().monotonic();
    ASSERT_TRUE(manager().delay());
    // The timer counts from the last save. Had it kept the first save's time it would be due 0.27
    // s earlier.
    EXPECT_DOUBLE_EQ(manager().delay()->fireTime(), lastSave + 0.5);
    // 0.01 s short of the moment, the mark must still stand and nothing may be announced; the next
    // 0.01 s fires the timer.
    advance(0.49);
    EXPECT_TRUE(manager().tasksDirty());
    EXPECT_TRUE(takePosted().empty());
    advance(0.01);
    EXPECT_FALSE(manager().delay());
    // The mark is already clear before the threads are waited for, so a save made during the count
    // can set it again.
    EXPECT_FALSE(manager().tasksDirty());
    waitForThreads();
    // One recount: each task family once, the notebook untouched.
    EXPECT_EQ(takePosted(), kTaskFamilies);
    // Adds up to ten only if the loop found ten tasks and every save reached the count.
    EXPECT_EQ(manager().starred()->total(), starredBefore + 10);
    EXPECT_EQ(manager().starred(), plain(PZListTypeStarred, 0, "starred=1"));
}

TEST_F(CountManager, WhichFamiliesARecountRuns) {
    recordNotifications();
    // At creation every mark is set: everything is counted.
    recountNow();
    EXPECT_EQ(takePosted(), joined(kTaskFamilies, kNotebookFamilies));
    // The hotlist mark stays set until a recount finds the task marks clear.
    manager().setNotebookDirty(true);
    recountNow();
    // The first recount ran with the task marks set and left the hotlist mark standing. This one
    // finds them clear, so it runs the main badges once more for the hotlist and then clears that
    // mark.
    EXPECT_EQ(takePosted(), joined({NotificationUpdateMainBadges}, kNotebookFamilies));
    EXPECT_FALSE(manager().hotlistDirty());
    // Now a notebook change alone recounts only the notebook.
    manager().setNotebookDirty(true);
    recountNow();
    EXPECT_EQ(takePosted(), kNotebookFamilies);
    // Saved searches alone.
    manager().setDirtyForTable("savedSearches");
    recountNow();
    // The savedSearches table has a mark of its own; setting it must not bring in the other task
    // families.
    EXPECT_EQ(takePosted(), std::vector<std::string>{NotificationSavedSearchCountCompleted});
    // Nothing marked: nothing counted.
    recountNow();
    EXPECT_TRUE(takePosted().empty());
}

TEST_F(CountManager, AHiddenFieldIsNotRecountedAndKeepsItsPairs) {
    recountNow();
    const PZCountsByGroup places = manager().location();
    // With no stored places, the later check that they are unchanged would pass without proving
    // anything.
    ASSERT_FALSE(places.empty());
    recordNotifications();
    // With this order, which gives some fields as negative numbers, the location family counts as
    // hidden while the folder family stays visible.
    PZPrefs::setFieldDisplayOrder({1, 2, 3, 4, 5, 9, 10, 11, -15, -6, -7, -8, -12, -13, -14, -16});
    // The new task has both a location and a folder, so a recount of either family would change
    // its pairs. The folder pair must move and the location pairs must not.
    db().executeSQL("INSERT INTO tasks (title,location,folder) VALUES ('there',1,1)");
    manager().setTasksDirty(true);
    recountNow();
    auto posted = takePosted();
    EXPECT_EQ(std::count(posted.begin(), posted.end(), NotificationLocationTaskCountCompleted), 0);
    EXPECT_EQ(std::count(posted.begin(), posted.end(), NotificationFolderTaskCountCompleted), 1);
    EXPECT_EQ(manager().location(), places);
    EXPECT_EQ(manager().badgeCountsForListType(PZListTypeFolder, 1), plain(PZListTypeFolder, 1, "folder=1"));
}

TEST_F(CountManager, AChangedFilterRecountsEveryTaskFamily) {
    recountNow();
    recordNotifications();
    PZPrefs::setContextNamesToFilter({"1"});
    // The notification sets the task mark at once, but the recount itself still waits out the half
    // second.
    platform::NotificationCenter::defaultCenter().post(NotificationFilterPropertiesChanged);
    EXPECT_TRUE(manager().tasksDirty());
    advance(0.5);
    waitForThreads();
    EXPECT_EQ(takePosted(), kTaskFamilies);
    EXPECT_EQ(manager().allTasks(), plain(PZListTypeAllTasks, 0, "1"));
}

TEST_F(CountManager, AChangeMadeWhileARecountRunsIsNotForgotten) {
    // Settles everything first, so the marks seen at the end can only come from the changes made
    // below.
    recountNow();
    manager().setNotebookDirty(true);
    manager().setTasksDirty(true);
    manager().recalculateBadgeCountsDelayed();
    // Saves while the family threads run.
    manager().setTasksDirty(true);
    manager().setNotebookDirty(true);
    manager().setDirtyForTable("savedSearches");
    waitForThreads();
    // Waiting for the threads starts no further recount here, so the marks are still set when they
    // are read.
    EXPECT_TRUE(manager().tasksDirty());
    EXPECT_TRUE(manager().notebookDirty());
    EXPECT_TRUE(manager().savedSearchesDirty());
}

// Holds the main count of one recount between its reading and its storing.
struct Gate {
    std::atomic<bool> reached{false};
    std::atomic<bool> open{false};
    void wait() {
        reached = true;
        // Cancellation also ends the wait. Otherwise closing the database, which joins the
        // threads, would never return while the gate is shut.
        while (!open && !platform::WorkerThread::currentIsCancelled())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

TEST_F(CountManager, AnOlderRecountNeverOverwritesANewerOne) {
    recountNow();   // the counts of recount 1
    Gate gate;
    manager().setStoreGate([&gate](PZCountFamily family, std::uint64_t recount) {
        // Only the main count of recount 2 is held; recount 3 runs the same family straight past
        // it.
        if (family == PZCountFamily::Main && recount == 2) gate.wait();
    });
    const std::int32_t before = manager().allTasks()->total();
    manager().setTasksDirty(true);
    manager().recalculateBadgeCountsDelayed();   // recount 2 reads, then waits to store
    // Once the gate is reached, recount 2 has done its reading, so the task inserted next cannot
    // be in its total.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return gate.reached.load(); }));
    db().executeSQL("INSERT INTO tasks (title) VALUES ('new')");
    manager().setTasksDirty(true);
    manager().recalculateBadgeCountsDelayed();   // recount 3 sees the new task and stores
    // Recount 3 has now stored the larger total while recount 2 still holds the smaller one.
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return manager().allTasks()->total() == before + 1; }));
    gate.open = true;
    // Recount 2 resumes with its old total, say 20 against the stored 21, and must drop it because
    // a newer recount has stored.
    waitForThreads();
    EXPECT_EQ(manager().allTasks()->total(), before + 1);
}

TEST_F(CountManager, ClosingTheDatabaseStopsAndJoinsTheCountThreads) {
    recordNotifications();
    Gate gate;
    // The recount number is ignored here and the gate is never opened, so only cancellation can
    // release the worker.
    manager().setStoreGate([&gate](PZCountFamily family, std::uint64_t) {
        if (family == PZCountFamily::Main) gate.wait();
    });
    manager().recalculateBadgeCountsDelayed();
    ASSERT_TRUE(platform::RunLoop::main().runUntil([&] { return gate.reached.load(); }));
    PlinkoraDB::resetSharedDB();
    // Checked with no waiting in between: the reset itself must have joined the threads.
    EXPECT_EQ(platform::WorkerThread::runningCount(), 0u);
    // Lets the main loop deliver whatever was queued, so a late announcement would be seen below.
    runUntilIdle();
    // The cancelled main count stored and announced nothing.
    EXPECT_EQ(manager().allTasks(), std::nullopt);
    auto posted = takePosted();
    // Only the main family is checked, since others may have finished before the close.
    EXPECT_EQ(std::count(posted.begin(), posted.end(), NotificationUpdateMainBadges), 0);
}

TEST_F(CountManager, LookupsBeforeAnyCount) {
    struct Case {
        std::int32_t listType, groupID;
        std::optional<PZBadgeCounts> expected;
    };
    // Families kept per group answer a default pair before any count: (0, 0) for tasks, (-1, 0)
    // for notes, (-1, -1) for group -2 of the locations. Lists with a single pair of their own
    // answer nothing until counted, as do list types without counts.
    const Case cases[] = {
        {PZListTypeFolder, 3, PZBadgeCounts(0, 0)},          {PZListTypeDueDate, 2, PZBadgeCounts(0, 0)},
        {PZListTypeLocation, -2, PZBadgeCounts(-1, -1)},     {PZListTypeLocation, 1, PZBadgeCounts(0, 0)},
        {PZListTypeRecent, 1, PZBadgeCounts(0, 0)},          {PZListTypeSavedSearch, 4, PZBadgeCounts(0, 0)},
        {PZListTypeNotebookFolder, 1, PZBadgeCounts(-1, 0)}, {PZListTypeRecentNotes, 2, PZBadgeCounts(-1, 0)},
        {PZListTypeAllTasks, 0, std::nullopt},               {PZListTypeStarred, 0, std::nullopt},
        {PZListTypeAllNotes, 0, std::nullopt},               {PZBadgeCountManager::kHiddenListType, 0, std::nullopt},
        {PZListTypeDates, 0, std::nullopt},                  {13, 0, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(manager().badgeCountsForListType(c.listType, c.groupID), c.expected) << c.listType << "/" << c.groupID;
    // Tags have no default pair, so an uncounted tag looks the same as an unknown one.
    EXPECT_EQ(manager().badgeCountsForTag("home"), std::nullopt);
}

TEST_F(CountManager, StaleMarksByColumnAndTable) {
    recountNow();
    EXPECT_FALSE(manager().isDirty("folderDirty"));
    EXPECT_FALSE(manager().isDirty("datesigDirty"));
    // The mark's name is the column name followed by "Dirty", so "folder" sets "folderDirty".
    manager().setBadgePropertyDirty("folder");
    manager().setBadgePropertyDirty("datesig");
    manager().setBadgePropertyDirty("title");   // not a counted column
    manager().setDirtyForTable("folders");      // names no mark: ignored
    EXPECT_TRUE(manager().isDirty("folderDirty"));
    EXPECT_TRUE(manager().isDirty("datesigDirty"));
    EXPECT_FALSE(manager().isDirty("titleDirty"));
    // Marking single columns leaves the mark for the whole task table alone.
    EXPECT_FALSE(manager().tasksDirty());
    manager().setDirtyForTable("tasks");
    EXPECT_TRUE(manager().tasksDirty());
}

TEST_F(CountManager, TheCountsChangeNoRecordTheScreensHold) {
    // The saved searches' records are read on the main thread, where the recount plans their counts.
    ScreensRecords screens({"tasks", "notebook", "folders", "contexts", "goals", "locations"});
    // More records than seeded tasks means the other tables were loaded as well, so the empty
    // results below cover them too.
    ASSERT_GT(screens.size(), static_cast<std::size_t>(kSeededTasks));
    manager().recalculateBadgeCountsDelayed();
    // The main loop runs only the workers' announcements.
    waitForThreads();
    EXPECT_THAT(screens.touched(), ::testing::IsEmpty());
    EXPECT_THAT(screens.heardOffMain(), ::testing::IsEmpty());
    // Shows that the recount really ran; otherwise untouched records would mean nothing.
    EXPECT_TRUE(manager().starred());
}

}  // namespace
