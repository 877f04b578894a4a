// The sort half of the task list statements: section columns, joins and
// ORDER BY for each sort code, as golden texts. In the expected texts "~"
// stands for U+FFFD and {M+n} for today's midnight plus n seconds.

#include <gtest/gtest.h>

#include <regex>

#include "lists/TaskListQuery.hpp"
#include "platform/UserDefaults.hpp"
#include "shell/PZPrefs.hpp"
#include "tests/lists/ListsFixture.hpp"

namespace {

// Checks the column list, join text and ORDER BY text that TaskListQuery builds from the sort
// preferences. A test stores up to three sort codes through PZPrefs, asks for the TaskSortSQL of
// one list type and compares its strings with golden texts. Date limits move with the current day,
// so those texts carry placeholders that are filled in just before the comparison. The preferences
// are shared state: the setup gives field order and directions a known value, and a test that
// needs others must set them before it asks for the SQL.
class ListSorting : public ListsTest {
protected:
    void SetUp() override {
        ListsTest::SetUp();
        // The -6 keeps the due time out of the order for sort code 5, which the table below relies
        // on. DirectionsAndTimes lists a plain 6 instead and gets the extra term.
        PZPrefs::setFieldDisplayOrder({1, 2, 3, 4, 5, -6});
        // Every sort code ascending in every position.
        platform::Array row(22, platform::Value(std::string("-1")));
        // The preference holds three rows, one for each sort position, and each row holds 22
        // texts, one for each sort code from 0 to 21. The text "-1" stands for ascending, the
        // value that sortDirectionSQLForComparisonResult turns into "ASC".
        platform::UserDefaults::standard().setObject(
            "SortDirectionPreference", platform::Value(platform::Array{platform::Value(row), platform::Value(row),
                                                                       platform::Value(row)}));
    }

    // The expected text with its placeholders filled.
    std::string fill(const std::string& text) {
        std::string out;
        // The signed offset is optional and is captured with its sign. "{M}" leaves group 1
        // unmatched, while "{M-604800}" captures "-604800", which std::stoll reads as a negative
        // number.
        std::regex placeholder(R"(\{M([+-]\d+)?\})");
        auto begin = std::sregex_iterator(text.begin(), text.end(), placeholder);
        // Marks the end of the previous match, so each round copies the plain text between two
        // placeholders before it writes the number.
        std::size_t last = 0;
        for (auto it = begin; it != std::sregex_iterator(); ++it) {
            out += text.substr(last, static_cast<std::size_t>(it->position()) - last);
            // The test for a match is needed because std::stoll throws on an empty string, which
            // is what an unmatched group would give it.
            std::int64_t offset = (*it)[1].matched ? std::stoll((*it)[1].str()) : 0;
            out += std::to_string(midnight() + offset);
            last = static_cast<std::size_t>(it->position() + it->length());
        }
        // Copies what follows the last placeholder. A text with no placeholder passes through
        // whole here, because last is still 0.
        out += text.substr(last);
        std::string replaced;
        // The three bytes are U+FFFD in UTF-8. Every "~" is replaced, so an expected text that
        // goes through fill cannot contain a real tilde.
        for (char c : out) replaced += c == '~' ? std::string("\xEF\xBF\xBD") : std::string(1, c);
        return replaced;
    }

