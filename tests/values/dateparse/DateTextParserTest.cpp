/*
 * Checks what texts finally mean: a text and a current moment go in, and seconds since 1970 in UTC
 * come out. The first tests go through unixTimeFromDateText(), which covers parsing, filling of
 * unset fields and calendar arithmetic in one call. Another test takes the filling step alone and
 * looks at which fields and zone a parsed time gets from its reference. The last one repeats the
 * one-call path on several threads and compares it with results computed beforehand on one.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "values/dateparse/CalendarArithmetic.hpp"
#include "values/dateparse/DateTextParser.hpp"
#include "values/dateparse/ZoneDatabase.hpp"

namespace {

// Monday 2008-06-30 12:34:56 UTC.
constexpr int64_t kNow = 1214829296;
// kNow less its time of day: 12:34:56 is 45296 seconds, and 1214829296 - 45296 = 1214784000.
constexpr int64_t kToday = 1214784000;  // 2008-06-30 00:00 UTC
constexpr int64_t kDay = 86400;

// Expected values are offsets from kToday where the text sets the clock and from kNow where the
// time of day is kept: "3 days ago" stays at 12:34:56, "tomorrow" goes to midnight.
TEST(DateTextParser, TextsBecomeUtcMomentsAgainstTheCurrentMoment) {
    struct Case {
        const char* text;
        int64_t expected;
    };
    // Zones shift the result to UTC: 17:30 CEST is 15:30. On this Monday "monday" is today but
    // "next monday" is seven days on. An unreadable text still gives the current moment, while one
    // outside the 32-bit range gives 0, the same value as "@0 UTC", so the result alone does not
    // tell those two apart.
    const Case cases[] = {
        {"today", kToday},
        {"now", kNow},
        {"", kNow},  // nothing given: the current moment
        {"nonsense", kNow},
        {"17:30 CEST", kToday + 15 * 3600 + 30 * 60},
        {"17:30+0200", kToday + 15 * 3600 + 30 * 60},
        {"17:30", kToday + 17 * 3600 + 30 * 60},
        {"tomorrow", kToday + kDay},
        {"yesterday", kToday - kDay},
        {"24:00", kToday + kDay},
        {"2008", kToday + 20 * 3600 + 8 * 60},
        {"1978", 268058096},  // the year alone: 1978-06-30 12:34:56
        {"2008-06-30", kToday},
        {"2008W27", kToday},
        {"June 30", kToday},
        {"monday", kToday},  // today counts
        {"next monday", kToday + 7 * kDay},
        {"next friday", kToday + 4 * kDay},
        {"last friday", kToday - 3 * kDay},
        {"next week", kToday + 7 * kDay + 12 * 3600 + 34 * 60 + 56},  // Monday of next week, same time
        {"+1 week 2 days", kNow + 9 * kDay},
        {"3 days ago", kNow - 3 * kDay},
        {"first monday of next month", kToday + 7 * kDay},  // 2008-07-07
        {"last friday of next month", kToday + 25 * kDay},  // 2008-07-25
        {"back of 7pm", kToday + 19 * 3600 + 15 * 60},
        {"back of 7pm EST", kToday + kDay + 15 * 60},  // 19:15 EST is 00:15 UTC the next day
        {"front of 12am", kToday - 15 * 60},  // 23:45 the day before
        {"@1234", 1234},
        {"@0 UTC", 0},
        {"2008-06-30T17:30:00+02:00", kToday + 15 * 3600 + 30 * 60},
        {"Jun 30 17:30:00 CEST", kToday + 15 * 3600 + 30 * 60},
        // A zone name reads as the first abbreviation row naming it: standard time.
        {"2008-06-30 17:30 Europe/Berlin", kToday + 16 * 3600 + 30 * 60},
        {"2008-06-30 17:30 America/New_York", kToday + 22 * 3600 + 30 * 60},
        {"+1 weekday", kToday + kDay},
        {"2100-01-01", 0},  // outside the signed 32-bit range
        {"1901-12-13 20:45:52", -2147483648LL},
        {"99999999999999999999999 years", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, unixTimeFromDateText(c.text, kNow)) << c.text;
}

// A day past the end of its month runs over into the next: January 31 plus a month is February 31,
// which is March 3 in 2007 and March 2 in the leap year 2008. "last day of" picks the end of the
// month instead, so nothing runs over.
TEST(DateTextParser, MonthEndsThroughTheEntry) {
    constexpr int64_t jan31of2007 = 1170201600;  // 2007-01-31 00:00 UTC
    constexpr int64_t jan31of2008 = 1201737600;
    EXPECT_EQ(1172880000, unixTimeFromDateText("+1 month", jan31of2007));  // 2007-03-03
    EXPECT_EQ(1204416000, unixTimeFromDateText("+1 month", jan31of2008));  // 2008-03-02
    EXPECT_EQ(1204243200, unixTimeFromDateText("last day of next month", jan31of2008));  // 2008-02-29
    EXPECT_EQ(1204329600, unixTimeFromDateText("February 30 2008", jan31of2008));  // 2008-03-01
}

TEST(DateTextParser, FillsUnsetFieldsFromTheReference) {
    std::shared_ptr<const ZoneInfo> utc = readZoneInfo("UTC", builtinZoneDatabase());
    ParsedTime reference = newParsedTime();
    reference.zoneInfo = utc;
    reference.zoneType = kZoneTypeRecord;
    // The zone is assigned directly above, without a name; this call fills the date and time and
    // also the abbreviation checked next.
    timestampToLocalFields(reference, kNow);
    EXPECT_EQ("UTC", reference.zoneAbbreviation.value_or(""));

    ParsedTime dateOnly = parseDateText("2001-02-03", 10);
    // Copied before the first fill, since filling changes its argument and both flags must start
    // from the same parse.
    ParsedTime keep = dateOnly;
    // Without kFillKeepTime, a text that gives a date but no time starts at midnight, not at the
    // reference's 12:34.
    fillUnsetFields(dateOnly, reference, kFillShareZone);
    EXPECT_EQ(0, dateOnly.hour);
    EXPECT_EQ(0.0, dateOnly.fraction);
    EXPECT_EQ(utc.get(), dateOnly.zoneInfo.get());  // shared
    EXPECT_EQ(kZoneTypeRecord, dateOnly.zoneType);
    EXPECT_EQ(1u, dateOnly.isLocalTime);
    EXPECT_EQ("UTC", dateOnly.zoneAbbreviation.value_or(""));

    // Without kFillShareZone the zone record is duplicated: a different pointer with the same
    // name, so the two times do not depend on one record.
    fillUnsetFields(keep, reference, kFillKeepTime);
    EXPECT_EQ(12, keep.hour);  // taken from the reference
    EXPECT_EQ(34, keep.minute);
    ASSERT_TRUE(keep.zoneInfo);
    EXPECT_NE(utc.get(), keep.zoneInfo.get());  // a copy
    EXPECT_EQ("UTC", keep.zoneInfo->name);

    ParsedTime timeOnly = parseDateText("17:30", 5);
    // The other way round, a given time is kept and only the missing date comes from the
    // reference.
    fillUnsetFields(timeOnly, reference, kFillShareZone);
    EXPECT_EQ(2008, timeOnly.year);
    EXPECT_EQ(6, timeOnly.month);
    EXPECT_EQ(30, timeOnly.day);
    EXPECT_EQ(17, timeOnly.hour);

    ParsedTime empty = parseDateText("", 0);
    ParsedTime blank = newParsedTime();
    // Makes the reference unset as well, to reach the last fallback: a field that neither side
    // gives becomes 0, so the marker does not leak into the arithmetic.
    blank.year = blank.month = blank.day = blank.hour = blank.minute = blank.second = kUnsetField;
    blank.fraction = kUnsetFraction;
    blank.zoneOffset = static_cast<int32_t>(kUnsetField);
    blank.isDaylight = static_cast<int32_t>(kUnsetField);
    fillUnsetFields(empty, blank, 0);
    EXPECT_EQ(0, empty.year);
    EXPECT_EQ(0.0, empty.fraction);
    EXPECT_EQ(0, empty.zoneOffset);
    EXPECT_EQ(0, empty.isDaylight);
    EXPECT_FALSE(empty.zoneInfo);
    EXPECT_EQ(0u, empty.zoneType);

    ParsedTime named = newParsedTime();
    setZoneAbbreviation(named, "cest");
    EXPECT_EQ("CEST", named.zoneAbbreviation.value_or(""));
}

// Several threads parsing at once get what one thread gets.
TEST(DateTextParser, ThreadsParsingAtOnceAgreeWithOne) {
    const std::vector<std::string> texts = {
        "today",         "17:30 CEST",           "next friday",          "2008W27",         "back of 7pm EST",
        "Europe/Berlin", "2008-06-30 17:30:00",  "last day of next month", "+1 week 2 days", "nonsense",
        "America/New_York 17:30", "Asia/Kolkata", "30 June 08", "@1234 UTC", "first monday of next month",
    };
    std::vector<int64_t> expected;
    // Computed before any thread starts, so these are plain single-threaded results to compare
    // with.
    for (const std::string& text : texts) expected.push_back(unixTimeFromDateText(text, kNow));

    constexpr int kThreads = 8;
    // Sized up front with one list per thread; each thread appends to its own, so no lock is
    // needed.
    std::vector<std::vector<int64_t>> results(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // `t` is captured by value because the loop goes on changing it while the thread runs.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round)
                for (const std::string& text : texts) results[t].push_back(unixTimeFromDateText(text, kNow));
        });
    }
    // Must come before the ASSERTs: they may return from the test, and destroying a thread not yet
    // joined ends the program.
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        // 200 rounds of 15 texts make 3000 results a thread. Result i belongs to text i % 15, so
        // result 17 is checked against text 2, "next friday".
        ASSERT_EQ(200 * texts.size(), results[t].size());
        for (size_t i = 0; i < results[t].size(); ++i)
            ASSERT_EQ(expected[i % texts.size()], results[t][i]) << texts[i % texts.size()];
    }
}

}  // namespace
