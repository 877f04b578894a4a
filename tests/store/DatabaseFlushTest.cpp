// What an edit costs the disk: each saved change is one commit, and a commit
// is one flush (the write-ahead log's), still on the disk when the call
// returns (synchronous FULL). Flushes are counted by a file-system layer of
// SQLite's own kind put in front of the default one for the test: every
// sync of the database, its journal or its log passes through it.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <string>

#include "TaskFixture.hpp"

namespace {

std::atomic<int> g_syncs{0};
sqlite3_vfs* g_base = nullptr;

// A file of the counting layer: the base file follows this header.
struct CountedFile {
    sqlite3_file header;
    sqlite3_file* base() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
CountedFile* counted(sqlite3_file* f) { return reinterpret_cast<CountedFile*>(f); }

int fileClose(sqlite3_file* f) {
    sqlite3_file* base = counted(f)->base();
    return base->pMethods ? base->pMethods->xClose(base) : SQLITE_OK;
}
int fileRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) {
    return counted(f)->base()->pMethods->xRead(counted(f)->base(), b, n, o);
}
int fileWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    return counted(f)->base()->pMethods->xWrite(counted(f)->base(), b, n, o);
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 s) {
    return counted(f)->base()->pMethods->xTruncate(counted(f)->base(), s);
}
int fileSync(sqlite3_file* f, int flags) {
    ++g_syncs;
    return counted(f)->base()->pMethods->xSync(counted(f)->base(), flags);
}
int fileSize(sqlite3_file* f, sqlite3_int64* s) { return counted(f)->base()->pMethods->xFileSize(counted(f)->base(), s); }
int fileLock(sqlite3_file* f, int l) { return counted(f)->base()->pMethods->xLock(counted(f)->base(), l); }
int fileUnlock(sqlite3_file* f, int l) { return counted(f)->base()->pMethods->xUnlock(counted(f)->base(), l); }
int fileCheckLock(sqlite3_file* f, int* r) {
    return counted(f)->base()->pMethods->xCheckReservedLock(counted(f)->base(), r);
}
int fileControl(sqlite3_file* f, int op, void* a) {
    return counted(f)->base()->pMethods->xFileControl(counted(f)->base(), op, a);
}
int fileSectorSize(sqlite3_file* f) { return counted(f)->base()->pMethods->xSectorSize(counted(f)->base()); }
int fileCharacteristics(sqlite3_file* f) {
    return counted(f)->base()->pMethods->xDeviceCharacteristics(counted(f)->base());
}
int fileShmMap(sqlite3_file* f, int i, int s, int e, void volatile** p) {
    return counted(f)->base()->pMethods->xShmMap(counted(f)->base(), i, s, e, p);
}
int fileShmLock(sqlite3_file* f, int o, int n, int fl) {
    return counted(f)->base()->pMethods->xShmLock(counted(f)->base(), o, n, fl);
}
void fileShmBarrier(sqlite3_file* f) { counted(f)->base()->pMethods->xShmBarrier(counted(f)->base()); }
int fileShmUnmap(sqlite3_file* f, int d) { return counted(f)->base()->pMethods->xShmUnmap(counted(f)->base(), d); }
int fileFetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
    return counted(f)->base()->pMethods->xFetch(counted(f)->base(), o, n, p);
}
int fileUnfetch(sqlite3_file* f, sqlite3_int64 o, void* p) {
    return counted(f)->base()->pMethods->xUnfetch(counted(f)->base(), o, p);
}

const sqlite3_io_methods kCountedMethods = {
    3,           fileClose,      fileRead,      fileWrite,           fileTruncate,
    fileSync,    fileSize,       fileLock,      fileUnlock,          fileCheckLock,
    fileControl, fileSectorSize, fileCharacteristics, fileShmMap,    fileShmLock,
    fileShmBarrier, fileShmUnmap, fileFetch,    fileUnfetch,
};

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    CountedFile* file = counted(f);
    std::memset(file->base(), 0, static_cast<std::size_t>(g_base->szOsFile));
    const int rc = g_base->xOpen(g_base, name, file->base(), flags, outFlags);
    file->header.pMethods = rc == SQLITE_OK ? &kCountedMethods : nullptr;
    return rc;
}
int vfsDelete(sqlite3_vfs*, const char* n, int d) { return g_base->xDelete(g_base, n, d); }
int vfsAccess(sqlite3_vfs*, const char* n, int f, int* r) { return g_base->xAccess(g_base, n, f, r); }
int vfsFullPathname(sqlite3_vfs*, const char* n, int s, char* o) { return g_base->xFullPathname(g_base, n, s, o); }
int vfsRandomness(sqlite3_vfs*, int n, char* o) { return g_base->xRandomness(g_base, n, o); }
int vfsSleep(sqlite3_vfs*, int m) { return g_base->xSleep(g_base, m); }
int vfsCurrentTime(sqlite3_vfs*, double* t) { return g_base->xCurrentTime(g_base, t); }
int vfsLastError(sqlite3_vfs*, int n, char* o) { return g_base->xGetLastError(g_base, n, o); }
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) { return g_base->xCurrentTimeInt64(g_base, t); }

