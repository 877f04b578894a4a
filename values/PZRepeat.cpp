/*
 * Converts a repeat rule between stored English text, separate fields, a display sentence and a
 * next date. Setting the text runs parseRepeatString, which picks a type and then feeds the words
 * one by one to the field setters; a rule from the reminders store fills the same fields directly.
 * The two text writers and the date calculation read the fields back. repeatUnit_ and
 * repeatInterval_ change meaning with the type: for an nth-weekday rule they hold a weekday and an
 * ordinal index. The type must be set before the other fields, because setRepeatType can reset
 * them.
 */
#include "values/PZRepeat.hpp"

#include <algorithm>
#include <climits>
#include <map>

#include <unicode/calendar.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "lists/PZItemDescriptor.hpp"
#include "values/Inflection.hpp"
#include "values/PZDate.hpp"
#include "values/PZValueText.hpp"

using pzvalues::localized;

namespace {

// The index is the Unit code. The order must also match the first four entries of allWords and the
// calendar fields in nextRepeatDateFromDate.
const char* const kUnitNames[] = {"Day", "Week", "Month", "Year"};
// Indexed by repeatInterval_ in an nth-weekday rule: 0 is "1st" and 5 is "last".
const char* const kNthNames[] = {"1st", "2nd", "3rd", "4th", "5th", "last"};
// Index 0 is Sunday, as in repeatingWeekdays_, while ICU and the recurrence rules count from 1.
const char* const kWeekdayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

icu::UnicodeString lower(const icu::UnicodeString& s) {
    icu::UnicodeString out(s);
    out.toLower(icu::Locale::getRoot());
    return out;
}

// Searches from the start after each removal, so a match formed by joining the two remaining ends
// is removed too.
void removeAll(icu::UnicodeString& text, const icu::UnicodeString& what) {
    int32_t at;
    while ((at = text.indexOf(what)) >= 0) text.remove(at, what.length());
}

// Splits at every white-space or line-end character; two in a row give an empty word.
std::vector<icu::UnicodeString> splitAtWhiteSpace(const icu::UnicodeString& text) {
    // Starts with one empty word, so back() is valid at once and empty text gives one empty word,
    // not an empty list.
    std::vector<icu::UnicodeString> words(1);
    for (int32_t i = 0; i < text.length(); i = text.moveIndex32(i, 1)) {
        UChar32 c = text.char32At(i);
        if (u_isUWhiteSpace(c))
            words.emplace_back();
        else
            words.back().append(c);
    }
    return words;
}

// Moves by whole code points, so a surrogate pair is never cut. Text made up only of dropped
// characters gives an empty string.
icu::UnicodeString trimmed(const icu::UnicodeString& s, bool (*drop)(UChar32)) {
    int32_t start = 0, end = s.length();
    while (start < end && drop(s.char32At(start))) start = s.moveIndex32(start, 1);
    while (end > start) {
        int32_t before = s.moveIndex32(end, -1);
        if (!drop(s.char32At(before))) break;
        end = before;
    }
    return icu::UnicodeString(s, start, end - start);
}

// ICU's test returns UBool, so this wrapper supplies the exact function type that trimmed expects.
bool isWhiteSpace(UChar32 c) { return u_isUWhiteSpace(c); }
bool isPunctuation(UChar32 c) { return u_ispunct(c); }

std::string singular(const std::string& word) { return Inflection::sharedInflection().singularize(word); }

// Reads ASCII digits up to the first other character: "12th" gives 12 and "x2" gives 0. Capping at
// INT_MAX in each round keeps the next multiplication within long long, however long the word is.
int leadingInteger(const std::string& word) {
    long long value = 0;
    for (char c : word) {
        if (c < '0' || c > '9') break;
        value = std::min<long long>(value * 10 + (c - '0'), INT_MAX);
    }
    return static_cast<int>(value);
}

bool containsDigit(const icu::UnicodeString& word) {
    for (int32_t i = 0; i < word.length(); i = word.moveIndex32(i, 1))
        if (u_isdigit(word.char32At(i))) return true;
    return false;
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
    return out;
}

// Keeps the order of the English table, so the same index serves both lists.
std::vector<std::string> localizedList(const char* const* english, std::size_t n) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(localized(english[i]));
    return out;
}

}  // namespace

