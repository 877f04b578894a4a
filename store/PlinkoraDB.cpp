#include "store/PlinkoraDB.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "platform/AtomicFile.hpp"
#include "platform/CallStack.hpp"
#include "platform/Console.hpp"
#include "shell/ErrorLogger.hpp"
#include "shell/PZPrefs.hpp"
#include "store/DatabaseFileCheck.hpp"
#include "store/Pref.hpp"
#include "store/SchemaNames.hpp"

namespace {

// Held while the shared database is made and initialised (which takes the
// database lock) and while it is forgotten: the class lock comes before the
// database lock.
std::recursive_mutex& classLock() {
    static std::recursive_mutex* lock = new std::recursive_mutex();
    return *lock;
}

// The shared database, under the class lock (recorded before it initialises).
PlinkoraDB*& sharedInstance() {
    static PlinkoraDB* instance = nullptr;
    return instance;
}

// The shared database once initialised, read without the class lock: a
// sharedDB() under the database lock (a save inside a transaction, a list's
// SQL) takes no lock after it.
std::atomic<PlinkoraDB*>& readyInstance() {
    static std::atomic<PlinkoraDB*> instance{nullptr};
    return instance;
}

struct DBStatementGuard {
    sqlite3_stmt* statement = nullptr;
    ~DBStatementGuard() { sqlite3_finalize(statement); }
};

// How long a launch waits for another copy that holds the documents folder
// (PlinkoraDB::setOtherCopyWait), in milliseconds.
std::atomic<long long> otherCopyWaitMilliseconds{30000};

// The process holding an exclusive flock on the file open as `fd`, as
// /proc/locks tells ("1: FLOCK  ADVISORY  WRITE 1234 08:02:131 0 EOF");
// nullopt when no line names it (no /proc, or a process of another pid
// namespace, shown as 0 or -1).
std::optional<pid_t> flockHolder(int fd) {
    struct stat folder {};
    if (::fstat(fd, &folder) != 0) return std::nullopt;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        std::istringstream fields(line);
        std::string number, kind, advisory, access, file;
        long long pid = 0;
        if (!(fields >> number >> kind) || kind != "FLOCK") continue;   // "->" marks a waiter's line
        if (!(fields >> advisory >> access >> pid >> file) || access != "WRITE" || pid <= 0) continue;
        unsigned device = 0, part = 0;
        unsigned long long inode = 0;
        if (std::sscanf(file.c_str(), "%x:%x:%llu", &device, &part, &inode) == 3 && device == major(folder.st_dev) &&
            part == minor(folder.st_dev) && inode == folder.st_ino)
            return static_cast<pid_t>(pid);
    }
    return std::nullopt;
}

// "another copy of the application (process 1234, plinkora, stopped)": the
// holder of the folder's lock as far as it can be told.
std::string otherCopy(int fd) {
    const auto pid = flockHolder(fd);
    if (!pid) return "another copy of the application";
    std::string said = "another copy of the application (process " + std::to_string(*pid);
    std::string name, stat;
    std::getline(std::ifstream("/proc/" + std::to_string(*pid) + "/comm"), name);
    if (!name.empty()) said += ", " + name;
    // The state follows the name, which ends with the last parenthesis.
    std::getline(std::ifstream("/proc/" + std::to_string(*pid) + "/stat"), stat);
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd != std::string::npos && nameEnd + 2 < stat.size() &&
        (stat[nameEnd + 2] == 'T' || stat[nameEnd + 2] == 't'))
        said += ", stopped";
    return said + ")";
}

