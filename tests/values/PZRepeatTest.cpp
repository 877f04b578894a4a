/*
 * Exercises repeat rules from stored text to next date. A rule is parsed from text, its fields are
 * read or edited, and it is then written back as stored English text or as a sentence for the
 * reader. The same rule object computes the next due date from a base date, or from the pinned
 * clock when the base is 0. Rules can also come from a calendar recurrence rule, which is checked
 * through the stored text it yields. The fixture pins clock, zone and locale, so a test that
 * changes one of them does so before the calls that depend on it.
 */
#include <gtest/gtest.h>

#include <array>

#include "lists/PZItemDescriptor.hpp"
#include "tests/support/PinnedCalendar.hpp"
#include "values/PZDate.hpp"
#include "values/PZRepeat.hpp"

using Repeats = PinnedCalendar;

namespace {

// Turns the weekday selection into seven characters, Sunday first, so one string comparison covers
// the whole set: Monday and Wednesday give "0101000".
std::string flags(const PZRepeat& r) {
    std::string s;
    for (int i = 0; i < 7; ++i) s += r.weekdayIsSelected(i) ? '1' : '0';
    return s;
}

}  // namespace

// The meaning of interval and unit depends on the type. For type 1 they are the count and the
// period (0 day, 1 week, 2 month, 3 year). For type 2 they are a zero-based ordinal and a weekday,
// so "The 2nd Tue" gives 1 and 2, and "last" is ordinal 5. Type 3 uses only the weekday flags.
// Text that fits no other form, such as "Weekly", ends up as type 3 with no day selected.
TEST_F(Repeats, ParsingAndWritingTheStoredText) {
    struct Case {
        // Null and empty text both give an empty rule, but repeatString() must still tell them
        // apart, so the text has to be optional.
        std::optional<std::string> text;
        int type, interval, unit;
        const char* weekdays;  // Sunday first
        bool fromCompletion;
        const char* stored;
    } cases[] = {
        {std::nullopt, 0, 0, 0, "0000000", false, ""},
        {"", 0, 0, 0, "0000000", false, ""},
        {"Every 1 Day", 1, 1, 0, "0000000", false, "Every 1 Day"},
        {"Every 1 Week", 1, 1, 1, "0000000", false, "Every 1 Week"},
        {"Every 2 Weeks", 1, 2, 1, "0000000", false, "Every 2 Weeks"},
        {"EVERY 3 DAYS", 1, 3, 0, "0000000", false, "Every 3 Days"},
        {"Every 6 Months", 1, 6, 2, "0000000", false, "Every 6 Months"},
        {"Every 1 Year", 1, 1, 3, "0000000", false, "Every 1 Year"},
        {"Every 2 Weeks from Completion Date", 1, 2, 1, "0000000", true, "Every 2 Weeks from Completion Date"},
        {"Every 2 Weeks. Rescheduled from Completion Date.", 1, 2, 1, "0000000", true,
         "Every 2 Weeks from Completion Date"},
        {"The 2nd Tue of each month", 2, 1, 2, "0000000", false, "The 2nd Tue of each month"},
        {"The last Fri of each month", 2, 5, 5, "0000000", false, "The last Fri of each month"},
        {"The 1st Sun of each month from Completion Date", 2, 0, 0, "0000000", true,
         "The 1st Sun of each month from Completion Date"},
        {"Every Mon, Wed", 3, 0, 0, "0101000", false, "Every Mon, Wed"},
        {"Every Sun, Sat", 3, 0, 0, "1000001", false, "Every Sun, Sat"},
        {"Every Mon, Tue, Wed, Thu, Fri", 3, 0, 0, "0111110", false, "Every Mon, Tue, Wed, Thu, Fri"},
        {"every  mon,\twed\n", 3, 0, 0, "0101000", false, "Every Mon, Wed"},
        {"With Parent", 4, 0, 0, "0000000", false, "With Parent"},
        {"Weekly", 3, 0, 0, "0000000", false, "Every "},
        {"Every Day", 3, 0, 0, "0000000", false, "Every "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.value_or("(null)"));
        PZRepeat r = PZRepeat::pzRepeatWithRepeatString(c.text);
        EXPECT_EQ(r.repeatType(), c.type);
        EXPECT_EQ(r.repeatInterval(), c.interval);
        EXPECT_EQ(r.repeatUnit(), c.unit);
        EXPECT_EQ(flags(r), c.weekdays);
        EXPECT_EQ(r.repeatFromCompletionDate(), c.fromCompletion);
        // Emptiness follows the type alone: "Weekly" selects no weekday, yet it is not empty
        // because its type is 3.
        EXPECT_EQ(r.isEmpty(), c.type == 0);
        EXPECT_EQ(r.repeatString(), c.text);  // parsing leaves the text alone
        EXPECT_EQ(r.storedRepeatString(), c.stored);
        // The stored text parses back to the same rule.
        PZRepeat again = PZRepeat::pzRepeatWithRepeatString(r.storedRepeatString());
        // Compares stored text with stored text, since the input may be spelled differently:
        // "EVERY 3 DAYS" becomes "Every 3 Days" on the first pass and must stay so on the second.
        EXPECT_EQ(again.storedRepeatString(), r.storedRepeatString());
    }
}

