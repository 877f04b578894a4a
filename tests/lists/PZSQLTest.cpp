/*
 * Checks the SQL that PZSQL builds for notebook pages and task lists, mostly as exact text and in
 * the last test by running it. Each helper makes a fresh builder, loads the properties for a list
 * type and group, and then asks for the statement or condition. The notebook statement also
 * depends on the sort preferences held in the user defaults, so the fixture sets a known sort
 * before each test and a test changes it before building. Expected time bounds come from the
 * fixture's midnight and clock, and the tests count days as 86400 seconds.
 */
#include <gtest/gtest.h>

#include "lists/PZItemDescriptor.hpp"
#include "lists/PZSQL.hpp"
#include "platform/UserDefaults.hpp"
#include "shell/PZPrefs.hpp"
#include "store/PlinkoraDB.hpp"
#include "store/Tag.hpp"
#include "tests/lists/ListsFixture.hpp"

namespace {

// UTF-8 bytes of U+FFFD. Its first byte lies above all ASCII letters, so a group text starting
// with it sorts after ASCII folder names in ascending order.
const std::string kFFFD = "\xEF\xBF\xBD";

}  // namespace

class NotebookListSQL : public ListsTest {
protected:
    // Starts each test from folder order, ascending, with FolderSort off. A test that needs
    // another order has to set it before it builds a statement.
    void SetUp() override {
        ListsTest::SetUp();
        PlinkoraDB::resetSharedDB();
        Tag::resetIndex();
        sortBy(PZSortFolder, PZSortAscending);
        platform::UserDefaults::standard().setBool("FolderSort", false);
    }
    // Worker threads are joined first, so none of them is still running when the tag index and the
    // shared database are reset.
    void TearDown() override {
        platform::WorkerThread::cancelAndJoinAll();
        Tag::resetIndex();
        PlinkoraDB::resetSharedDB();
        ListsTest::TearDown();
    }

    // The notebook sort preference: a code and its direction.
    static void sortBy(std::int32_t code, std::int32_t direction) {
        PZPrefs::setNoteSortPreference(code);
        // The direction is kept as text at the index of its sort code, with "0" in the other
        // slots. The code must therefore lie between 0 and 21.
        platform::Array directions(22, platform::Value("0"));
        directions[static_cast<std::size_t>(code)] = platform::Value(std::to_string(direction));
        platform::UserDefaults::standard().setObject("SortNotebookPreference", platform::Value(directions));
    }

    // The properties must be loaded before the statement is asked for. A new builder per call
    // keeps one case's condition out of the next.
    static std::string notebookSQL(std::int32_t listType, std::int32_t groupID) {
        PZSQL builder = PZSQL::pzsql();
        builder.loadNotebookPropertiesForType(listType, groupID);
        return builder.sqlForNotebookPages();
    }

    // The condition a fresh (task-side) builder gives for a list.
    static std::string taskCondition(std::int32_t listType, std::int32_t groupID) {
        PZSQL builder = PZSQL::pzsql();
        builder.loadTaskPropertiesForType(listType, groupID);
        return builder.conditionSQL();
    }

    // Names and group texts of the rows a statement gives.
    static std::vector<std::pair<std::string, std::string>> run(const std::string& sql) {
        // Reads the columns by name, so the statement has to select name and give its group text
        // the alias sortGroup1.
        std::vector<std::pair<std::string, std::string>> rows;
        for (const auto& row : PlinkoraDB::sharedDB().findBySQL(sql)) {
            const auto& fields = row.dictionary();
            rows.emplace_back(fields.at("name").string(), fields.at("sortGroup1").string());
        }
        return rows;
    }

    // A failed ASSERT returns from this helper only; the calling test carries on after it.
    static void exec(const std::string& sql) {
        PlinkoraDB::sharedDB().executeSQL(sql);
        ASSERT_EQ(PlinkoraDB::sharedDB().sqlResultCode(), 101) << sql;   // SQLITE_DONE
    }
};

// Compares the whole statement, blanks included. The LEFT JOIN keeps a page whose folder has no
// row; its folders.name is then NULL and the CASE puts the marked "No Folder" text in its place.
TEST_F(NotebookListSQL, FolderListStatement) {
    EXPECT_EQ(notebookSQL(PZListTypeNotebookFolder, 5),
              "SELECT notebook.pk,notebook.name,notebook.note,CASE WHEN folders.name ISNULL THEN '" + kFFFD +
                  "No Folder' ELSE folders.name END AS sortGroup1 FROM notebook LEFT JOIN folders ON "
                  "folder=folders.pk WHERE folder=5  ORDER BY sortGroup1 COLLATE NOCASE ASC,notebook.name COLLATE "
                  "NOCASE ASC");
}

