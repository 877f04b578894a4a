/*
 * Reads English date text into fields and resolves these against a reference moment.
 * parseDateText() marks every field unset and lets the scanner fill in what the text says.
 * fillUnsetFields() then completes the rest from the reference, and updateTimestamp() turns the
 * result into seconds. That order matters, since updateTimestamp() computes with whatever the
 * fields hold. unixTimeFromDateText() runs the whole chain in UTC.
 */
#include "values/dateparse/DateTextParser.hpp"

#include <cstdio>
#include <cstring>

#include "values/dateparse/CalendarArithmetic.hpp"
#include "values/dateparse/DateTextScanner.hpp"
#include "values/dateparse/ZoneDatabase.hpp"

namespace {

// The C library's white-space class in the "C" locale, without asking the locale.
bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Unset differs from 0, so a text that says midnight can be told from one that gives no time.
void setAllUnset(ParsedTime& t) {
    t.year = t.month = t.day = kUnsetField;
    t.hour = t.minute = t.second = kUnsetField;
    t.fraction = kUnsetFraction;
    t.zoneOffset = static_cast<int32_t>(kUnsetField);
    t.isDaylight = static_cast<int32_t>(kUnsetField);
    t.isLocalTime = 0;
    t.zoneType = 0;
}

}  // namespace

ParsedTime newParsedTime() {
    return ParsedTime{};
}

void setZoneAbbreviation(ParsedTime& time, std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    time.zoneAbbreviation = std::move(upper);
}

// Hour 24 and second 60 are outside the range and lead to a warning in parseDateText().
bool isValidTime(int64_t hour, int64_t minute, int64_t second) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// The year is not limited, but it decides February: the 29th passes in 2008, not in 2007.
bool isValidDate(int64_t year, int64_t month, int64_t day) {
    return month >= 1 && month <= 12 && day >= 1 && day <= daysInMonth(year, month);
}

ParsedTime parseDateText(const char* text, int64_t length, ParseMessages* messagesOut) {
    ParseMessages messages;
    ParsedTime time = newParsedTime();

    // s and e are the first and last position kept, both inclusive. Trimming stops when they meet,
    // so a text of blanks alone keeps one blank and does not count as empty.
    int64_t s = 0;
    int64_t e = length - 1;
    if (length > 0 && text) {
        while (isWhiteSpace(text[s]) && s < e) ++s;
        while (isWhiteSpace(text[e]) && e > s) --e;
    }
    if (e < s || !text) {
        messages.errors.push_back(ParseMessage{0, 0, "Empty string"});
        messages.errorCount = 1;
        setAllUnset(time);
        if (messagesOut) *messagesOut = std::move(messages);
        return time;
    }

    DateTextScanner scanner;
    scanner.length = static_cast<size_t>(e - s + 1);
    // The caller's text need not be zero-terminated; the 32 zero bytes let the scanner look a
    // little past the end within its own copy.
    scanner.text.assign(scanner.length + 32, '\0');
    std::memcpy(scanner.text.data(), text + s, scanner.length);
    scanner.messages = &messages;
    scanner.time = &time;

    // Must come before the first token, as it would wipe whatever the scanner had stored.
    setAllUnset(time);
    while (scanToken(scanner)) {
    }

    // These checks add warnings and leave the fields alone. Day 30 in February 2008 is kept, and
    // updateTimestamp() later carries it to 1 March.
    if (time.haveTime && !isValidTime(time.hour, time.minute, time.second))
        addParseWarning(scanner, "The parsed time was invalid");
    if (time.haveDate && !isValidDate(time.year, time.month, time.day))
        addParseWarning(scanner, "The parsed date was invalid");

    if (messagesOut) *messagesOut = std::move(messages);
    return time;
}

void fillUnsetFields(ParsedTime& time, const ParsedTime& reference, unsigned options) {
    // Must run before the fill below, or a bare date would take its time of day from the
    // reference.
    if (!(options & kFillKeepTime) && time.haveDate && !time.haveTime) {
        time.hour = 0;
        time.minute = 0;
        time.second = 0;
        time.fraction = 0;
    }
    auto fill = [](int64_t& field, int64_t from) {
        // A field already set wins; one unset on both sides becomes 0.
        if (field == kUnsetField) field = from != kUnsetField ? from : 0;
    };
    fill(time.year, reference.year);
    fill(time.day, reference.day);
    fill(time.month, reference.month);
    fill(time.hour, reference.hour);
    fill(time.minute, reference.minute);
    fill(time.second, reference.second);
    if (time.fraction == kUnsetFraction) time.fraction = reference.fraction != kUnsetFraction ? reference.fraction : 0.0;
    if (time.zoneOffset == kUnsetField)
        time.zoneOffset = reference.zoneOffset != kUnsetField ? reference.zoneOffset : 0;
    if (time.isDaylight == kUnsetField)
        time.isDaylight = reference.isDaylight != kUnsetField ? reference.isDaylight : 0;
    if (!time.zoneAbbreviation && reference.zoneAbbreviation) time.zoneAbbreviation = reference.zoneAbbreviation;
    // Filled in even when the text names a plain offset, since updateTimestamp() reads the record
    // only for the record zone type.
    if (!time.zoneInfo && reference.zoneInfo)
        time.zoneInfo = (options & kFillShareZone) ? reference.zoneInfo : copyZoneInfo(*reference.zoneInfo);
    // Type 0 means the text gave no zone, so the reference's kind of zone applies.
    if (time.zoneType == 0 && reference.zoneType != 0) {
        time.isLocalTime = 1;
        time.zoneType = reference.zoneType;
    }
}

// The answer 0 is also a real moment, the start of 1970, so errorOut is needed to tell them apart.
// 2147483647 still fits; one more does not.
int64_t timestampOf(const ParsedTime& time, int* errorOut) {
    if (time.timestamp >= INT32_MIN && time.timestamp <= INT32_MAX) {
        if (errorOut) *errorOut = 0;
        return time.timestamp;
    }
    if (errorOut) *errorOut = 1;
    return 0;
}

int64_t unixTimeFromDateText(std::string_view text, int64_t now) {
    std::shared_ptr<const ZoneInfo> utc = readZoneInfo("UTC", builtinZoneDatabase());

    // The reference: the current moment as UTC fields.
    char buffer[25] = {};
    // The current moment goes through the parser itself, written as a timestamp text.
    std::snprintf(buffer, 24, "@%lld UTC", static_cast<long long>(now));
    ParsedTime current = parseDateText(buffer, static_cast<int64_t>(std::strlen(buffer)), nullptr);
    updateTimestamp(current, utc);
    ParsedTime reference = newParsedTime();
    // Zone record and type must be set first: without a type, timestampToLocalFields() returns
    // before filling in any date or time.
    reference.zoneInfo = utc;
    reference.zoneType = kZoneTypeRecord;
    timestampToLocalFields(reference, current.timestamp);

    ParseMessages messages;
    ParsedTime parsed = parseDateText(text.data(), static_cast<int64_t>(text.size()), &messages);
    // The UTC record is shared, not copied, as nothing here changes it.
    fillUnsetFields(parsed, reference, kFillShareZone);
    updateTimestamp(parsed, utc);
    return timestampOf(parsed);
}
