/*
 * Wraps one unsigned 32-bit count of seconds and offers clock readings, calendar steps and texts
 * around it. The static constructors put a number into a new object, and those for midnight and
 * noon today start from unixTimeOfMidnightToday. Const methods read that number, while
 * setUnixGMTTime, setDate and addDays work on the object itself. Several short text methods just
 * choose a style or a pattern and hand it to a formatting method declared beside them.
 */
#pragma once
// The date value of the system: local wall-clock seconds since 1970 written as
// if they were GMT. Local midnight is then a whole multiple of 86400 and every
// calendar and formatter works in the GMT zone, so the wall-clock reading comes
// out unchanged. 0 means "no date".

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <unicode/utypes.h>

#include "platform/Value.hpp"

// These macros open ICU's own, possibly versioned, namespace, so the forward declaration names the
// real icu::Calendar without pulling in its header. Code that destroys the pointer returned by
// calendar() must include unicode/calendar.h, because unique_ptr needs the complete type there.
U_NAMESPACE_BEGIN
class Calendar;
U_NAMESPACE_END

class PZItemDescriptor;

// The number is the whole state, so copies are independent of each other.
class PZDate {
public:
    // Formatter styles: 0 none, 1 short, 2 medium.
    enum Style { StyleNone = 0, StyleShort = 1, StyleMedium = 2 };

    // Due-date and start-date selector (bucket) codes.
    enum Selector {
        SelectorAny = -1, SelectorNone = 0, SelectorOverdue = 1, SelectorToday = 2, SelectorTomorrow = 3,
        SelectorNext7Days = 4, SelectorNext30Days = 5, SelectorStarted = 6
    };

    PZDate() = default;
    // Explicit, so that a plain number, such as an interval, does not turn into a date unnoticed.
    explicit PZDate(std::uint32_t unixTime) : unixTime_(unixTime) {}  // initWithUnixTime
    explicit PZDate(platform::Date date);                             // initWithDate

    // --- clock readings and constructors ------------------------------------
    static PZDate pzDate();
    static PZDate zeroDate() { return PZDate(); }
    static PZDate pzDateWithUnixTime(std::uint32_t seconds) { return PZDate(seconds); }
    static PZDate dateWithTimeIntervalSinceUnixGMTTime(std::uint32_t seconds) { return PZDate(seconds); }
    static PZDate pzDateWithDate(platform::Date date) { return PZDate(date); }
    static PZDate pzDateWithUnixDate(std::uint32_t date, std::uint32_t time);
    static PZDate pzDateForMidnightToday() { return PZDate(unixTimeOfMidnightToday()); }
    static PZDate pzDateForNoonToday() { return PZDate(unixTimeOfNoonToday()); }
    static std::uint32_t unixTimeOfMidnightToday();
    // 43200 is twelve hours, half of the 86400 seconds of a day.
    static std::uint32_t unixTimeOfNoonToday() { return unixTimeOfMidnightToday() + 43200; }
    static std::uint32_t unixTimeOfNow();
    static PZDate pzDateByAddingDaysToToday(int days);
    // Goes through the instance method, so a month counted from today follows the same rule as a
    // month counted from another date.
    static PZDate pzDateOneMonthFromToday() { return pzDate().pzDateOneMonthHence(); }
    static PZDate pzDateOneYearFromToday() { return pzDate().pzDateOneYearHence(); }
    // The result can be empty, so test it before use.
    static std::optional<PZDate> pzDateByAddingReletiveInterval(int code);
    static int numberOfDaysInYear(int year, int month);
    // Rounds down, not to the nearest minute: 119 becomes 60.
    static std::uint32_t unixTimeRoundedToMinutes(std::uint32_t seconds) { return seconds - seconds % 60; }

    // --- texts and chooser rows ----------------------------------------------
    static std::string localizedDescriptionForDueDateSelector(int code);
    static std::string localizedDescriptionForStartDateSelector(int code);
    static std::string localizedDescriptionForRelativeDate(int code);
    static std::vector<PZItemDescriptor> pzDateDisplayItemsList();

