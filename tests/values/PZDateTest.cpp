/*
 * Checks a date value that holds a wall-clock reading as unsigned seconds, counted as if the clock
 * ran in GMT, with zero standing for no date. The tests pin the current local time, and where
 * needed the zone or locale, then build the expected seconds with wall() and compare. The pin must
 * come before any call that depends on today. Arithmetic, day buckets, chooser rows and formatted
 * text are covered in turn, mostly by tables whose rows sit on both sides of a boundary.
 */
#include <gtest/gtest.h>

#include <unicode/calendar.h>

#include "lists/PZItemDescriptor.hpp"
#include "tests/support/PinnedCalendar.hpp"
#include "values/PZDate.hpp"

using Dates = PinnedCalendar;

// The expected values do not depend on the zone, because readings are stored and not true
// instants. At 3:00 on March 8 in New York only two real hours have passed since midnight, yet the
// two stored values differ by three hours, 10800 seconds.
TEST_F(Dates, NowMidnightAndNoonFollowTheZoneOffsetOfTheMoment) {
    struct Case {
        const char* zone;
        int y, mo, d, h, mi;
    } cases[] = {
        {"America/New_York", 2026, 3, 4, 15, 30},  // EST
        {"America/New_York", 2026, 3, 8, 1, 59},   // last minute before the spring change
        {"America/New_York", 2026, 3, 8, 3, 0},    // first minute after it (EDT)
        {"America/New_York", 2026, 11, 1, 0, 30},  // before the autumn change
        {"America/New_York", 2026, 11, 1, 23, 59}, // after it (EST again)
        {"Asia/Tokyo", 2026, 1, 1, 8, 0},          // true time is still the previous day
        {"Etc/GMT", 2026, 12, 31, 23, 59},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + std::to_string(c.mo) + "/" + std::to_string(c.d));
        // The zone goes first, since the local reading pinned next is meant in that zone.
        setZone(c.zone);
        pinLocal(c.y, c.mo, c.d, c.h, c.mi);
        const std::uint32_t now = wall(c.y, c.mo, c.d, c.h, c.mi);
        EXPECT_EQ(PZDate::pzDate().unixGMTTime(), now);
        EXPECT_EQ(PZDate::unixTimeOfNow(), now);
        EXPECT_EQ(PZDate::unixTimeOfMidnightToday(), wall(c.y, c.mo, c.d));
        // Noon belongs to the same calendar day whether the pinned moment lies before it, as at
        // 8:00, or after it, as at 23:59.
        EXPECT_EQ(PZDate::pzDateForNoonToday().unixGMTTime(), wall(c.y, c.mo, c.d, 12));
        EXPECT_EQ(PZDate::pzDateForMidnightToday().unixGMTTime(), wall(c.y, c.mo, c.d));
    }
}

TEST_F(Dates, ConstructorsAndValueRules) {
    // The day comes from the first argument and the time of day from the second. The 9:00 of the
    // first and the three whole days of the second are dropped, which leaves 7:00:05 on March 4.
    EXPECT_EQ(PZDate::pzDateWithUnixDate(wall(2026, 3, 4, 9), 86400 * 3 + 3600 * 7 + 5).unixGMTTime(),
              wall(2026, 3, 4, 7, 0, 5));
    // Fractions are cut off, not rounded. A time before 1970 becomes 0 and does not wrap round to
    // a huge unsigned number.
    EXPECT_EQ(PZDate::pzDateWithDate(platform::Date{1000.9}).unixGMTTime(), 1000u);
    EXPECT_EQ(PZDate::pzDateWithDate(platform::Date{-5}).unixGMTTime(), 0u);
    // Despite the name this goes down: 9:10:59 gives 9:10, not 9:11.
    EXPECT_EQ(PZDate::unixTimeRoundedToMinutes(wall(2026, 3, 4, 9, 10, 59)), wall(2026, 3, 4, 9, 10));

    EXPECT_TRUE(PZDate(0).isValid());
    EXPECT_TRUE(PZDate(0x7FFFFFFE).isValid());
    // The largest signed 32-bit number is the first invalid value, so the valid range ends one
    // below it. Zero counts as valid even though it stands for no date.
    EXPECT_FALSE(PZDate(0x7FFFFFFF).isValid());
    EXPECT_FALSE(PZDate(0xFFFFFFFF).isValid());

    // A zero date equals nothing, not even another zero date, so comparing with zeroDate() cannot
    // tell whether a date is set. The hash is still plainly 0.
    EXPECT_FALSE(PZDate::zeroDate().isEqual(PZDate::zeroDate()));
    EXPECT_FALSE(PZDate(0) == PZDate(0));
    EXPECT_TRUE(PZDate(5) == PZDate(5));
    EXPECT_EQ(PZDate(0).hash(), 0u);
    EXPECT_EQ(PZDate(77).hash(), 77u);
    EXPECT_FALSE(PZDate(0).date().has_value());
    EXPECT_EQ(PZDate(77).date()->secondsSince1970, 77.0);

    PZDate d(wall(2026, 3, 4, 9));
    // Changes the object in place and keeps the time of day. Four days back from March 4 is
    // February 28, as 2026 is not a leap year.
    d.addDays(-4);
    EXPECT_EQ(d.unixGMTTime(), wall(2026, 2, 28, 9));
    EXPECT_EQ(d.pzDateAtNoon().unixGMTTime(), wall(2026, 2, 28, 12));
    PZDate copy = d;
    EXPECT_TRUE(copy == d);

    pinLocal(2026, 3, 4, 15, 30);
    // The sign follows the direction: positive for a date ahead of now, negative for one behind
    // it.
    EXPECT_EQ(PZDate(wall(2026, 3, 4, 16, 30)).timeIntervalSinceNow(), 3600.0);
    EXPECT_EQ(PZDate(wall(2026, 3, 4, 14, 30)).timeIntervalSinceNow(), -3600.0);
}

