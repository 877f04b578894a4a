#pragma once
// The network log "Network.log" in the documents folder: a header at every
// opening, time-stamped and plain lines, dividers, and after every line a
// trim back to the last `linesLimit` lines (300 for the shared instance),
// starting at a "----" divider where one is near.

#include <mutex>
#include <optional>
#include <string>

#include "shell/FileLoggerBase.hpp"

class PZFileLogger : public FileLoggerBase {
public:
    // The one instance, named "Network" with the limit 300, opened on first use.
    static PZFileLogger& sharedLogger();
    static PZFileLogger& sharedMockedLogger();
    // The existing instance when there is one; else a new one with this name and limit, opened.
    static PZFileLogger& pzFileLoggerNamed(const std::string& name, int lineLimit);

    // Posts FileLoggerDidLogData on the calling thread, then trims.
    void LogToFile(const std::string& text) override;
    // Posts FileLoggerDidLogData on the main thread (without waiting), then trims.
    void LogToFileWithTimestamp(const std::string& text) override;
    // The 31-asterisk divider and the 13-hyphen sub-divider: no flush, no notification, no trim.
    void outputDivider();
    void outputSubDivider();
    // Keeps the file within linesLimit lines.
    void trimFile();

    std::string logFilePath() const override;
    // The full path of the log named `name` (without extension).
    static std::string logFilePath(const std::string& name);
    // The first 262144 bytes of the named log as UTF-8 text; none when missing or not UTF-8.
    static std::optional<std::string> logFileContents(const std::string& name);
    using FileLoggerBase::logFileContents;
    // "-[Class first:second:]" -> "-[Class first:]".
    static std::string trimMethodDefinition(const std::string& text);

    std::string logFileName() const;
    void setLogFileName(const std::string& name);
    int linesLimit() const;
    void setLinesLimit(int limit);

    static constexpr const char* kDivider = "*******************************";
    static constexpr const char* kSubDivider = "-------------";

protected:
    std::vector<std::string> headerLines() const override;
    void didLog(bool timestamped) override;

private:
    PZFileLogger(std::string name, int lineLimit);
    std::string logFileName_;
    int linesLimit_ = 0;
};