// --- construction -----------------------------------------------------------------------

PZRepeat PZRepeat::pzRepeatWithRepeatString(const std::optional<std::string>& text) {
    PZRepeat r;
    r.setRepeatString(text);
    return r;
}

// Fills the fields but not repeatString_; storedRepeatString writes the text for such a rule. A
// rule that the fields cannot express stays TypeNone, so isEmpty tells the caller.
PZRepeat PZRepeat::pzRepeatWithEKRecurrentceRule(const RecurrenceRule& rule) {
    PZRepeat r;
    // Used for weekly, monthly and yearly rules, where an interval outside 1 to 51 becomes 0. The
    // daily case passes its interval on unchanged.
    const int interval = rule.interval >= 1 && rule.interval <= 51 ? rule.interval : 0;
    switch (rule.frequency) {
        case RecurrenceRule::Daily:
            r.setRepeatType(TypeEvery);
            r.setRepeatUnit(UnitDay);
            r.setRepeatInterval(rule.interval);
            break;
        case RecurrenceRule::Weekly:
            if (!rule.daysOfTheWeek.empty()) {
                // This type has weekday flags and no interval, so the rule's interval is not
                // carried over.
                r.setRepeatType(TypeWeekdays);
                for (const auto& day : rule.daysOfTheWeek)
                    if (day.dayOfTheWeek >= 1 && day.dayOfTheWeek <= 7) r.setWeekday(day.dayOfTheWeek - 1, true);
            } else {
                r.setRepeatType(TypeEvery);
                r.setRepeatUnit(UnitWeek);
                r.setRepeatInterval(interval);
            }
            break;
        case RecurrenceRule::Monthly:
            if (!rule.daysOfTheWeek.empty()) {
                // The fields have room for one weekday and one ordinal, so further entries are not
                // read.
                const auto& first = rule.daysOfTheWeek.front();
                r.setRepeatType(TypeNthWeekdayOfMonth);
                // Turns the week number into an index of kNthNames: -1 becomes 5 ("last") and 2
                // becomes 1 ("2nd"). Other numbers leave the 0 set by setRepeatType, which is
                // "1st".
                if (first.weekNumber == -1) r.setRepeatInterval(5);
                else if (first.weekNumber >= 1 && first.weekNumber <= 5) r.setRepeatInterval(first.weekNumber - 1);
                // The weekday of the rule's entry (1 Sunday to 7 Saturday).
                if (first.dayOfTheWeek >= 1 && first.dayOfTheWeek <= 7) r.setRepeatUnit(first.dayOfTheWeek - 1);
            } else if (rule.daysOfTheMonth.empty() && rule.daysOfTheYear.empty() && rule.weeksOfTheYear.empty() &&
                       rule.monthsOfTheYear.empty()) {
                r.setRepeatType(TypeEvery);
                r.setRepeatUnit(UnitMonth);
                r.setRepeatInterval(interval);
            }
            break;
        case RecurrenceRule::Yearly:
            // A rule tied to days of the year has no matching type and stays empty.
            if (rule.daysOfTheYear.empty()) {
                r.setRepeatType(TypeEvery);
                r.setRepeatUnit(UnitYear);
                r.setRepeatInterval(interval);
            }
            break;
        default:
            break;
    }
    return r;
}

std::vector<PZItemDescriptor> PZRepeat::repeatWeekdayDisplayList() {
    // Rows are numbered by position, so this list must hold seven names with Sunday first.
    std::vector<std::string> names = pzvalues::standaloneWeekdayNames(pzvalues::dateLocale(), false);
    std::vector<PZItemDescriptor> rows;
    for (int day = 0; day < 7; ++day)
        rows.push_back(PZItemDescriptor::pzItemDescripterWithTypeGroupID(PZItemKindWeekday, day, names[day]));
    return rows;
}