TEST_F(NotebookListSQL, Conditions) {
    const std::string m = std::to_string(midnight());
    const std::string tomorrow = std::to_string(midnight() + 86400);
    // 604800 seconds are seven days, counted back from the current time and not from midnight. The
    // comparison needs the clock to give the same second here and in the builder.
    const std::string recent = std::to_string(static_cast<std::int64_t>(clock().now()) - 604800);
    struct Case {
        std::int32_t type, group;
        std::string where;
    };
    // In a folder list, -1 takes pages with a folder, -2 takes every page and 0 takes pages
    // without one. A recent-notes group with no condition of its own, such as 7, leaves the WHERE
    // out.
    const Case notebookCases[] = {
        {PZListTypeNotebookFolder, -1, "WHERE folder!=0"},
        {PZListTypeNotebookFolder, -2, ""},
        {PZListTypeNotebookFolder, 0, "WHERE folder=0"},
        {PZListTypeAllTasks, 0, "WHERE notebook.pk>0"},
        {PZListTypeAllNotes, 0, ""},
        {PZListTypeRecentNotes, 1, "WHERE dateadd>" + recent},
        {PZListTypeRecentNotes, 2, "WHERE datemod>" + recent},
        {PZListTypeRecentNotes, 7, ""},
    };
    for (const Case& c : notebookCases) {
        std::string sql = notebookSQL(c.type, c.group);
        // With an empty condition the text expected between folders.pk and ORDER BY is three
        // blanks: one from before the condition and two from after it.
        std::string expected = "LEFT JOIN folders ON folder=folders.pk " + c.where + "  ORDER BY";
        EXPECT_NE(sql.find(expected), std::string::npos) << c.type << "/" << c.group << ": " << sql;
    }

    // Due-date ranges include their lower bound and exclude the upper one, so a task due exactly
    // at tomorrow's midnight is outside group 2. The duedate!=0 term keeps undated tasks out of
    // the ranges, as 0 would otherwise count as earlier than midnight. Group 6 tests the start
    // date instead.
    const Case taskCases[] = {
        {PZListTypeAllTasks, 3, "tasks.pk>0"},
        {PZListTypeRecent, 1, "date_added>" + recent},
        {PZListTypeRecent, 2, "modified>" + recent},
        {PZListTypeRecent, 3, "completed>" + recent},
        {PZListTypeContext, -1, "context!=0"},
        {PZListTypeGoal, 4, "goal=4"},
        {PZListTypeDueDate, 0, "duedate=0"},
        {PZListTypeDueDate, 1, "duedate!=0 AND duedate<" + m},
        {PZListTypeDueDate, 2, "duedate!=0 AND duedate>=" + m + " AND duedate<" + tomorrow},
        {PZListTypeDueDate, 5, "duedate!=0 AND duedate>=" + m + " AND duedate<" + std::to_string(midnight() + 30 * 86400)},
        {PZListTypeDueDate, 6, "startdate!=0 AND startdate<" + tomorrow},
        {PZListTypeDueDate, 7, ""},
        {PZListTypePriority, -1, "priority=-1"},
        {PZListTypeTag, 0, "tag=''"},
        {PZListTypeStatus, 2, "status=2"},
        {PZListTypeStarred, 9, "starred=1"},
        {PZListTypeLocation, -2, "location!=0"},
        {PZListTypeSubtasks, 12, "parentid=12"},
        {PZListTypeSavedSearch, 1, ""},
    };
    for (const Case& c : taskCases) EXPECT_EQ(taskCondition(c.type, c.group), c.where) << c.type << "/" << c.group;

    // A tag list: the tag's name, its quotes doubled, inside the literal.
    exec("INSERT INTO tasks (title, tag) VALUES ('t', 'o''neil')");
    // The task is inserted first so that the lookup has a title to find. The positive id it
    // returns then serves as the list's group.
    const std::int32_t tag = Tag::findIDOfTagWithTitle("o'neil");
    ASSERT_GT(tag, 0);
    // The blob lists the characters TRIM strips from both ends of the column: blank, carriage
    // return and line feed.
    EXPECT_EQ(taskCondition(PZListTypeTag, tag), "SETINTERSECT(TRIM(tag,X'200D0A'),'o''neil')");
    EXPECT_EQ(taskCondition(PZListTypeTag, -1), "tag!=''");

    // Each preference shapes one term: priority 2 gives priority>=2, and three days give a bound
    // of midnight plus 259200 seconds. The star setting adds starred=1, while status 0 adds
    // nothing. Tasks with datesig above 0 are held to tomorrow's bound instead of the three days.
    auto& defaults = platform::UserDefaults::standard();
    defaults.setInteger("hotlistpriority", 2);
    defaults.setInteger("hotlistduedate", 3);
    defaults.setInteger("hotliststar", 1);
    defaults.setInteger("hotliststatus", 0);
    EXPECT_EQ(taskCondition(PZListTypeHotlist, 0),
              "completed=0 AND startdate<" + tomorrow + " AND (priority>=2 OR (datesig=0 AND duedate!=0 AND duedate<" +
                  std::to_string(midnight() + 3 * 86400) + ") OR (datesig>0 AND duedate<" + tomorrow +
                  ") OR starred=1)");
}

