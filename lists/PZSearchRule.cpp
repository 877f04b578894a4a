/*
 * Turns one saved-search rule into an SQL condition on the tasks table. sql() checks the field
 * code and puts parentheses around what fragment() returns; fragment() picks a builder by field,
 * such as flag, text, note, time of day, date or repeat. The value is read through the conversions
 * at the end, where quoting, LIKE escaping and number limits are applied. An empty result says
 * that the rule has no condition, while "0" is a condition that is false for every task. The group
 * fields replace the rule's value on the way, so sql() changes the object.
 */
#include "lists/PZSearchRule.hpp"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/Clock.hpp"
#include "platform/Value.hpp"
#include "store/Context.hpp"
#include "store/Folder.hpp"
#include "store/Goal.hpp"
#include "store/Location.hpp"
#include "store/StringSQL.hpp"
#include "values/PZRepeat.hpp"
#include "values/PZValueText.hpp"
#include "values/dateparse/DateTextParser.hpp"

using pzvalues::format;
using Arg = pzvalues::FormatArg;

namespace {

// Columns by field code.
const char* const kColumns[] = {
    "pk",        "added_by", "completed", "context",  "date_added", "completed", "modified", "duedate",
    "duetime",   "folder",   "goal",      "duration", "note",       "priority",  "repeat",   "starred",
    "startdate", "status",   "tag",       "title",    "timer",      "via",       "parent",   "children",
    "location",  "starttime", "attachment", "reminder", "shared",
};
// The last index of kColumns, which has 29 entries in the order of the Field enum. fieldName() and
// sql() check against it before indexing, so a new column at the end needs this number raised with
// it.
constexpr std::int32_t kLastField = 28;

// The system clock in whole seconds since 1970.
std::int64_t nowSeconds() { return static_cast<std::int64_t>(std::floor(platform::Clock::shared().now())); }

// The saved-search reading of a date text: "no date" (or nothing) is 0;
// otherwise the text read on the UTC clock with now as reference.
std::int64_t secondsOfDateText(const std::string& text) {
    // The result 0 formats as 1970-01-01, and so does a column holding 0, so "is no date" finds
    // the tasks whose date is stored as 0.
    if (text.empty() || text == "no date") return 0;
    return unixTimeFromDateText(text, nowSeconds());
}

// A flag column's test: set for "is", clear for "is not".
std::string flagFragment(std::int32_t criteria, const char* set, const char* clear) {
    // Flags know two criteria; another one leaves the fragment empty, and sql() then returns the
    // empty text.
    if (criteria == PZSearchRule::Is) return set;
    if (criteria == PZSearchRule::IsNot) return clear;
    return std::string();
}

const char* comparison(std::int32_t criteria) {
    // A null result tells the caller that the criterion is no plain comparison: the time and date
    // builders go on to their range cases, and the duration field gives no fragment.
    switch (criteria) {
        case PZSearchRule::Is: return "=";
        case PZSearchRule::IsNot: return "!=";
        case PZSearchRule::GreaterThan: return ">";
        case PZSearchRule::LessThan: return "<";
        default: return nullptr;
    }
}

// A LIKE pattern's literal with its escape clause: before + value + after.
std::string like(const std::string& column, const char* op, const char* before, const std::string& value,
                 const char* after) {
    // The value must already come from likeValue(), so that only the wildcards in before and after
    // are active. "Begins with" 50% on title gives title LIKE '50\%%' ESCAPE '\', where the first
    // % is a plain character and the second the wildcard.
    return column + " " + op + " '" + before + value + after + "' ESCAPE '\\'";
}

std::string textFragment(const std::string& column, std::int32_t criteria, const PZSearchRule& rule) {
    // The exact tests use stringValue() and the pattern tests likeValue(), since = and != would
    // compare the added backslashes literally. The column goes in unquoted, so it must be a name
    // from the code, not from the value.
    switch (criteria) {
        case PZSearchRule::Contains: return like(column, "LIKE", "%", rule.likeValue(), "%");
        case PZSearchRule::Is: return column + " = '" + rule.stringValue() + "'";
        case PZSearchRule::BeginsWith: return like(column, "LIKE", "", rule.likeValue(), "%");
        case PZSearchRule::EndsWith: return like(column, "LIKE", "%", rule.likeValue(), "");
        case PZSearchRule::DoesNotContain: return like(column, "NOT LIKE", "%", rule.likeValue(), "%");
        case PZSearchRule::IsNot: return column + " != '" + rule.stringValue() + "'";
        default: return std::string();
    }
}

std::string noteFragment(std::int32_t criteria, const PZSearchRule& rule) {
    const bool empty = !rule.value() || rule.value()->empty();
    if (empty) {
        // This range relies on the codes 1 to 4 being Contains, Is, BeginsWith and EndsWith. With
        // nothing to look for, these four mean "has no note" and the two negative criteria below
        // mean "has a note".
        if (criteria >= PZSearchRule::Contains && criteria <= PZSearchRule::EndsWith)
            return "note ISNULL OR length(note) = 0 ";
        if (criteria == PZSearchRule::DoesNotContain || criteria == PZSearchRule::IsNot)
            return "note NOTNULL AND length(note) != 0 ";
        return std::string();
    }
    const std::string blank = "(note ISNULL OR length(note) = 0)";
    // In SQL a comparison with NULL is neither true nor false, so a task without a note would drop
    // out of NOT LIKE and !=. The blank test joined with OR brings it back, because a missing note
    // does not contain the text.
    switch (criteria) {
        case PZSearchRule::DoesNotContain: return "(note NOTNULL AND " + textFragment("note", criteria, rule) + ") OR " + blank;
        case PZSearchRule::IsNot: return "(note NOTNULL AND " + textFragment("note", criteria, rule) + ") OR " + blank;
        default: {
            std::string test = textFragment("note", criteria, rule);
            // An unsupported criterion must stay empty here; with the prefix it would end in a
            // dangling AND.
            return test.empty() ? test : "note NOTNULL AND " + test;
        }
    }
}

// strftime('%H:%M', x, 'unixepoch') of a column or a number of seconds.
std::string timeOfDay(const std::string& x) { return "strftime('%H:%M', " + x + ", 'unixepoch')"; }

std::string timeOfDayFragment(const std::string& column, std::int32_t criteria, std::int64_t minutes) {
    // The value counts minutes after midnight: 570 becomes 34200 seconds, which strftime shows as
    // 09:30.
    const std::int64_t d = minutes * 60;
    const double now = platform::Clock::shared().now();
    // The current time is shifted by the local offset so that formatting it as UTC shows the local
    // wall clock. At 12:00 UTC with an offset of 7200 seconds it reads 14:00.
    const auto wallNow = static_cast<std::int64_t>(std::floor(now)) + pzvalues::defaultZoneOffsetAt(now);
    const std::string t = timeOfDay(column);
    auto at = [](std::int64_t seconds) { return timeOfDay(std::to_string(seconds)); };
    // HH:MM has a fixed width with leading zeros, so comparing the texts orders them as times.
    // Seconds play no part.
    if (const char* op = comparison(criteria)) return t + " " + op + " " + at(d);
    switch (criteria) {
        case PZSearchRule::WithinLast: return t + " <= " + at(wallNow) + " AND " + t + " > " + at(wallNow - d);
        case PZSearchRule::NotWithinLast: return t + " > " + at(wallNow) + " OR " + t + " < " + at(wallNow - d);
        case PZSearchRule::WithinNext: return t + " >= " + at(wallNow) + " AND " + t + " < " + at(wallNow + d);
        case PZSearchRule::NotWithinNext: return t + " < " + at(wallNow) + " OR " + t + " > " + at(wallNow + d);
        case PZSearchRule::IsSet: return column + " != 0";
        case PZSearchRule::IsNotSet: return column + " = 0";
        // A text criterion such as Contains matches no task here, whereas dateFragment() gives no
        // fragment for it.
        default: return "0";
    }
}

std::string dateFragment(const std::string& column, std::int32_t criteria, const PZSearchRule& rule) {
    const std::int64_t now = nowSeconds();
    const std::int64_t n = rule.numericValue();
    // YYYY-MM-DD texts sort in calendar order, so the comparison operators work on them as on
    // dates.
    const std::string day = "strftime('%Y-%m-%d', " + column + ", 'unixepoch')";
    // Only the calendar day of the value counts.
    if (const char* op = comparison(criteria)) {
        const std::int64_t v = secondsOfDateText(rule.value().value_or(""));
        return day + " " + op + " strftime('%Y-%m-%d', " + std::to_string(v) + ", 'unixepoch')";
    }
    // Today, or today moved by N days ("-" into the past), in the UTC calendar.
    auto today = [now](const char* sign, std::int64_t days) {
        // SQLite moves the date through a modifier: the sign "-" with 7 days appends '-7 DAY', an
        // empty sign '7 DAY'. A null sign appends nothing and leaves today.
        std::string text = "strftime('%Y-%m-%d', " + std::to_string(now) + ", 'unixepoch'";
        if (sign) text += ", '" + std::string(sign) + std::to_string(days) + " DAY'";
        return text + ")";
    };
    // Within (or not within) the last or next N days: two bounds.
    static const struct {
        std::int32_t criteria;
        const char *nearOp, *joiner, *farOp, *sign;
    } ranges[] = {
        {PZSearchRule::WithinLast, "<=", "AND", ">=", "-"},
        {PZSearchRule::NotWithinLast, ">", "OR", "<", "-"},
        {PZSearchRule::WithinNext, ">=", "AND", "<=", ""},
        {PZSearchRule::NotWithinNext, "<", "OR", ">", ""},
    };
    // The near bound is today and the far one today moved by N, and the "within" rows include
    // both: WithinLast with 7 accepts today and the seven days before, eight dates in all. The
    // "not" rows reverse both operators and the joiner, which makes them the exact opposite.
    for (const auto& r : ranges) {
        if (r.criteria != criteria) continue;
        return day + " " + r.nearOp + " " + today(nullptr, 0) + " " + r.joiner + " " + day + " " + r.farOp + " " +
               today(r.sign, n);
    }
    // On (or not on) the day N days from or before today.
    static const struct {
        std::int32_t criteria;
        const char *op, *sign;
    } days[] = {
        {PZSearchRule::DaysFromToday, "=", ""},
        {PZSearchRule::NotDaysFromToday, "!=", ""},
        {PZSearchRule::DaysBeforeToday, "=", "-"},
        {PZSearchRule::NotDaysBeforeToday, "!=", "-"},
    };
    for (const auto& d : days) {
        if (d.criteria == criteria) return day + " " + d.op + " " + today(d.sign, n);
    }
    switch (criteria) {
        case PZSearchRule::IsSet: return column + " != 0";
        case PZSearchRule::IsNotSet: return column + " = 0";
        default: return std::string();
    }
}

std::string repeatFragment(std::int32_t criteria, std::int64_t code) {
    // Every N units (type 1) by the code modulo 100.
    static const struct {
        int interval, unit;
    } rules[] = {{1, PZRepeat::UnitWeek},  {1, PZRepeat::UnitMonth}, {1, PZRepeat::UnitYear},  {1, PZRepeat::UnitDay},
                 {2, PZRepeat::UnitWeek},  {2, PZRepeat::UnitMonth}, {6, PZRepeat::UnitMonth}, {3, PZRepeat::UnitMonth}};
    // The last two digits choose the row, and a code above 20 sets the from-completion flag: 3
    // gives every 1 year, 103 the same interval with the flag. Codes 9 to 99 fail the check below,
    // as their remainder is above 8.
    const std::int64_t kind = code % 100;
    // A code without a rule has no text to compare: the rule gives no fragment.
    if (kind < 1 || kind > 8 || (criteria != PZSearchRule::Is && criteria != PZSearchRule::IsNot)) return std::string();
    PZRepeat repeat;
    repeat.setRepeatType(PZRepeat::TypeEvery);
    repeat.setRepeatInterval(rules[kind - 1].interval);
    repeat.setRepeatUnit(rules[kind - 1].unit);
    repeat.setRepeatFromCompletionDate(code > 20);
    // The test is text equality, so a task matches only when its column holds exactly what
    // storedRepeatString() writes for this rule.
    const std::string text = stringByEscapingSingleQuotes(repeat.storedRepeatString());
    return std::string("repeatA ") + (criteria == PZSearchRule::Is ? "=" : "!=") + " '" + text + "'";
}

// The leading integer of a text, held to 32 bits.
std::int64_t leadingInteger(const std::string& text) {
    return std::clamp<std::int64_t>(platform::Value(text).integerValue(), INT32_MIN, INT32_MAX);
}

}  // namespace

