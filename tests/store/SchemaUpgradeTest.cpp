// The database file: the template copy, opening, and the schema upgrade from
// every supported old version to 31. Old files are made here, by hand.

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "StoreFixture.hpp"
#include "platform/Console.hpp"
#include "platform/UserDefaults.hpp"
#include "store/Folder.hpp"
#include "store/Notebook.hpp"
#include "store/QueuedDelete.hpp"
#include "store/Task.hpp"

namespace {

// The tables as the oldest supported release (schema version 21) left them.
const char* const kVersion21Schema = R"SQL(
CREATE TABLE tasks (pk INTEGER PRIMARY KEY AUTOINCREMENT, pzid INTEGER NOT NULL DEFAULT 0, title CHAR(255) NOT NULL DEFAULT '',
  tag TEXT NOT NULL DEFAULT '', folder INTEGER NOT NULL DEFAULT 0, context INTEGER NOT NULL DEFAULT 0, goal INTEGER NOT NULL DEFAULT 0,
  location INTEGER NOT NULL DEFAULT 0, parentid INTEGER NOT NULL DEFAULT 0, children INTEGER NOT NULL DEFAULT 0,
  date_added INTEGER NOT NULL DEFAULT 0, modified INTEGER NOT NULL DEFAULT 0, completed INTEGER NOT NULL DEFAULT 0,
  duedate INTEGER NOT NULL DEFAULT 0, duetime INTEGER NOT NULL DEFAULT 0, datesig INTEGER NOT NULL DEFAULT 0,
  startdate INTEGER NOT NULL DEFAULT 0, starttime INTEGER NOT NULL DEFAULT 0, reminder INTEGER NOT NULL DEFAULT 0,
  repeat INTEGER NOT NULL DEFAULT 0, repeatA CHAR(255) NOT NULL DEFAULT '', priority INTEGER NOT NULL DEFAULT 0,
  duration INTEGER NOT NULL DEFAULT 0, timer INTEGER NOT NULL DEFAULT 0, timeron INTEGER NOT NULL DEFAULT 0,
  status INTEGER NOT NULL DEFAULT 0, starred INTEGER NOT NULL DEFAULT 0, contact INTEGER NOT NULL DEFAULT 0, note TEXT,
  dirty INTEGER NOT NULL DEFAULT 0);
CREATE TABLE folders (pk INTEGER PRIMARY KEY AUTOINCREMENT, pzid INTEGER NOT NULL DEFAULT 0, name CHAR(32) NOT NULL DEFAULT '',
  private INTEGER NOT NULL DEFAULT 0, archived INTEGER NOT NULL DEFAULT 0, ord INTEGER NOT NULL DEFAULT 0,
  parent INTEGER NOT NULL DEFAULT 0, children INTEGER NOT NULL DEFAULT 0, dirty INTEGER NOT NULL DEFAULT 0);
CREATE TABLE contexts (pk INTEGER PRIMARY KEY AUTOINCREMENT, pzid INTEGER NOT NULL DEFAULT 0, name CHAR(32) NOT NULL DEFAULT '',
  def INTEGER NOT NULL DEFAULT 0, dirty INTEGER NOT NULL DEFAULT 0);
CREATE TABLE goals (pk INTEGER PRIMARY KEY AUTOINCREMENT, pzid INTEGER NOT NULL DEFAULT 0, name CHAR(255) NOT NULL DEFAULT '',
  level INTEGER NOT NULL DEFAULT 0, dirty INTEGER NOT NULL DEFAULT 0);
CREATE TABLE queuedDeletes (id INTEGER PRIMARY KEY AUTOINCREMENT, type INTEGER NOT NULL DEFAULT 0, pk INTEGER NOT NULL DEFAULT 0);
CREATE TABLE prefs (pk INTEGER PRIMARY KEY, val1 INTEGER, val2 TEXT);
INSERT INTO tasks (title, note) VALUES ('kept task', 'kept note');
)SQL";

