// A million random texts built from fragments of the grammar (keywords, month
// and unit words, zone names, digit runs of any length, signs, separators and
// stray bytes), each parsed and carried through to a moment. Run under the
// sanitizers this finds crashes, hangs, overflows and reads past the text.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "values/dateparse/CalendarArithmetic.hpp"
#include "values/dateparse/DateTextParser.hpp"
#include "values/dateparse/ZoneDatabase.hpp"

namespace {

constexpr int kTextCount = 1'000'000;
// Monday 2008-06-30 12:34:56 UTC, fixed so that a run does not depend on the clock.
constexpr int64_t kRandomNow = 1214829296;

// Built on first use and only read afterwards. The language makes that first initialisation wait
// for one thread, so the workers can call this at once.
const std::vector<std::string>& fragments() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> f = {
            "today", "now", "noon", "midnight", "tomorrow", "yesterday", "back of", "front of", "first day of",
            "last day of", "ago", "of", "day", "week", "weeks", "weekday", "weekdays", "fortnight", "forthnights",
            "sec", "secs", "second", "minute", "mins", "hour", "hours", "days", "month", "months", "year", "years",
            "monday", "mon", "tue", "wednesday", "thu", "friday", "sat", "sunday", "first", "next", "third", "eighth",
            "twelfth", "last", "previous", "this", "jan", "February", "mar", "apr", "may", "june", "jul", "aug",
            "sept", "oct", "nov", "December", "i", "ii", "iv", "vi", "ix", "xii", "st", "nd", "rd", "th", "am",
            "pm", "a.m.", "p.m.", "A", "P", "T", "t", "W", "w", "Z", "GMT", "UTC", "CEST", "CET", "EST", "EDT",
            "PST", "IST", "acst", "Europe/Berlin", "America/New_York", "America/Argentina/Buenos_Aires",
            "Asia/Kolkata", "Etc/GMT+5", "(", ")", "@", "+", "-", "--", "+-", ":", ".", "/", ",", " ", "  ", "\t",
            "\n", "\r", "\v", "\f", "2008", "1978", "06", "30", "17", "5", "12", "24", "25", "60", "99", "0",
            "00", "197", "366", "W27", "2008-06-30", "17:30:00", "T17:30", "+0200", "-05:00", "2008W273",
            "20080630T173000.5", "30/Jun/2008:17:30:00 +0200", "Jun 30 17:30:00 CEST", "5:30:00.5pm",
        };
        return f;
    }();
    return list;
}

// Joins one to eight pieces: one time in ten digits, one in ten a raw byte, one in ten a
// separator, otherwise a fragment. The choices come only from the generator passed in, so a seed
// repeats its texts within one build.
std::string randomText(std::mt19937_64& random) {
    const auto& f = fragments();
    std::string text;
    int pieces = 1 + static_cast<int>(random() % 8);
    for (int i = 0; i < pieces; ++i) {
        switch (random() % 10) {
            case 0: {  // a digit run, sometimes far longer than any number
                // One run in four may reach 40 digits, well past what 64 bits hold; the others
                // stop at 6, where years, times and offsets lie.
                int n = 1 + static_cast<int>(random() % (random() % 4 == 0 ? 40 : 6));
                for (int k = 0; k < n; ++k) text.push_back(static_cast<char>('0' + random() % 10));
                break;
            }
            case 1:  // any byte at all, zero and high bytes included
                text.push_back(static_cast<char>(random() % 256));
                break;
            case 2:
                // The literal has 11 characters, and the modulus must match: a larger one would
                // reach its ending zero.
                text.push_back(" \t,.:/-+@()"[random() % 11]);
                break;
            default: {
                // A copy, because the letters may be changed below and the list is shared by all
                // workers.
                std::string piece = f[random() % f.size()];
                if (random() % 4 == 0)
                    for (char& c : piece)
                        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
                text += piece;
                // Two times in three no blank follows, so neighbouring pieces run together into
                // forms such as "5pm" or into near misses.
                if (random() % 3 == 0) text.push_back(' ');
            }
        }
    }
    return text;
}

