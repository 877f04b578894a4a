// The shared database on a real file: the template, schema discovery, the
// table registry, findBySQL rows, statements and binding.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <optional>
#include <set>
#include <thread>

#include "StoreFixture.hpp"
#include "platform/Console.hpp"
#include "Widget.hpp"
#include "store/PZErrors.hpp"
#include "store/Pref.hpp"

namespace {

using DatabaseTest = StoreFixture;

std::set<std::string> asSet(const std::vector<std::string>& names) { return {names.begin(), names.end()}; }

TEST_F(DatabaseTest, TemplateHoldsEveryTableAndColumnAtVersion31) {
    PlinkoraDB& db = PlinkoraDB::sharedDB();
    ASSERT_TRUE(db.isOpen());
    EXPECT_EQ(db.getPreferenceInt(1000), 31);
    const std::pair<const char*, std::set<std::string>> expected[] = {
        {"tasks", {"pk", "pzid", "dirty", "assignedUserID", "title", "duration", "tag", "priority", "folder", "date_added",
                   "duedate", "completed", "modified", "repeat", "repeatA", "note", "datesig", "timer", "timeron",
                   "context", "goal", "duetime", "starttime", "parentid", "children", "contact", "starred", "status",
                   "startdate", "reminder", "location", "morder", "shared", "calendar_identifier", "via", "has_file",
                   "added_by"}},
        {"folders", {"pk", "name", "pzid", "dirty", "ord", "private", "archived", "parent", "children", "calendar_identifier"}},
        {"contexts", {"pk", "name", "pzid", "dirty", "def"}},
        {"goals", {"pk", "name", "pzid", "dirty", "level", "archived"}},
        {"locations", {"pk", "name", "lat", "lon", "description", "type", "flags", "pzid", "dirty", "inside",
                       "entered_at", "exited_at", "geocode"}},
        {"notebook", {"pk", "pzid", "name", "folder", "dateadd", "datemod", "note", "isprivate", "dirty"}},
        {"queuedDeletes", {"id", "type", "pk"}},
        {"savedSearches", {"pk", "pzid", "title", "search", "modified"}},
        {"prefs", {"pk", "val1", "val2"}},
    };
    for (const auto& [table, columns] : expected) {
        EXPECT_EQ(asSet(columnsOf(table)), columns) << table;
        EXPECT_NE(columnsOf(table).front(), "") << table;
    }
    EXPECT_EQ(columnsOf("queuedDeletes").front(), "id");
    EXPECT_EQ(columnsOf("tasks").front(), "pk");
}

TEST_F(DatabaseTest, DiscoveryRegistersTablesByNameAndClass) {
    installTemplate(std::string(kWidgetsTable) + "; CREATE TABLE schema_info (version INTEGER);");
    PlinkoraDB& db = PlinkoraDB::sharedDB();

    EXPECT_EQ(db.tableWithName("schema_info"), nullptr);
    EXPECT_EQ(db.tableWithName("sqlite_sequence"), nullptr);
    EXPECT_NE(db.tableForClassName("Task"), nullptr);
    EXPECT_EQ(db.tableForClassName("Task")->name(), "tasks");
    EXPECT_EQ(db.tableForClassName("SavedSearch")->name(), "savedSearches");
    EXPECT_EQ(db.tableForClass(Widget::recordClass())->name(), "widgets");

    // The queued deletions are named queued_deletes; their class stays QueuedDelete.
    EXPECT_EQ(db.tableWithName("queuedDeletes"), nullptr);
    ASSERT_NE(db.tableWithName("queued_deletes"), nullptr);
    EXPECT_EQ(db.tableForClassName("QueuedDelete"), db.tableWithName("queued_deletes"));
    EXPECT_EQ(db.tableWithName("queued_deletes")->primaryKeyColumnName(), "id");

    // The singular is tried second.
    EXPECT_EQ(db.tableWithName("notebooks"), db.tableWithName("notebook"));
    EXPECT_EQ(db.tableWithName("task"), nullptr);

    // Accessor adjustments and the prefs table's cache.
    EXPECT_EQ(db.tableWithName("locations")->getColumnAttributeForName("description")->accessorName(), "comment");
    EXPECT_EQ(db.tableWithName("locations")->getColumnAttributeForName("entered_at")->accessorName(), "enteredAt");
    EXPECT_FALSE(db.tableWithName("prefs")->tableIsCacheable());
    EXPECT_TRUE(db.tableWithName("tasks")->tableIsCacheable());

    DBTable* widgets = db.tableWithName("widgets");
    EXPECT_EQ(widgets->columnListString(), "pk,name,note,priority,rating,starred,duedate,startdate,owner_id,code");
    EXPECT_EQ(widgets->columnsArray().front()->name(), "name");
    EXPECT_EQ(widgets->getColumnAttributeForName("rating")->typeIndex(), DBColumn::kFloat);
    EXPECT_EQ(widgets->getColumnAttributeForName("starred")->typeIndex(), DBColumn::kBoolean);
    EXPECT_EQ(widgets->getColumnAttributeForName("owner_id")->accessorName(), "ownerID");
}

TEST_F(DatabaseTest, FindBySQLGivesTextRowsWithoutNullColumns) {
    PlinkoraDB& db = PlinkoraDB::sharedDB();
    db.executeSQL("INSERT INTO tasks (title, note, priority) VALUES ('one', NULL, 2)");
    EXPECT_EQ(db.sqlResultCode(), SQLITE_DONE);
    db.executeSQL("INSERT INTO tasks (title, note, priority) VALUES ('two', 'n', -1)");

    platform::Array rows = db.findBySQL("SELECT title, note, priority, 0.5 AS half FROM tasks ORDER BY pk");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_FALSE(rows[0].contains("note"));
    EXPECT_EQ(rows[0]["priority"], platform::Value("2"));
    EXPECT_EQ(rows[0]["half"], platform::Value("0.5"));
    EXPECT_EQ(rows[1]["note"], platform::Value("n"));
    EXPECT_EQ(rows[1]["priority"], platform::Value("-1"));

    platform::Array count = db.findBySQL("SELECT count(pk) AS n FROM tasks");
    ASSERT_EQ(count.size(), 1u);
    EXPECT_EQ(count[0]["n"], platform::Value("2"));

    platform::Console::startCapture();
    EXPECT_TRUE(db.findBySQL("SELEC title FROM tasks").empty());
    std::vector<std::string> console = platform::Console::stopCapture();
    ASSERT_EQ(console.size(), 3u);   // the preparing operation and its two callers
    EXPECT_NE(console[0].find("prepareStatement"), std::string::npos) << console[0];
    EXPECT_NE(console[1].find("findBySQL"), std::string::npos) << console[1];
    EXPECT_TRUE(db.findBySQL("").empty());

    // A statement that cannot be prepared leaves the last result code as it was.
    db.executeSQL("not sql");
    EXPECT_EQ(db.sqlResultCode(), SQLITE_DONE);
}

// The index a statement reads its rows along for its ORDER BY, from its
// plan; none where the rows are sorted, the table read itself, or tables
// joined; the plan asked again after the index is dropped.
TEST_F(DatabaseTest, OrderIndexIsTheOneAStatementReadsItsOrderAlong) {
    PlinkoraDB& db = PlinkoraDB::sharedDB();
    db.executeSQL("CREATE INDEX priority_title ON tasks(priority DESC, title)");
    const std::string along = "SELECT pk, note FROM tasks WHERE completed=0 ORDER BY priority DESC, title";
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"SELECT pk FROM tasks ORDER BY priority DESC, title", "priority_title"},
        {along, "priority_title"},
        {"SELECT pk FROM tasks ORDER BY priority DESC, title, note", std::nullopt},
        {"SELECT pk FROM tasks ORDER BY note", std::nullopt},
        {"SELECT pk, note FROM tasks", std::nullopt},
        {"SELECT tasks.pk, folders.name FROM tasks LEFT JOIN folders ON folders.pk=tasks.folder ORDER BY priority DESC, tasks.title",
         std::nullopt},
    };
    for (const auto& [sql, index] : cases) EXPECT_EQ(db.orderIndexOf(sql), index) << sql;
    EXPECT_EQ(db.orderIndexOf(along), "priority_title");   // again, from the kept statement
    db.executeSQL("DROP INDEX priority_title");
    EXPECT_EQ(db.orderIndexOf(along), std::nullopt);
    EXPECT_EQ(db.orderIndexOf(""), std::nullopt);
}