    // --- the value ------------------------------------------------------------
    std::uint32_t unixGMTTime() const { return unixTime_; }
    // Takes the number unchecked, even one that isValid rejects.
    void setUnixGMTTime(std::uint32_t seconds) { unixTime_ = seconds; }
    // The same seconds as a platform date; none for the value 0.
    std::optional<platform::Date> date() const;
    void setDate(platform::Date date);

    // Tests the upper bound only: 2147483647, the largest signed 32-bit number, and everything
    // above it fail. The value 0 passes, so a true result does not mean that a date is set.
    bool isValid() const { return unixTime_ < 0x7FFFFFFFu; }
    // Integer division drops the time of day, then twelve hours are added: 100000 gives 86400 +
    // 43200 = 129600. A value of 0 becomes 43200 and no longer reads as "no date", so test for 0
    // first.
    PZDate pzDateAtNoon() const { return PZDate(unixTime_ / 86400 * 86400 + 43200); }
    void addDays(int days);
    double timeIntervalSinceNow() const;
    int dayOfYear() const;
    int dayIntervalSinceDate(const PZDate& other) const { return dayOfYear() - other.dayOfYear(); }
    int yearNumber() const;
    std::string weekdayName() const;
    PZDate pzDateOneMonthHence() const;
    PZDate pzDateOneYearHence() const;
    bool isCustomDate() const;

    // A value of 0 equals nothing, not even another 0.
    bool isEqual(const PZDate& other) const { return unixTime_ != 0 && unixTime_ == other.unixTime_; }
    bool operator==(const PZDate& other) const { return isEqual(other); }
    // Agrees with isEqual, since equal dates hold the same number. Zero dates share the hash 0
    // although they do not compare equal.
    std::uint32_t hash() const { return unixTime_; }
    std::string description() const { return localizedDateTimeDescription(); }

    // A new Gregorian calendar in the GMT zone with the date locale.
    std::unique_ptr<icu::Calendar> calendar() const;

    // --- formatting (GMT zone, the date locale) --------------------------------
    std::string formattedDateForStyle(int style) const;
    std::string formattedTimeForStyle(int style) const;
    std::string formattedDateTimeForStyle(int style) const;
    std::string localizedShortDateDescription() const { return formattedDateForStyle(StyleShort); }
    std::string localizedDateDescription() const { return formattedDateForStyle(StyleMedium); }
    std::string localizedShortTimeDescription() const { return formattedTimeForStyle(StyleShort); }
    std::string localizedDateTimeDescription() const;
    std::string localizedShortDateTimeDescription() const { return formattedDateTimeForStyle(StyleShort); }
    // The fields run from year to second with fixed widths, so names sort by time, and commas
    // avoid the slashes and colons that file names may not allow.
    std::string formattedForFileName() const { return dateStringWithFormat("yyyy,MM,dd,HH,mm,ss"); }
    // Leaves out the year. The value holds whole seconds, so the SSS field has no fraction to
    // show.
    std::string formattedForLogging() const { return dateStringWithFormat("MM-dd HH:mm:ss.SSS"); }
    std::string dateStringWithFormat(const std::string& pattern) const;
    std::string localizedDateWithFormat(const std::string& pattern) const { return dateStringWithFormat(pattern); }
    std::string localizedDateStringWithFormat(const std::string& pattern) const;
    std::string localizedDateStringOneMonthHenceWithFormat(const std::string& pattern) const;
    std::string localizedDateStringOneYearHenceWithFormat(const std::string& pattern) const;
    static std::string localizedDateStringForTodayByAddingDays(int days, const std::string& pattern);
    std::string localizedHumanizedDescriptionForDateAndTime() const;

private:
    std::string formatWithStyles(int dateStyle, int timeStyle) const;
    std::string withYearWhenNotThisYear(const std::string& pattern) const;

    // Unsigned, so moments before 1970 cannot be held.
    std::uint32_t unixTime_ = 0;
};
