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

// What the file's first 100 bytes (the SQLite header) say of it.
struct Header {
    std::uint32_t pageSize = 0;
    // The pages the header counts (1 when its count is not to be trusted).
    std::uint64_t pages = 1;
    // The file format's read and write versions: 1 for a rollback journal, 2 for a write-ahead log.
    bool usualFormat = false;
};

// Reads the header: nullopt when it describes an SQLite file (`header`
// filled), else the verdict.
std::optional<DatabaseFileCheck> readHeader(const std::string& path, std::uint64_t size, Header& facts) {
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
    facts.pageSize = pageSize;
    // The page count in the header counts only when the change counter
    // matches the number it was written with (as SQLite itself reads it).
    const std::uint64_t pages = bigEndian(header + 28, 4);
    facts.pages = pages != 0 && bigEndian(header + 24, 4) == bigEndian(header + 92, 4) ? pages : 1;
    facts.usualFormat = header[18] == header[19] && (header[18] == 1 || header[18] == 2);
    return std::nullopt;
}

DatabaseFileCheck cutShort(std::uint64_t size, std::uint64_t expected) {
    return made(Verdict::Unusable, "the file is cut short (" + std::to_string(size) + " of its " +
                                       std::to_string(expected) + " bytes)");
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
// In the file's header: the application's mark (the user version) and the
// mark it followed (the application id), as PlinkoraDB writes them.
constexpr std::size_t kMarkOffset = 60, kPreviousMarkOffset = 68;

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

// The page SQLite never writes (it holds the file's lock bytes).
std::uint32_t lockBytePage(std::uint32_t pageSize) { return 0x40000000u / pageSize + 1; }

// A copy of the file's header page in a write-ahead log: the mark it
// carries, the mark that one followed (a checkpoint that renews the mark
// keeps the one before beside it), and whether its transaction wrote the
// header page alone (a renewal's does; a write's carries other pages too).
struct HeaderCopy {
    std::uint32_t mark = 0, previous = 0;
    bool alone = false;
};

// What a crash's write-ahead log or rollback journal puts in place as SQLite
// opens the file: the database's size in pages after it, the pages it
// writes (sorted, each once), and (a log) how many frames it plays and its
// copies of the header page, in the order they were committed.
struct Companion {
    std::uint32_t pageSize = 0;
    std::uint64_t databasePages = 0;
    std::vector<std::uint32_t> pages;
    std::size_t committedFrames = 0;
    std::vector<HeaderCopy> headers;
};

// The log at `logPath` as SQLite plays it: its header as SQLite checks it,
// then the frames whose salts are the header's and whose checksums run on
// unbroken, up to the last one that ends a transaction. nullopt when SQLite
// would not read it, or it holds no whole transaction.
std::optional<Companion> readLog(const std::string& logPath) {
    FileDescriptor log;
    log.fd = ::open(logPath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    unsigned char header[kLogHeaderSize];
    if (log.fd < 0 || ::fstat(log.fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !readAt(log.fd, header, sizeof header, 0))
        return std::nullopt;
    const std::uint32_t magic = bigEndian(header, 4);
    const std::uint32_t pageSize = bigEndian(header + 8, 4);
    if ((magic & ~1u) != kLogMagic || pageSize < 512 || pageSize > 65536 || (pageSize & (pageSize - 1)) != 0)
        return std::nullopt;
    LogChecksum sum;
    sum.bigEndianWords = (magic & 1) != 0;
    sum.add(header, 24);
    if (sum.first != bigEndian(header + 24, 4) || sum.second != bigEndian(header + 28, 4)) return std::nullopt;

    Companion played;
    played.pageSize = pageSize;
    std::vector<std::uint32_t> pendingPages;
    std::vector<HeaderCopy> pendingHeaders;
    std::vector<unsigned char> frame(kFrameHeaderSize + pageSize);
    for (off_t offset = kLogHeaderSize;
         offset + static_cast<off_t>(frame.size()) <= st.st_size && readAt(log.fd, frame.data(), frame.size(), offset);
         offset += static_cast<off_t>(frame.size())) {
        if (std::memcmp(frame.data() + 8, header + 16, 8) != 0) break;
        sum.add(frame.data(), 8);
        sum.add(frame.data() + kFrameHeaderSize, pageSize);
        if (sum.first != bigEndian(frame.data() + 16, 4) || sum.second != bigEndian(frame.data() + 20, 4)) break;
        const std::uint32_t page = bigEndian(frame.data(), 4);
        if (page == 0) break;
        pendingPages.push_back(page);
        if (page == 1) {
            const unsigned char* fileHeader = frame.data() + kFrameHeaderSize;
            pendingHeaders.push_back(
                {bigEndian(fileHeader + kMarkOffset, 4), bigEndian(fileHeader + kPreviousMarkOffset, 4)});
        }
        if (const std::uint32_t size = bigEndian(frame.data() + 4, 4); size != 0) {   // the transaction's last frame
            const bool headerAlone =
                std::all_of(pendingPages.begin(), pendingPages.end(), [](std::uint32_t p) { return p == 1; });
            for (HeaderCopy& copy : pendingHeaders) copy.alone = headerAlone;
            played.committedFrames += pendingPages.size();
            played.databasePages = size;
            played.pages.insert(played.pages.end(), pendingPages.begin(), pendingPages.end());
            played.headers.insert(played.headers.end(), pendingHeaders.begin(), pendingHeaders.end());
            pendingPages.clear();
            pendingHeaders.clear();
        }
    }
    if (played.committedFrames == 0) return std::nullopt;
    std::sort(played.pages.begin(), played.pages.end());
    played.pages.erase(std::unique(played.pages.begin(), played.pages.end()), played.pages.end());
    return played;
}

// The rollback journal at `journalPath` as SQLite plays it back when it is
// hot (a crash's): the database's size before the write (the first
// header's), and the pages of the records it puts back, segment by segment,
// up to the first record that does not read whole or fails its checksum.
// nullopt when it holds no header SQLite would read.
std::optional<Companion> readJournal(const std::string& journalPath, std::uint32_t filePageSize) {
    static constexpr unsigned char kMagic[] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
    constexpr std::size_t kHeaderFields = 28;
    FileDescriptor journal;
    journal.fd = ::open(journalPath.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (journal.fd < 0 || ::fstat(journal.fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    std::optional<Companion> played;
    std::uint64_t sector = 0, offset = 0;
    std::vector<unsigned char> record;
    // One record: false when the playing ends with it (it does not read
    // whole, names no page SQLite writes, or fails its checksum).
    auto playRecord = [&](std::uint32_t checksumStart) {
        if (!readAt(journal.fd, record.data(), record.size(), static_cast<off_t>(offset))) return false;
        offset += record.size();
        const std::uint32_t page = bigEndian(record.data(), 4);
        if (page == 0 || page == lockBytePage(played->pageSize)) return false;
        if (page > played->databasePages) return true;   // past the size the file is cut back to
        std::uint32_t sum = checksumStart;
        for (std::size_t at = played->pageSize - 200; at > 0 && at < played->pageSize; at -= 200) sum += record[4 + at];
        if (sum != bigEndian(record.data() + 4 + played->pageSize, 4)) return false;
        played->pages.push_back(page);
        return true;
    };
    for (bool playing = true; playing;) {
        // Each header starts a sector (the first one at 0).
        if (played) offset = (offset + sector - 1) / sector * sector;
        unsigned char header[kHeaderFields];
        if (offset + kHeaderFields > size || !readAt(journal.fd, header, sizeof header, static_cast<off_t>(offset)) ||
            std::memcmp(header, kMagic, sizeof kMagic) != 0)
            break;
        std::uint32_t records = bigEndian(header + 8, 4);
        const std::uint32_t checksumStart = bigEndian(header + 12, 4);
        if (!played) {
            const std::uint32_t sectorSize = bigEndian(header + 20, 4);
            const std::uint32_t pageSize = bigEndian(header + 24, 4) ? bigEndian(header + 24, 4) : filePageSize;
            if (sectorSize < 32 || sectorSize > 65536 || (sectorSize & (sectorSize - 1)) != 0 || pageSize < 512 ||
                pageSize > 65536 || (pageSize & (pageSize - 1)) != 0 || offset + sectorSize > size)
                return std::nullopt;
            played.emplace();
            played->pageSize = pageSize;
            played->databasePages = bigEndian(header + 16, 4);
            sector = sectorSize;
            record.resize(pageSize + 8);
        } else if (offset + sector > size) {
            break;
        }
        offset += sector;
        if (records == 0xFFFFFFFFu) records = static_cast<std::uint32_t>((size - offset) / record.size());
        for (std::uint32_t i = 0; i < records && playing; ++i) playing = playRecord(checksumStart);
    }
    if (!played) return std::nullopt;
    std::sort(played->pages.begin(), played->pages.end());
    played->pages.erase(std::unique(played->pages.begin(), played->pages.end()), played->pages.end());
    return played;
}

// Whether the file, `size` bytes long, lacks a page that SQLite reads from
// it: one up to the size the header gives, or the log or hot journal beside
// it gives after it is played, that neither the file holds whole nor the
// log or journal puts in place; `expected` is then that size in bytes.
bool lacksPages(const std::string& path, std::uint64_t size, const Header& header, std::uint64_t& expected) {
    std::uint64_t pages = header.pages;
    std::vector<std::uint32_t> supplied;
    std::optional<Companion> companion = readLog(path + "-wal");
    if (!companion) companion = readJournal(path + "-journal", header.pageSize);
    if (companion && companion->pageSize == header.pageSize) {
        pages = companion->databasePages;
        supplied = std::move(companion->pages);
    }
    expected = pages * header.pageSize;
    for (std::uint64_t page = size / header.pageSize + 1; page <= pages; ++page) {
        if (page != lockBytePage(header.pageSize) &&
            !std::binary_search(supplied.begin(), supplied.end(), static_cast<std::uint32_t>(page)))
            return true;
    }
    return false;
}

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
    Header header;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        !readHeader(path, static_cast<std::uint64_t>(st.st_size), header) && header.usualFormat &&
        static_cast<std::uint64_t>(st.st_size) >= header.pages * header.pageSize &&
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
    const auto size = static_cast<std::uint64_t>(st.st_size);
    Header header;
    if (auto headerVerdict = readHeader(path, size, header)) return *headerVerdict;
    // A file shorter than SQLite reads it is cut short, unless the log or
    // the journal a crash left beside it puts every page it lacks in place
    // (a checkpoint copies the header page first and grows the file as it
    // copies the pages after it; a write that shrank the file keeps the
    // pages past its new end in its journal). While another process has the
    // file open, what the look reads may be that process's work halfway
    // (its checkpoint growing the file as its log is emptied): SQLite judges.
    std::uint64_t expected = 0;
    if (lacksPages(path, size, header, expected)) {
        FileDescriptor file;
        file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (file.fd < 0 || !openElsewhere(file.fd)) return cutShort(size, expected);
    }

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

DatabaseFileCheck::LogVerdict DatabaseFileCheck::checkLog(const std::string& path, std::string* why) {
    const std::string logPath = path + "-wal";
    FileDescriptor file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    unsigned char header[100];
    // A file that cannot be read as SQLite's is for the look at the file to judge.
    if (file.fd < 0 || !readAt(file.fd, header, sizeof header, 0) || std::memcmp(header, "SQLite format 3", 16) != 0)
        return LogVerdict::NothingToPlay;
    // A log SQLite would not read, or one with no whole transaction, plays nothing.
    std::optional<Companion> log = readLog(logPath);
    if (!log) return LogVerdict::NothingToPlay;
    if (openElsewhere(file.fd)) return LogVerdict::InUse;
    auto foreign = [&](const std::string& reason) {
        if (why) *why = reason;
        return LogVerdict::NotFilesOwn;
    };
    std::uint32_t filePageSize = bigEndian(header + 16, 2);
    if (filePageSize == 1) filePageSize = 65536;
    if (log->pageSize != filePageSize) return foreign("its pages are not the size of the file's");
    // Set aside only on proof. The file's mark changes only by a renewal
    // (a checkpoint's, a transaction of its own writing the header page
    // alone, the mark before kept beside the new one), and every other
    // write that carries the header page carries the mark of the file it
    // was written for. So the log of this file holds no marked header page
    // (another SQLite program's writes that left the header page alone, an
    // earlier release's), or one with the file's mark (a kill during a
    // checkpoint leaves the file with the old mark or the new one, both in
    // the log), or marks that go on from the file's, renewal by renewal (a
    // checkpoint held up or killed before it copied the header page, also
    // in a log another program began). A log of another database, or of a
    // copy of the file older or newer than it, has a marked header page
    // that none of these explains. A file with no mark yet keeps any log.
    const std::uint32_t fileMark = bigEndian(header + kMarkOffset, 4);
    const auto& copies = log->headers;
    if (fileMark == 0 ||
        std::any_of(copies.begin(), copies.end(), [&](const HeaderCopy& copy) { return copy.mark == fileMark; }))
        return LogVerdict::FilesOwn;
    std::uint32_t present = fileMark;
    for (const HeaderCopy& copy : copies) {
        if (copy.mark == 0 || copy.mark == present) continue;   // unmarked, or the mark as it stands
        if (!copy.alone || copy.previous != present)
            return foreign("it was written for another file or another copy of it");
        present = copy.mark;   // renewed
    }
    return LogVerdict::FilesOwn;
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
