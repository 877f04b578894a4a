/*
 * Turns broken-down times into seconds since 1970 and back, resolving relative moves and zones on
 * the way. updateTimestamp() applies the moves in a fixed order, calling normalizeFields() between
 * them so that each starts from a real date, then counts days and subtracts the zone's offset.
 * timestampToLocalFields() goes the other way by shifting the moment and splitting it as if it
 * were UTC. The unit of zoneOffset depends on zoneType: seconds east of GMT for a zone record,
 * minutes west for a plain offset or an abbreviation.
 */
#include "values/dateparse/CalendarArithmetic.hpp"

#include <limits>

#include "values/dateparse/ZoneDatabase.hpp"

namespace {

constexpr int64_t kSecondsPerDay = 86400;
constexpr int64_t kDaysPer400Years = 146097;

// Fields are kept inside this bound before any carrying, so no step below can
// overflow. Nothing a text can say comes near it.
constexpr int64_t kFieldLimit = 10'000'000'000'000;  // 1e13

// The first index is 1 for a leap year, the second the month from 1; column 0 is a filler.
constexpr int kDaysInMonth[2][13] = {
    {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
    {0, 31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
};
// The leap row needs 1 added to every entry, which updateTimestamp() does: January is -1 + 1 = 0,
// March 59 + 1 = 60.
constexpr int kDaysBeforeMonth[2][13] = {
    {0, 0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},
    {0, -1, 30, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334},  // one lower
};
// Month shares of the weekday sum. January and February are one lower (modulo 7) in the leap row,
// because dayOfWeek() has already counted that year's leap day.
constexpr int kMonthWeekdayCode[2][13] = {
    {0, 0, 3, 3, 6, 1, 4, 6, 2, 5, 0, 3, 5},
    {0, 6, 2, 3, 6, 1, 4, 6, 2, 5, 0, 3, 5},
};

int64_t clampField(int64_t v) {
    if (v > kFieldLimit) return kFieldLimit;
    if (v < -kFieldLimit) return -kFieldLimit;
    return v;
}

int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t r = 0;
    // A sum overflows only when both signs agree, so the sign of b tells which limit to answer.
    if (__builtin_add_overflow(a, b, &r))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return r;
}

int64_t saturatingMul(int64_t a, int64_t b) {
    int64_t r = 0;
    if (__builtin_mul_overflow(a, b, &r))
        return ((a < 0) != (b < 0)) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return r;
}

// Rounds down where C++ rounds towards zero: -1 by 4 gives -1, not 0. Dates before year 0 or 1970
// depend on it.
int64_t floorDiv(int64_t a, int64_t n) {
    int64_t q = a / n;
    if ((a % n != 0) && ((a < 0) != (n < 0))) --q;
    return q;
}

int64_t floorMod(int64_t a, int64_t n) {
    int64_t r = a % n;
    if (r != 0 && ((r < 0) != (n < 0))) r += n;
    return r;
}

// Month index into the tables, for a month that may still be out of range.
int monthIndex(int64_t month) {
    // Wraps the month without touching the year: 0 reads as December, 13 as January.
    return static_cast<int>(floorMod(month - 1, 12)) + 1;
}

// Carries `a` into `b` so that a lies in [start, end), with base n.
void carry(int64_t start, int64_t end, int64_t n, int64_t& a, int64_t& b) {
    // Second -1 gives k = 1, so one minute is borrowed and the second becomes 59. Second 125 hands
    // two minutes on and leaves 5.
    if (a < start) {
        int64_t k = (start - a - 1) / n + 1;
        b -= k;
        a += n * k;
    }
    if (a >= end) {
        b += a / n;
        a -= n * (a / n);
    }
}

// Days from 0000-01-01 to January 1 of `year` (proleptic Gregorian).
int64_t daysBeforeYear(int64_t year) {
    // Counts year 0 as a leap year, so year 1 gives 366. Year 1970 gives 719528.
    return 365 * year + floorDiv(year + 3, 4) - floorDiv(year + 99, 100) + floorDiv(year + 399, 400);
}

void clampAllFields(ParsedTime& time) {
    time.year = clampField(time.year);
    time.month = clampField(time.month);
    time.day = clampField(time.day);
    time.hour = clampField(time.hour);
    time.minute = clampField(time.minute);
    time.second = clampField(time.second);
}

}  // namespace

bool isLeapYear(int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int64_t daysInMonth(int64_t year, int64_t month) {
    return kDaysInMonth[isLeapYear(year) ? 1 : 0][monthIndex(month)];
}

// Brings all fields into range from the smallest unit up. The day comes last, because the length
// of a month is known only once month and year are settled.
void normalizeFields(ParsedTime& time) {
    clampAllFields(time);
    // An unset second skips all three time carries, so its placeholder does not spill into the
    // minute, hour and day.
    if (time.second != kUnsetField) carry(0, 60, 60, time.second, time.minute);
    if (time.second != kUnsetField) carry(0, 60, 60, time.minute, time.hour);
    if (time.second != kUnsetField) carry(0, 24, 24, time.hour, time.day);
    carry(1, 13, 12, time.month, time.year);

    for (;;) {
        // The calendar repeats after 146097 days, so whole cycles go at once; the month-by-month
        // steps below then cover less than 400 years.
        if (time.day >= kDaysPer400Years || time.day <= -kDaysPer400Years) {
            time.year += 400 * (time.day / kDaysPer400Years);
            time.day %= kDaysPer400Years;
        }
        // Needed on each round, since the steps below may leave month 0 or 13. It also finishes
        // multiples of 12: month 24 of 2008 first becomes month 0 of 2010, and here month 12 of
        // 2009.
        carry(1, 13, 12, time.month, time.year);
        int64_t thisMonth = daysInMonth(time.year, time.month);
        int64_t previousMonth = time.month == 1 ? daysInMonth(time.year - 1, 12) : daysInMonth(time.year, time.month - 1);
        if (time.day <= 0) {
            time.day += previousMonth;
            --time.month;
        } else if (time.day > thisMonth) {
            time.day -= thisMonth;
            ++time.month;
        } else {
            break;
        }
    }
    carry(1, 13, 12, time.month, time.year);
}

// Adds up shares of century, year, month and day modulo 7. For 2008-06-30 they are 6 + 8 + 4 + 2
// (leap years) + 2 = 22, which leaves 1, a Monday.
int dayOfWeek(int64_t year, int64_t month, int64_t day) {
    int64_t j = floorDiv(year, 100);
    int64_t i = j - 17;
    int64_t c = floorMod(4 - 2 * i + floorDiv(i + 1, 4), 7);
    int64_t y1 = floorMod(year, 100);
    int64_t m1 = kMonthWeekdayCode[isLeapYear(year) ? 1 : 0][monthIndex(month)];
    return static_cast<int>(floorMod(c + y1 + m1 + y1 / 4 + floorMod(day, 7), 7));
}

// Answers a day offset from January 1, where 0 is January 1 itself. In 2008 that was a Tuesday, so
// week 1, weekday 1 gives 0 + 1 - 2 = -1, which is 31 December 2007. A year starting on Friday or
// Saturday has its first ISO week after that weekend, hence dow - 7.
int64_t dayNumberFromIsoWeek(int64_t year, int64_t week, int64_t weekday) {
    int64_t dow = dayOfWeek(year, 1, 1);
    int64_t k = dow > 4 ? dow - 7 : dow;
    return (week - 1) * 7 + weekday - k;
}

// Reads the offset at time.timestamp, so the timestamp must be set first. A null zone is looked up
// as an empty record.
void attachZone(ParsedTime& time, const std::shared_ptr<const ZoneInfo>& zone) {
    ZoneOffset o = zone ? zoneOffsetAt(*zone, time.timestamp) : zoneOffsetAt(ZoneInfo{}, time.timestamp);
    time.zoneOffset = o.offset;
    time.isDaylight = static_cast<int32_t>(o.isDaylight);
    time.zoneInfo = zone;
    time.zoneAbbreviation = o.abbreviation;
    time.haveZone = 1;
    time.zoneType = kZoneTypeRecord;
}

// The relative parts are used up by this call: the flags are cleared at the end, so calling again
// does not apply the same moves twice.
void updateTimestamp(ParsedTime& time, const std::shared_ptr<const ZoneInfo>& zone) {
    RelativeTime& r = time.relative;
    r.years = clampField(r.years);
    r.months = clampField(r.months);
    r.days = clampField(r.days);
    r.hours = clampField(r.hours);
    r.minutes = clampField(r.minutes);
    r.seconds = clampField(r.seconds);
    r.special.amount = clampField(r.special.amount);
    clampAllFields(time);

    // Specials that move the month.
    if (r.haveSpecialRelative && (r.special.type == 2 || r.special.type == 3)) {
        // Day 1 is set before the month moves, so a 31st cannot spill into the month after. The
        // months are added here and zeroed, or they would count again below.
        time.day = 1;
        time.month += r.months + (r.special.type == 3 ? 1 : 0);
        r.months = 0;
    }
    normalizeFields(time);

    // Weekday move.
    if (r.haveWeekdayRelative) {
        int64_t dow = dayOfWeek(time.year, time.month, time.day);
        // Sunday counts as 7 here, the end of the week: from a Wednesday (3) it lies 4 days ahead.
        if (r.weekdayBehaviour == 2) {
            if (r.weekday == 0) r.weekday = 7;
            time.day += r.weekday - dow;
        } else {
            // Behaviour 0 moves a matching weekday a full week on, while behaviour 1 stays on the
            // day. From a Monday, Friday is +4 either way. A negative weekday looks back: -5 from
            // a Monday gives 5 - 1 - 7 = -3, the Friday before.
            int64_t diff = r.weekday - dow;
            if ((r.days < 0 && diff < 0) || (r.days >= 0 && diff <= -r.weekdayBehaviour)) diff += 7;
            if (r.weekday >= 0)
                time.day += diff;
            else
                time.day += -static_cast<int64_t>(r.weekday) - dow - 7;
            r.haveWeekdayRelative = 0;
        }
    }
    normalizeFields(time);

    // Relative amounts.
    if (time.haveRelative) {
        // Added without a check against the month's length: 31 January plus one month is 31
        // February, which normalizes to 2 or 3 March.
        time.year += r.years;
        time.month += r.months;
        time.day += r.days;
        time.hour += r.hours;
        time.minute += r.minutes;
        time.second += r.seconds;
    }
    if (r.firstLastDayOf == 1) {
        time.day = 1;
    } else if (r.firstLastDayOf == 2) {
        // Day 0 of the next month normalizes to the last day of this one.
        time.day = 0;
        ++time.month;
    }
    normalizeFields(time);

    // Working days.
    if (r.haveSpecialRelative && r.special.type == 1) {
        // Five working days always span seven calendar days, so whole fives need no weekend test.
        // The rest keeps the sign of the amount.
        int64_t a = r.special.amount;
        int64_t q = a / 5;
        int64_t rest = a % 5;
        int dow = dayOfWeek(time.year, time.month, time.day);
        time.day += 7 * q;
        // Backwards or zero. From a Monday, -1 meets the weekend and moves -2 - 1 = -3 days to
        // Friday. With no rest, a weekend start ends on a Monday.
        if (a <= 0) {
            if (rest != 0) {
                if (dow == 0)
                    time.day -= 1;
                else if (dow + rest <= 0)
                    time.day -= 2;
            } else {
                if (dow == 0)
                    time.day += 1;
                else if (dow == 6)
                    time.day += 2;
            }
        } else {
            // Forwards. Three working days from a Thursday give 4 + 3 = 7, past Friday, so 2 + 3 =
            // 5 days to Tuesday. With no rest, a weekend start ends on a Friday.
            if (rest != 0) {
                if (dow == 6)
                    time.day += 1;
                else if (dow + rest >= 6)
                    time.day += 2;
            } else {
                if (dow == 6)
                    time.day -= 1;
                else if (dow == 0)
                    time.day -= 2;
            }
        }
        time.day += rest;
    }
    normalizeFields(time);
    r.special.type = 0;
    r.special.amount = 0;

    // Local seconds.
    int64_t leap = isLeapYear(time.year) ? 1 : 0;
    // For 2008-06-30: 13879 days to the start of the year, 151 + 1 to the start of June, and 29
    // more make 14060.
    int64_t days = daysBeforeYear(time.year) - daysBeforeYear(1970);
    days += kDaysBeforeMonth[leap][monthIndex(time.month)] + leap;
    days += time.day - 1;
    int64_t local = saturatingMul(days, kSecondsPerDay);
    local = saturatingAdd(local, time.hour * 3600 + time.minute * 60 + time.second);

    // Zone.
    int64_t adjustment = 0;
    std::shared_ptr<const ZoneInfo> record;
    // The adjustment is what must be added to local seconds to get UTC. An abbreviation with
    // offset 300 and daylight saving gives (300 - 60) * 60 = 14400.
    switch (time.zoneType) {
        case kZoneTypeOffset:
            time.isLocalTime = 1;
            adjustment = int64_t{time.zoneOffset} * 60;
            break;
        case kZoneTypeAbbreviation:
            time.isLocalTime = 1;
            adjustment = (int64_t{time.zoneOffset} - 60 * int64_t{time.isDaylight}) * 60;
            break;
        case kZoneTypeRecord:
            record = time.zoneInfo;
            break;
        default:
            // Without a zone of its own the time uses the caller's; if that is null too, the
            // fields count as UTC.
            record = zone;
            break;
    }
    if (record) {
        time.isLocalTime = 1;
        time.timestamp = local;
        // The offset depends on the UTC moment, which is not known yet. The first look-up treats
        // local time as UTC, the second corrects it by the offset found. Away from a change of
        // offset both agree.
        ZoneOffset before = zoneOffsetAt(*record, local);
        ZoneOffset after = zoneOffsetAt(*record, saturatingAdd(local, -int64_t{before.offset}));
        attachZone(time, record);
        int64_t localAfter = saturatingAdd(local, -int64_t{after.offset});
        bool inTransition = localAfter >= saturatingAdd(after.transitionTime, int64_t{before.offset} - after.offset) &&
                            localAfter < after.transitionTime;
        if (before.offset != after.offset && !inTransition)
            adjustment = -int64_t{after.offset};
        else
            adjustment = -int64_t{time.zoneOffset};
        // Looked up again at the chosen moment, because near a change the offset in force there
        // can differ from the one just subtracted.
        ZoneOffset now = zoneOffsetAt(*record, saturatingAdd(local, adjustment));
        time.zoneOffset = now.offset;
        time.isDaylight = static_cast<int32_t>(now.isDaylight);
        time.zoneAbbreviation = now.abbreviation;
    }
    time.timestamp = saturatingAdd(local, adjustment);
    time.timestampUpToDate = 1;
    time.haveRelative = 0;
    r.haveWeekdayRelative = 0;
    r.haveSpecialRelative = 0;
}

// Second -1 gives day -1 and rest 86399, so 1969-12-31 23:59:59.
void timestampToUtcFields(ParsedTime& time, int64_t seconds) {
    int64_t days = floorDiv(seconds, kSecondsPerDay);
    int64_t rest = floorMod(seconds, kSecondsPerDay);

    // Civil date from days since 1970-01-01, counted in 400-year eras from
    // 0000-03-01.
    int64_t z = days + 719468;
    // Eras start on 1 March, which puts the leap day at the end of a year. Moment 0 gives z =
    // 719468, era 4, year of era 369 and day of year 306.
    int64_t era = floorDiv(z, kDaysPer400Years);
    int64_t dayOfEra = z - era * kDaysPer400Years;
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0, with 153 days in each run of five. Day 306 gives mp 10, which
    // is January, day 1, and the year goes up by one to 1970.
    int64_t mp = (5 * dayOfYear + 2) / 153;
    time.day = dayOfYear - (153 * mp + 2) / 5 + 1;
    time.month = mp < 10 ? mp + 3 : mp - 9;
    time.year = yearOfEra + era * 400 + (time.month <= 2 ? 1 : 0);

    time.hour = rest / 3600;
    time.minute = (rest - 3600 * time.hour) / 60;
    time.second = rest % 60;
    time.zoneOffset = 0;
    time.isDaylight = 0;
    time.timestamp = seconds;
    time.timestampUpToDate = 1;
    time.fieldsUpToDate = 1;
    time.isLocalTime = 0;
}

void timestampToLocalFields(ParsedTime& time, int64_t seconds) {
    switch (time.zoneType) {
        case kZoneTypeRecord: {
            ZoneOffset o = time.zoneInfo ? zoneOffsetAt(*time.zoneInfo, seconds) : zoneOffsetAt(ZoneInfo{}, seconds);
            timestampToUtcFields(time, saturatingAdd(seconds, o.offset));
            // The split stored the shifted moment and zeroed offset and daylight saving, so the
            // true values are put back.
            time.timestamp = seconds;
            time.isDaylight = static_cast<int32_t>(o.isDaylight);
            time.zoneOffset = o.offset;
            std::string upper = o.abbreviation;
            for (char& c : upper)
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            time.zoneAbbreviation = upper;
            break;
        }
        case kZoneTypeOffset:
        case kZoneTypeAbbreviation: {
            // Saved first, because timestampToUtcFields() zeroes both.
            int32_t offset = time.zoneOffset;
            int32_t daylight = time.isDaylight;
            timestampToUtcFields(time, saturatingAdd(seconds, -60 * int64_t{offset} + 3600 * int64_t{daylight}));
            time.timestamp = seconds;
            time.zoneOffset = offset;
            time.isDaylight = daylight;
            break;
        }
        default:
            // With no zone type, the date and time fields stay as they were.
            time.isLocalTime = 0;
            time.haveZone = 0;
            return;
    }
    time.isLocalTime = 1;
    time.haveZone = 1;
}