// --- fields -------------------------------------------------------------------------------

void PZRepeat::setRepeatString(const std::optional<std::string>& text) {
    // Equal text returns before parsing, so field changes made since the last parse stay in place.
    if (text == repeatString_) return;
    repeatString_ = text;
    parseRepeatString();
}

// Choosing TypeNone drops the stored text as well as the fields. An unknown code leaves the rule
// unchanged.
void PZRepeat::setRepeatType(int type) {
    if (type == repeatType_) return;
    if (type == TypeNone) {
        repeatString_.reset();
        clear();
        return;
    }
    if (type < TypeEvery || type > TypeWithParent) return;
    // Changing from one real type to another wipes the old fields, including the completion-date
    // flag. Coming from TypeNone nothing is wiped, and parseRepeatString relies on this because it
    // sets that flag before the type.
    if (repeatType_ != TypeNone) clear();
    repeatType_ = type;
    if (type == TypeEvery) repeatUnit_ = UnitDay;
    // The unit or interval may have been set while there was no type, so both start again as "1st"
    // and Sunday.
    if (type == TypeNthWeekdayOfMonth) repeatInterval_ = repeatUnit_ = 0;
}

// Leaves repeatString_ alone, so passing that same text to setRepeatString afterwards does not
// fill the fields again.
void PZRepeat::clear() {
    repeatType_ = TypeNone;
    repeatingWeekdays_.fill(false);
    repeatInterval_ = 0;
    repeatUnit_ = 0;
    repeatFromCompletionDate_ = false;
}

bool PZRepeat::anyWeekdaySelected() const {
    return std::any_of(repeatingWeekdays_.begin(), repeatingWeekdays_.end(), [](bool b) { return b; });
}

// Does not touch the type; an index outside 0 to 6 is ignored.
void PZRepeat::setWeekday(int index, bool on) {
    if (index >= 0 && index < 7) repeatingWeekdays_[index] = on;
}

// Picks the type if none is set yet. Under another type the call does nothing, so a stray unit
// word cannot overwrite a weekday held in repeatUnit_.
void PZRepeat::setRepeatUnitForUnit(int unit) {
    if (repeatType_ == TypeNone) setRepeatType(TypeEvery);
    if (repeatType_ == TypeEvery) repeatUnit_ = unit;
}

void PZRepeat::setRepeatOnTheForType(int ordinal) {
    if (repeatType_ == TypeNone) setRepeatType(TypeNthWeekdayOfMonth);
    if (repeatType_ == TypeNthWeekdayOfMonth) repeatInterval_ = ordinal;
}

// A weekday adds to the selection in a weekdays rule but replaces the single weekday in an
// nth-weekday rule.
void PZRepeat::setRepeatingWeekDay(int weekday) {
    if (repeatType_ == TypeNone) setRepeatType(TypeWeekdays);
    if (repeatType_ == TypeWeekdays) setWeekday(weekday, true);
    else if (repeatType_ == TypeNthWeekdayOfMonth) repeatUnit_ = weekday;
}

// Guards the table lookups of both text writers. The interval of a TypeEvery rule is not checked
// because it is printed as a number and indexes nothing.
bool PZRepeat::fieldsInRange() const {
    switch (repeatType_) {
        case TypeEvery: return repeatUnit_ >= 0 && repeatUnit_ <= 3;
        case TypeNthWeekdayOfMonth:
            return repeatInterval_ >= 0 && repeatInterval_ <= 5 && repeatUnit_ >= 0 && repeatUnit_ <= 6;
        default: return true;
    }
}

// --- word lists ---------------------------------------------------------------------------

