#pragma once
// The benchmarks' task database: a private folder, the application defaults
// (and the field order a launch keeps),
// and the seeded tasks of the list tests (tests/lists/SeededTasks.hpp) at the
// size a benchmark asks for, rebuilt only when the size changes. And the bare
// reading of a statement: stepped through SQLite, every column of every row
// read with its typed accessor, nothing kept (the floor of any reader).

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "platform/Paths.hpp"
#include "shell/PZPrefs.hpp"
#include "store/PlinkoraDB.hpp"
#include "tests/lists/SeededTasks.hpp"
#include "values/PZDate.hpp"

class SeededDatabase {
public:
    // In a folder of its own under `folder` (the system's temporary folder by default).
    explicit SeededDatabase(const std::string& name,
                            const std::filesystem::path& folder = std::filesystem::temp_directory_path()) {
        root_ = folder / (name + "-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(root_);
        platform::Paths::useRoot(root_.string());
        PZPrefs::registerDefaults();
        PZPrefs::convertToNewDisplayOrderPreference();   // as the application's launch: the fields shown are kept
    }
    ~SeededDatabase() {
        PlinkoraDB::resetSharedDB();
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    SeededDatabase(const SeededDatabase&) = delete;
    SeededDatabase& operator=(const SeededDatabase&) = delete;

    // A new database of `size` seeded tasks (and the seed's groups), plus `extraSQL`.
    void useSize(int size, const std::string& extraSQL = "") {
        if (size == size_) return;
        PlinkoraDB::resetSharedDB();
        std::filesystem::remove(platform::Paths::documents() + "/plinkora21.sql");
        PlinkoraDB& db = PlinkoraDB::sharedDB();
        SeedData seed = SeedData::make(size, PZDate::unixTimeOfMidnightToday(), PZDate::unixTimeOfNow());
        const SeedData groups;   // groups only in the text; the tasks go through one prepared statement
        std::lock_guard<std::recursive_mutex> guard(db.lock());   // the connection's one-user rule
        db.executeSQL("BEGIN");
        for (const std::string& statement : split(groups.insertSQL() + extraSQL)) db.executeSQL(statement);
        insertTasks(db.sqliteDB(), seed);
        db.executeSQL("COMMIT");
        size_ = size;
    }

    // Makes this database the one the application opens (its folder the
    // data folder), closing the one open; its file stays as it is.
    void makeCurrent() {
        platform::Paths::useRoot(root_.string());
        PlinkoraDB::resetSharedDB();
    }

    // Steps the statement, reading every column; answers the number of rows.
    static std::size_t bareSelect(const std::string& sql) {
        std::size_t rows = 0;
        std::int64_t sum = 0;
        std::lock_guard<std::recursive_mutex> guard(PlinkoraDB::sharedDB().lock());
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(PlinkoraDB::sharedDB().sqliteDB(), sql.c_str(), -1, &s, nullptr);
        const int columns = sqlite3_column_count(s);
        while (sqlite3_step(s) == SQLITE_ROW) {
            ++rows;
            for (int i = 0; i < columns; ++i) {
                switch (sqlite3_column_type(s, i)) {
                    case SQLITE_INTEGER: sum += sqlite3_column_int64(s, i); break;
                    case SQLITE_FLOAT: sum += static_cast<std::int64_t>(sqlite3_column_double(s, i)); break;
                    case SQLITE_TEXT:
                        sum += sqlite3_column_text(s, i)[0];
                        sum += sqlite3_column_bytes(s, i);
                        break;
                    default: break;
                }
            }
        }
        sqlite3_finalize(s);
        benchmark::DoNotOptimize(sum);
        return rows;
    }

private:
    // The statements of a text of "INSERT ...);" statements.
    static std::vector<std::string> split(const std::string& sql) {
        std::vector<std::string> out;
        std::size_t start = 0, end;
        while ((end = sql.find(");", start)) != std::string::npos) {
            out.push_back(sql.substr(start, end + 1 - start));
            start = end + 2;
        }
        return out;
    }

    static void insertTasks(sqlite3* db, const SeedData& seed) {
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO tasks (pk,title,folder,context,goal,location,priority,status,starred,duration,"
                           "duedate,startdate,completed,date_added,modified,parentid,children,assignedUserID,tag,note) "
                           "VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                           -1, &s, nullptr);
        for (const SeedTask& t : seed.tasks) {
            const std::int64_t numbers[] = {t.folder,    t.context,  t.goal,     t.location,  t.priority,
                                            t.status,    t.starred,  t.duration, t.duedate,   t.startdate,
                                            t.completed, t.dateAdded, t.modified, t.parentid, t.children,
                                            t.assignedUserID};
            sqlite3_bind_int64(s, 1, t.pk);
            sqlite3_bind_text(s, 2, t.title.c_str(), -1, SQLITE_TRANSIENT);
            int index = 3;
            for (std::int64_t n : numbers) sqlite3_bind_int64(s, index++, n);
            sqlite3_bind_text(s, index++, t.tag.c_str(), -1, SQLITE_TRANSIENT);
            std::string note = "note of " + t.title;
            sqlite3_bind_text(s, index, note.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(s);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
    }

    std::filesystem::path root_;
    int size_ = 0;
};