// A plan asked of a text that does not prepare (an order by a column that
// only a fuller select names) answers none quietly: nothing on the console,
// and a failure watch around it hears nothing, so it still tells the
// failure of a statement run after it; a statement that does not prepare is
// still reported.
TEST_F(DatabaseTest, APlanThatCannotBeAskedFailsQuietly) {
    PlinkoraDB& db = PlinkoraDB::sharedDB();
    const std::string aliasOnly = "SELECT tasks.pk FROM tasks ORDER BY group1SortValue DESC, title";
    platform::Console::startCapture();
    {
        DBDatabase::FailureWatch watch;
        for (const std::string& sql : {aliasOnly, aliasOnly, std::string("SELEC pk FROM tasks")})
            EXPECT_EQ(db.orderIndexOf(sql), std::nullopt) << sql;
        EXPECT_FALSE(watch.error()) << watch.error().localizedDescription();

        // A statement that fails after the plans: the watch hears its failure.
        platform::Error slot;
        EXPECT_FALSE(db.prepareStatement("SELECT pk FROM tasks ORDER BY missing", &slot));
        ASSERT_TRUE(slot);
        EXPECT_NE(slot.localizedDescription().find("missing"), std::string::npos) << slot.localizedDescription();
        EXPECT_EQ(watch.error().localizedDescription(), slot.localizedDescription());
        EXPECT_EQ(db.orderIndexOf(aliasOnly), std::nullopt);
        EXPECT_EQ(watch.error().localizedDescription(), slot.localizedDescription());
    }
    const std::vector<std::string> console = platform::Console::stopCapture();
    ASSERT_EQ(console.size(), 3u) << "only the statement's failure is written";
    EXPECT_NE(console[0].find("prepareStatement"), std::string::npos) << console[0];
}

