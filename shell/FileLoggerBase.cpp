/*
 * Writes text logs whose path comes from the virtual logFilePath(), so a subclass picks the file
 * and the base does the work. writeLine() makes control characters visible, redacts, stamps, hands
 * the bytes to writeRaw(), flushes, and calls didLog() once its lock is released. writeRaw()
 * compares the current path with openedPath_ and calls openLogFile() when they differ, so a first
 * write or a moved folder opens the file by itself. lock_ guards logFile_ and openedPath_ and is
 * recursive because these methods nest.
 */
#include "shell/FileLoggerBase.hpp"

#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <vector>

#include "platform/Clock.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Paths.hpp"
#include "platform/ScreenRenderer.hpp"
#include "shell/PZDevice.hpp"
#include "shell/PZPrefs.hpp"
#include "shell/TextUtf8.hpp"

namespace {

const std::string kAsterisks = "*******************************";


}  // namespace

std::string FileLoggerBase::documentsFile(const std::string& name) {
    return (std::filesystem::path(platform::Paths::documents()) / name).string();
}

FileLoggerBase::~FileLoggerBase() {
    if (logFile_) std::fclose(logFile_);
}

std::string FileLoggerBase::logFilePath() const { return ""; }
std::string FileLoggerBase::backupLogFilePath() const { return documentsFile("plinkora_location1.log"); }

bool FileLoggerBase::isOpen() const {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    return logFile_ != nullptr;
}

std::string FileLoggerBase::formattedForLogging() {
    // "MM-dd HH:mm:ss.SSS" on the Gregorian calendar in the process's time
    // zone, worked out from the zone's offset at that moment: no date
    // formatter (with its calendar, number format and locale data) is built
    // for the header a log writes at launch.
    const double utcMillis = std::floor(platform::Clock::shared().now() * 1000.0);
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createDefault());
    std::int32_t raw = 0, dst = 0;
    UErrorCode status = U_ZERO_ERROR;
    if (!zone) return "";
    // The false says that the time passed in is UTC; raw and dst come back in milliseconds and are
    // both added below.
    zone->getOffset(utcMillis, false, raw, dst, status);
    if (U_FAILURE(status)) return "";
    constexpr std::int64_t kDayMillis = 86400000;
    const auto local = static_cast<std::int64_t>(utcMillis) + raw + dst;
    std::int64_t days = local / kDayMillis;
    std::int64_t ofDay = local % kDayMillis;
    // Division rounds toward zero, so a moment before 1970 leaves a negative remainder. For local
    // -1 the day becomes -1 and ofDay 86399999, which is 23:59:59.999 on 12-31.
    if (ofDay < 0) {
        ofDay += kDayMillis;
        --days;
    }
    // Days since 1970-01-01 to the civil month and day (eras of 400 years).
    const std::int64_t z = days + 719468;
    // Years are counted from 1 March here, so a leap day falls at the end. For 1970-01-01 z is
    // 719468, era 4, dayOfEra 135080, yearOfEra 369 and dayOfYear 306; shifted is then 10, which
    // gives day 1 and month 1.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t dayOfEra = z - era * 146097;
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shifted = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shifted + 2) / 5 + 1);
    const int month = static_cast<int>(shifted < 10 ? shifted + 3 : shifted - 9);
    char text[32];
    std::snprintf(text, sizeof text, "%02d-%02d %02d:%02d:%02d.%03d", month, day, static_cast<int>(ofDay / 3600000),
                  static_cast<int>(ofDay / 60000 % 60), static_cast<int>(ofDay / 1000 % 60),
                  static_cast<int>(ofDay % 1000));
    return text;
}

std::string FileLoggerBase::timestampPrefix() {
    // Appended: GCC 12 at -O2 misreports "literal" + string&& (-Wrestrict).
    std::string prefix = "[";
    prefix.append(formattedForLogging()).append("] ");
    return prefix;
}

std::string FileLoggerBase::redactSecrets(const std::string& text) {
    if (text.find("pass=") == std::string::npos && text.find("key=") == std::string::npos) return text;
    // A letter, digit or underscore before the word rules a match out: "?key=ab12&n=1" becomes
    // "?key=***&n=1", while "monkey=3" stays. $1 puts back the character in front.
    static const std::regex secret("(^|[^A-Za-z0-9_])(pass|key)=([^;&\\s\"'<]*)", std::regex::icase);
    return std::regex_replace(text, secret, "$1$2=***");
}

std::optional<std::string> FileLoggerBase::readPrefix(const std::string& path, std::size_t limit) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::nullopt;
    std::string bytes(limit, '\0');
    std::size_t n = std::fread(bytes.data(), 1, limit, f);
    std::fclose(f);
    bytes.resize(n);
    // Only a full buffer can end inside a character because of the limit. A shorter read is left
    // uncut, so a broken last character makes the check below fail.
    if (n == limit) textutf8::cutToWholeCharacters(bytes);
    if (!textutf8::isValid(bytes)) return std::nullopt;
    return bytes;
}