// Builds the current moment as seen in one zone. Zone and type are set before the conversion,
// which needs them to work out the local fields.
ParsedTime referenceIn(const char* zoneName) {
    ParsedTime reference = newParsedTime();
    reference.zoneInfo = readZoneInfo(zoneName, builtinZoneDatabase());
    reference.zoneType = kZoneTypeRecord;
    timestampToLocalFields(reference, kRandomNow);
    return reference;
}

// Parses `count` random texts from the seed; returns the failures found.
int runBatch(uint64_t seed, int count, const ParsedTime& reference, std::string* firstFailure) {
    std::mt19937_64 random(seed);
    int failures = 0;
    // Counts each failure but keeps only the first text with its reason, enough to reproduce it
    // without flooding the output. One text can count several times.
    auto fail = [&](const std::string& text, const char* why) {
        if (failures++ == 0) *firstFailure = "'" + text + "': " + why;
    };
    for (int i = 0; i < count; ++i) {
        std::string text = randomText(random);
        ParseMessages messages;
        ParsedTime t = parseDateText(text.data(), static_cast<int64_t>(text.size()), &messages);
        if (messages.errorCount != messages.errors.size() || messages.warningCount != messages.warnings.size())
            fail(text, "message counts");
        // A position equal to the text's length is allowed, since a message may point just past
        // the last byte.
        for (const ParseMessage& m : messages.errors)
            if (m.position < 0 || m.position > static_cast<int32_t>(text.size())) fail(text, "error position");
        for (const ParseMessage& m : messages.warnings)
            if (m.position < 0 || m.position > static_cast<int32_t>(text.size())) fail(text, "warning position");

        // The order matters: unset fields are filled first, so that the arithmetic in
        // updateTimestamp() works on real values, and only then is the moment read.
        fillUnsetFields(t, reference, kFillShareZone);
        updateTimestamp(t, reference.zoneInfo);
        int error = 0;
        int64_t seconds = timestampOf(t, &error);
        // Both outcomes are pinned down: with an error the result must be 0, and without one it
        // must fit in a signed 32-bit number.
        if (error ? seconds != 0 : (seconds < INT32_MIN || seconds > INT32_MAX)) fail(text, "timestamp range");
        // The parser itself may leave day 197 or hour 24, so these checks hold only after
        // updateTimestamp() has carried such values over.
        if (!isValidDate(t.year, t.month, t.day)) fail(text, "date not normalised");
        if (!isValidTime(t.hour, t.minute, t.second)) fail(text, "time not normalised");
    }
    return failures;
}

TEST(DateTextRandom, AMillionRandomTextsParseWithoutFault) {
    const char* zones[] = {"UTC", "Europe/Berlin", "America/New_York", "Australia/Sydney"};
    // hardware_concurrency() may return 0 when it cannot tell; the clamp then gives 2 threads, and
    // it stops at 8 on large machines.
    const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 2u, 8u);
    std::vector<std::thread> workers;
    // Sized before the workers start: each writes only its own element, and the vectors must not
    // move meanwhile.
    std::vector<int> failures(threads, 0);
    std::vector<std::string> firstFailure(threads);
    for (unsigned w = 0; w < threads; ++w) {
        // Spreads the remainder so that the shares add up exactly: with 6 threads each takes
        // 166666 texts and the first four take one more.
        int count = kTextCount / static_cast<int>(threads) + (w < kTextCount % threads ? 1 : 0);
        workers.emplace_back([&, w, count] {
            // Each worker has its own reference, and the zones go round by index, so with two
            // threads only the first two are used.
            ParsedTime reference = referenceIn(zones[w % 4]);
            // The seed differs by worker, so no two repeat the same texts. Shares and zones depend
            // on the thread count, so repeating a failure needs the same count.
            failures[w] = runBatch(0x5eed0000 + w, count, reference, &firstFailure[w]);
        });
    }
    for (auto& worker : workers) worker.join();
    // Read only after the joins above. A failing worker is reported with the first text it kept.
    for (unsigned w = 0; w < threads; ++w) EXPECT_EQ(0, failures[w]) << firstFailure[w];
}

}  // namespace
