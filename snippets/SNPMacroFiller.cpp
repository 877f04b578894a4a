/*
 * Expands the "%" macros of a snippet's text: dates, date offsets, clipboard text and nested
 * snippets. format is the core: it picks a case mode from the typed abbreviation, lets fillIn scan
 * the text once, then takes out the cursor marker. fillIn calls nestedSnippet, which calls format
 * again, so linkChain_ records the snippets being expanded and stops cycles. Date formatters are
 * cached by pattern and dropped when the locale or time zone changes. The work is done in UTF-16,
 * with UTF-8 at the string entry points.
 */
#include "snippets/SNPMacroFiller.hpp"

#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/Device.hpp"
#include "platform/Pasteboard.hpp"

namespace {

using icu::UnicodeString;

// The date codes and their patterns, in the order they are tried within a token.
struct DateCode {
    const char16_t* code;
    const char16_t* pattern;
};
// Matching is case-sensitive: "%m" is the month and "%M" the minute.
constexpr DateCode kDateCodes[] = {
    {u"%Y", u"yyyy"}, {u"%H", u"HH"}, {u"%y", u"yy"},    {u"%I", u"hh"},  {u"%B", u"MMMM"}, {u"%1H", u"H"},
    {u"%b", u"MMM"},  {u"%1I", u"h"}, {u"%m", u"MM"},    {u"%M", u"mm"},  {u"%1m", u"M"},   {u"%1M", u"m"},
    {u"%A", u"EEEE"}, {u"%S", u"ss"}, {u"%a", u"EEE"},   {u"%1S", u"s"},  {u"%d", u"dd"},   {u"%p", u"a"},
    {u"%e", u"d"},    {u"%Z", u"VVVV"}, {u"%z", u"ZZZ"},
};

// The letters of a macro token: a-z without v, and A-Z.
bool isTokenLetter(char16_t c) { return (c >= u'a' && c <= u'z' && c != u'v') || (c >= u'A' && c <= u'Z'); }
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

UnicodeString fromUTF8(const std::string& s) { return UnicodeString::fromUTF8(s); }
std::string toUTF8(const UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

icu::Locale currentLocale() { return icu::Locale::createCanonical(platform::Device::localeIdentifier().c_str()); }

bool startsWithDate(const UnicodeString& s, int32_t at) {
    // `at` is the index just after the "%", and four characters must remain from there.
    if (at + 4 > s.length()) return false;
    UnicodeString word(s, at, 4);
    return word.toLower(icu::Locale::getRoot()) == UnicodeString(u"date");
}

// The separator after "%date": anything but a letter, a digit or "%".
bool isPatternSeparator(char16_t c) { return c != u'%' && !u_isalnum(c); }

// `base` shifted by `amount` of a calendar unit; nullopt when the calendar cannot take it.
std::optional<double> shifted(double base, char16_t unit, long long amount) {
    UCalendarDateFields field;
    switch (unit) {
        case u'Y': field = UCAL_YEAR; break;
        case u'M': field = UCAL_MONTH; break;
        case u'D': field = UCAL_DATE; break;
        case u'h': field = UCAL_HOUR_OF_DAY; break;
        case u'm': field = UCAL_MINUTE; break;
        case u's': field = UCAL_SECOND; break;
        default: return std::nullopt;
    }
    // ICU's add takes a 32-bit amount, so a larger one is refused here rather than cut down by the
    // cast.
    if (amount > INT32_MAX || amount < INT32_MIN) return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    // The calendar takes ownership of the time zone object. Adding in calendar fields rather than
    // milliseconds respects month lengths: January 31 plus one month gives the last day of
    // February.
    icu::GregorianCalendar calendar(icu::TimeZone::createDefault(), icu::Locale::getRoot(), status);
    if (U_FAILURE(status)) return std::nullopt;
    // ICU calls do nothing once status holds a failure, so one test after the three calls is
    // enough.
    calendar.setTime(base, status);
    calendar.add(field, static_cast<int32_t>(amount), status);
    UDate result = calendar.getTime(status);
    // Far beyond any calendar year a person types (about 100,000 years either way).
    if (U_FAILURE(status) || !std::isfinite(result) || std::fabs(result) > 3.2e15) return std::nullopt;
    return result;
}

}  // namespace

// Both callbacks may be empty. Without a lookup, nested snippets stay as written; without a
// clipboard, the general pasteboard is read.
SNPMacroFiller::SNPMacroFiller(Lookup lookup, Clipboard clipboard)
    : lookup_(std::move(lookup)), clipboard_(std::move(clipboard)) {}

std::optional<UnicodeString> SNPMacroFiller::formatDate(const UnicodeString& pattern, platform::Date date) {
    auto it = formatters_.find(pattern);
    if (it == formatters_.end()) {
        UErrorCode status = U_ZERO_ERROR;
        auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, currentLocale(), status);
        // A null formatter records that ICU refused the pattern, so the next use of it fails
        // without another parse.
        if (U_FAILURE(status)) formatter.reset();
        // Untrusted patterns are kept too (as refusals), but not without bound.
        if (formatters_.size() > 64) formatters_.clear();
        // The size test runs before this insertion, so the cache holds at most 65 entries.
        it = formatters_.emplace(pattern, std::move(formatter)).first;
    }
    if (!it->second) return std::nullopt;
    UnicodeString out;
    it->second->format(date.secondsSince1970 * 1000.0, out);
    return out;
}