// The first record of a condition is found without stepping past it; the
// whole find steps every row.
TEST_F(DatabaseTest, FindFirstStopsAtTheFirstRow) {
    installTemplate(std::string(kWidgetsTable) +
                    "; INSERT INTO widgets (name) VALUES ('a'), ('b'), ('c'), ('d'), ('e')");
    PlinkoraDB& db = PlinkoraDB::sharedDB();
    int visits = 0;
    sqlite3_create_function(
        db.sqliteDB(), "visited", 1, SQLITE_UTF8, &visits,
        [](sqlite3_context* context, int, sqlite3_value** arguments) {
            ++*static_cast<int*>(sqlite3_user_data(context));
            sqlite3_result_value(context, arguments[0]);
        },
        nullptr, nullptr);
    DBTable* widgets = db.tableWithName("widgets");

    auto first = widgets->findFirst("visited(pk)>0", "", true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->rowid(), 1u);
    EXPECT_EQ(visits, 1);

    // Parameters are bound in order; a text is never part of the statement.
    auto named = widgets->findFirst("name=? AND visited(pk)>?", "", true, {platform::Value("c' OR 1=1 --"), platform::Value(0)});
    EXPECT_EQ(named, nullptr);
    named = widgets->findFirst("name=? AND visited(pk)>?", "", true, {platform::Value("d"), platform::Value(0)});
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->rowid(), 4u);

    visits = 0;
    auto all = widgets->find("visited(pk)>0", "", true);
    ASSERT_TRUE(all.has_value());
    EXPECT_EQ(all->size(), 5u);
    EXPECT_EQ(visits, 5);
}

