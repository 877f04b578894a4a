// The task lists run on a seeded database: rows, order, section titles and
// values, membership and counts, against what the seed says each list holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <tuple>

#include "shell/PZPrefs.hpp"
#include "lists/TaskListQuery.hpp"
#include "platform/UserDefaults.hpp"
#include "lists/ObjectListTree.hpp"
#include "store/PlinkoraDB.hpp"
#include "store/Tag.hpp"
#include "store/Task.hpp"
#include "tests/lists/ListsFixture.hpp"
#include "tests/lists/SeededTasks.hpp"
#include "tests/store/StoreFixture.hpp"

namespace {

// The UTF-8 bytes of U+FFFD. Put before a section title, they sort it after ordinary names, which
// is how the "No Folder" section comes last.
const std::string kLast = "\xEF\xBF\xBD";

// The parameter is an unsigned char because std::tolower is undefined for negative values, which
// bytes above 127 would be in a signed char.
std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Runs the list statements on a real database and compares them with the same selection worked out
// in C++ from the seed. `expected` filters and sorts the seed tasks, `run` executes the SQL, and
// the tests compare the two. A test that changes the table by SQL leaves `seed_` as it was, so it
// must not rely on `expected` for the rows it touched.
class SeededLists : public ListsTestOn<StoreFixture> {
protected:
    void SetUp() override {
        ListsTestOn<StoreFixture>::SetUp();
        now_ = wall(2024, 3, 14, 10, 30) + kZoneOffset;
        // The seed is built around the fixture's own midnight and present moment, so that tasks
        // fall into known due-date and age sections whatever the real date is.
        seed_ = SeedData::make(300, midnight(), now_);
        installTemplate(seed_.insertSQL());
        // Hide completed tasks; no other user filter; the fields the filters use are shown.
        PZPrefs::setShouldFilterCompleted(2);
        PZPrefs::setFieldDisplayOrder({1, 2, 5, 9, 10, 11, 4, -6});
        // With "-1" for every entry the lists come in ascending order, priority included, which is
        // what the comparisons in the tests assume. Tests that want the application's own
        // directions remove this preference again.
        platform::Array row(22, platform::Value(std::string("-1")));
        platform::UserDefaults::standard().setObject(
            "SortDirectionPreference", platform::Value(platform::Array{platform::Value(row), platform::Value(row),
                                                                       platform::Value(row)}));
    }

    // The sort fields are passed through the preferences, written before the properties are built,
    // and they stay set after the call. The levels left out are written as -1, no sort, so that a
    // second or third field from an earlier call does not carry over.
    static ListSelectionProperties list(std::int32_t type, std::int32_t group, std::int32_t first,
                                        std::int32_t second = -1, std::int32_t third = -1) {
        PZPrefs::setSortFieldFirst(first);
        PZPrefs::setSortFieldSecond(second);
        PZPrefs::setSortFieldThird(third);
        return ListSelectionProperties::selectionProperties(type, group, false);
    }

    // One listed row: its key, its first section text and that section's sort value. The default
    // comparison covers all three, so rows from a source without sort values must have `value`
    // cleared on the other side too.
    struct Row {
        std::int64_t pk;
        std::string group;
        std::optional<double> value;
        bool operator==(const Row&) const = default;
    };

    // Executes the statement directly, without the cached Task records, so a test sees what SQL
    // returns. A column absent from a row becomes "<NULL>" for the text and no value for the
    // number, which keeps it distinct from an empty text and from 0.
    static std::vector<Row> run(const ListSelectionProperties& p) {
        std::vector<Row> rows;
        for (const auto& v : PlinkoraDB::sharedDB().findBySQL(TaskListQuery::listSQLForSelectionProperties(p))) {
            const auto& d = v.dictionary();
            Row row{d.at("pk").integerValue(), d.count("sortGroup1") ? d.at("sortGroup1").string() : "<NULL>",
                    std::nullopt};
            if (d.count("group1SortValue")) row.value = d.at("group1SortValue").doubleValue();
            rows.push_back(row);
        }
        return rows;
    }