// What each later version had added by the time it was current.
std::string schemaAtVersion(int version) {
    // The blocks add up: a file at version 26 gets those for 22, 24, 25 and 26. Version 23 has no
    // block, so files at 22 and 23 differ only in their version row.
    std::string sql = kVersion21Schema;
    if (version >= 22) {
        sql += "ALTER TABLE goals ADD COLUMN archived INTEGER NOT NULL DEFAULT 0;"
               "ALTER TABLE tasks ADD COLUMN morder INTEGER NOT NULL DEFAULT 0;";
    }
    if (version >= 24) {
        sql += "CREATE TABLE notebook (pk INTEGER PRIMARY KEY AUTOINCREMENT, pzid INTEGER NOT NULL DEFAULT 0, name CHAR(255) "
               "NULL DEFAULT '', folder INTEGER NOT NULL DEFAULT 0, dateadd INTEGER NOT NULL DEFAULT 0, datemod INTEGER NOT "
               "NULL DEFAULT 0, note TEXT, isprivate INTEGER NOT NULL DEFAULT 0, dirty INTEGER NOT NULL DEFAULT 0);";
    }
    if (version >= 25) {
        sql += "CREATE TABLE locations(pk INTEGER PRIMARY KEY AUTOINCREMENT, name CHAR(32) NOT NULL DEFAULT '', lat FLOAT(10,6) "
               "NOT NULL DEFAULT 0, lon FLOAT(10,6) NOT NULL DEFAULT 0, description CHAR(255) NOT NULL DEFAULT '', type "
               "CHAR(32) NOT NULL DEFAULT '', flags INTEGER NOT NULL DEFAULT 0, pzid INTEGER NOT NULL DEFAULT 0, dirty "
               "INTEGER NOT NULL DEFAULT 0);";
    }
    // These columns go onto the locations table made by the block for 25, so this block has to
    // stay after it.
    if (version >= 26) {
        sql += "ALTER TABLE locations ADD COLUMN inside INTEGER NOT NULL DEFAULT 0;"
               "ALTER TABLE locations ADD COLUMN entered_at INTEGER NOT NULL DEFAULT 0;"
               "ALTER TABLE locations ADD COLUMN exited_at INTEGER NOT NULL DEFAULT 0;"
               "ALTER TABLE locations ADD COLUMN geocode CHAR(255) NOT NULL DEFAULT '';";
    }
    if (version >= 27) sql += "ALTER TABLE tasks ADD COLUMN shared INTEGER NOT NULL DEFAULT 0;";
    if (version >= 28) sql += "ALTER TABLE tasks ADD COLUMN assignedUserID INTEGER NOT NULL DEFAULT 0;";
    if (version >= 29) {
        sql += "ALTER TABLE tasks ADD COLUMN calendar_identifier TEXT DEFAULT '';"
               "ALTER TABLE folders ADD COLUMN calendar_identifier TEXT DEFAULT '';";
    }
    if (version >= 30) sql += "CREATE TABLE savedSearches (pk integer NOT NULL PRIMARY KEY, pzid integer, title text);";
    // The schema version is val1 of the prefs row with key 1000, the value the tests read back
    // with getPreferenceInt(1000).
    sql += "INSERT INTO prefs VALUES (1000, " + std::to_string(version) + ", 'test');";
    return sql;
}

// Opening is what upgrades a file, so a test must put its file in place before the first
// sharedDB() call. To open a file again, a test calls resetSharedDB and then takes a new reference
// from sharedDB().
class SchemaUpgradeTest : public StoreFixture {
protected:
    // SQLite does not create missing directories, so the documents directory is made first. The
    // path must not hold an older file with these tables, because the CREATE TABLE statements
    // would clash with them.
    void writeFile(const std::string& sql) {
        std::filesystem::create_directories(platform::Paths::documents());
        runSQL(databasePath(), sql);
    }