sqlite3_vfs& countingVFS() {
    static sqlite3_vfs vfs = [] {
        g_base = sqlite3_vfs_find(nullptr);
        sqlite3_vfs v{};
        v.iVersion = 2;
        v.szOsFile = static_cast<int>(sizeof(CountedFile)) + g_base->szOsFile;
        v.mxPathname = g_base->mxPathname;
        v.zName = "plinkora-flush-count";
        v.xOpen = vfsOpen;
        v.xDelete = vfsDelete;
        v.xAccess = vfsAccess;
        v.xFullPathname = vfsFullPathname;
        v.xRandomness = vfsRandomness;
        v.xSleep = vfsSleep;
        v.xCurrentTime = vfsCurrentTime;
        v.xGetLastError = vfsLastError;
        v.xCurrentTimeInt64 = vfsCurrentTimeInt64;
        return v;
    }();
    return vfs;
}

class DatabaseFlushTest : public TaskFixture {
protected:
    void SetUp() override {
        // Before the fixture opens the database, so that its connection counts.
        sqlite3_vfs_register(&countingVFS(), 1);
        TaskFixture::SetUp();
    }
    void TearDown() override {
        TaskFixture::TearDown();   // the database is closed first
        sqlite3_vfs_unregister(&countingVFS());
        sqlite3_vfs_register(g_base, 1);
    }

    // The flushes `edit` makes.
    static int flushesOf(const std::function<void()>& edit) {
        const int before = g_syncs.load();
        edit();
        return g_syncs.load() - before;
    }

    // A column of one task as another connection reads it from the file.
    std::string committed(std::uint32_t pk, const char* column) {
        sqlite3* reader = nullptr;
        std::string value = "<no row>";
        sqlite3_open_v2(databasePath().c_str(), &reader, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(reader, ("SELECT " + std::string(column) + " FROM tasks WHERE pk=?").c_str(), -1,
                           &statement, nullptr);
        sqlite3_bind_int64(statement, 1, pk);
        if (statement && sqlite3_step(statement) == SQLITE_ROW)
            value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        sqlite3_close(reader);
        return value;
    }
};

TEST_F(DatabaseFlushTest, AnEditIsOneFlushAndCommittedWhenItReturns) {
    ASSERT_TRUE(db_->isOpen());
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db_->sqliteDB(), "PRAGMA journal_mode", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)), "wal");
    sqlite3_finalize(statement);
    ASSERT_EQ(sqlite3_prepare_v2(db_->sqliteDB(), "PRAGMA synchronous", -1, &statement, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(statement, 0), 2) << "every commit is on the disk when it returns (FULL)";
    sqlite3_finalize(statement);

    // The log's first commit also writes its header once.
    auto first = Task::emptyTask();
    first->setTitle("first");
    ASSERT_NE(first->save(), 0u);

    auto task = Task::emptyTask();
    task->setTitle("added");
    std::uint32_t pk = 0;
    EXPECT_EQ(flushesOf([&] { pk = task->save(); }), 1) << "a quick add";
    ASSERT_NE(pk, 0u);
    EXPECT_EQ(committed(pk, "title"), "added");

    EXPECT_EQ(flushesOf([&] {
                  task->setStarred(true);
                  task->save();
              }),
              1)
        << "a star";
    EXPECT_EQ(committed(pk, "starred"), "1");

    EXPECT_EQ(flushesOf([&] {
                  task->setCompleted(static_cast<std::uint32_t>(wall(2026, 3, 10, 9, 30)));
                  task->save();
              }),
              1)
        << "a completion";
    EXPECT_NE(committed(pk, "completed"), "0");

    EXPECT_EQ(flushesOf([&] { task->destroy(); }), 1) << "a deletion";
    EXPECT_EQ(committed(pk, "title"), "<no row>");
}

}  // namespace
