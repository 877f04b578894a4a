/*
 * Checks the fixed vocabularies for priorities, statuses, alarms and durations: the text for a
 * value, and for the first three the rows a chooser shows. Rows carry the value in their group ID,
 * so a test ties a row to its name through that number. Values outside a vocabulary give an empty
 * text, or no text at all for priorities. Alarm rows also depend on the pinned clock and the
 * locale, because their subtitles tell when the alarm would ring.
 */
#include <gtest/gtest.h>

#include "lists/PZItemDescriptor.hpp"
#include "tests/support/PinnedCalendar.hpp"
#include "values/PZAlarm.hpp"
#include "values/PZDate.hpp"
#include "values/PZDuration.hpp"
#include "values/PZPriority.hpp"
#include "values/PZStatus.hpp"

using Vocabularies = PinnedCalendar;

// An unknown priority yields no value, not an empty string, so callers can tell the two apart; the
// names have to be compared as optionals.
TEST_F(Vocabularies, PriorityNamesAndRows) {
    struct Case {
        int value;
        std::optional<std::string> name;
    } cases[] = {{3, "Top Priority"},   {2, "High Priority"},        {1, "Medium Priority"},
                 {0, "Low Priority"},   {-1, "Negative Priority"},   {4, std::nullopt},
                 {-2, std::nullopt}};
    for (const auto& c : cases) EXPECT_EQ(PZPriority::localizedDescriptionForPriority(c.value), c.name) << c.value;

    auto rows = PZPriority::priorityDisplayItemsList();
    ASSERT_EQ(rows.size(), 5u);
    // Rows run from the highest priority down, and the group ID holds the priority itself, so it
    // can be negative.
    const int order[] = {3, 2, 1, 0, -1};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rows[i].type(), 1);
        EXPECT_EQ(rows[i].groupID(), order[i]);
        EXPECT_EQ(rows[i].displayListType(), 9);
        EXPECT_EQ(rows[i].title(), PZPriority::localizedDescriptionForPriority(order[i]));
    }
}

TEST_F(Vocabularies, StatusNamesAndRows) {
    const char* names[] = {"No Status", "Next Action", "Active", "Planning", "Delegated", "Waiting",
                           "Hold", "Postponed", "Someday", "Canceled", "Reference"};
    for (int s = 0; s <= 10; ++s) EXPECT_EQ(PZStatus::localizedDescriptionForStatus(s), names[s]);
    // -1 has a name for use as a filter, but it gets no row in the list below.
    EXPECT_EQ(PZStatus::localizedDescriptionForStatus(-1), "Any Status");
    EXPECT_EQ(PZStatus::localizedDescriptionForStatus(11), "");
    EXPECT_EQ(PZStatus::localizedDescriptionForStatus(-2), "");

    // "No Status" is left out of the rows, so row 0 is status 1 and index and value differ by one
    // throughout.
    auto rows = PZStatus::statusDisplayItemsList();
    ASSERT_EQ(rows.size(), 10u);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(rows[i].type(), 1);
        EXPECT_EQ(rows[i].groupID(), i + 1);
        EXPECT_EQ(rows[i].displayListType(), 11);
        EXPECT_EQ(rows[i].title(), names[i + 1]);
    }
}

// Labels exist only for the offered offsets. 90 minutes becomes "1.5 hours", while 5 minutes,
// which is not offered, has no label.
TEST_F(Vocabularies, AlarmLabels) {
    struct Case {
        std::uint32_t minutes;
        const char* label;
    } cases[] = {{1, "~1 minute"}, {15, "15 minutes"}, {30, "30 minutes"}, {45, "45 minutes"},
                 {60, "1 hour"},   {90, "1.5 hours"},  {120, "2 hours"},   {180, "3 hours"},
                 {240, "4 hours"}, {1440, "1 day"},    {2880, "2 days"},   {4320, "3 days"},
                 {5760, "4 days"}, {7200, "5 days"},   {8640, "6 days"},   {10080, "7 days"},
                 {20160, "14 days"}, {43200, "30 days"}};
    ASSERT_EQ(PZAlarm::alarmMinutes().size(), 18u);
    for (std::size_t i = 0; i < 18; ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(PZAlarm::alarmMinutes()[i], c.minutes);
        EXPECT_EQ(PZAlarm::localizedDescriptionForReminder(c.minutes, true), c.label);
        // The flag leaves out the word "before". For an unknown offset the result must be empty
        // either way, never a lone " before".
        EXPECT_EQ(PZAlarm::localizedDescriptionForReminder(c.minutes, false), std::string(c.label) + " before");
    }
    EXPECT_EQ(PZAlarm::localizedDescriptionForReminder(5, true), "");
    EXPECT_EQ(PZAlarm::localizedDescriptionForReminder(5, false), "");
    EXPECT_EQ(PZAlarm::localizedDescriptionForReminder(0, false), "");
}