// A statement is prepared once per connection and then taken from the cache,
// with the database lock held while it is out; it goes back reset (a
// statement left after its first row holds no read open on the file) and
// with its bindings cleared. A text in use further up the stack gets a
// statement of its own; the cache is bounded, and a schema change empties
// it, so that no kept statement outlives its table.
TEST_F(DatabaseTest, StatementsArePreparedOncePerConnectionAndReused) {
    installTemplate(std::string(kWidgetsTable) + "; INSERT INTO widgets (name) VALUES ('a'), ('b'), ('c')");
    PlinkoraDB& db = PlinkoraDB::sharedDB();
    const std::string sql = "SELECT pk FROM widgets WHERE name>? ORDER BY pk";
    // Whether another thread finds the database lock taken.
    auto lockedElsewhere = [&db] {
        bool locked = true;
        std::thread([&] {
            locked = !db.lock().try_lock();
            if (!locked) db.lock().unlock();
        }).join();
        return locked;
    };
    sqlite3_stmt* first = nullptr;
    {
        DBDatabase::Statement statement = db.prepareStatement(sql);
        ASSERT_TRUE(statement);
        first = statement.get();
        sqlite3_bind_text(first, 1, "a", -1, SQLITE_STATIC);
        ASSERT_EQ(sqlite3_step(first), SQLITE_ROW);   // left after its first row

        EXPECT_TRUE(lockedElsewhere());

        DBDatabase::Statement nested = db.prepareStatement(sql);
        ASSERT_TRUE(nested);
        EXPECT_NE(nested.get(), first);
    }
    EXPECT_FALSE(lockedElsewhere());
    EXPECT_FALSE(sqlite3_stmt_busy(first));
    char* expanded = sqlite3_expanded_sql(first);
    EXPECT_NE(std::string(expanded ? expanded : "").find("name>NULL"), std::string::npos);
    sqlite3_free(expanded);
    {
        DBDatabase::Statement again = db.prepareStatement(sql);
        EXPECT_EQ(again.get(), first);
    }
    // Another connection can write: nothing of ours holds the file.
    EXPECT_NE(db.tableWithName("widgets")->findFirst("pk>0", "", true), nullptr);
    runSQL(databasePath(), "INSERT INTO widgets (name) VALUES ('d')");
    EXPECT_EQ(db.tableWithName("widgets")->countWithConditions(""), 4u);

    for (int i = 0; i < 300; ++i) db.findBySQL("SELECT " + std::to_string(i) + " AS n");
    EXPECT_LE(db.cachedStatementCount(), DBDatabase::kStatementCacheSize);

    // After a schema change no kept statement names the old table.
    db.executeSQL("DROP TABLE widgets");
    EXPECT_EQ(db.cachedStatementCount(), 0u);
    platform::Console::startCapture();
    EXPECT_FALSE(db.tableWithName("widgets")->find("pk>0", "", true).has_value());
    platform::Console::stopCapture();
}

TEST_F(DatabaseTest, PreparationFailureFillsTheErrorSlot) {
    PlinkoraDB& db = PlinkoraDB::sharedDB();
    sqlite3_stmt* statement = nullptr;
    platform::Error error;
    platform::Console::startCapture();
    EXPECT_FALSE(DBDatabase::prepareStatement(db.sqliteDB(), &statement, "SELECT x FROM nowhere", &error));
    platform::Console::stopCapture();
    EXPECT_EQ(error.domain(), PZPlinkoraErrorDomain);
    EXPECT_EQ(error.code(), 8);
    EXPECT_EQ(error.localizedDescription(), "no such table: nowhere");
    EXPECT_EQ(statement, nullptr);
}

TEST_F(DatabaseTest, ColumnsBindOnlyValuesOfTheirType) {
    PlinkoraDB& db = PlinkoraDB::sharedDB();
    db.executeSQL("CREATE TABLE bound (i INTEGER, t TEXT, r REAL, b BOOLEAN, d DATE, x BLOB)");
    sqlite3_stmt* statement = nullptr;
    ASSERT_TRUE(DBDatabase::prepareStatement(db.sqliteDB(), &statement, "INSERT INTO bound VALUES (?,?,?,?,?,?)"));
    DBColumn("i", "INTEGER").bind(statement, 1, platform::Value("12"));           // a text: nothing bound
    DBColumn("t", "TEXT").bind(statement, 2, platform::Value(5));                 // a number: nothing bound
    DBColumn("r", "REAL").bind(statement, 3, platform::Value(2));
    DBColumn("b", "BOOLEAN").bind(statement, 4, platform::Value(7));
    DBColumn("d", "DATE").bind(statement, 5, platform::Value(platform::Date{86400}));
    DBColumn("x", "BLOB").bind(statement, 6, platform::Value(platform::Data{{1, 2}}));
    EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
    sqlite3_finalize(statement);
    platform::Array rows = db.findBySQL("SELECT i, t, r, b, d, hex(x) AS x FROM bound");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_FALSE(rows[0].contains("i"));
    EXPECT_FALSE(rows[0].contains("t"));
    EXPECT_EQ(rows[0]["r"], platform::Value("2.0"));
    EXPECT_EQ(rows[0]["b"], platform::Value("1"));
    EXPECT_EQ(rows[0]["d"], platform::Value("1970-01-02 00:00:00 +0000"));
    EXPECT_EQ(rows[0]["x"], platform::Value("0102"));

    // Dates bind to integer columns as whole seconds.
    ASSERT_TRUE(DBDatabase::prepareStatement(db.sqliteDB(), &statement, "SELECT ?"));
    DBColumn("n", "INTEGER").bind(statement, 1, platform::Value(platform::Date{1234.9}));
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 1234);
    sqlite3_finalize(statement);
}