    // The open, own tasks that satisfy `keep`, ordered by `less`.
    std::vector<const SeedTask*> expected(const std::function<bool(const SeedTask&)>& keep,
                                          const std::function<bool(const SeedTask&, const SeedTask&)>& less) {
        // Holds pointers into `seed_.tasks`, which stay valid only while that vector is not
        // changed.
        std::vector<const SeedTask*> out;
        for (const auto& t : seed_.tasks)
            if (t.assignedUserID == 0 && t.completed == 0 && keep(t)) out.push_back(&t);
        // The stable sort leaves tasks with equal keys in seed order, which is the order of their
        // keys, as task pk sits at index pk - 1. The statements break ties by row id, so both
        // sides agree.
        std::stable_sort(out.begin(), out.end(), [&](const SeedTask* a, const SeedTask* b) { return less(*a, *b); });
        return out;
    }

    // A key that matches no seeded folder, 0 among them, gets the prefixed title. The prefix is
    // part of what the SQL returns and must be in the expected text as well.
    std::string folderName(std::int64_t folder) const {
        for (const auto& f : seed_.folders)
            if (f.pk == folder) return f.name;
        return kLast + "No Folder";
    }

    // The order of the tests matters, as the first match wins. An unset date is 0 and would
    // otherwise count as past. Each upper bound is excluded: a date at m + 86400 is not below the
    // end of today and becomes "Tomorrow", and one at m + 7 * 86400 falls into "Next 30 Days".
    std::string dueBucket(std::int64_t due) {
        const std::int64_t m = midnight(), day = 86400;
        if (due == 0) return "No Due Date";
        if (due < m) return "In the Past";
        if (due < m + day) return "Today";
        if (due < m + 2 * day) return "Tomorrow";
        if (due < m + 7 * day) return "Next 7 Days";
        if (due < m + 30 * day) return "Next 30 Days";
        return "More than 1 Month";
    }

    // An unset due date is stored as 0 but listed last, so it is swapped for a number larger than
    // any seeded date.
    static std::int64_t dueKey(const SeedTask& t) { return t.duedate == 0 ? 9999999999999 : t.duedate; }

    // The present moment in true seconds, used for ages counted back from now; due-date bounds use
    // midnight() instead.
    std::int64_t now_ = 0;
    SeedData seed_;
};

TEST_F(SeededLists, AllTasksByFolderDueDateAndTitle) {
    // Sorted by folder (1), then due date (5), then title (11); the comparison below follows the
    // same three levels.
    auto rows = run(list(100, 0, 1, 5, 11));
    auto want = expected([](const SeedTask&) { return true; }, [&](const SeedTask& a, const SeedTask& b) {
        auto fa = lower(folderName(a.folder)), fb = lower(folderName(b.folder));
        if (fa != fb) return fa < fb;
        if (dueKey(a) != dueKey(b)) return dueKey(a) < dueKey(b);
        return lower(a.title) < lower(b.title);
    });
    // The sizes are asserted before the loop, as it indexes `want` by the positions of `rows`. The
    // minimum on the next line makes sure a large part of the seed was really compared.
    ASSERT_EQ(rows.size(), want.size());
    ASSERT_GT(rows.size(), 200u);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].pk, want[i]->pk) << i;
        EXPECT_EQ(rows[i].group, folderName(want[i]->folder)) << i;
    }
    // Folders by name whatever their case; tasks without a folder last.
    std::vector<std::string> sections;
    // Collapses runs of equal titles into one entry. A section that was split in two would show up
    // twice here and fail the comparison.
    for (const auto& row : rows)
        if (sections.empty() || sections.back() != row.group) sections.push_back(row.group);
    // Plain byte order would put "Work" and "Zebra" before "alpha", so this sequence also proves
    // that case is ignored.
    EXPECT_EQ(sections, (std::vector<std::string>{"alpha", "home", "Work", "Zebra", kLast + "No Folder"}));
}

