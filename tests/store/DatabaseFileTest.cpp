// The database file as the application finds it at start: files that are
// not its database are moved aside unchanged and replaced by a fresh one;
// one at a schema version it cannot use is left unchanged and not opened;
// a documents folder that cannot be written is reported on the console.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "DatabaseFileFixture.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/Console.hpp"
#include "store/DatabaseFileCheck.hpp"
#include "tests/support/FileSystemWithoutLinks.hpp"
#include "tests/support/SQLiteTestVFS.hpp"
#include "tests/support/StoppedCopy.hpp"

namespace {

class DatabaseFileTest : public DatabaseFileFixture {
protected:
    // A process holding the documents folder's lock, as a copy of the
    // application stopped (Ctrl-Z) in the middle of its launch holds it.
    // Let go on (goOn), it runs `then`, what that copy was about to do, and
    // ends, letting the lock go.
    struct StoppedLaunch {
        pid_t pid = -1;
        explicit StoppedLaunch(const std::function<void()>& then = {}) {
            pid = ::fork();
            if (pid == 0) {
                leaveTheTestsProcessGroup();
                const int folder = ::open(platform::Paths::documents().c_str(), O_RDONLY | O_DIRECTORY);
                if (folder < 0 || ::flock(folder, LOCK_EX) != 0) ::_exit(2);
                ::raise(SIGSTOP);
                if (then) then();
                ::_exit(0);
            }
            int status = 0;
            if (::waitpid(pid, &status, WUNTRACED) != pid || !WIFSTOPPED(status)) ADD_FAILURE() << "not stopped";
        }
        // Lets it go on and waits for its end; its exit status.
        int goOn() {
            ::kill(pid, SIGCONT);
            int status = 0;
            ::waitpid(pid, &status, 0);
            pid = -1;
            return status;
        }
        ~StoppedLaunch() {
            if (pid <= 0) return;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    };

    void SetUp() override {
        DatabaseFileFixture::SetUp();
        PlinkoraDB::setOtherCopyWait(std::chrono::seconds(2));
    }
    void TearDown() override {
        PlinkoraDB::setOtherCopyWait(std::chrono::seconds(30));
        DatabaseFileFixture::TearDown();
    }

    // The database's files in the documents folder, by name, with their bytes.
    std::map<std::string, std::vector<std::uint8_t>> databaseFiles() {
        std::map<std::string, std::vector<std::uint8_t>> files;
        for (const auto& entry : std::filesystem::directory_iterator(platform::Paths::documents()))
            if (entry.path().filename().string().rfind("plinkora21.sql", 0) == 0)
                files[entry.path().filename().string()] = bytesOf(entry.path().string());
        return files;
    }
};

TEST_F(DatabaseFileTest, AFileThatIsNotThisApplicationsIsMovedAsideAndReplaced) {
    auto whole = bytesOf(templatePath());
    ASSERT_GT(whole.size(), 8192u);
    std::vector<std::uint8_t> garbage(5000);
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<std::uint8_t>(i * 7919 % 251);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"garbage", garbage, "not an SQLite database"},
        {"empty", {}, "empty"},
        {"cut short", std::vector<std::uint8_t>(whole.begin(), whole.begin() + whole.size() / 2), "cut short"},
        {"only a header", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 100), "cut short"},
        {"another program's database", databaseFrom("CREATE TABLE photos (id INTEGER PRIMARY KEY, path TEXT)"),
         "no table tasks"},
        {"an SQLite file without tables", databaseFrom("CREATE TABLE t (x); DROP TABLE t"), "no table tasks"},
        {"a prefs table of another kind",
         databaseFrom("CREATE TABLE tasks (pk INTEGER PRIMARY KEY); CREATE TABLE folders (pk INTEGER PRIMARY KEY);"
                      "CREATE TABLE contexts (pk INTEGER PRIMARY KEY); CREATE TABLE goals (pk INTEGER PRIMARY KEY);"
                      "CREATE TABLE queuedDeletes (id INTEGER PRIMARY KEY); CREATE TABLE prefs (name TEXT, value TEXT)"),
         "prefs table"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlinkoraDB::resetSharedDB();
        removeDatabaseFiles();
        writeDatabaseFile(c.bytes);
        std::string console = start();

        const std::string aside = databasePath() + ".unreadable";
        EXPECT_EQ(bytesOf(aside), c.bytes) << "kept aside as found";
        EXPECT_NE(console.find(c.reason), std::string::npos) << console;
        EXPECT_NE(console.find(aside), std::string::npos) << console;
        EXPECT_NE(errorLogText().find(aside), std::string::npos) << errorLogText();

        // A fresh database from the template serves, and the next start says nothing.
        PlinkoraDB& db = PlinkoraDB::sharedDB();
        ASSERT_TRUE(db.isOpen());
        EXPECT_EQ(db.tables().size(), 9u);
        EXPECT_EQ(db.getPreferenceInt(1000), 31);
        EXPECT_EQ(start(), "");
    }
}

TEST_F(DatabaseFileTest, AFileLeftMidTransactionGoesAsideWithItsJournalUntouched) {
    // Another program's file as a crash in the middle of a write left it:
    // neither it nor its journal may be played back or changed, and the
    // journal must not stay to be played into the fresh database.
    runSQL(databasePath(), "CREATE TABLE photos (id INTEGER PRIMARY KEY, path TEXT); INSERT INTO photos VALUES (1, 'a')");
    leaveMidTransaction();
    auto found = bytesOf(databasePath()), journal = bytesOf(databasePath() + "-journal");
    ASSERT_FALSE(journal.empty());

    std::string console = start();
    EXPECT_NE(console.find("no table tasks"), std::string::npos) << console;
    EXPECT_EQ(bytesOf(databasePath() + ".unreadable"), found);
    EXPECT_EQ(bytesOf(databasePath() + ".unreadable-journal"), journal);
    EXPECT_FALSE(std::filesystem::exists(databasePath() + "-journal"));
    EXPECT_EQ(PlinkoraDB::sharedDB().tables().size(), 9u);
    EXPECT_EQ(PlinkoraDB::sharedDB().findBySQL("SELECT pk FROM tasks").size(), 0u);
}

TEST_F(DatabaseFileTest, AFileKeptAsideEarlierIsNotReplaced) {
    for (const char* text : {"first", "second"}) {
        writeDatabaseFile(std::vector<std::uint8_t>(text, text + 6));
        start();
        PlinkoraDB::resetSharedDB();
        std::filesystem::remove(databasePath());
    }
    EXPECT_EQ(bytesOf(databasePath() + ".unreadable"), std::vector<std::uint8_t>({'f', 'i', 'r', 's', 't', 0}));
    EXPECT_EQ(bytesOf(databasePath() + ".unreadable-2"), std::vector<std::uint8_t>({'s', 'e', 'c', 'o', 'n', 'd'}));
}

