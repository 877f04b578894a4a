#pragma once
// The database file and its write-ahead log as starts, quits and kills
// leave them: the store fixture with helpers that start the shared database
// as a launch does, leave the files as a kill leaves them, and run a launch
// in a process of its own.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "StoreFixture.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/Console.hpp"

inline std::vector<std::uint8_t> bytesOf(const std::string& path) {
    auto bytes = platform::AtomicFile::read(path);
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

inline std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    return all;
}

// A process forked to run `body`, which reports to the test through `says`
// (its end of a pipe); the test reads what it said from `heard`.
struct Child {
    pid_t pid = -1;
    int heard = -1;
    explicit Child(const std::function<void(int says)>& body) {
        int channel[2];
        if (::pipe(channel) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(channel[0]);
            body(channel[1]);
            ::_exit(0);
        }
        ::close(channel[1]);
        heard = channel[0];
    }
    ~Child() {
        if (heard >= 0) ::close(heard);
        if (pid > 0) end(SIGKILL);
    }
    // Appends what it said to `text`: everything it says, or what one read brings.
    bool hear(std::string& text, bool toTheEnd = true) {
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(heard, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
            if (!toTheEnd) return true;
        }
        return false;
    }
    // Reads until `text` holds `lines` lines in all (false: it ended first).
    bool hearLines(std::string& text, std::size_t lines) {
        while (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) < lines)
            if (!hear(text, false)) return false;
        return true;
    }
    // Sends `signal` (none: waits for its end) and answers the status it ended with.
    int end(int signal = 0) {
        if (signal) ::kill(pid, signal);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return status;
    }
};

class DatabaseFileFixture : public StoreFixture {
protected:
    std::string templatePath() const { return std::string(PLINKORA_BUNDLE_DIR) + "/plinkora.sql"; }

    // Opens the shared database as a start does; the console lines written meanwhile.
    std::string start() {
        PlinkoraDB::resetSharedDB();
        platform::Console::startCapture();
        PlinkoraDB::sharedDB();
        return joined(platform::Console::stopCapture());
    }

    // The database and everything kept beside it (the error log stays).
    void removeDatabaseFiles() {
        for (const auto& entry : std::filesystem::directory_iterator(platform::Paths::documents()))
            if (entry.path().filename().string().rfind("plinkora21.sql", 0) == 0) std::filesystem::remove(entry.path());
    }

    // Leaves the database file and its journal as a crash in the middle of
    // a large write leaves them: part of the write in the file, the pages it
    // replaced in the journal. `insert` reads from n, the numbers 1 to 3000.
    void leaveMidTransaction(const std::string& insert = "INSERT INTO photos (path) SELECT hex(randomblob(200)) FROM n") {
        std::string crashed = (root() / "crashed.sql").string();
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(databasePath().c_str(), &db), SQLITE_OK);
        std::string sql = "PRAGMA cache_size=1; BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n "
                          "WHERE i<3000) " + insert;
        ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        std::filesystem::copy_file(databasePath(), crashed);
        std::filesystem::copy_file(databasePath() + "-journal", crashed + "-journal");
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        std::filesystem::rename(crashed, databasePath());
        std::filesystem::rename(crashed + "-journal", databasePath() + "-journal");
    }

    // Leaves the database file and its log as they are at this moment, as a
    // kill of the process leaves them, and closes the shared database.
    void leaveAsAKillLeavesIt() {
        std::string crashed = (root() / "crashed.sql").string();
        std::filesystem::copy_file(databasePath(), crashed);
        std::filesystem::copy_file(databasePath() + "-wal", crashed + "-wal");
        PlinkoraDB::resetSharedDB();
        std::filesystem::rename(crashed, databasePath());
        std::filesystem::rename(crashed + "-wal", databasePath() + "-wal");
        std::filesystem::remove(databasePath() + "-shm");
    }

    // The template with one task, marked by a first save and closed: a data folder after a clean quit.
    void installMarkedFile() {
        installTemplate("INSERT INTO tasks (title) VALUES ('first')");
        start();
        PlinkoraDB::sharedDB().executeSQL("INSERT INTO tasks (title) VALUES ('marked')");
        PlinkoraDB::resetSharedDB();
        ASSERT_FALSE(std::filesystem::exists(databasePath() + "-wal"));
    }

    // Saves a task titled `title` and tells the test through `says` when it returned done.
    static void saveAndSay(PlinkoraDB& db, const std::string& title, int says) {
        db.executeSQL("INSERT INTO tasks (title) VALUES ('" + title + "')");
        if (db.sqlResultCode() == SQLITE_DONE) (void)!::write(says, (title + "\n").data(), title.size() + 1);
    }

    // Every title in `reported` (one a line) that the file no longer holds.
    std::vector<std::string> lost(const std::string& reported) {
        std::set<std::string> stored;
        for (const auto& title : titles()) stored.insert(title);
        std::vector<std::string> gone;
        std::istringstream lines(reported);
        for (std::string title; std::getline(lines, title);)
            if (!stored.count(title)) gone.push_back(title);
        return gone;
    }

    // The file and its log as a kill during a checkpoint leaves them: the
    // checkpoint's new mark committed, the log whole, the file as the copy
    // left it (`cut` takes back what it had not reached yet); the shared
    // database closed.
    void leaveAsAKillInACheckpointLeavesIt(const std::function<void(const std::string& file)>& cut = {}) {
        PlinkoraDB::sharedDB().executeSQL("PRAGMA user_version=12345");
        const std::string crashed = (root() / "crashed.sql").string();
        std::filesystem::copy_file(databasePath() + "-wal", crashed + "-wal");
        ASSERT_EQ(sqlite3_wal_checkpoint_v2(PlinkoraDB::sharedDB().sqliteDB(), nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                            nullptr, nullptr),
                  SQLITE_OK);
        std::filesystem::copy_file(databasePath(), crashed);
        PlinkoraDB::resetSharedDB();
        if (cut) cut(crashed);
        std::filesystem::rename(crashed, databasePath());
        std::filesystem::rename(crashed + "-wal", databasePath() + "-wal");
        std::filesystem::remove(databasePath() + "-shm");
    }

    // What SQLite's integrity check of the open database says ("ok": whole).
    static std::string integrity() {
        auto check = PlinkoraDB::sharedDB().findBySQL("PRAGMA integrity_check");
        return check.size() == 1 ? check[0]["integrity_check"].stringValue() : "<" + std::to_string(check.size()) + " rows>";
    }

    std::vector<std::string> titles() {
        std::vector<std::string> all;
        for (const auto& row : PlinkoraDB::sharedDB().findBySQL("SELECT title FROM tasks ORDER BY pk"))
            all.push_back(row["title"].string());
        return all;
    }

    void writeDatabaseFile(const std::vector<std::uint8_t>& bytes) {
        ASSERT_TRUE(platform::AtomicFile::write(databasePath(), bytes));
    }

    // A database file made by SQL alone.
    std::vector<std::uint8_t> databaseFrom(const std::string& sql) {
        std::string path = (root() / "made.sql").string();
        std::filesystem::remove(path);
        runSQL(path, sql);
        return bytesOf(path);
    }
};
