#pragma once
// An append-only text log in the documents folder: opened with a header block
// (after being cut back when it grew past 131072 bytes), then lines with or
// without the time stamp "[MM-dd HH:mm:ss.SSS] ". Every write is flushed and
// announced with FileLoggerDidLogData (object: the logger).
//
// Writes from several threads are serialised by the logger's own lock. When
// the documents folder changes, the next write opens the log there. Values
// of "pass=" and "key=" in a written line are replaced by "***", so that no
// log ever shows the account password or the session key.

#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.hpp"

inline constexpr const char* FileLoggerDidLogData = "FileLoggerDidLogData";

class FileLoggerBase {
public:
    virtual ~FileLoggerBase();
    FileLoggerBase(const FileLoggerBase&) = delete;
    FileLoggerBase& operator=(const FileLoggerBase&) = delete;

    // Opens (or reopens) the file named by logFilePath(), cuts it back when it
    // is too large, and appends the header block.
    void openLogFile();
    // Empties the file; no header is written.
    virtual void clearLogFile();
    // No error: answers true and writes nothing. Otherwise logs the error's
    // localized description with a time stamp and answers false.
    bool LogNSError(const platform::Error* error);
    // As above; with setToNil the error is cleared after logging.
    bool LogNSError(platform::Error* error, bool setToNil);
    virtual void LogToFile(const std::string& text);
    virtual void LogToFileWithTimestamp(const std::string& text);
    // The first 262144 bytes of the file as UTF-8 text; none when unreadable or not UTF-8.
    std::optional<std::string> logFileContents() const;
    // The file; empty for the base.
    virtual std::string logFilePath() const;
    std::string backupLogFilePath() const;
    bool isOpen() const;

    // "[<now in MM-dd HH:mm:ss.SSS>] "
    static std::string timestampPrefix();
    // The current time of the shared clock in the logging format "MM-dd HH:mm:ss.SSS".
    static std::string formattedForLogging();
    // The text with the values of "pass=" and "key=" replaced by "***".
    static std::string redactSecrets(const std::string& text);
    // A file of the documents folder.
    static std::string documentsFile(const std::string& name);
    // The first `limit` bytes of a file, cut back to whole UTF-8 characters; none
    // when the file cannot be opened or is not UTF-8.
    static std::optional<std::string> readPrefix(const std::string& path, std::size_t limit);

    static constexpr long kTrimThreshold = 131072;
    static constexpr long kTrimOffset = 32768;
    static constexpr std::size_t kContentsLimit = 262144;

protected:
    FileLoggerBase() = default;
    // The header lines, each without its line end.
    virtual std::vector<std::string> headerLines() const;
    // Called after a line was written and flushed, outside the lock.
    virtual void didLog(bool timestamped);
    // Writes raw text under the lock when a file is open; true when written.
    bool writeRaw(const std::string& text);
    // Writes one line (text + "\n"), flushes; true when written.
    bool writeLine(const std::string& text, bool timestamped);

    mutable std::recursive_mutex lock_;
    std::FILE* logFile_ = nullptr;
    // The file opened last; a write after the documents folder moved (each test
    // has its own) opens the log in the new folder first.
    std::string openedPath_;
};

// The general log, "plinkora_location.log", opened at every launch.
class FileLogger : public FileLoggerBase {
public:
    static FileLogger& sharedFileLogger();
    std::string logFilePath() const override;

private:
    FileLogger();
};