TEST_F(NotebookListSQL, SortChoices) {
    // Sorting by title puts all pages in one group whose text is the bare marker. No folder name
    // is needed, so the join is gone, and no second sort term follows.
    sortBy(PZSortTitle, PZSortDescending);
    EXPECT_EQ(notebookSQL(PZListTypeAllNotes, 0),
              "SELECT notebook.pk,notebook.name,notebook.note,'" + kFFFD +
                  "' AS sortGroup1 FROM notebook    ORDER BY name COLLATE NOCASE DESC");

    // No direction: the term ends in a blank and SQLite's ascending default applies.
    sortBy(PZSortDateModified, PZSortNone);
    // The first matching WHEN wins, so the bounds run from oldest to newest. A page modified eight
    // days before midnight fails the 30-day test, passes the 7-day one and lands in 'Last 30
    // Days'.
    const std::string m = std::to_string(midnight());
    EXPECT_EQ(notebookSQL(PZListTypeAllNotes, 0),
              "SELECT notebook.pk,notebook.name,notebook.note,CASE WHEN datemod<" +
                  std::to_string(midnight() - 30 * 86400) + " THEN 'More than 1 Month ago' WHEN datemod<" +
                  std::to_string(midnight() - 7 * 86400) + " THEN 'Last 30 Days' WHEN datemod<" +
                  std::to_string(midnight() - 86400) + " THEN 'Last 7 Days' WHEN datemod<" + m +
                  " THEN 'Yesterday' ELSE 'Today' END AS sortGroup1 FROM notebook    ORDER BY datemod "
                  ",notebook.name COLLATE NOCASE ASC");

    // The chosen direction applies to the date only; pages with the same date still come in
    // ascending order of name.
    sortBy(PZSortDateAdded, PZSortDescending);
    EXPECT_NE(notebookSQL(PZListTypeAllNotes, 0).find("ORDER BY dateadd DESC,notebook.name COLLATE NOCASE ASC"),
              std::string::npos);

    // With FolderSort on, the folder's ord leads and the folder name breaks ties, both in the
    // chosen direction. A missing ord counts as 999999, which comes last in ascending order but
    // first in this descending one, ahead of smaller values.
    platform::UserDefaults::standard().setBool("FolderSort", true);
    sortBy(PZSortFolder, PZSortDescending);
    EXPECT_NE(notebookSQL(PZListTypeAllNotes, 0)
                  .find("ORDER BY CASE WHEN ord ISNULL THEN 999999 ELSE ord END DESC, sortGroup1 COLLATE NOCASE DESC,"
                        "notebook.name COLLATE NOCASE ASC"),
              std::string::npos);

    // A stored sort code the notebook list does not offer sorts by title.
    sortBy(PZSortPriority, PZSortAscending);
    EXPECT_EQ(notebookSQL(PZListTypeAllNotes, 0),
              "SELECT notebook.pk,notebook.name,notebook.note,'" + kFFFD +
                  "' AS sortGroup1 FROM notebook    ORDER BY name COLLATE NOCASE ASC");

    // Only -1 and 1 name a direction; another value such as 7 gives empty text.
    EXPECT_EQ(PZSQL::sortDirectionSQLForComparisonResult(-1), "ASC");
    EXPECT_EQ(PZSQL::sortDirectionSQLForComparisonResult(1), "DESC");
    EXPECT_EQ(PZSQL::sortDirectionSQLForComparisonResult(7), "");
}

TEST_F(NotebookListSQL, PagesGroupedByFolderInTheDatabase) {
    // The translated text contains a quote, which must be doubled inside the SQL literal or the
    // statement would end it early. The rows below show it single again.
    addStrings("en", "\"No Folder\" = \"Folder'less\";\n");
    exec("INSERT INTO folders (pk, name) VALUES (1, 'Zed''s'), (2, 'alpha')");
    // Page p4 names folder 9, which has no row, so it falls into the same group as p2, whose
    // folder is 0.
    exec("INSERT INTO notebook (name, folder) VALUES ('p1', 1), ('p2', 0), ('p3', 2), ('p4', 9), ('P0', 2)");
    const std::string none = kFFFD + "Folder'less";
    // NOCASE puts alpha before Zed's and P0 before p3; a plain byte comparison would put Zed's
    // first. The marked group comes last.
    EXPECT_EQ(run(notebookSQL(PZListTypeAllNotes, 0)),
              (std::vector<std::pair<std::string, std::string>>{
                  {"P0", "alpha"}, {"p3", "alpha"}, {"p1", "Zed's"}, {"p2", none}, {"p4", none}}));
    // The -1 list tests only that the page's folder number is not 0, so p4 counts although its
    // folder does not exist: p1, p3, p4 and P0 make four.
    EXPECT_EQ(run(notebookSQL(PZListTypeNotebookFolder, -1)).size(), 4u);
    EXPECT_EQ(run(notebookSQL(PZListTypeNotebookFolder, -2)).size(), 5u);
    EXPECT_EQ(run(notebookSQL(PZListTypeNotebookFolder, 2)).size(), 2u);
    EXPECT_EQ(PZSQL::numberOfNotebookPages(), 5u);
}