void SNPMacroFiller::replaceOldDateFormat(const std::string& code, const std::string& pattern, std::string& text,
                                          platform::Date date) {
    if (text.find(code) == std::string::npos) return;
    UnicodeString s = fromUTF8(text);
    auto formatted = formatDate(fromUTF8(pattern), date);
    // When the pattern is refused, the code is replaced by nothing.
    s.findAndReplace(fromUTF8(code), formatted.value_or(UnicodeString()));
    text = toUTF8(s);
}

void SNPMacroFiller::formatPlainText(std::string& plainText, long* cursorPosition, const Snippet& snippet,
                                     const std::string& abbreviation, int abbreviationMode) {
    Snippet given = snippet;
    // The copy takes the caller's text and mode but keeps the snippet's identity, which the cycle
    // check in format relies on.
    given.plainText = plainText;
    given.abbreviationMode = abbreviationMode;
    plainText = toUTF8(format(given, fromUTF8(abbreviation), cursorPosition));
}

UnicodeString SNPMacroFiller::format(const Snippet& snippet, const UnicodeString& typed, long* cursorPosition) {
    // Set before the early return below, so the caller never reads a stale position.
    if (cursorPosition) *cursorPosition = kNotFound;
    // A snippet already being expanded yields nothing. If A names B and B names A, the inner A is
    // empty and the recursion ends.
    if (std::find(linkChain_.begin(), linkChain_.end(), snippet.identity) != linkChain_.end()) return {};
    linkChain_.push_back(snippet.identity);

    UnicodeString text = fromUTF8(snippet.plainText);
    int mode = CaseNone;
    const icu::Locale locale = currentLocale();
    UnicodeString lowerText(text), lowerTyped(typed), upperTyped(typed);
    lowerText.toLower(locale);
    lowerTyped.toLower(locale);
    upperTyped.toUpper(locale);
    // Case follows the abbreviation only when the text is entirely lower-case. For "best regards",
    // typing "BR" gives "BEST REGARDS", "Br" gives "Best regards" and "br" leaves the first letter
    // small. A single "B" counts as a first capital, not as all capitals.
    if (snippet.abbreviationMode == 2 && text == lowerText) {
        // All capitals: at least two characters, each cased one upper-case.
        if (typed.countChar32() > 1 && typed == upperTyped && typed != lowerTyped) mode = CaseUpperAll;
        else if (!typed.isEmpty() && u_isupper(typed.char32At(0))) mode = CaseUpperFirst;
        else mode = CaseLowerFirst;
    }
    // The zone and locale are read afresh for every expansion.
    const std::string settingsKey = platform::Device::localeIdentifier() + "|" + platform::Device::timeZoneIdentifier();
    if (settingsKey != formattersFor_) {
        // Formatters carry the locale and zone they were built with. A nested format may clear
        // them while an outer fillIn is running; that fillIn holds only finished strings, so
        // nothing dangles.
        formatters_.clear();
        formattersFor_ = settingsKey;
    }
    fillIn(text, platform::Date::now(), mode);

    // Searched after filling and casing, since both can change the length. The position counts
    // UTF-16 units, and only the first marker is removed.
    int32_t cursor = text.indexOf(UnicodeString(u"%|"));
    if (cursor >= 0) {
        text.remove(cursor, 2);
        if (cursorPosition) *cursorPosition = cursor;
    }
    // Pairs with the push above; an entry left behind would make later uses of this snippet expand
    // to nothing.
    linkChain_.pop_back();
    return text;
}