    // A set drops the column order, which may differ: ALTER TABLE appends new columns at the end,
    // while the template can have them anywhere.
    std::set<std::string> columnSet(const std::string& table) {
        auto names = columnsOf(table);
        return {names.begin(), names.end()};
    }

    // The tables and columns of the template, read from a database opened on it.
    std::map<std::string, std::set<std::string>> templateSchema() {
        std::map<std::string, std::set<std::string>> schema;
        // The shared database is dropped before its file moves, so that the next use opens
        // whatever is at the path then. With the upgraded file out of the way, that is a fresh
        // copy of the template.
        PlinkoraDB::resetSharedDB();
        std::filesystem::path saved = databasePath() + ".upgraded";
        std::filesystem::rename(databasePath(), saved);
        for (const auto& table : {"tasks", "folders", "contexts", "goals", "locations", "notebook", "queuedDeletes",
                                  "savedSearches", "prefs"}) {
            schema[table] = columnSet(table);
        }
        // The same in reverse: let go of the template copy, delete it, and put the upgraded file
        // back for the caller.
        PlinkoraDB::resetSharedDB();
        std::filesystem::remove(databasePath());
        std::filesystem::rename(saved, databasePath());
        return schema;
    }
};

TEST_F(SchemaUpgradeTest, EveryOldVersionReachesTheCurrentSchema) {
    // Ten starting versions, each with a newly made file. Version 31 itself is covered in
    // VersionsWithoutSteps.
    for (int version = 21; version <= 30; ++version) {
        SCOPED_TRACE("from version " + std::to_string(version));
        PlinkoraDB::resetSharedDB();
        std::filesystem::remove(databasePath());
        // Set again in each round and before the file is opened, because the upgrade from 21
        // clears it during the open.
        platform::UserDefaults::standard().setInteger("lastgoaledit", 77);
        writeFile(schemaAtVersion(version));

        PlinkoraDB& db = PlinkoraDB::sharedDB();
        EXPECT_EQ(db.getPreferenceInt(1000), 31);
        auto upgraded = std::map<std::string, std::set<std::string>>{};
        // The upgraded columns must be read now, since templateSchema moves this file away while
        // it works.
        for (const auto& table : {"tasks", "folders", "contexts", "goals", "locations", "notebook", "queuedDeletes",
                                  "savedSearches", "prefs"}) {
            upgraded[table] = columnSet(table);
        }
        // The rows survive, and the registry was built from the upgraded schema.
        auto rows = db.findBySQL("SELECT title, note FROM tasks");
        // Fatal, unlike the checks around it, because the next line reads rows[0].
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0]["note"], platform::Value("kept note"));
        EXPECT_NE(db.tableWithName("savedSearches"), nullptr);
        // No hand-made schema has added_by, so finding it shows that the registry was read after
        // the upgrade had added it.
        EXPECT_NE(db.tableWithName("tasks")->getColumnAttributeForName("added_by"), nullptr);
        // Only the round that starts at 21 ends with 0. Starting at 22 or later keeps 77, which
        // ties the reset to the step that leaves 21.
        EXPECT_EQ(platform::UserDefaults::standard().integerForKey("lastgoaledit"), version == 21 ? 0 : 77);

        // Comparing whole maps catches extra columns as well as missing ones.
        EXPECT_EQ(upgraded, templateSchema());
    }
}

TEST_F(SchemaUpgradeTest, AColumnThatExistsAlreadyCountsAsAdded) {
    // A file at version 26 whose tasks already has the column that step 26 adds.
    writeFile(schemaAtVersion(26) + "ALTER TABLE tasks ADD COLUMN shared INTEGER NOT NULL DEFAULT 0;");
    // The upgrade runs inside sharedDB(), so the capture has to start before that call.
    platform::Console::startCapture();
    PlinkoraDB& db = PlinkoraDB::sharedDB();
    std::vector<std::string> console = platform::Console::stopCapture();
    EXPECT_EQ(db.getPreferenceInt(1000), 31);
    EXPECT_TRUE(columnSet("tasks").count("added_by"));
    // SQLite reports an error for adding a column that exists. The empty console shows that the
    // upgrade takes this as done and prints nothing.
    EXPECT_TRUE(console.empty());
}

