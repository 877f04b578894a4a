/*
 * Keeps a moment as unsigned whole seconds and derives calendar steps, list rows and texts from
 * it. Clock readings are shifted by the default zone's offset before they are stored, so their
 * seconds count local wall-clock time, and dividing by 86400 or asking a GMT calendar then gives
 * local days. Zero stands for no date. Month and year steps go through a calendar borrowed from
 * pzvalues: it is set to the seconds, stepped, and turned back into seconds held to the 32-bit
 * range. Texts come from pzvalues formatters fed with the same seconds as milliseconds.
 */
#include "values/PZDate.hpp"

#include <cmath>

#include <unicode/calendar.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>

#include "lists/PZItemDescriptor.hpp"
#include "values/PZValueText.hpp"

using pzvalues::localized;

namespace {

// Whole seconds of a real number of seconds, held to the unsigned 32-bit range.
std::uint32_t wholeSeconds(double seconds) {
    // Written as a negation so that NaN, like zero and negative values, gives 0.
    if (!(seconds > 0)) return 0;
    if (seconds >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(std::floor(seconds));
}

// With an offset of 3600, 23:30 GMT becomes 00:30 of the next day, which is what a local clock
// shows.
double shiftedNow() {
    double now = pzvalues::systemNow();
    return now + pzvalues::defaultZoneOffsetAt(now);
}

// The calendar belongs to pzvalues and is set anew here, so read its fields before asking for
// another date. ICU counts milliseconds; multiplying by 1000.0 makes the product a double, as 32
// bits could not hold it.
icu::Calendar& calendarAt(std::uint32_t seconds) {
    icu::Calendar& cal = pzvalues::gmtCalendar();
    UErrorCode status = U_ZERO_ERROR;
    cal.setTime(seconds * 1000.0, status);
    return cal;
}

std::uint32_t secondsOf(icu::Calendar& cal) {
    UErrorCode status = U_ZERO_ERROR;
    UDate ms = cal.getTime(status);
    return U_FAILURE(status) ? 0 : wholeSeconds(ms / 1000.0);
}

int field(icu::Calendar& cal, UCalendarDateFields f) {
    UErrorCode status = U_ZERO_ERROR;
    return cal.get(f, status);
}

// ICU pins the day to the length of the new month: 31 January plus one month is 28 or 29 February.
PZDate added(std::uint32_t seconds, UCalendarDateFields f, int amount) {
    icu::Calendar& cal = calendarAt(seconds);
    UErrorCode status = U_ZERO_ERROR;
    cal.add(f, amount, status);
    return PZDate(secondsOf(cal));
}

}  // namespace

PZDate::PZDate(platform::Date date) : unixTime_(wholeSeconds(date.secondsSince1970)) {}

// --- clock readings ------------------------------------------------------------------

PZDate PZDate::pzDate() { return PZDate(wholeSeconds(shiftedNow())); }

std::uint32_t PZDate::unixTimeOfNow() { return wholeSeconds(shiftedNow()); }

std::uint32_t PZDate::unixTimeOfMidnightToday() { return wholeSeconds(std::floor(shiftedNow() / 86400.0) * 86400.0); }

// Joins the day of one value to the time of day of the other: 100000 keeps 86400, 176400 leaves
// 3600, and the result is 90000.
PZDate PZDate::pzDateWithUnixDate(std::uint32_t date, std::uint32_t time) {
    return PZDate(date / 86400 * 86400 + time % 86400);
}

PZDate PZDate::pzDateByAddingDaysToToday(int days) {
    icu::Calendar& cal = calendarAt(pzDate().unixGMTTime());
    int year = field(cal, UCAL_YEAR), month = field(cal, UCAL_MONTH), day = field(cal, UCAL_DATE);
    // The fields are read before this wipes them; clearing also drops the old time of day. A day
    // past the month's end then rolls over: 30 January plus 3 is set as day 33, which is 2
    // February.
    cal.clear();
    cal.set(year, month, day + days, 12, 0, 0);
    return PZDate(secondsOf(cal));
}

std::optional<PZDate> PZDate::pzDateByAddingReletiveInterval(int code) {
    PZDate noon = pzDateForNoonToday();
    switch (code) {
        case 0: return std::nullopt;
        case 2: noon.addDays(1); return noon;
        case 3: noon.addDays(2); return noon;
        case 4: noon.addDays(7); return noon;
        case 5: return noon.pzDateOneMonthHence();
        // Code 1 and unknown codes end here, at noon today.
        default: return noon;
    }
}

// Gives the days in one month, counted from 1; a month out of range gives 0. February has 29 days
// in 2000 and 28 in 1900.
int PZDate::numberOfDaysInYear(int year, int month) {
    static const int lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2 && year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) return 29;
    return lengths[month - 1];
}