TEST_F(Dates, DaysInMonthFollowTheGregorianLeapRule) {
    // 1900 and 2100 divide by 100 but not by 400, so February has 28 days, while 2000 divides by
    // 400 and gets 29. A month outside the year gives 0 days.
    struct Case {
        int year, month, days;
    } cases[] = {{2026, 1, 31}, {2026, 2, 28}, {2024, 2, 29}, {2000, 2, 29}, {1900, 2, 28},
                 {2100, 2, 28}, {2026, 4, 30}, {2026, 12, 31}, {2026, 13, 0}};
    for (const auto& c : cases) EXPECT_EQ(PZDate::numberOfDaysInYear(c.year, c.month), c.days) << c.year << "/" << c.month;
}

TEST_F(Dates, MonthAndYearArithmeticClampsAtMonthEnds) {
    // The day of the month is kept where it exists and otherwise lowered to the last one: January
    // 31 becomes February 28, or 29 in 2024. February 29 becomes March 29, not March 31, so a
    // month end is not carried over as such.
    struct Case {
        std::uint32_t from, monthHence, yearHence;
    } cases[] = {
        {wall(2026, 1, 31, 9, 15), wall(2026, 2, 28, 9, 15), wall(2027, 1, 31, 9, 15)},
        {wall(2024, 1, 31, 9, 15), wall(2024, 2, 29, 9, 15), wall(2025, 1, 31, 9, 15)},
        {wall(2024, 2, 29, 12), wall(2024, 3, 29, 12), wall(2025, 2, 28, 12)},
        {wall(2026, 3, 31), wall(2026, 4, 30), wall(2027, 3, 31)},
        {wall(2026, 12, 31, 23, 59), wall(2027, 1, 31, 23, 59), wall(2027, 12, 31, 23, 59)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PZDate(c.from).pzDateOneMonthHence().unixGMTTime(), c.monthHence) << c.from;
        EXPECT_EQ(PZDate(c.from).pzDateOneYearHence().unixGMTTime(), c.yearHence) << c.from;
    }

    pinLocal(2026, 1, 31, 15, 30);
    // These keep the current time, 15:30, while adding days to today lands at noon.
    EXPECT_EQ(PZDate::pzDateOneMonthFromToday().unixGMTTime(), wall(2026, 2, 28, 15, 30));
    EXPECT_EQ(PZDate::pzDateOneYearFromToday().unixGMTTime(), wall(2027, 1, 31, 15, 30));
}

