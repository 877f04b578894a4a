#pragma once

// Calendar arithmetic of the date-text parser: field normalisation, relative
// moves, seconds since 1970 and back, day of week and ISO weeks. Gregorian for
// every year, including years before 1582.

#include <cstdint>

#include "values/dateparse/ParsedTime.hpp"

struct ZoneInfo;

bool isLeapYear(int64_t year);
int64_t daysInMonth(int64_t year, int64_t month);  // month 1-12

void normalizeFields(ParsedTime& time);
// Computes `timestamp` from the fields, the relative parts and the zone.
// `zone` may be null.
void updateTimestamp(ParsedTime& time, const std::shared_ptr<const ZoneInfo>& zone);
void timestampToUtcFields(ParsedTime& time, int64_t seconds);
void timestampToLocalFields(ParsedTime& time, int64_t seconds);
void attachZone(ParsedTime& time, const std::shared_ptr<const ZoneInfo>& zone);

// 0 Sunday to 6 Saturday.
int dayOfWeek(int64_t year, int64_t month, int64_t day);
int64_t dayNumberFromIsoWeek(int64_t year, int64_t week, int64_t weekday);
