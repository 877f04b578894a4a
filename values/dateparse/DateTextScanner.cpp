/*
 * Turns free-form date and time text into the fields of a ParsedTime, one token per call of
 * scanToken. The scanner measures the forms of a table at the cursor, takes the longest match,
 * moves the cursor past it and runs that form's action. Matching yields a length and nothing else,
 * so an action reads its token a second time, from a private copy, with the read functions that
 * share a TokenCursor. Actions build up state in s.time: the have flags catch repeated dates,
 * times and zones, while relative amounts add up or replace one another. Token order therefore
 * matters, since a later token can clear a time or flip the signs gathered before it.
 */
#include "values/dateparse/DateTextScanner.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <initializer_list>
#include <string_view>

#include "values/dateparse/CalendarArithmetic.hpp"
#include "values/dateparse/DateTextParser.hpp"
#include "values/dateparse/ZoneDatabase.hpp"

namespace {

// --- characters (ASCII only; nothing here depends on the locale) ---------------

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isScannerWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// --- word tables -------------------------------------------------------------------

struct MonthWord {
    std::string_view word;
    int month;
};
// The order of the rows is part of the contract, because the month matchers select by index: rows
// 0 to 12 are the abbreviations including "sept", 13 to 24 the full names, 25 to 36 the roman
// numerals. Words must be lower case, since words() compares the lowered input byte with the first
// byte as stored.
constexpr MonthWord kMonthWords[] = {
    {"jan", 1}, {"feb", 2}, {"mar", 3}, {"apr", 4}, {"may", 5}, {"jun", 6}, {"jul", 7}, {"aug", 8},
    {"sep", 9}, {"sept", 9}, {"oct", 10}, {"nov", 11}, {"dec", 12},
    {"january", 1}, {"february", 2}, {"march", 3}, {"april", 4}, {"may", 5}, {"june", 6}, {"july", 7},
    {"august", 8}, {"september", 9}, {"october", 10}, {"november", 11}, {"december", 12},
    {"i", 1}, {"ii", 2}, {"iii", 3}, {"iv", 4}, {"v", 5}, {"vi", 6}, {"vii", 7}, {"viii", 8}, {"ix", 9},
    {"x", 10}, {"xi", 11}, {"xii", 12},
};
constexpr size_t kRomanMonthsFrom = 25;  // the roman numerals close the table

// The unit table writes these codes as plain numbers, so the order here must stay in step with it.
enum UnitCode { kUnitSeconds = 1, kUnitMinutes, kUnitHours, kUnitDays, kUnitMonths, kUnitYears, kUnitWeekday, kUnitWeekdayCount };

struct RelativeUnit {
    std::string_view word;
    int code;
    // For seconds up to years this multiplies the amount, so "2 weeks" becomes 2 * 7 days. For day
    // names it is the weekday number, from 0 for Sunday to 6 for Saturday.
    int value;
};
constexpr RelativeUnit kRelativeUnits[] = {
    {"sec", 1, 1}, {"secs", 1, 1}, {"second", 1, 1}, {"seconds", 1, 1},
    {"min", 2, 1}, {"mins", 2, 1}, {"minute", 2, 1}, {"minutes", 2, 1},
    {"hour", 3, 1}, {"hours", 3, 1},
    {"day", 4, 1}, {"days", 4, 1},
    {"week", 4, 7}, {"weeks", 4, 7},
    {"fortnight", 4, 14}, {"fortnights", 4, 14}, {"forthnight", 4, 14}, {"forthnights", 4, 14},
    {"month", 5, 1}, {"months", 5, 1},
    {"year", 6, 1}, {"years", 6, 1},
    {"monday", 7, 1}, {"mon", 7, 1},
    {"tuesday", 7, 2}, {"tue", 7, 2},
    {"wednesday", 7, 3}, {"wed", 7, 3},
    {"thursday", 7, 4}, {"thu", 7, 4},
    {"friday", 7, 5}, {"fri", 7, 5},
    {"saturday", 7, 6}, {"sat", 7, 6},
    {"sunday", 7, 0}, {"sun", 7, 0},
    {"weekday", 8, 1}, {"weekdays", 8, 1},
};
// Counts the rows before "monday". Adding a time unit above that row moves this index, and with it
// the ranges used by weekdayText and dayNameText.
constexpr size_t kWeekdayUnitsFrom = 22;  // "monday" onwards

struct RelativeWord {
    std::string_view word;
    int amount;
    // Copied into weekdayBehaviour when a day name follows the word. "this" is the one row that
    // sets it to 1.
    int behaviour;
};
// The amount is multiplied by the unit that follows: "last month" adds -1 month and "third day"
// adds 3 days. "this" adds nothing.
constexpr RelativeWord kRelativeWords[] = {
    {"first", 1, 0}, {"next", 1, 0}, {"second", 2, 0}, {"third", 3, 0}, {"fourth", 4, 0}, {"fifth", 5, 0},
    {"sixth", 6, 0}, {"seventh", 7, 0}, {"eight", 8, 0}, {"eighth", 8, 0}, {"ninth", 9, 0}, {"tenth", 10, 0},
    {"eleventh", 11, 0}, {"twelfth", 12, 0}, {"last", -1, 0}, {"previous", -1, 0}, {"this", 0, 1},
};

constexpr std::string_view kDaySuffixes[] = {"st", "nd", "rd", "th"};

// --- matchers ------------------------------------------------------------------------
//
// A matcher is called with the text, a position and a continuation, and calls
// the continuation with every position at which it can end. A form's length is
// the furthest end any path reaches, which gives the longest match of the
// whole form, as a regular expression would.

struct Text {
    const char* s;
    size_t n;
    // Set only when probing which bytes a form can begin with: a primitive
    // that runs out of text there reports that the text could go on to match.
    bool* couldContinue = nullptr;