// Held while a launch looks at the database file and opens it (makes it
// from the template, moves it aside, sets a log aside, removes a log left
// without its file): one copy of the application at a time, so that no
// copy replaces a file, or removes a log, that another copy has just made
// or opened. The lock is taken on the documents folder itself (no file of
// its own is left there) and goes with the process. A launch that waits for
// it says so on the console after half a second, naming the copy it waits for.
// A copy that holds it for longer than the wait (stopped in the middle of
// its launch) is not waited for any more; that copy may then be anywhere
// in those steps, so the launch that did not get the lock changes nothing
// in the folder (PlinkoraDB::init).
class FileMakingLock {
public:
    explicit FileMakingLock(const std::string& folder) {
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd_ < 0) return;   // no folder: nothing is made in it either, and the open says why
        using Clock = std::chrono::steady_clock;
        const auto begun = Clock::now();
        const auto giveUp = begun + std::chrono::milliseconds(otherCopyWaitMilliseconds.load());
        bool said = false;
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EINTR) continue;
            if (errno != EWOULDBLOCK) {
                // A file system without such locks (some network ones): no copy can hold one.
                ErrorLogger::sharedErrorLogger().log("The documents folder " + folder + " cannot be locked (" +
                                                     std::strerror(errno) +
                                                     "): copies of the application launched together are not "
                                                     "kept apart as they open the database");
                close();
                return;
            }
            const auto now = Clock::now();
            if (now >= giveUp) {
                holder_ = otherCopy(fd_);
                close();
                return;
            }
            if (!said && now - begun >= kSayAfter) {
                said = true;
                const std::string line = "The launch waits for " + otherCopy(fd_) +
                                         ", which is opening the database in " + folder + "; it goes on when that "
                                         "copy has, or after " + std::to_string(waitSeconds()) + " s";
                platform::Console::writeLine(line);
                ErrorLogger::sharedErrorLogger().log(line);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~FileMakingLock() { close(); }
    FileMakingLock(const FileMakingLock&) = delete;
    FileMakingLock& operator=(const FileMakingLock&) = delete;

    // Whether another copy held the folder for the whole wait.
    bool heldElsewhere() const { return !holder_.empty(); }
    // That copy, as far as it can be told ("another copy of the application (process 1234, plinkora)").
    const std::string& holder() const { return holder_; }
    // The wait, in whole seconds (at least 1).
    static long long waitSeconds() { return std::max(1LL, (otherCopyWaitMilliseconds.load() + 500) / 1000); }

private:
    void close() {
        if (fd_ >= 0) ::close(fd_);   // closing the folder lets the lock go
        fd_ = -1;
    }
    static constexpr std::chrono::milliseconds kSayAfter{500};
    int fd_ = -1;
    std::string holder_;
};

// A journal or log left beside a database file that is gone belongs to no
// database: SQLite would play it into the fresh one made from the template.
// Only under the FileMakingLock: no other copy makes the file meanwhile (one
// that did not get the lock makes nothing), so a file that is still absent
// has no live copy writing it.
void removeOrphanedCompanions(const std::string& path) {
    for (const char* companion : {"-journal", "-wal", "-shm"}) {
        std::error_code ec;
        if (std::filesystem::exists(path, ec)) return;
        if (std::filesystem::remove(path + companion, ec))
            ErrorLogger::sharedErrorLogger().log("Removed " + path + companion + ", left without its database");
    }
}

// A new mark for the file's header: random, never 0 (no mark) and never the present one.
std::uint32_t freshMark(std::uint32_t present) {
    std::uint32_t mark = 0;
    while (mark == 0 || mark == present) sqlite3_randomness(sizeof mark, &mark);
    return mark;
}

bool contains(const char* text, const char* part) { return text && std::string(text).find(part) != std::string::npos; }

// Whether a statement's text is a COMMIT or an END (of the transaction).
bool endsTransaction(const char* sql) {
    if (!sql) return false;
    while (std::isspace(static_cast<unsigned char>(*sql))) ++sql;
    for (const char* word : {"COMMIT", "END"}) {
        std::size_t i = 0;
        while (word[i] && std::toupper(static_cast<unsigned char>(sql[i])) == word[i]) ++i;
        if (!word[i] && !std::isalnum(static_cast<unsigned char>(sql[i])) && sql[i] != '_') return true;
    }
    return false;
}

const char* const kNotebookTable =
    "CREATE TABLE notebook (pk INTEGER PRIMARY KEY AUTOINCREMENT, pzid INTEGER NOT NULL DEFAULT 0, name CHAR(255) "
    "NULL DEFAULT '', folder INTEGER NOT NULL DEFAULT 0, dateadd INTEGER NOT NULL DEFAULT 0, datemod INTEGER NOT NULL "
    "DEFAULT 0, note TEXT, isprivate INTEGER NOT NULL DEFAULT 0, dirty INTEGER NOT NULL DEFAULT 0)";
const char* const kLocationsTable =
    "CREATE TABLE locations(pk INTEGER PRIMARY KEY AUTOINCREMENT, name CHAR(32) NOT NULL DEFAULT '', lat FLOAT(10,6) "
    "NOT NULL DEFAULT 0, lon FLOAT(10,6) NOT NULL DEFAULT 0, description CHAR(255) NOT NULL DEFAULT '', type CHAR(32) "
    "NOT NULL DEFAULT '', flags INTEGER NOT NULL DEFAULT 0, pzid INTEGER NOT NULL DEFAULT 0, dirty INTEGER NOT NULL "
    "DEFAULT 0, inside INTEGER NOT NULL DEFAULT 0, entered_at INTEGER NOT NULL DEFAULT 0, exited_at INTEGER NOT NULL "
    "DEFAULT 0, geocode CHAR(255) NOT NULL DEFAULT '')";
const char* const kSavedSearchesTable =
    "CREATE TABLE savedSearches (pk integer NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,pzid integer,title text,search "
    "text,modified integer)";