// --- texts ---------------------------------------------------------------------------

std::string PZDate::localizedDescriptionForDueDateSelector(int code) {
    static const char* names[] = {"No Due Date", "Overdue",        "Today",       "Tomorrow",
                                  "Next 7 Days", "Next 30 Days",   "Started",     "More than 1 Month",
                                  "Yesterday",   "Last 7 Days",    "Last 30 Days", "More than 1 Month ago",
                                  "Not Completed", "In the Past"};
    if (code == -1) return localized("Any Due Date");
    if (code < 0 || code > 13) return std::string();
    return localized(names[code]);
}

std::string PZDate::localizedDescriptionForStartDateSelector(int code) {
    if (code == -1) return localized("Any Start Date");
    if (code == 0) return localized("No Start Date");
    return localizedDescriptionForDueDateSelector(code);
}

// These codes differ from the selector ones: 2 is Tomorrow here and Today there. They match
// pzDateByAddingReletiveInterval, except that unknown codes give an empty text here and a date
// there.
std::string PZDate::localizedDescriptionForRelativeDate(int code) {
    switch (code) {
        case 1: return localized("Today");
        case 2: return localized("Tomorrow");
        case 3: return localized("In Two Days");
        case 4: return localized("Next Week");
        case 5: return localized("Next Month");
        default: return std::string();
    }
}

std::vector<PZItemDescriptor> PZDate::pzDateDisplayItemsList() {
    std::vector<PZItemDescriptor> rows;
    rows.push_back(PZItemDescriptor::pzItemDescripterWithType(0, zeroDate(), localized("None"), PZListTypeDates));
    rows.push_back(PZItemDescriptor::pzItemDescripterWithType(PZItemKindMore, std::nullopt, localized("Custom"),
                                                              PZListTypeDates));
    // This row holds the current moment, while the next seven hold noon of their day.
    PZDate now = pzDate();
    PZItemDescriptor today = PZItemDescriptor::pzItemDescripterWithType(
        PZItemKindList, now, now.localizedDateStringWithFormat("MMM d"), PZListTypeDates);
    today.setSubtitle(localized("Today"));
    rows.push_back(std::move(today));
    for (int days = 1; days <= 7; ++days) {
        PZDate d = pzDateByAddingDaysToToday(days);
        PZItemDescriptor row = PZItemDescriptor::pzItemDescripterWithType(
            PZItemKindList, d, d.localizedDateStringWithFormat("MMM d"), PZListTypeDates);
        // The seventh day falls on today's weekday, so it is called a week instead of by that
        // name.
        row.setSubtitle(days == 1 ? localized("Tomorrow") : days == 7 ? localized("1 Week") : d.weekdayName());
        rows.push_back(std::move(row));
    }
    PZDate noon = pzDateForNoonToday();
    PZItemDescriptor month = PZItemDescriptor::pzItemDescripterWithType(
        PZItemKindList, pzDateOneMonthFromToday(), noon.localizedDateStringOneMonthHenceWithFormat("MMM d"),
        PZListTypeDates);
    month.setSubtitle(localized("1 Month"));
    rows.push_back(std::move(month));
    PZItemDescriptor year = PZItemDescriptor::pzItemDescripterWithType(
        PZItemKindList, pzDateOneYearFromToday(), noon.localizedDateStringOneYearHenceWithFormat("MMM d"),
        PZListTypeDates);
    year.setSubtitle(localized("1 Year"));
    rows.push_back(std::move(year));
    return rows;
}

// --- the value -----------------------------------------------------------------------

std::optional<platform::Date> PZDate::date() const {
    if (unixTime_ == 0) return std::nullopt;
    return platform::Date{static_cast<double>(unixTime_)};
}

void PZDate::setDate(platform::Date date) { unixTime_ = wholeSeconds(date.secondsSince1970); }

void PZDate::addDays(int days) {
    // The unsigned product makes negative counts work: -1 adds 2^32 - 86400, which wraps to one
    // day earlier.
    unixTime_ = static_cast<std::uint32_t>(unixTime_ + static_cast<std::uint32_t>(days) * 86400u);
}

double PZDate::timeIntervalSinceNow() const { return double(unixTime_) - double(pzDate().unixTime_); }

int PZDate::dayOfYear() const {
    icu::Calendar& cal = calendarAt(unixTime_);
    // ICU months start at 0, while numberOfDaysInYear expects 1 to 12. For 1 March 2024 the sum is
    // 31 + 29 + 1 = 61.
    int year = field(cal, UCAL_YEAR), month = field(cal, UCAL_MONTH) + 1, day = field(cal, UCAL_DATE);
    int sum = 0;
    for (int m = 1; m < month; ++m) sum += numberOfDaysInYear(year, m);
    return sum + day;
}