std::string PZSearchRule::fieldName(std::int32_t field) {
    if (field < 0 || field > kLastField) return std::string();
    return kColumns[field];
}

std::string PZSearchRule::sql() {
    if (field_ < 0 || field_ > kLastField) return std::string();
    // The parentheses keep an OR inside the fragment, as in the note and "not within" cases, from
    // mixing with operators put around it. A group field needs a fresh value for each call:
    // fragment() leaves the local row id in value_, and a second call would look that up as a
    // service id.
    std::string text = fragment();
    return text.empty() ? text : "(" + text + ")";
}

std::string PZSearchRule::fragment() {
    const std::string column = fieldName(field_);
    switch (field_) {
        case FieldAny: return "tasks.pk!=0";
        case FieldCompleted: return flagFragment(criteria_, "completed != 0", "completed = 0");
        case FieldStar: return flagFragment(criteria_, "starred = 1", "starred = 0");
        case FieldSubtask: return flagFragment(criteria_, "parentid != 0", "parentid = 0");
        case FieldHasSubtasks: return flagFragment(criteria_, "tasks.children != 0", "tasks.children = 0");
        case FieldHasFile: return flagFragment(criteria_, "has_file != 0", "has_file = 0");
        case FieldHasAlarm: return flagFragment(criteria_, "reminder != 0", "reminder = 0");
        case FieldShared: return flagFragment(criteria_, "shared != 0", "shared = 0");

        case FieldContext:
        case FieldFolder:
        case FieldGoal:
        case FieldLocation: {
            const auto remote = static_cast<std::int32_t>(numericValue());
            std::uint32_t local = 0;
            if (field_ == FieldContext) local = Context::localIDForRemoteID(remote);
            else if (field_ == FieldFolder) local = Folder::localIDForRemoteID(remote);
            else if (field_ == FieldGoal) local = Goal::localIDForRemoteID(remote);
            else local = Location::localIDForRemoteID(remote);
            // The local id goes back into value_ because the shared cases below read it with
            // numericValue(), as they do for the plain number fields.
            value_ = std::to_string(static_cast<std::int32_t>(local));
            [[fallthrough]];
        }
        case FieldAddedBy:
        case FieldPriority:
        case FieldStatus:
        case FieldVia:
            if (criteria_ == Is) return column + " = " + std::to_string(numericValue());
            if (criteria_ == IsNot) return column + " != " + std::to_string(numericValue());
            return std::string();

        case FieldTag:
        case FieldTitle: return textFragment(column, criteria_, *this);
        case FieldNote: return noteFragment(criteria_, *this);

        case FieldLength: {
            const char* op = comparison(criteria_);
            return op ? "duration " + std::string(op) + " " + std::to_string(durationValue()) : std::string();
        }
        case FieldTimer: {
            const std::int64_t v = timerValue();
            // A timer with timeron > 0 is running, so the time since then is added to the stored
            // seconds: 3600 stored and started 2400 seconds ago makes 6000, which passes "greater
            // than" 1:30 (5400). Is and IsNot look at the stored seconds alone.
            const std::vector<Arg> args{v, nowSeconds()};
            switch (criteria_) {
                case Is: return "timer = " + std::to_string(v);
                case IsNot: return "timer != " + std::to_string(v);
                case GreaterThan:
                    return format("( (timeron=0 AND timer >= %1$d) OR (timeron > 0 AND timer + %2$d - timeron >= %1$d) )",
                                  args);
                case LessThan:
                    return format("( (timeron=0 AND timer <= %1$d) OR (timeron > 0 AND timer + %2$d - timeron <= %1$d) )",
                                  args);
                default: return "0";
            }
        }
        case FieldDueTime:
        case FieldStartTime: return timeOfDayFragment(column, criteria_, numericValue());
        case FieldDateAdded:
        case FieldCompletedDate:
        case FieldModified:
        case FieldDueDate:
        case FieldStartDate: return dateFragment(column, criteria_, *this);
        case FieldRepeat: return repeatFragment(criteria_, numericValue());
        default: return std::string();
    }
}