    // Must come before any read of s[p], since it is the bounds check of the primitives. While
    // probing it also records that a longer text might have matched.
    bool endsAt(size_t p) const {
        if (p < n) return false;
        if (couldContinue) *couldContinue = true;
        return true;
    }
    // True when the text ends inside `word` at p (probing only).
    bool endsInside(size_t p, std::string_view word) const {
        // With at least word.size() bytes left the word is not cut off, and the ordinary
        // comparison decides. The subtraction relies on p not being past n, which the callers
        // check first through endsAt.
        if (!couldContinue || n - p >= word.size()) return false;
        if (!equalsIgnoringCase(std::string_view(s + p, n - p), word.substr(0, n - p))) return false;
        *couldContinue = true;
        return true;
    }
};

template <class F>
struct Matcher {
    F f;
    template <class K>
    void operator()(const Text& in, size_t p, K&& k) const {
        // k is passed on as an lvalue, so a matcher can call the same continuation many times,
        // once for each end it finds.
        f(in, p, k);
    }
};
template <class F>
Matcher<F> matcher(F f) {
    return Matcher<F>{f};
}

auto oneOf(const char* set) {
    return matcher([set](const Text& in, size_t p, auto& k) {
        // strchr also finds the terminating zero of the set, so a zero byte in the text has to be
        // ruled out separately or it would match any set.
        if (!in.endsAt(p) && in.s[p] != '\0' && std::strchr(set, in.s[p])) k(p + 1);
    });
}

auto digit() {
    return matcher([](const Text& in, size_t p, auto& k) {
        if (!in.endsAt(p) && isDigit(in.s[p])) k(p + 1);
    });
}

// A run of bytes from `set`, between min and max long. Runs are matched in a
// loop, not by recursion, so long runs cost neither stack nor time.
auto run(const char* set, size_t min, size_t max = SIZE_MAX) {
    // The pointer to the set is kept, not its bytes. The matchers live on in static storage, so
    // the set has to be a string literal or live as long.
    return matcher([set, min, max](const Text& in, size_t p, auto& k) {
        size_t count = 0;
        // An allowed empty run is offered first. The loop then offers each longer length, so that
        // whatever follows in a sequence can start after any of them.
        if (min == 0) k(p);
        while (count < max && !in.endsAt(p + count) && in.s[p + count] != '\0' && std::strchr(set, in.s[p + count])) {
            ++count;
            if (count >= min) k(p + count);
        }
    });
}

// A zone name: runs of letters joined by single "_", "/" or "-", ending
// anywhere after its first letter.
auto zoneName() {
    return matcher([](const Text& in, size_t p, auto& k) {
        size_t q = p;
        if (in.endsAt(q) || !isLetter(in.s[q])) return;
        for (;;) {
            while (!in.endsAt(q) && isLetter(in.s[q])) k(++q);
            // A joiner is taken only with a letter right after it, so "America/New_York" is one
            // name while "UTC-5" ends after "UTC".
            if (!in.endsAt(q) && std::strchr("_/-", in.s[q]) && in.s[q] != '\0' && !in.endsAt(q + 1) && isLetter(in.s[q + 1])) {
                ++q;
                continue;
            }
            return;
        }
    });
}

// Between min and max digits.
auto digits(int min, int max) {
    return matcher([min, max](const Text& in, size_t p, auto& k) {
        int count = 0;
        size_t q = p;
        while (count < max && !in.endsAt(q) && isDigit(in.s[q])) {
            ++q;
            ++count;
            // Offers each length from min up, not just the longest. This lets a following part
            // claim digits that a greedy read would have swallowed.
            if (count >= min) k(q);
        }
    });
}

// Any of the words, ignoring case.
template <class Table, class Word>
auto words(const Table& table, Word wordOf, size_t from = 0, size_t to = SIZE_MAX) {
    // The table is held by reference, so it must have static storage as the tables above do. The
    // range is half open: row "from" is included and row "to" is not.
    return matcher([&table, wordOf, from, to](const Text& in, size_t p, auto& k) {
        size_t index = 0;
        for (const auto& row : table) {
            if (index >= from && index < to) {
                std::string_view w = wordOf(row);
                // The cheap first-byte test skips most rows before the full comparison. endsInside
                // is true only while probing, when the text stops in the middle of the word.
                if (!in.endsAt(p) && lower(in.s[p]) == w[0] && !in.endsInside(p, w) && in.n - p >= w.size() &&
                    equalsIgnoringCase(std::string_view(in.s + p, w.size()), w))
                    k(p + w.size());
            }
            ++index;
        }
    });
}

auto literal(std::string_view word) {
    return matcher([word](const Text& in, size_t p, auto& k) {
        size_t n = word.size();
        if (!in.endsAt(p) && !in.endsInside(p, word) && in.n - p >= n &&
            equalsIgnoringCase(std::string_view(in.s + p, n), word))
            k(p + n);
    });
}

// Keeps a meridian from being cut out of a longer word: in "5 America" the "Am" is followed by a
// letter and is refused. The end of the text counts as no letter, so it needs no probe mark.
auto noLetterAhead() {
    return matcher([](const Text& in, size_t p, auto& k) {
        if (p >= in.n || !isLetter(in.s[p])) k(p);
    });
}

// Ends the recursion of the variadic seq below.
template <class A>
auto seq(A a) {
    return a;
}
template <class A, class... Rest>
auto seq(A a, Rest... rest) {
    auto tail = seq(rest...);
    return matcher([a, tail](const Text& in, size_t p, auto& k) {
        // Runs the rest of the sequence from every end that the first part reports. This is what
        // gives backtracking: hour24 followed by minute on "530" tries "5" with "3" and with "30".
        // The lambda refers to k and must not outlive this call.
        auto next = [&](size_t q) { tail(in, q, k); };
        a(in, p, next);
    });
}

template <class... M>
auto alt(M... m) {
    // All alternatives run, even after one has matched. Their order has no effect on the length
    // found, so a short alternative cannot hide a longer one.
    return matcher([m...](const Text& in, size_t p, auto& k) { (m(in, p, k), ...); });
}

template <class M>
auto opt(M m) {
    return matcher([m](const Text& in, size_t p, auto& k) {
        // Offers the position without m first and then the ends of m, so both readings are
        // explored.
        k(p);
        m(in, p, k);
    });
}

// Gives 0 both for no match and for an empty match. scanToken treats the two alike and so cannot
// choose a form that would leave the cursor where it is.
template <class M>
size_t longestMatch(const M& m, const Text& in, size_t p) {
    size_t best = p;
    auto record = [&](size_t q) { best = std::max(best, q); };
    m(in, p, record);
    return best - p;
}

// --- the grammar's building blocks ------------------------------------------------------------

auto blanks() { return run(" \t", 1); }
auto optionalBlanks() { return run(" \t", 0); }
// Signs before a number; a longer run of signs starts no number, which keeps
// a long run of signs from being scanned again at each of its bytes.
auto signs() { return run("+-", 0, 24); }

// Takes 0 to 24 with an optional leading zero. "25" matches just its "2", which leaves the "5" to
// the next part. The variants ending in lz insist on two digits, as needed where no separator
// marks the end of a number.
auto hour24() { return alt(seq(opt(oneOf("01")), digit()), seq(oneOf("2"), oneOf("01234"))); }
auto hour24lz() { return alt(seq(oneOf("01"), digit()), seq(oneOf("2"), oneOf("01234"))); }
auto hour12() { return alt(seq(opt(oneOf("0")), oneOf("123456789")), seq(oneOf("1"), oneOf("012"))); }
auto minute() { return seq(opt(oneOf("012345")), digit()); }
auto minutelz() { return seq(oneOf("012345"), digit()); }
// 60 is allowed for leap seconds. It needs its own alternative because minute() stops at 59.
auto second() { return alt(minute(), literal("60")); }
auto secondlz() { return alt(minutelz(), literal("60")); }
auto fractionDigits() { return run("0123456789", 1); }
// Accepts "am", "a.m." and the mixed forms, in either case.
auto meridian() { return seq(oneOf("AaPp"), opt(oneOf(".")), oneOf("Mm"), opt(oneOf(".")), noLetterAhead()); }

// Zero passes as a month here and as a day below, so "0" and "00" reach the actions as the number
// 0. Range is checked by shape only.
auto month() { return alt(seq(opt(oneOf("0")), digit()), seq(oneOf("1"), oneOf("012"))); }
auto monthlz() { return alt(seq(oneOf("0"), digit()), seq(oneOf("1"), oneOf("012"))); }
auto day() { return alt(seq(opt(oneOf("012")), digit()), seq(oneOf("3"), oneOf("01"))); }
auto daylz() { return alt(seq(oneOf("0"), digit()), seq(oneOf("12"), digit()), seq(oneOf("3"), oneOf("01"))); }
auto daySuffix() { return words(kDaySuffixes, [](std::string_view w) { return w; }); }
auto year() { return digits(1, 4); }
auto year4() { return digits(4, 4); }
// Two digits from 01 to 53.
auto weekOfYear() {
    return alt(seq(oneOf("0"), oneOf("123456789")), seq(oneOf("1234"), digit()), seq(oneOf("5"), oneOf("0123")));
}

auto monthWordOf = [](const MonthWord& m) { return m.word; };
auto monthText() { return words(kMonthWords, monthWordOf); }
// Leaves out the roman numerals, so that a lone "V" or "X" is not taken for a month. Next to a day
// or a year, monthText accepts them.
auto monthTextNoRoman() { return words(kMonthWords, monthWordOf, 0, kRomanMonthsFrom); }
// The first 13 rows are the twelve abbreviations and "sept".
auto monthAbbreviation() { return words(kMonthWords, monthWordOf, 0, 13); }
// May be empty, so "15jan2024" works without separators.
auto monthSeparators() { return run(" \t.-/", 0); }

auto unitWordOf = [](const RelativeUnit& u) { return u.word; };
auto unitText() { return words(kRelativeUnits, unitWordOf); }
auto weekdayText() { return words(kRelativeUnits, unitWordOf, kWeekdayUnitsFrom); }
// Covers the 14 day names and leaves out "weekday" and "weekdays". In the "of" form those would
// reach the weekday-count case of applyRelativeUnit, which overwrites the special type that
// actionWeekdayOf has just set.
auto dayNameText() { return words(kRelativeUnits, unitWordOf, kWeekdayUnitsFrom, kWeekdayUnitsFrom + 14); }
auto relativeText() { return words(kRelativeWords, [](const RelativeWord& w) { return w.word; }); }

// Covers "+5", "+530", "+0530", "+5:30" and "GMT+5:30". offsetTextToMinutes later tells these
// shapes apart by length and by where the colon stands.
auto zoneCorrection() { return seq(opt(literal("GMT")), oneOf("+-"), hour24(), opt(oneOf(":")), opt(minute())); }
auto zoneWord() {
    return seq(opt(oneOf("(")), zoneName(), opt(oneOf(")")));
}

// --- actions -------------------------------------------------------------------------

struct Token {
    std::string text;  // private copy of the matched bytes
    // The cursor points into text, so the Token must stay alive and unmoved while the cursor is in
    // use. Calling this on a temporary would leave it dangling.
    TokenCursor cursor() const { return TokenCursor{text.data(), text.data() + text.size()}; }
};

// Relies on scanToken having moved the cursor to the end of the token before it runs the action.
Token tokenText(const DateTextScanner& s) {
    return Token{std::string(s.text.data() + s.tokenStart, s.cursor - s.tokenStart)};
}

void clearTime(ParsedTime& t) {
    t.hour = 0;
    t.minute = 0;
    t.second = 0;
    t.fraction = 0;
}

// Sets midnight but leaves the time open, so a time may still follow. "tomorrow 10:00" gives
// 10:00, while "10:00 tomorrow" loses its time and gives 0:00.
void unsetTimeForRelative(ParsedTime& t) {
    t.haveTime = 0;
    clearTime(t);
}

// Date rule: a second date is an error and its token is dropped.
bool beginDate(DateTextScanner& s) {
    if (s.time->haveDate) {
        addParseError(s, "Double date specification");
        return false;
    }
    s.time->haveDate = 1;
    return true;
}

// Time rule: a second time is an error and its token is dropped.
bool beginTime(DateTextScanner& s) {
    if (s.time->haveTime) {
        addParseError(s, "Double time specification");
        return false;
    }
    s.time->haveTime = 1;
    // A form may leave out minutes, seconds or the fraction. Clearing first makes the missing
    // parts 0 instead of an unset or older value.
    clearTime(*s.time);
    return true;
}

// Forms with a date and a time: both checks pass before either is applied.
bool beginDateAndTime(DateTextScanner& s) {
    if (s.time->haveTime) {
        addParseError(s, "Double time specification");
        return false;
    }
    if (s.time->haveDate) {
        addParseError(s, "Double date specification");
        return false;
    }
    s.time->haveDate = 1;
    // Cannot fail here, because haveTime was tested above. A token that repeats both parts reports
    // just the time.
    return beginTime(s);
}

// Two-digit years.
void processYear(int64_t& year, int digitCount) {
    // An unset year stays unset, and four written digits are taken as they stand: "69" becomes
    // 2069, "70" becomes 1970 and "0070" stays 70. Three digits below 100 still follow the rule,
    // so "070" is 1970 too.
    if (year == kUnsetField || digitCount > 3 || year >= 100) return;
    year += year < 70 ? 2000 : 1900;
}

void skipChars(TokenCursor& c, const char* set) {
    while (c.at < c.end && *c.at != '\0' && std::strchr(set, *c.at)) ++c.at;
}

bool at(const TokenCursor& c, const char* set) {
    return c.at < c.end && *c.at != '\0' && std::strchr(set, *c.at);
}

// Reads up to a blank, a comma or the end of the token and looks up the whole word. The cursor
// moves past the word even when it is unknown, which lets the loops of the callers make progress.
const RelativeUnit* lookupRelativeUnit(TokenCursor& c) {
    const char* start = c.at;
    while (c.at < c.end && *c.at != ' ' && *c.at != '\t' && *c.at != ',') ++c.at;
    std::string_view word(start, c.at - start);
    for (const RelativeUnit& unit : kRelativeUnits)
        if (equalsIgnoringCase(word, unit.word)) return &unit;
    return nullptr;
}

// Naming a weekday also drops any time given before it, as the relative day words do.
void setWeekday(ParsedTime& t, int32_t weekday, int32_t behaviour) {
    t.haveRelative = 1;
    t.relative.haveWeekdayRelative = 1;
    unsetTimeForRelative(t);
    t.relative.weekday = weekday;
    t.relative.weekdayBehaviour = behaviour;
}

// An unknown word changes nothing but the cursor. The plain units do not set haveRelative, so the
// caller has to. Repeated amounts of those units add up, while a weekday or a weekday count
// replaces the one before.
void applyRelativeUnit(TokenCursor& c, int64_t amount, int32_t behaviour, DateTextScanner& s) {
    const RelativeUnit* unit = lookupRelativeUnit(c);
    if (!unit) return;
    ParsedTime& t = *s.time;
    RelativeTime& r = t.relative;
    switch (unit->code) {
        case kUnitSeconds: addRelativeAmount(r.seconds, amount * unit->value); break;
        case kUnitMinutes: addRelativeAmount(r.minutes, amount * unit->value); break;
        case kUnitHours: addRelativeAmount(r.hours, amount * unit->value); break;
        case kUnitDays: addRelativeAmount(r.days, amount * unit->value); break;
        case kUnitMonths: addRelativeAmount(r.months, amount * unit->value); break;
        case kUnitYears: addRelativeAmount(r.years, amount * unit->value); break;
        case kUnitWeekday:
            t.haveRelative = 1;
            r.haveWeekdayRelative = 1;
            unsetTimeForRelative(t);
            // The weekday itself accounts for the first step forward, so just the further weeks
            // are added: 1 gives 0 days, 3 gives 14 and -1 gives -7.
            addRelativeAmount(r.days, amount > 0 ? (amount - 1) * 7 : amount * 7);
            r.weekday = unit->value;
            r.weekdayBehaviour = behaviour;
            break;
        case kUnitWeekdayCount:
            t.haveRelative = 1;
            r.haveSpecialRelative = 1;
            unsetTimeForRelative(t);
            // The table value gives type 1, a count of weekdays. It is kept apart from r.days and
            // is the one special type that actionAgo negates.
            r.special.type = static_cast<unsigned>(unit->value);
            r.special.amount = amount;
            break;
    }
}

// The zone that may close a time token (not counted as a zone token).
void readTrailingZone(TokenCursor& c, DateTextScanner& s) {
    // With nothing left the zone fields stay as they are. Going on would look up an empty name and
    // overwrite the offset.
    if (c.at >= c.end) return;
    int32_t daylight = 0;
    int notFound = 0;
    s.time->zoneOffset = readZone(c, *s.time, &daylight, &notFound);
    s.time->isDaylight = daylight;
    if (notFound) addParseError(s, "The timezone could not be found in the database");
}

void doubleZone(DateTextScanner& s) {
    // The second zone is a warning and any further one an error. The count goes up in both cases,
    // which is how the third is told from the second.
    if (s.time->haveZone == 1)
        addParseWarning(s, "Double timezone specification");
    else
        addParseError(s, "Double timezone specification");
    ++s.time->haveZone;
}

// Each action reads its own token.

void actionRelativeDay(DateTextScanner& s) {
    Token tok = tokenText(s);
    ParsedTime& t = *s.time;
    t.haveRelative = 1;
    unsetTimeForRelative(t);
    // Assigns instead of adding, so an earlier amount of days is replaced: "+3 days tomorrow" ends
    // as 1 day. The first letter is enough to tell "yesterday" from "tomorrow".
    t.relative.days = lower(tok.text[0]) == 'y' ? -1 : 1;
}

// Changes no field. The form still has to exist, or "now" would be taken for a zone name of the
// same length.
void actionNow(DateTextScanner&) {}

void actionNoon(DateTextScanner& s) {
    if (!beginTime(s)) return;
    s.time->hour = 12;
}

// Also undoes a time given earlier, and leaves haveTime at 0 so that one may follow.
void actionMidnightToday(DateTextScanner& s) { unsetTimeForRelative(*s.time); }

void actionBackFrontOf(DateTextScanner& s) {
    Token tok = tokenText(s);
    TokenCursor c = tok.cursor();
    ParsedTime& t = *s.time;
    // Does not go through beginTime, so an earlier time is replaced without an error.
    t.haveTime = 1;
    clearTime(t);
    t.hour = readNumber(c, 2);
    // The meridian applies to the hour written, before the quarter is taken
    // off: 'front of 12pm' is 11:45 and 'front of 12am' is 23:45 the day before.
    if (c.at < c.end) {
        // Reached only with text after the hour. Without this condition a plain "back of 7" would
        // become 19:15, because readMeridian answers 12 when it finds no letter.
        skipChars(c, " \t");
        t.hour += readMeridian(c, t.hour);
    }
    if (lower(tok.text[0]) == 'b') {
        t.minute = 15;
    } else {
        // "front of 7pm" is 19 - 1 = 18:45. For hour 0 the result is -1, which stands for the day
        // before.
        t.hour -= 1;
        t.minute = 45;
    }
}

void actionFirstLastDayOf(DateTextScanner& s) {
    Token tok = tokenText(s);
    s.time->haveRelative = 1;
    // 1 stands for the first day and 2 for the last.
    s.time->relative.firstLastDayOf = lower(tok.text[0]) == 'l' ? 2 : 1;
}

// Combines a special type with a weekday and a number of weeks. "third friday of" gives type 2,
// weekday 5 and (3 - 1) * 7 = 14 days; "last friday of" gives type 3 and -7 days.
void actionWeekdayOf(DateTextScanner& s) {
    Token tok = tokenText(s);
    TokenCursor c = tok.cursor();
    ParsedTime& t = *s.time;
    t.haveRelative = 1;
    int32_t behaviour = 0;
    int64_t amount = readRelativeWord(c, &behaviour);
    skipChars(c, " \t");
    t.relative.haveSpecialRelative = 1;
    if (amount > 0) {
        t.relative.special.type = 2;
        // Leaves special.type alone, since the form admits day names only.
        applyRelativeUnit(c, amount, 1, s);
    } else {
        t.relative.special.type = 3;
        applyRelativeUnit(c, amount, behaviour, s);
    }
}

void isoWeek(DateTextScanner& s, bool withDay) {
    if (!beginDate(s)) return;
    Token tok = tokenText(s);
    TokenCursor c = tok.cursor();
    ParsedTime& t = *s.time;
    int64_t y = readNumber(c, 4);
    int64_t week = readNumber(c, 2);
    // A week without a day stands for its Monday.
    int64_t weekday = withDay ? readNumber(c, 1) : 1;
    t.haveRelative = 1;
    t.year = y;
    t.month = 1;
    t.day = 1;
    // The date is held as January 1 plus a number of days, so the result depends on haveRelative
    // being set. The assignment replaces days collected earlier.
    t.relative.days = dayNumberFromIsoWeek(y, week, weekday);
}
void actionIsoWeekDay(DateTextScanner& s) { isoWeek(s, true); }
void actionIsoWeek(DateTextScanner& s) { isoWeek(s, false); }

// Serves both the ISO and the colon form. readNumber skips separators and stops at its digit
// limit, so "20240305T101530" and "2024:03:05 10:15:30" split into the same six numbers.
void actionCompactDateTime(DateTextScanner& s) {
    if (!beginDateAndTime(s)) return;
    Token tok = tokenText(s);
    TokenCursor c = tok.cursor();
    ParsedTime& t = *s.time;
    t.year = readNumber(c, 4);
    t.month = readNumber(c, 2);
    t.day = readNumber(c, 2);
    t.hour = readNumber(c, 2);
    t.minute = readNumber(c, 2);
    t.second = readNumber(c, 2);
    if (at(c, ".")) t.fraction = readFraction(c, 9);
    readTrailingZone(c, s);
}

void actionLogDateTime(DateTextScanner& s) {
    if (!beginDateAndTime(s)) return;
    Token tok = tokenText(s);
    TokenCursor c = tok.cursor();
    ParsedTime& t = *s.time;
    t.day = readNumber(c, 2);
    // readMonth starts exactly at the cursor. Left on the "/", it would see an empty word and
    // return month 0.
    skipChars(c, " \t.-/");
    t.month = readMonth(c);
    t.year = readNumber(c, 4);
    t.hour = readNumber(c, 2);
    t.minute = readNumber(c, 2);
    t.second = readNumber(c, 2);
    readTrailingZone(c, s);
}

// Takes the cursor by value, so the caller's position stays put. The rest of the token has to be a
// meridian and nothing more: "am" passes, while "AMT" goes on to be read as a zone.
bool isMeridianText(TokenCursor c) {
    if (!at(c, "AaPp")) return false;
    ++c.at;
    if (at(c, ".")) ++c.at;
    if (!at(c, "Mm")) return false;
    ++c.at;
    if (at(c, ".")) ++c.at;
    return c.at == c.end;
}

void actionMonthDayTime(DateTextScanner& s) {
    if (!beginDate(s)) return;
    Token tok = tokenText(s);
    TokenCursor c = tok.cursor();
    ParsedTime& t = *s.time;
    t.month = readMonth(c);
    t.day = readNumber(c, 2);
    // Month and day are already stored at this point, so a repeated time costs the time part and
    // keeps the date. The combined date-time forms drop the whole token instead.
    if (t.haveTime) {
        addParseError(s, "Double time specification");
        return;
    }
    t.haveTime = 1;
    clearTime(t);
    t.hour = readNumber(c, 2);
    t.minute = readNumber(c, 2);
    if (at(c, ":.")) {
        t.second = readNumber(c, 2);
        if (at(c, ".")) t.fraction = readFraction(c, 8);
    }
    skipChars(c, " \t");
    // Must stop here when nothing follows, so that a plain "10:15" is not given a meridian or a
    // zone.
    if (c.at >= c.end) return;
    if (isMeridianText(c))
        t.hour += readMeridian(c, t.hour);
    else
        readTrailingZone(c, s);
}

// The date forms differ only in the order of their parts; each is read in turn.
enum class DatePart {
    SignedYear,     // year of 4 digits with its signs, no two-digit rule
    Year,           // year of up to 4 digits, no two-digit rule
    ShortYear,      // year of up to 4 digits, two-digit rule
    TwoDigitYear,   // year of 2 digits, two-digit rule
    YearAfterSlash, // a short year, only when a "/" follows
    Month,          // month number, 2 digits
    MonthWord,      // separators, then a month word
    Day,            // day, 2 digits
    DaySuffix,      // "st", "nd", "rd" or "th" after the day
    DayOfYear,      // month 1 and the day of the year, 3 digits
    FirstDay,       // day 1
};

// Parts must be listed in the order they are written, because the cursor moves only forward. A
// field whose part is not listed keeps its earlier value, so a lone "May" sets the month and
// nothing else.
void readDate(DateTextScanner& s, std::initializer_list<DatePart> parts) {
    if (!beginDate(s)) return;
    Token tok = tokenText(s);
    TokenCursor c = tok.cursor();
    ParsedTime& t = *s.time;
    int yearDigits = 0;
    bool twoDigitRule = false;
    for (DatePart part : parts) {
        switch (part) {
            case DatePart::SignedYear: t.year = readSignedNumber(c, 4); break;
            case DatePart::Year: t.year = readNumber(c, 4, &yearDigits); break;
            case DatePart::ShortYear:
                // When the optional year is missing, as in "May 18", this stores kUnsetField and a
                // count of 0, which processYear leaves alone.
                t.year = readNumber(c, 4, &yearDigits);
                twoDigitRule = true;
                break;
            case DatePart::TwoDigitYear:
                t.year = readNumber(c, 2, &yearDigits);
                twoDigitRule = true;
                break;
            case DatePart::YearAfterSlash:
                // "5/18" has no second slash, so t.year is not touched at all.
                if (at(c, "/")) {
                    t.year = readNumber(c, 4, &yearDigits);
                    twoDigitRule = true;
                }
                break;
            case DatePart::Month: t.month = readNumber(c, 2); break;
            case DatePart::MonthWord:
                skipChars(c, " \t.-/");
                t.month = readMonth(c);
                break;
            case DatePart::Day: t.day = readNumber(c, 2); break;
            // Without this step the month of "1stMay" would be read as "stMay" and come out as 0.
            case DatePart::DaySuffix: skipDaySuffix(c); break;
            case DatePart::DayOfYear:
                t.month = 1;
                // The day may go far beyond 31: "2024.060" becomes month 1, day 60.
                t.day = readNumber(c, 3);
                break;
            case DatePart::FirstDay: t.day = 1; break;
        }
    }
    if (twoDigitRule) processYear(t.year, yearDigits);
}

// Turns a list of parts into a plain function, as the function pointer in Form requires.
template <DatePart... parts>
void actionDate(DateTextScanner& s) {
    readDate(s, {parts...});
}

void actionTime12(DateTextScanner& s) {
    if (!beginTime(s)) return;
    Token tok = tokenText(s);
    TokenCursor c = tok.cursor();
    ParsedTime& t = *s.time;
    t.hour = readNumber(c, 2);
    if (at(c, ":.")) {
        t.minute = readNumber(c, 2);
        if (at(c, ":.")) {
            t.second = readNumber(c, 2);
            // A colon may also start the fraction here; readFraction turns it into a point.
            if (at(c, ":.")) t.fraction = readFraction(c, 8);
        }
    }
    // Comes last, because the meridian closes the token and its effect depends on the hour read:
    // 12 am becomes 0 and 3 pm becomes 15.
    t.hour += readMeridian(c, t.hour);
}

void actionTime24(DateTextScanner& s) {
    if (!beginTime(s)) return;
    Token tok = tokenText(s);
    TokenCursor c = tok.cursor();
    ParsedTime& t = *s.time;
    t.hour = readNumber(c, 2);
    t.minute = readNumber(c, 2);
    if (at(c, ":.")) {
        t.second = readNumber(c, 2);
        if (at(c, ".")) t.fraction = readFraction(c, 8);
    }
    readTrailingZone(c, s);
}

// The first such token is a time and the next one a year, so "10:00 2024" sets the year although
// 2024 could also be read as 20:24. Raising haveTime to 2 marks that use, and a further four-digit
// token is an error.
void actionFourDigits(DateTextScanner& s) {
    ParsedTime& t = *s.time;
    Token tok = tokenText(s);
    TokenCursor c = tok.cursor();
    if (t.haveTime == 1) {
        t.year = readNumber(c, 4);
        t.haveTime = 2;
    } else if (t.haveTime > 1) {
        addParseError(s, "Double time specification");
    } else {
        t.haveTime = 1;
        t.hour = readNumber(c, 2);
        t.minute = readNumber(c, 2);
        t.second = 0;
    }
}

void actionSixDigits(DateTextScanner& s) {
    if (!beginTime(s)) return;
    Token tok = tokenText(s);
    TokenCursor c = tok.cursor();
    s.time->hour = readNumber(c, 2);
    s.time->minute = readNumber(c, 2);
    s.time->second = readNumber(c, 2);
    readTrailingZone(c, s);
}

// Reached for four digits that are no clock time, such as 1985, whose last two digits exceed 59.
// Others go to the four-digit form, which stands earlier in the table. haveDate is not set, so a
// date may still follow.
void actionYearOnly(DateTextScanner& s) {
    Token tok = tokenText(s);
    TokenCursor c = tok.cursor();
    s.time->year = readNumber(c, 4);
}

void actionNumberUnits(DateTextScanner& s) {
    Token tok = tokenText(s);
    TokenCursor c = tok.cursor();
    s.time->haveRelative = 1;
    while (c.at < c.end) {
        const char* before = c.at;
        // The signs count together: "+-3 days" is -3 and "--3 days" is 3.
        int64_t amount = readSignedNumber(c, 24);
        if (amount == kUnsetField) break;
        skipChars(c, " \t");
        applyRelativeUnit(c, amount, 1, s);
        // Stops the loop when a pass reads nothing, so unreadable text cannot keep it going.
        if (c.at == before) break;
    }
}

void wordUnits(DateTextScanner& s, bool week) {
    Token tok = tokenText(s);
    TokenCursor c = tok.cursor();
    ParsedTime& t = *s.time;
    t.haveRelative = 1;
    while (c.at < c.end) {
        const char* before = c.at;
        int32_t behaviour = 0;
        int64_t amount = readRelativeWord(c, &behaviour);
        skipChars(c, " \t");
        applyRelativeUnit(c, amount, behaviour, s);
        if (week) {
            // Overrides the behaviour chosen by applyRelativeUnit. The value also stays behind for
            // actionWeekdayName, so "monday next week" and "next week monday" end with the same
            // behaviour.
            t.relative.weekdayBehaviour = 2;
            // A weekday named earlier is kept; otherwise it becomes 1.
            if (!t.relative.haveWeekdayRelative) {
                t.relative.haveWeekdayRelative = 1;
                t.relative.weekday = 1;
            }
        }
        if (c.at == before) break;
    }
}
void actionWordUnits(DateTextScanner& s) { wordUnits(s, false); }
void actionWordWeek(DateTextScanner& s) { wordUnits(s, true); }

// Negates what has been gathered so far, not what follows: "2 days ago 3 hours" is -2 days and +3
// hours.
void actionAgo(DateTextScanner& s) {
    ParsedTime& t = *s.time;
    RelativeTime& r = t.relative;
    t.haveRelative = 1;
    r.years = -r.years;
    r.months = -r.months;
    r.days = -r.days;
    r.hours = -r.hours;
    r.minutes = -r.minutes;
    r.seconds = -r.seconds;
    // Zero has no sign, so Sunday is turned into -7 to keep the direction.
    r.weekday = r.weekday == 0 ? -7 : -r.weekday;
    if (r.haveSpecialRelative && r.special.type == 1) r.special.amount = -r.special.amount;
}

void actionWeekdayName(DateTextScanner& s) {
    Token tok = tokenText(s);
    TokenCursor c = tok.cursor();
    ParsedTime& t = *s.time;
    const RelativeUnit* unit = lookupRelativeUnit(c);
    // Keeps the 2 set by a preceding week phrase; in other cases a plain day name uses 1.
    int32_t behaviour = t.relative.weekdayBehaviour == 2 ? 2 : 1;
    setWeekday(t, unit ? unit->value : 0, behaviour);
}

void actionZone(DateTextScanner& s) {
    ParsedTime& t = *s.time;
    if (t.haveZone) {
        // The first zone stays in force; the repeated one is reported and not read.
        doubleZone(s);
        return;
    }
    t.haveZone = 1;
    Token tok = tokenText(s);
    TokenCursor c = tok.cursor();
    int32_t daylight = 0;
    int notFound = 0;
    t.zoneOffset = readZone(c, t, &daylight, &notFound);
    t.isDaylight = daylight;
    if (notFound) addParseError(s, "The timezone could not be found in the database");
}

void actionTimestamp(DateTextScanner& s) {
    ParsedTime& t = *s.time;
    t.haveRelative = 1;
    // A timestamp replaces any date and time before it. Both flags stay 0, so later date or time
    // tokens are not reported as doubles.
    t.haveDate = 0;
    t.haveTime = 0;
    t.year = t.month = t.day = 0;
    clearTime(t);
    if (t.haveZone) {
        doubleZone(s);
        return;
    }
    // Counts as a zone, so "@0 UTC" reports a double zone.
    t.haveZone = 1;
    t.year = 1970;
    t.month = 1;
    t.day = 1;
    Token tok = tokenText(s);
    TokenCursor c = tok.cursor();
    int64_t seconds = readSignedNumber(c, 24);
    // The moment is held as 1970-01-01 0:00 at offset 0 plus relative seconds: "@86400" keeps that
    // date and adds 86400. Seconds from earlier tokens remain in the sum.
    if (seconds != kUnsetField) addRelativeAmount(t.relative.seconds, seconds);
    t.isLocalTime = 1;
    t.zoneType = kZoneTypeOffset;
    t.zoneOffset = 0;
    t.isDaylight = 0;
}

// --- the forms, in order ---------------------------------------------------------------

struct Form {
    const char* name;
    // Returns the length of the longest match at the position, or 0 when the form does not fit.
    size_t (*match)(const Text&, size_t);
    void (*action)(DateTextScanner&);  // null for separators
};

// Each matcher is built on first use and then kept. The action comes last and through the variadic
// part because the commas between the template arguments of actionDate would otherwise split it
// into several macro arguments.
#define FORM(name, pattern, ...) \
    Form { name, [](const Text& in, size_t p) { static const auto m = pattern; return longestMatch(m, in, p); }, __VA_ARGS__ }

// Order breaks ties, as the earlier of two equally long matches wins. That is why "sat" is a
// weekday and not a zone, and why "2024-03-05" takes the ISO form, which leaves the year as
// written, while "24-03-05" falls to the next form and becomes 2024. Moving a row can change the
// meaning of existing input.
const Form kForms[] = {
    FORM("yesterday/tomorrow", alt(literal("yesterday"), literal("tomorrow")), actionRelativeDay),
    FORM("now", literal("now"), actionNow),
    FORM("noon", literal("noon"), actionNoon),
    FORM("midnight/today", alt(literal("midnight"), literal("today")), actionMidnightToday),
    FORM("back/front of",
         seq(alt(literal("back"), literal("front")), blanks(), literal("of"), blanks(), hour24(),
             opt(seq(optionalBlanks(), meridian()))),
         actionBackFrontOf),
    FORM("first/last day of",
         seq(alt(literal("first"), literal("last")), blanks(), literal("day"), blanks(), literal("of")),
         actionFirstLastDayOf),
    FORM("weekday of", seq(relativeText(), blanks(), dayNameText(), blanks(), literal("of")), actionWeekdayOf),
    FORM("ISO week and day", seq(year4(), opt(oneOf("-")), oneOf("Ww"), weekOfYear(), opt(oneOf("-")), oneOf("01234567")),
         actionIsoWeekDay),
    FORM("ISO week", seq(year4(), opt(oneOf("-")), oneOf("Ww"), weekOfYear()), actionIsoWeek),
    FORM("ISO date-time",
         seq(year4(), opt(oneOf("-")), monthlz(), opt(oneOf("-")), daylz(), oneOf("Tt"), hour24lz(), opt(oneOf(":")),
             minutelz(), opt(oneOf(":")), secondlz(), opt(seq(oneOf("."), fractionDigits()))),
         actionCompactDateTime),
    FORM("colon date-time",
         seq(year4(), oneOf(":"), monthlz(), oneOf(":"), daylz(), oneOf(" "), hour24lz(), oneOf(":"), minutelz(),
             oneOf(":"), secondlz(), opt(seq(oneOf("."), fractionDigits()))),
         actionCompactDateTime),
    FORM("log-file date-time",
         seq(day(), oneOf("/"), monthAbbreviation(), oneOf("/"), year4(), oneOf(":"), hour24lz(), oneOf(":"),
             minutelz(), oneOf(":"), secondlz(), blanks(), zoneCorrection()),
         actionLogDateTime),
    FORM("month word, day and time",
         seq(monthText(), run(" \t.-", 0), day(), opt(daySuffix()), blanks(), hour24(), oneOf(":."), minutelz(),
             opt(seq(oneOf(":."), secondlz(), opt(seq(oneOf("."), fractionDigits())))),
             opt(alt(seq(optionalBlanks(), meridian()), seq(blanks(), zoneWord()), seq(optionalBlanks(), zoneCorrection())))),
         actionMonthDayTime),
    FORM("ISO date", seq(opt(oneOf("+-")), year4(), oneOf("-/"), month(), oneOf("-/"), day()), actionDate<DatePart::SignedYear, DatePart::Month, DatePart::Day>),
    FORM("year-month-day", seq(year(), oneOf("-"), month(), oneOf("-"), day()), actionDate<DatePart::ShortYear, DatePart::Month, DatePart::Day>),
    FORM("eight digits", seq(year4(), monthlz(), daylz()), actionDate<DatePart::Year, DatePart::Month, DatePart::Day>),
    FORM("year and day of year", seq(year4(), opt(oneOf(".")), digits(3, 3)), actionDate<DatePart::ShortYear, DatePart::DayOfYear>),
    FORM("year-month", seq(year4(), oneOf("-"), month()), actionDate<DatePart::ShortYear, DatePart::Month, DatePart::FirstDay>),
    FORM("year and month word", seq(year4(), monthSeparators(), monthText()), actionDate<DatePart::ShortYear, DatePart::MonthWord, DatePart::FirstDay>),
    FORM("month word and year", seq(monthText(), monthSeparators(), year4()), actionDate<DatePart::MonthWord, DatePart::ShortYear, DatePart::FirstDay>),
    FORM("month word, day, year",
         seq(monthText(), monthSeparators(), day(), opt(daySuffix()), opt(seq(run(",. \t-", 1), year()))),
         actionDate<DatePart::MonthWord, DatePart::Day, DatePart::DaySuffix, DatePart::ShortYear>),
    FORM("day, month word, year", seq(day(), opt(daySuffix()), monthSeparators(), monthText(), monthSeparators(), year()),
         actionDate<DatePart::Day, DatePart::DaySuffix, DatePart::MonthWord, DatePart::ShortYear>),
    FORM("year, month word, day", seq(year(), oneOf("-"), monthText(), oneOf("-"), day()), actionDate<DatePart::ShortYear, DatePart::MonthWord, DatePart::Day>),
    FORM("day and month word", seq(day(), opt(daySuffix()), monthSeparators(), monthText()), actionDate<DatePart::Day, DatePart::DaySuffix, DatePart::MonthWord>),
    FORM("day.month.year", seq(day(), oneOf(".\t-"), month(), oneOf(".-"), year4()), actionDate<DatePart::Day, DatePart::Month, DatePart::Year>),
    FORM("day.month.yy", seq(day(), oneOf(".\t"), month(), oneOf("."), digits(2, 2)), actionDate<DatePart::Day, DatePart::Month, DatePart::TwoDigitYear>),
    FORM("month/day[/year]", seq(month(), oneOf("/"), day(), opt(seq(oneOf("/"), year()))), actionDate<DatePart::Month, DatePart::Day, DatePart::YearAfterSlash>),
    FORM("month word", monthTextNoRoman(), actionDate<DatePart::MonthWord>),
    FORM("12-hour time",
         seq(hour12(),
             opt(seq(oneOf(":."), minute(),
                     opt(seq(oneOf(":."), secondlz(), opt(seq(oneOf(":."), fractionDigits())))))),
             optionalBlanks(), meridian()),
         actionTime12),
    FORM("24-hour time",
         seq(opt(oneOf("Tt")), hour24(), oneOf(":."), minute(),
             opt(seq(oneOf(":."), second(), opt(seq(oneOf("."), fractionDigits()))))),
         actionTime24),
    FORM("four digits", seq(opt(oneOf("Tt")), hour24lz(), minutelz()), actionFourDigits),
    FORM("six digits", seq(opt(oneOf("Tt")), hour24lz(), minutelz(), secondlz()), actionSixDigits),
    FORM("year", year4(), actionYearOnly),
    FORM("numbers and units", seq(signs(), digits(1, 24), optionalBlanks(), unitText()), actionNumberUnits),
    FORM("words and week", seq(relativeText(), blanks(), literal("week")), actionWordWeek),
    FORM("words and units", seq(relativeText(), blanks(), unitText()), actionWordUnits),
    FORM("ago", literal("ago"), actionAgo),
    FORM("weekday name", weekdayText(), actionWeekdayName),
    FORM("zone offset", zoneCorrection(), actionZone),
    FORM("zone", zoneWord(), actionZone),
    FORM("timestamp", seq(oneOf("@"), signs(), digits(1, 24)), actionTimestamp),
    FORM("separators", run(" \t\n,.", 1), nullptr),
};

#undef FORM

// For each form, the bytes a token of that form can begin with, found once by
// probing the form with every one-byte text.
using ByteSet = std::array<bool, 256>;
// Lets scanToken skip forms that cannot start with the current byte. The table is built on the
// first call and deliberately kept for the life of the process, so the returned reference stays
// valid.
const std::array<ByteSet, std::size(kForms)>& formStarts() {
    static const auto* table = [] {
        auto* starts = new std::array<ByteSet, std::size(kForms)>();
        for (size_t i = 0; i < std::size(kForms); ++i) {
            for (int b = 0; b < 256; ++b) {
                char text[2] = {static_cast<char>(b), '\0'};
                bool couldContinue = false;
                // One byte is often too short to match. "@" alone is no timestamp, but the digits
                // after it run out of text and set couldContinue, so "@" is still recorded as a
                // possible start.
                Text probe{text, 1, &couldContinue};
                size_t n = kForms[i].match(probe, 0);
                (*starts)[i][b] = n > 0 || couldContinue;
            }
        }
        return starts;
    }();
    return *table;
}

void addMessage(DateTextScanner& s, bool warning, const char* text) {
    // Without a message list, errors and warnings are dropped and scanning goes on as before.
    if (!s.messages) return;
    ParseMessage m;
    // The position is the start of the token, not the cursor, which has already moved on. At the
    // end of the text there is no byte to point to, so position and character are both 0.
    bool started = s.tokenStart < s.text.size();
    m.position = started ? static_cast<int32_t>(std::min<size_t>(s.tokenStart, INT32_MAX)) : 0;
    m.character = started ? static_cast<unsigned char>(s.text[s.tokenStart]) : 0;
    m.message = text;
    if (warning) {
        s.messages->warnings.push_back(std::move(m));
        ++s.messages->warningCount;
    } else {
        s.messages->errors.push_back(std::move(m));
        ++s.messages->errorCount;
    }
}

}  // namespace

