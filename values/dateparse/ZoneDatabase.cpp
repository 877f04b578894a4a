/*
 * Finds zone names in the built-in index, decodes their binary records and answers which offset is
 * in force at an instant. A name goes through a case-insensitive binary search to a byte position,
 * from which a bounds-checked reader fills a ZoneInfo; zoneOffsetAt then works on that decoded
 * record alone. Zone words take a separate path through two sorted indexes built on first use over
 * the abbreviation table. Both paths fold ASCII letters the same way, so results do not depend on
 * the locale.
 */
#include "values/dateparse/ZoneDatabase.hpp"

#include <algorithm>

#include "values/dateparse/ZoneData.hpp"

namespace {

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Reads big-endian numbers from a record without running past its end.
class RecordReader {
public:
    // The index gives no record length, so `end` is the end of the whole data block. A failed read
    // returns false and leaves both the position and the output argument unchanged.
    RecordReader(const unsigned char* at, const unsigned char* end) : at_(at), end_(end) {}

    // Compares against the bytes left instead of computing at_ + bytes, so a huge count cannot
    // push the pointer out of range.
    bool has(size_t bytes) const { return at_ <= end_ && static_cast<size_t>(end_ - at_) >= bytes; }
    bool skip(size_t bytes) {
        if (!has(bytes)) return false;
        at_ += bytes;
        return true;
    }
    bool u32(uint32_t& out) {
        if (!has(4)) return false;
        // Each byte is widened to uint32_t before shifting; as a plain int, a top byte of 0x80 or
        // more would not fit after the shift by 24.
        out = (uint32_t{at_[0]} << 24) | (uint32_t{at_[1]} << 16) | (uint32_t{at_[2]} << 8) | uint32_t{at_[3]};
        at_ += 4;
        return true;
    }
    bool i32(int32_t& out) {
        uint32_t u = 0;
        if (!u32(u)) return false;
        out = static_cast<int32_t>(u);
        return true;
    }
    bool u8(uint8_t& out) {
        if (!has(1)) return false;
        out = *at_++;
        return true;
    }
    const unsigned char* at() const { return at_; }

private:
    const unsigned char* at_;
    const unsigned char* end_;
};

// The abbreviations lie end to end, each closed by a zero byte, and `index` is a byte position,
// not an ordinal: in "LMT\0CET\0", index 4 gives "CET". An index past the end gives an empty
// string, and a missing terminator ends the text at the end of the array.
std::string abbreviationAt(const ZoneInfo& zone, unsigned index) {
    if (index >= zone.abbreviations.size()) return {};
    const char* start = zone.abbreviations.data() + index;
    const char* end = zone.abbreviations.data() + zone.abbreviations.size();
    return std::string(start, std::find(start, end, '\0'));
}

// The fixed entry that stands for "utc" and "gmt".
const ZoneAbbreviationEntry kUtcEntry = {"utc", 0, 0.0f, "UTC"};

}  // namespace

