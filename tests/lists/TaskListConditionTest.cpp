// The condition and filter texts of the task lists, as the count statements
// and the tag index reuse them: golden texts.

#include <gtest/gtest.h>

#include "lists/TaskListQuery.hpp"
#include "shell/PZPrefs.hpp"
#include "tests/lists/ListsFixture.hpp"

namespace {

// Fixture for golden-text tests: the helpers build selection properties and compare the SQL text
// made from them, character by character, so even a changed space or bracket fails a test. The
// preferences set in a test shape the text, which is why SetUp first brings them to a neutral
// state.
class ListConditions : public ListsTest {
protected:
    void SetUp() override {
        // The base set-up runs first, so that the preference values below are written on top of
        // whatever it prepares and are not replaced by it.
        ListsTest::SetUp();
        // Every user filter off, every field shown: the filter is the bare restriction.
        PZPrefs::setShouldFilterCompleted(0);
        // A positive number shows a field and a negative one hides it. A filter clause is written
        // only while its field is shown, so a test that expects such a clause needs the field in
        // this list.
        PZPrefs::setFieldDisplayOrder({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    }
    static ListSelectionProperties list(std::int32_t type, std::int32_t group, bool showSubtasks = false) {
        return ListSelectionProperties::selectionProperties(type, group, showSubtasks);
    }
    static std::string condition(std::int32_t type, std::int32_t group) {
        return TaskListQuery::conditionSQLForSelectionProperties(list(type, group));
    }
    // Subtasks are off by default, and then no `parentid=0` clause appears even with the subtask
    // filter on. Tests of that clause must pass true.
    static std::string filter(std::int32_t type, std::int32_t group = 0, bool showSubtasks = false) {
        return TaskListQuery::filterSQLForSelectionProperties(list(type, group, showSubtasks));
    }
    // Gives a bound as decimal text, counted in seconds from the fixture's midnight: n(0) is the
    // start of today, n(86400) the start of tomorrow and n(-604800) the start of the day a week
    // ago.
    std::string n(std::int64_t offset) { return std::to_string(midnight() + offset); }
};

TEST_F(ListConditions, ByListTypeAndGroup) {
    // The recent lists count back from the present moment, not from midnight: 604800 seconds
    // before 10:30 on 14 March is 10:30 on 7 March. That is why their bounds do not go through
    // n().
    const std::int64_t recent = wall(2024, 3, 14, 10, 30) + kZoneOffset - 604800;   // true seconds
    // For most fields group -1 asks for any non-zero value and 0 for an unset one, but -1 is a
    // real priority, hence `priority=-1`. Date ranges include their start and exclude their end:
    // group 3 of type 5 runs from n(86400) up to, not including, n(172800). `duedate!=0` keeps
    // undated tasks, stored as 0, out of "before midnight". An empty text means the list has no
    // condition of its own.
    struct Case {
        std::int32_t type, group;
        std::string expected;
    } cases[] = {
        {1, -1, "folder!=0"},
        {1, 5, "folder=5"},
        {1, 0, "folder=0"},
        {2, -1, "context!=0"},
        {2, 7, "context=7"},
        {3, -1, "goal!=0"},
        {3, 2, "goal=2"},
        {5, -1, "duedate!=0"},
        {5, 0, "duedate=0"},
        {5, 1, "duedate!=0 AND duedate<" + n(0)},
        {5, 2, "duedate!=0 AND duedate>=" + n(0) + " AND duedate<" + n(86400)},
        {5, 3, "duedate!=0 AND duedate>=" + n(86400) + " AND duedate<" + n(172800)},
        {5, 4, "duedate!=0 AND duedate>=" + n(0) + " AND duedate<" + n(604800)},
        {5, 5, "duedate!=0 AND duedate>=" + n(0) + " AND duedate<" + n(2592000)},
        {5, 6, "startdate!=0 AND startdate<" + n(86400)},
        {5, 7, ""},
        {9, -1, "priority=-1"},
        {9, 3, "priority=3"},
        {10, -1, "tag!=''"},
        {10, 0, "tag=''"},
        {11, -1, "status!=0"},
        {11, 4, "status=4"},
        {12, 9, "starred=1"},
        {15, -1, "location!=0"},
        {15, -2, "location!=0"},
        {15, 3, "location=3"},
        {100, 0, "tasks.pk>0"},
        {102, 1, "date_added>" + std::to_string(recent)},
        {102, 2, "modified>" + std::to_string(recent)},
        {102, 3, "completed>" + std::to_string(recent)},
        {102, 4, ""},
        {200, 42, "parentid=42"},
        {4, 1, ""},
        {7, 1, ""},
        {13, 1, ""},
        {4097, 5, ""},
        {4196, -1, ""},
    };
    // The failing case is named by its type and group, such as 5/3, since the loop shares one line
    // for the whole table.
    for (const Case& c : cases) EXPECT_EQ(condition(c.type, c.group), c.expected) << c.type << "/" << c.group;
}

// The hotlist joins its rules with OR inside one pair of brackets; without them the AND with
// `completed=0` would bind to the first rule alone. The due-date preference is in days, so 3 gives
// n(259200), while tasks with a positive datesig are held to the start of tomorrow whatever that
// preference says.
TEST_F(ListConditions, Hotlist) {
    PZPrefs::setHotlistPriority(2);
    PZPrefs::setHotlistDueDate(3);
    PZPrefs::setHotlistStar(1);
    PZPrefs::setHotlistStatus(1);
    const std::string all = "priority>=2 OR (datesig=0 AND duedate!=0 AND duedate<" + n(3 * 86400) +
                            ") OR (datesig>0 AND duedate<" + n(86400) + ") OR starred=1 OR status=1";
    EXPECT_EQ(condition(101, 0), "completed=0 AND startdate<" + n(86400) + " AND (" + all + ")");

    // The star and status rules count only when exactly 1; without the start-date field no start test.
    PZPrefs::setHotlistStar(0);
    PZPrefs::setHotlistStatus(2);
    // Field 4 is the start date, hidden here by its minus sign, so the `startdate` test disappears
    // from the text.
    PZPrefs::setFieldDisplayOrder({1, 5, 9, -4});
    EXPECT_EQ(condition(101, 0), "completed=0 AND (priority>=2 OR (datesig=0 AND duedate!=0 AND duedate<" +
                                     n(3 * 86400) + ") OR (datesig>0 AND duedate<" + n(86400) + "))");
}

TEST_F(ListConditions, BareFilter) {
    EXPECT_EQ(filter(100), "assignedUserID=0");
    PZPrefs::setShouldFilterCompleted(2);
    PZPrefs::setShouldFilterNegative(true);
    // This switch outranks the single filters: the completed and negative filters were just turned
    // on, yet the text stays at the restriction to the user's own tasks.
    PZPrefs::setShouldDisableFilters(true);
    EXPECT_EQ(filter(100), "assignedUserID=0");
}

// Turns every filter on at once and then checks, list by list, which clause drops out. The clauses
// are kept in named pieces because their order in the text is fixed and part of what is compared.
TEST_F(ListConditions, FilterClausesAndTheirExemptLists) {
    PZPrefs::setShouldFilterCompleted(1);
    PZPrefs::setShouldFilterNegative(true);
    PZPrefs::setShouldFilterDeferred(true);
    PZPrefs::setShouldFilterSubtasks(true);
    PZPrefs::setShouldFilterFutureTasks(true);
    PZPrefs::setHideMonths(2);
    // Entries are trimmed before they are read as numbers, so " 7\n" gives `context=7`.
    PZPrefs::setContextNamesToFilter({"4", " 7\n"});
    PZPrefs::setTagNamesToFilter({"home"});
    // Setting 1 keeps tasks completed in the last days. The completion time is cut to the start of
    // its day and must be later than n(-604800): with today 14 March, a task completed on 8 March
    // stays and one completed on 7 March goes, because its day start equals the bound.
    const std::string completed =
        "(completed=0 OR (strftime('%s', datetime(completed, 'unixepoch', 'start of day')) * 1)>" + n(-604800) + ")";
    // Months count as 30 days, and one more day is added so that the last day is included: two
    // months give 2 * 2592000 + 86400 = 5270400 seconds after midnight. Tasks with a datesig other
    // than 0 must in addition be due within seven days.
    const std::string future = "startdate<" + n(86400) + " AND duedate<" + n(2 * 2592000 + 86400) +
                               " AND (datesig=0 OR duedate<" + n(604800) + ")";
    const std::string contexts = "(context=4 OR context=7)";
    const std::string tags = "(SETINTERSECT(TRIM(tag,X'200D0A'),'home'))";

    EXPECT_EQ(filter(100, 0, true), "assignedUserID=0 AND " + completed +
                                        " AND priority>=0 AND status<4 AND parentid=0 AND " + future + " AND " +
                                        contexts + " AND " + tags);
    // Each list ignores the filter on its own field.
    EXPECT_EQ(filter(9, 1, true), "assignedUserID=0 AND " + completed + " AND status<4 AND parentid=0 AND " +
                                      future + " AND " + contexts + " AND " + tags);
    EXPECT_EQ(filter(11, 1, true), "assignedUserID=0 AND " + completed + " AND priority>=0 AND parentid=0 AND " +
                                       future + " AND " + contexts + " AND " + tags);
    // The subtask list is already narrowed to one parent by its condition, so `parentid=0` has to
    // go: together the two would match nothing.
    EXPECT_EQ(filter(200, 1, true), "assignedUserID=0 AND " + completed + " AND priority>=0 AND status<4 AND " +
                                        future + " AND " + contexts + " AND " + tags);
    EXPECT_EQ(filter(5, 1, true), "assignedUserID=0 AND " + completed +
                                      " AND priority>=0 AND status<4 AND parentid=0 AND " + contexts + " AND " + tags);
    EXPECT_EQ(filter(2, 4, true), "assignedUserID=0 AND " + completed +
                                      " AND priority>=0 AND status<4 AND parentid=0 AND " + future + " AND " + tags);
    EXPECT_EQ(filter(10, 1, true), "assignedUserID=0 AND " + completed +
                                       " AND priority>=0 AND status<4 AND parentid=0 AND " + future + " AND " +
                                       contexts);
    // The recently-completed list applies no completed-task filter.
    EXPECT_EQ(filter(102, 3, true), "assignedUserID=0 AND priority>=0 AND status<4 AND parentid=0 AND " + future +
                                        " AND " + contexts + " AND " + tags);
    // Subtasks are hidden only when the list shows them under their parents.
    EXPECT_EQ(filter(100, 0, false).find("parentid=0"), std::string::npos);

    // Hidden fields take their filters with them.
    PZPrefs::setFieldDisplayOrder({1, 5, -2, -4, -9, -10, -11});
    // With the start date hidden, the future filter shrinks to its due-date part. Context,
    // priority, tag and status lose their clauses in the same way, though their filters are still
    // on.
    EXPECT_EQ(filter(100, 0, true), "assignedUserID=0 AND " + completed + " AND parentid=0 AND duedate<" +
                                        n(2 * 2592000 + 86400) + " AND (datesig=0 OR duedate<" + n(604800) + ")");
    PZPrefs::setFieldDisplayOrder({1, 4, -5});
    // Here the due date is hidden and the start date shown, so the other half of the future filter
    // remains. Fields missing from the order, such as priority, count as hidden too.
    EXPECT_EQ(filter(100, 0, false), "assignedUserID=0 AND " + completed + " AND startdate<" + n(86400));
    PZPrefs::setShouldFilterCompleted(2);
    PZPrefs::setFieldDisplayOrder({1, -4, -5});
    EXPECT_EQ(filter(100, 0, false), "assignedUserID=0 AND completed=0");
}

// The entry "<" stands for tasks without a tag and becomes `tag =''`, joined by OR when real tags
// are listed as well. Other entries are trimmed, blank ones dropped, and the rest joined with
// commas into one literal. A quote is doubled, so Bob's becomes `Bob''s` and text after a quote
// stays inside the literal.
TEST_F(ListConditions, TagFilterForms) {
    struct Case {
        std::vector<std::string> tags;
        std::string expected;
    } cases[] = {
        {{"<"}, "assignedUserID=0 AND tag =''"},
        {{"<", "Bob's"}, "assignedUserID=0 AND (SETINTERSECT(TRIM(tag,X'200D0A'),'Bob''s') OR tag ='')"},
        {{"a", " b ", ""}, "assignedUserID=0 AND (SETINTERSECT(TRIM(tag,X'200D0A'),'a,b'))"},
        {{"x'); DROP TABLE tasks; --"},
         "assignedUserID=0 AND (SETINTERSECT(TRIM(tag,X'200D0A'),'x''); DROP TABLE tasks; --'))"},
    };
    for (const Case& c : cases) {
        PZPrefs::setTagNamesToFilter(c.tags);
        EXPECT_EQ(filter(100), c.expected);
    }
    PZPrefs::setTagNamesToFilter({});
    EXPECT_EQ(filter(100), "assignedUserID=0");
}

// Context entries go into the SQL unquoted, so anything that is not a whole number in range is
// dropped: "4.5", "1=1" and 99999999999, which exceeds 32 bits. "-2" is a whole number and stays.
// When no entry is left the clause is omitted, which shows tasks of every context.
TEST_F(ListConditions, ContextFilterTakesOnlyWholeNumbers) {
    struct Case {
        std::vector<std::string> entries;
        std::string expected;
    } cases[] = {
        {{"3", "12"}, "assignedUserID=0 AND (context=3 OR context=12)"},
        {{"3", "1=1", "x", "4.5", "99999999999", "-2"}, "assignedUserID=0 AND (context=3 OR context=-2)"},
        {{"0) OR (1=1"}, "assignedUserID=0"},
        {{}, "assignedUserID=0"},
    };
    for (const Case& c : cases) {
        PZPrefs::setContextNamesToFilter(c.entries);
        EXPECT_EQ(filter(100), c.expected);
    }
    // The raw preference text: entries are separated by spaces, so a crafted
    // value splits into pieces, none of which is a number.
    platform::UserDefaults::standard().setString("FilterContexts", "5 context=5)OR(1=1");
    // The text splits at its space into "5", which is kept, and "context=5)OR(1=1", which is
    // dropped.
    EXPECT_EQ(filter(100), "assignedUserID=0 AND (context=5)");
}

// AND is written only between two non-empty parts. The leftover spaces, two after WHERE without a
// condition and a trailing one without a filter, are part of the golden text; with both parts
// empty even the word WHERE is left out.
TEST_F(ListConditions, ConditionAndFilterJoined) {
    EXPECT_EQ(TaskListQuery::whereClauseForCondition("folder=5", "assignedUserID=0"),
              "WHERE folder=5 AND assignedUserID=0");
    EXPECT_EQ(TaskListQuery::whereClauseForCondition("", "assignedUserID=0"), "WHERE  assignedUserID=0");
    EXPECT_EQ(TaskListQuery::whereClauseForCondition("folder=5", ""), "WHERE folder=5 ");
    EXPECT_EQ(TaskListQuery::whereClauseForCondition("", ""), " ");
}

TEST_F(ListConditions, FarBoundsDoNotWrap) {
    PZPrefs::setShouldFilterFutureTasks(true);
    PZPrefs::setHideMonths(100000);
    PZPrefs::setFieldDisplayOrder({5, -4});
    // 100000 months make 259200086400 seconds, far above the 32-bit range, so the sum must be done
    // in 64 bits. The cast in the expected value is needed for the same reason, as the product of
    // two plain ints would overflow.
    EXPECT_EQ(filter(100), "assignedUserID=0 AND duedate<" + n(std::int64_t{100000} * 2592000 + 86400) +
                               " AND (datesig=0 OR duedate<" + n(604800) + ")");
}

}  // namespace