int PZDate::yearNumber() const { return field(calendarAt(unixTime_), UCAL_YEAR); }

std::string PZDate::weekdayName() const { return dateStringWithFormat("ccc"); }

PZDate PZDate::pzDateOneMonthHence() const { return added(unixTime_, UCAL_MONTH, 1); }

PZDate PZDate::pzDateOneYearHence() const { return added(unixTime_, UCAL_YEAR, 1); }

// Tells whether the date lies off the days that pzDateDisplayItemsList offers; no date at all is
// not custom.
bool PZDate::isCustomDate() const {
    if (unixTime_ == 0) return false;
    const std::uint64_t v = unixTime_;
    const std::uint32_t midnight = unixTimeOfMidnightToday();
    // 691200 is 8 x 86400: today and the seven days after it.
    if (v >= midnight && v <= std::uint64_t(midnight) + 691200) return false;
    // The month and year choices match by whole day, whatever the time; the 64-bit sum cannot wrap
    // near the top of the range.
    for (const PZDate& day : {PZDate(midnight).pzDateOneMonthHence(), PZDate(midnight).pzDateOneYearHence()})
        if (v >= day.unixTime_ && v < std::uint64_t(day.unixTime_) + 86400) return false;
    return true;
}

std::unique_ptr<icu::Calendar> PZDate::calendar() const {
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of its zone, so it gets a clone of ICU's shared GMT one.
    auto cal = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::getGMT()->clone(), pzvalues::dateLocale(),
                                                        status);
    return cal;
}

// --- formatting ------------------------------------------------------------------------

std::string PZDate::formatWithStyles(int dateStyle, int timeStyle) const {
    if (dateStyle == StyleNone && timeStyle == StyleNone) return std::string();
    icu::UnicodeString out;
    pzvalues::styleFormatter(dateStyle, timeStyle, pzvalues::dateLocale()).format(unixTime_ * 1000.0, out);
    return pzvalues::toUtf8(out);
}

std::string PZDate::formattedDateForStyle(int style) const { return formatWithStyles(style, StyleNone); }
std::string PZDate::formattedTimeForStyle(int style) const { return formatWithStyles(StyleNone, style); }
std::string PZDate::formattedDateTimeForStyle(int style) const { return formatWithStyles(style, style); }
std::string PZDate::localizedDateTimeDescription() const { return formatWithStyles(StyleMedium, StyleShort); }

std::string PZDate::dateStringWithFormat(const std::string& pattern) const {
    icu::UnicodeString out;
    pzvalues::patternFormatter(pattern, pzvalues::dateLocale()).format(unixTime_ * 1000.0, out);
    return pzvalues::toUtf8(out);
}

std::string PZDate::withYearWhenNotThisYear(const std::string& pattern) const {
    // Within this year MMM d stays as it is; for another year it becomes MMM d, yyyy.
    if (yearNumber() != pzDate().yearNumber()) return dateStringWithFormat(pattern + ", yyyy");
    return dateStringWithFormat(pattern);
}

std::string PZDate::localizedDateStringWithFormat(const std::string& pattern) const {
    return withYearWhenNotThisYear(pattern);
}

std::string PZDate::localizedDateStringOneMonthHenceWithFormat(const std::string& pattern) const {
    return pzDateOneMonthHence().withYearWhenNotThisYear(pattern);
}

std::string PZDate::localizedDateStringOneYearHenceWithFormat(const std::string& pattern) const {
    return pzDateOneYearHence().dateStringWithFormat(pattern + ", yyyy");
}

std::string PZDate::localizedDateStringForTodayByAddingDays(int days, const std::string& pattern) {
    PZDate d = pzDateByAddingDaysToToday(days);
    // A bare weekday gets no year, even when the day falls in the next one.
    if (pattern == "EE") return d.dateStringWithFormat(pattern);
    return d.withYearWhenNotThisYear(pattern);
}

std::string PZDate::localizedHumanizedDescriptionForDateAndTime() const {
    if (unixTime_ == 0) return std::string();
    // Whole days between the two dates (a day-of-year difference would call a date a
    // year ahead "Today" and miss "Tomorrow" across the new year).
    std::int64_t days = std::int64_t(unixTime_ / 86400) - std::int64_t(pzDate().unixTime_ / 86400);
    // 31 December 23:50 and 1 January 00:10 differ by 1 here, hence Tomorrow. Signed arithmetic
    // gives -1 for yesterday, which falls through to the full date and time.
    if (days == 0 || days == 1)
        return pzvalues::format("%@ %@", {localized(days == 0 ? "Today at" : "Tomorrow at"),
                                          localizedShortTimeDescription()});
    return formatWithStyles(StyleMedium, StyleShort);
}