const std::vector<std::string>& PZRepeat::allWords() {
    // The positions carry meaning for the parser: 0 to 3 are units, 4 to 9 ordinals and 10 to 16
    // weekdays from Sunday. Entries are lower-case singulars because words are brought to that
    // form before the lookup.
    static const std::vector<std::string> words = {"day", "week", "month", "year", "1st", "2nd",
                                                   "3rd", "4th",  "5th",   "last", "sun", "mon",
                                                   "tue", "wed",  "thu",   "fri",  "sat"};
    return words;
}

std::vector<std::string> PZRepeat::localizedSingularUnitNames() const { return localizedList(kUnitNames, 4); }

std::vector<std::string> PZRepeat::localizedPluralUnitNames() const {
    // Whole plural words are translated, since adding an "s" works only for the stored English
    // text.
    static const char* const plural[] = {"Days", "Weeks", "Months", "Years"};
    return localizedList(plural, 4);
}

std::vector<std::string> PZRepeat::localizedNthNames() const { return localizedList(kNthNames, 6); }

std::vector<std::string> PZRepeat::localizedWeekdayShortNames() const {
    // Weekday symbols are costly to load; keep them per thread and locale.
    thread_local std::map<std::string, std::vector<std::string>> cache;
    // Read on each call, so a change of interface language selects another cache entry.
    icu::Locale locale = pzvalues::interfaceLocale();
    auto it = cache.find(locale.getName());
    if (it == cache.end())
        it = cache.emplace(locale.getName(), pzvalues::standaloneWeekdayNames(locale, true)).first;
    return it->second;
}

// --- parsing and writing ----------------------------------------------------------------------

void PZRepeat::parseRepeatString() {
    // Takes its own copy of the text, as the steps below cut pieces out of it while repeatString_
    // must keep the original.
    icu::UnicodeString text = lower(icu::UnicodeString::fromUTF8(repeatString_.value_or(std::string())));
    clear();
    if (text.isEmpty()) return;

    if (text.indexOf(icu::UnicodeString("completion date")) >= 0) {
        repeatFromCompletionDate_ = true;
        // The longer phrase, from the English display sentence, must go first. Removing the
        // shorter one first would leave the word "rescheduled" behind, and the three-word test
        // below would fail.
        removeAll(text, icu::UnicodeString(". rescheduled from completion date"));
        removeAll(text, icu::UnicodeString(" from completion date"));
    }

    // Split after the completion-date phrase is gone, so "every 2 weeks from completion date"
    // counts as three words.
    std::vector<icu::UnicodeString> firstSplit = splitAtWhiteSpace(text);
    const icu::UnicodeString ofEachMonth(" of each month");
    if (text.indexOf(icu::UnicodeString("parent")) >= 0) {
        setRepeatType(TypeWithParent);
        // Emptied so that the word loop cannot change the fields of a parent rule.
        text.remove();
    } else if (text.indexOf(ofEachMonth) >= 0) {
        setRepeatType(TypeNthWeekdayOfMonth);
        removeAll(text, ofEachMonth);
    } else if (firstSplit.size() == 3) {
        // The unit word is trimmed as the words are below, so that a closing period
        // ("every 2 weeks.") still names the unit.
        icu::UnicodeString word = trimmed(firstSplit[2], isPunctuation);
        std::string third = pzvalues::toUtf8(lower(icu::UnicodeString::fromUTF8(singular(pzvalues::toUtf8(word)))));
        bool isUnit = false;
        for (const char* unit : kUnitNames)
            if (third == pzvalues::toUtf8(lower(icu::UnicodeString(unit)))) isUnit = true;
        // Three words alone do not decide the type: "every 2 weeks" ends in a unit, while "every
        // mon, wed" ends in a weekday.
        setRepeatType(isUnit ? TypeEvery : TypeWeekdays);
    } else {
        setRepeatType(TypeWeekdays);
    }

    const auto& words = allWords();
    for (const icu::UnicodeString& raw : splitAtWhiteSpace(text)) {
        // Trimming takes the comma off "mon," and the period off a closing word, which would
        // otherwise miss the list.
        icu::UnicodeString word = trimmed(trimmed(raw, isWhiteSpace), isPunctuation);
        std::string key = pzvalues::toUtf8(lower(icu::UnicodeString::fromUTF8(singular(pzvalues::toUtf8(word)))));
        auto at = std::find(words.begin(), words.end(), key);
        // The list is tried before the digit test because "2nd" contains a digit too. As a listed
        // word at position 5 it gives ordinal index 1; read as the number 2 it would mean "3rd".
        if (at != words.end()) {
            int position = static_cast<int>(at - words.begin());
            if (position <= 3) setRepeatUnitForUnit(position);
            else if (position <= 9) setRepeatOnTheForType(position - 4);
            else setRepeatingWeekDay(position - 10);
        } else if (containsDigit(word)) {
            // Also reached by an unlisted ordinal. "The 6th Tue of each month" stores 6, which
            // fieldsInRange then rejects.
            setRepeatInterval(leadingInteger(pzvalues::toUtf8(word)));
        }
    }
}

