// Every family of list counts after a recount, against the same lists counted
// one by one with plain SQL on the seeded database (filters on, the context
// and tag filters each holding an OR).

#include <gtest/gtest.h>

#include <set>

#include "lists/PZItemDescriptor.hpp"
#include "tests/services/CountsFixture.hpp"

namespace {

// Checks the badge counts a recount stores against counts taken with separate SQL queries on the
// same seeded tasks and notes. The fixture recounts once in its set-up, so a test starts with
// filled maps and reads them through the manager's accessors and lookups. Expected pairs come from
// plain(), from queries written out in the test or from fixed numbers, and pairOf() adds the group
// ID a stored pair carries. Several tests also compare a map's whole key set, which shows a group
// too many or missing. The last test empties the task table and recounts to see which pairs
// remain.
PZBadgeCounts pairOf(std::int32_t displayed, std::int32_t total, std::int32_t groupID) {
    PZBadgeCounts pair(displayed, total);
    pair.setGroupID(groupID);
    return pair;
}

// Returns the keys alone, so a test can pin exactly which groups a recount stored. Looking up
// expected groups one by one would not notice an extra one.
template <class Map>
std::set<typename Map::key_type> keysOf(const Map& map) {
    std::set<typename Map::key_type> keys;
    for (const auto& [key, value] : map) keys.insert(key);
    return keys;
}

class CountFamilies : public CountsFixture {
protected:
    void SetUp() override {
        CountsFixture::SetUp();
        recountNow();
    }

