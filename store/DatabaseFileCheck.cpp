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
std::optional<DatabaseFileCheck> checkHeader(const std::string& path, std::uint64_t size, bool* usualFormat = nullptr) {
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
    if (size < expected)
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
    if (auto headerVerdict = checkHeader(path, static_cast<std::uint64_t>(st.st_size))) return *headerVerdict;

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