TEST_F(SeededLists, FolderListByDueDateBuckets) {
    // Folder 2, sorted by due date and then by priority (8). The section text is the bucket, but
    // inside a bucket the rows still follow the exact date.
    auto rows = run(list(1, 2, 5, 8));
    auto want = expected([](const SeedTask& t) { return t.folder == 2; }, [&](const SeedTask& a, const SeedTask& b) {
        if (dueKey(a) != dueKey(b)) return dueKey(a) < dueKey(b);
        return a.priority < b.priority;
    });
    ASSERT_EQ(rows.size(), want.size());
    std::vector<std::string> sections;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i].pk, want[i]->pk) << i;
        EXPECT_EQ(rows[i].group, dueBucket(want[i]->duedate)) << i;
        if (sections.empty() || sections.back() != rows[i].group) sections.push_back(rows[i].group);
    }
    EXPECT_EQ(sections, (std::vector<std::string>{"In the Past", "Today", "Tomorrow", "Next 7 Days", "Next 30 Days",
                                                  "More than 1 Month", "No Due Date"}));
    // A due date exactly at the start of tomorrow is tomorrow's; values follow the buckets.
    for (const auto& row : rows) {
        // Seed tasks are numbered from 1 in the order of the vector, so the task with key pk is at
        // index pk - 1.
        const SeedTask& t = seed_.tasks[static_cast<std::size_t>(row.pk - 1)];
        if (t.duedate == midnight() + 86400) {
            EXPECT_EQ(row.group, "Tomorrow");
        }
        ASSERT_TRUE(row.value.has_value());
        // The sort value of a bucket is its position in this list, not its place on screen:
        // "Today" has 2, and "No Due Date" has 0 although it is shown last.
        const std::vector<std::string> order{"No Due Date", "In the Past", "Today", "Tomorrow",
                                             "Next 7 Days", "Next 30 Days", "More than 1 Month"};
        EXPECT_EQ(*row.value, std::find(order.begin(), order.end(), row.group) - order.begin());
    }
}

TEST_F(SeededLists, ConditionsSelectTheirTasks) {
    const std::int64_t m = midnight(), day = 86400;
    // Each case pairs a list type and group with the rule it stands for, written again in C++.
    // `keep` need not test for completion or ownership, because `expected` already does.
    struct Case {
        const char* name;
        std::int32_t type, group;
        std::function<bool(const SeedTask&)> keep;
    } cases[] = {
        {"due today", 5, 2, [&](const SeedTask& t) { return t.duedate >= m && t.duedate < m + day; }},
        {"overdue", 5, 1, [&](const SeedTask& t) { return t.duedate != 0 && t.duedate < m; }},
        {"no due date", 5, 0, [](const SeedTask& t) { return t.duedate == 0; }},
        {"context", 2, 1, [](const SeedTask& t) { return t.context == 1; }},
        {"any goal", 3, -1, [](const SeedTask& t) { return t.goal != 0; }},
        {"priority", 9, 3, [](const SeedTask& t) { return t.priority == 3; }},
        {"starred", 12, 0, [](const SeedTask& t) { return t.starred == 1; }},
        {"status", 11, 4, [](const SeedTask& t) { return t.status == 4; }},
        {"untagged", 10, 0, [](const SeedTask& t) { return t.tag.empty(); }},
        {"location", 15, 1, [](const SeedTask& t) { return t.location == 1; }},
        {"subtasks", 200, 2, [](const SeedTask& t) { return t.parentid == 2; }},
        {"hotlist", 101, 0,
         [&](const SeedTask& t) {
             // A start date of 0 passes this test, so tasks without one can be on the hotlist. The
             // thresholds, priority from 3 and due within seven days, are not set in this test and
             // must match the hotlist preferences in force.
             return t.startdate < m + day &&
                    (t.priority >= 3 || (t.duedate != 0 && t.duedate < m + 7 * day) || t.starred == 1 ||
                     t.status == 1);
         }},
    };
    for (const Case& c : cases) {
        auto rows = run(list(c.type, c.group, 11));
        auto want = expected(c.keep, [](const SeedTask& a, const SeedTask& b) { return lower(a.title) < lower(b.title); });
        std::vector<std::int64_t> got, wanted;
        for (const auto& row : rows) got.push_back(row.pk);
        for (const auto* t : want) wanted.push_back(t->pk);
        EXPECT_EQ(got, wanted) << c.name;
        // Without this check a case for which the seed has no task would pass by comparing two
        // empty lists.
        EXPECT_FALSE(wanted.empty()) << c.name;
        // Counts: the displayed count is the list; the total ignores the user's filters.
        auto p = ListSelectionProperties::selectionProperties(c.type, c.group, false);
        EXPECT_EQ(TaskListQuery::numberOfDisplayedTasksWithSelectionProperties(p), wanted.size()) << c.name;
        // The total also leaves out completed tasks and those of other users, and no other filter
        // is on here, so it equals the displayed count.
        EXPECT_EQ(TaskListQuery::numberOfTasksWithSelectionProperties(p), wanted.size()) << c.name;
    }
}