TEST_F(DatabaseFileTest, AnotherSchemaVersionIsLeftUnchangedAndNotOpened) {
    for (int version : {40, 32, 20, 0}) {
        SCOPED_TRACE(version);
        PlinkoraDB::resetSharedDB();
        installTemplate("REPLACE INTO prefs VALUES (1000, " + std::to_string(version) +
                        ", 'test'); INSERT INTO tasks (title) VALUES ('kept')");
        auto found = bytesOf(databasePath());
        std::string console = start();

        PlinkoraDB& db = PlinkoraDB::sharedDB();
        EXPECT_FALSE(db.isOpen());
        EXPECT_NE(console.find("schema version " + std::to_string(version)), std::string::npos) << console;
        EXPECT_EQ(console.find(".unreadable"), std::string::npos) << console;
        EXPECT_NE(db.openProblem().find("left unchanged"), std::string::npos) << db.openProblem();
        EXPECT_NE(errorLogText().find(db.openProblem()), std::string::npos) << errorLogText();
        // Nothing writes to it: not the start, not a save.
        db.executeSQL("INSERT INTO tasks (title) VALUES ('written')");
        db.setPreference(1000, 31, "test");
        PlinkoraDB::resetSharedDB();
        EXPECT_EQ(bytesOf(databasePath()), found);
        EXPECT_FALSE(std::filesystem::exists(databasePath() + ".unreadable"));
    }
}

TEST_F(DatabaseFileTest, AnUnfinishedTransactionIsRolledBackNotTakenForDamage) {
    // The look at the file must let SQLite roll a crash's journal back, not refuse the file.
    installTemplate("INSERT INTO tasks (title) VALUES ('before the crash')");
    leaveMidTransaction("INSERT INTO tasks (title, note) SELECT 'lost', hex(randomblob(200)) FROM n");

    std::string console = start();
    PlinkoraDB& db = PlinkoraDB::sharedDB();
    ASSERT_TRUE(db.isOpen()) << console;
    EXPECT_EQ(console, "");
    EXPECT_FALSE(std::filesystem::exists(databasePath() + ".unreadable"));
    auto rows = db.findBySQL("SELECT title FROM tasks");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["title"], platform::Value("before the crash"));
}

TEST_F(DatabaseFileTest, AFileWithAWriteAheadLogIsOpenedOnceAndKeepsWhatACrashLeftInTheLog) {
    installTemplate("INSERT INTO tasks (title) VALUES ('first')");
    ASSERT_EQ(start(), "");
    PlinkoraDB::sharedDB().executeSQL("INSERT INTO tasks (title) VALUES ('second')");
    PlinkoraDB::resetSharedDB();
    // The file keeps the mode (both format versions 2) and the closed log is gone.
    auto header = bytesOf(databasePath());
    ASSERT_GT(header.size(), 100u);
    EXPECT_EQ(header[18], 2);
    EXPECT_EQ(header[19], 2);
    EXPECT_FALSE(std::filesystem::exists(databasePath() + "-wal"));

    // With nothing beside it the quick look serves, through the connection kept.
    sqlite3* opened = nullptr;
    DatabaseFileCheck quick = DatabaseFileCheck::checkAndOpen(databasePath(), 21, 31, &opened);
    EXPECT_EQ(quick.verdict, DatabaseFileCheck::Verdict::Usable) << quick.reason;
    EXPECT_NE(opened, nullptr);
    sqlite3_close_v2(opened);
    // The full read-only look (an earlier release's for any such file) reads it as well.
    DatabaseFileCheck full = DatabaseFileCheck::check(databasePath(), 21, 31);
    EXPECT_EQ(full.verdict, DatabaseFileCheck::Verdict::Usable) << full.reason;

    // A kill after a commit leaves the commit in the log beside the file: the
    // full look takes the file as it is, and the open plays the log back.
    ASSERT_EQ(start(), "");
    PlinkoraDB::sharedDB().executeSQL("INSERT INTO tasks (title) VALUES ('third')");
    leaveAsAKillLeavesIt();
    opened = nullptr;
    EXPECT_EQ(DatabaseFileCheck::checkAndOpen(databasePath(), 21, 31, &opened).verdict,
              DatabaseFileCheck::Verdict::Usable);
    EXPECT_EQ(opened, nullptr) << "a log beside the file gets the full look";
    sqlite3_close_v2(opened);

    std::string console = start();
    ASSERT_TRUE(PlinkoraDB::sharedDB().isOpen()) << console;
    EXPECT_EQ(console, "");
    EXPECT_FALSE(std::filesystem::exists(databasePath() + ".unreadable"));
    auto rows = PlinkoraDB::sharedDB().findBySQL("SELECT title FROM tasks ORDER BY pk");
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[2]["title"], platform::Value("third"));
}

TEST_F(DatabaseFileTest, AnEmptyLogLeftBesideTheFileStillGetsTheQuickLook) {
    installTemplate("INSERT INTO tasks (title) VALUES ('kept')");
    ASSERT_EQ(start(), "");
    PlinkoraDB::resetSharedDB();
    // What a process that ends with its connection open leaves when it wrote
    // nothing since the last checkpoint: an empty log (and its index).
    ASSERT_FALSE(std::filesystem::exists(databasePath() + "-wal"));
    std::ofstream(databasePath() + "-wal", std::ios::binary).flush();
    auto file = bytesOf(databasePath());

    sqlite3* opened = nullptr;
    DatabaseFileCheck quick = DatabaseFileCheck::checkAndOpen(databasePath(), 21, 31, &opened);
    EXPECT_EQ(quick.verdict, DatabaseFileCheck::Verdict::Usable) << quick.reason;
    EXPECT_NE(opened, nullptr) << "an empty log holds nothing to play back";
    sqlite3_close_v2(opened);
    EXPECT_EQ(bytesOf(databasePath()), file);

    // A journal beside the file, even an empty one, still gets the full look.
    std::filesystem::remove(databasePath() + "-wal");
    std::ofstream(databasePath() + "-journal", std::ios::binary).flush();
    opened = nullptr;
    EXPECT_EQ(DatabaseFileCheck::checkAndOpen(databasePath(), 21, 31, &opened).verdict,
              DatabaseFileCheck::Verdict::Usable);
    EXPECT_EQ(opened, nullptr);
    sqlite3_close_v2(opened);
    std::filesystem::remove(databasePath() + "-journal");

    std::ofstream(databasePath() + "-wal", std::ios::binary).flush();
    ASSERT_EQ(start(), "");
    auto rows = PlinkoraDB::sharedDB().findBySQL("SELECT title FROM tasks");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["title"], platform::Value("kept"));
}