TEST_F(Vocabularies, AlarmRows) {
    pinLocal(2026, 3, 4, 15, 0);
    // No date, 0 and 0x80000000 all count as "no due date": the 18 rows are still offered, but
    // without a ring time.
    for (const std::optional<PZDate>& none : {std::optional<PZDate>(), std::optional<PZDate>(PZDate(0)),
                                              std::optional<PZDate>(PZDate(0x80000000u))}) {
        auto rows = PZAlarm::alarmDisplayItemsListForDate(none);
        ASSERT_EQ(rows.size(), 18u);
        for (const auto& r : rows) EXPECT_FALSE(r.subtitle().has_value());
    }

    // Due at 16:00 today: the one-hour alarm rings at 15:00, which is now.
    auto rows = PZAlarm::alarmDisplayItemsListForDate(PZDate(wall(2026, 3, 4, 16)));
    ASSERT_EQ(rows.size(), 18u);
    EXPECT_EQ(rows[0].type(), 1);
    // The group ID is the offset in minutes, and the subtitle is the due time less that offset:
    // 16:00 less 1 minute is 3:59 PM, and row 3 with 45 minutes gives 3:15 PM.
    EXPECT_EQ(rows[0].groupID(), 1);
    EXPECT_EQ(rows[0].displayListType(), 14);
    EXPECT_EQ(rows[0].title(), "~1 minute before");
    EXPECT_EQ(plain(*rows[0].subtitle()), "Mar 4 3:59 PM");
    EXPECT_EQ(plain(*rows[3].subtitle()), "Mar 4 3:15 PM");
    // The limit is inclusive: an alarm that falls exactly on the current minute counts as past.
    EXPECT_EQ(rows[4].subtitle(), "Already happened");
    EXPECT_EQ(rows[17].subtitle(), "Already happened");

    setLocale("de_DE");
    rows = PZAlarm::alarmDisplayItemsListForDate(PZDate(wall(2026, 3, 4, 16)));
    // Month name and clock style follow the locale, but the month still comes before the day.
    EXPECT_EQ(rows[1].subtitle(), "März 4 15:45");

    // A due moment too close to 1970 to subtract the offset from has already happened.
    rows = PZAlarm::alarmDisplayItemsListForDate(PZDate(600));
    // The offset of 30 days is 2592000 seconds, far more than 600. A plain unsigned subtraction
    // would wrap round to a moment in the distant future.
    EXPECT_EQ(rows[17].subtitle(), "Already happened");
}

TEST_F(Vocabularies, LengthBucketsAndHoursAndMinutes) {
    const char* names[] = {"None",         "1 Hour or Less", "1 to 2 Hours", "2 to 3 hours", "3 to 4 hours",
                           "4 to 5 hours", "5 to 6 hours",   "6 to 7 hours", "7 to 8 hours", "8 or more hours"};
    for (int c = 0; c <= 9; ++c) EXPECT_EQ(PZDuration::localizedDescriptionForDurationSelector(c), names[c]);
    EXPECT_EQ(PZDuration::localizedDescriptionForDurationSelector(10), "");
    EXPECT_EQ(PZDuration::localizedDescriptionForDurationSelector(-1), "");

    // Seconds are cut off, not rounded, and "None" is kept for exactly 0, so 59 seconds read "0
    // hrs 0 mins". Only 1 takes the singular. Hours are not carried into days: 90061 is 25 * 3600
    // + 60 + 1, which gives "25 hrs 1 min".
    struct Case {
        std::uint32_t seconds;
        const char* text;
    } cases[] = {{0, "None"},           {59, "0 hrs 0 mins"},    {60, "0 hrs 1 min"},
                 {3600, "1 hr 0 mins"}, {3660, "1 hr 1 min"},    {3720, "1 hr 2 mins"},
                 {7200, "2 hrs 0 mins"}, {7260, "2 hrs 1 min"},  {90061, "25 hrs 1 min"}};
    for (const auto& c : cases) EXPECT_EQ(PZDuration::localizedHoursAndMinutesForDuration(c.seconds), c.text) << c.seconds;
}