TEST_F(SeededLists, FiltersHideTasks) {
    PZPrefs::setShouldFilterNegative(true);
    PZPrefs::setShouldFilterSubtasks(true);
    // "<" selects the untagged tasks beside those tagged Bob's. The quote in the name checks the
    // escaping in a statement that is really executed.
    PZPrefs::setTagNamesToFilter({"Bob's", "<"});
    PZPrefs::setContextNamesToFilter({"1", "2"});
    PZPrefs::setSortFieldFirst(11);
    // Subtasks are on, as the subtask filter has no effect otherwise. The `list` helper passes
    // false, which is why the properties are built directly here.
    auto p = ListSelectionProperties::selectionProperties(100, 0, true);
    std::vector<std::int64_t> got;
    for (const auto& row : run(p)) got.push_back(row.pk);
    std::vector<std::int64_t> wanted;
    for (const auto* t : expected(
             [](const SeedTask& t) {
                 // `context != 0` stands for the filtered contexts 1 and 2, so it holds only while
                 // the seed uses no other context.
                 return t.priority >= 0 && t.parentid == 0 && (t.tag.empty() || t.tag == "Bob's") && t.context != 0;
             },
             [](const SeedTask& a, const SeedTask& b) { return lower(a.title) < lower(b.title); }))
        wanted.push_back(t->pk);
    EXPECT_EQ(got, wanted);
    EXPECT_EQ(TaskListQuery::numberOfDisplayedTasksWithSelectionProperties(p), wanted.size());
    // The total of the list ignores the filters.
    std::uint32_t open = 0;
    // Priority, tag, context and parent are left out of this count on purpose: the total must not
    // react to the four filters set above, though it still skips completed tasks.
    for (const auto& t : seed_.tasks) open += t.completed == 0 && t.assignedUserID == 0 ? 1 : 0;
    EXPECT_EQ(TaskListQuery::numberOfTasksWithSelectionProperties(p), open);
}

// Sorted by the date added (12), oldest first, so the sections run from "More than 1 Month ago" to
// "Today". The completed filter is switched off, since the SetUp value would hide the completed
// tasks.
TEST_F(SeededLists, RecentlyAddedByAge) {
    PZPrefs::setShouldFilterCompleted(0);
    auto rows = run(list(100, 0, 12));
    ASSERT_EQ(rows.size(), 294u);   // every own task, completed ones too
    std::vector<std::string> sections;
    for (const auto& row : rows)
        if (sections.empty() || sections.back() != row.group) sections.push_back(row.group);
    EXPECT_EQ(sections, (std::vector<std::string>{"More than 1 Month ago", "Last 30 Days", "Last 7 Days", "Today"}));

    // The recently-completed list counts every completion of the last seven days, whoever's.
    auto completed = ListSelectionProperties::selectionProperties(102, 3, false);
    std::uint32_t done = 0, ownDone = 0;
    for (const auto& t : seed_.tasks) {
        // The same strict comparison as in the list's condition. Tasks not completed hold 0 and so
        // drop out without a test of their own.
        done += t.completed > now_ - 604800 ? 1 : 0;
        ownDone += t.completed > now_ - 604800 && t.assignedUserID == 0 ? 1 : 0;
    }
    // Needs at least one recent completion by another user in the seed; otherwise the two counts
    // would be equal and the difference between them untested.
    ASSERT_GT(done, ownDone);
    EXPECT_EQ(TaskListQuery::numberOfTasksWithSelectionProperties(completed), done);
    EXPECT_EQ(TaskListQuery::numberOfDisplayedTasksWithSelectionProperties(completed), ownDone);
    // The nearby list counts nothing in its total.
    EXPECT_EQ(TaskListQuery::numberOfTasksWithSelectionProperties(ListSelectionProperties::selectionProperties(15, -2, false)),
              0u);
}

