/*
 * Keeps one file logger for the whole process and cuts its file back to a limited number of lines.
 * The first request creates the logger and opens its file; later requests get the same object,
 * whatever name and limit they pass. Each logged line goes through the base class's writeLine()
 * and, when that answers true, through trimFile(), which rewrites the file and replaces the open
 * handle. Name, limit and trimming share the recursive lock_, while creation has a separate lock.
 */
#include "shell/PZFileLogger.hpp"

#include "platform/Device.hpp"
#include "platform/NotificationCenter.hpp"
#include "shell/PZDevice.hpp"
#include "shell/PZPrefs.hpp"
#include "shell/TextUtf8.hpp"

namespace {
std::mutex& instanceLock() {
    static std::mutex m;
    return m;
}
PZFileLogger* instance = nullptr;
}  // namespace

PZFileLogger::PZFileLogger(std::string name, int lineLimit) : logFileName_(std::move(name)), linesLimit_(lineLimit) {}

PZFileLogger& PZFileLogger::pzFileLoggerNamed(const std::string& name, int lineLimit) {
    // This mutex is not recursive, so nothing reached from openLogFile() may ask for the logger.
    // Holding it across the opening also keeps other threads from getting a logger whose file is
    // not open yet.
    std::lock_guard<std::mutex> guard(instanceLock());
    if (!instance) {
        instance = new PZFileLogger(name, lineLimit);
        instance->openLogFile();
    }
    return *instance;
}

PZFileLogger& PZFileLogger::sharedLogger() { return pzFileLoggerNamed("Network", 300); }
PZFileLogger& PZFileLogger::sharedMockedLogger() { return pzFileLoggerNamed("Network", 300); }

std::string PZFileLogger::logFileName() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return logFileName_;
}
void PZFileLogger::setLogFileName(const std::string& name) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    logFileName_ = name;
}
int PZFileLogger::linesLimit() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return linesLimit_;
}
void PZFileLogger::setLinesLimit(int limit) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    linesLimit_ = limit;
}

std::string PZFileLogger::logFilePath(const std::string& name) { return documentsFile(name + ".log"); }
std::string PZFileLogger::logFilePath() const { return logFilePath(logFileName()); }

std::optional<std::string> PZFileLogger::logFileContents(const std::string& name) {
    return readPrefix(logFilePath(name), kContentsLimit);
}

std::vector<std::string> PZFileLogger::headerLines() const {
    return {kDivider,
            formattedForLogging(),
            "Plinkora v" + PZPrefs::applicationVersionString(),
            PZDevice::systemName() + " v" + PZDevice::iosVersion(),
            PZDevice::deviceModel(),
            kDivider};
}

void PZFileLogger::LogToFile(const std::string& text) {
    if (writeLine(text, false)) trimFile();
}

void PZFileLogger::LogToFileWithTimestamp(const std::string& text) {
    if (writeLine(text, true)) trimFile();
}

void PZFileLogger::didLog(bool timestamped) {
    if (timestamped)
        platform::NotificationCenter::defaultCenter().postOnMainThread(FileLoggerDidLogData, this);
    else
        platform::NotificationCenter::defaultCenter().post(FileLoggerDidLogData, this);
}

void PZFileLogger::outputDivider() { writeRaw(std::string(kDivider) + "\n"); }
void PZFileLogger::outputSubDivider() { writeRaw(std::string(kSubDivider) + "\n"); }

void PZFileLogger::trimFile() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    const long limit = linesLimit_;
    // A limit of 0 turns trimming off.
    if (limit == 0 || !logFile_) return;
    // logFilePath() takes lock_ again through logFileName(), which is why the lock has to be
    // recursive.
    std::string path = logFilePath();
    // The file is read back through a second handle, which would miss lines still in this one's
    // buffer.
    std::fflush(logFile_);
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return;
    std::string content;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) content.append(buffer, n);
    std::fclose(in);
    // Text that is not valid UTF-8 is left in the file untrimmed.
    if (!textutf8::isValid(content)) return;

    std::vector<std::string> pieces;
    std::size_t from = 0;
    while (true) {
        std::size_t at = content.find('\n', from);
        pieces.push_back(content.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos) break;
        from = at + 1;
    }
    // Counts pieces, not lines: a file ending in a newline has an empty last piece. 700 lines give
    // 701 pieces, so with a limit of 300 the cut starts at 401, and pieces 401 to 699 are kept,
    // 299 lines.
    const long count = static_cast<long>(pieces.size());
    if (count <= limit) return;

    // Start at a divider near the cut when there is one.
    long start = count - limit;
    while (start < limit) {
        if (pieces[static_cast<std::size_t>(start)].compare(0, 4, "----") == 0) break;
        ++start;
    }
    std::string kept;
    for (long i = start; i <= count - 2; ++i) {
        if (i > start) kept += "\n";
        kept += pieces[static_cast<std::size_t>(i)];
    }
    kept += "\n";

    std::fclose(logFile_);
    // "w+" empties the file before the kept lines go in. If it cannot be opened, logFile_ stays
    // null and later trims return at the top.
    logFile_ = std::fopen(path.c_str(), "w+");
    if (!logFile_) return;
    std::fwrite(kept.data(), 1, kept.size(), logFile_);
    std::fflush(logFile_);
}

// Cuts from the first colon up to the closing ":]". A name with one argument, such as "-[Class
// first:]", has both at the same place and comes back unchanged, as does text without "-[".
std::string PZFileLogger::trimMethodDefinition(const std::string& text) {
    std::size_t open = text.find("-[");
    if (open == std::string::npos) return text;
    std::size_t colon = text.find(':', open + 2);
    if (colon == std::string::npos) return text;
    std::size_t close = text.find(":]", colon);
    if (close == std::string::npos || close == colon) return text;
    return text.substr(0, colon) + text.substr(close);
}