std::string PZRepeat::storedRepeatString() const {
    // A rule outside the name tables gives back its original text, so writing it out does not lose
    // what the parser could not hold.
    if (!fieldsInRange()) return repeatString_.value_or(std::string());
    std::string text;
    switch (repeatType_) {
        case TypeEvery:
            // The number is written even for 1, as in "Every 1 Day", which keeps the three-word
            // form that the parser recognizes.
            text = pzvalues::format(repeatInterval_ == 1 ? "Every %d %@" : "Every %d %@s",
                                    {std::int64_t(repeatInterval_), std::string(kUnitNames[repeatUnit_])});
            break;
        case TypeNthWeekdayOfMonth:
            text = pzvalues::format("The %@ %@ of each month", {std::string(kNthNames[repeatInterval_]),
                                                                std::string(kWeekdayNames[repeatUnit_])});
            break;
        case TypeWeekdays: {
            std::vector<std::string> days;
            for (int i = 0; i < 7; ++i)
                if (repeatingWeekdays_[i]) days.push_back(kWeekdayNames[i]);
            text = "Every " + joined(days, ", ");
            break;
        }
        case TypeWithParent: text = "With Parent"; break;
        // An empty rule gives empty text, and the check below keeps the completion-date phrase
        // from standing alone.
        default: break;
    }
    // The stored text stays English in every interface language, so it parses back.
    if (!text.empty() && repeatFromCompletionDate_) text += " from Completion Date";
    return text;
}

std::string PZRepeat::localizedRepeatString() const {
    if (!fieldsInRange()) return repeatString_.value_or(std::string());
    std::string text;
    switch (repeatType_) {
        case TypeEvery: {
            auto names = repeatInterval_ == 1 ? localizedSingularUnitNames() : localizedPluralUnitNames();
            // The numbered placeholders let a translation put the unit before the number.
            text = pzvalues::format(localized("Every %1$d %2$@"), {std::int64_t(repeatInterval_), names[repeatUnit_]});
            break;
        }
        case TypeNthWeekdayOfMonth:
            text = pzvalues::format(localized("The %1$@ %2$@ of each month"),
                                    {localizedNthNames()[repeatInterval_], localizedWeekdayShortNames()[repeatUnit_]});
            break;
        case TypeWeekdays: {
            auto names = localizedWeekdayShortNames();
            std::vector<std::string> days;
            for (int i = 0; i < 7; ++i)
                if (repeatingWeekdays_[i]) days.push_back(names[i]);
            text = pzvalues::format(localized("Every %@"), {joined(days, ", ")});
            break;
        }
        case TypeWithParent: text = localized("With Parent"); break;
        default: break;
    }
    // The closing period is part of the translated text, so a language can use its own mark.
    if (!text.empty())
        text += localized(repeatFromCompletionDate_ ? ". Rescheduled from Completion Date." : ".");
    return text;
}

// --- next date ------------------------------------------------------------------------------------

