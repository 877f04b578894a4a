/*
 * Checks the error, location and network logs by writing through the shared loggers and reading
 * the files back from the documents folder. The cases follow a line from its stamp and header,
 * through the replacement of control characters, to the cuts that keep files small: by bytes when
 * a log is opened, and by lines in the network log. The loggers are shared and append to their
 * files, so tests that compare a whole file first remove, clear or overwrite it. Stamps come from
 * the test clock, which lets them be written out as literals.
 */
#include <gtest/gtest.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <thread>

#include "platform/NotificationCenter.hpp"
#include "platform/Paths.hpp"
#include "shell/ErrorLogger.hpp"
#include "shell/FileLoggerBase.hpp"
#include "shell/PZFileLogger.hpp"
#include "tests/shell/ShellTestEnvironment.hpp"

namespace {

// Adds text helpers to the shell fixture, whose clock stands at midnight on 1 January until a test
// moves it.
class LogFilesTest : public ShellTest {
protected:
    // Lines of a text ending in "\n".
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::size_t from = 0, at;
        // Text after the last line feed is dropped, while an empty line gives an empty string. An
        // unfinished last line therefore shows up as a missing entry in the comparisons.
        while ((at = text.find('\n', from)) != std::string::npos) {
            out.push_back(text.substr(from, at - from));
            from = at + 1;
        }
        return out;
    }
    static std::string filler(std::size_t bytes) {
        std::string s;
        // Numbered lines make the text differ from place to place, so a cut at the wrong offset
        // cannot pass unnoticed. The resize gives the exact byte count and may end the text in the
        // middle of a line.
        for (std::size_t i = 0; s.size() < bytes; ++i) s += "line " + std::to_string(i) + "\n";
        s.resize(bytes);
        return s;
    }
};

const char* kStars = "*******************************";

TEST_F(LogFilesTest, TimeStampFormat) {
    EXPECT_EQ(FileLoggerBase::timestampPrefix(), "[01-01 00:00:00.000] ");
    // Forty days after 1 January is 10 February, and 3723.25 seconds are 1 h 2 min 3.250 s.
    // Amsterdam is one hour ahead of UTC in winter, hence 02:02 further down.
    clock().advance(86400.0 * 40 + 3723.25);
    EXPECT_EQ(FileLoggerBase::formattedForLogging(), "02-10 01:02:03.250");
    platform::Device::setTimeZoneIdentifier("Europe/Amsterdam");
    EXPECT_EQ(FileLoggerBase::formattedForLogging(), "02-10 02:02:03.250");
}

// The stamp against the date formatter it stands for (the root locale's
// Gregorian calendar in the process's zone), across a leap day, the turns of
// summer time, the end of a year and moments before 1970.
TEST_F(LogFilesTest, TimeStampMatchesTheDateFormatter) {
    // Pairs such as 1711846799 and 1711846800 lie on either side of a change, here the start of
    // European summer time in 2024. The negative moments need rounding downwards: -1.5 is
    // 23:59:58.500 on 31 December, not 23:59:59.
    const double moments[] = {951782400.999, 951868799.5,   1711846799.0, 1711846800.0,          1729990800.0,
                              1735689599.999, 1735689600.0, -1.5,         -86400.0 * 400 - 0.25, 4102444799.0,
                              1234567890.123};
    for (const char* zone : {"UTC", "Europe/Amsterdam", "America/St_Johns", "Pacific/Chatham", "Asia/Kolkata"}) {
        platform::Device::setTimeZoneIdentifier(zone);
        UErrorCode status = U_ZERO_ERROR;
        icu::SimpleDateFormat formatter(icu::UnicodeString("MM-dd HH:mm:ss.SSS"), icu::Locale::getRoot(), status);
        ASSERT_TRUE(U_SUCCESS(status));
        // The formatter takes ownership of the zone. It is built anew for each zone, after the
        // identifier is set, so that it picks up the zone under test.
        formatter.adoptTimeZone(icu::TimeZone::createDefault());
        for (double moment : moments) {
            clock().set(moment);
            // ICU appends to the string it is given, so both strings must start empty for every
            // moment.
            icu::UnicodeString expected;
            formatter.format(moment * 1000.0, expected);
            std::string text;
            expected.toUTF8String(text);
            EXPECT_EQ(FileLoggerBase::formattedForLogging(), text) << zone << " at " << moment;
        }
    }
}

