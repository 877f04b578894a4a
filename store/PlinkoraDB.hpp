#pragma once
// The application's database: finds or creates plinkora21.sql in the
// documents folder, opens it, brings its schema up to version 31, discovers
// its tables and adjusts a few of them. The schema version lives in the
// `prefs` table, row 1000.
//
// The file is looked at before it is opened (store/DatabaseFileCheck): one
// that cannot serve (empty, not SQLite, cut short, damaged, another
// program's) is moved aside unchanged to "plinkora21.sql.unreadable" and a
// fresh database is made from the template; one at a schema version outside
// 21..31, or one that cannot be read, is left unchanged and nothing is
// opened (isOpen() false, openProblem() says why), and so is one in a folder
// where its write-ahead log cannot be made. A log beside the file that was
// not written for it is moved aside unchanged ("plinkora21.sql-wal.foreign")
// and the file opened as it is. Each case is reported on the console and in
// the error log.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/DBDatabase.hpp"

class PlinkoraDB : public DBDatabase {
public:
    static constexpr int kDatabaseFileNumber = 21;
    static constexpr int kSchemaVersion = 31;
    static constexpr int kSchemaVersionKey = 1000;
    // The oldest schema version the upgrade brings up to date.
    static constexpr int kOldestUpgradableVersion = 21;

    // The shared database, created (and opened) on first use.
    static PlinkoraDB& sharedDB();
    // Closes and forgets the shared database, so that the next sharedDB()
    // opens the file again (tests; every record of the old one must be gone).
    static void resetSharedDB();
    // How long a launch waits for another copy of the application that is
    // opening the database in the same folder (30 s; tests shorten it).
    // After half a second of waiting the console names the copy waited for; a
    // launch whose wait runs out changes nothing in the folder: it opens the
    // file only when that needs nothing done to it, and refuses otherwise.
    static void setOtherCopyWait(std::chrono::milliseconds wait);

    // Brings the schema up to version 31, one version step per transaction.
    void verifyDBVersion();
    // Makes the indexes of the look-ups by service id, and of queued
    // deletions by kind and id, on the tables that exist (files made before
    // the template held them); the schema version stays as it is.
    void createLookupIndexes();
    void initialize() override;

    // val1 of a prefs row, or -1 when there is no such row (or no table).
    int getPreferenceInt(int key);
    void setPreference(int key, int intValue, const std::string& strValue);

    // Copies the write-ahead log into the file and empties it, so that the
    // file alone holds every change (as the application ends or leaves).
    // A new mark goes into the file first, so that no log written before is
    // taken for its own (store/DatabaseFileCheck). Nothing is written when
    // the file holds every commit already (the log empty, or all of it
    // copied). False when the log could not be emptied (another connection
    // reading) or the new mark could not be written.
    bool checkpointLog();
    // The number of pages in the log after which a commit copies the log
    // into the file (as checkpointLog, without waiting for readers).
    static constexpr int kLogPagesBeforeCheckpoint = 1000;

    bool isOpen() const { return sqliteDB_ != nullptr; }
    // Why no database is open (already on the console and in the error log); empty when one is.
    const std::string& openProblem() const { return openProblem_; }

    // Every commit that starts the write-ahead log anew (the first write
    // after a clean quit, or after a checkpoint of this or another process)
    // carries the file's mark: a log this application writes shows whose it
    // is from its first commit. The connection's commit hook enforces it:
    // a commit that may start the log and does not carry the mark is
    // refused (SQLite rolls it back), whatever made it. The writes of the
    // system carry it:
    // - stepWrite, outside a transaction: a write that finds the log going
    //   on steps as it is; should its commit be refused (another process
    //   emptied the log before this write took the log's write lock), and
    //   for a write that finds the log starting anew, it runs in a
    //   transaction of its own with the mark (begun before it, so that no
    //   other process's checkpoint comes between the look at the log and the
    //   commit). Inside a transaction a write steps as it is, and a COMMIT
    //   (or END) stepped here writes the mark first (a transaction begun and
    //   ended as free SQL);
    // - a transaction (DBTransaction) and each upgrade step at launch write
    //   the mark just before they commit, when the commit may start the log.
    // A statement run past these (stepped on the connection by hand, several
    // run as one text, a transaction begun and committed by hand) that
    // would start the log fails instead, and the error log says so.
    int stepWrite(sqlite3_stmt* statement) override;

private:
    PlinkoraDB() = default;
    ~PlinkoraDB() override;
    void init();
    // Commits through a write-ahead log, each durable when it returns.
    void useWriteAheadLog();
    // A message for the console and the error log.
    static void report(const std::string& message);
    // Leaves the file as it is and opens nothing, saying why.
    void refuse(const std::string& reason);
    // Moves a file that cannot serve aside, with its journal; false (and refused) when it cannot be moved.
    bool moveAside(const std::string& reason);
    // Moves a write-ahead log that is not the file's own aside, unchanged;
    // false (and refused) when it cannot be moved.
    bool setLogAside(const std::string& reason);
    // checkpointLog with SQLite's checkpoint `mode`.
    bool copyLog(int mode);
    // Writes a new mark (one commit) when the log holds frames not yet in
    // the file; false when there are none (nothing to copy) or it failed
    // (`failed` set).
    bool renewMark(bool& failed);
    // SQLite's call after each commit, with the pages in the log.
    static int logGrew(void* self, sqlite3* db, const char* name, int pages);
    // SQLite's calls as a write transaction commits (before its frames are
    // written; non-zero refuses the commit) and as one rolls back.
    static int committing(void* self);
    static void rollingBack(void* self);
    // Before the outermost DBTransaction commits: markCommit.
    void beforeCommit() override;
    // Whether the file holds every frame of the log (all copied, or none
    // yet); nullopt when the log's index cannot tell.
    std::optional<bool> logInFile() const;
    // Whether the next commit starts the log anew (logInFile); true when
    // the log's index cannot tell.
    bool logStartsAnew() const;
    // Inside the open write transaction (which holds the log's write lock),
    // just before it commits: writes the file's present mark (a first one
    // for a file without) when the commit may start the log anew; else
    // notes that the log goes on.
    void markCommit();
    // Runs a write statement in a transaction of its own that carries the mark.
    int stepWithMark(sqlite3_stmt* statement);
    // Writes `mark` into the file's header through the log (one commit, or
    // part of the open transaction). A renewal gives the mark it replaces
    // as `previous`, kept beside it (the header's application id), so that
    // the marks a log carries can be followed back to the file's
    // (DatabaseFileCheck::checkLog).
    bool writeMark(std::uint32_t mark, std::optional<std::uint32_t> previous = std::nullopt);
    std::uint32_t mark();
    // Runs one upgrade step inside a transaction and stamps `toVersion`
    // when every statement succeeded.
    bool runUpgradeStep(int toVersion, const std::vector<std::string>& statements);
    bool runUpgradeStatement(const std::string& sql);

    std::string openProblem_;
    bool usesLog_ = false;
    bool copyingLog_ = false;   // under lock_: the commits of a checkpoint start none
    // Under lock_: the open write transaction was seen, under the log's
    // write lock, to add to a log holding frames not yet in the file: its
    // commit starts no log, whatever another process copies meanwhile.
    bool logGoesOn_ = false;
    // Under lock_: while a write outside a transaction runs without the
    // mark, a refused commit is only noted (not logged as a fault): the
    // write runs again with the mark.
    bool refuseUnmarkedStart_ = false;
    bool refusedUnmarkedStart_ = false;
};
