/*
 * Tests the arithmetic beneath date parsing: carrying out-of-range fields, applying relative
 * moves, and converting between calendar fields and seconds since 1970. Most tests fill a
 * ParsedTime, let updateTimestamp turn it into a timestamp, and read that back as UTC fields, so
 * both directions have to agree. Zones enter either as a zone record or as an offset held in the
 * fields, and the two use different units and signs. Extreme values must end in a reported error,
 * not in overflow.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "values/dateparse/CalendarArithmetic.hpp"
#include "values/dateparse/DateTextParser.hpp"
#include "values/dateparse/ZoneDatabase.hpp"

namespace {

// The time defaults to 0, not to kUnsetField, because unset seconds would switch off the carrying
// of hours and minutes.
ParsedTime fields(int64_t y, int64_t mo, int64_t d, int64_t h = 0, int64_t mi = 0, int64_t s = 0) {
    ParsedTime t = newParsedTime();
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    return t;
}

std::string ymd(const ParsedTime& t) {
    // Field widths are minimums, so large values print in full: three 64-bit numbers of up to 20
    // characters, two dashes and the terminator need 63 bytes.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld", static_cast<long long>(t.year), static_cast<long long>(t.month),
                  static_cast<long long>(t.day));
    return buf;
}

std::string ymdhms(const ParsedTime& t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, " %02lld:%02lld:%02lld", static_cast<long long>(t.hour),
                  static_cast<long long>(t.minute), static_cast<long long>(t.second));
    return ymd(t) + buf;
}

// Runs the arithmetic on UTC and reads the resulting moment back as UTC fields.
std::string afterUpdate(ParsedTime t) {
    // Works on a copy, so a caller can change one field of its own value and run it again without
    // leftovers from the first run. Without a zone the fields are taken as UTC.
    updateTimestamp(t, nullptr);
    ParsedTime out = newParsedTime();
    timestampToUtcFields(out, t.timestamp);
    return ymdhms(out);
}

TEST(CalendarArithmetic, NormalizesMonthEndsAndLeapYears) {
    struct Case {
        ParsedTime in;
        const char* out;
    };
    // Day 0 is the last day of the month before and month 0 the December before. Month -13 is
    // therefore thirteen months before December 2007, which is November 2006. 146097 is the number
    // of days in 400 Gregorian years, so that shift changes the year by 400 and leaves month and
    // day alone.
    const Case cases[] = {
        {fields(2008, 2, 30), "2008-03-01"},  {fields(2007, 2, 30), "2007-03-02"},
        {fields(2008, 13, 1), "2009-01-01"},  {fields(2008, 3, 0), "2008-02-29"},
        {fields(2007, 3, 0), "2007-02-28"},   {fields(2008, 1, 0), "2007-12-31"},
        {fields(2008, 0, 1), "2007-12-01"},   {fields(2008, -13, 1), "2006-11-01"},
        {fields(1900, 2, 29), "1900-03-01"},  {fields(2000, 2, 29), "2000-02-29"},
        {fields(2008, 12, 32), "2009-01-01"}, {fields(2008, 1, 146097 + 1), "2408-01-01"},
        {fields(2008, 1, -146097 + 1), "1608-01-01"}, {fields(1500, 2, 29), "1500-03-01"},
    };
    for (const Case& c : cases) {
        ParsedTime t = c.in;
        normalizeFields(t);
        EXPECT_EQ(c.out, ymd(t)) << ymd(c.in);
    }
}

TEST(CalendarArithmetic, CarriesHoursOnlyWhenSecondsAreSet) {
    ParsedTime t = fields(2008, 6, 30, 24, 0, 0);
    normalizeFields(t);
    EXPECT_EQ("2008-07-01 00:00:00", ymdhms(t));
    // The carry starts at the seconds: 61 seconds leave 1 and make 62 minutes, these leave 2 and
    // make 26 hours, and these leave 2 and move on a day.
    t = fields(2008, 6, 30, 25, 61, 61);
    normalizeFields(t);
    EXPECT_EQ("2008-07-01 02:02:01", ymdhms(t));
    t = fields(2008, 6, 30, 0, -1, 0);
    normalizeFields(t);
    EXPECT_EQ("2008-06-29 23:59:00", ymdhms(t));
    // With the seconds unset, the time is not carried at all, so hour 25 stays and the day does
    // not move.
    t = fields(2008, 6, 30, 25, 0, kUnsetField);
    normalizeFields(t);
    EXPECT_EQ(25, t.hour);
    EXPECT_EQ(30, t.day);
}

TEST(CalendarArithmetic, RelativeMovesAtMonthEnds) {
    ParsedTime t = fields(2007, 1, 31);
    t.haveRelative = 1;
    // The month moves first and the excess days then spill over: 31 February is 3 March in 2007
    // and, with the leap day, 2 March in 2008.
    t.relative.months = 1;
    EXPECT_EQ("2007-03-03 00:00:00", afterUpdate(t));
    t.year = 2008;
    EXPECT_EQ("2008-03-02 00:00:00", afterUpdate(t));

    // 'last day of next month' from January 31, 2008.
    t = fields(2008, 1, 31);
    t.haveRelative = 1;
    t.relative.months = 1;
    // 2 asks for the last day and 1 for the first. Both apply to the month the move reaches,
    // February, before day 31 can spill into March.
    t.relative.firstLastDayOf = 2;
    EXPECT_EQ("2008-02-29 00:00:00", afterUpdate(t));
    t.relative.firstLastDayOf = 1;
    EXPECT_EQ("2008-02-01 00:00:00", afterUpdate(t));
}

// The search starts from the first of the month whatever day is given, and goes backwards if need
// be: 15 September leads to 1 September.
TEST(CalendarArithmetic, FirstWeekdayOfTheMonthCountsTheFirstItself) {
    auto firstMonday = [](int64_t y, int64_t m, int64_t d) {
        ParsedTime t = fields(y, m, d);
        t.haveRelative = 1;
        t.relative.haveSpecialRelative = 1;
        t.relative.special.type = 2;
        t.relative.haveWeekdayRelative = 1;
        t.relative.weekday = 1;
        // This setting lets the starting day itself count as a match; otherwise a month that
        // begins on a Monday would give the 8th.
        t.relative.weekdayBehaviour = 1;
        return afterUpdate(t);
    };
    EXPECT_EQ("2008-09-01 00:00:00", firstMonday(2008, 9, 15));  // the first is a Monday
    EXPECT_EQ("2008-10-06 00:00:00", firstMonday(2008, 10, 31));
}

// Weekend days are stepped over without being counted. From Wednesday the 25th, seven steps back
// are the 24th, 23rd, 20th, 19th, 18th, 17th and 16th.
TEST(CalendarArithmetic, CountsWorkingDays) {
    struct Case {
        int64_t day;  // in June 2008: the 27th is a Friday
        int64_t amount;
        const char* out;
    };
    const Case cases[] = {
        {27, 1, "2008-06-30"},   // Friday + 1 -> Monday
        {28, 1, "2008-06-30"},   // Saturday + 1 -> Monday
        {29, 5, "2008-07-04"},   // Sunday + 5 -> Friday
        {30, -1, "2008-06-27"},  // Monday - 1 -> Friday
        {28, 0, "2008-06-30"},   // 0 on a Saturday -> Monday
        {27, 10, "2008-07-11"},  // Friday + 10 -> two weeks on
        {25, -7, "2008-06-16"},  // Wednesday - 7 -> Monday the week before last
    };
    for (const Case& c : cases) {
        ParsedTime t = fields(2008, 6, c.day);
        // The special move is applied on its own flag; haveRelative stays unset here.
        t.relative.haveSpecialRelative = 1;
        t.relative.special.type = 1;
        t.relative.special.amount = c.amount;
        EXPECT_EQ(std::string(c.out) + " 00:00:00", afterUpdate(t)) << c.day << " " << c.amount;
    }
}

TEST(CalendarArithmetic, SecondsToUtcFields) {
    struct Case {
        int64_t t;
        const char* out;
    };
    // Times before 1970 must round down to the earlier day, so -1 is the last second of 1969, not
    // a negative time on 1 January. The other values sit on leap days and on the edges of years
    // and of the 400-year cycle.
    const Case cases[] = {
        {-1, "1969-12-31 23:59:59"},          {0, "1970-01-01 00:00:00"},
        {951782400, "2000-02-29 00:00:00"},   {-86400, "1969-12-31 00:00:00"},
        {68255999, "1972-02-29 23:59:59"},    {94694399, "1972-12-31 23:59:59"},
        {-62135596800, "0001-01-01 00:00:00"}, {2147483647, "2038-01-19 03:14:07"},
        {12622780800 - 1, "2369-12-31 23:59:59"},  // exactly 400 years after 1970, less a second
        {12622780800, "2370-01-01 00:00:00"},
    };
    for (const Case& c : cases) {
        ParsedTime t = newParsedTime();
        timestampToUtcFields(t, c.t);
        EXPECT_EQ(c.out, ymdhms(t)) << c.t;
        EXPECT_EQ(c.t, t.timestamp);
        EXPECT_EQ(1u, t.fieldsUpToDate);
        EXPECT_EQ(0u, t.isLocalTime);
    }
}

TEST(CalendarArithmetic, FieldsAndSecondsRoundTrip) {
    // A fixed seed gives the same sequence on repeated runs, so a failure can be reproduced.
    std::mt19937_64 random(42);
    // 80 billion seconds are about 2535 years, so the range runs from years before 0 to beyond
    // 4000.
    std::uniform_int_distribution<int64_t> range(-80'000'000'000LL, 80'000'000'000LL);
    for (int i = 0; i < 20000; ++i) {
        int64_t t = range(random);
        ParsedTime back = newParsedTime();
        timestampToUtcFields(back, t);
        ASSERT_TRUE(isValidDate(back.year, back.month, back.day)) << t;
        ParsedTime again = fields(back.year, back.month, back.day, back.hour, back.minute, back.second);
        updateTimestamp(again, nullptr);
        ASSERT_EQ(t, again.timestamp) << ymdhms(back);
        // The weekday agrees with the count of days: 1970-01-01 was a Thursday.
        int64_t days = t >= 0 ? t / 86400 : -((-t + 86399) / 86400);
        // Adding 7 after the first remainder keeps it from going negative: day -1 gives 3, a
        // Wednesday.
        ASSERT_EQ(((days + 4) % 7 + 7) % 7, dayOfWeek(back.year, back.month, back.day)) << ymdhms(back);
    }
}

TEST(CalendarArithmetic, DayOfWeekAndIsoWeeks) {
    EXPECT_EQ(4, dayOfWeek(1970, 1, 1));
    EXPECT_EQ(2, dayOfWeek(2000, 2, 29));
    EXPECT_EQ(6, dayOfWeek(1600, 1, 1));
    EXPECT_EQ(5, dayOfWeek(1582, 10, 15));  // Gregorian throughout
    EXPECT_EQ(1, dayOfWeek(2008, 6, 30));
    // Years are counted with a year 0 and negative years before it, and the leap rule runs on
    // through them.
    EXPECT_EQ(6, dayOfWeek(0, 1, 1));
    EXPECT_EQ(5, dayOfWeek(-1, 1, 1));

    struct Case {
        int64_t year, week, weekday;
        const char* date;
    };
    const Case cases[] = {
        {2008, 27, 1, "2008-06-30"}, {2008, 1, 1, "2007-12-31"}, {2009, 1, 1, "2008-12-29"},
        {2004, 53, 7, "2005-01-02"}, {2010, 1, 1, "2010-01-04"}, {2015, 53, 5, "2016-01-01"},
    };
    for (const Case& c : cases) {
        ParsedTime t = fields(c.year, 1, 1);
        t.haveRelative = 1;
        // The function returns a distance from 1 January, not a day of the year. It can be
        // negative: week 1 of 2008 starts at -1, which is 31 December 2007.
        t.relative.days = dayNumberFromIsoWeek(c.year, c.week, c.weekday);
        EXPECT_EQ(std::string(c.date) + " 00:00:00", afterUpdate(t)) << c.year << "W" << c.week;
    }
    EXPECT_EQ(181, dayNumberFromIsoWeek(2008, 27, 1));
}

TEST(CalendarArithmetic, ValidityChecks) {
    EXPECT_TRUE(isValidDate(2000, 2, 29));
    EXPECT_FALSE(isValidDate(1900, 2, 29));
    EXPECT_TRUE(isValidDate(-4, 2, 29));
    EXPECT_FALSE(isValidDate(1500, 2, 29));
    EXPECT_FALSE(isValidDate(2008, 13, 1));
    EXPECT_FALSE(isValidDate(2008, 4, 31));
    EXPECT_FALSE(isValidDate(2008, kUnsetField, 1));
    EXPECT_TRUE(isValidTime(23, 59, 59));
    EXPECT_FALSE(isValidTime(24, 0, 0));
    EXPECT_FALSE(isValidTime(0, 60, 0));

    // Starts at a value that is neither outcome, so the checks prove that both success and failure
    // write to it.
    int error = 7;
    ParsedTime t = fields(2100, 1, 1);
    updateTimestamp(t, nullptr);
    // 2100 lies beyond the signed 32-bit range, which ends in January 2038. The result 0 is also a
    // valid moment, so only the error flag tells failure apart.
    EXPECT_EQ(0, timestampOf(t, &error));
    EXPECT_EQ(1, error);
    t = fields(2008, 6, 30);
    updateTimestamp(t, nullptr);
    EXPECT_EQ(1214784000, timestampOf(t, &error));
    EXPECT_EQ(0, error);
}

TEST(CalendarArithmetic, ZonesMoveLocalTimeToUtc) {
    std::shared_ptr<const ZoneInfo> berlin = readZoneInfo("Europe/Berlin", builtinZoneDatabase());
    ParsedTime summer = fields(2008, 7, 1, 12, 0, 0);
    updateTimestamp(summer, berlin);
    EXPECT_EQ(1214906400, summer.timestamp);  // 10:00 UTC
    EXPECT_EQ(kZoneTypeRecord, summer.zoneType);
    // With a zone record the offset is in seconds east of UTC, unlike the minutes west used for
    // offsets written in the text.
    EXPECT_EQ(7200, summer.zoneOffset);
    EXPECT_EQ(1, summer.isDaylight);
    EXPECT_EQ("CEST", summer.zoneAbbreviation.value_or(""));
    ParsedTime winter = fields(2008, 1, 1, 12, 0, 0);
    updateTimestamp(winter, berlin);
    EXPECT_EQ(1199185200, winter.timestamp);  // 11:00 UTC

    // Offsets written in the text: minutes west, daylight kept apart.
    ParsedTime offset = fields(2008, 7, 1, 12, 0, 0);
    offset.zoneType = kZoneTypeOffset;
    offset.zoneOffset = -120;
    updateTimestamp(offset, berlin);
    EXPECT_EQ(1214906400, offset.timestamp);
    ParsedTime abbreviation = fields(2008, 7, 1, 12, 0, 0);
    abbreviation.zoneType = kZoneTypeAbbreviation;
    // The abbreviation's offset leaves out daylight time, which adds an hour of its own: 60
    // minutes east plus that hour turns 12:00 into 10:00 UTC.
    abbreviation.zoneOffset = -60;
    abbreviation.isDaylight = 1;
    updateTimestamp(abbreviation, nullptr);
    EXPECT_EQ(1214906400, abbreviation.timestamp);

    // And back to local fields.
    ParsedTime local = newParsedTime();
    // The zone type and record must be in place before the conversion, which reads them to choose
    // the offset and then fills in the abbreviation.
    local.zoneType = kZoneTypeRecord;
    local.zoneInfo = berlin;
    timestampToLocalFields(local, 1214906400);
    EXPECT_EQ("2008-07-01 12:00:00", ymdhms(local));
    EXPECT_EQ("CEST", local.zoneAbbreviation.value_or(""));
    EXPECT_EQ(7200, local.zoneOffset);
    EXPECT_EQ(1u, local.haveZone);
    ParsedTime west = newParsedTime();
    west.zoneType = kZoneTypeOffset;
    // A positive offset lies west: 300 minutes turn 10:00 UTC into 05:00.
    west.zoneOffset = 300;
    timestampToLocalFields(west, 1214906400);
    EXPECT_EQ("2008-07-01 05:00:00", ymdhms(west));
    // Without a zone type there is nothing to convert by, so the existing fields stay as they are.
    ParsedTime none = fields(2001, 2, 3);
    timestampToLocalFields(none, 1214906400);
    EXPECT_EQ("2001-02-03", ymd(none));
    EXPECT_EQ(0u, none.haveZone);
}

TEST(CalendarArithmetic, HugeValuesSaturateInsteadOfOverflowing) {
    // Signed overflow is undefined in C++, so the arithmetic has to clamp at the limits. The
    // clamped result then falls outside the 32-bit range and is reported as an error.
    ParsedTime t = fields(INT64_MAX, INT64_MIN, INT64_MAX, INT64_MIN, INT64_MAX, INT64_MIN);
    t.haveRelative = 1;
    t.relative.years = INT64_MAX;
    t.relative.days = INT64_MIN;
    t.relative.seconds = INT64_MAX;
    t.relative.haveSpecialRelative = 1;
    t.relative.special.type = 1;
    t.relative.special.amount = INT64_MIN;
    updateTimestamp(t, readZoneInfo("Europe/Berlin", builtinZoneDatabase()));
    int error = 0;
    EXPECT_EQ(0, timestampOf(t, &error));
    EXPECT_EQ(1, error);
    ParsedTime u = newParsedTime();
    // The lowest value only has to be processed without trouble; its fields are overwritten by the
    // next call, and the date check covers the highest value.
    timestampToUtcFields(u, INT64_MIN);
    timestampToUtcFields(u, INT64_MAX);
    EXPECT_TRUE(isValidDate(u.year, u.month, u.day));
}

}  // namespace
