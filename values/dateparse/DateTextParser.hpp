#pragma once

// Free-form English date text ('tomorrow', 'next friday', '2008-06-30 17:30',
// '+2 weeks', '@1234') into a broken-down time, and from there into seconds
// since 1970. Plain functions over plain records; no shared state, so any
// number of threads may parse at once.

#include <cstdint>
#include <string_view>

#include "values/dateparse/ParsedTime.hpp"

// Parses `length` bytes of `text` (not necessarily zero-terminated). Never
// fails: problems become messages, handed over through `messagesOut` when given.
ParsedTime parseDateText(const char* text, int64_t length, ParseMessages* messagesOut = nullptr);

ParsedTime newParsedTime();
void setZoneAbbreviation(ParsedTime& time, std::string_view text);

enum FillOptions : unsigned {
    kFillKeepTime = 1,   // a date without a time keeps its unset time fields
    kFillShareZone = 2,  // share the reference's zone record instead of copying it
};
void fillUnsetFields(ParsedTime& time, const ParsedTime& reference, unsigned options);

// The timestamp when it fits in a signed 32-bit value; otherwise 0 with
// *errorOut set to 1.
int64_t timestampOf(const ParsedTime& time, int* errorOut = nullptr);

bool isValidTime(int64_t hour, int64_t minute, int64_t second);
bool isValidDate(int64_t year, int64_t month, int64_t day);

// The date factory's use of the parser: `text` read on the UTC clock with `now`
// (seconds since 1970) as the reference moment; unset fields come from `now`,
// a date without a time means 00:00:00. Answers seconds since 1970 in UTC, or
// 0 when the moment does not fit in a signed 32-bit value. Messages are dropped.
int64_t unixTimeFromDateText(std::string_view text, int64_t now);
