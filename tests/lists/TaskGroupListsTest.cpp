// Group lists with their counts, run on a seeded database: each list's rows,
// order and titles, and the total and displayed counts the seed implies.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "lists/TaskGroupLists.hpp"
#include "services/PZLocationManager.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Location.hpp"
#include "store/PlinkoraDB.hpp"
#include "store/Tag.hpp"
#include "tests/lists/ListsFixture.hpp"
#include "tests/lists/SeededTasks.hpp"
#include "tests/store/StoreFixture.hpp"

namespace {

// The two counts of a list row, compared as a pair. The default of -1 is what an uncounted row
// shows, which is not the same as a count of 0.
struct Counts {
    std::int32_t total = -1;
    std::int32_t displayed = -1;
    bool operator==(const Counts&) const = default;
};

// GoogleTest finds this through argument-dependent lookup and uses it to print a failed
// comparison.
void PrintTo(const Counts& c, std::ostream* os) { *os << "{total " << c.total << ", displayed " << c.displayed << "}"; }

Counts countsOf(const PZItemDescriptor& d) { return {d.totalCount(), d.displayedCount()}; }

std::vector<std::string> titles(const PZGroupSection& section) {
    std::vector<std::string> out;
    for (const auto& d : section) out.push_back(d.title().value_or("<none>"));
    return out;
}

std::vector<std::int32_t> groupIDs(const PZGroupSection& section) {
    std::vector<std::int32_t> out;
    for (const auto& d : section) out.push_back(d.groupID());
    return out;
}

// Each test fills the database with seed() or with a few rows of its own, asks for a list type and
// compares sections, titles and counts. expected() takes its numbers from seed_ in plain C++,
// apart from the SQL that is being tested, so it has a meaning just for tests that called seed().
class GroupListsTest : public ListsTestOn<StoreFixture> {
protected:
    void SetUp() override {
        ListsTestOn<StoreFixture>::SetUp();
        // The tag index is static and outlives a test; clearing it here and in TearDown() keeps
        // tags of another database out of the tag list.
        Tag::resetIndex();
        // wall() gives local time and the offset turns it into true time, so 10:30 becomes 15:30
        // UTC. The completion dates of the seed count back from it.
        now_ = wall(2024, 3, 14, 10, 30) + kZoneOffset;
        PZPrefs::setShouldFilterCompleted(2);
        // The sign of an entry matters: the due date test changes 4 to -4, and the "Started" row
        // is gone.
        PZPrefs::setFieldDisplayOrder({1, 2, 5, 9, 10, 11, 4, -6});
        PZPrefs::setUseLocationManager(false);
    }
    void TearDown() override {
        // Workers are joined first, so that none is still running while the shared state below and
        // the base fixture are taken down.
        platform::WorkerThread::cancelAndJoinAll();
        Tag::resetIndex();
        // The manager is shared, so a position left in it could give a later test distances and a
        // "Nearby" row.
        PZLocationManager::sharedLocation().setLastLocation(nullptr);
        ListsTestOn<StoreFixture>::TearDown();
    }

    // extraSQL comes after the seed, and its rows are not in seed_. expected() does not know them,
    // so a test has to add them to its numbers by hand.
    void seed(int count = 120, const std::string& extraSQL = "") {
        seed_ = SeedData::make(count, midnight(), now_);
        installTemplate(seed_.insertSQL() + extraSQL);
    }

    // The open tasks matching `keep`, and those of them the user's filters
    // show (hidden completed tasks, the user's own tasks only).
    Counts expected(const std::function<bool(const SeedTask&)>& keep) const {
        // Starts from 0 and not from the default -1, so a group without open tasks would be
        // expected as {0, 0}. Tests with uncounted rows write {-1, -1} themselves.
        Counts c{0, 0};
        for (const auto& t : seed_.tasks) {
            if (t.completed != 0 || !keep(t)) continue;
            ++c.total;
            if (t.assignedUserID == 0) ++c.displayed;
        }
        return c;
    }

    static PZGroupList groupList(std::int32_t listType) {
        // Each call has properties of its own, so nothing set in them carries over to the next
        // list. The recent test builds its own p because it looks at it afterwards.
        ListSelectionProperties p = ListSelectionProperties::selectionProperties(listType, 0, false);
        return TaskGroupLists::groupListWithSelectionProperties(p);
    }

