#pragma once
// A file-system layer of SQLite's own kind put in front of the default one
// for a test: while an object of it lives it is SQLite's default, so every
// connection opened meanwhile (the application's too) passes through it.
// Every call goes on to the layer below; the test counts the flushes (syncs
// of the database, its journal or its log) and can make the disk full: the
// files may then grow by no more than the bytes left free, and a write that
// would grow them further fails as a full disk fails (SQLITE_FULL, nothing
// written). Space given back by a truncation or a deletion is free again.
// One at a time; make it before the database opens and let it go after the
// database has closed.

#include <sqlite3.h>

#include <cstdint>
#include <optional>

class SQLiteTestVFS {
public:
    SQLiteTestVFS();
    ~SQLiteTestVFS();
    SQLiteTestVFS(const SQLiteTestVFS&) = delete;
    SQLiteTestVFS& operator=(const SQLiteTestVFS&) = delete;

    // Flushes so far.
    int syncs() const;
    // From now on the files may grow by `bytes` in all; nullopt: no limit (the start).
    void setFreeBytes(std::optional<std::int64_t> bytes);
    // Plays `db`'s write-ahead log into the file and empties it, then leaves
    // `bytes` free: from then on every commit must grow the log.
    void fillDiskLeaving(sqlite3* db, std::int64_t bytes);
    // What is left of the limit (nullopt without one).
    std::optional<std::int64_t> freeBytes() const;
    // Writes refused for want of space so far.
    int refusedWrites() const;

private:
    sqlite3_vfs* previous_ = nullptr;
};
