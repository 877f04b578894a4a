#include "store/DatabaseFileCheck.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/Paths.hpp"
#include "store/SchemaNames.hpp"

const char* const DatabaseFileCheck::kRequiredTables[] = {"tasks", "folders", "contexts", "goals", "queuedDeletes",
                                                          "prefs"};

namespace {

using Verdict = DatabaseFileCheck::Verdict;

DatabaseFileCheck made(Verdict v, std::string reason = {}, int version = -1) {
    DatabaseFileCheck result;
    result.verdict = v;
    result.reason = std::move(reason);
    result.version = version;
    return result;
}

std::uint32_t bigEndian(const unsigned char* p, int size) {
    std::uint32_t v = 0;
    for (int i = 0; i < size; ++i) v = v << 8 | p[i];
    return v;
}

// The file's first 100 bytes (the SQLite header) against its size: nullopt
// when they describe a whole SQLite file, else the verdict.
// `logBeside`: a write-ahead log or journal with something in it stands
// beside the file, and may hold pages past the file's end (a checkpoint copies the
// header page first, the file grows as the pages after it are copied).
std::optional<DatabaseFileCheck> checkHeader(const std::string& path, std::uint64_t size, bool* usualFormat = nullptr,
                                             bool logBeside = false) {
    if (size == 0) return made(Verdict::Unusable, "the file is empty");
    unsigned char header[100] = {};
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return made(Verdict::Unreadable, std::strerror(errno));
    ssize_t n = 0;
    do {
        n = ::pread(fd, header, sizeof header, 0);
    } while (n < 0 && errno == EINTR);
    int code = errno;
    ::close(fd);
    if (n < 0) return made(Verdict::Unreadable, std::strerror(code));
    static const char kMagic[] = "SQLite format 3";  // and its NUL: 16 bytes
    if (n < static_cast<ssize_t>(sizeof header) || std::memcmp(header, kMagic, sizeof kMagic) != 0)
        return made(Verdict::Unusable, "the file is not an SQLite database");
    std::uint32_t pageSize = bigEndian(header + 16, 2);
    if (pageSize == 1) pageSize = 65536;
    if (pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return made(Verdict::Unusable, "the file's header is damaged");
    // The page count in the header counts only when the change counter
    // matches the number it was written with (as SQLite itself reads it).
    std::uint64_t pages = bigEndian(header + 28, 4);
    bool pagesValid = pages != 0 && bigEndian(header + 24, 4) == bigEndian(header + 92, 4);
    std::uint64_t expected = pagesValid ? pages * pageSize : pageSize;
    if (size < expected && !logBeside)
        return made(Verdict::Unusable, "the file is cut short (" + std::to_string(size) + " of its " +
                                              std::to_string(expected) + " bytes)");
    // The file format's read and write versions: 1 for a rollback journal, 2 for a write-ahead log.
    if (usualFormat) *usualFormat = header[18] == header[19] && (header[18] == 1 || header[18] == 2);
    return std::nullopt;
}

struct Connection {
    sqlite3* db = nullptr;
    ~Connection() { sqlite3_close_v2(db); }
};

struct Statement {
    sqlite3_stmt* statement = nullptr;
    ~Statement() { sqlite3_finalize(statement); }
};

bool damaged(int code) { return code == SQLITE_NOTADB || code == SQLITE_CORRUPT || code == SQLITE_FORMAT; }

// The tables and the version, read through `db`. `retryWritable` is set
// when SQLite needs a connection that may write (an unfinished transaction
// to roll back) before it can answer.
DatabaseFileCheck inspect(sqlite3* db, int oldest, int newest, bool& retryWritable) {
    retryWritable = false;
    auto failure = [&](int code) {
        std::string message = sqlite3_errmsg(db);
        if ((sqlite3_extended_errcode(db) & 0xFF) == SQLITE_READONLY) retryWritable = true;
        return damaged(code & 0xFF) ? made(Verdict::Unusable, "the file is damaged (" + message + ")")
                                    : made(Verdict::Unreadable, message);
    };
    // The file's table names, read once (the first statement also reads the schema).
    std::set<std::string> tables;
    if (int rc = readSchemaNames(db, "table", tables); rc != SQLITE_OK) return failure(rc);
    for (const char* table : DatabaseFileCheck::kRequiredTables) {
        if (!tables.count(table))
            return made(Verdict::Unusable, std::string("it has no table ") + table +
                                                  " (it is not a Plinkora database)");
    }
    Statement s;
    int rc = sqlite3_prepare_v2(db, "SELECT val1 FROM prefs WHERE pk=1000", -1, &s.statement, nullptr);
    if (rc == SQLITE_ERROR)
        return made(Verdict::Unusable, "its prefs table is not Plinkora's (" + std::string(sqlite3_errmsg(db)) + ")");
    if (rc != SQLITE_OK) return failure(rc);
    rc = sqlite3_step(s.statement);
    if (rc == SQLITE_DONE) return made(Verdict::Usable);  // no version row: the current schema
    if (rc != SQLITE_ROW) return failure(rc);
    int version = sqlite3_column_int(s.statement, 0);
    if (version < oldest || version > newest)
        return made(Verdict::OtherVersion, "it is at schema version " + std::to_string(version), version);
    return made(Verdict::Usable, {}, version);
}

DatabaseFileCheck inspectFile(const std::string& path, int flags, int oldest, int newest, bool& retryWritable) {
    Connection connection;
    int rc = sqlite3_open_v2(path.c_str(), &connection.db, flags, nullptr);
    if (rc != SQLITE_OK) {
        retryWritable = false;
        return made(Verdict::Unreadable, connection.db ? sqlite3_errmsg(connection.db) : sqlite3_errstr(rc));
    }
    // The last connection to close would copy the log into the file.
    sqlite3_db_config(connection.db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    sqlite3_busy_timeout(connection.db, DatabaseFileCheck::kBusyTimeoutMilliseconds);
    return inspect(connection.db, oldest, newest, retryWritable);
}

constexpr const char* kCompanions[] = {"-journal", "-wal"};

// Whether a companion file beside the database may hold what a crash left
// to play back. An empty write-ahead log holds nothing: it is what a
// process that ends with its connection open (the terminal application
// does) leaves when it wrote nothing since the last checkpoint.
bool mayHoldChanges(const std::string& path, const char* companion) {
    struct stat st {};
    if (::stat((path + companion).c_str(), &st) != 0) return errno != ENOENT && errno != ENOTDIR;
    return std::strcmp(companion, "-wal") != 0 || !S_ISREG(st.st_mode) || st.st_size != 0;
}

// A copy of the file and its journal in a private temporary folder, removed with the object.
struct ScratchCopy {
    std::filesystem::path folder, file;
    ~ScratchCopy() {
        std::error_code ec;
        if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    }
    bool make(const std::string& path) {
        static std::atomic<unsigned> counter{0};
        folder = std::filesystem::path(platform::Paths::temporary()) /
                 ("database-check-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        file = folder / "copy.sql";
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
        if (!std::filesystem::create_directory(folder, ec)) return false;
        if (!std::filesystem::copy_file(path, file, ec)) return false;
        for (const char* companion : kCompanions) {
            if (std::filesystem::exists(path + companion, ec) &&
                !std::filesystem::copy_file(path + companion, file.string() + companion, ec))
                return false;
        }
        return true;
    }
};

}  // namespace

DatabaseFileCheck DatabaseFileCheck::checkAndOpen(const std::string& path, int oldestVersion, int newestVersion,
                                                  sqlite3** opened) {
    *opened = nullptr;
    // The quick look, through the connection the application keeps: for a
    // whole file with a rollback journal or a write-ahead log and neither a
    // journal nor a log with anything in it beside it (nothing a crash left
    // to play back), opening it for writing and reading its tables writes
    // nothing to it.
    struct stat st {};
    bool usualFormat = false;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        !checkHeader(path, static_cast<std::uint64_t>(st.st_size), &usualFormat) && usualFormat &&
        std::none_of(std::begin(kCompanions), std::end(kCompanions),
                     [&](const char* companion) { return mayHoldChanges(path, companion); })) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_busy_timeout(db, kBusyTimeoutMilliseconds);
            bool retryWritable = false;
            DatabaseFileCheck result = inspect(db, oldestVersion, newestVersion, retryWritable);
            if (result.verdict == Verdict::Usable) {
                *opened = db;
                return result;
            }
        }
        sqlite3_close_v2(db);
    }
    // Anything else gets the full look, which never writes to the file.
    return check(path, oldestVersion, newestVersion);
}