// The sentence ends in a full stop and moves the completion part into a sentence of its own, while
// an empty rule gives no text, not a lone full stop.
TEST_F(Repeats, StoredTextStaysEnglishWhileTheSentenceFollowsTheLanguage) {
    struct Case {
        const char* text;
        const char* sentence;
    } cases[] = {
        {"Every 1 Day", "Every 1 Day."},
        {"Every 3 Weeks", "Every 3 Weeks."},
        {"Every 2 Months from Completion Date", "Every 2 Months. Rescheduled from Completion Date."},
        {"The last Fri of each month", "The last Fri of each month."},
        {"Every Mon, Wed", "Every Mon, Wed."},
        {"With Parent", "With Parent."},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(PZRepeat::pzRepeatWithRepeatString(c.text).localizedRepeatString(), c.sentence);

    // The locale changes only the weekday names here; the words around them stay English. The
    // stored form must ignore the locale altogether, or text saved under one locale could not be
    // parsed under another.
    setLocale("de_DE");
    PZRepeat r = PZRepeat::pzRepeatWithRepeatString("Every Mon, Wed from Completion Date");
    EXPECT_EQ(r.storedRepeatString(), "Every Mon, Wed from Completion Date");
    // Short names are indexed Sunday first like the weekday flags, so index 1 is Monday.
    EXPECT_EQ(r.localizedWeekdayShortNames()[1], "Mo");
    EXPECT_EQ(r.localizedRepeatString(), "Every Mo, Mi. Rescheduled from Completion Date.");
}

// Follows one rule through a series of edits, so each block starts from the state the block before
// it left behind.
TEST_F(Repeats, EditingTheFields) {
    PZRepeat r = PZRepeat::pzRepeatWithRepeatString("Every 2 Weeks from Completion Date");
    r.setRepeatType(3);  // switching between kinds clears the rule first
    EXPECT_EQ(r.repeatType(), 3);
    EXPECT_EQ(r.repeatInterval(), 0);
    EXPECT_FALSE(r.repeatFromCompletionDate());
    EXPECT_FALSE(r.anyWeekdaySelected());
    // For type 3 this switches a weekday on, beside the days already chosen; for type 2 the same
    // call replaces the single weekday.
    r.setRepeatingWeekDay(5);
    r.setWeekday(0, true);
    // Days are written in week order, not in the order they were set: Friday was chosen first, yet
    // Sunday leads.
    EXPECT_EQ(r.storedRepeatString(), "Every Sun, Fri");
    EXPECT_EQ(r.repeatString(), "Every 2 Weeks from Completion Date");  // fields do not touch the text
    r.setRepeatUnitForUnit(2);  // not type 0 or 1: nothing
    EXPECT_EQ(r.repeatType(), 3);
    r.setRepeatType(9);  // unknown: ignored
    EXPECT_EQ(r.repeatType(), 3);

    r.setRepeatType(2);
    EXPECT_EQ(flags(r), "0000000");
    // The ordinal is zero-based, so 3 is written as "4th". It happens to differ from the weekday 4
    // (Thursday) set next, which keeps the two fields from being confused in the checks.
    r.setRepeatOnTheForType(3);
    r.setRepeatingWeekDay(4);  // type 2: the weekday
    EXPECT_EQ(r.storedRepeatString(), "The 4th Thu of each month");
    EXPECT_EQ(r.repeatDay(), 4);

    // Type 0 also drops the original text, whereas the switch to type 3 above left it in place.
    r.setRepeatType(0);
    EXPECT_TRUE(r.isEmpty());
    EXPECT_FALSE(r.repeatString().has_value());
    r.setRepeatUnitForUnit(1);  // type 0 becomes 1
    EXPECT_EQ(r.repeatType(), 1);
    // The unit survives the move from type 0 to type 1, so the change of type must not clear the
    // rule after the unit is stored.
    EXPECT_EQ(r.repeatUnit(), 1);
    r.setRepeatInterval(1);
    r.setRepeatFromCompletionDate(true);
    EXPECT_EQ(r.storedRepeatString(), "Every 1 Week from Completion Date");

    // The completion flag alone does not make a rule: without a type, neither text form may print
    // a lone completion suffix.
    PZRepeat empty;
    empty.setRepeatFromCompletionDate(true);
    EXPECT_EQ(empty.storedRepeatString(), "");
    EXPECT_EQ(empty.localizedRepeatString(), "");

    PZRepeat copy = r;
    EXPECT_EQ(copy.storedRepeatString(), r.storedRepeatString());
    EXPECT_EQ(copy.repeatString(), r.repeatString());
}

// The ordinal 7 has no name to be written with, so both text forms fall back to the text that was
// parsed, without the sentence's full stop. No date can be computed either, and 0 stands for that.
TEST_F(Repeats, ARuleOutsideTheNameTablesKeepsItsText) {
    PZRepeat r = PZRepeat::pzRepeatWithRepeatString("The 7th Mon of each month");
    EXPECT_EQ(r.repeatType(), 2);
    EXPECT_EQ(r.repeatInterval(), 7);
    EXPECT_EQ(r.storedRepeatString(), "The 7th Mon of each month");
    EXPECT_EQ(r.localizedRepeatString(), "The 7th Mon of each month");
    EXPECT_EQ(r.nextRepeatDateFromDate(wall(2026, 3, 4)), 0u);
}

// Interval and weekday rules keep the time of day, while "The 2nd Tue" style rules return
// midnight. Those monthly rules look from the following month on: from 4 March 2026 the answer is
// 14 April, although 10 March still lay ahead. Month and year steps are cut to the length of the
// target month, so 31 January plus a month is 28 February, or 29 in 2024.
TEST_F(Repeats, NextDates) {
    struct Case {
        const char* rule;
        std::uint32_t from, next;
    } cases[] = {
        {"Every 1 Day", wall(2026, 2, 28, 12), wall(2026, 3, 1, 12)},
        {"Every 3 Days", wall(2024, 2, 27, 9, 30), wall(2024, 3, 1, 9, 30)},
        {"Every 2 Weeks", wall(2026, 12, 24, 12), wall(2027, 1, 7, 12)},
        {"Every 1 Month", wall(2026, 1, 31, 12), wall(2026, 2, 28, 12)},
        {"Every 1 Month", wall(2024, 1, 31, 12), wall(2024, 2, 29, 12)},
        {"Every 1 Month", wall(2026, 12, 15), wall(2027, 1, 15)},
        {"Every 1 Year", wall(2024, 2, 29, 12), wall(2025, 2, 28, 12)},
        {"Every 2 Years from Completion Date", wall(2026, 3, 4, 17, 45), wall(2028, 3, 4, 17, 45)},
        // Only Monday: from a Monday a week on, from a Sunday the next day.
        {"Every Mon", wall(2026, 3, 2, 12), wall(2026, 3, 9, 12)},
        {"Every Mon", wall(2026, 3, 1, 12), wall(2026, 3, 2, 12)},
        {"Every Mon, Fri", wall(2026, 3, 3, 8), wall(2026, 3, 6, 8)},
        {"Every Sun, Sat", wall(2026, 12, 31, 12), wall(2027, 1, 2, 12)},
        {"Weekly", wall(2026, 3, 2, 12), wall(2026, 3, 10, 12)},  // no day chosen: 8 days
        {"The 2nd Tue of each month", wall(2026, 3, 4, 12), wall(2026, 4, 14)},
        {"The 1st Sun of each month", wall(2026, 2, 1, 12), wall(2026, 3, 1)},
        {"The last Fri of each month", wall(2026, 12, 10, 12), wall(2027, 1, 29)},
        {"The last Fri of each month", wall(2026, 1, 30, 12), wall(2026, 2, 27)},
        {"The 4th Thu of each month", wall(2026, 10, 22, 12), wall(2026, 11, 26)},
        // A month without a 5th Monday is passed over: after March comes June (not January).
        {"The 5th Mon of each month", wall(2026, 3, 30, 12), wall(2026, 6, 29)},
        {"The 5th Mon of each month", wall(2026, 12, 1, 12), wall(2027, 3, 29)},
        {"With Parent", wall(2026, 3, 4, 12), 0},
        {"", wall(2026, 3, 4, 12), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " from " + PZDate(c.from).formattedForFileName());
        // The expected and actual values are bare seconds, so the failure message adds the
        // computed date in readable form.
        EXPECT_EQ(PZRepeat::pzRepeatWithRepeatString(c.rule).nextRepeatDateFromDate(c.from), c.next)
            << PZDate(PZRepeat::pzRepeatWithRepeatString(c.rule).nextRepeatDateFromDate(c.from)).formattedForFileName();
    }
}

TEST_F(Repeats, NextDatesHoldAcrossDaylightSavingChanges) {
    // New York springs forward on 8 March 2026 and falls back on 1 November 2026.
    struct Case {
        // The moments are wall clock readings counted in seconds, so a week is 7 * 86400 even when
        // a real day in it lasts 23 or 25 hours. That is also why 02:30 on 8 March can be a
        // result, although clocks in New York skip it.
        const char* rule;
        std::uint32_t from, next;
    } cases[] = {
        {"Every 1 Week", wall(2026, 3, 7, 12), wall(2026, 3, 14, 12)},
        {"Every 1 Week", wall(2026, 10, 31, 12), wall(2026, 11, 7, 12)},
        {"Every Sun", wall(2026, 3, 1, 2, 30), wall(2026, 3, 8, 2, 30)},  // a wall time the change skips
        {"Every Sun", wall(2026, 10, 25, 1, 30), wall(2026, 11, 1, 1, 30)},
        {"Every 1 Month", wall(2026, 2, 20, 9), wall(2026, 3, 20, 9)},
        {"Every 1 Month", wall(2026, 10, 20, 9), wall(2026, 11, 20, 9)},
        {"The 2nd Sun of each month", wall(2026, 2, 8, 12), wall(2026, 3, 8)},
        {"The 1st Sun of each month", wall(2026, 10, 4, 12), wall(2026, 11, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.rule) + " from " + PZDate(c.from).formattedForFileName());
        EXPECT_EQ(PZRepeat::pzRepeatWithRepeatString(c.rule).nextRepeatDateFromDate(c.from), c.next);
    }

    // From "now" (base 0), the wall clock of the moment counts, on both sides of each change.
    struct Now {
        // The readings lie just before and after each change; 01:30 on 1 November occurs twice
        // that night, and 23:00 is late enough for a wrong offset to push the result into another
        // day.
        int mo, d, h, mi;
    } nows[] = {{3, 8, 1, 30}, {3, 8, 3, 30}, {11, 1, 0, 30}, {11, 1, 1, 30}, {11, 1, 23, 0}};
    for (const auto& n : nows) {
        SCOPED_TRACE(std::to_string(n.mo) + "/" + std::to_string(n.d) + " " + std::to_string(n.h));
        pinLocal(2026, n.mo, n.d, n.h, n.mi);
        // Base 0 means "now", so the expected value is built from the pinned wall reading plus
        // seven days, not from the UTC moment.
        EXPECT_EQ(PZRepeat::pzRepeatWithRepeatString("Every 1 Week").nextRepeatDateFromDate(0),
                  wall(2026, n.mo, n.d, n.h, n.mi) + 7 * 86400);
    }
    setZone("Asia/Tokyo");
    pinLocal(2026, 3, 9, 8, 0);  // Monday morning in Tokyo, still Sunday on the UTC clock
    // Both clocks would lead to Tuesday the 10th, so the hour is what tells them apart: the UTC
    // reading is Sunday 23:00 and would give 23:00, not 08:00.
    EXPECT_EQ(PZRepeat::pzRepeatWithRepeatString("Every Tue").nextRepeatDateFromDate(0), wall(2026, 3, 10, 8));
}

// A recurrence rule can say more than a repeat rule can hold. What has no counterpart gives an
// empty rule or is dropped.
TEST_F(Repeats, ConversionFromReminderRecurrenceRules) {
    using Rule = PZRepeat::RecurrenceRule;
    // Leaves the day lists empty, so the plain cases are converted from frequency and interval
    // alone.
    auto rule = [](int frequency, int interval) {
        Rule r;
        r.frequency = frequency;
        r.interval = interval;
        return r;
    };
    Rule weeklyDays = rule(Rule::Weekly, 2);
    // Pairs hold a weekday, counted from 1 for Sunday, and a week number. So 2 and 4 are Monday
    // and Wednesday, and 9 is no weekday and is skipped. Once days are named, the interval of 2 no
    // longer shows in the result.
    weeklyDays.daysOfTheWeek = {{2, 0}, {4, 0}, {9, 0}};
    Rule monthlyLast = rule(Rule::Monthly, 1);
    // Week -1 counts from the end of the month, which makes this the last Friday.
    monthlyLast.daysOfTheWeek = {{6, -1}};
    Rule monthlySecond = rule(Rule::Monthly, 1);
    // A monthly rule keeps a single weekday, so the first pair (2nd Tuesday) wins and the second
    // has no effect.
    monthlySecond.daysOfTheWeek = {{3, 2}, {5, 1}};
    Rule monthlyByDay = rule(Rule::Monthly, 1);
    // A fixed day of the month or of the year has no form among the repeat types, so these two
    // convert to an empty rule instead of a plain monthly or yearly one.
    monthlyByDay.daysOfTheMonth = {15};
    Rule yearlyByDay = rule(Rule::Yearly, 1);
    yearlyByDay.daysOfTheYear = {100};

    struct Case {
        Rule rule;
        const char* stored;
    } cases[] = {
        {rule(Rule::Daily, 3), "Every 3 Days"},
        {rule(Rule::Weekly, 2), "Every 2 Weeks"},
        {weeklyDays, "Every Mon, Wed"},
        {rule(Rule::Monthly, 6), "Every 6 Months"},
        {monthlyLast, "The last Fri of each month"},
        {monthlySecond, "The 2nd Tue of each month"},
        {monthlyByDay, ""},
        {rule(Rule::Yearly, 1), "Every 1 Year"},
        {yearlyByDay, ""},
        {rule(Rule::Monthly, 52), "Every 0 Months"},
        {rule(7, 1), ""},
    };
    for (std::size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
        EXPECT_EQ(PZRepeat::pzRepeatWithEKRecurrentceRule(cases[i].rule).storedRepeatString(), cases[i].stored) << i;
}

// The group ID is the weekday index, Sunday 0, which matches the index the rule's weekday setters
// take.
TEST_F(Repeats, WeekdayChooserRows) {
    auto rows = PZRepeat::repeatWeekdayDisplayList();
    ASSERT_EQ(rows.size(), 7u);
    const char* names[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(rows[i].type(), 3);
        EXPECT_EQ(rows[i].groupID(), i);
        EXPECT_EQ(rows[i].title(), names[i]);
    }
    // The list is asked for again after the change of locale; its titles follow the new locale
    // while the order stays Sunday first.
    setLocale("fr_FR");
    EXPECT_EQ(PZRepeat::repeatWeekdayDisplayList()[1].title(), "lundi");
}
