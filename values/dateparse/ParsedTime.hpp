#pragma once

// The date-text parser's result record and message list.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ZoneInfo;

// A field that holds this value has not been given by the text.
constexpr int64_t kUnsetField = -99999;
constexpr double kUnsetFraction = -99999.0;

struct RelativeSpecial {
    unsigned type = 0;  // 0 none, 1 count of working days, 2 n-th weekday of a month, 3 last such weekday
    int64_t amount = 0;
};

struct RelativeTime {
    int64_t years = 0;
    int64_t months = 0;
    int64_t days = 0;
    int64_t hours = 0;
    int64_t minutes = 0;
    int64_t seconds = 0;
    int32_t weekday = 0;  // 0 Sunday to 6 Saturday; negative after 'ago'
    int32_t weekdayBehaviour = 0;
    int32_t firstLastDayOf = 0;  // 0 none, 1 first day of the month, 2 last day
    RelativeSpecial special;
    unsigned haveWeekdayRelative = 0;
    unsigned haveSpecialRelative = 0;
};

// Values of `ParsedTime::zoneType`.
constexpr unsigned kZoneTypeNone = 0;
constexpr unsigned kZoneTypeOffset = 1;        // a UTC offset
constexpr unsigned kZoneTypeAbbreviation = 2;  // a zone abbreviation
constexpr unsigned kZoneTypeRecord = 3;        // a zone record

// A broken-down time. Plain value; the zone record is shared, never owned alone.
struct ParsedTime {
    int64_t year = 0;
    int64_t month = 0;
    int64_t day = 0;
    int64_t hour = 0;
    int64_t minute = 0;
    int64_t second = 0;
    double fraction = 0;
    // Zone types 1 and 2: minutes WEST of UTC. Zone type 3 after a timestamp
    // was turned into local fields: seconds EAST of UTC.
    int32_t zoneOffset = 0;
    std::optional<std::string> zoneAbbreviation;  // upper case
    std::shared_ptr<const ZoneInfo> zoneInfo;
    int32_t isDaylight = 0;
    RelativeTime relative;
    int64_t timestamp = 0;
    unsigned haveTime = 0;
    unsigned haveDate = 0;
    unsigned haveZone = 0;
    unsigned haveRelative = 0;
    unsigned timestampUpToDate = 0;
    unsigned fieldsUpToDate = 0;
    unsigned isLocalTime = 0;
    unsigned zoneType = 0;
};

struct ParseMessage {
    int32_t position = 0;  // byte offset of the token start in the trimmed text
    int32_t character = 0;  // the byte there
    std::string message;
};

struct ParseMessages {
    unsigned warningCount = 0;
    std::vector<ParseMessage> warnings;
    unsigned errorCount = 0;
    std::vector<ParseMessage> errors;
};