void addParseError(DateTextScanner& s, const char* message) { addMessage(s, false, message); }
void addParseWarning(DateTextScanner& s, const char* message) { addMessage(s, true, message); }

void addRelativeAmount(int64_t& field, int64_t amount) {
    // Bounding the amount before the addition keeps the sum itself small. The second clamp then
    // holds the total within the limit, so huge amounts saturate instead of wrapping.
    amount = std::clamp(amount, -kRelativeLimit * 16, kRelativeLimit * 16);
    field = std::clamp(field + amount, -kRelativeLimit, kRelativeLimit);
}

// Returns false at the end of the text and true otherwise, even when the token was an error or was
// dropped. Each call that returns true moves the cursor by at least one byte, so a loop over it
// ends.
bool scanToken(DateTextScanner& s) {
    // Set before anything else, because messages and tokenText both refer to it.
    s.tokenStart = s.cursor;
    if (s.cursor >= s.length) return false;
    const Text in{s.text.data(), s.length};
    size_t best = 0;
    const Form* chosen = nullptr;
    const auto& starts = formStarts();
    const unsigned char first = static_cast<unsigned char>(s.text[s.cursor]);
    for (size_t i = 0; i < std::size(kForms); ++i) {
        if (!starts[i][first]) continue;
        const Form& form = kForms[i];
        size_t n = form.match(in, s.cursor);
        // Strictly greater, so an equally long later form does not replace an earlier one, and a
        // length of 0 is never chosen.
        if (n > best) {
            best = n;
            chosen = &form;
        }
    }
    if (!chosen) {
        addParseError(s, "Unexpected character");
        // Skips a single byte and resumes, so each byte that fits no form gets its own error.
        ++s.cursor;
        return true;
    }
    // The cursor has to move before the action runs, since tokenText takes the token to be
    // everything between tokenStart and the cursor.
    s.cursor += best;
    if (chosen->action) chosen->action(s);
    return true;
}