TEST_F(SchemaUpgradeTest, Version28WithTheCalendarColumnAddsItNowhere) {
    writeFile(schemaAtVersion(28) + "ALTER TABLE tasks ADD COLUMN calendar_identifier TEXT DEFAULT '';");
    PlinkoraDB& db = PlinkoraDB::sharedDB();
    EXPECT_EQ(db.getPreferenceInt(1000), 31);
    // Step 28 normally gives both tasks and folders this column. Finding it on tasks is enough to
    // leave folders without it.
    EXPECT_FALSE(columnSet("folders").count("calendar_identifier"));
    // The steps after it still run: the file had no savedSearches table at 28, and now has one
    // with the search column.
    EXPECT_TRUE(columnSet("savedSearches").count("search"));
}

TEST_F(SchemaUpgradeTest, AFailedStepRollsBackAndKeepsTheVersion) {
    // Version 29 with a view where step 30 drops the saved-search table:
    // step 29 finds the name taken (done), step 30 cannot drop it, so the
    // file stays at 30 with none of step 30's task columns.
    writeFile(schemaAtVersion(29) + "CREATE VIEW savedSearches AS SELECT 1 AS pk;");
    // The capture only keeps the expected error out of the test output; its lines are dropped, and
    // the error log is checked instead.
    platform::Console::startCapture();
    PlinkoraDB& db = PlinkoraDB::sharedDB();
    platform::Console::stopCapture();
    EXPECT_EQ(db.getPreferenceInt(1000), 30);
    EXPECT_FALSE(columnSet("tasks").count("via"));
    // The log names the version that the step should have reached, 31, while the version row still
    // says 30.
    EXPECT_NE(errorLogText().find("schema version 31 failed"), std::string::npos) << errorLogText();

    // With the view gone, the next start finishes the upgrade.
    db.executeSQL("DROP VIEW savedSearches");
    PlinkoraDB::resetSharedDB();
    EXPECT_EQ(PlinkoraDB::sharedDB().getPreferenceInt(1000), 31);
    EXPECT_TRUE(columnSet("tasks").count("via"));
    EXPECT_TRUE(columnSet("savedSearches").count("search"));
}

TEST_F(SchemaUpgradeTest, VersionsWithoutSteps) {
    // No version row: stamped 31, nothing run.
    writeFile(schemaAtVersion(21) + "DELETE FROM prefs;");
    EXPECT_EQ(PlinkoraDB::sharedDB().getPreferenceInt(1000), 31);
    // The archived column of goals belongs to version 22, so its absence shows that not even the
    // first step ran.
    EXPECT_FALSE(columnSet("goals").count("archived"));

    // Version 31: untouched, the row not written again.
    PlinkoraDB::resetSharedDB();
    // 'mine' is a marker: had the open written the version row again, this text would have been
    // replaced.
    runSQL(databasePath(), "UPDATE prefs SET val2='mine' WHERE pk=1000");
    PlinkoraDB::sharedDB();
    EXPECT_EQ(PlinkoraDB::sharedDB().findBySQL("SELECT val2 FROM prefs WHERE pk=1000")[0]["val2"], platform::Value("mine"));

    // A newer release's file, or one older than any supported version: not
    // opened at all (nothing can write to it), and that is logged.
    for (int version : {35, 12}) {
        PlinkoraDB::resetSharedDB();
        runSQL(databasePath(), "UPDATE prefs SET val1=" + std::to_string(version) + " WHERE pk=1000");
        platform::Console::startCapture();
        // sharedDB() still returns an object for a refused file, so callers have to ask isOpen().
        EXPECT_FALSE(PlinkoraDB::sharedDB().isOpen());
        platform::Console::stopCapture();
        // Searching for the number as well keeps the message about 35 from passing for the one
        // about 12.
        EXPECT_NE(errorLogText().find("schema version " + std::to_string(version)), std::string::npos);
    }
}