// --- value conversions ----------------------------------------------------------------------------

std::int64_t PZSearchRule::numericValue() const { return leadingInteger(value_.value_or("")); }

// Doubling the quote is enough for an SQLite text literal, where a backslash has no special
// meaning.
std::string PZSearchRule::stringValue() const { return stringByEscapingSingleQuotes(value_.value_or("")); }

std::string PZSearchRule::likeValue() const {
    std::string out;
    // Going byte by byte suits UTF-8, as these ASCII bytes never occur inside a multi-byte
    // character. The value a_b% becomes a\_b\%.
    for (char c : stringValue()) {
        if (c == '\\') out += "\\\\";
        else if (c == '_') out += "\\_";
        else if (c == '%') out += "\\%";
        else out += c;
    }
    return out;
}

std::int64_t PZSearchRule::durationValue() const {
    const std::string text = value_.value_or("");
    if (text.empty()) return 0;
    double number = platform::Value(text).doubleValue();
    // Stops NaN, which the clamp below cannot bring into range, before the integer cast. An
    // infinite number also counts as 0.
    if (!std::isfinite(number)) return 0;
    // An h wins over a d, and neither means minutes: 1.5 with an h gives 5400, 2 with a d 172800,
    // and 90 alone 5400.
    if (text.find_first_of("hH") != std::string::npos) number *= 3600;
    else if (text.find_first_of("dD") != std::string::npos) number *= 86400;
    else number *= 60;
    return static_cast<std::int64_t>(std::clamp(std::trunc(number), -9.0e15, 9.0e15));
}

std::int64_t PZSearchRule::timerValue() const {
    const std::string text = value_.value_or("");
    if (text.empty()) return 0;
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos) return leadingInteger(text) * 60;
    if (text.find(':', colon + 1) != std::string::npos) return 0;
    // 1:30 gives 3600 + 1800 = 5400. Each part is held to 32 bits before it is multiplied, so the
    // sum cannot overflow. Minutes may pass 59: 0:90 is 5400 as well.
    return leadingInteger(text.substr(0, colon)) * 3600 + leadingInteger(text.substr(colon + 1)) * 60;
}
