// Every text of the grammar's tables, with the fields, relative parts, zone
// and messages it gives. A case names only the fields it is about; "-" is the
// unset marker. Messages are listed in full: E: for an error, W: for a
// warning, with the position after an "@" where it matters.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "values/dateparse/DateTextParser.hpp"

namespace {

// One row of a table: the text to parse, its expected fields as blank-separated key=value pairs,
// and its expected messages joined by "|".
struct Case {
    const char* text;
    // Keys are those of fieldValue(), plus "abbr" and "f", which check() compares itself because
    // one is a string and the other a double. An empty string checks no field.
    const char* fields;
    // Unlike an empty `fields`, an empty string here is a demand: the parse must give no error and
    // no warning.
    const char* messages;
};

// Looks up a field by its short key and widens it to int64_t, so that check() can compare signed
// and unsigned fields alike. An unknown key clears *known and returns 0; the flag is needed
// because 0 is also a valid field value. A new key in the tables needs a line here first.
int64_t fieldValue(const ParsedTime& t, const std::string& key, bool* known) {
    *known = true;
    const RelativeTime& r = t.relative;
    if (key == "y") return t.year;
    if (key == "m") return t.month;
    if (key == "d") return t.day;
    if (key == "h") return t.hour;
    if (key == "i") return t.minute;
    if (key == "s") return t.second;
    // Minutes west of UTC, so the sign is the reverse of the written one: "+0200" gives -120 and
    // "EST" gives 300. The daylight hour is kept apart in `dst`: CEST is z=-60 with dst=1, not
    // -120.
    if (key == "z") return t.zoneOffset;
    if (key == "zt") return t.zoneType;
    if (key == "dst") return t.isDaylight;
    if (key == "local") return t.isLocalTime;
    if (key == "time") return t.haveTime;
    if (key == "date") return t.haveDate;
    if (key == "zone") return t.haveZone;
    if (key == "rel") return t.haveRelative;
    if (key == "rel.y") return r.years;
    if (key == "rel.m") return r.months;
    if (key == "rel.d") return r.days;
    if (key == "rel.h") return r.hours;
    if (key == "rel.i") return r.minutes;
    if (key == "rel.s") return r.seconds;
    // Monday is 1 and Saturday 6. "ago" negates the number, and "sunday ago" gives -7, since a 0
    // could not carry the sign.
    if (key == "wd") return r.weekday;
    // The tables expect 1 for a bare day name or "this", 0 for "next", "last" and "third", and 2
    // for a phrase with "week" such as "next week".
    if (key == "wdb") return r.weekdayBehaviour;
    if (key == "hwd") return r.haveWeekdayRelative;
    if (key == "fl") return r.firstLastDayOf;
    if (key == "sp") return r.special.type;
    if (key == "spa") return r.special.amount;
    if (key == "hsp") return r.haveSpecialRelative;
    *known = false;
    return 0;
}

// Flattens the messages into the notation of the tables, with a position after every message, so
// "CEST CET" becomes "W:Double timezone specification@5". No messages give an empty string.
std::string describeMessages(const ParseMessages& m) {
    std::string out;
    auto add = [&](const char* kind, const ParseMessage& msg) {
        if (!out.empty()) out += "|";
        out += kind + msg.message + "@" + std::to_string(msg.position);
    };
    // Errors and warnings interleave in the order the cases list them only
    // within their kind; the cases list errors first.
    for (const ParseMessage& msg : m.errors) add("E:", msg);
    // Warnings follow the errors even when they sit earlier in the text: "CEST CET UTC" lists the
    // error at 9 before the warning at 5, and its case has to be written that way round.
    for (const ParseMessage& msg : m.warnings) add("W:", msg);
    return out;
}

// Expected messages may leave out positions: compare only what is given.
bool messagesMatch(const std::string& expected, const std::string& actual) {
    // Both strings are cut at "|" and compared pairwise, so the order within a kind counts as well
    // as the wording.
    std::vector<std::string> e, a;
    auto split = [](const std::string& s, std::vector<std::string>& out) {
        std::stringstream in(s);
        std::string part;
        // Empty parts are dropped, so an empty expectation becomes a list of no messages rather
        // than one blank message.
        while (std::getline(in, part, '|'))
            if (!part.empty()) out.push_back(part);
    };
    split(expected, e);
    split(actual, a);
    // This makes the expected list complete: a message the case does not name fails it, and the
    // loop below can index both lists with one counter.
    if (e.size() != a.size()) return false;
    for (size_t i = 0; i < e.size(); ++i) {
        // An "@" in the expectation asks for the exact position. Without one, the actual message
        // is cut at its last "@" before comparing, so "W:The parsed time was invalid" matches at
        // any position.
        if (e[i].find('@') != std::string::npos) {
            if (e[i] != a[i]) return false;
        } else if (a[i].substr(0, a[i].rfind('@')) != e[i]) {
            return false;
        }
    }
    return true;
}

// Parses one text and compares the named fields first, then the messages. The ASSERT macros return
// from this function only, so a malformed case skips its remaining checks while the caller's loop
// goes on to the next row.
void check(const Case& c) {
    // The rows share these assertions, so without the trace a failure would not tell which text
    // caused it.
    SCOPED_TRACE(std::string("text '") + c.text + "'");
    ParseMessages messages;
    // The length comes from strlen, so a table text ends at its first zero byte. Texts holding one
    // are tested with explicit lengths further down.
    ParsedTime t = parseDateText(c.text, static_cast<int64_t>(std::strlen(c.text)), &messages);
    std::stringstream in(c.fields);
    std::string item;
    while (in >> item) {
        size_t eq = item.find('=');
        // Guards the substr calls below: with npos, eq + 1 would wrap to 0 and the whole item
        // would be taken as the value.
        ASSERT_NE(std::string::npos, eq) << item;
        std::string key = item.substr(0, eq);
        std::string value = item.substr(eq + 1);
        // The abbreviation is optional, so an absent one is compared as "(none)" and simply fails
        // against a real name.
        if (key == "abbr") {
            EXPECT_EQ(value, t.zoneAbbreviation.value_or("(none)")) << key;
            continue;
        }
        if (key == "f") {
            // The fraction has an unset marker of its own, kUnsetFraction, because it is a double.
            // The comparison allows the few units of rounding that EXPECT_DOUBLE_EQ permits.
            EXPECT_DOUBLE_EQ(value == "-" ? kUnsetFraction : std::strtod(value.c_str(), nullptr), t.fraction) << key;
            continue;
        }
        bool known = false;
        int64_t actual = fieldValue(t, key, &known);
        // A misspelt key stops the case here; otherwise it would be compared as 0 and could pass
        // unnoticed.
        ASSERT_TRUE(known) << key;
        // "-" stands for kUnsetField, which differs from 0: "June 30" leaves the year unset, while
        // "0000-00-00" sets it to 0.
        int64_t expected = value == "-" ? kUnsetField : std::strtoll(value.c_str(), nullptr, 10);
        EXPECT_EQ(expected, actual) << key;
    }
    // The counts are stored beside the lists, so both must agree for every text, whatever the case
    // expects.
    EXPECT_EQ(messages.errors.size(), messages.errorCount);
    EXPECT_EQ(messages.warnings.size(), messages.warningCount);
    std::string actual = describeMessages(messages);
    EXPECT_TRUE(messagesMatch(c.messages, actual)) << "expected " << c.messages << "\n  actual " << actual;
}

// Has no "@", so it matches the warning wherever the parser places it.
const char* const kDateInvalid = "W:The parsed date was invalid";

// Checks the fields as parsed, before they are normalised: "2008.197" keeps day 197 of month 1 and
// only draws a warning.
TEST(DateTextGrammar, DateForms) {
    // Short years are windowed, so 8 becomes 2008 and 78 becomes 1978, but the full form
    // "0008-06-30" keeps year 8. ISO weeks become January 1 plus rel.d: Monday of week 27 of 2008
    // is June 30, the 182nd day, hence 181. Week 1 of 2009 starts on December 29, hence -3. "1978"
    // cannot be 19:78, so it sets the year, whereas "2008" reads as 20:08 in the next test.
    const Case cases[] = {
        // ISO date, optional sign: no two-digit-year rule.
        {"2008-06-30", "y=2008 m=6 d=30 date=1 time=0 h=- rel=0", ""},
        {"2008/06/30", "y=2008 m=6 d=30", ""},
        {"2008/6/3", "y=2008 m=6 d=3", ""},
        {"0000-00-00", "y=0 m=0 d=0 date=1", kDateInvalid},
        {"0008-06-30", "y=8 m=6 d=30", ""},
        {"-2008-06-30", "y=-2008 m=6 d=30", ""},
        // Year-month-day with a short year.
        {"2008-6-30", "y=2008 m=6 d=30", ""},
        {"8-6-30", "y=2008 m=6 d=30", ""},
        {"78-6-30", "y=1978 m=6 d=30", ""},
        {"078-6-30", "y=1978 m=6 d=30", ""},
        {"20080630", "y=2008 m=6 d=30 date=1", ""},
        // Year and day of the year: January with the day counted on.
        {"2008.197", "y=2008 m=1 d=197", kDateInvalid},
        {"2008-06", "y=2008 m=6 d=1", ""},
        {"2008 June", "y=2008 m=6 d=1", ""},
        {"2008-June", "y=2008 m=6 d=1", ""},
        {"June 2008", "y=2008 m=6 d=1", ""},
        {"June 30", "y=- m=6 d=30 date=1", ""},
        {"June 30th", "y=- m=6 d=30", ""},
        {"Jun 30 2008", "y=2008 m=6 d=30", ""},
        {"June 30, 2008", "y=2008 m=6 d=30", ""},
        {"Jun-30-2008", "y=2008 m=6 d=30", ""},
        {"May-09-78", "y=1978 m=5 d=9", ""},
        {"2008-Jun-30", "y=2008 m=6 d=30", ""},
        {"78-Dec-22", "y=1978 m=12 d=22", ""},
        {"30 June 2008", "y=2008 m=6 d=30", ""},
        {"30-Jun-2008", "y=2008 m=6 d=30", ""},
        {"30 June 08", "y=2008 m=6 d=30", ""},
        {"30 June", "y=- m=6 d=30", ""},
        {"30th June", "y=- m=6 d=30", ""},
        {"30-VI-2008", "y=2008 m=6 d=30", ""},
        {"30.06.2008", "y=2008 m=6 d=30", ""},
        {"30-06-2008", "y=2008 m=6 d=30", ""},
        {"30.6.2008", "y=2008 m=6 d=30", ""},
        {"30.06.08", "y=2008 m=6 d=30", ""},
        {"22.12.78", "y=1978 m=12 d=22", ""},
        {"6/30", "y=- m=6 d=30", ""},
        {"6/30/2008", "y=2008 m=6 d=30", ""},
        {"06/30/08", "y=2008 m=6 d=30", ""},
        {"June", "y=- m=6 d=- date=1", kDateInvalid},
        {"dec", "m=12", kDateInvalid},
        {"JUNE 30", "m=6 d=30", ""},
        // ISO weeks: January 1 plus the day number.
        {"2008W27", "y=2008 m=1 d=1 rel.d=181 rel=1 date=1", ""},
        {"2008W273", "y=2008 m=1 d=1 rel.d=183", ""},
        {"2008-W27-3", "y=2008 m=1 d=1 rel.d=183", ""},
        {"2009w01", "y=2009 m=1 d=1 rel.d=-3", ""},
        // A four-digit number that cannot be a time is a year, and no date.
        {"1978", "y=1978 date=0 time=0 m=- d=-", ""},
        {"Sat, 30 Jun 2008", "wd=6 wdb=1 hwd=1 y=2008 m=6 d=30", ""},
    };
    for (const Case& c : cases) check(c);
}

// A second time is reported and dropped, so the first one stays: "17:30 18:00" keeps 17:30. The
// day words follow another rule, as "noon today" ends at hour 0 with no error.
TEST(DateTextGrammar, TimeForms) {
    // "noon" counts as a time (time=1), but "midnight" and "today" only zero the clock (time=0).
    // After "17:30", "2008" is taken as the year yet raises the count to 2, so a further "2009" is
    // the one reported. "tomorrow" sets the day offset instead of adding to it, so saying it twice
    // still gives 1. "back of" is a quarter past the hour and "front of" a quarter to it, which
    // takes "front of 12am" to hour -1.
    const Case cases[] = {
        {"17:30", "h=17 i=30 s=0 f=0 time=1 date=0 y=-", ""},
        {"17.30", "h=17 i=30 s=0", ""},
        {"17:30:45", "h=17 i=30 s=45", ""},
        {"17:30:00.5", "h=17 i=30 s=0 f=0.5", ""},
        {"T17:30:00", "h=17 i=30 s=0", ""},
        {"24:00", "h=24 i=0 time=1", "W:The parsed time was invalid"},
        {"5pm", "h=17 i=0 s=0", ""},
        {"5 pm", "h=17", ""},
        {"5:30pm", "h=17 i=30", ""},
        {"12am", "h=0", ""},
        {"12pm", "h=12", ""},
        {"5a.m.", "h=5", ""},
        {"5:30:12 pm", "h=17 i=30 s=12", ""},
        {"5:30:00.5pm", "h=17 i=30 s=0 f=0.5", ""},
        {"173000", "h=17 i=30 s=0 time=1", ""},
        {"t173000", "h=17 i=30 s=0", ""},
        {"200806", "h=20 i=8 s=6", ""},
        {"2008", "h=20 i=8 s=0 y=- time=1 date=0", ""},
        {"17:30 2008", "h=17 i=30 y=2008 time=2", ""},
        {"17:30 2008 2009", "h=17 i=30 y=2008 time=2", "E:Double time specification@11"},
        {"noon", "h=12 i=0 s=0 time=1", ""},
        {"17:30 noon", "h=17 i=30", "E:Double time specification@6"},
        {"noon today", "h=0 time=0", ""},
        {"midnight", "h=0 i=0 s=0 time=0", ""},
        {"today", "h=0 i=0 s=0 time=0 rel=0", ""},
        {"TODAY", "h=0 time=0", ""},
        {"now", "h=- y=- time=0 rel=0", ""},
        {"tomorrow", "rel.d=1 rel=1 time=0 h=0 i=0 s=0", ""},
        {"Tomorrow", "rel.d=1", ""},
        {"yesterday", "rel.d=-1 rel=1", ""},
        {"tomorrow tomorrow", "rel.d=1", ""},
        {"back of 7pm", "h=19 i=15 s=0 time=1", ""},
        {"front of 7", "h=6 i=45", ""},
        {"BACK OF 7", "h=7 i=15", ""},
        {"front of 7pm", "h=18 i=45", ""},
        {"front of 12pm", "h=11 i=45", ""},
        {"front of 12am", "h=-1 i=45", "W:The parsed time was invalid"},  // 23:45 the day before
        {"17:30 18:00", "h=17 i=30", "E:Double time specification@6"},
        {"5pm 17:30", "h=17 i=0", "E:Double time specification@4"},
    };
    for (const Case& c : cases) check(c);
}

// Covers texts where one form gives date and time together, and texts where separate forms meet.
TEST(DateTextGrammar, DateAndTimeForms) {
    // A combined form is refused as a whole: after "17:00", the text "2008-06-30T17:30:00" is a
    // double time and its date is lost too, so the year stays unset. Where the zone is read as
    // part of a longer form, as in "Jun 30 17:30:00 CEST", it fills the offset but is not counted,
    // so zone=0; after "2008-06-30T17:30:00" the offset is counted and zone=1.
    const Case cases[] = {
        {"2008:06:30 17:30:00", "y=2008 m=6 d=30 h=17 i=30 s=0 date=1 time=1", ""},
        {"20080630T17:30:00", "y=2008 m=6 d=30 h=17 i=30 s=0", ""},
        {"2008-06-30T17:30:00", "y=2008 m=6 d=30 h=17 i=30 s=0", ""},
        {"20080630T173000", "y=2008 m=6 d=30 h=17 i=30 s=0", ""},
        {"20080630t173000.5", "y=2008 m=6 d=30 h=17 i=30 s=0 f=0.5", ""},
        {"2008-06-30T17:30:00+02:00", "y=2008 m=6 d=30 h=17 z=-120 zt=1 zone=1", ""},
        {"2008-06-30 17:30:00", "y=2008 m=6 d=30 h=17 i=30 s=0", ""},
        {"30/Jun/2008:17:30:00 +0200", "y=2008 m=6 d=30 h=17 i=30 s=0 z=-120 zt=1 zone=0", ""},
        {"Jun 30 17:30", "m=6 d=30 h=17 i=30 s=0 y=-", ""},
        {"June 30 17:30:00", "m=6 d=30 h=17 i=30 s=0", ""},
        {"Jun 30 17:30:00 CEST", "m=6 d=30 h=17 z=-60 dst=1 zt=2 abbr=CEST zone=0", ""},
        {"Jun 30 5:30pm", "m=6 d=30 h=17 i=30", ""},
        {"June 30 5:30:12 pm", "m=6 d=30 h=17 i=30 s=12", ""},
        {"17:00 Jun 30 17:30", "m=6 d=30 h=17 i=0", "E:Double time specification@6"},
        {"2008-06-30 2008-07-01", "y=2008 m=6 d=30", "E:Double date specification@11"},
        {"17:00 2008-06-30T17:30:00", "h=17 i=0 y=-", "E:Double time specification@6"},
    };
    for (const Case& c : cases) check(c);
}

// Relative parts are collected in their own fields and not yet applied to a date, so the tables
// can check them without a current moment.
TEST(DateTextGrammar, RelativeForms) {
    // Amounts add up in base units: "+1 week 2 days" is 7 + 2 = 9 days, and two minus signs
    // cancel, so "--3 min" is 3. With a day name, the ordinal counts whole weeks after the first
    // match: "third friday" is (3 - 1) * 7 = 14 and "sixth monday" 35. "weekday" after a number is
    // a special part with its own amount, but alone it reads as Monday. "ago" turns the sign of
    // what precedes it, special amounts included.
    const Case cases[] = {
        {"+1 week", "rel.d=7 rel=1", ""},
        {"-2 weeks", "rel.d=-14", ""},
        {"1 week", "rel.d=7", ""},
        {"+1 weekday", "sp=1 spa=1 hsp=1 time=0 h=0", ""},
        {"1 fortnight", "rel.d=14", ""},
        {"-1 year", "rel.y=-1", ""},
        {"+2 hours", "rel.h=2", ""},
        {"--3 min", "rel.i=3", ""},
        {"10 secs", "rel.s=10", ""},
        {"+1 week 2 days", "rel.d=9", ""},
        {"next monday", "wd=1 rel.d=0 wdb=0 hwd=1 time=0", ""},
        {"third friday", "wd=5 rel.d=14", ""},
        {"sixth monday", "wd=1 rel.d=35", ""},
        {"last monday", "wd=1 rel.d=-7 wdb=0", ""},
        {"this friday", "wd=5 rel.d=0 wdb=1", ""},
        {"next month", "rel.m=1", ""},
        {"last year", "rel.y=-1", ""},
        {"next week", "rel.d=7 wd=1 wdb=2 hwd=1", ""},
        {"NEXT WEEK", "rel.d=7 wd=1 wdb=2", ""},
        {"this week", "rel.d=0 wd=1 wdb=2", ""},
        {"last week", "rel.d=-7 wd=1 wdb=2", ""},
        {"previous week", "rel.d=-7 wd=1 wdb=2", ""},
        {"2 days ago", "rel.d=-2", ""},
        {"3 days ago", "rel.d=-3", ""},
        {"monday ago", "wd=-1", ""},
        {"sunday ago", "wd=-7", ""},
        {"2 weekdays ago", "sp=1 spa=-2", ""},
        {"monday", "wd=1 wdb=1 hwd=1 time=0 rel=1", ""},
        {"sat", "wd=6", ""},
        {"weekday", "wd=1 wdb=1", ""},
        {"first day of", "fl=1 rel=1", ""},
        {"last day of", "fl=2", ""},
        {"Last day of", "fl=2", ""},
        {"LAST DAY OF", "fl=2", ""},
        {"last day of next month", "fl=2 rel.m=1", ""},
        {"first monday of", "sp=2 hsp=1 wd=1 wdb=1 rel.d=0", ""},
        {"last friday of", "sp=3 hsp=1 wd=5 wdb=0 rel.d=-7", ""},
        {"first monday of next month", "sp=2 wd=1 rel.m=1", ""},
    };
    for (const Case& c : cases) check(c);
}

TEST(DateTextGrammar, ZoneAndTimestampForms) {
    // Given without a position, so it serves texts of different lengths; the "  xyz" case spells
    // the message out because its position matters.
    const char* notFound = "E:The timezone could not be found in the database";
    // The first zone wins, and each further one still raises `zone`: the second draws a warning,
    // the third an error. A timestamp is 1970-01-01 at offset 0 plus rel.s seconds and counts as a
    // zone itself, which is why "@0 UTC" warns. Minutes in an offset are taken as written, so
    // "+05:3" is 5 * 60 + 3 = 303 minutes, not 330. An unknown name still counts as a zone, with
    // type 0 and offset 0.
    const Case cases[] = {
        {"CEST", "z=-60 dst=1 zt=2 zone=1 local=1 abbr=CEST", ""},
        {"cest", "z=-60 abbr=CEST", ""},
        {"UTC", "z=0 dst=0 zt=2 abbr=UTC", ""},
        {"Z", "z=0 zt=2 abbr=Z", ""},
        {"EST", "z=300 dst=0 zt=2", ""},
        {"EDT", "z=300 dst=1 zt=2", ""},
        {"PST", "z=480 dst=0", ""},
        {"(CEST)", "z=-60 abbr=CEST", ""},
        {"Europe/Amsterdam", "zt=2 zone=1 abbr=EUROPE/AMSTERDAM", ""},
        {"Asia/Kolkata", "z=-330 zt=2", ""},
        {"GMT+2", "z=-120 zt=1 dst=0", ""},
        {"GMT-05:00", "z=300 zt=1", ""},
        {"+0200", "z=-120 zt=1", ""},
        {"-05:00", "z=300", ""},
        {"+5", "z=-300", ""},
        {"+2", "z=-120 zt=1", ""},
        {"+5:30", "z=-330", ""},
        {"+05:3", "z=-303", ""},
        {"+530", "z=-330", ""},
        {"nonsense", "z=0 zone=1 zt=0", notFound},
        {"II", "z=0 zone=1", notFound},
        {"eighth", "zone=1", notFound},
        {"  xyz", "zone=1", "E:The timezone could not be found in the database@0"},
        {"CEST CET", "z=-60 zone=2 abbr=CEST", "W:Double timezone specification@5"},
        {"CEST CET UTC", "z=-60 zone=3", "E:Double timezone specification@9|W:Double timezone specification@5"},
        {"17:30 CEST CET", "h=17 i=30 z=-60 abbr=CEST zone=2", "W:Double timezone specification@11"},
        {"17:30+0200", "h=17 z=-120 zt=1 zone=1", ""},
        {"@1234", "y=1970 m=1 d=1 h=0 i=0 s=0 rel.s=1234 rel=1 zt=1 z=0 dst=0 zone=1 date=0 time=0 local=1", ""},
        {"@-100", "rel.s=-100", ""},
        {"@0 UTC", "z=0 zone=2 zt=1 rel.s=0", "W:Double timezone specification@3"},
        {"UTC @5", "y=0 m=0 d=0 rel.s=0 zone=2 abbr=UTC", "W:Double timezone specification@4"},
    };
    for (const Case& c : cases) check(c);
}

TEST(DateTextGrammar, EmptyTextsSeparatorsAndStrayCharacters) {
    // After a stray character the parse goes on with the next one: "25:00" reports the "2" and
    // then reads "5:00", giving hour 5. Blanks, commas and dots alone give neither fields nor
    // messages, unlike a length of 0 below.
    const Case cases[] = {
        {"   ", "y=- h=- time=0 date=0 zone=0 rel=0 zt=0", ""},
        {"  tomorrow  ", "rel.d=1 rel=1 time=0 h=0 i=0 s=0", ""},
        {",.\t\n", "y=-", ""},
        {"25:00", "h=5 i=0 time=1", "E:Unexpected character@0"},
        {"06-30-2008", "", "E:Unexpected character@0|E:Unexpected character@1|W:Double timezone specification@5"},
        {"2008.06", "h=20 i=8 y=- date=0", "E:Unexpected character@5|E:Unexpected character@6"},
        {"#", "", "E:Unexpected character@0"},
        {"@", "rel=0", "E:Unexpected character@0"},
    };
    for (const Case& c : cases) check(c);

    // A length of 0: every field unset, no zone.
    ParseMessages messages;
    // The pointer leads to a real word, so this shows that the length decides and the text is not
    // read.
    ParsedTime t = parseDateText("tomorrow", 0, &messages);
    EXPECT_EQ(kUnsetField, t.year);
    EXPECT_EQ(kUnsetField, t.hour);
    EXPECT_EQ(kUnsetFraction, t.fraction);
    EXPECT_EQ(kUnsetField, t.zoneOffset);
    EXPECT_EQ(kUnsetField, t.isDaylight);
    EXPECT_EQ(0u, t.zoneType);
    EXPECT_EQ(0u, t.isLocalTime);
    // ASSERT rather than EXPECT, because the next lines index errors[0].
    ASSERT_EQ(1u, messages.errorCount);
    EXPECT_EQ("Empty string", messages.errors[0].message);
    EXPECT_EQ(0, messages.errors[0].position);
    EXPECT_EQ(0, messages.errors[0].character);
    EXPECT_EQ(0u, messages.warningCount);

    // The text need not end in a zero byte, and a zero byte inside is a stray character.
    const char bytes[] = {'5', 'p', 'm', 'X'};
    // The length stops just before the "X", so reading one byte too far would put a letter right
    // after "pm".
    t = parseDateText(bytes, 3, &messages);
    EXPECT_EQ(17, t.hour);
    // `messages` still held "Empty string" from the call before, so 0 also shows that each parse
    // starts its lists afresh.
    EXPECT_EQ(0u, messages.errorCount);
    const char withZero[] = {'5', 'p', 'm', ' ', '\0', ' ', '6', 'p', 'm'};
    // sizeof counts all nine bytes, where strlen would stop at the zero at position 4 and miss the
    // second time behind it.
    t = parseDateText(withZero, sizeof withZero, &messages);
    ASSERT_EQ(2u, messages.errorCount);
    EXPECT_EQ("Unexpected character", messages.errors[0].message);
    EXPECT_EQ(4, messages.errors[0].position);
    EXPECT_EQ(0, messages.errors[0].character);
    EXPECT_EQ("Double time specification", messages.errors[1].message);

    // A message records the byte at its position.
    t = parseDateText("  xyz", 5, &messages);
    ASSERT_EQ(1u, messages.errorCount);
    // The table above expects position 0 for this same text, so positions count from the first
    // byte after the leading blanks, and that byte is recorded.
    EXPECT_EQ('x', messages.errors[0].character);
    // Without a message list the parse still runs.
    t = parseDateText("June", 4, nullptr);
    EXPECT_EQ(6, t.month);
}

TEST(DateTextGrammar, LongNumbersSaturate) {
    // Amounts are held to 10^15 either way, and the limit applies after the unit is multiplied in:
    // a huge number of fortnights gives -10^15, not 14 times that. Adding two amounts at the limit
    // stays there, and "ago" can still negate one without overflow.
    const Case cases[] = {
        {"9999999999999999999999 days", "rel.d=1000000000000000", ""},
        {"-999999999999999999999999 fortnights", "rel.d=-1000000000000000", ""},
        {"999999999999999999999999 weeks 999999999999999999999999 weeks", "rel.d=1000000000000000", ""},
        {"@999999999999999999999999", "rel.s=1000000000000000", ""},
        {"999999999999999999999999 weekdays ago", "sp=1 spa=-1000000000000000", ""},
    };
    for (const Case& c : cases) check(c);
}

}  // namespace

