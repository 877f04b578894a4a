// Saved-search rules turned into SQL and run on a seeded task table: each
// field's builder with its criteria, the value conversions, literal quotes and
// LIKE wildcards from the service, and whole searches with their groups.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lists/SavedSearch.hpp"
#include "lists/TaskListQuery.hpp"
#include "store/PlinkoraDB.hpp"
#include "store/Task.hpp"
#include "tests/lists/ListsFixture.hpp"
#include "tests/store/StoreFixture.hpp"

namespace {

using Rows = std::vector<std::int64_t>;

// Seeds six tasks and runs rules against them in two steps: ruleSQL() turns a field number, a
// criterion number and a text value into a WHERE fragment, and run() returns the pks that the
// fragment selects. check() does both for a table of cases, and exact SQL is compared where the
// text itself matters. The expected rows rest on the seed's values and on the clock's time, so a
// change to one task has to be followed through the cases of the other tests.
class SearchRulesSQL : public ListsTestOn<StoreFixture> {
protected:
    // Now: 2024-03-14 10:30 local, 15:30 UTC.
    void SetUp() override {
        ListsTestOn<StoreFixture>::SetUp();
        const std::int64_t m = midnight(), day = 86400;
        // Dates count from local midnight, but timeron is set from the true time, against which a
        // running timer is measured: now - 1200 gives task 3 its 20 minutes.
        const std::int64_t now = static_cast<std::int64_t>(clock().now());
        auto n = [](std::int64_t v) { return std::to_string(v); };
        // Task 1 has nearly all fields set; 2 has a quote and a percent sign in its title and a
        // NULL note; 3 is completed and its note is empty instead of NULL; 4 has an underscore and
        // a two-line note; 5 has a backslash; 6 has text that reads like SQL. Values follow the
        // column list, so a new column needs a value in all six rows.
        installTemplate(
            "INSERT INTO folders (pk,name,pzid) VALUES (1,'Home',501),(2,'Work',502);"
            "INSERT INTO contexts (pk,name,pzid) VALUES (1,'Phone',601);"
            "INSERT INTO goals (pk,name,pzid) VALUES (1,'Fit',701);"
            "INSERT INTO locations (pk,name,pzid) VALUES (1,'Shop',801);"
            "INSERT INTO tasks (pk,title,tag,note,priority,status,starred,duration,folder,context,goal,location,"
            "duedate,duetime,starttime,repeatA,completed,timer,timeron,added_by,via,reminder,parentid,children,"
            "has_file,shared,date_added,modified) VALUES "
            "(1,'Buy milk','home','2% milk',3,1,1,3600,1,1,1,1," + n(m + day / 2) + "," + n(m + 14 * 3600) + ",0,"
            "'Every 1 Week',0,0,0,0,7,0,0,2,1,0," + n(m - 3 * day) + "," + n(m) + "),"
            "(2,'Bob''s 50% off','work',NULL,0,0,0,5400,0,0,0,0,0,0," + n(m + 9 * 3600) + ","
            "'Every 2 Weeks from Completion Date',0,600,0,9,0,0,0,0,0,0," + n(m - 20 * day) + "," + n(m) + "),"
            "(3,'50 cents','',''     ,-1,4,0,172800,2,0,0,0," + n(m - 10 * day + day / 2) + ",0,0,"
            "'',1700000000,0," + n(now - 1200) + ",0,0,15,1,0,0,1," + n(m) + "," + n(m) + "),"
            "(4,'plain_task','','x\ny',0,0,0,0,0,0,0,0," + n(m + 2 * day + day / 2) + ",0,0,"
            "'',0,0,0,0,0,0,0,0,0,0," + n(m) + "," + n(m) + "),"
            "(5,'back\\slash','',NULL,0,0,0,0,0,0,0,0,0,0,0,'',0,0,0,0,0,0,0,0,0,0," + n(m) + "," + n(m) + "),"
            "(6,'quote ''x'' OR 1=1','',NULL,0,0,0,0,0,0,0,0,0,0,0,'',0,0,0,0,0,0,0,0,0,0," + n(m) + "," + n(m) +
            ");");
    }

    // Puts the fragment into the query unchanged, so it must be a complete condition. ORDER BY pk
    // makes the result comparable with the ascending rows written in the cases.
    static Rows run(const std::string& condition) {
        Rows rows;
        for (const auto& row :
             PlinkoraDB::sharedDB().findBySQL("SELECT pk FROM tasks WHERE " + condition + " ORDER BY pk")) {
            rows.push_back(row["pk"].integerValue());
        }
        return rows;
    }