TEST_F(SchemaUpgradeTest, MissingTemplateAndFailedOpenAreLogged) {
    // No template in the bundle: logged; no database (not an empty one) is made or opened.
    platform::Paths::setBundle((root() / "empty-bundle").string());
    platform::Console::startCapture();
    PlinkoraDB& db = PlinkoraDB::sharedDB();
    EXPECT_FALSE(db.isOpen());
    EXPECT_TRUE(db.tables().empty());
    EXPECT_FALSE(std::filesystem::exists(databasePath()));
    EXPECT_NE(errorLogText().find("template"), std::string::npos) << errorLogText();

    // A database path that cannot be opened: logged, and every statement fails cleanly.
    PlinkoraDB::resetSharedDB();
    // A directory at the database path means that something exists there, but nothing that SQLite
    // could open as a file.
    std::filesystem::create_directories(databasePath());
    PlinkoraDB& broken = PlinkoraDB::sharedDB();
    platform::Console::stopCapture();
    EXPECT_FALSE(broken.isOpen());
    EXPECT_NE(errorLogText().find("cannot be read: it is not a regular file"), std::string::npos) << errorLogText();
    // On a database that is not open, a query gives no rows and an integer preference reads as -1.
    EXPECT_TRUE(broken.findBySQL("SELECT 1").empty());
    EXPECT_EQ(broken.getPreferenceInt(1000), -1);
}

// The statements run on the shared database's connection while `work` runs, as prepared.
std::vector<std::string> statementsRunBy(const std::function<void()>& work) {
    std::vector<std::string> statements;
    // Fetching the database before the trace is set keeps the statements of a first open out of
    // the list.
    sqlite3* db = PlinkoraDB::sharedDB().sqliteDB();
    sqlite3_trace_v2(
        db, SQLITE_TRACE_STMT,
        [](unsigned, void* context, void* statement, void*) {
            // sqlite3_sql gives the text with its placeholders and not the bound values, so it can
            // be put behind EXPLAIN QUERY PLAN later.
            static_cast<std::vector<std::string>*>(context)->push_back(sqlite3_sql(static_cast<sqlite3_stmt*>(statement)));
            return 0;
        },
        &statements);
    work();
    // The trace holds a pointer to the local vector, so it has to be switched off before the
    // function returns.
    sqlite3_trace_v2(db, 0, nullptr, nullptr);
    return statements;
}