// --- token readers -------------------------------------------------------------------

int64_t readNumber(TokenCursor& c, int maxDigits, int* digitsOut) {
    while (c.at < c.end && !isDigit(*c.at)) ++c.at;
    // Everything up to the first digit has been skipped, signs and letters included, so callers
    // need not step over separators. With no digit left the answer is kUnsetField, which is
    // different from a written 0.
    if (c.at >= c.end) {
        if (digitsOut) *digitsOut = 0;
        return kUnsetField;
    }
    int64_t value = 0;
    int count = 0;
    // The digit limit splits numbers written together: on "20240305", limits of 4, 2 and 2 give
    // 2024, 3 and 5.
    while (count < maxDigits && c.at < c.end && isDigit(*c.at)) {
        // Too large a value sticks at kNumberLimit, while its digits are still consumed up to
        // maxDigits.
        value = std::min(kNumberLimit, value * 10 + (*c.at - '0'));
        ++c.at;
        ++count;
    }
    if (digitsOut) *digitsOut = count;
    return value;
}

int64_t readSignedNumber(TokenCursor& c, int maxDigits) {
    while (c.at < c.end && !isDigit(*c.at) && *c.at != '+' && *c.at != '-') ++c.at;
    if (c.at >= c.end) return kUnsetField;
    int sign = 1;
    while (c.at < c.end && (*c.at == '+' || *c.at == '-')) {
        // Each minus flips the sign, so "--5" is 5 and "+-5" is -5.
        if (*c.at == '-') sign = -sign;
        ++c.at;
    }
    int64_t n = readNumber(c, maxDigits);
    // The unset marker is passed on unchanged; multiplying it by the sign would make it look like
    // a number.
    return n == kUnsetField ? kUnsetField : sign * n;
}