    // Compares one lookup with the same list counted by plain(). The condition is SQL for the
    // list's own rule only; it is streamed into the failure message so a failing loop names its
    // case.
    void expectList(std::int32_t listType, std::int32_t groupID, const std::string& condition) {
        EXPECT_EQ(manager().badgeCountsForListType(listType, groupID), plain(listType, groupID, condition))
            << "list type " << listType << ", group " << groupID << ": " << condition;
    }
    // Tasks whose tag text, split at ", ", holds `name` in any case.
    static std::string tagged(const std::string& name) { return "', ' || lower(tag) || ', ' LIKE '%, " + name + ", %'"; }
};

TEST_F(CountFamilies, MainPairsAreTheListsAndTheTasksTheFiltersHide) {
    const PZBadgeCounts all = plain(PZListTypeAllTasks, 0, "1");
    EXPECT_EQ(manager().allTasks(), all);
    auto hotlist = ListSelectionProperties::selectionProperties(PZListTypeHotlist, 0, false);
    // The hotlist's rule depends on its selection properties, so its condition is asked of
    // TaskListQuery instead of being written out here.
    EXPECT_EQ(manager().hotlist(), plain(PZListTypeHotlist, 0, TaskListQuery::conditionSQLForSelectionProperties(hotlist)));
    EXPECT_EQ(manager().starred(), plain(PZListTypeStarred, 0, "starred=1"));
    // The hidden pair shows 0 and totals what the filters remove: with 20 tasks of which 15 are
    // displayed it would be (0, 5).
    EXPECT_EQ(manager().hidden(), PZBadgeCounts(0, all.total() - all.displayed()));
    EXPECT_EQ(manager().badgeCountsForListType(PZBadgeCountManager::kHiddenListType, 0), manager().hidden());
    // The filters hide something, and keep something.
    EXPECT_GT(all.displayed(), 0);
    // Without a hidden task the hidden pair would be (0, 0) and the comparison above would prove
    // little.
    EXPECT_LT(all.displayed(), all.total());
}

// In these four families group 0 holds tasks without a value, -1 holds tasks with any value, and a
// positive number is one group's ID.
TEST_F(CountFamilies, GroupListsCountEachGroupAnyAndNone) {
    struct Case {
        std::int32_t listType;
        const char* column;
        std::set<std::int32_t> keys;
    };
    for (const Case& c : {Case{PZListTypeFolder, "folder", {-1, 0, 1, 2, 3, 4}},
                          Case{PZListTypeContext, "context", {-1, 0, 1, 2}},
                          Case{PZListTypeGoal, "goal", {-1, 0, 1}},
                          Case{PZListTypeLocation, "location", {-1, 0, 1}}}) {
        const std::string k = c.column;
        for (std::int32_t id : c.keys) {
            // For the folder column, -1 gives "folder!=0", 0 gives "folder=0" and 3 gives
            // "folder=3".
            expectList(c.listType, id, id == -1 ? k + "!=0" : k + "=" + std::to_string(id));
        }
    }
    EXPECT_EQ(keysOf(manager().folders()), (std::set<std::int32_t>{-1, 0, 1, 2, 3, 4}));
    EXPECT_EQ(keysOf(manager().context()), (std::set<std::int32_t>{-1, 0, 1, 2}));
    EXPECT_EQ(keysOf(manager().location()), (std::set<std::int32_t>{-1, 0, 1}));
    // A group without open tasks has the default pair; the nearby places list has none.
    EXPECT_EQ(manager().badgeCountsForListType(PZListTypeFolder, 99), PZBadgeCounts(0, 0));
    // Unlike an unknown folder, which answers (0, 0), group -2 of the locations answers -1 for
    // both numbers.
    EXPECT_EQ(manager().badgeCountsForListType(PZListTypeLocation, -2), PZBadgeCounts(-1, -1));
}

TEST_F(CountFamilies, TagsAreSplitAtCommaAndBlank) {
    // "Home, work" counts for home and work; "work,home" (no blank) only for any tag.
    for (const char* name : {"home", "work", "bob''s"}) {
        PZBadgeCounts expected = plain(PZListTypeTag, 0, tagged(name));
        expected.setGroupID(0);
        std::string title = name;
        // The capital B also exercises the lookup's case folding, since the stored key is "bob's".
        if (title == "bob''s") title = "Bob's";
        EXPECT_EQ(manager().badgeCountsForTag(title), expected) << name;
    }
    // A fixed number beside the SQL comparison: should the seed data or the splitting rule change,
    // this fails even if both counts still agree.
    EXPECT_EQ(manager().badgeCountsForTag("work")->total(), 3);
    EXPECT_EQ(manager().badgeCountsForTag("HOME"), manager().badgeCountsForTag("home"));
    PZBadgeCounts any = plain(PZListTypeTag, -1, "tag!=''");
    EXPECT_EQ(manager().badgeCountsForTag("Any Tag"), any);
    PZBadgeCounts none = plain(PZListTypeTag, 0, "tag=''");
    EXPECT_EQ(manager().badgeCountsForTag("No Tag"), none);
    // Keys are lower case, and the any-tag and no-tag pairs share the map with real tags. The
    // unsplit text "work,home" must not show up as a key of its own.
    EXPECT_EQ(keysOf(manager().tag()), (std::set<std::string>{"any tag", "bob's", "home", "no tag", "work"}));
    // An unknown tag gives no pair at all, whereas an unknown folder number gives a zero pair.
    EXPECT_EQ(manager().badgeCountsForTag("nothing"), std::nullopt);
    // Tag lists are looked up by name: by number only the default is found.
    EXPECT_EQ(manager().badgeCountsForListType(PZListTypeTag, 1), PZBadgeCounts(0, 0));
}

TEST_F(CountFamilies, DueDateBuckets) {
    const std::int64_t m = midnight(), d = 86400;
    // The range is half open, so a task due exactly at a midnight belongs to the day that begins
    // then and is not counted in two neighbouring days.
    auto between = [](std::int64_t from, std::int64_t to) {
        return "duedate!=0 AND duedate>=" + std::to_string(from) + " AND duedate<" + std::to_string(to);
    };
    expectList(PZListTypeDueDate, -1, "duedate!=0");
    expectList(PZListTypeDueDate, 0, "duedate=0");
    // A task without a due date stores 0, which is below any midnight; without the first test it
    // would count as overdue.
    expectList(PZListTypeDueDate, 1, "duedate!=0 AND duedate<" + std::to_string(m));
    expectList(PZListTypeDueDate, 2, between(m, m + d));
    expectList(PZListTypeDueDate, 3, between(m + d, m + 2 * d));
    // The 7-day and 30-day windows also start at today's midnight, so the buckets overlap: a task
    // due tomorrow counts in 3, 4 and 5.
    expectList(PZListTypeDueDate, 4, between(m, m + 7 * d));
    expectList(PZListTypeDueDate, 5, between(m, m + 30 * d));
    // Bucket 6 goes by the start date, not the due date, and runs to the end of today, so a task
    // starting today is included.
    expectList(PZListTypeDueDate, 6, "startdate!=0 AND startdate<" + std::to_string(m + d));
    EXPECT_EQ(keysOf(manager().duedate()), (std::set<std::int32_t>{-1, 0, 1, 2, 3, 4, 5, 6}));
    // The filters hide some started tasks.
    auto started = manager().badgeCountsForListType(PZListTypeDueDate, 6);
    EXPECT_LT(started->displayed(), started->total());
}

TEST_F(CountFamilies, PrioritiesAndStatuses) {
    // Here -1 is a priority value of its own, not the "any" group it stands for in the folder, due
    // date and status families.
    for (std::int32_t p = -1; p <= 3; ++p) expectList(PZListTypePriority, p, "priority=" + std::to_string(p));
    EXPECT_EQ(keysOf(manager().priority()), (std::set<std::int32_t>{-1, 0, 1, 2, 3}));
    expectList(PZListTypeStatus, -1, "status!=0");
    for (std::int32_t s = 0; s <= 10; ++s) expectList(PZListTypeStatus, s, "status=" + std::to_string(s));
}

TEST_F(CountFamilies, RecentAddedModifiedAndCompleted) {
    // 604800 is 7 × 86400, one week in seconds. The comparisons are strict, so a task stamped
    // exactly a week ago is left out.
    const std::string since = std::to_string(static_cast<std::int64_t>(clock().now()) - 604800);
    expectList(PZListTypeRecent, 1, "date_added>" + since);
    expectList(PZListTypeRecent, 2, "modified>" + since);
    // Recently completed: completed tasks, with the filter of that list (which keeps them).
    auto p = ListSelectionProperties::selectionProperties(PZListTypeRecent, 3, false);
    auto completed = [&](const std::string& extra) {
        // An open task has 0 in completed and so falls out through the date comparison alone. The
        // extra text is appended directly and has to bring its own leading " AND ".
        auto rows = db().findBySQL("SELECT count(*) AS n FROM tasks WHERE assignedUserID=0 AND completed>" + since + extra);
        return static_cast<std::int32_t>(rows[0]["n"].integerValue());
    };
    const PZBadgeCounts expected = pairOf(
        completed(" AND (" + TaskListQuery::filterSQLForSelectionProperties(p) + ")"), completed(""), 3);
    // Makes sure the seed has recently completed tasks, so that the equality below is not just
    // zero against zero.
    EXPECT_GT(expected.total(), 0);
    EXPECT_EQ(manager().badgeCountsForListType(PZListTypeRecent, 3), expected);
}

TEST_F(CountFamilies, SavedSearchesCountTheirTasks) {
    // Every task the search finds, completed and other users' too; displayed: those passing the filters.
    auto plainSearch = [](std::int32_t id, const std::string& condition) {
        auto p = ListSelectionProperties::selectionProperties(PZListTypeSavedSearch, id, false);
        auto n = [](const std::string& where) {
            return static_cast<std::int32_t>(db().findBySQL("SELECT count(*) AS n FROM tasks WHERE " + where)[0]["n"].integerValue());
        };
        // The search condition stands in parentheses so that an OR inside it could not escape the
        // filter joined by AND. The total applies the bare condition, with no clause for owner or
        // completion.
        return pairOf(n("(" + condition + ") AND " + TaskListQuery::filterSQLForSelectionProperties(p)), n(condition), id);
    };
    EXPECT_EQ(manager().badgeCountsForListType(PZListTypeSavedSearch, 1), plainSearch(1, "title LIKE '%task%'"));
    EXPECT_EQ(manager().badgeCountsForListType(PZListTypeSavedSearch, 2), plainSearch(2, "priority!=-1"));
    // The condition "1" is true for every row, so this search's total is the size of the whole
    // task table.
    EXPECT_EQ(manager().badgeCountsForListType(PZListTypeSavedSearch, 3), plainSearch(3, "1"));
    EXPECT_EQ(keysOf(manager().savedSearch()), (std::set<std::int32_t>{1, 2, 3}));
    EXPECT_GT(manager().badgeCountsForListType(PZListTypeSavedSearch, 1)->displayed(), 0);
}

TEST_F(CountFamilies, NotebookPagesFoldersAndRecent) {
    // Note pairs carry -1 as the displayed number, since the task filters do not apply to them;
    // only the total counts.
    EXPECT_EQ(manager().notebook(), PZBadgeCounts(-1, 12));
    EXPECT_EQ(manager().badgeCountsForListType(PZListTypeAllNotes, 0), PZBadgeCounts(-1, 12));
    for (std::int32_t folder : {1, 2})
        EXPECT_EQ(manager().badgeCountsForListType(PZListTypeNotebookFolder, folder),
                  pairOf(-1, notebookCount("folder=" + std::to_string(folder)), folder));
    // The two groups must add up to the 12 notes: 8 in some folder and 4 in none.
    EXPECT_EQ(manager().badgeCountsForListType(PZListTypeNotebookFolder, -1), pairOf(-1, 8, -1));
    EXPECT_EQ(manager().badgeCountsForListType(PZListTypeNotebookFolder, 0), pairOf(-1, 4, 0));
    // A folder without notes answers (-1, 0), keeping the -1 that marks note pairs, not the (0, 0)
    // of a task list.
    EXPECT_EQ(manager().badgeCountsForListType(PZListTypeNotebookFolder, 7), PZBadgeCounts(-1, 0));
    const std::string since = std::to_string(static_cast<std::int64_t>(clock().now()) - 604800);
    EXPECT_EQ(manager().badgeCountsForListType(PZListTypeRecentNotes, 1), pairOf(-1, notebookCount("dateadd>" + since), 1));
    EXPECT_EQ(manager().badgeCountsForListType(PZListTypeRecentNotes, 2), pairOf(-1, notebookCount("datemod>" + since), 2));
}

TEST_F(CountFamilies, WithoutOpenTasksEveryPairIsZero) {
    db().executeSQL("DELETE FROM tasks");
    // The rows were deleted with plain SQL, so the test sets the stale mark itself to make the
    // recount take up the task families.
    manager().setTasksDirty(true);
    recountNow();
    EXPECT_EQ(manager().allTasks(), PZBadgeCounts(0, 0));
    EXPECT_EQ(manager().hidden(), PZBadgeCounts(0, 0));
    // Folders 1 to 4 disappear from the map instead of staying at zero; the any and none groups
    // remain.
    EXPECT_EQ(manager().folders(), (PZCountsByGroup{{-1, pairOf(0, 0, -1)}, {0, pairOf(0, 0, 0)}}));
    for (const auto& [group, pair] : manager().duedate()) EXPECT_EQ(pair, pairOf(0, 0, group));
    for (const auto& [group, pair] : manager().status()) EXPECT_EQ(pair, pairOf(0, 0, group));
    for (const auto& [group, pair] : manager().recent()) EXPECT_EQ(pair, pairOf(0, 0, group));
    // No task, so no any-tag and no-tag pairs.
    EXPECT_EQ(manager().badgeCountsForTag("Any Tag"), std::nullopt);
}

}  // namespace