// Compares the loaded Task records with the raw rows of the same statement: same order, already
// filled, and carrying the section texts of all three sort levels.
TEST_F(SeededLists, TasksComeLoadedWithTheirSections) {
    auto p = list(100, 0, 1, 5, 11);
    auto rows = run(p);
    auto tasks = TaskListQuery::tasksMatchingSelectionProperties(p);
    ASSERT_EQ(tasks.size(), rows.size());
    for (std::size_t i = 0; i < tasks.size(); ++i) {
        EXPECT_EQ(tasks[i]->rowid(), static_cast<std::uint32_t>(rows[i].pk));
        // Every column came with the list: no record loads its row again.
        EXPECT_TRUE(tasks[i]->isHydrated()) << i;
        const SeedTask& seed = seed_.tasks[static_cast<std::size_t>(rows[i].pk - 1)];
        EXPECT_EQ(tasks[i]->title(), seed.title);
        // The record keeps the title without the leading U+FFFD (its setter trims symbols).
        EXPECT_EQ(tasks[i]->sortGroup1(), seed.folder ? folderName(seed.folder) : std::string("No Folder"));
        EXPECT_TRUE(tasks[i]->sortGroup2().has_value());
        EXPECT_EQ(tasks[i]->sortGroup3(), std::string());   // the title sort's U+FFFD, trimmed
    }

    // Loaded again under another sort: the same cached records, with the new section values.
    auto byPriority = TaskListQuery::tasksMatchingSelectionProperties(list(100, 0, 8));
    ASSERT_EQ(byPriority.size(), tasks.size());
    for (const auto& task : byPriority) {
        // Looks for the same pointer, not an equal task, which proves that the second load reused
        // the cached records.
        auto same = std::find(tasks.begin(), tasks.end(), task);
        EXPECT_NE(same, tasks.end());
        EXPECT_EQ(task->group1SortValue(), task->priority());
        // This sort has one level, so the second section text left by the three-level load must be
        // cleared. If it stayed, a reused record would show a section of the previous list.
        EXPECT_FALSE(task->sortGroup2().has_value());
    }
}

TEST_F(SeededLists, Membership) {
    auto folder4 = list(1, 4, 5);
    // Index 4 is the task with key 5 and index 9 the one with key 10. The asserts below pin the
    // folder and completion state the test depends on, so a changed seed fails here with a clear
    // reason.
    const auto& open = seed_.tasks[4];
    const auto& done = seed_.tasks[9];
    ASSERT_EQ(open.folder, 4);
    ASSERT_EQ(done.folder, 4);
    ASSERT_NE(done.completed, 0);
    EXPECT_TRUE(TaskListQuery::containsTask(static_cast<std::uint32_t>(open.pk), folder4));
    // The task is in the right folder but completed, so it is the filter, not the condition, that
    // keeps it out.
    EXPECT_FALSE(TaskListQuery::containsTask(static_cast<std::uint32_t>(done.pk), folder4));
    EXPECT_FALSE(TaskListQuery::containsTask(1, folder4));   // in folder 1
    // Row id 0 belongs to no task and must give a plain "no".
    EXPECT_FALSE(TaskListQuery::containsTask(0, folder4));
    EXPECT_TRUE(TaskListQuery::containsTask(1, list(4, 0, 5)));   // a list without a condition: the filter only
}

// A look-up of keys (membership, the alarm query) hands out the cached tasks
// of a list without section columns: they keep the values the list gave them.
TEST_F(SeededLists, KeyLookUpsLeaveTheSectionValues) {
    auto p = list(100, 0, 1, 5, 11);
    auto tasks = TaskListQuery::tasksMatchingSelectionProperties(p);
    ASSERT_FALSE(tasks.empty());
    using Sections = std::vector<std::tuple<Task::Text, Task::Text, Task::Text, double>>;
    // The lambda captures the task list by reference and reads the records afresh at each call, so
    // calling it before and after the look-ups shows any change made to the shared records.
    auto sections = [&tasks] {
        Sections values;
        for (const auto& task : tasks)
            values.emplace_back(task->sortGroup1(), task->sortGroup2(), task->sortGroup3(), task->group1SortValue());
        return values;
    };
    const Sections listed = sections();
    // Makes sure there are section values to lose; with empty ones the final comparison would
    // prove nothing.
    ASSERT_TRUE(std::get<0>(listed.front()).has_value());
    for (const auto& task : tasks) EXPECT_TRUE(TaskListQuery::containsTask(task->rowid(), p));
    Task::findNext64Alarms();
    EXPECT_EQ(sections(), listed);
}