// The indexes of the look-ups by service id and of queued deletions, each
// with the table it belongs to and its name (the same ones the template's
// schema makes).
struct LookupIndex {
    const char* table;
    const char* name;
    const char* sql;
};
const LookupIndex kLookupIndexes[] = {
    {"tasks", "tasks_pzid_index", "CREATE INDEX IF NOT EXISTS tasks_pzid_index ON tasks(pzid)"},
    {"folders", "folders_pzid_index", "CREATE INDEX IF NOT EXISTS folders_pzid_index ON folders(pzid)"},
    {"contexts", "contexts_pzid_index", "CREATE INDEX IF NOT EXISTS contexts_pzid_index ON contexts(pzid)"},
    {"goals", "goals_pzid_index", "CREATE INDEX IF NOT EXISTS goals_pzid_index ON goals(pzid)"},
    {"locations", "locations_pzid_index", "CREATE INDEX IF NOT EXISTS locations_pzid_index ON locations(pzid)"},
    {"notebook", "notebook_pzid_index", "CREATE INDEX IF NOT EXISTS notebook_pzid_index ON notebook(pzid)"},
    {"queuedDeletes", "queuedDeletes_type_pk_index",
     "CREATE INDEX IF NOT EXISTS queuedDeletes_type_pk_index ON queuedDeletes(type, pk)"},
};

}  // namespace

DBDatabase& DBDatabase::sharedDB() { return PlinkoraDB::sharedDB(); }

PlinkoraDB& PlinkoraDB::sharedDB() {
    if (PlinkoraDB* ready = readyInstance().load(std::memory_order_acquire)) return *ready;
    std::lock_guard<std::recursive_mutex> guard(classLock());
    PlinkoraDB*& instance = sharedInstance();
    if (!instance) {
        // Recorded before it initialises: a sharedDB() during init answers it.
        instance = new PlinkoraDB();
        instance->init();
        readyInstance().store(instance, std::memory_order_release);
    }
    return *instance;
}

void PlinkoraDB::setOtherCopyWait(std::chrono::milliseconds wait) { otherCopyWaitMilliseconds = wait.count(); }

void PlinkoraDB::resetSharedDB() {
    std::lock_guard<std::recursive_mutex> guard(classLock());
    PlinkoraDB*& instance = sharedInstance();
    readyInstance().store(nullptr, std::memory_order_release);
    // No worker reads it any more before any part of it goes.
    if (instance) instance->stopWorkers();
    delete instance;
    instance = nullptr;
}

PlinkoraDB::~PlinkoraDB() {
    // Whoever destroys it: no worker reads it while this part goes.
    stopWorkers();
    // Closing the last connection copies the log into the file: with a new mark, as at any checkpoint.
    checkpointLog();
    // What still writes while the tables go (the close handlers' workers)
    // writes without this object's hooks.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (sqliteDB_ && usesLog_) {
        sqlite3_wal_hook(sqliteDB_, nullptr, nullptr);
        sqlite3_commit_hook(sqliteDB_, nullptr, nullptr);
        sqlite3_rollback_hook(sqliteDB_, nullptr, nullptr);
    }
    usesLog_ = false;
}