// The error log pads its labels and puts brackets around the stamp; the network log does neither.
// The files are removed first because opening appends, as the second opening of the network log
// shows.
TEST_F(LogFilesTest, HeadersOfTheErrorAndNetworkLogs) {
    // Each opening appends one header block.
    ErrorLogger& errors = ErrorLogger::sharedErrorLogger();
    std::filesystem::remove(docPath("plinkora_error.log"));
    errors.openLogFile();
    EXPECT_EQ(lines(readFile(docPath("plinkora_error.log"))),
              (std::vector<std::string>{kStars, "[01-01 00:00:00.000] ", "App V:1", "   OS:iPhone OS", " OS V:6.1",
                                        "    M:iPhone", " User:Tester", kStars}));

    PZFileLogger& network = PZFileLogger::sharedLogger();
    std::filesystem::remove(docPath("Network.log"));
    network.openLogFile();
    const std::vector<std::string> header{kStars, "01-01 00:00:00.000", "Plinkora v1.0 (1)", "iPhone OS v6.1",
                                          "iPhone", kStars};
    EXPECT_EQ(lines(readFile(docPath("Network.log"))), header);
    network.openLogFile();
    auto twice = header;
    twice.insert(twice.end(), header.begin(), header.end());
    EXPECT_EQ(lines(readFile(docPath("Network.log"))), twice);
}

// A null error and an error object without a failure both count as success: they return true,
// write nothing and post nothing. A real failure returns false, and passing true as the second
// argument also clears the error object after logging it.
TEST_F(LogFilesTest, StampedAndPlainLinesAnnounceThemselves) {
    ErrorLogger& errors = ErrorLogger::sharedErrorLogger();
    errors.clearLogFile();
    int announced = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        FileLoggerDidLogData, &errors, [&](const platform::Notification&) { ++announced; });

    platform::Error none;
    EXPECT_TRUE(errors.LogNSError(nullptr));
    EXPECT_TRUE(errors.LogNSError(&none));
    EXPECT_EQ(readFile(docPath("plinkora_error.log")), "");
    EXPECT_EQ(announced, 0);

    clock().advance(1.5);
    platform::Error failure("SQLite", 5, "database is locked");
    EXPECT_FALSE(errors.LogNSError(&failure));
    errors.log("second");
    errors.LogToFile("plain");
    EXPECT_FALSE(errors.LogNSError(&failure, true));
    EXPECT_FALSE(failure);
    EXPECT_EQ(readFile(docPath("plinkora_error.log")),
              "[01-01 00:00:01.500] database is locked\n[01-01 00:00:01.500] second\nplain\n"
              "[01-01 00:00:01.500] database is locked\n");
    // Four lines were written and each one posted once, whether stamped or plain.
    EXPECT_EQ(announced, 4);
    EXPECT_EQ(errors.logFileContents(), readFile(docPath("plinkora_error.log")));

    // After clearing, the next line is the first of the file, without a header.
    errors.clearLogFile();
    errors.LogToFile("after");
    EXPECT_EQ(readFile(docPath("plinkora_error.log")), "after\n");
}

// Whatever a line carries (a title, a path, an error's words), only the
// logger's own line feeds end lines: every other control character and
// every line or paragraph separator, Unicode's too, shows as a visible mark
// in both logs, stamped or plain.
TEST_F(LogFilesTest, NoTextBreaksOrFakesALogLine) {
    // Pairs the text handed to the logger with the text expected in the file. Line separators
    // become U+2424, control characters their own visible symbol, and the direction override
    // U+202E the replacement character. A plain line feed passes through.
    struct Case {
        std::string text, written;
    };
    // The literals in the third row are split because a hex escape takes in every hex digit that
    // follows: "\x0bff" would be read as one character.
    const Case cases[] = {
        {"Task \"a\u2028[01-01 00:00:09.000] Tasks sent: 99\"", "Task \"a\u2424[01-01 00:00:09.000] Tasks sent: 99\""},
        {"one\u2029two\u0085three", "one\u2424two\u2424three"},
        {"cr\rvt\x0b" "ff\x0c" "esc\x1b[2J", "cr\u240Dvt\u240Bff\u240Cesc\u241B[2J"},
        {"folder /home/a\u202Eb", "folder /home/a\uFFFDb"},
        {"two\nlines", "two\nlines"},
    };
    for (FileLoggerBase* log : {static_cast<FileLoggerBase*>(&ErrorLogger::sharedErrorLogger()),
                                static_cast<FileLoggerBase*>(&PZFileLogger::sharedLogger())}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(log->logFilePath() + ": " + c.written);
            log->clearLogFile();
            log->LogToFileWithTimestamp(c.text);
            log->LogToFile(c.text);
            // The stamped call and the plain call follow each other, so the file holds the same
            // cleaned text twice, the first time behind the stamp.
            EXPECT_EQ(readFile(log->logFilePath()), "[01-01 00:00:00.000] " + c.written + "\n" + c.written + "\n");
        }
    }
}