TEST_F(SeededLists, SectionTitlesAndPaths) {
    auto byFolder = list(100, 0, 1, 11);
    auto titles = TaskListQuery::groupTitlesMatchingSelectionProperties(byFolder);
    std::vector<std::string> texts;
    for (const auto& t : titles) texts.push_back(t->title());
    EXPECT_EQ(texts, (std::vector<std::string>{"alpha", "home", "Work", "Zebra", "No Folder"}));
    ASSERT_FALSE(titles.empty());
    // The flag for alphabetical sections is taken from the same function the list tree uses, so
    // titles and tree cannot disagree about it.
    EXPECT_EQ(titles[0]->alpha(), ObjectListTree::isAlphaSortForProperties(byFolder));

    // Titles of a search: only sections with a match, each once, in list order.
    // Task 00011 is in folder 1 (Work), task 00013 in folder 3 (Zebra).
    auto found = TaskListQuery::groupTitlesWithSelectionProperties(byFolder, "task 0001");
    texts.clear();
    for (const auto& t : found) texts.push_back(t->title());
    EXPECT_EQ(texts, (std::vector<std::string>{"alpha", "home", "Work", "Zebra", "No Folder"}));
    // The search text is in capitals while the titles are not, so this also checks that case is
    // ignored. One match leaves a single section.
    found = TaskListQuery::groupTitlesWithSelectionProperties(byFolder, "TASK 00013");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0]->title(), "Zebra");
    // An empty search text yields no section at all, not the full list of them.
    EXPECT_TRUE(TaskListQuery::groupTitlesWithSelectionProperties(byFolder, "").empty());

    // Buckets carry their values.
    auto byDue = TaskListQuery::groupTitlesMatchingSelectionProperties(list(1, 2, 5, 8));
    ASSERT_EQ(byDue.size(), 7u);
    EXPECT_EQ(byDue[1]->title(), "Today");
    // The values are those of the buckets, not positions in the result: "Today" is the second
    // title and has 2, while the last one, "No Due Date", has 0.
    EXPECT_EQ(byDue[1]->value(), 2);
    EXPECT_EQ(byDue[6]->value(), 0);

    // The path of a task: its section and row.
    auto tasks = TaskListQuery::tasksMatchingSelectionProperties(byFolder);
    // Section -1 means that no section has been opened yet. The first task then opens section 0,
    // whatever its title, even an empty one.
    std::int32_t section = -1, row = 0;
    std::string current;
    for (const auto& task : tasks) {
        if (section < 0 || *task->sortGroup1() != current) {
            ++section;
            row = 0;
            current = *task->sortGroup1();
        }
        // The section and row counted by hand from the loaded list must equal the path worked out
        // for that single task, because the path points at the cell where the list shows it.
        auto path = TaskListQuery::pzObjectPathForTaskMatchingSelectionProperties(byFolder, task->rowid());
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(path->sectionName(), current);
        EXPECT_EQ(path->rowid(), static_cast<std::int32_t>(task->rowid()));
        EXPECT_EQ(path->tableIndexPath(), platform::IndexPath::indexPathForRow(row, section));
        ++row;
        if (row > 3) break;   // the first rows of the first section are enough
    }
    EXPECT_FALSE(TaskListQuery::pzObjectPathForTaskMatchingSelectionProperties(byFolder, 10).has_value());   // completed
    EXPECT_FALSE(TaskListQuery::pzObjectPathForTaskMatchingSelectionProperties(byFolder, 99999).has_value());
}

TEST_F(SeededLists, SectionTextsDifferingInCase) {
    // Written straight to the table, so the tags of tasks 3 and 5 in `seed_` no longer match. The
    // test therefore looks at titles and paths and does not call `expected`.
    PlinkoraDB::sharedDB().findBySQL("UPDATE tasks SET tag='errand' WHERE pk=3");
    PlinkoraDB::sharedDB().findBySQL("UPDATE tasks SET tag='Errand' WHERE pk=5");
    auto byTag = list(10, -1, 9, 11);
    auto titles = TaskListQuery::groupTitlesMatchingSelectionProperties(byTag);
    std::vector<std::string> texts;
    for (const auto& t : titles) texts.push_back(t->title());
    // Titles: each text that differs, even in case only, starts its own section.
    auto errand = std::find(texts.begin(), texts.end(), "errand");
    auto Errand = std::find(texts.begin(), texts.end(), "Errand");
    ASSERT_NE(errand, texts.end());
    ASSERT_NE(Errand, texts.end());
    // The sort ignores case, so the two texts end up side by side, but which of them comes first
    // is left open.
    EXPECT_EQ(std::abs(errand - Errand), 1);
    // Paths: case does not start a section, so both tasks share one.
    auto a = TaskListQuery::pzObjectPathForTaskMatchingSelectionProperties(byTag, 3);
    auto b = TaskListQuery::pzObjectPathForTaskMatchingSelectionProperties(byTag, 5);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->tableIndexPath()->section, b->tableIndexPath()->section);
}