TEST_F(DatabaseFileTest, ALogLeftWithoutItsFileIsNotPlayedIntoTheFreshOne) {
    // Another database's log, its file gone (deleted after a crash).
    std::filesystem::create_directories(platform::Paths::documents());
    std::string other = (root() / "other.sql").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(databasePath().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE photos (id INTEGER PRIMARY KEY, path TEXT); "
                               "INSERT INTO photos VALUES (1, 'a')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    std::filesystem::copy_file(databasePath() + "-wal", other + "-wal");
    sqlite3_close(db);
    std::filesystem::remove(databasePath());
    std::filesystem::rename(other + "-wal", databasePath() + "-wal");

    std::string console = start();
    PlinkoraDB& fresh = PlinkoraDB::sharedDB();
    ASSERT_TRUE(fresh.isOpen()) << console;
    EXPECT_EQ(fresh.tables().size(), 9u);
    EXPECT_TRUE(fresh.findBySQL("SELECT name FROM sqlite_master WHERE name='photos'").empty());
    EXPECT_EQ(fresh.getPreferenceInt(1000), 31);
    EXPECT_NE(errorLogText().find("left without its database"), std::string::npos) << errorLogText();
}

TEST_F(DatabaseFileTest, ADocumentsFolderThatCannotBeWrittenIsReportedOnTheConsole) {
    // The documents folder lies below a plain file, so nothing can be made there (whoever runs the test).
    std::string blocker = (root() / "not-a-folder").string();
    ASSERT_TRUE(platform::AtomicFile::write(blocker, std::string("x")));
    platform::Paths::setDocuments(blocker + "/Documents");
    std::string console = start();
    EXPECT_FALSE(PlinkoraDB::sharedDB().isOpen());
    EXPECT_NE(console.find("The database cannot be made in the documents folder " + blocker + "/Documents"),
              std::string::npos)
        << console;
    EXPECT_NE(PlinkoraDB::sharedDB().openProblem(), "");
}

TEST_F(DatabaseFileTest, ALogNotWrittenForTheFileIsSetAsideAndTheFileOpensAsItWas) {
    struct Case {
        const char* name;
        std::vector<std::string> kept;   // the titles of the file as it was
        // Leaves the database file with a log beside it that is not its own.
        std::function<void()> prepare;
    } cases[] = {
        {"the log of another database",
         {"mine", "mine too"},
         [&] {
             const std::string documents = platform::Paths::documents();
             platform::Paths::setDocuments((root() / "other").string());
             installTemplate("INSERT INTO tasks (title) VALUES ('theirs')");
             start();
             PlinkoraDB::sharedDB().executeSQL("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE "
                                               "i<50) INSERT INTO tasks (title) SELECT 'theirs ' || "
                                               "hex(randomblob(300)) FROM n");
             std::filesystem::copy_file(databasePath() + "-wal", root() / "their.wal");
             PlinkoraDB::resetSharedDB();
             platform::Paths::setDocuments(documents);
             installTemplate("INSERT INTO tasks (title) VALUES ('mine')");
             start();
             PlinkoraDB::sharedDB().executeSQL("INSERT INTO tasks (title) VALUES ('mine too')");
             PlinkoraDB::resetSharedDB();
             std::filesystem::copy_file(root() / "their.wal", databasePath() + "-wal");
         }},
        {"a later log beside a copy of the file restored from a backup",
         {"mine", "before the backup"},
         [&] {
             installTemplate("INSERT INTO tasks (title) VALUES ('mine')");
             start();
             PlinkoraDB::sharedDB().executeSQL("INSERT INTO tasks (title) VALUES ('before the backup')");
             PlinkoraDB::resetSharedDB();
             std::filesystem::copy_file(databasePath(), root() / "backup.sql");
             start();
             PlinkoraDB::sharedDB().executeSQL("DELETE FROM tasks WHERE title='mine'");
             PlinkoraDB::sharedDB().executeSQL("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE "
                                               "i<200) INSERT INTO tasks (title) SELECT 'after ' || "
                                               "hex(randomblob(300)) FROM n");
             PlinkoraDB::resetSharedDB();
             start();
             PlinkoraDB::sharedDB().executeSQL("UPDATE tasks SET title = 'changed' WHERE pk % 2 = 0");
             leaveAsAKillLeavesIt();
             std::filesystem::copy_file(root() / "backup.sql", databasePath(),
                                        std::filesystem::copy_options::overwrite_existing);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(root() / "other");
        std::filesystem::remove(root() / "their.wal");
        std::filesystem::remove(root() / "backup.sql");
        removeDatabaseFiles();
        c.prepare();
        const auto file = bytesOf(databasePath()), log = bytesOf(databasePath() + "-wal");
        ASSERT_GT(log.size(), 32u);
        ASSERT_EQ(DatabaseFileCheck::checkLog(databasePath(), nullptr), DatabaseFileCheck::LogVerdict::NotFilesOwn);

        const std::string console = start();
        const std::string aside = databasePath() + "-wal.foreign";
        EXPECT_NE(console.find("was not written for this file"), std::string::npos) << console;
        EXPECT_NE(console.find(aside), std::string::npos) << console;
        EXPECT_NE(errorLogText().find(aside), std::string::npos);
        EXPECT_EQ(bytesOf(aside), log) << "kept aside as found";
        ASSERT_TRUE(PlinkoraDB::sharedDB().isOpen());
        EXPECT_EQ(titles(), c.kept);
        EXPECT_EQ(integrity(), "ok");
        // The file itself was not changed before it was opened: the copy of it opens as it was.
        EXPECT_FALSE(std::filesystem::exists(databasePath() + ".unreadable"));
        PlinkoraDB::resetSharedDB();
        writeDatabaseFile(file);
        EXPECT_EQ(start(), "") << "with the log gone, nothing more to say";
        EXPECT_EQ(titles(), c.kept);
    }
}

TEST_F(DatabaseFileTest, TheFilesOwnLogIsPlayedAfterACrashAtAnyPointOfACheckpoint) {
    // The file and its log as a kill leaves them before, during and after
    // the copying of the log into the file: each is played as the file's own.
    installTemplate("INSERT INTO tasks (title) VALUES ('first')");
    start();
    PlinkoraDB::resetSharedDB();   // the file has its mark
    start();
    PlinkoraDB::sharedDB().executeSQL("INSERT INTO tasks (title) VALUES ('second')");
    // Mid-checkpoint: the new mark written, the log whole beside a file that took part of it.
    leaveAsAKillInACheckpointLeavesIt();
    EXPECT_EQ(DatabaseFileCheck::checkLog(databasePath(), nullptr), DatabaseFileCheck::LogVerdict::FilesOwn);
    EXPECT_EQ(start(), "");
    EXPECT_EQ(titles(), (std::vector<std::string>{"first", "second"}));

    // A checkpoint leaves the file whole (the log holds the rewritten mark
    // only, or nothing when no write follows); a kill after one more save is played.
    ASSERT_TRUE(PlinkoraDB::sharedDB().checkpointLog());
    std::filesystem::copy_file(databasePath(), root() / "alone.sql");
    {
        sqlite3* alone = nullptr;
        ASSERT_EQ(sqlite3_open((root() / "alone.sql").c_str(), &alone), SQLITE_OK);
        sqlite3_stmt* count = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(alone, "SELECT count(*) FROM tasks", -1, &count, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(count, 0), 2) << "the file alone holds every save";
        sqlite3_finalize(count);
        sqlite3_close(alone);
    }
    PlinkoraDB::sharedDB().executeSQL("INSERT INTO tasks (title) VALUES ('third')");
    leaveAsAKillLeavesIt();
    EXPECT_EQ(DatabaseFileCheck::checkLog(databasePath(), nullptr), DatabaseFileCheck::LogVerdict::FilesOwn);
    EXPECT_EQ(start(), "");
    EXPECT_EQ(titles(), (std::vector<std::string>{"first", "second", "third"}));
    ASSERT_TRUE(PlinkoraDB::sharedDB().checkpointLog());
    EXPECT_EQ(std::filesystem::file_size(databasePath() + "-wal"), 0u);
}

TEST_F(DatabaseFileTest, AFileLeftShortByACheckpointIsMadeWholeByItsLog) {
    // A kill while the log is copied into the file: the header page (the
    // first copied) already gives the grown size, the pages after it are
    // still only in the log. The file is not cut short: its log completes it.
    installMarkedFile();
    const auto before = std::filesystem::file_size(databasePath());
    start();
    PlinkoraDB::sharedDB().executeSQL("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<40) "
                                      "INSERT INTO tasks (title, note) SELECT 'grown ' || i, hex(randomblob(3000)) FROM n");
    ASSERT_EQ(PlinkoraDB::sharedDB().sqlResultCode(), SQLITE_DONE);
    leaveAsAKillInACheckpointLeavesIt([&](const std::string& file) {
        ASSERT_GT(std::filesystem::file_size(file), before);
        std::filesystem::resize_file(file, before);   // only the header page copied of the grown part
    });

    EXPECT_EQ(start(), "");
    EXPECT_FALSE(std::filesystem::exists(databasePath() + ".unreadable"));
    EXPECT_EQ(titles().size(), 42u);
    EXPECT_EQ(integrity(), "ok");
}

TEST_F(DatabaseFileTest, AFileCutShortBesideALogOrJournalThatLacksItsPagesIsMovedAside) {
    // 300 tasks; a crash leaves a log or a journal beside the file, and the
    // file then loses its last tenth (an interrupted copy, a restore cut
    // short): what stands beside it does not hold the pages it lost, so it
    // is cut short as it would be alone.
    const std::string threeHundred =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<300) "
        "INSERT INTO tasks (title, note) SELECT 'task ' || i, hex(randomblob(400)) FROM n";
    struct Case {
        const char* name;
        const char* companion;
        // Leaves the file and its companion as a crash leaves them; the file's size before the crash.
        std::function<std::uintmax_t()> crash;
    } cases[] = {
        {"beside its own log", "-wal",
         [&] {
             installTemplate(threeHundred);
             start();
             PlinkoraDB::resetSharedDB();
             const auto size = std::filesystem::file_size(databasePath());
             start();
             PlinkoraDB::sharedDB().executeSQL("INSERT INTO tasks (title) VALUES ('one'), ('two'), ('three')");
             leaveAsAKillLeavesIt();
             return size;
         }},
        {"beside the journal of a write it was in the middle of", "-journal",
         [&] {
             installTemplate(threeHundred);
             const auto size = std::filesystem::file_size(databasePath());
             leaveMidTransaction("INSERT INTO tasks (title) SELECT 'lost ' || i FROM n");
             return size;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlinkoraDB::resetSharedDB();
        removeDatabaseFiles();
        // The tenth lost is of the file as it was before the crash.
        const std::uintmax_t before = c.crash();
        ASSERT_GT(std::filesystem::file_size(databasePath() + c.companion), 0u);
        std::filesystem::resize_file(databasePath(), before * 9 / 10);
        const auto cut = bytesOf(databasePath()), companion = bytesOf(databasePath() + c.companion);

        const std::string console = start();
        const std::string aside = databasePath() + ".unreadable";
        EXPECT_NE(console.find("cut short"), std::string::npos) << console;
        EXPECT_NE(console.find(aside), std::string::npos) << console;
        EXPECT_EQ(bytesOf(aside), cut) << "kept aside as found";
        EXPECT_EQ(bytesOf(aside + c.companion), companion) << "with what stood beside it";
        ASSERT_TRUE(PlinkoraDB::sharedDB().isOpen());
        EXPECT_EQ(titles().size(), 0u) << "a fresh database";
    }
}

TEST_F(DatabaseFileTest, AFileLeftShortByAShrinkingWriteIsMadeWholeByItsJournal) {
    // A write that made the file smaller, killed after the file was cut to
    // its new size and before its journal was removed: the journal holds
    // the pages past the new end, so the file is not cut short; rolling the
    // write back puts them back.
    installTemplate("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<300) "
                    "INSERT INTO tasks (title, note) SELECT 'task ' || i, hex(randomblob(400)) FROM n");
    const auto file = bytesOf(databasePath());
    const std::uint32_t pageSize = static_cast<std::uint32_t>(file[16]) << 8 | file[17];
    const auto pages = static_cast<std::uint32_t>(file.size() / pageSize);
    const std::uint32_t kept = pages - pages / 10;
    // The journal as SQLite writes it: a header (one 512-byte sector) and,
    // for each page, its number, its bytes as they were and their checksum.
    std::vector<std::uint8_t> journal(512);
    auto put = [](std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    };
    const std::uint8_t magic[] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    std::copy(std::begin(magic), std::end(magic), journal.begin());
    const std::uint32_t checksumStart = 0x5eed;
    put(journal, 8, pages - kept);
    put(journal, 12, checksumStart);
    put(journal, 16, pages);
    put(journal, 20, 512);
    put(journal, 24, pageSize);
    for (std::uint32_t page = kept + 1; page <= pages; ++page) {
        const std::size_t at = journal.size();
        journal.resize(at + 8 + pageSize);
        put(journal, at, page);
        const std::uint8_t* bytes = file.data() + std::size_t(page - 1) * pageSize;
        std::copy(bytes, bytes + pageSize, journal.begin() + static_cast<std::ptrdiff_t>(at + 4));
        std::uint32_t sum = checksumStart;
        for (int i = static_cast<int>(pageSize) - 200; i > 0; i -= 200) sum += bytes[i];
        put(journal, at + 4 + pageSize, sum);
    }
    ASSERT_TRUE(platform::AtomicFile::write(databasePath() + "-journal", journal));
    std::filesystem::resize_file(databasePath(), std::uintmax_t(kept) * pageSize);

    EXPECT_EQ(start(), "");
    EXPECT_FALSE(std::filesystem::exists(databasePath() + ".unreadable"));
    EXPECT_EQ(titles().size(), 300u);
    EXPECT_EQ(integrity(), "ok");
}

TEST_F(DatabaseFileTest, ALongLogIsCopiedIntoTheFileAsItGrowsAndStaysTheFilesOwn) {
    installTemplate();
    start();
    PlinkoraDB& db = PlinkoraDB::sharedDB();
    // Some five pages a save, some 1,500 in all.
    const int saves = PlinkoraDB::kLogPagesBeforeCheckpoint * 3 / 10;
    for (int i = 0; i < saves; ++i)
        db.executeSQL("INSERT INTO tasks (title, note) VALUES ('" + std::to_string(i) + "', hex(randomblob(8000)))");
    // The log started again rather than holding them all.
    const auto logPages = std::filesystem::file_size(databasePath() + "-wal") / (24 + 4096);
    EXPECT_LT(logPages, static_cast<std::uintmax_t>(PlinkoraDB::kLogPagesBeforeCheckpoint + 10));
    leaveAsAKillLeavesIt();
    EXPECT_EQ(DatabaseFileCheck::checkLog(databasePath(), nullptr), DatabaseFileCheck::LogVerdict::FilesOwn);
    EXPECT_EQ(start(), "");
    EXPECT_EQ(titles().size(), static_cast<std::size_t>(saves));
}

TEST_F(DatabaseFileTest, ALogAnotherProcessHasOpenIsLeftToIt) {
    // Another instance writes its log while this one starts: whatever the
    // file's mark says at the moment of the look (its checkpoint may just
    // have renewed it), the log is the open database's and stays.
    installTemplate("INSERT INTO tasks (title) VALUES ('kept')");
    start();
    PlinkoraDB::resetSharedDB();
    Child other([](int says) {
        PlinkoraDB::sharedDB().executeSQL("INSERT INTO tasks (title) VALUES ('the other instance')");
        (void)!::write(says, "r", 1);
        ::pause();
    });
    std::string ready;
    ASSERT_TRUE(other.hear(ready, false));
    {
        // The file's mark changed under the look.
        std::fstream file(databasePath(), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(60);
        file.write("\x12\x34\x56\x78", 4);
    }
    EXPECT_EQ(DatabaseFileCheck::checkLog(databasePath(), nullptr), DatabaseFileCheck::LogVerdict::InUse);
    other.end(SIGKILL);
    // With no process left to own it, the same log beside that file is another's.
    EXPECT_EQ(DatabaseFileCheck::checkLog(databasePath(), nullptr), DatabaseFileCheck::LogVerdict::NotFilesOwn);
}

TEST_F(DatabaseFileTest, AFolderWhereTheLogCannotBeMadeIsRefusedNotReadAsEmpty) {
    // The folder read-only after a clean quit: the file holds the tasks, and
    // neither its log nor the log's index is beside it.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the look as another user";
    installTemplate("INSERT INTO tasks (title) VALUES ('one'), ('two'), ('three'), ('four')");
    start();
    PlinkoraDB::resetSharedDB();
    ASSERT_FALSE(std::filesystem::exists(databasePath() + "-wal"));
    // Another user may read but not write the folders.
    for (auto path = std::filesystem::path(platform::Paths::documents()); path != root().parent_path();
         path = path.parent_path())
        std::filesystem::permissions(path, std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
    std::filesystem::create_directories(platform::Paths::temporary());
    std::filesystem::permissions(platform::Paths::temporary(), std::filesystem::perms::all);
    std::filesystem::permissions(databasePath(), std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
    Child otherUser([this](int says) {
        std::string said;
        if (::setgid(65534) == 0 && ::setuid(65534) == 0) {
            said = start();
            PlinkoraDB& db = PlinkoraDB::sharedDB();
            said += db.isOpen() ? "open, tasks: " + std::to_string(db.findBySQL("SELECT pk FROM tasks").size())
                                : "not open";
        }
        (void)!::write(says, said.data(), said.size());
    });
    std::string said;
    otherUser.hear(said);
    otherUser.end();
    // Either the tasks are listed or the start refuses with the reason; never an empty list.
    EXPECT_NE(said.find("not open"), std::string::npos) << said;
    EXPECT_NE(said.find("its folder cannot be written"), std::string::npos) << said;
    EXPECT_EQ(said.find("tasks: 0"), std::string::npos) << said;
}

TEST_F(DatabaseFileTest, EverySaveThatReturnedSurvivesAKillAtAnyMoment) {
    // A process saving (and now and then copying its log into the file, as
    // on going to the background) is killed at a random moment; the next
    // start finds every save it reported, playing its log as the file's own.
    installTemplate();
    std::mt19937 random(std::random_device{}());
    int reportedTotal = 0;
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        PlinkoraDB::resetSharedDB();
        Child saver([round](int says) {
            PlinkoraDB& db = PlinkoraDB::sharedDB();
            for (int i = 0; i < 100000; ++i) {
                const std::string title = "r" + std::to_string(round) + " " + std::to_string(i);
                db.executeSQL("INSERT INTO tasks (title, note) VALUES ('" + title + "', hex(randomblob(" +
                              std::to_string(i % 5 * 700) + ")))");
                if (db.sqlResultCode() == SQLITE_DONE) (void)!::write(says, (title + "\n").data(), title.size() + 1);
                if (i % 7 == 3) db.checkpointLog();
            }
        });
        // Killed after a random number of reported saves, in the middle of whatever it does next.
        const std::size_t killAfter = std::uniform_int_distribution<std::size_t>(1, 60)(random);
        std::string reported;
        while (static_cast<std::size_t>(std::count(reported.begin(), reported.end(), '\n')) < killAfter &&
               saver.hear(reported, false)) {
        }
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
        ::kill(saver.pid, SIGKILL);
        saver.hear(reported);
        ASSERT_TRUE(WIFSIGNALED(saver.end()));

        EXPECT_EQ(start(), "") << "the log is the file's own";
        EXPECT_FALSE(std::filesystem::exists(databasePath() + "-wal.foreign"));
        std::set<std::string> stored;
        for (const auto& title : titles()) stored.insert(title);
        std::istringstream lines(reported);
        for (std::string title; std::getline(lines, title);) {
            EXPECT_TRUE(stored.count(title)) << title << " was saved but is gone";
            ++reportedTotal;
        }
    }
    EXPECT_GT(reportedTotal, 8);
}

TEST_F(DatabaseFileTest, ALogWrittenByAPlainSQLiteConnectionIsPlayed) {
    // An edit made through another SQLite program (a shell, a script) and
    // ended by a crash: its log carries no copy of the header page, so
    // nothing shows it was written for another file, and SQLite plays it.
    installMarkedFile();
    const std::string crashed = (root() / "crashed.sql").string();
    sqlite3* script = nullptr;
    ASSERT_EQ(sqlite3_open(databasePath().c_str(), &script), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(script, "INSERT INTO tasks (title) VALUES ('from a script')", nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(script);
    std::filesystem::copy_file(databasePath(), crashed);
    std::filesystem::copy_file(databasePath() + "-wal", crashed + "-wal");
    sqlite3_close(script);
    std::filesystem::rename(crashed, databasePath());
    std::filesystem::rename(crashed + "-wal", databasePath() + "-wal");
    std::filesystem::remove(databasePath() + "-shm");

    EXPECT_EQ(DatabaseFileCheck::checkLog(databasePath(), nullptr), DatabaseFileCheck::LogVerdict::FilesOwn);
    EXPECT_EQ(start(), "");
    EXPECT_FALSE(std::filesystem::exists(databasePath() + "-wal.foreign"));
    EXPECT_EQ(titles(), (std::vector<std::string>{"first", "marked", "from a script"}));
}

TEST_F(DatabaseFileTest, AnotherCopysSavesAfterThisCopyQuitSurviveItsKill) {
    // Two copies on one data folder: the other one is open on its list; this
    // one starts, adds a task and quits (its log copied into the file and
    // emptied); the other then adds three tasks and is killed.
    installMarkedFile();
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    Child other([&go](int says) {
        ::close(go[1]);
        PlinkoraDB& db = PlinkoraDB::sharedDB();
        db.findBySQL("SELECT title FROM tasks");
        (void)!::write(says, "open\n", 5);
        char next = 0;
        if (::read(go[0], &next, 1) != 1) return;
        for (const char* title : {"B1", "B2", "B3"}) saveAndSay(db, title, says);
        ::pause();
    });
    ::close(go[0]);
    std::string said;
    ASSERT_TRUE(other.hearLines(said, 1));
    start();
    PlinkoraDB::sharedDB().executeSQL("INSERT INTO tasks (title) VALUES ('A1')");
    PlinkoraDB::resetSharedDB();
    (void)!::write(go[1], "g", 1);
    ::close(go[1]);
    ASSERT_TRUE(other.hearLines(said, 4)) << said;
    other.end(SIGKILL);

    EXPECT_EQ(DatabaseFileCheck::checkLog(databasePath(), nullptr), DatabaseFileCheck::LogVerdict::FilesOwn);
    EXPECT_EQ(start(), "");
    EXPECT_FALSE(std::filesystem::exists(databasePath() + "-wal.foreign"));
    EXPECT_EQ(titles(), (std::vector<std::string>{"first", "marked", "A1", "B1", "B2", "B3"}));
}

TEST_F(DatabaseFileTest, ASaveThatStartsTheLogWritesTheFilesMarkIntoIt) {
    // Whether the log beside the file, as it is now, shows whose it is: a
    // copy of the file given another mark takes the log for another file's
    // only when a header page in the log carries a mark.
    auto logCarriesAMark = [&] {
        const std::string copy = (root() / "copy.sql").string();
        std::filesystem::copy_file(databasePath(), copy, std::filesystem::copy_options::overwrite_existing);
        std::filesystem::copy_file(databasePath() + "-wal", copy + "-wal",
                                   std::filesystem::copy_options::overwrite_existing);
        {
            std::fstream file(copy, std::ios::in | std::ios::out | std::ios::binary);
            file.seekp(60);
            file.write("\x7e\x7e\x7e\x7e", 4);
        }
        return DatabaseFileCheck::checkLog(copy, nullptr) == DatabaseFileCheck::LogVerdict::NotFilesOwn;
    };
    installMarkedFile();
    start();
    PlinkoraDB& db = PlinkoraDB::sharedDB();
    db.executeSQL("INSERT INTO tasks (title) VALUES ('the first save of a launch')");
    EXPECT_TRUE(logCarriesAMark()) << "the first save after a clean quit";

    // Another copy (a connection of its own) copies the log into the file and empties it.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(databasePath().c_str(), &other), SQLITE_OK);
    sqlite3_busy_timeout(other, 5000);
    ASSERT_EQ(sqlite3_wal_checkpoint_v2(other, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr), SQLITE_OK);
    db.executeSQL("INSERT INTO tasks (title) VALUES ('after the other copy emptied the log')");
    EXPECT_TRUE(logCarriesAMark()) << "the first save after another copy's checkpoint";

    // The other copy writes and empties the log while this save waits for
    // its write lock, after this save found the log holding frames: the
    // commit that would start the log without the mark is refused and the
    // save runs again with it.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO tasks (title) VALUES ('the other copy')", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    std::thread otherCopy([other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_wal_checkpoint_v2(other, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    });
    db.executeSQL("INSERT INTO tasks (title) VALUES ('while the other copy emptied the log')");
    otherCopy.join();
    EXPECT_EQ(db.sqlResultCode(), SQLITE_DONE);
    EXPECT_TRUE(logCarriesAMark()) << "a save that met another copy's checkpoint";
    sqlite3_close(other);
    EXPECT_EQ(titles(), (std::vector<std::string>{"first", "marked", "the first save of a launch",
                                                  "after the other copy emptied the log", "the other copy",
                                                  "while the other copy emptied the log"}));
}

TEST_F(DatabaseFileTest, AFullDiskAtLaunchOrAtTheFirstSaveCostsNoLaterSave) {
    // The disk full as the application starts, and again at its first save
    // (which fails and says so); space comes back, later saves return done,
    // and the process is killed: they are all played at the next start.
    installMarkedFile();
    {
        SQLiteTestVFS vfs;
        vfs.setFreeBytes(0);
        start();
        ASSERT_TRUE(PlinkoraDB::sharedDB().isOpen());
        PlinkoraDB::sharedDB().executeSQL("INSERT INTO tasks (title) VALUES ('on a full disk')");
        EXPECT_NE(PlinkoraDB::sharedDB().sqlResultCode(), SQLITE_DONE);
        EXPECT_NE(PlinkoraDB::sharedDB().writeFailure().find("full"), std::string::npos)
            << PlinkoraDB::sharedDB().writeFailure();
        vfs.setFreeBytes(std::nullopt);
        for (const char* title : {"later", "later still"}) {
            PlinkoraDB::sharedDB().executeSQL(std::string("INSERT INTO tasks (title) VALUES ('") + title + "')");
            EXPECT_EQ(PlinkoraDB::sharedDB().sqlResultCode(), SQLITE_DONE) << title;
        }
        leaveAsAKillLeavesIt();
    }
    EXPECT_EQ(DatabaseFileCheck::checkLog(databasePath(), nullptr), DatabaseFileCheck::LogVerdict::FilesOwn);
    EXPECT_EQ(start(), "");
    EXPECT_EQ(titles(), (std::vector<std::string>{"first", "marked", "later", "later still"}));
}

TEST_F(DatabaseFileTest, TwoCopiesLoseNoSaveWhenOneLeavesAndTheOtherIsKilledAtAnyMoment) {
    // One copy starts, saves, and goes to the background or quits, again and
    // again; the other saves without a pause. Both are killed at random
    // moments; the next start finds every save either reported, and sets
    // nothing aside.
    installMarkedFile();
    std::mt19937 random(std::random_device{}());
    std::size_t reportedTotal = 0;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        PlinkoraDB::resetSharedDB();
        Child leaver([round](int says) {
            for (int session = 0;; ++session) {
                PlinkoraDB& db = PlinkoraDB::sharedDB();
                for (int i = 0; i < 3; ++i)
                    saveAndSay(db, "a" + std::to_string(round) + " " + std::to_string(session) + "." + std::to_string(i),
                               says);
                if (session % 2) {
                    db.checkpointLog();   // to the background
                } else {
                    PlinkoraDB::resetSharedDB();   // a quit
                }
            }
        });
        Child saver([round](int says) {
            PlinkoraDB& db = PlinkoraDB::sharedDB();
            for (int i = 0; i < 100000; ++i) saveAndSay(db, "b" + std::to_string(round) + " " + std::to_string(i), says);
        });
        const std::size_t killAfter = std::uniform_int_distribution<std::size_t>(1, 40)(random);
        std::string fromLeaver, fromSaver;
        ASSERT_TRUE(saver.hearLines(fromSaver, killAfter));
        ASSERT_TRUE(leaver.hearLines(fromLeaver, 1));
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
        ::kill(saver.pid, SIGKILL);
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(random)));
        ::kill(leaver.pid, SIGKILL);
        saver.hear(fromSaver);
        leaver.hear(fromLeaver);
        ASSERT_TRUE(WIFSIGNALED(saver.end()));
        ASSERT_TRUE(WIFSIGNALED(leaver.end()));

        EXPECT_EQ(start(), "") << "every log is the file's own";
        EXPECT_FALSE(std::filesystem::exists(databasePath() + "-wal.foreign"));
        EXPECT_EQ(lost(fromSaver + fromLeaver), std::vector<std::string>{});
        reportedTotal += static_cast<std::size_t>(std::count(fromSaver.begin(), fromSaver.end(), '\n') +
                                                  std::count(fromLeaver.begin(), fromLeaver.end(), '\n'));
    }
    EXPECT_GT(reportedTotal, 20u);
}

// A copy of the application stopped (Ctrl-Z) in the middle of its launch
// holds the documents folder: a launch beside it says within a second which
// copy it waits for. When the wait runs out that copy may be anywhere in its
// launch, so this one changes nothing in the folder: it opens a file that
// needs nothing done to it, and otherwise refuses, naming that copy.
TEST_F(DatabaseFileTest, ALaunchWhoseWaitForAStoppedCopyRunsOutChangesNothingInTheFolder) {
    // The log of another database, beside this one's file.
    auto foreignLog = [&] {
        const std::string documents = platform::Paths::documents();
        platform::Paths::setDocuments((root() / "other").string());
        installTemplate("INSERT INTO tasks (title) VALUES ('theirs')");
        start();
        PlinkoraDB::sharedDB().executeSQL("INSERT INTO tasks (title) SELECT 'theirs ' || hex(randomblob(300))");
        std::filesystem::copy_file(databasePath() + "-wal", root() / "their.wal");
        PlinkoraDB::resetSharedDB();
        platform::Paths::setDocuments(documents);
        installMarkedFile();
        std::filesystem::copy_file(root() / "their.wal", databasePath() + "-wal");
    };
    const struct {
        const char* name;
        std::function<void()> prepare;
        bool opens;
        const char* says;
    } cases[] = {
        {"a file that needs nothing done", [&] { installMarkedFile(); }, true,
         "this launch opens the file as it is and changes nothing beside it"},
        {"no file yet", [] {}, false, "it is not there yet"},
        {"a log left without its file",
         [&] { ASSERT_TRUE(platform::AtomicFile::write(databasePath() + "-wal", std::string(4096, 'w'))); }, false,
         "it is not there yet"},
        {"a file that cannot serve", [&] { ASSERT_TRUE(platform::AtomicFile::write(databasePath(), std::string())); },
         false, "the file is empty"},
        {"a log not written for the file", foreignLog, false, "the log beside it was not written for it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PlinkoraDB::resetSharedDB();
        std::filesystem::create_directories(platform::Paths::documents());
        std::filesystem::remove_all(root() / "other");
        std::filesystem::remove(root() / "their.wal");
        removeDatabaseFiles();
        c.prepare();
        const auto before = databaseFiles();
        StoppedLaunch other;
        const std::string holder = "another copy of the application (process " + std::to_string(other.pid) + ", ";

        const std::string console = start();
        EXPECT_NE(console.find("The launch waits for " + holder), std::string::npos) << console;
        EXPECT_NE(console.find(", stopped)"), std::string::npos) << console;
        EXPECT_NE(console.find(c.says), std::string::npos) << console;
        EXPECT_NE(console.find("has held the documents folder for 2 s while opening the database"), std::string::npos)
            << console;
        ASSERT_EQ(PlinkoraDB::sharedDB().isOpen(), c.opens) << console;
        if (c.opens) {
            EXPECT_EQ(titles(), (std::vector<std::string>{"first", "marked"}));
        } else {
            EXPECT_NE(PlinkoraDB::sharedDB().openProblem().find("Let that copy go on (or end it), then launch again"),
                      std::string::npos)
                << PlinkoraDB::sharedDB().openProblem();
            EXPECT_EQ(databaseFiles(), before) << "nothing made, moved or removed";
        }
        PlinkoraDB::resetSharedDB();
        EXPECT_EQ(other.goOn(), 0);
    }
}

// A copy stopped in its launch just before it removes a log it found left
// without its database: another copy's launch beside it must not make the
// file and write its own log there, as the stopped copy, let go on, removes
// the log it found (here, whatever has that name then). The launch that did
// not get the lock leaves the folder as it is; once the stopped copy has
// gone on, a launch makes the file, and its saves outlive its kill.
TEST_F(DatabaseFileTest, AStoppedCopyLetGoOnRemovesNoLogOfACopyThatLaunchedBesideIt) {
    std::filesystem::create_directories(platform::Paths::documents());
    const std::string log = databasePath() + "-wal";
    ASSERT_TRUE(platform::AtomicFile::write(log, std::string(4096, 'w')));   // another database's, its file gone
    StoppedLaunch other([log] { std::filesystem::remove(log); });

    // Launches, adds two tasks (told as they return done) and waits to be killed.
    auto launchAndAdd = [](const std::string& name) {
        return std::make_unique<Child>([name](int says) {
            PlinkoraDB& db = PlinkoraDB::sharedDB();
            if (!db.isOpen()) {
                const std::string refused = "refused: " + db.openProblem() + "\n";
                (void)!::write(says, refused.data(), refused.size());
                return;
            }
            for (int i = 1; i <= 2; ++i) saveAndSay(db, name + " " + std::to_string(i), says);
            ::pause();
        });
    };
    for (const char* launch : {"beside the stopped copy", "after it went on"}) {
        SCOPED_TRACE(launch);
        const bool besideIt = std::string(launch) == "beside the stopped copy";
        auto copy = launchAndAdd(launch);
        std::string said;
        copy->hearLines(said, 1);
        const bool refused = said.rfind("refused: ", 0) == 0;
        if (!refused) copy->hearLines(said, 2);
        if (besideIt) {
            EXPECT_TRUE(refused) << said;
            EXPECT_NE(said.find("(process " + std::to_string(other.pid) + ", "), std::string::npos) << said;
            EXPECT_TRUE(std::filesystem::exists(log)) << "the log is the stopped copy's to remove";
            EXPECT_EQ(other.goOn(), 0);
            EXPECT_FALSE(std::filesystem::exists(log));
        }
        copy->end(SIGKILL);
        EXPECT_EQ(start(), "");
        ASSERT_TRUE(PlinkoraDB::sharedDB().isOpen());
        if (refused) said.clear();
        EXPECT_EQ(lost(said), std::vector<std::string>{});
        EXPECT_EQ(titles().size(), besideIt ? 0u : 2u);
        PlinkoraDB::resetSharedDB();
    }
}

// Two and three copies of the application launched at the same moment on a
// data folder with no database yet: each looks for the file, finds none and
// makes it from the template. The file is made once and every copy opens
// that one: each copy's adds (five, told as they return done) are all in
// the file, nothing is refused, and the file is whole. Also on a file
// system that can neither rename without replacing nor link (some network
// and FUSE ones), where a first launch makes the file all the same.
TEST_F(DatabaseFileTest, CopiesLaunchedTogetherOnAnEmptyFolderShareOneFileAndLoseNoAdd) {
    constexpr int kAdds = 5;
    for (const bool withoutLinks : {false, true}) {
        std::optional<FileSystemWithoutLinks> fileSystem;
        if (withoutLinks) {
            fileSystem.emplace();
            SCOPED_TRACE("a first launch on a file system without links");
            PlinkoraDB::resetSharedDB();
            std::filesystem::create_directories(platform::Paths::documents());
            removeDatabaseFiles();
            EXPECT_EQ(start(), "");
            ASSERT_TRUE(PlinkoraDB::sharedDB().isOpen()) << PlinkoraDB::sharedDB().openProblem();
            EXPECT_EQ(PlinkoraDB::sharedDB().tables().size(), 9u);
            EXPECT_GT(fileSystem->refused(), 0);
        }
        for (const int copies : {2, 3}) {
            for (int round = 0; round < (withoutLinks ? 4 : 8); ++round) {
                SCOPED_TRACE(std::to_string(copies) + " copies, round " + std::to_string(round) +
                             (withoutLinks ? ", without links" : ""));
                PlinkoraDB::resetSharedDB();
                std::filesystem::create_directories(platform::Paths::documents());
                removeDatabaseFiles();
                int go[2];
                ASSERT_EQ(::pipe(go), 0);
                std::vector<std::unique_ptr<Child>> launches;
                for (int copy = 0; copy < copies; ++copy) {
                    launches.push_back(std::make_unique<Child>([&go, copy](int says) {
                        ::close(go[1]);
                        char start = 0;
                        (void)!::read(go[0], &start, 1);   // all at once: the test closes its end
                        PlinkoraDB& db = PlinkoraDB::sharedDB();
                        if (!db.isOpen()) {
                            const std::string refused = "refused: " + db.openProblem() + "\n";
                            (void)!::write(says, refused.data(), refused.size());
                            return;
                        }
                        for (int i = 0; i < kAdds; ++i)
                            saveAndSay(db, "copy " + std::to_string(copy) + " add " + std::to_string(i), says);
                    }));
                }
                ::close(go[0]);
                ::close(go[1]);
                std::string said;
                for (auto& launch : launches) {
                    launch->hear(said);
                    EXPECT_TRUE(WIFEXITED(launch->end()));
                }
                EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), copies * kAdds) << said;
                EXPECT_EQ(said.find("refused"), std::string::npos) << said;
                start();
                ASSERT_TRUE(PlinkoraDB::sharedDB().isOpen()) << PlinkoraDB::sharedDB().openProblem();
                EXPECT_EQ(lost(said), std::vector<std::string>{});
                EXPECT_EQ(integrity(), "ok");
                EXPECT_EQ(titles().size(), static_cast<std::size_t>(copies * kAdds));
                EXPECT_FALSE(std::filesystem::exists(databasePath() + ".unreadable")) << "made once";
            }
        }
    }
}

}  // namespace