namespace {

// Long texts cost time in proportion to their length and no stack: runs of
// any one byte, long zone-like names, and texts around them.
TEST(DateTextGrammar, LongTextsParseInLinearTime) {
    // Large enough that quadratic work would mean some 40 billion steps. No clock is read, so a
    // slow parse shows only as a test that takes far too long.
    const size_t n = 200000;
    // Each run repeats a byte that can begin or continue some form, where a scanner that looks
    // ahead and backs up at every byte would be slowest.
    std::vector<std::string> texts = {
        std::string(n, ' '),       std::string(n, '+'),       std::string(n, '-'),      std::string(n, '.'),
        std::string(n, '('),       std::string(n, 'a'),       std::string(n, '7'),      std::string(n, '\0'),
        std::string(n, '\t'),      std::string(n, '@'),       std::string(n, ':'),      std::string(n, '/'),
    };
    std::string zoneLike;
    // Two bytes a round, so n / 2 rounds give a single name-like run of n bytes.
    for (size_t i = 0; i < n / 2; ++i) zoneLike += "a/";
    texts.push_back(zoneLike);
    std::string repeated;
    while (repeated.size() < n) repeated += "next monday 5pm +1 week June 30th 2008-06-30T17:30:00 CEST ";
    // Valid forms repeated also exercise the double-specification messages, not just stray
    // characters.
    texts.push_back(repeated);
    for (const std::string& text : texts) {
        ParseMessages messages;
        ParsedTime t = parseDateText(text.data(), static_cast<int64_t>(text.size()), &messages);
        // Only a bound is checked: no more errors than bytes. The fields of such texts are not of
        // interest here.
        EXPECT_LE(messages.errorCount, text.size());
    }

    // Puts the long runs between valid forms, so the parser must find its place again after each
    // of them.
    std::string padded = "tomorrow" + std::string(n, ' ') + "5pm" + std::string(n, '-') + " +1 day";
    ParsedTime t = parseDateText(padded.data(), static_cast<int64_t>(padded.size()), nullptr);
    EXPECT_EQ(2, t.relative.days);  // 'tomorrow' sets one day, '+1 day' adds one
    EXPECT_EQ(17, t.hour);
    // Plus signs do not change the amount however many there are, so the day count stays 1.
    std::string signs = std::string(n, '+') + "1 day";
    t = parseDateText(signs.data(), static_cast<int64_t>(signs.size()), nullptr);
    EXPECT_EQ(1, t.relative.days);
}

}  // namespace