TEST_F(SeededLists, TagListByTagID) {
    // Tag ids come from an index that is built from the tasks, so it has to be reset and rebuilt
    // before an id can be looked up.
    Tag::resetIndex();
    Tag::rebuildTagList();
    const std::int32_t id = Tag::findIDOfTagWithTitle("Bob's");
    // The id must be positive, since group 0 of the tag list means untagged and -1 any tag; either
    // would test a different list.
    ASSERT_GT(id, 0);
    auto p = list(10, id, 11);
    // The id is turned back into the tag's title, and the condition searches the comma-separated
    // tag text for it. That is how "home" is also found in "work,home".
    EXPECT_EQ(TaskListQuery::conditionSQLForSelectionProperties(p), "SETINTERSECT(TRIM(tag,X'200D0A'),'Bob''s')");
    std::vector<std::int64_t> got, wanted;
    for (const auto& row : run(p)) got.push_back(row.pk);
    for (const auto* t : expected([](const SeedTask& t) { return t.tag == "Bob's"; },
                                  [](const SeedTask& a, const SeedTask& b) { return lower(a.title) < lower(b.title); }))
        wanted.push_back(t->pk);
    EXPECT_EQ(got, wanted);
    // A tag carried among others is found too.
    auto home = list(10, Tag::findIDOfTagWithTitle("home"), 11);
    std::size_t homes = 0;
    for (const auto& t : seed_.tasks) homes += t.completed == 0 && t.assignedUserID == 0 && (t.tag == "home" || t.tag == "work,home");
    EXPECT_EQ(run(home).size(), homes);
    // The tag index is shared by the whole process, so it is reset again before other tests run.
    Tag::resetIndex();
}

// A list that SQLite reads along its order index is loaded as the same rows
// in the same order as its statement gives them (ties by row id), whatever
// the row ids: a run of ties, holes left by deletions, and a row id far
// beyond the others (the places then kept in a map instead of an array).
TEST_F(SeededLists, AListReadAlongItsOrderIndexComesAsItsStatementGivesIt) {
    // Four tasks with the same due date and priority, and titles that differ in case only, so the
    // row id alone decides their order.
    for (const char* title : {"Tied", "tied", "TIED", "tied"})
        PlinkoraDB::sharedDB().executeSQL("INSERT INTO tasks (title, duedate, priority) VALUES ('" +
                                          std::string(title) + "', " + std::to_string(midnight()) + ", 2)");
    // Removes the keys 3, 10, 17 and so on, which leaves regular gaps in the row ids. From here on
    // the statement, not the seed, is the reference.
    PlinkoraDB::sharedDB().executeSQL("DELETE FROM tasks WHERE pk % 7 = 3");
    PZPrefs::setShouldFilterCompleted(1);
    platform::UserDefaults::standard().removeObject("SortDirectionPreference");
    PZPrefs::setDefaultFieldOrder();
    Task::createTableIndexes();
    // Takes the rows through the loading path for Task records. These rows carry no sort value,
    // and a missing section text gets the same "<NULL>" that `run` uses, so that the two sides can
    // be compared.
    const auto loaded = [](const ListSelectionProperties& p) {
        std::vector<Row> rows;
        for (const auto& task : TaskListQuery::tasksMatchingSelectionProperties(p))
            rows.push_back(Row{task->rowid(), task->firstSortGroup().value_or("<NULL>"), std::nullopt});
        return rows;
    };
    const auto statement = [](const ListSelectionProperties& p) {
        std::vector<Row> rows = run(p);
        // Cleared because the loaded side has no values; the comparison of rows includes this
        // field.
        for (Row& row : rows) row.value.reset();
        return rows;
    };
    // The far row stays in the table once inserted, so the round without it has to come first.
    for (const bool farID : {false, true}) {
        SCOPED_TRACE(farID ? "a row id far beyond the others" : "row ids close together");
        if (farID)
            PlinkoraDB::sharedDB().executeSQL("INSERT INTO tasks (pk, title, duedate, priority) VALUES (5000000, "
                                              "'tied', " + std::to_string(midnight()) + ", 2)");
        const ListSelectionProperties p = list(100, 0, 5, 8, 11);
        // Confirms that this statement qualifies for reading along an order index. Without it the
        // test could pass while comparing the ordinary path with itself.
        ASSERT_TRUE(PlinkoraDB::sharedDB().orderIndexOf(TaskListQuery::listSQLForSelectionProperties(p)));
        const std::vector<Row> rows = loaded(p);
        ASSERT_GT(rows.size(), 200u);
        EXPECT_EQ(rows, statement(p));
        // The far row must be listed in the second round and absent in the first, which shows that
        // it was really part of the comparison.
        EXPECT_EQ(std::any_of(rows.begin(), rows.end(), [](const Row& r) { return r.pk == 5000000; }), farID);
    }
    // A folder's list is narrowed by its own index and sorted: its statement runs.
    const ListSelectionProperties folder = list(1, 2, 5, 8, 11);
    // The same sort on one folder must not report an order index, yet loading it has to give the
    // rows of its statement just the same.
    EXPECT_FALSE(PlinkoraDB::sharedDB().orderIndexOf(TaskListQuery::listSQLForSelectionProperties(folder)));
    EXPECT_EQ(loaded(folder), statement(folder));
}