TEST_F(DatabaseTest, PrefsTableKeepsIntegersAndTexts) {
    PlinkoraDB& db = PlinkoraDB::sharedDB();
    EXPECT_EQ(db.getPreferenceInt(5), -1);
    db.setPreference(5, 42, "it's");
    EXPECT_EQ(db.getPreferenceInt(5), 42);
    db.setPreference(5, 43, "again");
    EXPECT_EQ(db.getPreferenceInt(5), 43);

    // Pref records are not cached, and their accessors mark nothing.
    auto prefs = Pref::findAll();
    ASSERT_EQ(prefs.size(), 2u);
    // A non-hydrated find on the uncached table reads whole rows.
    auto found = db.tableWithName("prefs")->find("pk=5");
    ASSERT_TRUE(found);
    ASSERT_EQ(found->size(), 1u);
    EXPECT_EQ(std::static_pointer_cast<Pref>(found->front())->val1(), 43);
    EXPECT_TRUE(db.tableWithName("prefs")->cacheIsEmpty());
    auto version = Pref::findObjectWithID(1000);
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->val1(), 31);
    EXPECT_EQ(version->val2(), std::optional<std::string>("test"));
    version->setVal1(7);
    EXPECT_FALSE(version->needsSaving());

    // A purge removes the version row too; the next start stamps 31 again.
    Pref::destroyAll();
    EXPECT_EQ(Pref::count(), 0u);
    PlinkoraDB::resetSharedDB();
    EXPECT_EQ(PlinkoraDB::sharedDB().getPreferenceInt(1000), 31);
}

// The workers that read a database (stopped by its close handlers) are
// stopped before any part of it goes: a worker's last read, made as the
// handler stops it, finds the whole database.
TEST_F(DatabaseTest, ClosingStopsItsWorkersWhileTheDatabaseIsWhole) {
    DBDatabase* closing = &PlinkoraDB::sharedDB();
    bool whole = false;
    std::size_t rows = 0;
    DBDatabase::setCloseHandler("tests.lastRead", [&] {
        whole = dynamic_cast<PlinkoraDB*>(closing) != nullptr;
        rows = closing->findBySQL("SELECT pk FROM prefs").size();
    });
    PlinkoraDB::resetSharedDB();
    DBDatabase::setCloseHandler("tests.lastRead", nullptr);
    EXPECT_TRUE(whole);
    EXPECT_GT(rows, 0u);
}

}  // namespace

TEST_F(DatabaseTest, RowWritesAreCountedAndTheLastOnesKept) {
    PlinkoraDB& db = PlinkoraDB::sharedDB();
    const std::uint64_t start = db.rowWriteCount();
    ASSERT_TRUE(db.rowWritesSince(start));
    EXPECT_TRUE(db.rowWritesSince(start)->empty());

    db.executeSQL("INSERT INTO folders (pk, name) VALUES (7, 'Work')");
    db.executeSQL("UPDATE folders SET name='Office' WHERE pk=7");
    db.executeSQL("INSERT INTO tasks (pk, title) VALUES (40, 'a')");
    db.executeSQL("DELETE FROM tasks WHERE pk=40");
    db.executeSQL("SELECT * FROM tasks");   // reads write nothing
    auto writes = db.rowWritesSince(start);
    ASSERT_TRUE(writes);
    ASSERT_EQ(writes->size(), 4u);
    EXPECT_EQ((*writes)[0].table, "folders");
    EXPECT_EQ((*writes)[0].rowid, 7);
    EXPECT_EQ((*writes)[2].table, "tasks");
    EXPECT_EQ((*writes)[3].rowid, 40);
    EXPECT_EQ(db.rowWriteCount(), start + 4);
    EXPECT_EQ(db.rowWritesSince(start + 3)->size(), 1u);
    EXPECT_FALSE(db.rowWritesSince(start + 5));   // not written yet

    // Only the last ones are kept: an older count can no longer be answered.
    for (std::size_t i = 0; i < DBDatabase::kRowWritesKept; ++i)
        db.executeSQL("UPDATE folders SET ord=" + std::to_string(i) + " WHERE pk=7");
    EXPECT_FALSE(db.rowWritesSince(start));
    EXPECT_EQ(db.rowWritesSince(start + 4)->size(), DBDatabase::kRowWritesKept);
}