    // The result is empty when the field or the criterion has no fragment. A missing value and an
    // empty text are passed on as two different things, and the note cases use both.
    static std::string ruleSQL(std::int32_t field, std::int32_t criteria, std::optional<std::string> value) {
        PZSearchRule rule(1);
        rule.setField(field);
        rule.setCriteria(criteria);
        rule.setValue(std::move(value));
        return rule.sql();
    }

    // One rule with the pks it must select, in ascending order.
    struct Case {
        std::int32_t field, criteria;
        std::optional<std::string> value;
        Rows rows;
    };
    // An empty fragment would leave a WHERE without a condition, so it is ruled out before run().
    // That ASSERT returns from this function alone: the remaining cases are skipped, but the
    // calling test goes on. A wrong row set is an EXPECT, so the later cases still run.
    void check(const std::vector<Case>& cases) {
        for (const auto& c : cases) {
            const std::string sql = ruleSQL(c.field, c.criteria, c.value);
            ASSERT_FALSE(sql.empty()) << c.field << "/" << c.criteria;
            EXPECT_EQ(run(sql), c.rows) << c.field << "/" << c.criteria << " " << c.value.value_or("<null>") << "\n"
                                        << sql;
        }
    }
};

const Rows kAll{1, 2, 3, 4, 5, 6};

// Criterion 2 asks for the flag and 6 for its absence, so the two results of a field complete each
// other: {3} and {1, 2, 4, 5, 6} for field 2. Flags need no value.
TEST_F(SearchRulesSQL, FlagsAndAnyTask) {
    check({
        {0, 0, std::nullopt, kAll},
        {2, 2, std::nullopt, {3}},
        {2, 6, std::nullopt, {1, 2, 4, 5, 6}},
        {15, 2, std::nullopt, {1}},
        {15, 6, std::nullopt, {2, 3, 4, 5, 6}},
        {22, 2, std::nullopt, {3}},
        {23, 2, std::nullopt, {1}},
        {26, 2, std::nullopt, {1}},
        {27, 2, std::nullopt, {3}},
        {27, 6, std::nullopt, {1, 2, 4, 5, 6}},
        {28, 2, std::nullopt, {3}},
    });
    // The rule for any task is a real condition and not an empty string, because a search drops a
    // rule whose fragment is empty.
    EXPECT_EQ(ruleSQL(0, 0, std::nullopt), "(tasks.pk!=0)");
    // A criterion a builder does not take gives no fragment; so does an unknown field.
    EXPECT_EQ(ruleSQL(15, 1, std::nullopt), "");
    // The cases in this file use the fields 0 to 28, so 29 and -1 lie just outside them on either
    // side.
    EXPECT_EQ(ruleSQL(29, 2, std::string("1")), "");
    EXPECT_EQ(ruleSQL(-1, 2, std::string("1")), "");
}

// For folders, contexts, goals and locations the value is the service's id, while the task row
// holds the local pk: 502 is found as folder 2, which selects task 3. The other fields here
// compare the number itself, read from the start of the text with its sign, so "-1 and more" is
// -1.
TEST_F(SearchRulesSQL, PicksTurnServiceIdsIntoLocalRows) {
    check({
        {13, 2, "3", {1}},
        {13, 6, "0", {1, 3}},
        {13, 2, "-1 and more", {3}},
        {17, 2, "4", {3}},
        {21, 2, "7", {1}},
        {1, 2, "9", {2}},
        {9, 2, "501", {1}},
        {9, 2, "502", {3}},
        {9, 6, "501", {2, 3, 4, 5, 6}},
        {3, 2, "601", {1}},
        {10, 2, "701", {1}},
        {24, 2, "801", {1}},
        // A server id without a local folder compares with 0 (no folder).
        {9, 2, "999", {2, 4, 5, 6}},
    });
    EXPECT_EQ(ruleSQL(9, 2, std::string("999")), "(folder = 0)");
    EXPECT_EQ(ruleSQL(13, 7, std::string("1")), "");
    // Numbers are numbers: text around them never reaches the SQL.
    EXPECT_EQ(ruleSQL(13, 2, std::string("1 OR 1=1")), "(priority = 1)");
}

// "50%" finds just task 2, while "50" finds task 3 as well, and "%" as an ending finds nothing
// because no title ends in one. The value "x' OR '1'='1" is compared as one whole title and
// matches none.
TEST_F(SearchRulesSQL, TextRulesMatchQuotesAndWildcardsLiterally) {
    check({
        {19, 1, "milk", {1}},
        {19, 1, "50%", {2}},
        {19, 1, "50", {2, 3}},
        {19, 2, "Bob's 50% off", {2}},
        {19, 3, "Bob's", {2}},
        {19, 4, "cents", {3}},
        {19, 4, "%", {}},
        {19, 5, "50", {1, 4, 5, 6}},
        {19, 6, "Bob's 50% off", {1, 3, 4, 5, 6}},
        {19, 1, "_", {4}},
        {19, 1, "\\", {5}},
        {19, 1, "k\\s", {5}},
        {19, 1, "'x' OR 1=1", {6}},
        {19, 2, "x' OR '1'='1", {}},
        {19, 2, "quote 'x' OR 1=1", {6}},
        {18, 1, "hom", {1}},
        {18, 2, "work", {2}},
    });
    // Two escapes meet in one value: the quote is doubled for the SQL literal, and % and _ get a
    // backslash for LIKE. The outer % signs stay bare, as they are the wildcards of "contains".
    EXPECT_EQ(ruleSQL(19, 1, std::string("5'0%_")), "(title LIKE '%5''0\\%\\_%' ESCAPE '\\')");
    EXPECT_EQ(ruleSQL(19, 7, std::string("x")), "");
}

// With a value, the negative criteria 5 and 6 must also select tasks whose note is NULL, although
// NOT LIKE and != yield NULL there. Without a value the rule asks whether there is a note at all:
// criteria 1 and 4 select NULL and empty notes alike (2, 3, 5, 6), while 5 and 6 select the rest
// (1, 4).
TEST_F(SearchRulesSQL, NoteRulesWithAndWithoutAValue) {
    check({
        {12, 1, "2%", {1}},
        {12, 1, "%", {1}},
        {12, 2, "x\ny", {4}},
        {12, 3, "2", {1}},
        {12, 4, "milk", {1}},
        {12, 5, "milk", {2, 3, 4, 5, 6}},
        {12, 6, "x\ny", {1, 2, 3, 5, 6}},
        {12, 1, "", {2, 3, 5, 6}},
        {12, 4, std::nullopt, {2, 3, 5, 6}},
        {12, 5, "", {1, 4}},
        {12, 6, std::nullopt, {1, 4}},
    });
    // A criterion that notes do not take gives no fragment on either path, with a value or without
    // one.
    EXPECT_EQ(ruleSQL(12, 7, std::string("x")), "");
    EXPECT_EQ(ruleSQL(12, 7, std::nullopt), "");
}

TEST_F(SearchRulesSQL, LengthsAndTimers) {
    check({
        {11, 2, "1h", {1}},
        {11, 2, "1.5 H", {2}},
        {11, 2, "2d", {3}},
        {11, 2, "60", {1}},
        {11, 7, "60", {2, 3}},
        {11, 8, "1.5h", {1, 4, 5, 6}},
        {11, 6, "", {1, 2, 3}},
        {20, 2, "0:10", {2}},
        {20, 2, "10", {2}},
        {20, 6, "0:10", {1, 3, 4, 5, 6}},
        // A running timer counts the time since it started (20 minutes for task 3).
        {20, 7, "15", {3}},
        {20, 8, "15", {1, 2, 4, 5, 6}},
        {20, 7, "0:25", {}},
        {20, 1, "1", {}},
    });
    PZSearchRule rule;
    // "2:30" is 2 * 3600 + 30 * 60 = 9000 and "90" is 90 * 60 = 5400. Three parts, letters and an
    // empty text give 0 instead of an error.
    for (const auto& [text, seconds] : std::vector<std::pair<std::string, std::int64_t>>{
             {"", 0}, {"1:2:3", 0}, {"2:30", 9000}, {"abc", 0}, {"90", 5400}}) {
        rule.setValue(text);
        EXPECT_EQ(rule.timerValue(), seconds) << text;
    }
}

// Values are minutes, counted from midnight for criteria 2, 6, 7 and 8 (840 is 14:00) and from now
// for 9 to 12. The next 240 minutes reach 14:30 and hold task 1, the next 60 end at 11:30 and do
// not; the last 120 go back to 08:30 and hold task 2. An unset time is 0, so "before 10:00"
// selects all six tasks.
TEST_F(SearchRulesSQL, TimesOfDay) {
    // Due at 14:00 (task 1), starting at 09:00 (task 2); now 10:30 local.
    check({
        {8, 2, "840", {1}},
        {8, 6, "840", {2, 3, 4, 5, 6}},
        {8, 7, "600", {1}},
        {8, 17, std::nullopt, {1}},
        {8, 18, std::nullopt, {2, 3, 4, 5, 6}},
        {8, 11, "240", {1}},
        {8, 11, "60", {}},
        {8, 12, "240", Rows{2, 3, 4, 5, 6}},
        {25, 9, "120", {2}},
        {25, 9, "60", {}},
        {25, 10, "120", {1, 3, 4, 5, 6}},
        {25, 8, "600", kAll},
        {25, 3, "1", {}},
    });
}

// Whole days are compared: task 1 is due at noon and still equals "today". A range includes its
// far end, so the last 10 days hold task 3 and the last 7 do not, and both hold today. Criteria 13
// and 15 mean exactly that many days ahead or back. A missing date is 0 and therefore lies before
// today, which puts 2, 5 and 6 beside 3 under criterion 8.
TEST_F(SearchRulesSQL, DatesByCalendarDay) {
    // Due today (1), ten days ago (3), in two days (4); 2 and 5, 6 have none.
    check({
        {7, 2, "today", {1}},
        {7, 2, "2024-03-16", {4}},
        {7, 6, "today", {2, 3, 4, 5, 6}},
        {7, 7, "today", {4}},
        {7, 8, "today", {2, 3, 5, 6}},
        // An empty value (or "no date") is the day of the seconds value 0.
        {7, 2, "", {2, 5, 6}},
        {7, 2, "no date", {2, 5, 6}},
        {7, 9, "7", {1}},
        {7, 9, "10", {1, 3}},
        {7, 10, "7", {2, 3, 4, 5, 6}},
        {7, 11, "3", {1, 4}},
        {7, 12, "1", {2, 3, 4, 5, 6}},
        {7, 13, "2", {4}},
        {7, 14, "2", {1, 2, 3, 5, 6}},
        {7, 15, "10", {3}},
        {7, 16, "10", {1, 2, 4, 5, 6}},
        {7, 17, std::nullopt, {1, 3, 4}},
        {7, 18, std::nullopt, {2, 5, 6}},
        {4, 9, "7", {1, 3, 4, 5, 6}},
        {5, 2, "2023-11-14", {3}},
        {6, 2, "today", kAll},
        {16, 18, std::nullopt, kAll},
    });
    EXPECT_EQ(ruleSQL(7, 1, std::string("today")), "");
}

// The code becomes a full rule text that is compared for equality, so task 2 with its ending
// matches 105 and not 5. Codes 5 and 4 do give a fragment, or check() would fail; no seeded task
// holds their text.
TEST_F(SearchRulesSQL, RepeatCodesCompareTheStoredRuleText) {
    check({
        {14, 2, "1", {1}},
        {14, 6, "1", {2, 3, 4, 5, 6}},
        {14, 2, "105", {2}},
        {14, 2, "5", {}},
        {14, 2, "4", {}},
    });
    EXPECT_EQ(ruleSQL(14, 2, std::string("105")), "(repeatA = 'Every 2 Weeks from Completion Date')");
    EXPECT_EQ(ruleSQL(14, 2, std::string("8")), "(repeatA = 'Every 3 Months')");
    // A code without a rule gives no fragment.
    EXPECT_EQ(ruleSQL(14, 2, std::string("9")), "");
    EXPECT_EQ(ruleSQL(14, 1, std::string("1")), "");
}

// Rules of group 0 are joined directly by the outer operator, while group 1 becomes one bracketed
// term whose rules are joined by the opposite operator.
TEST_F(SearchRulesSQL, WholeSearchesJoinTheirGroups) {
    auto search = SavedSearch::savedSearch();
    // type1 is left out, and the rule for any task still gives its fragment. The inner brackets
    // come from the rule, the outer ones from the search.
    search->setSearch(std::string("mygroup1=0&field1=0"));
    EXPECT_EQ(search->sql(), "((tasks.pk!=0))");

    // Rules 1 and 2 are in group 0, rules 3 and 4 in group 1. The %0A in value4 decodes to the
    // line break in task 4's note.
    const std::string groups =
        "numrules=4&numgroups=2&mygroup1=0&field1=19&type1=1&value1=a&mygroup2=0&field2=13&type2=6&value2=-1&"
        "mygroup3=1&field3=15&type3=2&mygroup4=1&field4=12&type4=2&value4=x%0Ay";
    // andor=1 puts AND outside and OR inside group 1. The titles of tasks 4 and 5 contain an "a"
    // and neither has priority -1, but of the two just task 4 has the note.
    search->setSearch("andor=1&" + groups);
    EXPECT_EQ(search->sql(),
              "((title LIKE '%a%' ESCAPE '\\') AND (priority != -1) AND ((starred = 1) OR (note NOTNULL AND note = "
              "'x\ny')))");
    EXPECT_EQ(run(search->sql()), (Rows{4}));
    ASSERT_EQ(search->groups().size(), 2u);
    EXPECT_EQ(search->outerBool(), "AND");

    // andor=2 swaps the operators. Task 3 alone drops out: it has no "a" in its title, its
    // priority is -1, and it has neither the star nor the note.
    search->setSearch("andor=2&" + groups);
    EXPECT_EQ(search->sql(),
              "((title LIKE '%a%' ESCAPE '\\') OR (priority != -1) OR ((starred = 1) AND (note NOTNULL AND note = "
              "'x\ny')))");
    EXPECT_EQ(run(search->sql()), (Rows{1, 2, 4, 5, 6}));

    // Rules without a fragment are left out of their group, and an empty group out of the search.
    search->setSearch(std::string("mygroup1=0&field1=15&type1=1&mygroup2=1&field2=14&type2=2&value2=9&mygroup3=0&"
                                  "field3=2&type3=2"));
    // Field 15 refuses type 1 and repeat code 9 has no text, so rule 3 stands alone, without an
    // operator or an empty bracket beside it.
    EXPECT_EQ(search->sql(), "((completed != 0))");
    // A search without any usable rule matches every task; so does the empty search's text.
    search->setSearch(std::string("mygroup1=0&field1=15&type1=1"));
    EXPECT_EQ(run(search->sql()), kAll);
    search->setSearch(std::string(SavedSearch::kEmptySearch));
    EXPECT_EQ(run(search->sql()), kAll);
}

TEST_F(SearchRulesSQL, TheSavedSearchListTakesTheSearchAsItsCondition) {
    auto search = SavedSearch::savedSearch();
    search->setPzid(77);
    search->setTitle(std::string("Cheap"));
    search->setSearch(std::string("andor=1&mygroup1=0&field1=19&type1=1&value1=50%25"));
    // The search has to be stored first, because the list is selected by its local rowid and not
    // by the service id 77.
    ASSERT_NE(search->save(), 0u);
    ListSelectionProperties p =
        ListSelectionProperties::selectionProperties(PZListTypeSavedSearch, static_cast<std::int32_t>(search->rowid()), false);
    // The value passes two layers: "50%25" decodes to "50%", and that percent sign then gets its
    // backslash for LIKE.
    EXPECT_EQ(TaskListQuery::conditionSQLForSelectionProperties(p), "((title LIKE '%50\\%%' ESCAPE '\\'))");
    Rows listed;
    for (const auto& task : TaskListQuery::tasksMatchingSelectionProperties(p)) listed.push_back(task->rowid());
    EXPECT_EQ(listed, (Rows{2}));
}

// A rule's value is text inside its literal: a "()" in it is no empty rule
// group, and a NUL ("%00", which no SQL text can hold) is dropped. The
// search's list shows the tasks its rule matches.
TEST_F(SearchRulesSQL, RuleValuesStayTextInTheListsCondition) {
    // No title holds "()", so the first three cases must list nothing; if the brackets were cut
    // out of the literal, "contains" would be left with an empty text and match far more. With the
    // NUL dropped, "milk%00" and "mi%00lk" both become "milk".
    const struct {
        const char* value;   // of a "title contains" rule, as the service encodes it
        Rows rows;
    } cases[] = {
        {"()", {}},
        {"%28%29", {}},
        {"50%25+()", {}},
        {"milk%00", {1}},
        {"mi%00lk", {1}},
        {"%00", {1, 2, 4, 5, 6}},   // no value: every task the list's filter keeps (3 is completed)
    };
    std::uint32_t pzid = 100;
    for (const auto& c : cases) {
        auto search = SavedSearch::savedSearch();
        search->setPzid(++pzid);
        search->setTitle(std::string(c.value));
        search->setSearch("mygroup1=0&field1=19&type1=1&value1=" + std::string(c.value));
        ASSERT_NE(search->save(), 0u);
        const ListSelectionProperties p = ListSelectionProperties::selectionProperties(
            PZListTypeSavedSearch, static_cast<std::int32_t>(search->rowid()), false);
        const std::string condition = TaskListQuery::conditionSQLForSelectionProperties(p);
        // A std::string can carry a NUL in its middle, so the condition is searched for one
        // directly.
        EXPECT_EQ(condition.find('\0'), std::string::npos) << c.value;
        Rows listed;
        for (const auto& task : TaskListQuery::tasksMatchingSelectionProperties(p)) listed.push_back(task->rowid());
        // The list has an order of its own; sorting makes this a check of which tasks it holds.
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, c.rows) << c.value << "\n" << condition;
    }
}

}  // namespace
