#pragma once
// The items of the device's reminders store, as plain values: a reminder with
// its due date (calendar fields with their zone), alarms and recurrence rules.

#include <optional>
#include <string>
#include <vector>

#include "platform/Value.hpp"

namespace platform {

// Calendar fields; an absent field is unset.
struct DateComponents {
    std::optional<int> year, month, day, hour, minute, second;
    std::optional<std::string> timeZone;   // a zone identifier; none: the fields carry no zone
};

// A recurrence rule of a reminder.
struct RecurrenceRule {
    enum Frequency { Daily = 0, Weekly = 1, Monthly = 2, Yearly = 3 };
    struct DayOfWeek {
        int dayOfTheWeek = 1;  // 1 Sunday to 7 Saturday
        int weekNumber = 0;    // 0 every week, 1 to 5, -1 last
    };
    int frequency = Daily;
    int interval = 1;
    std::vector<DayOfWeek> daysOfTheWeek;
    std::vector<int> daysOfTheMonth, daysOfTheYear, weeksOfTheYear, monthsOfTheYear;
};

// A named place an alarm can ring at.
struct StructuredLocation {
    struct GeoLocation {
        double latitude = 0;
        double longitude = 0;
    };
    std::string title;
    std::optional<GeoLocation> geoLocation;
};

// An alarm of a reminder: at a place, at a moment, or at an offset from the due time.
struct ReminderAlarm {
    double relativeOffset = 0;   // seconds from the due time (negative: before)
    std::optional<Date> absoluteDate;
    std::optional<StructuredLocation> structuredLocation;
};

// The reminders list a reminder belongs to.
struct ReminderCalendar {
    std::string calendarIdentifier;
    std::string title;
};

struct Reminder {
    std::string calendarItemIdentifier;
    ReminderCalendar calendar;
    std::optional<std::string> title;
    int priority = 0;   // 0 none, 1 highest to 9 lowest
    std::optional<Date> creationDate;
    std::optional<std::string> notes;
    std::optional<DateComponents> dueDateComponents;
    bool completed = false;
    std::optional<Date> completionDate;
    std::vector<ReminderAlarm> alarms;
    std::vector<RecurrenceRule> recurrenceRules;
};

}  // namespace platform