// A file of the current version made before the look-up indexes existed gets
// them when it opens, and stays at its version with its version row as it
// was; the finders by service id (and of queued deletions) then read through
// an index instead of scanning the table.
TEST_F(SchemaUpgradeTest, AVersion31FileWithoutTheLookupIndexesGetsThemAtOpen) {
    const std::set<std::string> lookupIndexes{"tasks_pzid_index",     "folders_pzid_index",  "contexts_pzid_index",
                                              "goals_pzid_index",     "locations_pzid_index", "notebook_pzid_index",
                                              "queuedDeletes_type_pk_index"};
    // Reads the file over a read-only connection of its own. It therefore sees what is really
    // stored, and looking does not set off the open that adds the indexes.
    auto indexesInFile = [this] {
        std::set<std::string> names;
        sqlite3* db = nullptr;
        sqlite3_open_v2(databasePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        // Indexes that SQLite makes itself for UNIQUE or PRIMARY KEY have no SQL text, so this
        // condition leaves them out.
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL", -1, &statement,
                           nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW)
            names.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return names;
    };
    // The template is put in place without opening it through PlinkoraDB, so the indexes found
    // next were already in it.
    installTemplate();
    EXPECT_EQ(indexesInFile(), lookupIndexes);   // new files have them from the template
    std::string dropAll;
    for (const auto& name : lookupIndexes) dropAll += "DROP INDEX " + name + ";";
    // Besides dropping the indexes, this marks the version row with 'mine' and adds one row each
    // for the task, folder and queued-delete finders to find.
    runSQL(databasePath(), dropAll +
                               "UPDATE prefs SET val2='mine' WHERE pk=1000;"
                               "INSERT INTO tasks (pzid, title) VALUES (7, 'kept');"
                               "INSERT INTO folders (pzid, name) VALUES (3, 'Work');"
                               "INSERT INTO queuedDeletes (type, pk) VALUES (0, 4)");
    ASSERT_TRUE(indexesInFile().empty());

    platform::Console::startCapture();
    PlinkoraDB& db = PlinkoraDB::sharedDB();
    EXPECT_TRUE(platform::Console::stopCapture().empty());
    EXPECT_EQ(indexesInFile(), lookupIndexes);
    EXPECT_EQ(db.getPreferenceInt(1000), 31);
    EXPECT_EQ(db.findBySQL("SELECT val2 FROM prefs WHERE pk=1000")[0]["val2"], platform::Value("mine"));

    std::shared_ptr<Task> task;
    std::shared_ptr<Folder> folder;
    std::shared_ptr<QueuedDelete> queued;
    // The results go to variables outside the lambda and are checked after the trace has ended, so
    // only the finders' own statements are recorded.
    const auto statements = statementsRunBy([&] {
        task = Task::findTaskWithPZID(7);
        folder = Folder::findObjectWithPZID(3);
        // The key comes first here and the type second: 4 and 0 match the row inserted above with
        // type 0 and pk 4.
        queued = QueuedDelete::findQueuedDeleteForPrimaryKey(4, 0);
        // The result is ignored; this call is here for its statement, whose plan is checked below.
        Notebook::findNotebookWithPzid(5);
    });
    ASSERT_NE(task, nullptr);
    EXPECT_EQ(task->title(), "kept");
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->name(), "Work");
    EXPECT_NE(queued, nullptr);
    // One statement for each of the four finders. A finder that ran a second query would break
    // this count.
    ASSERT_EQ(statements.size(), 4u);
    for (const std::string& sql : statements) {
        std::string plan;
        for (const auto& row : db.findBySQL("EXPLAIN QUERY PLAN " + sql)) plan += row["detail"].string() + "\n";
        // Both checks are needed, because a plan can also read "SCAN ... USING INDEX", which walks
        // the whole index. A look-up by key reads "SEARCH ... USING INDEX".
        EXPECT_NE(plan.find("INDEX"), std::string::npos) << sql << ": " << plan;
        EXPECT_EQ(plan.find("SCAN"), std::string::npos) << sql << ": " << plan;
    }

    // Opened again: nothing more to make, nothing reported.
    PlinkoraDB::resetSharedDB();
    // The log is compared with its earlier text, so entries already in it do not matter.
    const std::string errorsBefore = errorLogText();
    PlinkoraDB::sharedDB();
    EXPECT_EQ(indexesInFile(), lookupIndexes);
    EXPECT_EQ(errorLogText(), errorsBefore);
}

TEST_F(SchemaUpgradeTest, TheTemplateIsCopiedWhenTheFileIsMissing) {
    // The copy is made only for a missing file, so one left at the path would make the test
    // meaningless.
    ASSERT_FALSE(std::filesystem::exists(databasePath()));
    PlinkoraDB& db = PlinkoraDB::sharedDB();
    EXPECT_EQ(db.dbPath(), databasePath());
    EXPECT_TRUE(std::filesystem::exists(databasePath()));
    // These are the nine tables that templateSchema lists by name. A table added to the template
    // changes this count and belongs in the name lists above.
    EXPECT_EQ(db.tables().size(), 9u);
    // Compares addresses: both accessors must give the same object, not two databases open on one
    // file.
    EXPECT_EQ(&DBDatabase::sharedDB(), &db);
}

}  // namespace