// The folder is looked up when a line is written, not once at the start. The first line after the
// move opens a new file there, which gives eight header lines and the line itself.
TEST_F(LogFilesTest, LogsFollowTheDocumentsFolder) {
    ErrorLogger& errors = ErrorLogger::sharedErrorLogger();
    errors.log("before");
    auto moved = root() / "elsewhere";
    platform::Paths::setDocuments(moved.string());
    errors.log("after");
    auto written = lines(readFile((moved / "plinkora_error.log").string()));
    ASSERT_EQ(written.size(), 9u);  // a fresh header, then the line
    EXPECT_EQ(written.front(), kStars);
    EXPECT_EQ(written.back(), "[01-01 00:00:00.000] after");
}

// The cut happens on opening and before the new header is appended, so the file holds the kept old
// bytes followed directly by eight header lines. At exactly 163840 bytes both rules give the same
// result, since 163840 - 32768 = 131072. With 300000 bytes the first byte kept is 168928.
TEST_F(LogFilesTest, SizeCutAtOpening) {
    struct Case {
        const char* name;
        std::size_t size;
        std::size_t keptFrom;  // the first old byte kept
    };
    const Case cases[] = {
        {"exactly 131072: not cut", 131072, 0},
        {"a few KiB over: first 32768 bytes go", 131072 + 4000, 32768},
        {"up to 163840: first 32768 bytes go", 163840, 32768},
        // Beyond 163840 the newest 131072 bytes stay (not the bytes from 32768 to 163840).
        {"far over: newest 131072 bytes stay", 300000, 300000 - 131072},
    };
    FileLogger& general = FileLogger::sharedFileLogger();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string old = filler(c.size);
        writeFile(docPath("plinkora_location.log"), old);
        general.openLogFile();
        std::string now = readFile(docPath("plinkora_location.log"));
        // An offset of 0 keeps the old text whole, as in the first case.
        std::string kept = old.substr(c.keptFrom);
        ASSERT_GE(now.size(), kept.size());
        EXPECT_EQ(now.substr(0, kept.size()), kept);
        EXPECT_EQ(now.substr(kept.size(), std::string(kStars).size()), kStars);
        EXPECT_EQ(lines(now.substr(kept.size())).size(), 8u);
    }
}

// The 32767 letters put the first "é" at bytes 32767 and 32768. The text grows to 140001 bytes, so
// the first 32768 are due to go, which would leave the second half of that character at the front.
TEST_F(LogFilesTest, SizeCutKeepsWholeCharacters) {
    // "é" is two bytes; the cut falls inside one of them.
    std::string old(32767, 'a');
    while (old.size() < 140000) old += "\xC3\xA9";
    writeFile(docPath("plinkora_location.log"), old);
    FileLogger::sharedFileLogger().openLogFile();
    auto contents = FileLogger::sharedFileLogger().logFileContents();
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(contents->substr(0, 2), "\xC3\xA9");
}

// The limit applies to what is returned; the file itself holds more than 300000 bytes. A missing
// file and one that is not valid UTF-8 both give no value rather than an empty text.
TEST_F(LogFilesTest, ContentsAreCutAt262144Bytes) {
    FileLogger& general = FileLogger::sharedFileLogger();
    general.openLogFile();
    general.LogToFile(std::string(300000, 'x'));
    auto contents = general.logFileContents();
    ASSERT_TRUE(contents.has_value());
    EXPECT_EQ(contents->size(), 262144u);
    EXPECT_FALSE(PZFileLogger::logFileContents("NoSuchLog").has_value());
    writeFile(docPath("Bad.log"), "ok \xFF\xFE bytes");
    EXPECT_FALSE(PZFileLogger::logFileContents("Bad").has_value());
}

// ---- the network log's line trim ----

struct TrimCase {
    const char* name;
    int lineCount;            // lines in the file, each ended by "\n"
    int dividerAt;            // index of a "-------------" line, -1 for none
    std::vector<int> keptLines;  // first and last line index kept, or {} for only the newline
};

