/*
 * Wraps SQLite's default VFS, forwarding its calls while counting syncs and keeping a budget of
 * free bytes. Opening a file builds the base VFS's file object behind a small header whose method
 * table points here, so later calls on that file reach the layer first and then the base object.
 * Writes, truncations and deletions settle the budget under one mutex. The state is global because
 * SQLite's callbacks are plain functions, so connections opened through the layer share it.
 */
#include "tests/support/SQLiteTestVFS.hpp"

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <mutex>

namespace {

// Set on the first call of layer(), which comes before registration, so it is ready before SQLite
// can call a callback.
sqlite3_vfs* g_base = nullptr;
std::atomic<int> g_syncs{0};
std::atomic<int> g_refused{0};
// The space left while the disk is limited (nullopt: not limited), under g_spaceLock.
std::mutex g_spaceLock;
std::optional<std::int64_t> g_free;

// A file of the layer: the base file follows this header.
struct LayeredFile {
    // Must stay the first member: SQLite passes sqlite3_file pointers, and base() casts them back
    // to LayeredFile.
    sqlite3_file header;
    sqlite3_file* base() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};
sqlite3_file* base(sqlite3_file* f) { return reinterpret_cast<LayeredFile*>(f)->base(); }

// A failed size query counts as 0, so a write then counts as growth up to its full end offset.
std::int64_t sizeOf(sqlite3_file* file) {
    sqlite3_int64 size = 0;
    return file->pMethods->xFileSize(file, &size) == SQLITE_OK ? size : 0;
}

int fileClose(sqlite3_file* f) { return base(f)->pMethods ? base(f)->pMethods->xClose(base(f)) : SQLITE_OK; }
int fileRead(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return base(f)->pMethods->xRead(base(f), b, n, o); }
int fileWrite(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
    // Held from the size check to the deduction, so two connections cannot spend the same free
    // bytes.
    std::lock_guard<std::mutex> guard(g_spaceLock);
    if (!g_free) return base(f)->pMethods->xWrite(base(f), b, n, o);
    // Only bytes past the present end count. In an 8192-byte file, 4096 bytes at offset 8192 grow
    // it by 4096, while the same write at offset 0 gives -4096 and passes even with nothing free.
    const std::int64_t growth = o + n - sizeOf(base(f));
    if (growth > *g_free) {
        ++g_refused;
        return SQLITE_FULL;
    }
    const int rc = base(f)->pMethods->xWrite(base(f), b, n, o);
    if (rc == SQLITE_OK && growth > 0) *g_free -= growth;
    return rc;
}
int fileTruncate(sqlite3_file* f, sqlite3_int64 s) {
    std::lock_guard<std::mutex> guard(g_spaceLock);
    // Measured before the cut: going from 12288 to 4096 bytes gives 8192 back.
    const std::int64_t before = sizeOf(base(f));
    const int rc = base(f)->pMethods->xTruncate(base(f), s);
    if (rc == SQLITE_OK && g_free && before > s) *g_free += before - s;
    return rc;
}
int fileSync(sqlite3_file* f, int flags) {
    // Counted before the base call, so a sync that fails counts too.
    ++g_syncs;
    return base(f)->pMethods->xSync(base(f), flags);
}
int fileSize(sqlite3_file* f, sqlite3_int64* s) { return base(f)->pMethods->xFileSize(base(f), s); }
int fileLock(sqlite3_file* f, int l) { return base(f)->pMethods->xLock(base(f), l); }
int fileUnlock(sqlite3_file* f, int l) { return base(f)->pMethods->xUnlock(base(f), l); }
int fileCheckLock(sqlite3_file* f, int* r) { return base(f)->pMethods->xCheckReservedLock(base(f), r); }
int fileControl(sqlite3_file* f, int op, void* a) { return base(f)->pMethods->xFileControl(base(f), op, a); }
int fileSectorSize(sqlite3_file* f) { return base(f)->pMethods->xSectorSize(base(f)); }
int fileCharacteristics(sqlite3_file* f) { return base(f)->pMethods->xDeviceCharacteristics(base(f)); }
int fileShmMap(sqlite3_file* f, int i, int s, int e, void volatile** p) {
    return base(f)->pMethods->xShmMap(base(f), i, s, e, p);
}
int fileShmLock(sqlite3_file* f, int o, int n, int fl) { return base(f)->pMethods->xShmLock(base(f), o, n, fl); }
void fileShmBarrier(sqlite3_file* f) { base(f)->pMethods->xShmBarrier(base(f)); }
int fileShmUnmap(sqlite3_file* f, int d) { return base(f)->pMethods->xShmUnmap(base(f), d); }
int fileFetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return base(f)->pMethods->xFetch(base(f), o, n, p); }
int fileUnfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return base(f)->pMethods->xUnfetch(base(f), o, p); }