std::vector<std::string> FileLoggerBase::headerLines() const {
    return {kAsterisks,
            timestampPrefix(),
            "App V:" + PZPrefs::applicationBuildVersion(),
            "   OS:" + PZDevice::systemName(),
            " OS V:" + PZDevice::iosVersion(),
            "    M:" + PZDevice::deviceModel(),
            " User:" + PZDevice::deviceName(),
            kAsterisks};
}

void FileLoggerBase::openLogFile() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (logFile_) {
        std::fclose(logFile_);
        logFile_ = nullptr;
    }
    std::string path = logFilePath();
    // Recorded even when opening fails, so writeRaw() does not try again on each write; a changed
    // path or a direct call to openLogFile() or clearLogFile() does.
    openedPath_ = path;
    if (path.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // In "a+" mode writes go to the end wherever the position is, and reading is allowed, which
    // the cut below needs.
    logFile_ = std::fopen(path.c_str(), "a+");
    if (!logFile_) return;
    std::fseek(logFile_, 0, SEEK_END);
    long length = std::ftell(logFile_);
    if (length > kTrimThreshold) {
        // Keep the newest bytes: everything after the first 32768, at most the last
        // 131072, starting at a whole UTF-8 character.
        long keep = std::min(length - kTrimOffset, kTrimThreshold);
        // A length of 140000 gives keep 107232; a length of 200000 would give 167232, so the limit
        // of 131072 applies.
        std::string buffer(static_cast<std::size_t>(keep), '\0');
        std::fseek(logFile_, length - keep, SEEK_SET);
        std::size_t n = std::fread(buffer.data(), 1, buffer.size(), logFile_);
        buffer.resize(n);
        // The cut can land inside a character; its leftover continuation bytes are skipped when
        // writing.
        std::size_t skip = textutf8::leadingContinuations(buffer);
        // Reopening with "w" empties the file, so the kept bytes must already be in buffer. The
        // header then follows them through the same handle.
        std::fclose(logFile_);
        logFile_ = std::fopen(path.c_str(), "w");
        if (!logFile_) return;
        std::fwrite(buffer.data() + skip, 1, buffer.size() - skip, logFile_);
    }
    std::string header;
    for (const std::string& line : headerLines()) header += platform::ScreenRenderer::visible(line) + "\n";
    std::fwrite(header.data(), 1, header.size(), logFile_);
    std::fflush(logFile_);
}

void FileLoggerBase::clearLogFile() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (logFile_) std::fclose(logFile_);
    logFile_ = nullptr;
    std::string path = logFilePath();
    // With the path recorded, the next writeRaw() finds it unchanged and does not call
    // openLogFile(), which would add a header.
    openedPath_ = path;
    if (!path.empty()) logFile_ = std::fopen(path.c_str(), "w");
}

bool FileLoggerBase::writeRaw(const std::string& text) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (logFilePath() != openedPath_) openLogFile();
    if (!logFile_) return false;
    std::fwrite(text.data(), 1, text.size(), logFile_);
    return true;
}

bool FileLoggerBase::writeLine(const std::string& text, bool timestamped) {
    // Whatever a line holds (titles, paths, the service's words), every
    // control character and line or paragraph separator but the line feed
    // shows as a visible mark: no text breaks, fakes or reorders a log line.
    std::string line =
        (timestamped ? timestampPrefix() : std::string()) + redactSecrets(platform::ScreenRenderer::visible(text)) + "\n";
    {
        // Held across write and flush, so no other thread can close logFile_ in between through
        // openLogFile() or clearLogFile(); writeRaw() takes it a second time.
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (!writeRaw(line)) return false;
        std::fflush(logFile_);
    }
    didLog(timestamped);
    return true;
}

void FileLoggerBase::didLog(bool) {
    platform::NotificationCenter::defaultCenter().post(FileLoggerDidLogData, this);
}

void FileLoggerBase::LogToFile(const std::string& text) { writeLine(text, false); }
void FileLoggerBase::LogToFileWithTimestamp(const std::string& text) { writeLine(text, true); }

bool FileLoggerBase::LogNSError(const platform::Error* error) {
    // A null pointer and an Error that tests false both count as no error.
    if (!error || !*error) return true;
    LogToFileWithTimestamp(error->localizedDescription());
    return false;
}

bool FileLoggerBase::LogNSError(platform::Error* error, bool setToNil) {
    bool none = LogNSError(static_cast<const platform::Error*>(error));
    if (error && setToNil) *error = platform::Error();
    return none;
}

std::optional<std::string> FileLoggerBase::logFileContents() const {
    std::string path = logFilePath();
    if (path.empty()) return std::nullopt;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Reads through a handle of its own, leaving the position of logFile_ alone; written lines are
    // visible to it because writeLine() flushes.
    return readPrefix(path, kContentsLimit);
}

// ---- the general log ----

FileLogger& FileLogger::sharedFileLogger() {
    // Runs once, on first use, even when several threads call; the logger is never deleted, so no
    // destructor closes its file at exit.
    static FileLogger* logger = [] {
        auto* l = new FileLogger();
        l->openLogFile();
        return l;
    }();
    return *logger;
}

FileLogger::FileLogger() = default;

std::string FileLogger::logFilePath() const { return documentsFile("plinkora_location.log"); }