DatabaseFileCheck DatabaseFileCheck::check(const std::string& path, int oldestVersion, int newestVersion) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return made(Verdict::Absent);
        return made(Verdict::Unreadable, std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode)) return made(Verdict::Unreadable, "it is not a regular file");
    // Beside a log or a journal, a file shorter than its header says is for
    // SQLite's look to judge (a commit killed midway leaves it so too).
    const bool logBeside = std::any_of(std::begin(kCompanions), std::end(kCompanions),
                                       [&](const char* companion) { return mayHoldChanges(path, companion); });
    if (auto headerVerdict = checkHeader(path, static_cast<std::uint64_t>(st.st_size), nullptr, logBeside))
        return *headerVerdict;

    bool retryWritable = false;
    DatabaseFileCheck result = inspectFile(path, SQLITE_OPEN_READONLY, oldestVersion, newestVersion, retryWritable);
    if (!retryWritable) return result;
    // SQLite must first finish what a crash left (roll back a journal,
    // recover a write-ahead log): that is done on a copy, so that the file
    // stays as it was found until it is known to be this application's.
    ScratchCopy copy;
    if (!copy.make(path)) return made(Verdict::Unreadable, "it cannot be copied for a look at it");
    return inspectFile(copy.file.string(), SQLITE_OPEN_READWRITE, oldestVersion, newestVersion, retryWritable);
}