    // Writes all three positions on each call, so the default of -1 also clears a second or third
    // field left by an earlier call. Directions are not touched: they stay as SetUp or the running
    // test left them.
    static TaskSortSQL sortFor(std::int32_t first, std::int32_t second = -1, std::int32_t third = -1,
                               std::int32_t listType = 100) {
        PZPrefs::setSortFieldFirst(first);
        PZPrefs::setSortFieldSecond(second);
        PZPrefs::setSortFieldThird(third);
        return TaskListQuery::sortedFieldsSQLForSelectionProperties(
            ListSelectionProperties::selectionProperties(listType, 0, false));
    }
};

// The completed test comes first, so a finished overdue task gets -15 and not 6, and duedate=0 is
// tested before the past, which it would otherwise match. An open task due today with priority 1
// and a star scores 5+1+1+2 = 9. A completed one with priority 3 and a star comes to -15+3+1+2 =
// -9, which MAX raises to 0.
const std::string kImportance =
    "MAX(0, CASE WHEN completed>0 THEN -15 WHEN duedate=0 THEN 0 WHEN duedate<{M} THEN 6 WHEN duedate<{M+86400} "
    "THEN 5 WHEN duedate<{M+172800} THEN 3 WHEN duedate<{M+604800} THEN 2 WHEN duedate<{M+1209600} THEN 1 ELSE 0 "
    "END + priority + starred + 2)";
// CASE takes the first branch that holds, so the limits must run from oldest to newest, and both
// expressions must use the same limits for title and value to agree. A task added exactly at
// M-86400 fails the third test and lands in 'Yesterday' with value 3.
const std::string kPastAdded =
    "CASE WHEN date_added<{M-2592000} THEN 'More than 1 Month ago' WHEN date_added<{M-604800} THEN 'Last 30 Days' "
    "WHEN date_added<{M-86400} THEN 'Last 7 Days' WHEN date_added<{M} THEN 'Yesterday' ELSE 'Today' END AS sortGroup1,"
    "CASE WHEN date_added<{M-2592000} THEN 0 WHEN date_added<{M-604800} THEN 1 WHEN date_added<{M-86400} THEN 2 "
    "WHEN date_added<{M} THEN 3 ELSE 4 END AS group1SortValue";

// Each code stands alone in the first position, sorted ascending. Importance orders by its number
// and not by its title, since as text 'Importance: 10' would come before 'Importance: 9'. Dates
// and durations of 0 are ordered as 9999999999999, so they come last when ascending even though
// their section value is 0. The U+FFFD in front of titles such as 'No Folder' puts them after
// names that begin with an ASCII character. Codes 22 and -3 lie outside the table of codes and
// give only the key column.
TEST_F(ListSorting, EachSortCodeFirst) {
    struct Case {
        std::int32_t code;
        std::string caseColumns, join, order;
    } cases[] = {
        {0, "tasks.pk," + kImportance + " AS group1SortValue,'Importance: ' || " + kImportance + " AS sortGroup1", "",
         "ORDER BY group1SortValue ASC"},
        {1, "tasks.pk,CASE WHEN folders.name ISNULL THEN '~No Folder' ELSE folders.name END AS sortGroup1",
         "LEFT JOIN folders ON folder=folders.pk", "ORDER BY sortGroup1 COLLATE NOCASE ASC"},
        {2, "tasks.pk,CASE WHEN contexts.name ISNULL THEN '~No Context' ELSE contexts.name END AS sortGroup1",
         "LEFT JOIN contexts ON context=contexts.pk", "ORDER BY sortGroup1 COLLATE NOCASE ASC"},
        {3, "tasks.pk,CASE WHEN goals.name ISNULL THEN '~No Goal' ELSE goals.name END AS sortGroup1",
         "LEFT JOIN goals ON goal=goals.pk", "ORDER BY sortGroup1 COLLATE NOCASE ASC"},
        {4,
         "tasks.pk,CASE WHEN startdate=0 THEN 'No Start Date' WHEN startdate<{M} THEN 'Started' WHEN "
         "startdate<{M+86400} THEN 'Today' WHEN startdate<{M+172800} THEN 'Tomorrow' WHEN startdate<{M+604800} THEN "
         "'Next 7 Days' WHEN startdate<{M+2592000} THEN 'Next 30 Days' ELSE 'More than 1 Month' END AS sortGroup1,"
         "CASE WHEN startdate=0 THEN 0 WHEN startdate<{M} THEN 1 WHEN startdate<{M+86400} THEN 2 WHEN "
         "startdate<{M+172800} THEN 3 WHEN startdate<{M+604800} THEN 4 WHEN startdate<{M+2592000} THEN 5 ELSE 6 END "
         "AS group1SortValue",
         "",
         "ORDER BY CASE WHEN startdate=0 THEN 9999999999999 ELSE startdate END ASC,CASE WHEN starttime=0 THEN "
         "9999999999999 ELSE starttime % 86400 END ASC"},
        {5,
         "tasks.pk,CASE WHEN duedate=0 THEN 'No Due Date' WHEN duedate<{M} THEN 'In the Past' WHEN "
         "duedate<{M+86400} THEN 'Today' WHEN duedate<{M+172800} THEN 'Tomorrow' WHEN duedate<{M+604800} THEN "
         "'Next 7 Days' WHEN duedate<{M+2592000} THEN 'Next 30 Days' ELSE 'More than 1 Month' END AS sortGroup1,"
         "CASE WHEN duedate=0 THEN 0 WHEN duedate<{M} THEN 1 WHEN duedate<{M+86400} THEN 2 WHEN duedate<{M+172800} "
         "THEN 3 WHEN duedate<{M+604800} THEN 4 WHEN duedate<{M+2592000} THEN 5 ELSE 6 END AS group1SortValue",
         "", "ORDER BY CASE WHEN duedate=0 THEN 9999999999999 ELSE duedate END ASC"},
        {6, "tasks.pk", "", "ORDER BY repeatA ASC"},
        {7,
         "tasks.pk,CASE WHEN duration=0 THEN 'None' WHEN duration<3600 THEN '1 Hour or Less' WHEN duration<7200 THEN "
         "'1 to 2 Hours' WHEN duration<10800 THEN '2 to 3 hours' WHEN duration<14400 THEN '3 to 4 hours' WHEN "
         "duration<18000 THEN '4 to 5 hours' WHEN duration<21600 THEN '5 to 6 hours' WHEN duration<25200 THEN "
         "'6 to 7 hours' WHEN duration<28800 THEN '7 to 8 hours' ELSE '8 or more hours' END AS sortGroup1,"
         "CASE WHEN duration=0 THEN 0 WHEN duration<3600 THEN 1 WHEN duration<7200 THEN 2 WHEN duration<10800 THEN 3 "
         "WHEN duration<14400 THEN 4 WHEN duration<18000 THEN 5 WHEN duration<21600 THEN 6 WHEN duration<25200 THEN 7 "
         "WHEN duration<28800 THEN 8 ELSE 9 END AS group1SortValue",
         "", "ORDER BY CASE WHEN duration=0 THEN 9999999999999 ELSE duration END ASC"},
        {8,
         "tasks.pk,CASE WHEN priority=3 THEN 'Top Priority' WHEN priority=2 THEN 'High Priority' WHEN priority=1 "
         "THEN 'Medium Priority' WHEN priority=-1 THEN 'Negative Priority' ELSE 'Low Priority' END AS sortGroup1,"
         "priority AS group1SortValue",
         "", "ORDER BY priority ASC"},
        {9, "tasks.pk,CASE WHEN tag='' THEN 'None' ELSE tag END AS sortGroup1", "",
         "ORDER BY CASE WHEN tag='' THEN '~' ELSE tag END COLLATE NOCASE ASC"},
        {10,
         "tasks.pk,CASE WHEN status=0 THEN 'None' WHEN status=1 THEN 'Next Action' WHEN status=2 THEN 'Active' WHEN "
         "status=3 THEN 'Planning' WHEN status=4 THEN 'Delegated' WHEN status=5 THEN 'Waiting' WHEN status=6 THEN "
         "'Hold' WHEN status=7 THEN 'Postponed' WHEN status=8 THEN 'Someday' WHEN status=9 THEN 'Canceled' WHEN "
         "status=10 THEN 'Reference' ELSE status END AS sortGroup1,status AS group1SortValue",
         "", "ORDER BY CASE WHEN status=0 THEN 99 ELSE status END ASC"},
        {11, "tasks.pk,'~' AS sortGroup1", "", "ORDER BY title COLLATE NOCASE ASC"},
        {12, "tasks.pk," + kPastAdded, "", "ORDER BY date_added ASC, tasks.pk ASC"},
        {13,
         "tasks.pk,CASE WHEN modified<{M-2592000} THEN 'More than 1 Month ago' WHEN modified<{M-604800} THEN "
         "'Last 30 Days' WHEN modified<{M-86400} THEN 'Last 7 Days' WHEN modified<{M} THEN 'Yesterday' ELSE 'Today' "
         "END AS sortGroup1,CASE WHEN modified<{M-2592000} THEN 0 WHEN modified<{M-604800} THEN 1 WHEN "
         "modified<{M-86400} THEN 2 WHEN modified<{M} THEN 3 ELSE 4 END AS group1SortValue",
         "", "ORDER BY modified ASC"},
        {14,
         "tasks.pk,CASE WHEN completed=0 THEN 'Not Completed' WHEN completed<{M-2592000} THEN 'More than 1 Month ago' "
         "WHEN completed<{M-604800} THEN 'Last 30 Days' WHEN completed<{M-86400} THEN 'Last 7 Days' WHEN "
         "completed<{M} THEN 'Yesterday' ELSE 'Today' END AS sortGroup1,CASE WHEN completed=0 THEN 0 WHEN "
         "completed<{M-2592000} THEN 1 WHEN completed<{M-604800} THEN 2 WHEN completed<{M-86400} THEN 3 WHEN "
         "completed<{M} THEN 4 ELSE 5 END AS group1SortValue",
         "", "ORDER BY completed ASC"},
        {15, "tasks.pk,CASE WHEN locations.name ISNULL THEN '~No Location' ELSE locations.name END AS sortGroup1",
         "LEFT JOIN locations ON location=locations.pk",
         "ORDER BY CASE WHEN locations.name ISNULL THEN '~' ELSE locations.name END COLLATE NOCASE ASC"},
        {16, "tasks.pk,CASE WHEN locations.name ISNULL THEN '~No Location' ELSE locations.name END AS sortGroup1",
         "LEFT JOIN locations ON location=locations.pk",
         "ORDER BY CASE WHEN locations.name ISNULL THEN '~' ELSE locations.name END COLLATE NOCASE ASC"},
        {17, "tasks.pk", "", ""},
        {18, "tasks.pk", "", ""},
        {19, "tasks.pk,CASE WHEN starred=0 THEN 'No Star' ELSE 'Starred' END AS sortGroup1,starred AS group1SortValue",
         "", "ORDER BY starred ASC"},
        {20,
         "tasks.pk,CASE WHEN tasks.children=0 THEN 'Tasks' ELSE 'Parents' END AS sortGroup1,tasks.children AS "
         "group1SortValue",
         "", "ORDER BY tasks.children ASC"},
        {21, "tasks.pk,morder AS group1SortValue", "", "ORDER BY morder ASC"},
        {22, "tasks.pk", "", ""},
        {-3, "tasks.pk", "", ""},
    };
    for (const Case& c : cases) {
        TaskSortSQL sql = sortFor(c.code);
        // A failed comparison below names no row by itself, so the trace adds the sort code to its
        // message.
        SCOPED_TRACE(c.code);
        EXPECT_EQ(sql.caseColumns, fill(c.caseColumns));
        // The join is compared without fill, as no join text depends on the date or holds a
        // placeholder.
        EXPECT_EQ(sql.join, c.join);
        EXPECT_EQ(sql.order, fill(c.order));
    }
}

// Only the first position gets a groupNSortValue column. The second and third get just a title
// column, so their order terms must spell out the expression: importance in third place repeats
// the whole formula, where in first place it orders by group1SortValue.
TEST_F(ListSorting, LaterPositionsHaveNoValueColumn) {
    // The direction comes first and the sort code second. It is kept per position and per code, so
    // this makes code 8 descending in second place and leaves the folder term ascending.
    PZPrefs::setSortFieldSecondDirection(1, 8);
    PZPrefs::setSortFieldThirdDirection(-1, 0);
    TaskSortSQL sql = sortFor(1, 8, 0);
    EXPECT_EQ(sql.caseColumns,
              fill("tasks.pk,CASE WHEN folders.name ISNULL THEN '~No Folder' ELSE folders.name END AS sortGroup1,"
                   "CASE WHEN priority=3 THEN 'Top Priority' WHEN priority=2 THEN 'High Priority' WHEN priority=1 "
                   "THEN 'Medium Priority' WHEN priority=-1 THEN 'Negative Priority' ELSE 'Low Priority' END AS "
                   "sortGroup2,'Importance: ' || " +
                   kImportance + " AS sortGroup3"));
    EXPECT_EQ(sql.order, fill("ORDER BY sortGroup1 COLLATE NOCASE ASC,priority DESC," + kImportance + " ASC"));
    EXPECT_EQ(sql.join, "LEFT JOIN folders ON folder=folders.pk");

    // Joins come once each, in table order, whatever the positions.
    sql = sortFor(15, 2, 1);
    // Locations is the first sort field here, yet its join comes last.
    EXPECT_EQ(sql.join,
              "LEFT JOIN folders ON folder=folders.pk LEFT JOIN contexts ON context=contexts.pk LEFT JOIN locations "
              "ON location=locations.pk");
    // The number in the alias follows the position and not the field: contexts is second and uses
    // sortGroup2, folders is third and uses sortGroup3.
    EXPECT_EQ(sql.order,
              fill("ORDER BY CASE WHEN locations.name ISNULL THEN '~' ELSE locations.name END COLLATE NOCASE ASC,"
                   "sortGroup2 COLLATE NOCASE ASC,sortGroup3 COLLATE NOCASE ASC"));
}

// A code that already stands in an earlier position adds no second term, whether the two are
// neighbours (5, 5, 8) or apart (5, 8, 5). What remains closes up, so 8, 8, 8 gives a single term.
// The last row has three different codes and keeps them all.
TEST_F(ListSorting, RepeatedFieldsDropOut) {
    struct Case {
        std::int32_t first, second, third;
        std::string order;
    } cases[] = {
        {5, 5, 8, "ORDER BY CASE WHEN duedate=0 THEN 9999999999999 ELSE duedate END ASC,priority ASC"},
        {5, 8, 8, "ORDER BY CASE WHEN duedate=0 THEN 9999999999999 ELSE duedate END ASC,priority ASC"},
        {5, 8, 5, "ORDER BY CASE WHEN duedate=0 THEN 9999999999999 ELSE duedate END ASC,priority ASC"},
        {8, 8, 8, "ORDER BY priority ASC"},
        {11, 6, 21, "ORDER BY title COLLATE NOCASE ASC,repeatA ASC,morder ASC"},
    };
    for (const Case& c : cases) {
        TaskSortSQL sql = sortFor(c.first, c.second, c.third);
        EXPECT_EQ(sql.order, c.order) << c.first << c.second << c.third;
    }
}

TEST_F(ListSorting, DirectionsAndTimes) {
    // The arguments are comparison results: -1 is ascending and 1 descending. Any other value
    // tried here, 0 or 2, gives an empty text and not a default direction.
    EXPECT_EQ(TaskListQuery::sortDirectionSQLForComparisonResult(-1), "ASC");
    EXPECT_EQ(TaskListQuery::sortDirectionSQLForComparisonResult(1), "DESC");
    EXPECT_EQ(TaskListQuery::sortDirectionSQLForComparisonResult(0), "");
    EXPECT_EQ(TaskListQuery::sortDirectionSQLForComparisonResult(2), "");

    // The due time joins the due-date order only when the due-time field is shown.
    PZPrefs::setSortFieldFirstDirection(1, 5);
    PZPrefs::setFieldDisplayOrder({5, 6});
    EXPECT_EQ(sortFor(5).order,
              "ORDER BY CASE WHEN duedate=0 THEN 9999999999999 ELSE duedate END DESC,CASE WHEN duetime=0 THEN "
              "9999999999999 ELSE duetime % 86400 END DESC");
    // A direction of 0 leaves the term without one.
    PZPrefs::setSortFieldFirstDirection(0, 8);
    // The space before the missing direction stays in the text, so the expected string ends in a
    // blank.
    EXPECT_EQ(sortFor(8).order, "ORDER BY priority ");
}

TEST_F(ListSorting, ManualOrders) {
    // Subtasks ordered by hand sort first on their manual order, with its own direction.
    PZPrefs::setManualSorting(true);
    // SetUp's rows hold the directions of the numbered codes. The manual order keeps its direction
    // elsewhere, and inverting it gives DESC below while priority stays ascending.
    PZPrefs::sortFieldManualInvertDirection();
    // With list type 200 the manual order takes the place of the first field, so code 5 leaves no
    // due-date term. The second field keeps its place behind it.
    EXPECT_EQ(sortFor(5, 8, -1, 200).order, "ORDER BY morder DESC,priority ASC");
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the columns begin with this text.
    EXPECT_EQ(sortFor(5, 8, -1, 200).caseColumns.rfind("tasks.pk,morder AS group1SortValue,", 0), 0u);
    // Other lists keep their first field.
    EXPECT_EQ(sortFor(8, -1, -1, 100).order, "ORDER BY priority ASC");

    // Manual sorting is still on at this point, but the next call uses list type 100, which keeps
    // its first field, so only the folder setting shows in the result.
    PZPrefs::setFolderManualSorting(true);
    TaskSortSQL folders = sortFor(1);
    // A missing ord counts as 999999, which puts those tasks after folders with smaller numbers.
    // The value column comes before the title column here, the other way round from the date
    // sections.
    EXPECT_EQ(folders.caseColumns,
              fill("tasks.pk,CASE WHEN ord ISNULL THEN 999999 ELSE ord END AS group1SortValue,CASE WHEN folders.name "
                   "ISNULL THEN '~No Folder' ELSE folders.name END AS sortGroup1"));
    // The folder title is the second key and settles the order of folders with an equal ord, for
    // instance all those that fall back to 999999.
    EXPECT_EQ(folders.order, "ORDER BY CASE WHEN ord ISNULL THEN 999999 ELSE ord END ASC, sortGroup1 COLLATE NOCASE ASC");
}

// Translated titles are placed inside SQL string literals, where a single quote has to be doubled
// or it would end the literal early.
TEST_F(ListSorting, LocalizedTitlesAreQuoted) {
    addStrings("fr", "\"No Folder\" = \"Pas d'dossier\";\n\"None\" = \"Aucun'\";\n\"Importance\" = \"Import'\";\n");
    PZPrefs::setUserLanguage("fr");
    EXPECT_EQ(sortFor(1).caseColumns,
              fill("tasks.pk,CASE WHEN folders.name ISNULL THEN '~Pas d''dossier' ELSE folders.name END AS "
                   "sortGroup1"));
    // Of the three quotes after Aucun, the first two are the doubled quote of the translation and
    // the third closes the literal.
    EXPECT_EQ(sortFor(9).caseColumns, "tasks.pk,CASE WHEN tag='' THEN 'Aucun''' ELSE tag END AS sortGroup1");
    // Only the title part is searched for, since the rest of the text holds the importance formula
    // with its dates. The colon and blank are added inside the same literal, after the doubled
    // quote.
    EXPECT_NE(sortFor(0).caseColumns.find("'Import'': ' || "), std::string::npos);
}

}  // namespace
