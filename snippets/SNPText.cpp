/*
 * Takes UTF-8 text apart, compares it, maps its case and fills in patterns, mostly on top of ICU.
 * Functions that judge characters first decode the text with codePoints, while the prefix, suffix,
 * last-characters and "%@" functions work on the bytes directly. Case mapping follows a cached
 * copy of the platform's locale; the date functions instead take their formatter, locale and zone
 * offset from pzvalues. That locale cache is the only state kept here, and a mutex guards it.
 */
#include "snippets/SNPText.hpp"

#include <unicode/normalizer2.h>
#include <unicode/smpdtfmt.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <mutex>

#include "platform/Device.hpp"
#include "platform/Utf8.hpp"
#include "shell/PZLocalization.hpp"
#include "values/PZValueText.hpp"

namespace snptext {

namespace {

// The platform's current locale as an ICU locale, made again only when it changes.
icu::Locale currentLocale() {
    // The three statics belong together and are read and written under the mutex. The locale is
    // returned by value, so a caller's copy stays intact when another thread replaces the cached
    // one.
    static std::mutex mutex;
    static std::string identifier;
    static icu::Locale locale;
    std::string now = platform::Device::localeIdentifier();
    std::lock_guard<std::mutex> lock(mutex);
    if (now != identifier) {
        identifier = now;
        locale = icu::Locale(now.c_str());
    }
    return locale;
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

icu::UnicodeString fromUTF8(std::string_view text) {
    // The length is passed explicitly because a string_view need not end in a zero byte.
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// Case-folded with the combining marks removed, for comparisons.
icu::UnicodeString folded(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    icu::UnicodeString source = fromUTF8(text);
    source.foldCase();
    // If ICU can't supply or run the normalizer, the text is compared with its case folded but its
    // marks kept.
    if (U_FAILURE(status) || !nfd) return source;
    // Decomposition splits "é" into "e" and U+0301, and the loop below drops the mark, so "Café"
    // ends as "cafe".
    icu::UnicodeString decomposed = nfd->normalize(source, status);
    if (U_FAILURE(status)) return source;
    icu::UnicodeString out;
    for (int32_t i = 0; i < decomposed.length();) {
        UChar32 c = decomposed.char32At(i);
        if (u_charType(c) != U_NON_SPACING_MARK) out.append(c);
        // Characters above U+FFFF take two UTF-16 units, so the step is 2 for them and 1
        // otherwise.
        i += U16_LENGTH(c);
    }
    return out;
}

}  // namespace

std::u32string codePoints(std::string_view text) {
    std::u32string out;
    // A code point takes at least one byte, so the byte count is enough room.
    out.reserve(text.size());
    int32_t i = 0;
    const int32_t n = static_cast<int32_t>(text.size());
    const auto* s = reinterpret_cast<const uint8_t*>(text.data());
    while (i < n) {
        UChar32 c;
        // Moves `i` past the sequence it reads and sets `c` negative for a malformed one.
        U8_NEXT(s, i, n, c);
        out.push_back(c < 0 ? U'\uFFFD' : static_cast<char32_t>(c));
    }
    return out;
}

std::string utf8(const std::u32string& points) {
    std::string out;
    out.reserve(points.size());
    for (char32_t c : points) platform::appendUTF8(out, c);
    return out;
}

// Counts code points, not visible characters: "é" written as "e" plus a combining mark counts as
// 2.
std::size_t length(std::string_view text) { return codePoints(text).size(); }

std::string lowercased(std::string_view text) {
    icu::UnicodeString u = fromUTF8(text);
    // The locale matters: in Turkish, "I" becomes a dotless "ı". The byte length can change too.
    u.toLower(currentLocale());
    return toUTF8(u);
}

// Steps back over continuation bytes (binary 10xxxxxx) to the start of each character. In "aé",
// bytes 61 C3 A9, a count of 1 moves from 3 to 2, then on to 1, and returns "é". The result points
// into `text` and must not outlive it.
std::string_view lastCharacters(std::string_view text, std::size_t count) {
    std::size_t i = text.size();
    for (std::size_t k = 0; k < count && i > 0; ++k) {
        --i;
        while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    }
    return text.substr(i);
}

std::string uppercased(std::string_view text) {
    icu::UnicodeString u = fromUTF8(text);
    u.toUpper(currentLocale());
    return toUTF8(u);
}

bool isDelimiter(char32_t c) {
    if (c == 3) return true;
    // Whitespace and newlines: the space separators, tab, the line breaks
    // (U+000A-U+000D, U+0085) and the line and paragraph separators.
    if (c == U'\t' || (c >= 0x0A && c <= 0x0D) || c == 0x85) return true;
    // The space separators include the no-break space U+00A0, but not the zero-width space U+200B.
    int8_t type = u_charType(static_cast<UChar32>(c));
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

bool containsDelimiter(std::string_view text) {
    for (char32_t c : codePoints(text))
        if (isDelimiter(c)) return true;
    return false;
}

// A char32_t can hold values beyond Unicode's last code point; these are turned away before the
// cast to ICU's signed type.
bool isLetter(char32_t c) { return c <= 0x10FFFF && u_isalpha(static_cast<UChar32>(c)); }

bool isDecimalDigit(char32_t c) { return c <= 0x10FFFF && u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER; }

// True for an empty text. A combining mark is neither letter nor digit, so a decomposed "é" makes
// the result false.
bool onlyLettersAndDigits(std::string_view text) {
    for (char32_t c : codePoints(text))
        if (!isLetter(c) && !isDecimalDigit(c)) return false;
    return true;
}

std::string trimDelimiters(std::string_view text) {
    std::u32string points = codePoints(text);
    std::size_t begin = 0, end = points.size();
    while (begin < end && isDelimiter(points[begin])) ++begin;
    while (end > begin && isDelimiter(points[end - 1])) --end;
    // If all characters are delimiters, `begin` has reached `end` and the result is empty.
    return utf8(points.substr(begin, end - begin));
}

bool containsIgnoringCaseAndDiacritics(std::string_view haystack, std::string_view needle) {
    // ICU's indexOf returns -1 for an empty needle, so that case is answered here.
    if (needle.empty()) return true;
    return folded(haystack).indexOf(folded(needle)) >= 0;
}

bool endsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool startsWith(std::string_view text, std::string_view head) {
    return text.size() >= head.size() && text.substr(0, head.size()) == head;
}

std::string localized(const std::string& english) { return PZLocalization::localizedString(english); }

std::string formattedDate(double secondsSince1970, int dateStyle, int timeStyle) {
    icu::DateFormat& formatter = pzvalues::styleFormatter(dateStyle, timeStyle, pzvalues::dateLocale());
    // The formatter works in GMT: the moment is moved by the zone's offset.
    double local = secondsSince1970 + pzvalues::defaultZoneOffsetAt(secondsSince1970);
    icu::UnicodeString out;
    // ICU counts in milliseconds. For moment 0 in a zone one hour ahead, 3600 seconds become
    // 3600000 and the GMT formatter shows 01:00.
    formatter.format(local * 1000.0, out);
    return pzvalues::toUtf8(out);
}

std::string stylePattern(int dateStyle, int timeStyle) {
    icu::DateFormat& formatter = pzvalues::styleFormatter(dateStyle, timeStyle, pzvalues::dateLocale());
    // Only SimpleDateFormat can give its pattern; for another kind of formatter the result is
    // empty.
    auto* simple = dynamic_cast<icu::SimpleDateFormat*>(&formatter);
    if (!simple) return {};
    icu::UnicodeString pattern;
    simple->toPattern(pattern);
    return pzvalues::toUtf8(pattern);
}

std::string format(std::string_view pattern, const std::vector<std::string>& arguments) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '@') {
            // A "%@" without an argument left disappears, and surplus arguments are ignored.
            // Inserted text isn't scanned again, so an argument containing "%@" comes out
            // unchanged.
            if (next < arguments.size()) out += arguments[next++];
            ++i;
        } else {
            out += pattern[i];
        }
    }
    return out;
}

}  // namespace snptext
