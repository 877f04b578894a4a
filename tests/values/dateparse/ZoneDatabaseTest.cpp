/*
 * Checks the built-in zone data in layers: the sorted name index, the lookup and reading of a
 * zone's record, the offset in force at an instant, and the table of abbreviations with its own
 * lookup. The expected values are fixed in the tests, so a regenerated database can call for new
 * ones. The tests pass nothing to one another and can run in any order. The last one changes the
 * process locale and sets it to "C" when done.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "values/dateparse/ZoneDatabase.hpp"

namespace {

// Scans from the front, so the result is the first of several rows with the same abbreviation. The
// comparison is case-sensitive: pass the spelling the table uses, such as "cest". The pointer is
// into the table itself, which lets a test compare rows by identity; null means no row matched.
const ZoneAbbreviationEntry* firstRowNamed(const char* abbreviation) {
    unsigned count = 0;
    const ZoneAbbreviationEntry* table = zoneAbbreviationTable(&count);
    for (unsigned i = 0; i < count; ++i)
        if (std::strcmp(table[i].abbreviation, abbreviation) == 0) return &table[i];
    return nullptr;
}

TEST(ZoneDatabase, IndexIsSortedIgnoringCaseAndNamesTheGeneratedRelease) {
    const ZoneDatabase& db = builtinZoneDatabase();
    EXPECT_STREQ("2025b", db.version);
    // Stops the test on a short index, since with a count of 0 the count - 1 below would wrap
    // around.
    ASSERT_GT(db.count, 500u);
    EXPECT_STREQ("Africa/Abidjan", db.index[0].name);
    EXPECT_STREQ("Zulu", db.index[db.count - 1].name);
    // Strictly less, so two names that differ only in case fail just as a wrong order does.
    for (unsigned i = 1; i < db.count; ++i)
        EXPECT_LT(compareIgnoringAsciiCase(db.index[i - 1].name, db.index[i].name), 0) << db.index[i].name;
    for (unsigned i = 0; i < db.count; ++i) EXPECT_LT(db.index[i].offset, db.dataSize);
}

TEST(ZoneDatabase, FindsNamesRegardlessOfCase) {
    const ZoneDatabase& db = builtinZoneDatabase();
    for (const char* name : {"utc", "UTC", "europe/berlin", "ZULU", "America/New_York", "america/argentina/buenos_aires"}) {
        const unsigned char* record = nullptr;
        EXPECT_TRUE(findZoneRecord(name, db, &record)) << name;
        EXPECT_NE(nullptr, record) << name;
    }
    // A match must cover the whole name: a trailing space, a bare prefix and an empty string all
    // miss. Passing null for the record asks only whether the name exists.
    for (const char* name : {"Europe/Nowhere", "", "Europe/Berlin ", "Europe"}) EXPECT_FALSE(findZoneRecord(name, db, nullptr)) << name;
    EXPECT_EQ(nullptr, readZoneInfo("Europe/Nowhere", db));
}

TEST(ZoneDatabase, UtcRecordIsTheSmallestRecord) {
    auto utc = readZoneInfo("utc", builtinZoneDatabase());
    ASSERT_TRUE(utc);
    EXPECT_EQ("utc", utc->name);  // named as asked
    EXPECT_EQ(1u, utc->flag);
    EXPECT_STREQ("??", utc->countryCode);
    EXPECT_EQ(0u, utc->transitionCount);
    EXPECT_EQ(0u, utc->leapCount);
    ASSERT_EQ(1u, utc->typeCount);
    EXPECT_EQ(0, utc->types[0].offset);
    EXPECT_EQ(0u, utc->types[0].isDaylight);
    EXPECT_EQ(0u, utc->types[0].isStandard);
    EXPECT_EQ(0u, utc->types[0].isUt);
    // The length 4 takes in the terminating zero byte, because the abbreviations are kept as raw
    // bytes with their terminators.
    EXPECT_EQ(std::string("UTC", 4), std::string(utc->abbreviations.begin(), utc->abbreviations.end()));
    EXPECT_EQ(1u, utc->standardCount);
    EXPECT_EQ(1u, utc->utIndicatorCount);
    EXPECT_DOUBLE_EQ(0, utc->latitude);
    EXPECT_DOUBLE_EQ(0, utc->longitude);
    EXPECT_EQ("", utc->comment);
    // Adds up the record's size from its counts: 44 + 0 + 6 for one type + 4 abbreviation bytes +
    // 0 + 1 + 1 + 12 + 0 = 68.
    size_t size = 44 + 5 * utc->transitionCount + 6 * utc->typeCount + utc->abbreviationByteCount + 8 * utc->leapCount +
                  utc->standardCount + utc->utIndicatorCount + 12 + utc->comment.size();
    EXPECT_EQ(68u, size);

    // The first and last instants lie outside the signed 32-bit range. With no transitions, the
    // single type has to answer for all of them.
    for (int64_t t : {int64_t{-5000000000}, int64_t{-1}, int64_t{0}, int64_t{1214870400}, int64_t{4102444800}}) {
        ZoneOffset o = zoneOffsetAt(*utc, t);
        EXPECT_EQ(0, o.offset);
        EXPECT_EQ(0u, o.isDaylight);
        EXPECT_EQ("UTC", o.abbreviation);
    }
}

TEST(ZoneDatabase, RecordsCarryPlaceAndRules) {
    auto berlin = readZoneInfo("Europe/Berlin", builtinZoneDatabase());
    ASSERT_TRUE(berlin);
    EXPECT_STREQ("DE", berlin->countryCode);
    EXPECT_NEAR(52.5, berlin->latitude, 0.1);
    EXPECT_NEAR(13.37, berlin->longitude, 0.1);
    EXPECT_GT(berlin->transitionCount, 100u);
    EXPECT_EQ(berlin->transitionCount, berlin->transitionTimes.size());
    EXPECT_EQ(berlin->typeCount, berlin->types.size());
    // The copy must be a separate object with equal contents.
    auto copy = copyZoneInfo(*berlin);
    EXPECT_NE(copy.get(), berlin.get());
    EXPECT_EQ(berlin->transitionTimes, copy->transitionTimes);
    EXPECT_EQ(berlin->comment, copy->comment);
    auto fresh = newZoneInfo("Nowhere");
    EXPECT_EQ("Nowhere", fresh->name);
    EXPECT_TRUE(fresh->types.empty());
    // A new zone has no types to choose from, so the offset lookup has to fall back to "GMT".
    EXPECT_EQ("GMT", zoneOffsetAt(*fresh, 0).abbreviation);
}

// One expectation: at the instant `at`, in seconds since 1970 UTC, the zone is `offset` seconds
// east of UTC, so -18000 is five hours behind.
struct OffsetCase {
    const char* zone;
    int64_t at;
    int32_t offset;
    unsigned daylight;
    const char* abbreviation;
};

TEST(ZoneDatabase, OffsetAtAnInstant) {
    // The neighbours 1205045999 and 1205046000 pin the boundary: the second of the transition
    // already has the new offset. Sydney's rows have daylight time in January and standard time in
    // July, the reverse of the northern zones.
    const OffsetCase cases[] = {
        {"America/New_York", 1199145600, -18000, 0, "EST"},  // 2008-01-01
        {"America/New_York", 1214870400, -14400, 1, "EDT"},  // 2008-07-01
        {"America/New_York", 1205045999, -18000, 0, "EST"},  // 2008-03-09 06:59:59 UTC, a second before the change
        {"America/New_York", 1205046000, -14400, 1, "EDT"},  // 2008-03-09 07:00 UTC
        {"America/New_York", 2130134400, -14400, 1, "EDT"},  // 2037-07-01, from the expanded rule
        {"America/New_York", -2147483648LL - 10, -18000, 0, "EST"},  // before the first transition
        {"Europe/Berlin", 1214870400, 7200, 1, "CEST"},
        {"Europe/Berlin", 1199145600, 3600, 0, "CET"},
        {"Australia/Sydney", 2114380800, 39600, 1, "AEDT"},  // 2037-01-01
        {"Australia/Sydney", 2130134400, 36000, 0, "AEST"},
        {"Asia/Kolkata", 1214870400, 19800, 0, "IST"},
        {"US/Eastern", 1214870400, -14400, 1, "EDT"},  // a link reads its target's record
    };
    for (const OffsetCase& c : cases) {
        auto zone = readZoneInfo(c.zone, builtinZoneDatabase());
        ASSERT_TRUE(zone) << c.zone;
        ZoneOffset o = zoneOffsetAt(*zone, c.at);
        EXPECT_EQ(c.offset, o.offset) << c.zone << " " << c.at;
        EXPECT_EQ(c.daylight, o.isDaylight) << c.zone << " " << c.at;
        EXPECT_EQ(c.abbreviation, o.abbreviation) << c.zone << " " << c.at;
    }
    auto ny = readZoneInfo("America/New_York", builtinZoneDatabase());
    // The reported transition time is the start of the period in force, one second before the
    // instant asked for, and not the instant itself.
    EXPECT_EQ(1205046000, zoneOffsetAt(*ny, 1205046001).transitionTime);
}

TEST(ZoneDatabase, AbbreviationTableHoldsItsTellingRows) {
    struct Row {
        const char* abbreviation;
        int daylight;
        float offset;
        const char* zone;
    };
    const Row rows[] = {
        {"est", 0, -18000, "America/New_York"}, {"edt", 1, -14400, "America/New_York"},
        {"cet", 0, 3600, "Europe/Berlin"},      {"cest", 1, 7200, "Europe/Berlin"},
        {"pst", 0, -28800, "America/Los_Angeles"}, {"utc", 0, 0, "Etc/Universal"},
    };
    for (const Row& r : rows) {
        const ZoneAbbreviationEntry* e = firstRowNamed(r.abbreviation);
        ASSERT_NE(nullptr, e) << r.abbreviation;
        EXPECT_EQ(r.daylight, e->daylight) << r.abbreviation;
        // Exact comparison works here because a float holds whole seconds of this size without
        // rounding.
        EXPECT_EQ(r.offset, e->offset) << r.abbreviation;
        EXPECT_STREQ(r.zone, e->zoneName()) << r.abbreviation;
    }
    // The table closes with the military letters, which name no zone.
    unsigned count = 0;
    const ZoneAbbreviationEntry* table = zoneAbbreviationTable(&count);
    // Keeps the pointer to the last 25 rows inside the table.
    ASSERT_GT(count, 25u);
    const ZoneAbbreviationEntry* military = table + count - 25;
    // There is no j, which leaves 25 letters.
    const char* letters = "abcdefghiklmnopqrstuvwxyz";
    for (int i = 0; i < 25; ++i) {
        EXPECT_EQ(std::string(1, letters[i]), military[i].abbreviation);
        EXPECT_EQ(nullptr, military[i].zoneName());
        // a to m run from +1 to +12 hours, n to y from -1 to -12, and z is 0. For example m, at i
        // = 11, gives 43200, n, at 12, gives -3600, and y, at 23, gives -43200.
        float expected = i < 12 ? 3600.0f * (i + 1) : (i < 24 ? -3600.0f * (i - 11) : 0.0f);
        EXPECT_EQ(expected, military[i].offset) << letters[i];
    }
    // Rows are grouped by abbreviation.
    std::vector<std::string> seen;
    // `seen` gets one entry for each run of equal abbreviations. A row that continues the current
    // run is skipped; one that returns after another abbreviation came between, as in est, edt,
    // est, matches an older entry and fails.
    for (unsigned i = 0; i < count; ++i) {
        if (!seen.empty() && seen.back() == table[i].abbreviation) continue;
        for (const std::string& s : seen) EXPECT_NE(s, table[i].abbreviation);
        seen.push_back(table[i].abbreviation);
    }
    // Every zone named in the table is in the database.
    for (unsigned i = 0; i < count; ++i) {
        if (const char* zone = table[i].zoneName()) {
            EXPECT_TRUE(findZoneRecord(zone, builtinZoneDatabase(), nullptr)) << zone;
        }
    }
}

TEST(ZoneDatabase, LooksUpZoneWords) {
    const ZoneAbbreviationEntry* e = lookupZoneAbbreviation("CEST");
    ASSERT_NE(nullptr, e);
    // Compares pointers: the lookup must return the table's own first row, whatever the case of
    // the word.
    EXPECT_EQ(firstRowNamed("cest"), e);
    EXPECT_EQ(7200.0f, e->offset);
    EXPECT_EQ(1, e->daylight);

    // These words must answer with the zone "UTC", while the first "utc" row of the table names
    // "Etc/Universal", so a plain table scan would not pass.
    for (const char* fixed : {"utc", "UTC", "gmt", "Gmt"}) {
        e = lookupZoneAbbreviation(fixed);
        ASSERT_NE(nullptr, e);
        EXPECT_STREQ("UTC", e->zoneName());
        EXPECT_EQ(0.0f, e->offset);
    }

    // A zone name gives the first row that names the zone.
    e = lookupZoneAbbreviation("europe/berlin");
    ASSERT_NE(nullptr, e);
    EXPECT_STREQ("Europe/Berlin", e->zoneName());
    unsigned count = 0;
    const ZoneAbbreviationEntry* table = zoneAbbreviationTable(&count);
    // The walk ends only on reaching `e`, so it relies on the lookup having returned a row of this
    // table.
    for (const ZoneAbbreviationEntry* row = table; row != e; ++row)
        EXPECT_FALSE(row->zoneName() && compareIgnoringAsciiCase(row->zoneName(), "Europe/Berlin") == 0);

    // Zones whose abbreviations are numbers are still found by name.
    e = lookupZoneAbbreviation("Asia/Dubai");
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(14400.0f, e->offset);

    e = lookupZoneAbbreviation("z");
    ASSERT_NE(nullptr, e);
    EXPECT_EQ(0.0f, e->offset);
    EXPECT_EQ(nullptr, lookupZoneAbbreviation("Europe/Nowhere"));
    EXPECT_EQ(nullptr, lookupZoneAbbreviation("nonsense"));
    EXPECT_EQ(nullptr, lookupZoneAbbreviation(""));
}

// Look-ups never touch the process locale, so other threads keep theirs.
TEST(ZoneDatabase, LookUpLeavesTheLocaleAlone) {
    const char* before = std::setlocale(LC_CTYPE, "C.utf8");
    if (!before) GTEST_SKIP() << "no C.utf8 locale";
    // Copied because later setlocale calls may overwrite the string it returned.
    std::string name = before;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            // Upper-case input makes the lookup fold case, the step where a locale might be
            // involved.
            for (int i = 0; i < 2000; ++i) {
                EXPECT_TRUE(findZoneRecord("EUROPE/BERLIN", builtinZoneDatabase(), nullptr));
                EXPECT_NE(nullptr, lookupZoneAbbreviation("cest"));
            }
        });
    // A null locale argument only queries. Polling while the threads work can catch a change that
    // is made and then undone, which the check after the joins would miss.
    for (int i = 0; i < 2000; ++i) EXPECT_EQ(name, std::setlocale(LC_CTYPE, nullptr));
    for (auto& t : threads) t.join();
    EXPECT_EQ(name, std::setlocale(LC_CTYPE, nullptr));
    // "C" is the locale a program starts with, so tests that run later see the usual state.
    std::setlocale(LC_CTYPE, "C");
}

}  // namespace
