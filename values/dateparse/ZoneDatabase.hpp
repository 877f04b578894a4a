#pragma once

// The built-in zone database of the date-text parser: a sorted index of zone
// names over binary zone records, the zone-abbreviation table, and decoded
// zone records with their offset at an instant.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The generated tables hold their texts in place rather than pointers to
// them: a table of pointers is written over at every start of a
// position-independent program (its pages copied, one fault each), a table
// of texts is mapped from the file as it is. Zone names hold at most 32
// bytes, abbreviations 5; a longer one does not compile.
constexpr std::size_t kZoneNameSize = 33;
constexpr std::size_t kZoneAbbreviationSize = 6;

struct ZoneIndexEntry {
    char name[kZoneNameSize];
    uint32_t offset;  // byte offset of the record in the data
};

struct ZoneDatabase {
    const char* version;
    unsigned count;
    const ZoneIndexEntry* index;  // sorted by name, ignoring ASCII case
    const unsigned char* data;
    size_t dataSize;
};

struct ZoneAbbreviationEntry {
    char abbreviation[kZoneAbbreviationSize];  // lower case
    int daylight;
    float offset;  // seconds east of UTC
    char zone[kZoneNameSize];  // empty for none

    // The zone's name, or nullptr.
    const char* zoneName() const { return zone[0] ? zone : nullptr; }
};

struct ZoneType {
    int32_t offset = 0;  // seconds east of UTC
    unsigned isDaylight = 0;
    unsigned abbreviationIndex = 0;
    unsigned isStandard = 0;
    unsigned isUt = 0;
};

struct LeapSecond {
    int32_t time = 0;
    int32_t correction = 0;
};

// A decoded zone record. Plain value: copying it copies every array.
struct ZoneInfo {
    std::string name;
    uint32_t utIndicatorCount = 0;
    uint32_t standardCount = 0;
    uint32_t leapCount = 0;
    uint32_t transitionCount = 0;
    uint32_t typeCount = 0;
    uint32_t abbreviationByteCount = 0;
    std::vector<int32_t> transitionTimes;
    std::vector<uint8_t> transitionTypes;
    std::vector<ZoneType> types;
    std::vector<char> abbreviations;
    std::vector<LeapSecond> leapSeconds;
    unsigned flag = 0;
    char countryCode[3] = {0, 0, 0};
    double latitude = 0;
    double longitude = 0;
    std::string comment;
};

// A zone at one instant.
struct ZoneOffset {
    int32_t offset = 0;  // seconds east of UTC
    unsigned isDaylight = 0;
    std::string abbreviation;
    int64_t transitionTime = 0;  // start of the period in force, 0 when none
};

const ZoneDatabase& builtinZoneDatabase();

// Finds a zone name in the index, ignoring ASCII case. The comparison does not
// depend on the process locale, so parses may run on several threads at once.
bool findZoneRecord(std::string_view name, const ZoneDatabase& database, const unsigned char** recordOut);

// A new decoded zone record named as given, or nullptr when the name is unknown.
std::shared_ptr<ZoneInfo> readZoneInfo(std::string_view name, const ZoneDatabase& database);
std::shared_ptr<ZoneInfo> newZoneInfo(std::string_view name);
std::shared_ptr<ZoneInfo> copyZoneInfo(const ZoneInfo& zone);

ZoneOffset zoneOffsetAt(const ZoneInfo& zone, int64_t seconds);

// The abbreviation row for a zone word (an abbreviation or a zone name), or nullptr.
const ZoneAbbreviationEntry* lookupZoneAbbreviation(std::string_view word);

// The abbreviation table, for inspection.
const ZoneAbbreviationEntry* zoneAbbreviationTable(unsigned* countOut);

// ASCII-only, locale-independent case-insensitive comparison (<0, 0, >0).
int compareIgnoringAsciiCase(std::string_view a, std::string_view b);