// Letters fold to lower case, so '_' (0x5F) sorts before them; the zone index must be sorted by
// this same order or the binary search misses names. Bytes compare as unsigned, and a prefix sorts
// before the longer text.
int compareIgnoringAsciiCase(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char ca = static_cast<unsigned char>(asciiLower(a[i]));
        unsigned char cb = static_cast<unsigned char>(asciiLower(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

const ZoneDatabase& builtinZoneDatabase() {
    static const ZoneDatabase database{zonedata::kVersion, zonedata::kIndexCount, zonedata::kIndex, zonedata::kData,
                                       zonedata::kDataSize};
    return database;
}

// Writes `recordOut` only on success; passing null just tests whether the name exists.
bool findZoneRecord(std::string_view name, const ZoneDatabase& database, const unsigned char** recordOut) {
    int64_t low = 0;
    // Signed 64-bit bounds let an empty database give high = -1, so the loop is skipped.
    int64_t high = static_cast<int64_t>(database.count) - 1;
    while (low <= high) {
        int64_t mid = (low + high) / 2;
        int cmp = compareIgnoringAsciiCase(name, database.index[mid].name);
        if (cmp < 0) {
            high = mid - 1;
        } else if (cmp > 0) {
            low = mid + 1;
        } else {
            if (database.index[mid].offset >= database.dataSize) return false;
            if (recordOut) *recordOut = database.data + database.index[mid].offset;
            return true;
        }
    }
    return false;
}

std::shared_ptr<ZoneInfo> newZoneInfo(std::string_view name) {
    auto zone = std::make_shared<ZoneInfo>();
    zone->name = std::string(name);
    return zone;
}

std::shared_ptr<ZoneInfo> copyZoneInfo(const ZoneInfo& zone) {
    return std::make_shared<ZoneInfo>(zone);
}

// Returns nullptr only when the name is not found. A record cut short still yields a zone holding
// what was read before the cut, named as the caller spelled it.
std::shared_ptr<ZoneInfo> readZoneInfo(std::string_view name, const ZoneDatabase& database) {
    const unsigned char* record = nullptr;
    if (!findZoneRecord(name, database, &record)) return nullptr;
    auto zone = newZoneInfo(name);
    RecordReader in(record, database.data + database.dataSize);

    // Decoding stops at the first field that would run past the data; what
    // was not read stays empty.
    uint8_t flag = 0;
    if (!in.skip(4) || !in.u8(flag)) return zone;
    zone->flag = flag == 1 ? 1 : 0;
    if (!in.has(2)) return zone;
    zone->countryCode[0] = static_cast<char>(in.at()[0]);
    zone->countryCode[1] = static_cast<char>(in.at()[1]);
    // The two country bytes were only peeked at through at(), so they are skipped here together
    // with 13 bytes that are not used.
    if (!in.skip(2 + 13)) return zone;
    uint32_t counts[6] = {};
    for (uint32_t& c : counts)
        if (!in.u32(c)) return zone;
    // A record is far smaller than these limits; larger counts mean damage.
    for (uint32_t c : counts)
        if (c > database.dataSize) return zone;
    // Set before the arrays are read, so after an early stop these counts can exceed the vector
    // sizes. Loop over the vectors' own sizes, as zoneOffsetAt does.
    zone->utIndicatorCount = counts[0];
    zone->standardCount = counts[1];
    zone->leapCount = counts[2];
    zone->transitionCount = counts[3];
    zone->typeCount = counts[4];
    zone->abbreviationByteCount = counts[5];

    // All the times come first, then all the type bytes; entry i of one array belongs to entry i
    // of the other.
    for (uint32_t i = 0; i < zone->transitionCount; ++i) {
        int32_t t = 0;
        if (!in.i32(t)) return zone;
        zone->transitionTimes.push_back(t);
    }
    for (uint32_t i = 0; i < zone->transitionCount; ++i) {
        uint8_t type = 0;
        if (!in.u8(type)) return zone;
        zone->transitionTypes.push_back(type);
    }
    for (uint32_t i = 0; i < zone->typeCount; ++i) {
        ZoneType type;
        uint8_t daylight = 0, abbreviation = 0;
        if (!in.i32(type.offset) || !in.u8(daylight) || !in.u8(abbreviation)) return zone;
        type.isDaylight = daylight;
        type.abbreviationIndex = abbreviation;
        zone->types.push_back(type);
    }
    if (!in.has(zone->abbreviationByteCount)) return zone;
    zone->abbreviations.assign(in.at(), in.at() + zone->abbreviationByteCount);
    in.skip(zone->abbreviationByteCount);
    for (uint32_t i = 0; i < zone->leapCount; ++i) {
        LeapSecond leap;
        if (!in.i32(leap.time) || !in.i32(leap.correction)) return zone;
        zone->leapSeconds.push_back(leap);
    }
    for (uint32_t i = 0; i < zone->standardCount; ++i) {
        uint8_t value = 0;
        if (!in.u8(value)) return zone;
        // Surplus indicator bytes are still consumed, which keeps the reader aligned for the
        // fields that follow.
        if (i < zone->types.size()) zone->types[i].isStandard = value;
    }
    for (uint32_t i = 0; i < zone->utIndicatorCount; ++i) {
        uint8_t value = 0;
        if (!in.u8(value)) return zone;
        if (i < zone->types.size()) zone->types[i].isUt = value;
    }
    uint32_t latitude = 0, longitude = 0, commentLength = 0;
    if (!in.u32(latitude) || !in.u32(longitude)) return zone;
    // Stored unsigned, in steps of 1/100000 degree and shifted to avoid negatives: 14250000
    // becomes 142.5 - 90 = 52.5.
    zone->latitude = latitude / 100000.0 - 90;
    zone->longitude = longitude / 100000.0 - 180;
    if (!in.u32(commentLength) || !in.has(commentLength)) return zone;
    zone->comment.assign(reinterpret_cast<const char*>(in.at()), commentLength);
    return zone;
}

ZoneOffset zoneOffsetAt(const ZoneInfo& zone, int64_t seconds) {
    const ZoneType* type = nullptr;
    int64_t transitionTime = 0;
    const auto& times = zone.transitionTimes;
    // Takes the shorter length, since a record cut short may have times without matching types.
    size_t transitions = std::min(times.size(), zone.transitionTypes.size());
    if (transitions == 0) {
        if (zone.types.size() == 1) type = &zone.types[0];
    } else if (seconds < times[0]) {
        // Before the first transition the first non-daylight type applies, or the first type if
        // all are daylight; transitionTime stays 0.
        for (const ZoneType& t : zone.types) {
            if (!t.isDaylight) {
                type = &t;
                break;
            }
        }
        if (!type && !zone.types.empty()) type = &zone.types[0];
    } else {
        // The last transition at or before the instant.
        auto it = std::upper_bound(times.begin(), times.begin() + transitions, seconds);
        // `seconds` is at least times[0] here, so upper_bound is past the beginning and the
        // subtraction cannot wrap. With times {100, 200}, 199 gives i = 0 and 200 gives i = 1.
        size_t i = static_cast<size_t>(it - times.begin()) - 1;
        transitionTime = times[i];
        uint8_t index = zone.transitionTypes[i];
        if (index < zone.types.size()) type = &zone.types[index];
    }

    ZoneOffset result;
    if (type) {
        result.offset = type->offset;
        result.isDaylight = type->isDaylight;
        result.transitionTime = transitionTime;
        result.abbreviation = abbreviationAt(zone, type->abbreviationIndex);
    } else {
        // Reached when no type could be chosen, for instance no transitions and several types;
        // offset, daylight flag and transition time keep their zero defaults.
        result.abbreviation = zone.abbreviations.empty() ? std::string("GMT") : abbreviationAt(zone, 0);
    }
    return result;
}

const ZoneAbbreviationEntry* zoneAbbreviationTable(unsigned* countOut) {
    if (countOut) *countOut = zonedata::kAbbreviationCount;
    return zonedata::kAbbreviations;
}

namespace {

// Indexes over the abbreviation table, built once: the first row of each
// abbreviation and the first row naming each zone, keyed in lower case.
struct AbbreviationIndex {
    // The number in each pair is a row of zonedata::kAbbreviations.
    std::vector<std::pair<std::string, unsigned>> byAbbreviation;
    std::vector<std::pair<std::string, unsigned>> byZoneName;

    AbbreviationIndex() {
        for (unsigned i = 0; i < zonedata::kAbbreviationCount; ++i) {
            const ZoneAbbreviationEntry& row = zonedata::kAbbreviations[i];
            byAbbreviation.emplace_back(lowered(row.abbreviation), i);
            if (const char* zone = row.zoneName()) byZoneName.emplace_back(lowered(zone), i);
        }
        keepFirstRows(byAbbreviation);
        keepFirstRows(byZoneName);
    }

    static std::string lowered(std::string_view text) {
        std::string out(text);
        for (char& c : out) c = asciiLower(c);
        return out;
    }

    // Sorted by key, and for equal keys only the earliest row is kept.
    static void keepFirstRows(std::vector<std::pair<std::string, unsigned>>& rows) {
        // The sort must be stable: std::unique keeps the first of each equal run, which is the
        // earliest row only if table order survived. Rows (est,7), (cst,3), (est,9) become
        // (cst,3), (est,7).
        std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        rows.erase(std::unique(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first == b.first; }),
                   rows.end());
    }

    static const ZoneAbbreviationEntry* find(const std::vector<std::pair<std::string, unsigned>>& rows,
                                             const std::string& key) {
        auto it = std::lower_bound(rows.begin(), rows.end(), key, [](const auto& row, const std::string& k) { return row.first < k; });
        if (it == rows.end() || it->first != key) return nullptr;
        return &zonedata::kAbbreviations[it->second];
    }
};

const AbbreviationIndex& abbreviationIndex() {
    // Built on the first call, with initialization guarded by the language across threads. The
    // object is never destroyed, so it stays usable during program exit.
    static const AbbreviationIndex* index = new AbbreviationIndex();
    return *index;
}

}  // namespace

const ZoneAbbreviationEntry* lookupZoneAbbreviation(std::string_view word) {
    // These two words are answered before the table is consulted, so no table row can override
    // them.
    if (compareIgnoringAsciiCase(word, "utc") == 0 || compareIgnoringAsciiCase(word, "gmt") == 0) return &kUtcEntry;
    const AbbreviationIndex& index = abbreviationIndex();
    std::string key = AbbreviationIndex::lowered(word);
    // Abbreviations win over zone names when a word matches both. The returned pointer refers to
    // static storage and must not be freed.
    if (const ZoneAbbreviationEntry* row = AbbreviationIndex::find(index.byAbbreviation, key)) return row;
    return AbbreviationIndex::find(index.byZoneName, key);
}