namespace {

// Reads `size` bytes at `offset`; false when the file holds fewer.
bool readAt(int fd, unsigned char* into, std::size_t size, off_t offset) {
    std::size_t filled = 0;
    while (filled < size) {
        ssize_t n = ::pread(fd, into + filled, size - filled, offset + static_cast<off_t>(filled));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        filled += static_cast<std::size_t>(n);
    }
    return true;
}

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// The running checksum of a write-ahead log: pairs of 32-bit words, in the
// byte order the log's magic number names.
struct LogChecksum {
    std::uint32_t first = 0, second = 0;
    bool bigEndianWords = false;
    void add(const unsigned char* p, std::size_t size) {
        for (std::size_t i = 0; i + 8 <= size; i += 8) {
            first += word(p + i) + second;
            second += word(p + i + 4) + first;
        }
    }
    std::uint32_t word(const unsigned char* p) const {
        return bigEndianWords ? bigEndian(p, 4)
                              : static_cast<std::uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 |
                                    static_cast<std::uint32_t>(p[3]) << 24;
    }
};

constexpr std::uint32_t kLogMagic = 0x377f0682;   // the low bit: big-endian checksum words
constexpr std::size_t kLogHeaderSize = 32, kFrameHeaderSize = 24;
constexpr std::size_t kUserVersionOffset = 60;    // in the file's header, the application's mark

// Whether another process holds the database open: every SQLite connection
// holds a read lock on the file's shared-lock bytes while it is open.
bool openElsewhere(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x40000002;   // SQLite's shared-lock range, past the pending and reserved bytes
    lock.l_len = 510;
    return ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

}  // namespace

DatabaseFileCheck::LogVerdict DatabaseFileCheck::checkLog(const std::string& path, std::string* why) {
    const std::string logPath = path + "-wal";
    struct stat st {};
    if (::stat(logPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::size_t>(st.st_size) < kLogHeaderSize)
        return LogVerdict::NothingToPlay;   // a log that is no file is refused by the look at the file
    FileDescriptor file, log;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    log.fd = ::open(logPath.c_str(), O_RDONLY | O_CLOEXEC);
    unsigned char header[100], logHeader[kLogHeaderSize];
    // A file that cannot be read as SQLite's is for the look at the file to judge.
    if (file.fd < 0 || log.fd < 0 || !readAt(file.fd, header, sizeof header, 0) ||
        std::memcmp(header, "SQLite format 3", 16) != 0 || !readAt(log.fd, logHeader, sizeof logHeader, 0))
        return LogVerdict::NothingToPlay;
    std::uint32_t filePageSize = bigEndian(header + 16, 2);
    if (filePageSize == 1) filePageSize = 65536;
    const std::uint32_t fileMark = bigEndian(header + kUserVersionOffset, 4);

    // The log's header as SQLite checks it: a log it would not read plays nothing.
    const std::uint32_t magic = bigEndian(logHeader, 4);
    const std::uint32_t pageSize = bigEndian(logHeader + 8, 4);
    if ((magic & ~1u) != kLogMagic || pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return LogVerdict::NothingToPlay;
    LogChecksum sum;
    sum.bigEndianWords = (magic & 1) != 0;
    sum.add(logHeader, 24);
    if (sum.first != bigEndian(logHeader + 24, 4) || sum.second != bigEndian(logHeader + 28, 4))
        return LogVerdict::NothingToPlay;

    // The frames SQLite would play: those whose salts are the header's and
    // whose checksums run on unbroken, up to the last one that ends a
    // transaction. The marks of the header pages among them.
    std::set<std::uint32_t> marks, pendingMarks;
    std::size_t committed = 0, pending = 0;
    std::vector<unsigned char> frame(kFrameHeaderSize + pageSize);
    for (off_t offset = kLogHeaderSize;
         offset + static_cast<off_t>(frame.size()) <= st.st_size && readAt(log.fd, frame.data(), frame.size(), offset);
         offset += static_cast<off_t>(frame.size())) {
        if (std::memcmp(frame.data() + 8, logHeader + 16, 8) != 0) break;
        sum.add(frame.data(), 8);
        sum.add(frame.data() + kFrameHeaderSize, pageSize);
        if (sum.first != bigEndian(frame.data() + 16, 4) || sum.second != bigEndian(frame.data() + 20, 4)) break;
        ++pending;
        if (bigEndian(frame.data(), 4) == 1)
            pendingMarks.insert(bigEndian(frame.data() + kFrameHeaderSize + kUserVersionOffset, 4));
        if (bigEndian(frame.data() + 4, 4) != 0) {   // the database's size after the transaction: its last frame
            committed += pending;
            pending = 0;
            marks.insert(pendingMarks.begin(), pendingMarks.end());
            pendingMarks.clear();
        }
    }
    if (committed == 0) return LogVerdict::NothingToPlay;
    if (openElsewhere(file.fd)) return LogVerdict::InUse;
    auto foreign = [&](const std::string& reason) {
        if (why) *why = reason;
        return LogVerdict::NotFilesOwn;
    };
    if (pageSize != filePageSize) return foreign("its pages are not the size of the file's");
    // Set aside only on proof: a copy of the header page carrying another
    // file's mark and none carrying this file's. A log with no header page,
    // or only unmarked ones (another SQLite program's writes, an earlier
    // release's), is played as SQLite plays it; so is any log beside a file
    // that has no mark yet.
    marks.erase(0);
    if (fileMark == 0 || marks.empty() || marks.count(fileMark)) return LogVerdict::FilesOwn;
    return foreign("it was written for another file or another copy of it");
}

std::optional<DatabaseFileCheck::LogState> DatabaseFileCheck::logState(sqlite3* db) {
    // The index begins with two copies of its header (48 bytes each; equal
    // when whole: a writer writes the second, then the first) and the
    // checkpoint's record, in the machine's byte order: the header's last
    // committed frame at 16, the record's frames copied into the file at 96.
    constexpr std::size_t kHeaderSize = 48, kInitialisedAt = 12, kFramesAt = 16, kCopiedAt = 96;
    constexpr std::uint32_t kIndexVersion = 3007000;
    constexpr int kRegionSize = 32768;
    sqlite3_file* file = nullptr;
    if (!db || sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file ||
        !file->pMethods || file->pMethods->iVersion < 2 || !file->pMethods->xShmMap)
        return std::nullopt;
    void volatile* region = nullptr;
    if (file->pMethods->xShmMap(file, 0, kRegionSize, 0, &region) != SQLITE_OK || !region) return std::nullopt;
    const auto* shared = static_cast<const volatile unsigned char*>(region);
    unsigned char index[kCopiedAt + 4];
    auto copy = [&](std::size_t from, std::size_t size) {
        for (std::size_t i = from; i < from + size; ++i) index[i] = shared[i];
    };
    copy(0, kHeaderSize);
    file->pMethods->xShmBarrier(file);
    copy(kHeaderSize, sizeof index - kHeaderSize);
    auto native = [&](std::size_t at) {
        std::uint32_t value = 0;
        std::memcpy(&value, index + at, sizeof value);
        return value;
    };
    if (std::memcmp(index, index + kHeaderSize, kHeaderSize) != 0 || native(0) != kIndexVersion ||
        index[kInitialisedAt] != 1)
        return std::nullopt;
    LogState state;
    state.frames = native(kFramesAt);
    state.copied = native(kCopiedAt);
    if (state.copied > state.frames) return std::nullopt;
    return state;
}