double readFraction(TokenCursor& c, int maxChars) {
    while (c.at < c.end && !at(c, ".:0123456789")) ++c.at;
    std::string text;
    // maxChars counts the leading point as well, so a limit of 8 leaves room for seven digits.
    while (static_cast<int>(text.size()) < maxChars && at(c, ".:0123456789")) {
        text.push_back(*c.at);
        ++c.at;
    }
    // The 12-hour form allows a colon before the fraction, and from_chars accepts only a point:
    // ":25" is read as ".25" and gives 0.25.
    if (!text.empty() && text[0] == ':') text[0] = '.';
    // Locale-independent conversion; the decimal point is always ".".
    double value = 0;
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc()) return 0;
    return value;
}

// Returns the hours to add, not the new hour: -12 for 12 am, 0 for 12 pm, 12 for 3 pm and 0 for 3
// am. If no letter is found the answer is that for pm, so callers should know that a meridian is
// there.
int64_t readMeridian(TokenCursor& c, int64_t hour) {
    while (c.at < c.end && !at(c, "AaPp")) ++c.at;
    if (c.at >= c.end) return hour == 12 ? 0 : 12;
    int64_t adjustment = 0;
    if (*c.at == 'a' || *c.at == 'A')
        adjustment = hour == 12 ? -12 : 0;
    else
        adjustment = hour == 12 ? 0 : 12;
    ++c.at;
    // After the "a" or "p" this steps over ".m." or a bare "m". The min keeps the cursor inside
    // the token when the last point is missing, as in "a.m".
    size_t skip = at(c, ".") ? 3 : 1;
    c.at += std::min<size_t>(skip, c.end - c.at);
    return adjustment;
}

