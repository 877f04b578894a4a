#pragma once
// A look at the database file before the application opens it for writing:
// whether it is there, whether it is an SQLite file whole enough to open,
// whether it holds this application's tables, and at which schema version.
// The look changes nothing: the file is read directly and through a
// read-only connection; when SQLite must first roll back a transaction that
// a crash left unfinished, it does so on a copy in the temporary folder.

#include <cstdint>
#include <optional>
#include <string>

struct sqlite3;

struct DatabaseFileCheck {
    enum class Verdict {
        Absent,        // no file at the path
        Usable,        // this application's database at a version it can open
        Unusable,      // empty, not an SQLite file, cut short, damaged, or another program's database
        OtherVersion,  // this application's tables at a schema version outside [oldest, newest]
        Unreadable,    // cannot be looked at now (not a regular file, permissions, I/O, locked)
    };

    Verdict verdict = Verdict::Absent;
    // The stored schema version (-1: no version row) when the tables were found.
    int version = -1;
    // Why the file is not usable, as a phrase for messages ("the file is empty").
    std::string reason;

    // The tables every schema version this application knows has.
    static const char* const kRequiredTables[];
    // How long a connection to the file waits while another one holds it
    // (another copy of the application writing to the same file) before a
    // statement gives up with "database is locked". Every connection to
    // the file is given it as it opens.
    static constexpr int kBusyTimeoutMilliseconds = 5000;

    // A file that lacks a page SQLite reads from it is cut short (Unusable),
    // unless the write-ahead log's committed frames or the hot rollback
    // journal beside it hold every page it lacks (a checkpoint or a write
    // killed midway), or another process has it open.
    static DatabaseFileCheck check(const std::string& path, int oldestVersion, int newestVersion);
    // The same verdict, found through a connection open for writing when
    // that is sure to change nothing (a whole file with a rollback journal
    // or a write-ahead log, no journal beside it and no log or an empty one); a Usable file found so is left open in
    // `opened` (the caller's to close), so that it is opened once. Any other
    // file gets check()'s full look, and `opened` is null.
    static DatabaseFileCheck checkAndOpen(const std::string& path, int oldestVersion, int newestVersion,
                                          sqlite3** opened);

    // The write-ahead log beside the file, read directly (nothing is opened
    // through SQLite). The application writes a mark into the file's header
    // (its user version) through the log, with the first commit of every log
    // it writes, and puts a new mark there before each checkpoint, in a
    // commit of the header page alone that keeps the mark before beside it
    // (the application id): a checkpoint takes the log's marks into the
    // file, and any other write that carries the header page carries the
    // mark of the file it was written for. So the log is the file's own when
    // one of the header pages it holds carries the file's present mark, or
    // when its marks go on from the file's, renewal by renewal (a checkpoint
    // held up or killed before it copied the header page, also in a log
    // another program began). A log of another database, or of a copy of the
    // file older or newer than it, carries a mark the file's history does not
    // explain: only that proof sets a log aside. A log with no marked header
    // page (another SQLite program's writes that left the header page as it
    // was) and a file without a mark (last used by an earlier release) keep
    // their log, as nothing can be told.
    enum class LogVerdict {
        NothingToPlay,  // no log, or none with a whole transaction in it (SQLite plays nothing)
        FilesOwn,       // written for the file as it is
        InUse,          // another process has the database open: its log, being written
        NotFilesOwn,    // another database's log, or one of another copy of the file
    };
    // `why` is set, as a phrase for messages, when the log is not the file's own.
    static LogVerdict checkLog(const std::string& path, std::string* why);

    // What the log's index (the "-shm" beside the file, which every
    // connection to the file shares) says of the log at this moment: the
    // frames committed to it and how many of them are copied into the file.
    // When all of them are (or there are none), the next commit starts the
    // log anew. Read through `db`'s own mapping of the index (never through
    // a descriptor of this process's own: closing one would drop the locks
    // SQLite holds on the file), with the caller holding the connection.
    // nullopt when the index cannot be read or is not whole (none yet, or
    // being written by another connection).
    struct LogState {
        std::uint32_t frames = 0, copied = 0;
    };
    static std::optional<LogState> logState(sqlite3* db);
};