// The entries follow the member order of sqlite3_io_methods; version 3 is what tells SQLite that
// the shared-memory and fetch methods are there.
const sqlite3_io_methods kLayeredMethods = {
    3,           fileClose,      fileRead,            fileWrite,  fileTruncate, fileSync,       fileSize,
    fileLock,    fileUnlock,     fileCheckLock,       fileControl, fileSectorSize, fileCharacteristics, fileShmMap,
    fileShmLock, fileShmBarrier, fileShmUnmap,        fileFetch,  fileUnfetch,
};

int vfsOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
    auto* file = reinterpret_cast<LayeredFile*>(f);
    std::memset(file->base(), 0, static_cast<std::size_t>(g_base->szOsFile));
    const int rc = g_base->xOpen(g_base, name, file->base(), flags, outFlags);
    // SQLite closes a file whose method table is set, even after a failed open, so a failure must
    // leave it null.
    file->header.pMethods = rc == SQLITE_OK ? &kLayeredMethods : nullptr;
    return rc;
}
int vfsDelete(sqlite3_vfs*, const char* name, int syncDir) {
    std::lock_guard<std::mutex> guard(g_spaceLock);
    struct stat info {};
    // The size has to be read while the file still exists; a missing file gives back 0.
    const std::int64_t size = ::stat(name, &info) == 0 ? info.st_size : 0;
    const int rc = g_base->xDelete(g_base, name, syncDir);
    if (rc == SQLITE_OK && g_free) *g_free += size;
    return rc;
}
int vfsAccess(sqlite3_vfs*, const char* n, int f, int* r) { return g_base->xAccess(g_base, n, f, r); }
int vfsFullPathname(sqlite3_vfs*, const char* n, int s, char* o) { return g_base->xFullPathname(g_base, n, s, o); }
int vfsRandomness(sqlite3_vfs*, int n, char* o) { return g_base->xRandomness(g_base, n, o); }
int vfsSleep(sqlite3_vfs*, int m) { return g_base->xSleep(g_base, m); }
int vfsCurrentTime(sqlite3_vfs*, double* t) { return g_base->xCurrentTime(g_base, t); }
int vfsLastError(sqlite3_vfs*, int n, char* o) { return g_base->xGetLastError(g_base, n, o); }
int vfsCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) { return g_base->xCurrentTimeInt64(g_base, t); }

sqlite3_vfs& layer() {
    static sqlite3_vfs vfs = [] {
        // Runs once, before the layer is registered. Looked up while the layer was the default, it
        // would find the layer itself and the forwarding would never end.
        g_base = sqlite3_vfs_find(nullptr);
        sqlite3_vfs v{};
        v.iVersion = 2;
        // SQLite allocates this many bytes per open file, so it must hold the header and the base
        // object behind it.
        v.szOsFile = static_cast<int>(sizeof(LayeredFile)) + g_base->szOsFile;
        v.mxPathname = g_base->mxPathname;
        v.zName = "plinkora-test-layer";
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

}  // namespace

SQLiteTestVFS::SQLiteTestVFS() {
    previous_ = sqlite3_vfs_find(nullptr);
    // Cleared before registering, so no connection starts under an earlier limit.
    setFreeBytes(std::nullopt);
    sqlite3_vfs_register(&layer(), 1);
}

SQLiteTestVFS::~SQLiteTestVFS() {
    sqlite3_vfs_unregister(&layer());
    // Registering again with 1 makes the earlier VFS the default once more.
    if (previous_) sqlite3_vfs_register(previous_, 1);
    setFreeBytes(std::nullopt);
}

int SQLiteTestVFS::syncs() const { return g_syncs.load(); }

void SQLiteTestVFS::setFreeBytes(std::optional<std::int64_t> bytes) {
    std::lock_guard<std::mutex> guard(g_spaceLock);
    g_free = bytes;
}

void SQLiteTestVFS::fillDiskLeaving(sqlite3* db, std::int64_t bytes) {
    // Comes before the new limit, so the checkpoint's own writes do not use it up. With the log
    // cut to zero length, the next commit has no old frames to overwrite and must spend free
    // bytes.
    sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr);
    setFreeBytes(bytes);
}

std::optional<std::int64_t> SQLiteTestVFS::freeBytes() const {
    std::lock_guard<std::mutex> guard(g_spaceLock);
    return g_free;
}

// Neither this count nor the sync count is reset by a new object, so compare readings taken before
// and after.
int SQLiteTestVFS::refusedWrites() const { return g_refused.load(); }