void PlinkoraDB::init() {
    char fileName[32];
    std::snprintf(fileName, sizeof fileName, "plinkora%d.sql", kDatabaseFileNumber);
    dbPath_ = (std::filesystem::path(checkDBPath()) / fileName).string();
    // From the first look at the file until it is open and ready: one copy at a time.
    const FileMakingLock making(checkDBPath());
    // Without the lock, the copy that holds it may be anywhere in the steps
    // below (stopped there, it goes on when it is let go): this launch then
    // changes nothing in the folder, and opens only a file that needs
    // nothing done to it; what another file needs is left to that copy.
    const bool besideAnotherCopy = making.heldElsewhere();
    const std::string otherCopyHolds = making.holder() + " has held the documents folder for " +
                                       std::to_string(FileMakingLock::waitSeconds()) + " s while opening the database";
    auto leaveToTheOtherCopy = [&](const std::string& need) {
        refuse(need + ", and " + otherCopyHolds +
               ": what the file needs is left to that copy. Let that copy go on (or end it), then launch again");
    };

    // A log left beside the file by another database or another copy of
    // the file would be played into it: it goes aside before anything reads
    // the file through it.
    std::string foreignLog;
    if (DatabaseFileCheck::checkLog(dbPath_, &foreignLog) == DatabaseFileCheck::LogVerdict::NotFilesOwn) {
        if (besideAnotherCopy) {
            leaveToTheOtherCopy("the log beside it was not written for it (" + foreignLog + ")");
            return;
        }
        if (!setLogAside(foreignLog)) return;
    }

    // A file that cannot serve is moved aside untouched (a fresh database
    // takes its place); one that is this application's but at a schema
    // version it cannot use, or that cannot be read now, is left as it is
    // and not opened at all.
    sqlite3* opened = nullptr;
    DatabaseFileCheck found =
        DatabaseFileCheck::checkAndOpen(dbPath_, kOldestUpgradableVersion, kSchemaVersion, &opened);
    switch (found.verdict) {
        case DatabaseFileCheck::Verdict::Absent:
            if (besideAnotherCopy) {
                leaveToTheOtherCopy("it is not there yet");
                return;
            }
            break;
        case DatabaseFileCheck::Verdict::Usable:
            break;
        case DatabaseFileCheck::Verdict::Unusable:
            if (besideAnotherCopy) {
                leaveToTheOtherCopy(found.reason);
                return;
            }
            if (!moveAside(found.reason)) return;
            break;
        case DatabaseFileCheck::Verdict::OtherVersion:
            refuse(found.reason + "; this release opens versions " + std::to_string(kOldestUpgradableVersion) +
                   " to " + std::to_string(kSchemaVersion) + " only");
            return;
        case DatabaseFileCheck::Verdict::Unreadable:
            if (besideAnotherCopy)
                leaveToTheOtherCopy("it cannot be read now: " + found.reason);
            else
                refuse("it cannot be read: " + found.reason);
            return;
    }

    if (besideAnotherCopy) {
        std::string said = otherCopyHolds + "; this launch opens the file as it is and changes nothing beside it";
        said[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(said[0])));
        report(said);
    }
    sqlite3* db = opened;   // a usable file the check opened already: the template is not needed
    if (found.verdict == DatabaseFileCheck::Verdict::Absent) removeOrphanedCompanions(dbPath_);
    if (!db) {
        if (!besideAnotherCopy) dbPath_ = getDBPath(fileName);
        // Never created here: a database comes from the template, or there is none.
        const int result = sqlite3_open_v2(dbPath_.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        if (result != SQLITE_OK) {
            openProblem_ = "Opening the database " + dbPath_ + " failed: " +
                           (db ? sqlite3_errmsg(db) : sqlite3_errstr(result));
            report(openProblem_);
            sqlite3_close_v2(db);
            return;
        }
        sqlite3_busy_timeout(db, DatabaseFileCheck::kBusyTimeoutMilliseconds);
        // The look may have read the file where this connection cannot: a
        // file with a write-ahead log in a folder that cannot be written
        // (its log and the log's index cannot be made there) reads as empty.
        std::set<std::string> tables;
        if (int read = readSchemaNames(db, "table", tables); read != SQLITE_OK) {
            const int code = sqlite3_extended_errcode(db);
            std::string why = sqlite3_errmsg(db);
            sqlite3_close_v2(db);
            if ((code & 0xFF) == SQLITE_READONLY || (code & 0xFF) == SQLITE_CANTOPEN)
                refuse("its folder cannot be written, and the database keeps its log (" + std::string(fileName) +
                       "-wal and -shm) there, so nothing could be read or saved (" + why + ")");
            else
                refuse("it cannot be read: " + why);
            return;
        }
    }
    sqliteDB_ = db;
    useWriteAheadLog();
    verifyDBVersion();
    createLookupIndexes();
    initialize();
}