void SNPMacroFiller::teReplace(std::string& text, platform::Date date, int caseConversionMode) {
    UnicodeString s = fromUTF8(text);
    fillIn(s, date, caseConversionMode);
    text = toUTF8(s);
}

UnicodeString SNPMacroFiller::nestedSnippet(const UnicodeString& name) {
    std::optional<Snippet> found = lookup_ ? lookup_(toUTF8(name)) : std::nullopt;
    // An unknown name puts the macro back as it was written.
    if (!found) return UnicodeString(u"%snippet:") + name + u"%";
    // The chain length limits depth, and the counter limits the total. Depth alone would not do:
    // snippets that each name two others double the work at every level. Unlike the chain, the
    // counter does not go down when an expansion ends.
    if (static_cast<int>(linkChain_.size()) >= kMaxNesting || nestedExpansions_ >= kMaxNestedExpansions) return {};
    ++nestedExpansions_;
    // The nested name serves as the typed abbreviation, so it steers the nested case mode. The
    // null cursor pointer lets format drop the nested marker without reporting it.
    return format(*found, name, nullptr);
}

void SNPMacroFiller::fillIn(UnicodeString& s, platform::Date given, int caseConversionMode) {
    const double base = given.secondsSince1970 * 1000.0;   // ICU counts milliseconds
    // The date used by the tokens; offsets move it, while base stays fixed.
    double now = base;
    // The result is written out left to right, the scan never going back
    // over what it wrote: filling in costs the length of the result, however
    // many macros there are.
    UnicodeString out;
    const int32_t n = s.length();
    int32_t pos = 0;
    // The filled-in text stops growing at its bound: the rest stays as written.
    auto fits = [&](int32_t end, int32_t resultLength) {
        // Counts what is written, the new piece and the unread rest. With 10 units written, a
        // result of 5 and 20 still to come, 35 is compared with the bound.
        return static_cast<long>(out.length()) + resultLength + (n - end) <= kMaxLength;
    };
    while (pos < n) {
        const int32_t at = s.indexOf(u'%', pos);
        if (at < 0) break;
        out.append(s, pos, at - pos);
        int32_t end = at + 1;
        UnicodeString result;
        bool evaluated = false;
        if (end < n && s[end] == u'%') {
            // "%%" is an escaped percent sign: "100%%" becomes "100%".
            result = u"%";
            end = at + 2;
            evaluated = true;
        } else if (startsWithDate(s, at + 1) && at + 5 < n && isPatternSeparator(s[at + 5])) {
            // "%date:PATTERN%": the date in a pattern of the user's own.
            const int32_t close = s.indexOf(u'%', at + 6);
            // With no closing "%", the text falls through and is read as an ordinary token.
            if (close >= 0) {
                // The pattern starts six units after the "%": one for the sign, four for "date",
                // one for the separator. In "%date:yyyy-MM%" the closing sign is at offset 13, so
                // 13 - 6 = 7 units are taken.
                auto formatted = formatDate(UnicodeString(s, at + 6, close - at - 6), platform::Date{now / 1000.0});
                if (!formatted) {
                    out.append(s, at, close + 1 - at);   // a pattern ICU refuses stays as written
                    pos = close + 1;
                    continue;
                }
                if (!fits(close + 1, formatted->length())) {
                    // Going back to the macro's start makes the copy after the loop keep it, and
                    // what follows, unexpanded.
                    pos = at;
                    break;
                }
                out.append(*formatted);
                pos = close + 1;
                continue;
            }
        }
        if (!evaluated) {
            while (end < n && isDigit(s[end])) ++end;
            if (end < n && s[end] == u'@') {
                // A date offset, "@+1D": it shifts the date of the tokens after it.
                int32_t p = end + 1;
                if (p < n && (s[p] == u'+' || s[p] == u'-')) {
                    const bool minus = s[p] == u'-';
                    int32_t digits = p + 1;
                    long long amount = 0;
                    bool tooLarge = false;
                    while (digits < n && isDigit(s[digits])) {
                        // The test comes before the multiplication, so amount stays far inside 64
                        // bits. A value that passes the limit on its last digit is not flagged
                        // here, but shifted refuses it.
                        if (amount > INT32_MAX) tooLarge = true;
                        else amount = amount * 10 + (s[digits] - u'0');
                        ++digits;
                    }
                    if (digits > p + 1) {
                        int32_t tokenEnd = digits;
                        // Without a unit letter, the sign and digits are still consumed and the
                        // date stays as it was.
                        if (digits < n && std::char_traits<char16_t>::find(u"YMDhms", 6, s[digits])) {
                            tokenEnd = digits + 1;
                            // Each offset starts again from the date given.
                            auto moved = tooLarge ? std::nullopt : shifted(base, s[digits], minus ? -amount : amount);
                            // "%@+1D%d %@+2D%d" prints tomorrow and the day after, not three days
                            // on. An offset that cannot be applied returns to the given date.
                            now = moved.value_or(base);
                        }
                        pos = tokenEnd;   // the offset itself leaves nothing
                        continue;
                    }
                }
                ++end;   // "@" without a signed number is a character of the token
            }
            while (end < n && isTokenLetter(s[end])) ++end;
            if (end - at == 1) {   // a lone "%"
                // This also carries the "%|" cursor marker through unchanged, for format to find
                // afterwards.
                out.append(u'%');
                pos = at + 1;
                continue;
            }
            UnicodeString token(s, at, end - at);
            UnicodeString lower(token);
            // The root locale keeps matching independent of the user's language; Turkish rules
            // would turn the "I" of "%CLIPBOARD" into a dotless letter.
            lower.toLower(icu::Locale::getRoot());
            if (lower.startsWith(UnicodeString(u"%clipboard")) || lower.startsWith(UnicodeString(u"%pasteboard"))) {
                std::optional<std::string> clip =
                    clipboard_ ? clipboard_() : platform::Pasteboard::general()->string();
                // 10 and 11 are the lengths of "%clipboard" and "%pasteboard"; letters that follow
                // the word are kept. The inserted text is not scanned, so a "%Y" in it stays
                // literal.
                result = fromUTF8(clip.value_or("")) + UnicodeString(token, lower.startsWith(UnicodeString(u"%clipboard")) ? 10 : 11);
            } else if (lower == UnicodeString(u"%snippet") && end < n && s[end] == u':' &&
                       s.indexOf(u'%', end + 1) > end + 1) {
                const int32_t close = s.indexOf(u'%', end + 1);
                // For "%snippet:sig%", end is at the colon and the name is the three units between
                // it and the closing sign. The condition above demands at least one.
                result = nestedSnippet(UnicodeString(s, end + 1, close - end - 1));
                end = close + 1;
            } else {
                result = token;
                // Letters after a code belong to the token and survive the replacement: at 14:00,
                // "%Hh" gives "14h".
                for (const auto& code : kDateCodes) {
                    UnicodeString c(code.code);
                    if (result.indexOf(c) < 0) continue;
                    auto formatted = formatDate(UnicodeString(code.pattern), platform::Date{now / 1000.0});
                    result.findAndReplace(c, formatted.value_or(UnicodeString()));
                }
                if (result == UnicodeString(u"%%")) result = u"%";
            }
        }
        if (!fits(end, result.length())) {
            pos = at;
            break;
        }
        out.append(result);
        pos = end;
    }
    // Copies the rest as written, whether the scan ran out of "%" signs or stopped at the length
    // bound.
    if (pos < n) out.append(s, pos, n - pos);
    s = std::move(out);

    const icu::Locale locale = currentLocale();
    // The first-letter branch below needs a character to read.
    if (s.isEmpty()) return;
    if (caseConversionMode == CaseUpperAll) {
        s.toUpper(locale);
    } else if (caseConversionMode == CaseUpperFirst || caseConversionMode == CaseLowerFirst) {
        UChar32 first = s.char32At(0);
        UChar32 changed = caseConversionMode == CaseUpperFirst ? u_toupper(first) : u_tolower(first);
        // A first character outside the basic plane takes two UTF-16 units, so its own length is
        // replaced, not a fixed one.
        s.replace(0, U16_LENGTH(first), UnicodeString(changed));
    }
}