// Moves the cursor only when a suffix stands directly at it; blanks or other letters are left for
// the next reader.
void skipDaySuffix(TokenCursor& c) {
    if (c.end - c.at < 2 || isScannerWhiteSpace(*c.at)) return;
    std::string_view next(c.at, 2);
    for (std::string_view suffix : kDaySuffixes) {
        if (equalsIgnoringCase(next, suffix)) {
            c.at += 2;
            return;
        }
    }
}

// The cursor must already be on the first letter. The whole run of letters has to be a known word;
// an empty or unknown one gives month 0, not kUnsetField.
int64_t readMonth(TokenCursor& c) {
    const char* start = c.at;
    while (c.at < c.end && isLetter(*c.at)) ++c.at;
    std::string_view word(start, c.at - start);
    int64_t month = 0;
    for (const MonthWord& m : kMonthWords)
        if (equalsIgnoringCase(word, m.word)) month = m.month;
    return month;
}

int64_t readRelativeWord(TokenCursor& c, int32_t* behaviourOut) {
    skipChars(c, " \t-/");
    const char* start = c.at;
    while (c.at < c.end && isLetter(*c.at)) ++c.at;
    std::string_view word(start, c.at - start);
    const RelativeWord* found = nullptr;
    for (const RelativeWord& w : kRelativeWords)
        if (equalsIgnoringCase(word, w.word)) found = &w;
    // An unknown word gives 0, just as "this" does. behaviourOut is then left untouched, so
    // callers set it beforehand.
    if (!found) return 0;
    if (behaviourOut) *behaviourOut = found->behaviour;
    return found->amount;
}

