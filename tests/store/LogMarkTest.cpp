// The file's mark in the write-ahead log: every commit that starts a log
// carries the mark of the file it was written for, whichever write it is
// (a record's save, a group's deletion clearing its references, an index,
// an upgrade at launch, free SQL, a statement stepped outside the record
// layer), so that a checkpoint stopped before it copied the header page
// leaves a log that is still the file's own, and a log beside an older copy
// of the file is still told from the file's.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "DatabaseFileFixture.hpp"
#include "TaskFixture.hpp"
#include "platform/Thread.hpp"
#include "store/Context.hpp"
#include "store/DBTransaction.hpp"
#include "store/DatabaseFileCheck.hpp"
#include "store/Folder.hpp"
#include "store/Goal.hpp"
#include "store/Location.hpp"
#include "store/Pref.hpp"
#include "store/Task.hpp"

namespace {

std::uint32_t bigEndian(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
           static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// The first transaction of the log at `logPath` (the frames of its current
// salts up to the first that ends a transaction): nullopt when it holds no
// whole one; else the mark its copy of the header page carries (0: it holds
// no copy of the header page).
std::optional<std::uint32_t> markOfFirstCommit(const std::string& logPath) {
    const std::vector<std::uint8_t> log = bytesOf(logPath);
    if (log.size() < 32) return std::nullopt;
    const std::size_t pageSize = bigEndian(log.data() + 8);
    std::uint32_t mark = 0;
    for (std::size_t at = 32; at + 24 + pageSize <= log.size(); at += 24 + pageSize) {
        const unsigned char* frame = log.data() + at;
        if (std::memcmp(frame + 8, log.data() + 16, 8) != 0) break;   // a frame of an earlier log
        if (bigEndian(frame) == 1) mark = bigEndian(frame + 24 + 60);
        if (bigEndian(frame + 4) != 0) return mark;
    }
    return std::nullopt;
}

// The marks of the copies of the header page in the log at `logPath`
// (frames of its current salts), in the order they were written.
std::vector<std::uint32_t> marksInLog(const std::string& logPath) {
    const std::vector<std::uint8_t> log = bytesOf(logPath);
    std::vector<std::uint32_t> marks;
    if (log.size() < 32) return marks;
    const std::size_t pageSize = bigEndian(log.data() + 8);
    for (std::size_t at = 32; at + 24 + pageSize <= log.size(); at += 24 + pageSize) {
        const unsigned char* frame = log.data() + at;
        if (std::memcmp(frame + 8, log.data() + 16, 8) != 0) break;
        if (bigEndian(frame) == 1) marks.push_back(bigEndian(frame + 24 + 60));
    }
    return marks;
}

// The mark in the header of the file itself (as the disk holds it).
std::uint32_t markOfFile(const std::string& path) {
    const std::vector<std::uint8_t> file = bytesOf(path);
    return file.size() >= 100 ? bigEndian(file.data() + 60) : 0;
}

class LogMarkTest : public DatabaseFileFixture {
protected:
    void TearDown() override {
        // Workers a task's save started (tag rebuilds) end before the database closes.
        platform::WorkerThread::cancelAndJoinAll();
        forgetTaskServices();
        DatabaseFileFixture::TearDown();
    }

    // The rows of the template every case starts from: a group of each kind
    // named "Errands", three tasks filed under all four, a page in the
    // folder, a completed task and an open one.
    static constexpr const char* kErrands =
        "INSERT INTO folders (pk, name) VALUES (7, 'Errands');"
        "INSERT INTO contexts (pk, name) VALUES (7, 'Errands');"
        "INSERT INTO goals (pk, name) VALUES (7, 'Errands');"
        "INSERT INTO locations (pk, name) VALUES (7, 'Errands');"
        "INSERT INTO tasks (title, folder, context, goal, location) VALUES ('Errand 1', 7, 7, 7, 7), "
        "('Errand 2', 7, 7, 7, 7), ('Errand 3', 7, 7, 7, 7);"
        "INSERT INTO tasks (title, completed) VALUES ('done long ago', 1000);"
        "INSERT INTO tasks (title) VALUES ('open');"
        "INSERT INTO notebook (name, folder) VALUES ('page', 7)";

    // The template with those rows, marked by a first save and closed: a
    // data folder after a clean quit.
    void installErrands() {
        installTemplate(kErrands);
        start();
        PlinkoraDB::sharedDB().executeSQL("INSERT INTO tasks (title) VALUES ('marked')");
        PlinkoraDB::resetSharedDB();
        ASSERT_FALSE(std::filesystem::exists(databasePath() + "-wal"));
        ASSERT_NE(markOfFile(databasePath()), 0u);
    }

    // Runs `session` (what the application does, in a process of its own)
    // with another process holding a read of the file open since before it
    // (`readerSinceBefore`) or since its end; then the application goes to
    // the background, its checkpoint giving up on the reader at once rather
    // than after the usual wait, and is killed there, the file's mark as it
    // was (the checkpoint did not reach the header page).
    void killedInAHeldUpCheckpoint(bool readerSinceBefore, const std::function<void(PlinkoraDB&)>& session) {
        const std::uint32_t markBefore = markOfFile(databasePath());
        Child application([&](int says) {
            PlinkoraDB& db = PlinkoraDB::sharedDB();
            sqlite3* reader = nullptr;
            sqlite3_open_v2(databasePath().c_str(), &reader, SQLITE_OPEN_READONLY, nullptr);
            auto holdARead = [&] { sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM tasks", nullptr, nullptr, nullptr); };
            if (readerSinceBefore) holdARead();
            session(db);
            if (!readerSinceBefore) holdARead();
            sqlite3_busy_timeout(db.sqliteDB(), 1);
            db.checkpointLog();   // to the background
            (void)!::write(says, "left\n", 5);
            ::pause();
        });
        std::string said;
        ASSERT_TRUE(application.hearLines(said, 1));
        ASSERT_TRUE(WIFSIGNALED(application.end(SIGKILL)));
        ASSERT_EQ(markOfFile(databasePath()), markBefore) << "the checkpoint did not reach the header page";
    }

    // A count read through the shared database.
    static std::int64_t count(const std::string& sql) {
        auto rows = PlinkoraDB::sharedDB().findBySQL(sql);
        return rows.empty() ? -1 : rows[0]["n"].integerValue();
    }

    // The group named "Errands" of the kind named by its table.
    static std::shared_ptr<Group> errands(const std::string& table) {
        if (table == "folders") return Folder::findGroupWithName("Errands");
        if (table == "contexts") return Context::findGroupWithName("Errands");
        if (table == "goals") return Goal::findGroupWithName("Errands");
        return Location::findGroupWithName("Errands");
    }
    // The tasks' column that files a task under a group of that kind.
    static std::string taskColumn(const std::string& table) {
        if (table == "folders") return "folder";
        if (table == "contexts") return "context";
        if (table == "goals") return "goal";
        return "location";
    }
};

constexpr const char* kGroupTables[] = {"folders", "contexts", "goals", "locations"};

TEST_F(LogMarkTest, AGroupsDeletionThatStartsTheLogSurvivesAKillAfterACheckpointStoppedBeforeTheHeaderPage) {
    // The session's first change deletes a group (its tasks' references
    // cleared first), then a task is renamed, and the application goes to
    // the background while another process holds a read open: the
    // checkpoint writes a new mark into the log and copies no further than
    // the reader lets it, never the page that carries the new mark. The
    // application is killed. The next start plays the log as the file's own.
    for (const char* table : kGroupTables) {
        for (const bool readerSinceBefore : {true, false}) {
            SCOPED_TRACE(std::string(table) + (readerSinceBefore ? ", the reader open since before the deletion"
                                                                 : ", the reader open since the rename"));
            PlinkoraDB::resetSharedDB();
            removeDatabaseFiles();
            installErrands();
            ASSERT_NO_FATAL_FAILURE(killedInAHeldUpCheckpoint(readerSinceBefore, [&](PlinkoraDB& db) {
                errands(table)->destroyAndQueueForRemoteDelete();
                db.executeSQL("UPDATE tasks SET title='Errand 1, renamed' WHERE title='Errand 1'");
            }));

            EXPECT_EQ(start(), "") << "the log is the file's own";
            EXPECT_FALSE(std::filesystem::exists(databasePath() + "-wal.foreign"));
            EXPECT_EQ(count(std::string("SELECT count(*) AS n FROM ") + table + " WHERE name='Errands'"), 0);
            EXPECT_EQ(count("SELECT count(*) AS n FROM tasks WHERE " + taskColumn(table) + "=7"), 0);
            EXPECT_EQ(count("SELECT count(*) AS n FROM tasks WHERE title='Errand 1, renamed'"), 1);
            EXPECT_EQ(integrity(), "ok");
        }
    }
}

TEST_F(LogMarkTest, ALogStartedByAGroupsDeletionIsSetAsideBesideAnOlderCopyOfTheFile) {
    // A backup taken, the application used and quit (the file marked anew),
    // then a session whose first change deletes a group is killed, and the
    // backup is restored beside its log: the log is not the copy's.
    for (const char* table : kGroupTables) {
        SCOPED_TRACE(table);
        PlinkoraDB::resetSharedDB();
        removeDatabaseFiles();
        installErrands();
        const std::string backup = (root() / "backup.sql").string();
        std::filesystem::copy_file(databasePath(), backup, std::filesystem::copy_options::overwrite_existing);
        start();
        PlinkoraDB::sharedDB().executeSQL("INSERT INTO tasks (title) VALUES ('after the backup')");
        PlinkoraDB::resetSharedDB();
        ASSERT_NE(markOfFile(databasePath()), markOfFile(backup));

        Child session([&](int says) {
            errands(table)->destroyAndQueueForRemoteDelete();
            (void)!::write(says, "deleted\n", 8);
            ::pause();
        });
        std::string said;
        ASSERT_TRUE(session.hearLines(said, 1));
        ASSERT_TRUE(WIFSIGNALED(session.end(SIGKILL)));
        std::filesystem::copy_file(backup, databasePath(), std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove(databasePath() + "-shm");
        const auto log = bytesOf(databasePath() + "-wal");
        ASSERT_GT(log.size(), 32u);

        const std::string console = start();
        const std::string aside = databasePath() + "-wal.foreign";
        EXPECT_NE(console.find("was not written for this file"), std::string::npos) << console;
        EXPECT_EQ(bytesOf(aside), log) << "kept aside as found";
        // The copy as it was backed up: the group and its tasks as they were.
        EXPECT_EQ(count(std::string("SELECT count(*) AS n FROM ") + table + " WHERE name='Errands'"), 1);
        EXPECT_EQ(count("SELECT count(*) AS n FROM tasks WHERE " + taskColumn(table) + "=7"), 3);
        EXPECT_EQ(count("SELECT count(*) AS n FROM tasks WHERE title='after the backup'"), 0);
    }
}

TEST_F(LogMarkTest, EveryKindOfWriteThatStartsTheLogCarriesTheFilesMark) {
    // Each kind of write the application makes, as the first write of a log:
    // after a clean quit (no log), after another connection copied the log
    // into the file and emptied it, and after another connection copied it
    // whole without emptying it (the next commit writes the log from its
    // start again). The commit that starts the log holds a copy of the
    // header page carrying the file's mark. Statements run past the record
    // layer on the connection (another library's, say) may instead be
    // refused; they never start a log without the mark either.
    struct Kind {
        const char* name;
        // Run on the file before the launch (a plain connection; the file stays marked).
        const char* before;
        // The write; none: the launch itself writes (an upgrade, an index, the version row).
        std::function<void(PlinkoraDB&)> write;
        // A count that is 1 once the write is kept; none: the write may be refused.
        const char* written;
    };
    auto runRaw = [](PlinkoraDB& db, const char* sql) {
        sqlite3_stmt* statement = nullptr;
        std::lock_guard<std::recursive_mutex> guard(db.lock());
        sqlite3_prepare_v2(db.sqliteDB(), sql, -1, &statement, nullptr);
        sqlite3_step(statement);
        sqlite3_finalize(statement);
    };
    auto execRaw = [](PlinkoraDB& db, const char* sql) {
        std::lock_guard<std::recursive_mutex> guard(db.lock());
        sqlite3_exec(db.sqliteDB(), sql, nullptr, nullptr, nullptr);
        if (!sqlite3_get_autocommit(db.sqliteDB())) sqlite3_exec(db.sqliteDB(), "ROLLBACK", nullptr, nullptr, nullptr);
    };
    const Kind kinds[] = {
        {"a new task's save", nullptr,
         [](PlinkoraDB&) {
             auto task = Task::emptyTask();
             task->setTitle(std::string("new"));
             task->save();
         },
         "SELECT count(*) AS n FROM tasks WHERE title='new'"},
        {"a task's rename", nullptr,
         [](PlinkoraDB&) {
             auto task = Task::findAllTasks().front();
             task->setTitle(std::string("renamed"));
             task->save();
         },
         "SELECT count(*) AS n FROM tasks WHERE title='renamed'"},
        {"a task's tag change", nullptr,
         [](PlinkoraDB&) {
             auto task = Task::findAllTasks().front();
             task->setTag("shop");
             task->save();
         },
         "SELECT count(*) AS n FROM tasks WHERE tag LIKE '%shop%'"},
        {"a task's deletion", nullptr,
         [](PlinkoraDB&) {
             for (const auto& task : Task::findAllTasks())
                 if (task->title() == "open") task->destroy();
         },
         "SELECT count(*) = 0 AS n FROM tasks WHERE title='open'"},
        {"a folder's deletion", nullptr,
         [](PlinkoraDB&) { Folder::findGroupWithName("Errands")->destroyAndQueueForRemoteDelete(); },
         "SELECT count(*) = 0 AS n FROM folders"},
        {"a context's deletion", nullptr,
         [](PlinkoraDB&) { Context::findGroupWithName("Errands")->destroyAndQueueForRemoteDelete(); },
         "SELECT count(*) = 0 AS n FROM contexts"},
        {"a goal's deletion", nullptr,
         [](PlinkoraDB&) { Goal::findGroupWithName("Errands")->destroyAndDontQueueForRemoteDelete(); },
         "SELECT count(*) = 0 AS n FROM goals"},
        {"a location's deletion", nullptr,
         [](PlinkoraDB&) { Location::findGroupWithName("Errands")->destroyAndDontQueueForRemoteDelete(); },
         "SELECT count(*) = 0 AS n FROM locations"},
        {"a synchronised folder's deletion, queued for the service", "UPDATE folders SET pzid=55",
         [](PlinkoraDB&) { Folder::findGroupWithName("Errands")->destroyAndQueueForRemoteDelete(); },
         "SELECT count(*) AS n FROM queuedDeletes"},
        {"a new folder", nullptr, [](PlinkoraDB&) { Folder::groupWithName(std::string("Home"))->save(); },
         "SELECT count(*) AS n FROM folders WHERE name='Home'"},
        {"the purge of completed tasks", nullptr, [](PlinkoraDB&) { Task::destroyAllCompletedTasks(); },
         "SELECT count(*) = 0 AS n FROM tasks WHERE completed>0"},
        {"the purge of all data", nullptr,
         [](PlinkoraDB&) {
             Task::destroyAll();
             Pref::destroyAll();
         },
         "SELECT count(*) = 0 AS n FROM prefs"},
        {"the task table's indexes", "DROP INDEX IF EXISTS title_index", [](PlinkoraDB&) { Task::createTableIndexes(); },
         "SELECT count(*) AS n FROM sqlite_master WHERE name='title_index'"},
        {"a preference kept in the database", nullptr, [](PlinkoraDB& db) { db.setPreference(1001, 5, "five"); },
         "SELECT count(*) AS n FROM prefs WHERE pk=1001"},
        {"free SQL", nullptr, [](PlinkoraDB& db) { db.executeSQL("UPDATE tasks SET note='free' WHERE pk=1"); },
         "SELECT count(*) AS n FROM tasks WHERE note='free'"},
        {"a transaction of saves", nullptr,
         [](PlinkoraDB& db) {
             DBTransaction transaction(db);
             for (const char* name : {"Home", "Work"}) Context::groupWithName(std::string(name))->save();
             transaction.commit();
         },
         "SELECT count(*) = 2 AS n FROM contexts WHERE name IN ('Home', 'Work')"},
        {"a transaction whose first write is a group's deletion", nullptr,
         [](PlinkoraDB& db) {
             DBTransaction transaction(db);
             Goal::findGroupWithName("Errands")->destroyAndQueueForRemoteDelete();
             transaction.commit();
         },
         "SELECT count(*) = 0 AS n FROM goals"},
        {"a transaction whose first write is stepped past the record layer", nullptr,
         [&](PlinkoraDB& db) {
             DBTransaction transaction(db);
             runRaw(db, "UPDATE tasks SET note='raw' WHERE pk=2");
             transaction.commit();
         },
         "SELECT count(*) AS n FROM tasks WHERE note='raw'"},
        {"a transaction begun and committed as free SQL", nullptr,
         [](PlinkoraDB& db) {
             db.executeSQL("BEGIN");
             db.executeSQL("UPDATE tasks SET note='in a transaction' WHERE pk=1");
             db.executeSQL("COMMIT");
         },
         "SELECT count(*) AS n FROM tasks WHERE note='in a transaction'"},
        {"an upgrade at launch", "UPDATE prefs SET val1=29 WHERE pk=1000", nullptr,
         "SELECT count(*) AS n FROM prefs WHERE pk=1000 AND val1=31"},
        {"the look-up indexes made at launch", "DROP INDEX tasks_pzid_index", nullptr,
         "SELECT count(*) AS n FROM sqlite_master WHERE name='tasks_pzid_index'"},
        {"the schema version stamped at launch", "DELETE FROM prefs WHERE pk=1000", nullptr,
         "SELECT count(*) AS n FROM prefs WHERE pk=1000 AND val1=31"},
        {"a statement stepped past the record layer", nullptr,
         [&](PlinkoraDB& db) { runRaw(db, "UPDATE tasks SET note='raw' WHERE pk=3"); }, nullptr},
        {"several statements run as one text past the record layer", nullptr,
         [&](PlinkoraDB& db) { execRaw(db, "UPDATE tasks SET note='a' WHERE pk=1; UPDATE tasks SET note='b' WHERE pk=2"); },
         nullptr},
        {"a transaction begun and committed past the record layer", nullptr,
         [&](PlinkoraDB& db) { execRaw(db, "BEGIN; UPDATE tasks SET note='raw' WHERE pk=1; COMMIT"); }, nullptr},
    };
    enum class Situation { AfterAQuit, AfterAnEmptyingCheckpoint, AfterAWholeCopy };
    const std::pair<Situation, const char*> situations[] = {
        {Situation::AfterAQuit, "after a clean quit"},
        {Situation::AfterAnEmptyingCheckpoint, "after another connection copied and emptied the log"},
        {Situation::AfterAWholeCopy, "after another connection copied the whole log"},
    };
    for (const Kind& kind : kinds) {
        for (const auto& [situation, situationName] : situations) {
            if (!kind.write && situation != Situation::AfterAQuit) continue;
            SCOPED_TRACE(std::string(kind.name) + ", " + situationName);
            PlinkoraDB::resetSharedDB();
            forgetTaskServices();
            removeDatabaseFiles();
            installErrands();
            if (kind.before) runSQL(databasePath(), kind.before);
            ASSERT_FALSE(std::filesystem::exists(databasePath() + "-wal"));
            const std::uint32_t mark = markOfFile(databasePath());
            ASSERT_NE(mark, 0u);

            start();
            PlinkoraDB& db = PlinkoraDB::sharedDB();
            ASSERT_TRUE(db.isOpen());
            if (situation != Situation::AfterAQuit) {
                db.executeSQL("INSERT INTO tasks (title) VALUES ('an earlier save of the session')");
                sqlite3* other = nullptr;
                ASSERT_EQ(sqlite3_open(databasePath().c_str(), &other), SQLITE_OK);
                EXPECT_EQ(sqlite3_wal_checkpoint_v2(other, nullptr,
                                                    situation == Situation::AfterAWholeCopy
                                                        ? SQLITE_CHECKPOINT_PASSIVE
                                                        : SQLITE_CHECKPOINT_TRUNCATE,
                                                    nullptr, nullptr),
                          SQLITE_OK);
                sqlite3_close(other);
                ASSERT_EQ(markOfFile(databasePath()), mark);
            }
            auto refusals = [this] {
                const std::string log = errorLogText();
                std::size_t n = 0;
                for (auto at = log.find("was refused"); at != std::string::npos; at = log.find("was refused", at + 1)) ++n;
                return n;
            };
            const std::size_t refusedBefore = refusals();
            if (kind.write) kind.write(db);

            const std::optional<std::uint32_t> started = markOfFirstCommit(databasePath() + "-wal");
            if (kind.written) {
                EXPECT_EQ(count(kind.written), 1) << "the write is kept";
                ASSERT_TRUE(started.has_value()) << "the write started the log";
            }
            if (started) {
                EXPECT_EQ(*started, mark) << "the commit that started the log carries the file's mark";
            } else {
                EXPECT_EQ(refusals(), refusedBefore + 1) << "the refused write is reported";
            }
        }
    }
}

TEST_F(LogMarkTest, ALogAnotherProgramBeganKeepsItsRowsAndTheSavesAfterWhenTheCheckpointIsHeldUp) {
    // While the application runs with its log empty, the sqlite3 shell (a
    // plain connection here) adds a row: the log begins without a mark. The
    // application saves a task into that log and, going to the background,
    // its checkpoint commits a new mark into the log and copies no further
    // than a reader lets it; the application is killed. The next start plays
    // the log: the shell's rows and the save are both there. Also when the
    // shell's second write carries the header page (the file grows), and
    // when an earlier checkpoint of the session was held up too (two new
    // marks in the log, each following the one before).
    struct Case {
        const char* name;
        bool readerSinceBefore;
        // The shell's writes, one commit each.
        std::vector<const char*> shell;
        bool heldUpTwice;
    };
    const Case cases[] = {
        {"the reader open since before the shell's write", true, {"INSERT INTO tasks (title) VALUES ('from the shell')"},
         false},
        {"the reader open since the save", false, {"INSERT INTO tasks (title) VALUES ('from the shell')"}, false},
        {"the shell's second write grows the file", true,
         {"INSERT INTO tasks (title) VALUES ('from the shell')",
          "INSERT INTO tasks (title, note) VALUES ('from the shell, long', hex(randomblob(2048)))"},
         false},
        {"two checkpoints held up", true, {"INSERT INTO tasks (title) VALUES ('from the shell')"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlinkoraDB::resetSharedDB();
        forgetTaskServices();
        removeDatabaseFiles();
        installErrands();
        ASSERT_NO_FATAL_FAILURE(killedInAHeldUpCheckpoint(c.readerSinceBefore, [&](PlinkoraDB& db) {
            for (const char* write : c.shell) runSQL(databasePath(), write);
            auto task = Task::emptyTask();
            task->setTitle(std::string("saved after"));
            if (task->save() == 0) ::_exit(1);
            if (!c.heldUpTwice) return;
            sqlite3_busy_timeout(db.sqliteDB(), 1);
            db.checkpointLog();
            db.executeSQL("INSERT INTO tasks (title) VALUES ('saved after the first checkpoint')");
        }));
        ASSERT_EQ(markOfFirstCommit(databasePath() + "-wal"), std::optional<std::uint32_t>(0u))
            << "the shell's write began the log without a mark";
        if (c.shell.size() > 1) {
            ASSERT_GT(marksInLog(databasePath() + "-wal").size(), c.heldUpTwice ? 2u : 1u)
                << "a header page of the shell's in the log, beside the new marks";
        }

        EXPECT_EQ(start(), "") << "the log is played as the file's";
        EXPECT_FALSE(std::filesystem::exists(databasePath() + "-wal.foreign"));
        EXPECT_EQ(count("SELECT count(*) AS n FROM tasks WHERE title LIKE 'from the shell%'"),
                  static_cast<std::int64_t>(c.shell.size()));
        EXPECT_EQ(count("SELECT count(*) AS n FROM tasks WHERE title LIKE 'saved after%'"), c.heldUpTwice ? 2 : 1);
        EXPECT_EQ(integrity(), "ok");
    }
}

TEST_F(LogMarkTest, ALogAnotherProgramBeganOnAnOlderCopyOfTheFileIsSetAside) {
    // The application adds tasks and quits; the file is copied; the
    // application adds two more and quits. Another program then writes to
    // the copy: its first write leaves the header page alone (the log
    // begins without a mark), and a later one carries the header page with
    // the copy's mark, or the application saves into that log and a
    // checkpoint held up by a reader renews the copy's mark there before a
    // kill. The copy's log, put beside the file, is not the file's: it is
    // set aside as found and said, and the file keeps every task it holds.
    const std::string copyFolder = (root() / "copy").string();
    const std::string documents = platform::Paths::documents();
    const std::string copy = copyFolder + "/plinkora21.sql";
    struct Case {
        const char* name;
        // What is written to the copy, with `copy` its path; the copy's log
        // is put beside the file before the writer closes it.
        std::function<void()> write;
        // Whether the log's first commit holds a header page.
        bool begunMarked;
    };
    const char* const kSmallRow = "INSERT INTO tasks (title) VALUES ('on the copy')";
    const char* const kLongRow = "INSERT INTO tasks (title, note) VALUES ('on the copy, long', hex(randomblob(2048)))";
    auto shell = [&](std::vector<const char*> writes) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(copy.c_str(), &db), SQLITE_OK);
        for (const char* write : writes)
            ASSERT_EQ(sqlite3_exec(db, write, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        std::filesystem::copy_file(copy + "-wal", databasePath() + "-wal");
        sqlite3_close(db);
    };
    const Case cases[] = {
        {"a small row, then a long one", [&] { shell({kSmallRow, kLongRow}); }, false},
        {"a long row, then a small one", [&] { shell({kLongRow, kSmallRow}); }, true},
        {"a small row, then the application's save and a checkpoint held up",
         [&] {
             platform::Paths::setDocuments(copyFolder);
             killedInAHeldUpCheckpoint(true, [&](PlinkoraDB&) {
                 runSQL(copy, kSmallRow);
                 auto task = Task::emptyTask();
                 task->setTitle(std::string("saved on the copy"));
                 if (task->save() == 0) ::_exit(1);
             });
             platform::Paths::setDocuments(documents);
             std::filesystem::copy_file(copy + "-wal", databasePath() + "-wal");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlinkoraDB::resetSharedDB();
        forgetTaskServices();
        removeDatabaseFiles();
        std::filesystem::remove_all(copyFolder);
        installErrands();
        std::filesystem::create_directories(copyFolder);
        std::filesystem::copy_file(databasePath(), copy);
        start();
        for (const char* title : {"After copy 1", "After copy 2"})
            PlinkoraDB::sharedDB().executeSQL(std::string("INSERT INTO tasks (title) VALUES ('") + title + "')");
        PlinkoraDB::resetSharedDB();
        ASSERT_FALSE(std::filesystem::exists(databasePath() + "-wal"));
        std::filesystem::remove(databasePath() + "-shm");
        const std::uint32_t copysMark = markOfFile(copy);
        ASSERT_NE(markOfFile(databasePath()), copysMark);

        ASSERT_NO_FATAL_FAILURE(c.write());
        const std::string logPath = databasePath() + "-wal";
        ASSERT_EQ(markOfFirstCommit(logPath), std::optional<std::uint32_t>(c.begunMarked ? copysMark : 0u));
        ASSERT_FALSE(marksInLog(logPath).empty()) << "a header page is in the log";
        const auto log = bytesOf(logPath);

        const std::string console = start();
        EXPECT_NE(console.find("was not written for this file"), std::string::npos) << console;
        EXPECT_EQ(bytesOf(databasePath() + "-wal.foreign"), log) << "kept aside as found";
        EXPECT_EQ(count("SELECT count(*) AS n FROM tasks WHERE title IN ('After copy 1', 'After copy 2')"), 2);
        EXPECT_EQ(count("SELECT count(*) AS n FROM tasks WHERE title LIKE '%on the copy%'"), 0);
        EXPECT_EQ(integrity(), "ok");
    }
}

TEST_F(LogMarkTest, ALogAnotherProgramBeganLosesNothingToAKillAtAnyMomentOfTheCheckpoint) {
    // Rounds of: the shell adds a row to a log the application had emptied,
    // the application saves a task and copies the log into the file (a new
    // mark first); each round killed at a moment of its own. Every row the
    // shell and the application reported kept is there at the next start.
    std::mt19937 random(86);
    std::uniform_int_distribution<int> microseconds(0, 20000);
    for (int round = 0; round < 16; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        PlinkoraDB::resetSharedDB();
        forgetTaskServices();
        removeDatabaseFiles();
        installErrands();
        Child session([&](int says) {
            PlinkoraDB& db = PlinkoraDB::sharedDB();
            for (int i = 0;; ++i) {
                const std::string shell = "shell " + std::to_string(i);
                runSQL(databasePath(), "INSERT INTO tasks (title) VALUES ('" + shell + "')");
                (void)!::write(says, (shell + "\n").data(), shell.size() + 1);
                saveAndSay(db, "application " + std::to_string(i), says);
                db.checkpointLog();
            }
        });
        std::string said;
        ASSERT_TRUE(session.hearLines(said, 1));
        ::usleep(static_cast<useconds_t>(microseconds(random)));
        ASSERT_TRUE(WIFSIGNALED(session.end(SIGKILL)));
        session.hear(said);

        const std::string console = start();
        EXPECT_EQ(console.find("was not written for this file"), std::string::npos) << console;
        EXPECT_EQ(joined(lost(said)), "");
        EXPECT_EQ(integrity(), "ok");
    }
}

TEST_F(LogMarkTest, FreeSQLThatWritesIsKeptAndATransactionThatWroteNothingLogsNothing) {
    // As the first write after a launch or after another connection's
    // checkpoint of each kind: free SQL that hands rows back as it writes
    // (through every free SQL call of the store) is kept and carries the
    // file's mark, and a transaction whose writes were rolled back, or that
    // wrote nothing, commits nothing the commit would refuse: the error log
    // says nothing of either.
    struct Case {
        const char* name;
        std::function<void(PlinkoraDB&)> write;
        // A count that is 1 afterwards.
        const char* kept;
    };
    const Case cases[] = {
        {"UPDATE ... RETURNING through the database's findBySQL",
         [](PlinkoraDB& db) {
             auto rows = db.findBySQL("UPDATE tasks SET note='returned' WHERE title='open' RETURNING pk, note");
             ASSERT_EQ(rows.size(), 1u);
             EXPECT_EQ(rows[0]["note"].stringValue(), "returned");
         },
         "SELECT count(*) AS n FROM tasks WHERE note='returned'"},
        {"UPDATE ... RETURNING through the database's executeSQL",
         [](PlinkoraDB& db) {
             db.executeSQL("UPDATE tasks SET note='executed' WHERE title='open' RETURNING pk");
             EXPECT_EQ(db.sqlResultCode(), SQLITE_ROW);
         },
         "SELECT count(*) AS n FROM tasks WHERE note='executed'"},
        {"UPDATE ... RETURNING through the task table's findBySQL",
         [](PlinkoraDB&) {
             auto records = Task::recordTable()->findBySQL(
                 "UPDATE tasks SET note='records' WHERE title='open' RETURNING pk, title, note");
             ASSERT_TRUE(records.has_value());
             ASSERT_EQ(records->size(), 1u);
             EXPECT_EQ(std::static_pointer_cast<Task>(records->front())->title().value_or(""), "open");
         },
         "SELECT count(*) AS n FROM tasks WHERE note='records'"},
        {"UPDATE ... RETURNING through the task table's executeSQL",
         [](PlinkoraDB&) { Task::recordTable()->executeSQL("UPDATE tasks SET note='table' WHERE title='open' RETURNING pk"); },
         "SELECT count(*) AS n FROM tasks WHERE note='table'"},
        {"a deletion through the task table's findBySQL",
         [](PlinkoraDB&) {
             auto records = Task::recordTable()->findBySQL("DELETE FROM tasks WHERE title='open'");
             EXPECT_TRUE(records.has_value());
         },
         "SELECT count(*) = 0 AS n FROM tasks WHERE title='open'"},
        {"a transaction that wrote and rolled back",
         [](PlinkoraDB& db) {
             DBTransaction transaction(db);
             ASSERT_TRUE(transaction.isOpen());
             db.executeSQL("UPDATE tasks SET note='dropped' WHERE title='open'");
             transaction.rollback();
         },
         "SELECT count(*) = 0 AS n FROM tasks WHERE note='dropped'"},
        {"a transaction that wrote, ended without a commit",
         [](PlinkoraDB& db) {
             DBTransaction transaction(db);
             auto task = Task::findAllTasks().front();
             task->setNote(std::string("dropped"));
             EXPECT_NE(task->save(), 0u);
         },
         "SELECT count(*) = 0 AS n FROM tasks WHERE note='dropped'"},
        {"a transaction whose nested write rolled back, committed",
         [](PlinkoraDB& db) {
             DBTransaction outer(db);
             {
                 DBTransaction inner(db);
                 db.executeSQL("UPDATE tasks SET note='dropped' WHERE title='open'");
             }
             EXPECT_TRUE(outer.commit());
         },
         "SELECT count(*) = 0 AS n FROM tasks WHERE note='dropped'"},
        {"an empty transaction, committed",
         [](PlinkoraDB& db) {
             DBTransaction transaction(db);
             EXPECT_TRUE(transaction.commit());
         },
         "SELECT count(*) = 6 AS n FROM tasks"},
        {"an immediate transaction that wrote and rolled back",
         [](PlinkoraDB& db) {
             DBTransaction transaction(db, DBTransaction::Begin::Immediate);
             db.executeSQL("UPDATE tasks SET note='dropped' WHERE title='open'");
             transaction.rollback();
         },
         "SELECT count(*) = 0 AS n FROM tasks WHERE note='dropped'"},
    };
    const std::pair<int, const char*> situations[] = {
        {-1, "after a clean quit"},
        {SQLITE_CHECKPOINT_PASSIVE, "after another connection's passive checkpoint"},
        {SQLITE_CHECKPOINT_FULL, "after another connection's full checkpoint"},
        {SQLITE_CHECKPOINT_RESTART, "after another connection's restarting checkpoint"},
        {SQLITE_CHECKPOINT_TRUNCATE, "after another connection's truncating checkpoint"},
    };
    for (const Case& c : cases) {
        for (const auto& [checkpoint, situation] : situations) {
            SCOPED_TRACE(std::string(c.name) + ", " + situation);
            PlinkoraDB::resetSharedDB();
            forgetTaskServices();
            removeDatabaseFiles();
            installErrands();
            const std::uint32_t mark = markOfFile(databasePath());
            start();
            PlinkoraDB& db = PlinkoraDB::sharedDB();
            ASSERT_TRUE(db.isOpen());
            if (checkpoint >= 0) {
                db.executeSQL("INSERT INTO tasks (title) VALUES ('an earlier save of the session')");
                db.executeSQL("DELETE FROM tasks WHERE title='an earlier save of the session'");
                sqlite3* other = nullptr;
                ASSERT_EQ(sqlite3_open(databasePath().c_str(), &other), SQLITE_OK);
                EXPECT_EQ(sqlite3_wal_checkpoint_v2(other, nullptr, checkpoint, nullptr, nullptr), SQLITE_OK);
                sqlite3_close(other);
            }
            const std::size_t loggedBefore = errorLogText().size();
            c.write(db);
            const std::string logged = errorLogText().substr(loggedBefore);
            EXPECT_EQ(logged, "") << "nothing was refused, nothing failed";
            EXPECT_EQ(count(c.kept), 1);
            if (const auto started = markOfFirstCommit(databasePath() + "-wal")) {
                EXPECT_EQ(*started, mark) << "the log's first commit carries the file's mark";
            }
            PlinkoraDB::resetSharedDB();
            EXPECT_EQ(start(), "");
            EXPECT_EQ(count(c.kept), 1) << "kept through a quit";
        }
    }
}

}  // namespace