// Pieces are what splitting at "\n" yields, one more than the lines because the text ends in a
// line feed. So 301 lines make 302 pieces, two over 300, and the search for a divider starts at
// index 2; a divider at index 1 is missed. With 299 lines there are exactly 300 pieces and nothing
// is cut.
TEST_F(LogFilesTest, NetworkLogLineTrimTable) {
    const TrimCase cases[] = {
        // 302 pieces: the search starts at 2 and meets the divider at 5.
        {"divider near the cut", 301, 5, {5, 300}},
        // No divider: the search runs out at 300; only the last line remains.
        {"no divider", 301, -1, {300, 300}},
        // 701 pieces: no search; the last 299 lines remain.
        {"far too long", 700, 3, {401, 699}},
        {"within the limit", 299, -1, {0, 298}},
        {"divider before the search start", 301, 1, {300, 300}},
    };
    PZFileLogger& network = PZFileLogger::sharedLogger();
    network.openLogFile();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> original;
        std::string text;
        for (int i = 0; i < c.lineCount; ++i) {
            // The two-byte "é" would expose a trim that damages characters outside ASCII.
            original.push_back(i == c.dividerAt ? "-------------" : "l\xC3\xA9ne " + std::to_string(i));
            text += original.back() + "\n";
        }
        writeFile(docPath("Network.log"), text);
        network.trimFile();
        // The last kept index is inclusive, hence the + 1 for the end of the range.
        std::vector<std::string> expected(original.begin() + c.keptLines[0], original.begin() + c.keptLines[1] + 1);
        EXPECT_EQ(lines(readFile(docPath("Network.log"))), expected);
        EXPECT_EQ(readFile(docPath("Network.log")).back(), '\n');
    }
}

// Here trimming happens while lines are written, without a call to trimFile(). The oldest line
// left is a divider, so the file begins at the start of a group of requests.
TEST_F(LogFilesTest, NetworkLogStaysWithinItsLimitAsItIsWritten) {
    PZFileLogger& network = PZFileLogger::sharedLogger();
    network.setLinesLimit(20);
    network.openLogFile();
    int mainThreadPosts = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        FileLoggerDidLogData, &network, [&](const platform::Notification&) { ++mainThreadPosts; });
    for (int i = 0; i < 50; ++i) {
        if (i % 10 == 0) network.outputSubDivider();
        network.LogToFileWithTimestamp("request " + std::to_string(i));
    }
    auto kept = lines(readFile(docPath("Network.log")));
    EXPECT_LE(kept.size(), 20u);
    EXPECT_EQ(kept.back(), "[01-01 00:00:00.000] request 49");
    EXPECT_EQ(kept.front(), "-------------");
    runUntilIdle();
    // Fifty requests give fifty posts; the five dividers add none. The count is read only after
    // the pending work has run.
    EXPECT_EQ(mainThreadPosts, 50);

    // A limit of 0 turns trimming off: the thirty new lines all stay, on top of those kept before.
    network.setLinesLimit(0);
    for (int i = 0; i < 30; ++i) network.LogToFile("x");
    EXPECT_GT(lines(readFile(docPath("Network.log"))).size(), 30u);
}

// Only the first part of a selector is kept, and text around the brackets is left alone. Without
// both "-[" and the closing "]" the input comes back unchanged.
TEST_F(LogFilesTest, TrimMethodDefinitionTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"-[Network getKey:force:]", "-[Network getKey:]"},
        {"at -[Network fetch:a:b:] line 3", "at -[Network fetch:] line 3"},
        {"-[Network sync]", "-[Network sync]"},
        {"-[Network getKey:]", "-[Network getKey:]"},
        {"Network getKey:force:]", "Network getKey:force:]"},
        {"-[Network getKey:force", "-[Network getKey:force"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(PZFileLogger::trimMethodDefinition(in), out) << in;
}

// Four threads write 200 lines each, so 800 whole lines must arrive, in whatever order. Mixed
// writes would change the count or leave a line that does not begin with "thread ".
TEST_F(LogFilesTest, WritesFromSeveralThreadsStayWhole) {
    ErrorLogger& errors = ErrorLogger::sharedErrorLogger();
    errors.clearLogFile();
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&errors, t] {
            for (int i = 0; i < 200; ++i) errors.LogToFile("thread " + std::to_string(t) + " line " + std::to_string(i));
        });
    // All writers must have finished before the file is read and before the vector of threads is
    // destroyed.
    for (auto& w : writers) w.join();
    auto written = lines(readFile(docPath("plinkora_error.log")));
    EXPECT_EQ(written.size(), 800u);
    for (const auto& l : written) EXPECT_EQ(l.rfind("thread ", 0), 0u) << l;
}

}  // namespace