namespace {
int32_t leadingNumber(std::string_view text) {
    int32_t value = 0;
    for (char ch : text) {
        if (!isDigit(ch)) break;
        value = value * 10 + (ch - '0');
    }
    return value;
}
}  // namespace

// Reads hours and minutes without a sign, which readZone has already taken. The length decides the
// shape: "5" is 300, while "530", "0530", "5:30" and "05:30" are all 330. An empty run or one
// longer than five bytes gives 0.
int32_t offsetTextToMinutes(TokenCursor& c) {
    const char* start = c.at;
    while (c.at < c.end && at(c, "0123456789:")) ++c.at;
    std::string_view run(start, c.at - start);
    size_t n = run.size();
    if (n == 1 || n == 2) return leadingNumber(run) * 60;
    if (n == 3 || n == 4) {
        if (run[1] == ':') return leadingNumber(run.substr(0, 1)) * 60 + leadingNumber(run.substr(2));
        if (run[2] == ':') return leadingNumber(run.substr(0, 2)) * 60 + leadingNumber(run.substr(3));
        int32_t v = leadingNumber(run);
        // Without a colon the last two digits are minutes: 530 gives 30 + 5 * 60 = 330.
        return v % 100 + (v / 100) * 60;
    }
    if (n == 5) {
        size_t colon = run.find(':');
        int32_t minutes = colon == std::string_view::npos ? 0 : leadingNumber(run.substr(colon + 1));
        return leadingNumber(run.substr(0, 2)) * 60 + minutes;
    }
    return 0;
}