void PlinkoraDB::useWriteAheadLog() {
    // A commit in a rollback journal flushes the disk four times (the
    // journal, its folder, the journal's header, the file); through a
    // write-ahead log it is one flush of the log, and the log's pages reach
    // the file at a checkpoint. With synchronous FULL every commit is on the
    // disk when it returns, as before. The mode is kept in the file, so this
    // changes it once; a file that cannot take it (another connection
    // holding it) keeps its journal and is as durable.
    std::string mode = "unknown";
    {
        DBStatementGuard statement;
        if (sqlite3_prepare_v2(sqliteDB_, "PRAGMA journal_mode=WAL", -1, &statement.statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement.statement) == SQLITE_ROW && sqlite3_column_text(statement.statement, 0))
            mode = reinterpret_cast<const char*>(sqlite3_column_text(statement.statement, 0));
    }
    if (mode != "wal") ErrorLogger::sharedErrorLogger().log("The database keeps its journal mode " + mode);
    sqlite3_exec(sqliteDB_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
    usesLog_ = mode == "wal";
    if (!usesLog_) return;
    // The log reaches the file only through checkpointLog(), which marks the
    // file anew first (also when the log has grown long: SQLite's own
    // checkpoints after a number of pages, which this hook replaces, would
    // copy changes into the file under the old mark). Nothing is written
    // here: the first write that starts a log carries the file's mark
    // (stepWrite), so a launch that only reads leaves the files as they are.
    sqlite3_wal_hook(sqliteDB_, &PlinkoraDB::logGrew, this);
    sqlite3_commit_hook(sqliteDB_, &PlinkoraDB::committing, this);
    sqlite3_rollback_hook(sqliteDB_, &PlinkoraDB::rollingBack, this);
}

std::uint32_t PlinkoraDB::mark() {
    DBStatementGuard statement;
    if (sqlite3_prepare_v2(sqliteDB_, "PRAGMA user_version", -1, &statement.statement, nullptr) != SQLITE_OK ||
        sqlite3_step(statement.statement) != SQLITE_ROW)
        return 0;
    return static_cast<std::uint32_t>(sqlite3_column_int(statement.statement, 0));
}

bool PlinkoraDB::writeMark(std::uint32_t mark, std::optional<std::uint32_t> previous) {
    // The header holds them as signed 32-bit numbers.
    std::string sql = "PRAGMA user_version=" + std::to_string(static_cast<std::int32_t>(mark));
    if (previous) sql = "PRAGMA application_id=" + std::to_string(static_cast<std::int32_t>(*previous)) + ";" + sql;
    char* message = nullptr;
    const bool written = sqlite3_exec(sqliteDB_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK;
    if (!written)
        ErrorLogger::sharedErrorLogger().log("Marking the database file failed: " + std::string(message ? message : ""));
    sqlite3_free(message);
    return written;
}

std::optional<bool> PlinkoraDB::logInFile() const {
    auto state = DatabaseFileCheck::logState(sqliteDB_);
    if (!state) return std::nullopt;
    return state->copied == state->frames;
}

bool PlinkoraDB::logStartsAnew() const { return logInFile().value_or(true); }

void PlinkoraDB::markCommit() {
    if (!sqliteDB_ || !usesLog_ || transactionMarked_ || logGoesOn_ ||
        sqlite3_txn_state(sqliteDB_, "main") != SQLITE_TXN_WRITE)
        return;
    // With the write lock held no other connection adds to the log or
    // starts it again: frames not yet in the file now stay ahead of this
    // commit, which adds to them.
    if (!logStartsAnew()) {
        logGoesOn_ = true;
        return;
    }
    const std::uint32_t present = mark();
    transactionMarked_ = writeMark(present ? present : freshMark(present));
}

void PlinkoraDB::beforeCommit() { markCommit(); }

int PlinkoraDB::stepWrite(sqlite3_stmt* statement) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // A COMMIT (or END) of a transaction begun as free SQL: the mark first.
    if (sqliteDB_ && !sqlite3_get_autocommit(sqliteDB_) && endsTransaction(sqlite3_sql(statement))) markCommit();
    // A statement that only reads, or hands rows back as it writes (free SQL
    // runs such a write in a transaction of its own: DBDatabase::FreeSQL),
    // steps as it is; so does a write inside a transaction (the mark comes
    // with its commit).
    if (!sqliteDB_ || !usesLog_ || copyingLog_ || sqlite3_stmt_readonly(statement) ||
        sqlite3_column_count(statement) != 0 || !sqlite3_get_autocommit(sqliteDB_))
        return DBDatabase::stepWrite(statement);
    if (!logStartsAnew()) {
        // Most writes: the log goes on. Should another process empty it
        // before this write takes the log's write lock, its commit is
        // refused and it runs again below.
        refuseUnmarkedStart_ = true;
        const int result = DBDatabase::stepWrite(statement);
        refuseUnmarkedStart_ = false;
        if (!refusedUnmarkedStart_) return result;
        refusedUnmarkedStart_ = false;
        sqlite3_reset(statement);
    }
    return stepWithMark(statement);
}

int PlinkoraDB::stepWithMark(sqlite3_stmt* statement) {
    // The write lock first: from here to the commit nothing else writes to
    // the log or empties it.
    if (sqlite3_exec(sqliteDB_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        writeFailure_ = sqlite3_errmsg(sqliteDB_);
        return sqlite3_errcode(sqliteDB_);
    }
    markCommit();
    int result = sqlite3_step(statement);
    if (result == SQLITE_DONE) {
        if (sqlite3_exec(sqliteDB_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) {
            writeFailure_.clear();
            return result;
        }
        result = sqlite3_errcode(sqliteDB_);
    }
    // Why it failed is kept before the transaction is ended.
    writeFailure_ = sqlite3_errmsg(sqliteDB_);
    if (!sqlite3_get_autocommit(sqliteDB_)) sqlite3_exec(sqliteDB_, "ROLLBACK", nullptr, nullptr, nullptr);
    return result;
}

int PlinkoraDB::committing(void* self) {
    auto* db = static_cast<PlinkoraDB*>(self);
    const bool settled = db->transactionMarked_ || db->logGoesOn_;
    db->transactionMarked_ = false;
    db->logGoesOn_ = false;
    if (settled || !db->logStartsAnew()) return 0;
    // It may start the log without the file's mark: SQLite rolls it back.
    if (db->refuseUnmarkedStart_) {
        db->refusedUnmarkedStart_ = true;   // stepWrite runs it again with the mark
    } else {
        ErrorLogger::sharedErrorLogger().log(
            "A write to the database was refused: its commit would have started the database's log without the "
            "file's mark (the write did not go through the database's own writes)");
    }
    return 1;
}

void PlinkoraDB::rollingBack(void* self) {
    auto* db = static_cast<PlinkoraDB*>(self);
    db->transactionMarked_ = false;
    db->logGoesOn_ = false;
}

bool PlinkoraDB::checkpointLog() { return copyLog(SQLITE_CHECKPOINT_TRUNCATE); }

int PlinkoraDB::logGrew(void* self, sqlite3*, const char*, int pages) {
    // Called after the commit, its write lock released: the connection may write and checkpoint.
    if (pages >= kLogPagesBeforeCheckpoint) static_cast<PlinkoraDB*>(self)->copyLog(SQLITE_CHECKPOINT_PASSIVE);
    return SQLITE_OK;
}

bool PlinkoraDB::renewMark(bool& failed) {
    failed = false;
    if (sqlite3_exec(sqliteDB_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        ErrorLogger::sharedErrorLogger().log("Marking the database file failed: " +
                                             std::string(sqlite3_errmsg(sqliteDB_)));
        failed = true;
        return false;
    }
    // Under the write lock: a log that another connection copied whole
    // meanwhile needs no copy (and a mark alone must not start a log).
    if (logInFile().value_or(false)) {
        sqlite3_exec(sqliteDB_, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
    // Its frames not in the file stay ahead of this commit: it starts no log.
    logGoesOn_ = true;
    // The new mark names the one it follows, so that a log holding it can
    // still be told to be the file's (the header page alone, one commit).
    const std::uint32_t present = mark();
    if (writeMark(freshMark(present), present) &&
        sqlite3_exec(sqliteDB_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    ErrorLogger::sharedErrorLogger().log("Marking the database file failed: " + std::string(sqlite3_errmsg(sqliteDB_)));
    if (!sqlite3_get_autocommit(sqliteDB_)) sqlite3_exec(sqliteDB_, "ROLLBACK", nullptr, nullptr, nullptr);
    failed = true;
    return false;
}

bool PlinkoraDB::copyLog(int mode) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (!sqliteDB_ || !usesLog_ || copyingLog_) return true;
    // Nothing to copy: the file holds every commit (a launch that only read, a second step of leaving).
    if (logInFile().value_or(false)) return true;
    // Called after a commit (the hook) while a write may be refusing an unmarked start: not this one.
    const bool refusing = refuseUnmarkedStart_;
    refuseUnmarkedStart_ = false;
    copyingLog_ = true;
    bool failed = false;
    int result = SQLITE_OK;
    if (renewMark(failed)) {
        result = sqlite3_wal_checkpoint_v2(sqliteDB_, nullptr, mode, nullptr, nullptr);
        if (result != SQLITE_OK)
            ErrorLogger::sharedErrorLogger().log("Copying the database's log into the file failed: " +
                                                 std::string(sqlite3_errmsg(sqliteDB_)));
    }
    copyingLog_ = false;
    refuseUnmarkedStart_ = refusing;
    return !failed && result == SQLITE_OK;
}

void PlinkoraDB::report(const std::string& message) {
    platform::Console::writeLine(message);
    ErrorLogger::sharedErrorLogger().log(message);
}

void PlinkoraDB::refuse(const std::string& reason) {
    openProblem_ = "The database file " + dbPath_ + " cannot be used: " + reason +
                   ". It was left unchanged, and no database is open.";
    report(openProblem_);
}

bool PlinkoraDB::moveAside(const std::string& reason) {
    platform::Error error;
    auto aside = platform::AtomicFile::moveAside(dbPath_, ".unreadable", &error);
    if (!aside) {
        refuse(reason + ", and it cannot be moved aside (" + error.localizedDescription() + ")");
        return false;
    }
    // A journal or write-ahead log belongs to the file it was written for, never to the fresh one.
    for (const char* companion : {"-journal", "-wal", "-shm"}) {
        std::error_code ec;
        if (std::filesystem::exists(dbPath_ + companion, ec))
            std::filesystem::rename(dbPath_ + companion, *aside + companion, ec);
    }
    report("The database file " + dbPath_ + " cannot be used: " + reason + ". It was moved, unchanged, to " +
           *aside + ", and a new empty database takes its place.");
    return true;
}

bool PlinkoraDB::setLogAside(const std::string& reason) {
    const std::string log = dbPath_ + "-wal";
    // The log's index describes the log that goes. It goes first: a copy
    // that did not get the launch lock, looking meanwhile, finds the log
    // still there and leaves the file alone, or finds neither.
    std::error_code ec;
    std::filesystem::remove(dbPath_ + "-shm", ec);
    platform::Error error;
    auto aside = platform::AtomicFile::moveAside(log, ".foreign", &error);
    if (!aside) {
        refuse("the log beside it (" + log + ") was not written for it (" + reason + "), and it cannot be moved aside (" +
               error.localizedDescription() + ")");
        return false;
    }
    report("The log beside the database file " + dbPath_ + " was not written for this file: " + reason +
           ". It was moved, unchanged, to " + *aside + ", and the file is opened as it was, without it.");
    return true;
}

int PlinkoraDB::getPreferenceInt(int key) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    DBStatementGuard statement;
    if (!sqliteDB_ ||
        sqlite3_prepare_v2(sqliteDB_, "SELECT val1 FROM prefs WHERE pk=?", -1, &statement.statement, nullptr) != SQLITE_OK) {
        return -1;
    }
    sqlite3_bind_int(statement.statement, 1, key);
    if (sqlite3_step(statement.statement) != SQLITE_ROW) return -1;
    return sqlite3_column_int(statement.statement, 0);
}

void PlinkoraDB::setPreference(int key, int intValue, const std::string& strValue) {
    Statement statement = prepareStatement("REPLACE INTO prefs(pk,val1,val2) VALUES(?,?,?)");
    if (!statement) return;
    sqlite3_bind_int(statement.get(), 1, key);
    sqlite3_bind_int(statement.get(), 2, intValue);
    sqlite3_bind_text(statement.get(), 3, strValue.data(), static_cast<int>(strValue.size()), SQLITE_TRANSIENT);
    stepWrite(statement.get());
}

bool PlinkoraDB::runUpgradeStatement(const std::string& sql) {
    DBStatementGuard statement;
    int result = sqlite3_prepare_v2(sqliteDB_, sql.c_str(), -1, &statement.statement, nullptr);
    if (result == SQLITE_OK) result = sqlite3_step(statement.statement);
    if (result == SQLITE_OK || result == SQLITE_DONE || result == SQLITE_ROW) return true;
    const char* message = sqlite3_errmsg(sqliteDB_);
    // What a step wants to make is there already: that part is done.
    if (contains(message, "duplicate column name") || contains(message, "already exists")) return true;
    if (sql.rfind("DROP TABLE", 0) == 0 && contains(message, "no such table")) return true;
    platform::Console::writeLine("Schema upgrade statement failed: " + std::string(message ? message : ""));
    ErrorLogger::sharedErrorLogger().log("Database upgrade statement failed (" + sql + "): " +
                                         std::string(message ? message : ""));
    return false;
}

bool PlinkoraDB::runUpgradeStep(int toVersion, const std::vector<std::string>& statements) {
    if (!runUpgradeStatement("BEGIN IMMEDIATE")) return false;
    bool ok = true;
    for (const auto& sql : statements) {
        if (!runUpgradeStatement(sql)) {
            ok = false;
            break;
        }
    }
    if (ok) {
        DBStatementGuard stamp;
        ok = sqlite3_prepare_v2(sqliteDB_, "REPLACE INTO prefs(pk,val1,val2) VALUES(?,?,?)", -1, &stamp.statement,
                                nullptr) == SQLITE_OK;
        if (ok) {
            sqlite3_bind_int(stamp.statement, 1, kSchemaVersionKey);
            sqlite3_bind_int(stamp.statement, 2, toVersion);
            sqlite3_bind_text(stamp.statement, 3, "test", -1, SQLITE_STATIC);
            ok = sqlite3_step(stamp.statement) == SQLITE_DONE;
        }
    }
    if (ok) markCommit();
    if (ok && runUpgradeStatement("COMMIT")) return true;
    sqlite3_exec(sqliteDB_, "ROLLBACK", nullptr, nullptr, nullptr);
    ErrorLogger::sharedErrorLogger().log("Database upgrade to schema version " + std::to_string(toVersion) +
                                         " failed; the file stays at its version");
    return false;
}

void PlinkoraDB::verifyDBVersion() {
    if (!sqliteDB_) return;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const int version = getPreferenceInt(kSchemaVersionKey);
    if (version == kSchemaVersion) return;
    if (version > kSchemaVersion) {
        ErrorLogger::sharedErrorLogger().log("The database is at schema version " + std::to_string(version) +
                                             ", newer than this release knows (" + std::to_string(kSchemaVersion) +
                                             "); it is left as it is");
        return;
    }
    if (version == -1) {
        // No version row (a new or purged file): it is the current schema.
        setPreference(kSchemaVersionKey, kSchemaVersion, "test");
        return;
    }
    if (version < kOldestUpgradableVersion) {
        ErrorLogger::sharedErrorLogger().log("The database is at schema version " + std::to_string(version) +
                                             ", older than any this release can upgrade; it is left as it is");
        return;
    }

    // Versions 21 to 24 reach version 26 in one step (the new locations
    // table already holds the columns of step 25).
    int current = version;
    if (current >= 21 && current <= 24) {
        std::vector<std::string> statements;
        if (current == 21) {
            statements.push_back("alter table goals add column archived INTEGER NOT NULL DEFAULT 0");
            statements.push_back("alter table tasks add column morder INTEGER NOT NULL DEFAULT 0");
        }
        if (current <= 23) statements.push_back(kNotebookTable);
        statements.push_back(kLocationsTable);
        if (!runUpgradeStep(26, statements)) return;
        if (current == 21) PZPrefs::setLastGoalEdit(0);
        current = 26;
    }
    for (; current < kSchemaVersion; ++current) {
        std::vector<std::string> statements;
        switch (current) {
        case 25:
            statements = {"ALTER TABLE locations ADD COLUMN inside INTEGER NOT NULL DEFAULT 0",
                          "ALTER TABLE locations ADD COLUMN entered_at INTEGER NOT NULL DEFAULT 0",
                          "ALTER TABLE locations ADD COLUMN exited_at INTEGER NOT NULL DEFAULT 0",
                          "ALTER TABLE locations ADD COLUMN geocode CHAR(255) NOT NULL DEFAULT ''"};
            break;
        case 26:
            statements = {"ALTER TABLE tasks ADD COLUMN shared INTEGER NOT NULL DEFAULT 0"};
            break;
        case 27:
            statements = {"ALTER TABLE tasks ADD COLUMN assignedUserID INTEGER NOT NULL DEFAULT 0"};
            break;
        case 28:
            if (!columnExistsInTable("calendar_identifier", "tasks")) {
                statements = {"ALTER TABLE tasks ADD COLUMN calendar_identifier TEXT DEFAULT ''",
                              "ALTER TABLE folders ADD COLUMN calendar_identifier TEXT DEFAULT ''"};
            }
            break;
        case 29:
            statements = {kSavedSearchesTable};
            break;
        case 30:
            statements = {"DROP TABLE savedSearches", kSavedSearchesTable,
                          "ALTER TABLE tasks ADD COLUMN via INTEGER NOT NULL DEFAULT 0",
                          "ALTER TABLE tasks ADD COLUMN has_file INTEGER NOT NULL DEFAULT 0",
                          "ALTER TABLE tasks ADD COLUMN added_by INTEGER NOT NULL DEFAULT 0"};
            break;
        default:
            break;
        }
        if (!runUpgradeStep(current + 1, statements)) return;
    }
}

void PlinkoraDB::createLookupIndexes() {
    if (!sqliteDB_) return;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Every launch asks: only an index that is missing is created (the test
    // the statement's IF NOT EXISTS makes, without compiling each one).
    std::set<std::string> tables, indexes;
    if (readSchemaNames(sqliteDB_, "table", tables) != SQLITE_OK) return;
    readSchemaNames(sqliteDB_, "index", indexes);
    for (const LookupIndex& index : kLookupIndexes) {
        if (!tables.count(index.table) || indexes.count(index.name)) continue;
        Statement statement = prepareStatement(index.sql);
        if (!statement || stepWrite(statement.get()) != SQLITE_DONE) {
            // The look-ups still work without it, only slower.
            ErrorLogger::sharedErrorLogger().log("Creating an index failed (" + std::string(index.sql) +
                                                 "): " + (statement ? writeFailure_ : "it cannot be prepared"));
        }
    }
}

void PlinkoraDB::initialize() {
    DBDatabase::initialize();
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The queued deletions are known by the name queued_deletes; their class stays QueuedDelete.
    if (auto it = tables_.find("queuedDeletes"); it != tables_.end()) {
        auto table = std::move(it->second);
        tables_.erase(it);
        tables_["queued_deletes"] = std::move(table);
    }
    if (auto it = tables_.find("locations"); it != tables_.end()) it->second->renameColumnAccessor("description", "comment");
    if (auto it = tables_.find("notebook"); it != tables_.end()) it->second->renameColumnAccessor("title", "name");
    if (auto it = tables_.find("prefs"); it != tables_.end()) it->second->setTableIsCacheable(false);
    (void)Pref::recordClass();
}