TEST_F(SeededLists, TheUsualOrderIsReadAlongItsIndexAndStaysTheSame) {
    // Ties on every key (the same due date, priority and title in either case;
    // two of them also at the same time of day) beside the seed, so that their
    // order is seen too.
    for (const char* title : {"Tied", "tied", "TIED", "tied"})
        PlinkoraDB::sharedDB().executeSQL("INSERT INTO tasks (title, duedate, priority) VALUES ('" +
                                          std::string(title) + "', " + std::to_string(midnight()) + ", 2)");
    // These two have a due time of 9:00, midnight plus 32400 seconds, so they tie with the other
    // four only while due times are hidden.
    for (const char* title : {"tied", "Tied"})
        PlinkoraDB::sharedDB().executeSQL("INSERT INTO tasks (title, duedate, duetime, priority) VALUES ('" +
                                          std::string(title) + "', " + std::to_string(midnight()) + ", " +
                                          std::to_string(midnight() + 9 * 3600) + ", 2)");
    // The application's own completed filter (those of the last week shown;
    // hiding them all selects by the completed index, which keeps its sort)
    // and sort directions (priority highest first).
    PZPrefs::setShouldFilterCompleted(1);
    platform::UserDefaults::standard().removeObject("SortDirectionPreference");
    // Due times hidden (no field order kept), then shown (the default order).
    for (const auto& [index, showTimes] :
         std::vector<std::pair<std::string, bool>>{{"list_order_index", false}, {"list_due_time_order_index", true}}) {
        SCOPED_TRACE(index);
        if (showTimes) PZPrefs::setDefaultFieldOrder();
        // The two rounds depend on this setting, and a wrong value would make the test look for
        // the wrong index.
        ASSERT_EQ(PZPrefs::showDueTime(), showTimes);
        Task::createTableIndexes();
        // The statement is built after the preferences are set, because whether due times are
        // shown changes the order it asks for.
        const std::string sql = TaskListQuery::listSQLForSelectionProperties(list(100, 0, 5, 8, 11));
        std::string plan;
        for (const auto& row : PlinkoraDB::sharedDB().findBySQL("EXPLAIN QUERY PLAN " + sql))
            plan += row["detail"].string() + "\n";
        EXPECT_NE(plan.find(index), std::string::npos) << plan << sql;
        // SQLite names a temporary B-tree in its plan when it has to sort rows itself. Its absence
        // means that the index already delivers them in the requested order.
        EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << "no sort of every row\n" << plan;

        auto along = run(list(100, 0, 5, 8, 11));
        // Without the index SQLite must find the order another way, so equal results show that the
        // index changes the speed and not the list. The next round calls createTableIndexes again
        // before it reads a plan.
        PlinkoraDB::sharedDB().executeSQL("DROP INDEX " + index);
        auto sorted = run(list(100, 0, 5, 8, 11));
        ASSERT_GT(along.size(), 200u);
        EXPECT_EQ(along, sorted);
        // The expected order of the tied tasks; LIKE without wildcards matches the title in either
        // case. `duetime=0` is 0 for a task with a due time and 1 without, so timed tasks come
        // first. If the six inserts get the keys 301 to 306, hidden times give 301 to 306 and
        // shown times give 305, 306, then 301 to 304.
        std::vector<std::int64_t> ties;
        for (const auto& v : PlinkoraDB::sharedDB().findBySQL(
                 "SELECT pk FROM tasks WHERE title LIKE 'tied' ORDER BY " +
                 std::string(showTimes ? "duetime=0, pk" : "pk")))
            ties.push_back(v["pk"].integerValue());
        std::vector<std::int64_t> tiesListed;
        for (const auto& row : along)
            if (std::find(ties.begin(), ties.end(), row.pk) != ties.end()) tiesListed.push_back(row.pk);
        // Comparing `along` with `sorted` shows only that both agree; this check ties them to the
        // order that is wanted.
        EXPECT_EQ(tiesListed, ties) << "ties by row id";
    }
}

}  // namespace