// Returns minutes with the sign turned round, positive west of UTC: "+02:00" gives -120 and
// "-0700" gives 420. Code that uses zoneOffset has to keep to this direction.
int32_t readZone(TokenCursor& c, ParsedTime& time, int32_t* isDaylightOut, int* notFoundOut) {
    skipChars(c, " \t(");
    // Drops the prefix so that "GMT+2" is read as an offset. A plain "GMT" has no sign after it
    // and goes through the abbreviation lookup.
    if (c.end - c.at >= 4 && equalsIgnoringCase(std::string_view(c.at, 3), "GMT") && (c.at[3] == '+' || c.at[3] == '-'))
        c.at += 3;
    int32_t result = 0;
    if (at(c, "+-")) {
        bool plus = *c.at == '+';
        ++c.at;
        time.isLocalTime = 1;
        time.zoneType = kZoneTypeOffset;
        if (isDaylightOut) *isDaylightOut = 0;
        if (notFoundOut) *notFoundOut = 0;
        int32_t minutes = offsetTextToMinutes(c);
        result = plus ? -minutes : minutes;
    } else {
        time.isLocalTime = 1;
        const char* start = c.at;
        while (c.at < c.end && *c.at != ' ' && *c.at != ')') ++c.at;
        std::string_view word(start, c.at - start);
        const ZoneAbbreviationEntry* entry = lookupZoneAbbreviation(word);
        if (entry) {
            if (isDaylightOut) *isDaylightOut = entry->daylight;
            time.zoneType = kZoneTypeAbbreviation;
            setZoneAbbreviation(time, word);
            // Dividing by -60 turns seconds east into minutes west. For a daylight entry the extra
            // hour is taken out again and carried by the flag instead: an offset of -14400 with
            // daylight set gives 240 + 60 = 300.
            result = static_cast<int32_t>(static_cast<int64_t>(entry->offset) / -60) + (entry->daylight ? 60 : 0);
        } else {
            // Set only on failure in this branch, so callers start it at 0. The offset falls back
            // to 0 and the zone type keeps its earlier value.
            if (notFoundOut) *notFoundOut = 1;
            result = 0;
        }
    }
    skipChars(c, ")");
    return result;
}