TEST_F(Dates, DaysFromTodayLandAtNoon) {
    // Late in the evening, so that a result built from the current time and not from noon would
    // show.
    pinLocal(2026, 12, 20, 23, 45);
    struct Case {
        int days;
        // For 71 days: 11 reach December 31, 31 more January 31, 28 more February 28, and the last
        // one March 1.
        std::uint32_t expected;
    } cases[] = {{0, wall(2026, 12, 20, 12)},  {1, wall(2026, 12, 21, 12)},  {-20, wall(2026, 11, 30, 12)},
                 {40, wall(2027, 1, 29, 12)},  {71, wall(2027, 3, 1, 12)}};
    for (const auto& c : cases) EXPECT_EQ(PZDate::pzDateByAddingDaysToToday(c.days).unixGMTTime(), c.expected) << c.days;
}

TEST_F(Dates, RelativePresets) {
    pinLocal(2026, 1, 31, 8, 0);
    struct Case {
        int code;
        const char* name;
        // Code 0 gives no date at all, whereas the unknown code 9 gives noon today with an empty
        // name. Callers cannot take an empty name to mean that there is no date. Next month is
        // clamped to February 28.
        std::optional<std::uint32_t> date;
    } cases[] = {
        {0, "", std::nullopt},
        {1, "Today", wall(2026, 1, 31, 12)},
        {2, "Tomorrow", wall(2026, 2, 1, 12)},
        {3, "In Two Days", wall(2026, 2, 2, 12)},
        {4, "Next Week", wall(2026, 2, 7, 12)},
        {5, "Next Month", wall(2026, 2, 28, 12)},
        {9, "", wall(2026, 1, 31, 12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(PZDate::localizedDescriptionForRelativeDate(c.code), c.name);
        auto d = PZDate::pzDateByAddingReletiveInterval(c.code);
        // A fatal check, because the expected optional is dereferenced below and both sides must
        // agree on having a date.
        ASSERT_EQ(d.has_value(), c.date.has_value());
        if (d) {
            EXPECT_EQ(d->unixGMTTime(), *c.date);
        }
    }
}

TEST_F(Dates, BucketNames) {
    // The two name lists differ only for -1 and 0. Codes just outside the range, -2 and 14, give
    // an empty name.
    struct Case {
        int code;
        const char* due;
        const char* start;
    } cases[] = {
        {-1, "Any Due Date", "Any Start Date"}, {0, "No Due Date", "No Start Date"},
        {1, "Overdue", "Overdue"},              {2, "Today", "Today"},
        {3, "Tomorrow", "Tomorrow"},            {4, "Next 7 Days", "Next 7 Days"},
        {5, "Next 30 Days", "Next 30 Days"},    {6, "Started", "Started"},
        {7, "More than 1 Month", "More than 1 Month"},
        {8, "Yesterday", "Yesterday"},          {9, "Last 7 Days", "Last 7 Days"},
        {10, "Last 30 Days", "Last 30 Days"},   {11, "More than 1 Month ago", "More than 1 Month ago"},
        {12, "Not Completed", "Not Completed"}, {13, "In the Past", "In the Past"},
        {14, "", ""},                           {-2, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PZDate::localizedDescriptionForDueDateSelector(c.code), c.due) << c.code;
        EXPECT_EQ(PZDate::localizedDescriptionForStartDateSelector(c.code), c.start) << c.code;
    }
}

TEST_F(Dates, DayOfYearIgnoresTheYear) {
    EXPECT_EQ(PZDate(wall(2026, 1, 1, 10)).dayOfYear(), 1);
    EXPECT_EQ(PZDate(wall(2024, 12, 31)).dayOfYear(), 366);
    // 31 days of January, 28 of February and 1 make 60.
    EXPECT_EQ(PZDate(wall(2026, 3, 1)).dayOfYear(), 60);
    // The interval is the difference of the two days of the year: 1 - 365 = -364, although the
    // dates are one day apart. It is a true day count only within one year.
    EXPECT_EQ(PZDate(wall(2027, 1, 1)).dayIntervalSinceDate(PZDate(wall(2026, 12, 31))), -364);
    // The time of day plays no part: one hour across midnight counts as a whole day.
    EXPECT_EQ(PZDate(wall(2026, 3, 5)).dayIntervalSinceDate(PZDate(wall(2026, 3, 4, 23))), 1);
    EXPECT_EQ(PZDate(wall(2031, 7, 1)).yearNumber(), 2031);
    EXPECT_EQ(PZDate(wall(2026, 3, 4)).weekdayName(), "Wed");
}

TEST_F(Dates, CustomDatesAreThoseNoChooserRowOffers) {
    pinLocal(2026, 3, 4, 15, 30);
    struct Case {
        std::uint32_t value;
        // M in the table is midnight today, and 691200 seconds are 8 days, so March 4 to March 12
        // at 0:00 is not custom, while one second later is. The days one month and one year ahead
        // count in full, up to 23:59:59. Zero is not custom either.
        bool custom;
    } cases[] = {
        {0, false},
        {wall(2026, 3, 3, 23, 59), true},
        {wall(2026, 3, 4), false},
        {wall(2026, 3, 12), false},  // M + 691200 itself
        {wall(2026, 3, 12, 0, 0, 1), true},
        {wall(2026, 4, 3, 23, 59), true},
        {wall(2026, 4, 4), false},
        {wall(2026, 4, 4, 23, 59, 59), false},
        {wall(2026, 4, 5), true},
        {wall(2027, 3, 4, 18), false},
        {wall(2027, 3, 5), true},
    };
    for (const auto& c : cases) EXPECT_EQ(PZDate(c.value).isCustomDate(), c.custom) << c.value;
}

TEST_F(Dates, ChooserRows) {
    pinLocal(2026, 12, 28, 15, 30);  // Monday; rows from Jan 1 on fall into the next year
    auto rows = PZDate::pzDateDisplayItemsList();
    // Fatal, since the loop uses the row count to index the expected table.
    ASSERT_EQ(rows.size(), 12u);
    struct Row {
        int kind;
        // "None" carries a date of zero, while "Custom" carries no date, and the optional keeps
        // the two apart. Today, the month row and the year row keep the pinned 15:30; the day rows
        // in between are at noon.
        std::optional<std::uint32_t> date;
        const char* title;
        std::optional<std::string> subtitle;
    } expected[] = {
        {0, 0u, "None", std::nullopt},
        {10, std::nullopt, "Custom", std::nullopt},
        {1, wall(2026, 12, 28, 15, 30), "Dec 28", "Today"},
        {1, wall(2026, 12, 29, 12), "Dec 29", "Tomorrow"},
        {1, wall(2026, 12, 30, 12), "Dec 30", "Wed"},
        {1, wall(2026, 12, 31, 12), "Dec 31", "Thu"},
        {1, wall(2027, 1, 1, 12), "Jan 1, 2027", "Fri"},
        {1, wall(2027, 1, 2, 12), "Jan 2, 2027", "Sat"},
        {1, wall(2027, 1, 3, 12), "Jan 3, 2027", "Sun"},
        {1, wall(2027, 1, 4, 12), "Jan 4, 2027", "1 Week"},
        {1, wall(2027, 1, 28, 15, 30), "Jan 28, 2027", "1 Month"},
        {1, wall(2027, 12, 28, 15, 30), "Dec 28, 2027", "1 Year"},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& r = rows[i];
        EXPECT_EQ(r.type(), expected[i].kind);
        EXPECT_EQ(r.displayListType(), 4);
        EXPECT_EQ(r.title(), expected[i].title);
        EXPECT_EQ(r.subtitle(), expected[i].subtitle);
        ASSERT_EQ(r.date().has_value(), expected[i].date.has_value());
        if (r.date()) {
            EXPECT_EQ(r.date()->unixGMTTime(), *expected[i].date);
            ASSERT_TRUE(std::holds_alternative<PZDate>(r.variant()));
            // The variant holds the date moved to noon even where date() keeps the time: today's
            // row has 15:30 in one and 12:00 in the other.
            EXPECT_EQ(std::get<PZDate>(r.variant()).unixGMTTime(), r.date()->pzDateAtNoon().unixGMTTime());
        }
    }
}

TEST_F(Dates, Formats) {
    pinLocal(2026, 3, 4, 10, 0);
    const PZDate d(wall(2026, 3, 4, 15, 30, 7));
    struct Case {
        // The "MMM d" rows gain a year only when the date falls outside the pinned year. From
        // March 4, 300 days lead to December 29 and 303 to January 1, 2027. The weekday format
        // "EE" gets no year even there.
        std::string got, expected;
    } cases[] = {
        {d.localizedShortDateDescription(), "3/4/26"},
        {d.localizedDateDescription(), "Mar 4, 2026"},
        {d.localizedShortTimeDescription(), "3:30 PM"},
        {d.formattedTimeForStyle(2), "3:30:07 PM"},
        {d.localizedDateTimeDescription(), "Mar 4, 2026, 3:30 PM"},
        {d.description(), "Mar 4, 2026, 3:30 PM"},
        {d.localizedShortDateTimeDescription(), "3/4/26, 3:30 PM"},
        {d.formattedDateTimeForStyle(0), ""},
        {d.formattedForFileName(), "2026,03,04,15,30,07"},
        {d.formattedForLogging(), "03-04 15:30:07.000"},
        {d.dateStringWithFormat("EEE d MMM"), "Wed 4 Mar"},
        {d.localizedDateStringWithFormat("MMM d"), "Mar 4"},
        {PZDate(wall(2027, 3, 4)).localizedDateStringWithFormat("MMM d"), "Mar 4, 2027"},
        {d.localizedDateStringOneMonthHenceWithFormat("MMM d"), "Apr 4"},
        {PZDate(wall(2026, 12, 4)).localizedDateStringOneMonthHenceWithFormat("MMM d"), "Jan 4, 2027"},
        {d.localizedDateStringOneYearHenceWithFormat("MMM d"), "Mar 4, 2027"},
        {PZDate::localizedDateStringForTodayByAddingDays(3, "MMM d"), "Mar 7"},
        {PZDate::localizedDateStringForTodayByAddingDays(300, "MMM d"), "Dec 29"},
        {PZDate::localizedDateStringForTodayByAddingDays(303, "MMM d"), "Jan 1, 2027"},
        {PZDate::localizedDateStringForTodayByAddingDays(303, "EE"), "Fri"},
    };
    // The expected strings use ordinary spaces, so the results go through plain() before they are
    // compared.
    for (const auto& c : cases) EXPECT_EQ(plain(c.got), c.expected);
    // The time text carries ICU's narrow no-break space before AM/PM.
    EXPECT_NE(d.localizedShortTimeDescription().find("\u202F"), std::string::npos);

    // The same date object now gives German text, so the locale is looked up when formatting and
    // is not stored with the date.
    setLocale("de_DE");
    EXPECT_EQ(d.localizedShortDateDescription(), "04.03.26");
    EXPECT_EQ(d.localizedShortTimeDescription(), "15:30");
    EXPECT_EQ(d.weekdayName(), "Mi");
    // Formats keep the Gregorian calendar whatever the locale's own calendar is.
    setLocale("th_TH@calendar=buddhist");
    // The Buddhist calendar would give 2569 for this year.
    EXPECT_EQ(d.dateStringWithFormat("yyyy"), "2026");
}

TEST_F(Dates, HumanizedDescription) {
    pinLocal(2026, 12, 31, 10, 0);
    // No date gives an empty text, not a date in 1970.
    EXPECT_EQ(PZDate(0).localizedHumanizedDescriptionForDateAndTime(), "");
    EXPECT_EQ(plain(PZDate(wall(2026, 12, 31, 18)).localizedHumanizedDescriptionForDateAndTime()), "Today at 6:00 PM");
    // Across the new year, and a year ahead on the same day of the year.
    EXPECT_EQ(plain(PZDate(wall(2027, 1, 1, 9, 5)).localizedHumanizedDescriptionForDateAndTime()),
              "Tomorrow at 9:05 AM");
    // December 31 is day 365 in both years, so a day-of-year comparison alone would call this one
    // "Today". The year has to be compared too.
    EXPECT_EQ(plain(PZDate(wall(2027, 12, 31, 18)).localizedHumanizedDescriptionForDateAndTime()),
              "Dec 31, 2027, 6:00 PM");
    // The day before gets the full date; only today and tomorrow are put into words here.
    EXPECT_EQ(plain(PZDate(wall(2026, 12, 30, 18)).localizedHumanizedDescriptionForDateAndTime()),
              "Dec 30, 2026, 6:00 PM");
}

TEST_F(Dates, CalendarIsGregorianInGmt) {
    auto cal = PZDate(wall(2026, 3, 4, 15)).calendar();
    UErrorCode status = U_ZERO_ERROR;
    // ICU counts in milliseconds as a double, and multiplying by 1000.0 also avoids overflowing
    // 32-bit seconds.
    cal->setTime(wall(2026, 3, 4, 15) * 1000.0, status);
    // Getting 15 back shows that the calendar adds no zone offset to a stored reading.
    EXPECT_EQ(cal->get(UCAL_HOUR_OF_DAY, status), 15);
    EXPECT_STREQ(cal->getType(), "gregorian");
}
