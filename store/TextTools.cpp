#include "store/TextTools.hpp"

#include <unicode/uchar.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>

#include "platform/Utf8.hpp"

namespace texttools {

namespace {

icu::UnicodeString toUnicode(const std::string& text) { return icu::UnicodeString::fromUTF8(text); }

// No byte above 0x7F and no NUL (which the conversions treat as a character of its own).
bool isASCII(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) - 1u >= 0x7Fu) return false;
    return true;
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

// Every byte sequence of the text is a whole UTF-8 character (the text reads
// the same character by character from either end), and its length fits
// ICU's indices.
bool isWellFormedUTF8(const std::string& text) {
    return text.size() <= static_cast<std::size_t>(INT32_MAX) && platform::isWellFormedUTF8(text);
}

// Removes code points passing `test` from both ends. A text whose first and
// last bytes are ASCII characters that stay is answered as it is (an ASCII
// byte is always a whole character, whatever the bytes around it); a well-
// formed text is cut where it stands. Only a text with ill-formed bytes goes
// through UTF-16, which gives each of them U+FFFD.
template <class Test>
std::string trimWhere(std::string text, Test test) {
    if (text.empty()) return text;
    const auto first = static_cast<unsigned char>(text.front()), last = static_cast<unsigned char>(text.back());
    if (first < 0x80 && last < 0x80 && !test(first) && !test(last)) return text;
    if (isWellFormedUTF8(text)) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
        int32_t start = 0, end = static_cast<int32_t>(text.size());
        while (start < end) {
            int32_t next = start;
            UChar32 c;
            U8_NEXT_UNSAFE(bytes, next, c);
            if (!test(c)) break;
            start = next;
        }
        while (end > start) {
            int32_t previous = end;
            UChar32 c;
            U8_PREV_UNSAFE(bytes, previous, c);
            if (!test(c)) break;
            end = previous;
        }
        text.erase(static_cast<std::size_t>(end));
        text.erase(0, static_cast<std::size_t>(start));
        return text;
    }
    icu::UnicodeString u = toUnicode(text);
    int32_t start = 0, end = u.length();
    while (start < end && test(u.char32At(start))) start = u.moveIndex32(start, 1);
    while (end > start) {
        int32_t last = u.moveIndex32(end, -1);
        if (!test(u.char32At(last))) break;
        end = last;
    }
    if (start == 0 && end == u.length()) return text;
    return toUTF8(u.tempSubStringBetween(start, end));
}

}  // namespace

std::string cutToLength(const std::string& text, std::size_t limit) {
    icu::UnicodeString u = toUnicode(text);
    if (static_cast<std::size_t>(u.length()) <= limit) return text;
    auto cut = static_cast<int32_t>(limit);
    if (cut > 0 && U16_IS_LEAD(u.charAt(cut - 1))) --cut;
    return toUTF8(u.tempSubString(0, cut));
}

std::size_t utf16Length(const std::string& text) { return static_cast<std::size_t>(toUnicode(text).length()); }

std::string trimSymbols(const std::string& text) { return trimSymbols(std::string(text)); }

std::string trimSymbols(std::string&& text) {
    return trimWhere(std::move(text), [](UChar32 c) {
        switch (u_charType(c)) {
        case U_MATH_SYMBOL:
        case U_CURRENCY_SYMBOL:
        case U_MODIFIER_SYMBOL:
        case U_OTHER_SYMBOL:
            return true;
        default:
            return false;
        }
    });
}

std::string trimWhitespace(const std::string& text) {
    return trimWhere(text, [](UChar32 c) { return u_isUWhiteSpace(c) != 0; });
}

std::string trimCharacters(const std::string& text, const char* characters) {
    auto trimmed = [characters](UChar32 c) { return c > 0 && c < 0x80 && std::strchr(characters, static_cast<char>(c)); };
    if (!isASCII(text)) return trimWhere(text, trimmed);
    // Plain ASCII: a byte is a character, and the text needs no conversion.
    std::size_t start = 0, end = text.size();
    while (start < end && trimmed(static_cast<unsigned char>(text[start]))) ++start;
    while (end > start && trimmed(static_cast<unsigned char>(text[end - 1]))) --end;
    return start == 0 && end == text.size() ? text : text.substr(start, end - start);
}

std::string lowercase(const std::string& text) {
    if (isASCII(text)) {
        // The root locale's lower case of ASCII is A-Z to a-z, nothing else.
        std::string lower = text;
        for (char& c : lower)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return lower;
    }
    return toUTF8(toUnicode(text).toLower(icu::Locale::getRoot()));
}

std::string foldCase(const std::string& text) {
    // Of the ASCII characters, full case folding changes only A-Z (to a-z).
    if (isASCII(text)) return lowercase(text);
    return toUTF8(toUnicode(text).foldCase());
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return toUnicode(a).caseCompare(toUnicode(b), U_FOLD_CASE_DEFAULT) == 0;
}

bool containsIgnoringCase(const std::string& text, const std::string& part) {
    return toUnicode(text).foldCase().indexOf(toUnicode(part).foldCase()) >= 0;
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += separator;
        text += parts[i];
    }
    return text;
}

}  // namespace texttools