    std::int64_t now_ = 0;
    SeedData seed_;
};

// Of 120 tasks, each folder number gets 24. The completed ones have i % 10 == 9 and so all fall
// into folder 4, "alpha", which keeps 12 open tasks; the other three folders keep 24 each.
TEST_F(GroupListsTest, FoldersAreCountedPerFolderWithAnyAndNoFolder) {
    seed(120, "INSERT INTO folders (pk,name,archived) VALUES (9,'Old',1);"
              "INSERT INTO tasks (title,folder,completed) VALUES ('in archived',9,0);");
    PZGroupList list = groupList(PZListTypeFolder);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(titles(list[0]), (std::vector<std::string>{"alpha", "home", "Work", "Zebra"}));
    for (const auto& folder : list[0]) {
        EXPECT_EQ(folder.displayListType(), PZListTypeFolder);
        EXPECT_EQ(folder.type(), PZItemKindList);
        const std::int64_t id = folder.groupID();
        EXPECT_EQ(countsOf(folder), expected([id](const SeedTask& t) { return t.folder == id; })) << id;
    }
    EXPECT_EQ(titles(list[1]), (std::vector<std::string>{"Any Folder", "No Folder"}));
    // -1 is the id of the row for any folder and 0 that of the row for none; the tag list uses the
    // same two.
    EXPECT_EQ(groupIDs(list[1]), (std::vector<std::int32_t>{-1, 0}));
    // The archived folder has no row, but its open task counts towards "Any".
    Counts any = expected([](const SeedTask& t) { return t.folder != 0; });
    // The extra task is open and names no assigned user, so both counts rise by one: 24 + 24 + 24
    // + 12 + 1 = 85.
    any.total += 1, any.displayed += 1;
    EXPECT_EQ(countsOf(list[1][0]), any);
    EXPECT_EQ(countsOf(list[1][1]), expected([](const SeedTask& t) { return t.folder == 0; }));
}

TEST_F(GroupListsTest, FoldersFollowTheirHandMadeOrderWhenSortedByHand) {
    seed(10);
    // With this setting the rows follow ord: home 1, alpha 2, Work 3, Zebra 4. By name alpha would
    // come first.
    platform::UserDefaults::standard().setObject("FolderSort", platform::Value(true));
    EXPECT_EQ(titles(groupList(PZListTypeFolder)[0]), (std::vector<std::string>{"home", "alpha", "Work", "Zebra"}));
}

TEST_F(GroupListsTest, FoldersWithoutOpenTasksStayUncountedWhileNoFolderCountsThem) {
    installTemplate(
        "INSERT INTO folders (pk,name) VALUES (1,'A'),(2,'B');"
        "INSERT INTO tasks (title,folder,completed) VALUES ('x',0,0),('y',0,0),('z',1,1700000000);");
    PZGroupList list = groupList(PZListTypeFolder);
    ASSERT_EQ(list.size(), 2u);
    // Folder A has no task and B just a completed one, and both keep -1. "Any Folder" below is
    // counted in its own right and shows 0.
    EXPECT_EQ(countsOf(list[0][0]), (Counts{-1, -1}));
    EXPECT_EQ(countsOf(list[0][1]), (Counts{-1, -1}));
    EXPECT_EQ(countsOf(list[1][0]), (Counts{0, 0}));
    EXPECT_EQ(countsOf(list[1][1]), (Counts{2, 2}));
}

TEST_F(GroupListsTest, DisplayedCountsFollowTheUserFilters) {
    // Every filter off: only the other users' tasks are hidden.
    seed(120);
    // This lets completed tasks be displayed, yet they stay out of the counts of this list:
    // expected() still skips them.
    PZPrefs::setShouldFilterCompleted(0);
    ListSelectionProperties p = ListSelectionProperties::selectionProperties(PZListTypeContext, 0, false);
    PZGroupList list = TaskGroupLists::groupListWithSelectionProperties(p);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(titles(list[0]), (std::vector<std::string>{"Office", "Phone"}));
    EXPECT_EQ(countsOf(list[0][0]), expected([](const SeedTask& t) { return t.context == 1; }));
    EXPECT_EQ(countsOf(list[1][1]), expected([](const SeedTask& t) { return t.context == 0; }));

    // Hiding the negative priority lowers the displayed counts only.
    PZPrefs::setShouldFilterNegative(true);
    // The list is a result of the preferences at the time of the call, so it has to be built again
    // after the change.
    list = groupList(PZListTypeContext);
    Counts office = expected([](const SeedTask& t) { return t.context == 1; });
    Counts shown = expected([](const SeedTask& t) { return t.context == 1 && t.priority >= 0; });
    // Context 1 has 36 open tasks, and 8 of them (i = 10, 25 and so on up to 115) have priority
    // -1, so the row shows {36, 28}.
    EXPECT_EQ(countsOf(list[0][0]), (Counts{office.total, shown.displayed}));
}

TEST_F(GroupListsTest, GoalsFallIntoTheirLevelSections) {
    // Levels 0, 1 and 2 become the first three sections, each sorted by name without regard to
    // case, and the any and none rows form the fourth. "Any Goal" adds up the tasks a, b, c and d;
    // "Life" has no task and stays uncounted.
    installTemplate(
        "INSERT INTO goals (pk,name,level) VALUES (1,'Life',0),(2,'beta',1),(3,'Alpha',1),(4,'Soon',2),"
        "(5,'Old',0);"
        "UPDATE goals SET archived=1 WHERE pk=5;"
        "INSERT INTO tasks (title,goal) VALUES ('a',3),('b',3),('c',4),('d',5),('e',0);");
    PZGroupList list = groupList(PZListTypeGoal);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(titles(list[0]), (std::vector<std::string>{"Life"}));
    EXPECT_EQ(titles(list[1]), (std::vector<std::string>{"Alpha", "beta"}));
    EXPECT_EQ(titles(list[2]), (std::vector<std::string>{"Soon"}));
    EXPECT_EQ(list[1][0].level(), 1);
    EXPECT_EQ(list[2][0].level(), 2);
    EXPECT_EQ(countsOf(list[1][0]), (Counts{2, 2}));
    EXPECT_EQ(countsOf(list[2][0]), (Counts{1, 1}));
    EXPECT_EQ(countsOf(list[0][0]), (Counts{-1, -1}));
    EXPECT_EQ(titles(list[3]), (std::vector<std::string>{"Any Goal", "No Goal"}));
    EXPECT_EQ(countsOf(list[3][0]), (Counts{4, 4}));   // the archived goal's task included
    EXPECT_EQ(countsOf(list[3][1]), (Counts{1, 1}));
}

TEST_F(GroupListsTest, DueDateBucketsWithAndWithoutStartedTasks) {
    seed(200);
    const std::int64_t m = midnight(), day = 86400;
    // The window is half-open: a task due exactly at m + day, which the seed does contain, belongs
    // to Tomorrow and not to Today. Both ends lie far above 0, so tasks without a date stay out.
    auto due = [](std::int64_t from, std::int64_t to) {
        return [from, to](const SeedTask& t) { return t.duedate >= from && t.duedate < to; };
    };
    // In the order of the list's rows. The windows overlap: a task due at noon today counts under
    // Today, Next 7 Days and Next 30 Days. Overdue must leave out 0 itself, because a missing date
    // is also smaller than m.
    const std::vector<Counts> buckets{
        expected([m](const SeedTask& t) { return t.duedate != 0 && t.duedate < m; }),
        expected(due(m, m + day)),
        expected(due(m + day, m + 2 * day)),
        expected(due(m, m + 7 * day)),
        expected(due(m, m + 30 * day)),
        expected([m, day](const SeedTask& t) { return t.startdate != 0 && t.startdate < m + day; }),
    };

    PZPrefs::setFieldDisplayOrder({1, 2, 5, 9, 10, 11, -4});
    PZGroupList list = groupList(PZListTypeDueDate);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(titles(list[0]),
              (std::vector<std::string>{"Overdue", "Today", "Tomorrow", "Next 7 Days", "Next 30 Days"}));
    // The loop runs over the list and not over buckets, which has a sixth entry for the "Started"
    // row that is absent here.
    for (std::size_t i = 0; i < list[0].size(); ++i) EXPECT_EQ(countsOf(list[0][i]), buckets[i]) << i;
    EXPECT_EQ(titles(list[1]), (std::vector<std::string>{"Any Due Date", "No Due Date"}));
    EXPECT_EQ(countsOf(list[1][0]), expected([](const SeedTask& t) { return t.duedate != 0; }));
    EXPECT_EQ(countsOf(list[1][1]), expected([](const SeedTask& t) { return t.duedate == 0; }));

    PZPrefs::setFieldDisplayOrder({1, 2, 5, 9, 10, 11, 4});
    list = groupList(PZListTypeDueDate);
    ASSERT_EQ(list[0].size(), 6u);
    EXPECT_EQ(list[0][5].title(), "Started");
    EXPECT_EQ(list[0][5].groupID(), 6);
    EXPECT_EQ(countsOf(list[0][5]), buckets[5]);
    // Keeps the comparison above from passing as zero against zero: of 200 tasks 29 have a start
    // date, 3 of those are completed, and 26 remain.
    EXPECT_GT(buckets[5].total, 0);
}

// Task c belongs to another user, so it counts in the total and not in the displayed number of
// priority 0, "No Status" and "No Star". The one task with priority 2 is completed, so that row
// stays uncounted.
TEST_F(GroupListsTest, PrioritiesStatusesAndStars) {
    // Only priorities 0 and 3 in use: the rows stay 3, 2, 1, 0, -1.
    installTemplate(
        "INSERT INTO tasks (title,priority,status,starred,assignedUserID) VALUES "
        "('a',3,1,1,0),('b',3,4,0,0),('c',0,0,0,7),('d',0,10,1,0),('e',0,12,0,0);"
        "INSERT INTO tasks (title,priority,status,completed) VALUES ('done',2,2,1700000000);");
    PZGroupList priorities = groupList(PZListTypePriority);
    ASSERT_EQ(priorities.size(), 1u);
    EXPECT_EQ(titles(priorities[0]), (std::vector<std::string>{"Top Priority", "High Priority", "Medium Priority",
                                                               "Low Priority", "Negative Priority"}));
    EXPECT_EQ(groupIDs(priorities[0]), (std::vector<std::int32_t>{3, 2, 1, 0, -1}));
    EXPECT_EQ(countsOf(priorities[0][0]), (Counts{2, 2}));
    EXPECT_EQ(countsOf(priorities[0][1]), (Counts{-1, -1}));
    EXPECT_EQ(countsOf(priorities[0][3]), (Counts{3, 2}));

    PZGroupList statuses = groupList(PZListTypeStatus);
    ASSERT_EQ(statuses.size(), 3u);
    EXPECT_EQ(groupIDs(statuses[0]), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(groupIDs(statuses[1]), (std::vector<std::int32_t>{4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(titles(statuses[2]), (std::vector<std::string>{"Any Status", "No Status"}));
    EXPECT_EQ(countsOf(statuses[0][0]), (Counts{1, 1}));
    EXPECT_EQ(countsOf(statuses[0][1]), (Counts{-1, -1}));
    EXPECT_EQ(countsOf(statuses[1][0]), (Counts{1, 1}));
    // Index 6 of this section is status 10, held by task d. Together with a and b it makes up the
    // three of "Any Status" below.
    EXPECT_EQ(countsOf(statuses[1][6]), (Counts{1, 1}));
    // Status 12 is none of the rows and not part of "Any".
    EXPECT_EQ(countsOf(statuses[2][0]), (Counts{3, 3}));
    EXPECT_EQ(countsOf(statuses[2][1]), (Counts{1, 0}));

    PZGroupList stars = groupList(PZListTypeStarred);
    ASSERT_EQ(stars.size(), 1u);
    EXPECT_EQ(titles(stars[0]), (std::vector<std::string>{"No Star", "Starred"}));
    EXPECT_EQ(countsOf(stars[0][0]), (Counts{3, 2}));
    EXPECT_EQ(countsOf(stars[0][1]), (Counts{2, 2}));
}

TEST_F(GroupListsTest, TagsComeFromTheTagIndexWithAnyAndNoTagCounted) {
    seed(120);
    PZGroupList list = groupList(PZListTypeTag);
    ASSERT_EQ(list.size(), 2u);
    // "work,home" is split at the comma, so the three tag texts of the seed still give three rows,
    // with "home" listed once.
    EXPECT_EQ(titles(list[0]), (std::vector<std::string>{"Bob's", "home", "work"}));
    EXPECT_EQ(titles(list[1]), (std::vector<std::string>{"Any Tag", "No Tag"}));
    EXPECT_EQ(groupIDs(list[1]), (std::vector<std::int32_t>{-1, 0}));
    EXPECT_EQ(list[1][0].displayListType(), PZListTypeTag);
    // A task with two tags counts once here: 90 tasks have a tag, 12 of them are completed, and 78
    // remain. The other 30 have no tag and are all open.
    EXPECT_EQ(countsOf(list[1][0]), expected([](const SeedTask& t) { return !t.tag.empty(); }));
    EXPECT_EQ(countsOf(list[1][1]), expected([](const SeedTask& t) { return t.tag.empty(); }));
}

TEST_F(GroupListsTest, AQuoteInALocalizedTitleStaysInsideItsLiteral) {
    // The strings have to be in place before the list is built, as its titles come from them. Both
    // hold a quote, and the second also "--", which would turn the rest of an SQL line into a
    // comment if the quote ended the literal.
    addStrings("en", "\"No Tag\" = \"Tag's missing\";\n\"Any Tag\" = \"Any' OR 1=1 --\";\n");
    installTemplate("INSERT INTO tasks (title,tag) VALUES ('a',''),('b','x'),('c','y');");
    PZGroupList tags = groupList(PZListTypeTag);
    ASSERT_EQ(tags.size(), 2u);
    ASSERT_EQ(tags[1].size(), 2u);
    EXPECT_EQ(tags[1][1].title(), "Tag's missing");
    EXPECT_EQ(countsOf(tags[1][1]), (Counts{1, 1}));
    EXPECT_EQ(tags[1][0].title(), "Any' OR 1=1 --");
    EXPECT_EQ(countsOf(tags[1][0]), (Counts{2, 2}));
}

TEST_F(GroupListsTest, RecentListCountsRecentlyCompletedTasksEvenWhenCompletedAreHidden) {
    seed(120);
    // Seven days back in true seconds. Tasks added 0 or 5 days ago are inside and those from 10
    // days on are outside; modified dates go back two days at most, so all 120 tasks count as
    // modified.
    const std::int64_t cutOff = now_ - 604800;
    ListSelectionProperties p = ListSelectionProperties::selectionProperties(PZListTypeRecent, 0, false);
    PZGroupList list = TaskGroupLists::groupListWithSelectionProperties(p);
    // Group 0 was asked for, and the properties now carry 3, the id of the "Completed" row.
    EXPECT_EQ(p.groupID(), 3);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(titles(list[0]), (std::vector<std::string>{"Added", "Modified", "Completed"}));
    EXPECT_EQ(groupIDs(list[0]), (std::vector<std::int32_t>{1, 2, 3}));

    // Unlike expected(), this takes completed tasks into the total; hideCompleted lowers the
    // displayed count alone.
    auto count = [&](const std::function<bool(const SeedTask&)>& changed, bool hideCompleted) {
        Counts c{0, 0};
        for (const auto& t : seed_.tasks) {
            if (!changed(t)) continue;
            ++c.total;
            if (t.assignedUserID == 0 && (!hideCompleted || t.completed == 0)) ++c.displayed;
        }
        return c;
    };
    EXPECT_EQ(countsOf(list[0][0]), count([&](const SeedTask& t) { return t.dateAdded > cutOff; }, true));
    EXPECT_EQ(countsOf(list[0][1]), count([&](const SeedTask& t) { return t.modified > cutOff; }, true));
    // All 12 completed tasks were finished two days ago, and i = 49 and 99 belong to user 7, so
    // the row shows {12, 10}.
    Counts completed = count([&](const SeedTask& t) { return t.completed > cutOff; }, false);
    EXPECT_GT(completed.displayed, 0);
    EXPECT_EQ(countsOf(list[0][2]), completed);
}

TEST_F(GroupListsTest, PlacesWithoutAKnownPositionAreOrderedByNameWithoutNearby) {
    installTemplate(
        "INSERT INTO locations (pk,name,lat,lon) VALUES (1,'shop',52.1,5.1),(2,'Bank',0,0),(3,'cafe',52.0,5.0);"
        "INSERT INTO tasks (title,location) VALUES ('a',2),('b',2),('c',0);");
    PZGroupList list = groupList(PZListTypeLocation);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(titles(list[0]), (std::vector<std::string>{"Bank", "cafe", "shop"}));
    // Two of the places have coordinates, but without a position to measure from they get the same
    // marker as the third, and the name decides the order.
    for (const auto& place : list[0]) EXPECT_EQ(place.distance(), TaskGroupLists::kUnknownDistance);
    EXPECT_EQ(countsOf(list[0][0]), (Counts{2, 2}));
    EXPECT_EQ(titles(list[1]), (std::vector<std::string>{"Any Location", "No Location"}));
    EXPECT_EQ(countsOf(list[1][0]), (Counts{2, 2}));
    EXPECT_EQ(countsOf(list[1][1]), (Counts{1, 1}));
    // The tasks are in "Bank", whose coordinates 0, 0 count as unplaced, or in no location, so no
    // located place is in use.
    EXPECT_FALSE(TaskGroupLists::activeLocationsExist());
}

TEST_F(GroupListsTest, PlacesAreOrderedByDistanceWithNearbyOnTopWhenALocatedPlaceHasTasks) {
    installTemplate(
        "INSERT INTO locations (pk,name,lat,lon) VALUES (1,'far',53.0,5.0),(2,'unplaced',0,0),(3,'near',52.01,5.0);"
        "INSERT INTO tasks (title,location) VALUES ('a',1);"
        "INSERT INTO tasks (title,location,completed) VALUES ('b',3,1700000000);");
    PZPrefs::setManualLocation(Location(52.0, 5.0));
    PZGroupList list = groupList(PZListTypeLocation);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(titles(list[0]), (std::vector<std::string>{"Nearby", "near", "far", "unplaced"}));
    // -2 sets "Nearby" apart from -1 for any location and 0 for none.
    EXPECT_EQ(list[0][0].groupID(), -2);
    EXPECT_EQ(list[0][0].displayListType(), PZListTypeLocation);
    // Distances are in kilometres: one degree of latitude is about 111.2, so 0.01 degree gives
    // 1.112. The place at 0, 0 has no distance and goes last.
    EXPECT_NEAR(list[0][1].distance(), 1.112, 0.01);
    EXPECT_NEAR(list[0][2].distance(), 111.2, 0.1);
    EXPECT_EQ(list[0][3].distance(), TaskGroupLists::kUnknownDistance);
    // Completed tasks count for the located-task check, not for the lists.
    EXPECT_TRUE(TaskGroupLists::activeLocationsExist());
    EXPECT_EQ(countsOf(list[0][1]), (Counts{-1, -1}));

    // Only the unplaced place has open tasks: no "Nearby".
    PlinkoraDB::sharedDB().executeSQL("UPDATE tasks SET location=2");
    // The update has no WHERE, so the completed task moved as well. Left at "near", it would still
    // count as a task in a located place.
    EXPECT_EQ(titles(groupList(PZListTypeLocation)[0]), (std::vector<std::string>{"near", "far", "unplaced"}));
}

TEST_F(GroupListsTest, ListsWithoutGroupsAreEmpty) {
    seed(20);
    for (std::int32_t type : {PZListTypeAllTasks, PZListTypeHotlist, PZListTypeNotebookFolder, PZListTypeSavedSearch}) {
        EXPECT_TRUE(groupList(type).empty()) << type;
    }
    // The priority list itself has a single section without such rows, yet the pair can be built
    // for its type. The titles are then unset, which is different from an empty text.
    const PZGroupSection anyNone = TaskGroupLists::anyNoneArrayForType(PZListTypePriority);
    ASSERT_EQ(anyNone.size(), 2u);
    EXPECT_EQ(groupIDs(anyNone), (std::vector<std::int32_t>{-1, 0}));
    EXPECT_FALSE(anyNone[0].title().has_value());
}

}  // namespace