std::uint32_t PZRepeat::nextRepeatDateFromDate(std::uint32_t base) const {
    // Dates are wall-clock seconds; "now" is read the same way.
    if (base == 0) base = PZDate::unixTimeOfNow();
    UErrorCode status = U_ZERO_ERROR;
    // The calendar comes by reference and may hold an earlier date, so the base is set before a
    // field is read.
    icu::Calendar& cal = pzvalues::gmtCalendar();
    // ICU counts in milliseconds as a double. Multiplying by 1000.0 avoids the overflow that
    // 32-bit integer arithmetic would cause.
    cal.setTime(base * 1000.0, status);
    // Reads the calendar at the moment of the call, so it must follow the date changes. A failure,
    // a time before 1970 or one beyond 32 bits gives 0, the value for no date.
    auto result = [&]() -> std::uint32_t {
        UErrorCode s = U_ZERO_ERROR;
        UDate ms = cal.getTime(s);
        if (U_FAILURE(s) || ms < 0 || ms / 1000.0 > 4294967295.0) return 0;
        return static_cast<std::uint32_t>(ms / 1000.0);
    };

    switch (repeatType_) {
        case TypeEvery: {
            // In the order of the Unit codes. Adding months or years keeps the day where possible
            // and otherwise takes the month's last day, so 31 January plus one month is the end of
            // February.
            static const UCalendarDateFields fields[] = {UCAL_DATE, UCAL_WEEK_OF_YEAR, UCAL_MONTH, UCAL_YEAR};
            if (repeatUnit_ >= 0 && repeatUnit_ <= 3) cal.add(fields[repeatUnit_], repeatInterval_, status);
            return result();
        }
        case TypeWeekdays: {
            int weekday = cal.get(UCAL_DAY_OF_WEEK, status);  // 1 Sunday to 7 Saturday
            // Starts at tomorrow, so the base's own weekday comes last, seven days on. From a
            // Wednesday (4) with Monday chosen, k = 5 gives (3 + 5) % 7 = 1, Monday, five days
            // later.
            int k = 1;
            while (k <= 7 && !repeatingWeekdays_[(weekday - 1 + k) % 7]) ++k;
            if (k > 7) k = 8;
            cal.add(UCAL_DATE, k, status);
            return result();
        }
        case TypeNthWeekdayOfMonth: {
            if (!fieldsInRange()) return 0;
            const int year = cal.get(UCAL_YEAR, status);
            const int month = cal.get(UCAL_MONTH, status);
            // ICU counts ordinals from 1 and takes -1 as the last in the month, so index 1 becomes
            // 2 and index 5 becomes -1.
            const int ordinal = repeatInterval_ == 5 ? -1 : repeatInterval_ + 1;
            // The first following month that has the weekday at that ordinal (a 5th weekday
            // is missing in some months; within a few months one has it).
            for (int ahead = 1; ahead <= 12; ++ahead) {
                // Months count from 0, so from November (10) two months ahead gives 12 / 12 = 1
                // year more and month 12 % 12 = 0, January.
                const int wantYear = year + (month + ahead) / 12, wantMonth = (month + ahead) % 12;
                // Drops the base's day fields, which could otherwise compete with the weekday and
                // ordinal set below. The time of day goes too, so this type gives midnight.
                cal.clear();
                cal.set(UCAL_YEAR, wantYear);
                cal.set(UCAL_MONTH, wantMonth);
                cal.set(UCAL_DAY_OF_WEEK, repeatUnit_ + 1);
                cal.set(UCAL_DAY_OF_WEEK_IN_MONTH, ordinal);
                UErrorCode s = U_ZERO_ERROR;
                cal.getTime(s);
                // A 5th weekday that the month lacks rolls over into the next month. Reading the
                // fields back reveals this, and the loop goes on.
                if (cal.get(UCAL_YEAR, s) == wantYear && cal.get(UCAL_MONTH, s) == wantMonth) return result();
            }
            return 0;
        }
        default:
            // Reached for an empty rule and for a parent rule, which has no interval or weekday of
            // its own to count from.
            return 0;
    }
}
