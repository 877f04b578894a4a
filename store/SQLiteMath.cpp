/*
 * Gives an SQLite connection Unicode-aware text functions, pattern matching and collations, along
 * with a few trigonometric functions. The install call registers them and hands the text functions
 * and collations a data record (a locale or options) that SQLite passes back when it calls them.
 * Collations end in SQLiteMath::compare, which may ask an ICU collator and settles ties literally;
 * names other than nocase are turned into options when SQLite first meets them. LIKE and GLOB take
 * another path: both texts are split into composed characters, the pattern becomes tokens, and the
 * two are matched with backtracking.
 */
#include "store/SQLiteMath.hpp"

#include <sqlite3.h>
#include <unicode/coll.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <bit>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// --- comparison ---------------------------------------------------------------------

int sign(int value) { return value < 0 ? -1 : (value > 0 ? 1 : 0); }

// Collators are made once per thread and options (they are not shared across threads).
icu::Collator* collatorFor(const icu::Locale& locale, unsigned options) {
    // The cache owns the collators, so a returned pointer must stay on its thread and must not be
    // deleted.
    thread_local std::map<std::pair<std::string, unsigned>, std::unique_ptr<icu::Collator>> cache;
    auto key = std::make_pair(std::string(locale.getName()), options);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second.get();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
    // A failure is not cached: the next call tries again, and compare falls back to its literal
    // comparison meanwhile.
    if (U_FAILURE(status) || !collator) return nullptr;
    if (options & SQLiteMath::kCompareDiacriticInsensitive) {
        // Primary strength ignores accents and case together. The case level brings case back when
        // only accents are to be ignored, so that "e" equals "é" but still differs from "E".
        // Secondary strength keeps accents and drops case; tertiary keeps both.
        collator->setStrength(icu::Collator::PRIMARY);
        if (!(options & SQLiteMath::kCompareCaseInsensitive)) collator->setAttribute(UCOL_CASE_LEVEL, UCOL_ON, status);
    } else if (options & SQLiteMath::kCompareCaseInsensitive) {
        collator->setStrength(icu::Collator::SECONDARY);
    } else {
        collator->setStrength(icu::Collator::TERTIARY);
    }
    if (options & SQLiteMath::kCompareNumerically) collator->setAttribute(UCOL_NUMERIC_COLLATION, UCOL_ON, status);
    if (options & SQLiteMath::kCompareNonliteral) collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
    icu::Collator* result = collator.get();
    cache.emplace(key, std::move(collator));
    return result;
}

// The text as the literal comparison sees it under the options.
icu::UnicodeString literalForm(const icu::UnicodeString& text, unsigned options) {
    // ICU calls do nothing once the status holds a failure, so one check at the end covers each
    // step; on failure the text is compared as given.
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString form = text;
    if (options & SQLiteMath::kCompareWidthInsensitive) {
        form = icu::Normalizer2::getNFKCInstance(status)->normalize(form, status);
    }
    if (options & (SQLiteMath::kCompareNonliteral | SQLiteMath::kCompareDiacriticInsensitive)) {
        // Decomposing must come before the marks are stripped: a precomposed "é" is a single
        // letter and would survive, while its decomposed form is "e" followed by U+0301, which the
        // loop below drops.
        form = icu::Normalizer2::getNFDInstance(status)->normalize(form, status);
    }
    if (options & SQLiteMath::kCompareDiacriticInsensitive) {
        icu::UnicodeString stripped;
        for (int32_t i = 0; i < form.length();) {
            UChar32 c = form.char32At(i);
            if (!(U_GET_GC_MASK(c) & U_GC_M_MASK)) stripped.append(c);
            i += U16_LENGTH(c);
        }
        form = stripped;
    }
    if (U_FAILURE(status)) return text;
    return form;
}

bool isASCII(const icu::UnicodeString& text) {
    const char16_t* units = text.getBuffer();
    for (int32_t i = 0; i < text.length(); ++i) {
        if (units[i] >= 0x80) return false;
    }
    return true;
}

int literalCompare(const icu::UnicodeString& a, const icu::UnicodeString& b, unsigned options) {
    if (options & SQLiteMath::kCompareCaseInsensitive) {
        // A shortcut that avoids ICU for the common case and must order texts as caseCompare below
        // does. "abc" against "ABD" differs at c and d and gives -1; when one text is the start of
        // the other, the shorter comes first.
        if (isASCII(a) && isASCII(b)) {
            // Full case folding of ASCII is its lower case.
            const char16_t* x = a.getBuffer();
            const char16_t* y = b.getBuffer();
            int32_t n = std::min(a.length(), b.length());
            for (int32_t i = 0; i < n; ++i) {
                char16_t cx = (x[i] >= 'A' && x[i] <= 'Z') ? x[i] + 32 : x[i];
                char16_t cy = (y[i] >= 'A' && y[i] <= 'Z') ? y[i] + 32 : y[i];
                if (cx != cy) return cx < cy ? -1 : 1;
            }
            return a.length() == b.length() ? 0 : (a.length() < b.length() ? -1 : 1);
        }
        return sign(a.caseCompare(b, U_FOLD_CASE_DEFAULT | U_COMPARE_CODE_POINT_ORDER));
    }
    // Code point order differs from the order of UTF-16 units above the basic plane: U+1F600
    // starts with the unit D83D, which is below U+FF5E, yet it must sort after that character.
    return sign(a.compareCodePointOrder(b));
}

}  // namespace

int SQLiteMath::compare(const icu::UnicodeString& a, const icu::UnicodeString& b, unsigned options,
                        const icu::Locale& locale) {
    if (options & (kCompareLocalized | kCompareNumerically | kCompareDiacriticInsensitive | kCompareWidthInsensitive)) {
        // Only a localized comparison uses the caller's locale; numeric, accent and width options
        // alone use the root locale, so their order does not change with the user's language. A
        // nonzero answer from the collator is final: under the numeric option "item2" comes before
        // "item10". "item02" and "item2" tie there and go on to the literal comparison, where "0"
        // sorts before "2".
        icu::Collator* collator = collatorFor((options & kCompareLocalized) ? locale : icu::Locale::getRoot(), options);
        if (collator) {
            UErrorCode status = U_ZERO_ERROR;
            int result = collator->compare(a, b, status);
            if (U_SUCCESS(status) && result != 0) return sign(result);
        }
    }
    // Ties (and the non-localized options) are settled literally, so that the
    // order is total and only texts equal under the options tie.
    int result = (options & (kCompareNonliteral | kCompareDiacriticInsensitive | kCompareWidthInsensitive))
                     ? literalCompare(literalForm(a, options), literalForm(b, options), options)
                     : literalCompare(a, b, options);
    if (result != 0) return result;
    // Separates texts that the options call equal by their original code points: with case
    // ignored, "A" (U+0041) then comes before "a" (U+0061).
    if (options & kCompareForcedOrdering) return sign(a.compareCodePointOrder(b));
    return 0;
}

// Splits the name at underscores, without regard to ASCII case, and joins the options of the words
// it knows. "NOCASE_Reverse" gives the case option with reverse set. Unknown and empty words are
// skipped, so one known word is enough for the name to count as recognised; "reverse" alone counts
// too, with no options.
unsigned SQLiteMath::optionsForCollationName(const std::string& name, bool* reverse, bool* recognised) {
    unsigned options = 0;
    bool isReverse = false, known = false;
    std::string lower;
    for (char c : name) lower.push_back(static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c));
    std::size_t start = 0;
    while (start <= lower.size()) {
        std::size_t end = lower.find('_', start);
        std::string word = lower.substr(start, end == std::string::npos ? std::string::npos : end - start);
        static const std::map<std::string, unsigned> kWords = {
            {"nocase", kCompareCaseInsensitive},       {"nonliteral", kCompareNonliteral},
            {"localized", kCompareLocalized},          {"numeric", kCompareNumerically},
            {"nodiacritic", kCompareDiacriticInsensitive}, {"widthinsensitive", kCompareWidthInsensitive},
            {"forcedordering", kCompareForcedOrdering}};
        if (word == "reverse") {
            isReverse = true;
            known = true;
        } else if (auto it = kWords.find(word); it != kWords.end()) {
            options |= it->second;
            known = true;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (reverse) *reverse = isReverse;
    if (recognised) *recognised = known;
    return options;
}

namespace {

// --- shared registration data ----------------------------------------------------------

struct Extension {
    // Captured when a connection is set up. The functions and collations of that connection hold
    // bare pointers to it, so it has to outlive them.
    icu::Locale locale;
};

// One is allocated for each registration, because the callback is not told the encoding or the
// options by SQLite and has to find them here.
struct CollationData {
    const Extension* extension;
    unsigned options;
    bool reverse;
    int encoding;   // SQLITE_UTF8, SQLITE_UTF16LE or SQLITE_UTF16BE
};

struct PatternData {
    unsigned options;
    bool glob;
};

icu::UnicodeString argumentText(sqlite3_value* value) {
    // The text must be asked for before the byte count: this call may convert the value to UTF-8,
    // and the count then refers to the converted text.
    const unsigned char* text = sqlite3_value_text(value);
    int bytes = sqlite3_value_bytes(value);
    return icu::UnicodeString::fromUTF8(icu::StringPiece(reinterpret_cast<const char*>(text ? text : (const unsigned char*)""), bytes));
}

void resultText(sqlite3_context* context, const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    // SQLite has to take its own copy, since the string is gone when this function returns.
    sqlite3_result_text(context, out.data(), static_cast<int>(out.size()), SQLITE_TRANSIENT);
}

// --- setintersect ----------------------------------------------------------------------

std::vector<icu::UnicodeString> tagItems(const icu::UnicodeString& text) {
    // Items lose spaces, newlines and carriage returns at both ends, but not tabs. Empty items are
    // kept: " a, b,,c" gives "a", "b", an empty item and "c".
    std::vector<icu::UnicodeString> items;
    int32_t start = 0;
    while (true) {
        int32_t comma = text.indexOf(u',', start);
        int32_t end = comma < 0 ? text.length() : comma;
        int32_t a = start, b = end;
        auto trimmed = [&](int32_t i) { char16_t c = text.charAt(i); return c == u' ' || c == u'\n' || c == u'\r'; };
        while (a < b && trimmed(a)) ++a;
        while (b > a && trimmed(b - 1)) --b;
        items.emplace_back(text, a, b - a);
        if (comma < 0) break;
        start = comma + 1;
    }
    return items;
}

// Answers 1 when two comma-separated lists share an item, ignoring case: "Work, home" and "HOME,x"
// give 1. A NULL list gives NULL, and an empty one gives 0.
void setintersect(sqlite3_context* context, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    icu::UnicodeString a = argumentText(argv[0]);
    icu::UnicodeString b = argumentText(argv[1]);
    if (a.isEmpty() || b.isEmpty()) {
        sqlite3_result_int(context, 0);
        return;
    }
    const auto* extension = static_cast<const Extension*>(sqlite3_user_data(context));
    auto left = tagItems(a);
    auto right = tagItems(b);
    for (const auto& x : left) {
        for (const auto& y : right) {
            // The length test comes first as a cheap filter and also decides the result: "straße"
            // and "STRASSE" fold alike but have 6 and 7 units, so they do not match. Empty items
            // are left out, or "a,,b" and "c,,d" would intersect.
            if (x.length() == y.length() && x.length() != 0 &&
                SQLiteMath::compare(x, y, SQLiteMath::kCompareCaseInsensitive, extension->locale) == 0) {
                sqlite3_result_int(context, 1);
                return;
            }
        }
    }
    sqlite3_result_int(context, 0);
}

// --- math ----------------------------------------------------------------------------------

template <double (*F)(double)>
void mathFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The function to run is a template argument, so these registrations need no user data. Text
    // that is not a number reads as 0.0, and a result that is not a number, such as acos(2),
    // reaches SQL as NULL.
    sqlite3_result_double(context, F(sqlite3_value_double(argv[0])));
}

double degreesOf(double x) { return x * 180.0 / M_PI; }
double radiansOf(double x) { return x * M_PI / 180.0; }
// Plain wrappers give each function a single double version to name as a template argument; the
// standard ones are overloaded.
double arcCosine(double x) { return std::acos(x); }
double cosine(double x) { return std::cos(x); }
double sine(double x) { return std::sin(x); }
double tangent(double x) { return std::tan(x); }

// --- upper and lower ----------------------------------------------------------------------

template <bool Upper>
void caseFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    if (argc < 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* extension = static_cast<const Extension*>(sqlite3_user_data(context));
    if (!extension) {
        sqlite3_result_error(context, "LOWER/UPPER CF implementation no user args", -1);
        return;
    }
    icu::UnicodeString text = argumentText(argv[0]);
    if (Upper) {
        // The locale changes the mapping: under Turkish rules "i" becomes a dotted capital.
        text.toUpper(extension->locale);
    } else {
        text.toLower(extension->locale);
    }
    UErrorCode status = U_ZERO_ERROR;
    // Case mapping can leave a letter and its mark as separate code points, so the result is
    // composed again; if that fails, the mapped text is returned as it is.
    icu::UnicodeString composed = icu::Normalizer2::getNFCInstance(status)->normalize(text, status);
    resultText(context, U_SUCCESS(status) ? composed : text);
}

// --- LIKE and GLOB ------------------------------------------------------------------------

// A text as composed characters: a base with its combining marks, or a surrogate pair.
struct Composed {
    std::vector<icu::UnicodeString> chars;   // as written (NFC)
    // Shares its indexes with the other two lists when filled, but stays empty when case matters,
    // so it may be read only under the same foldCase that built it.
    std::vector<icu::UnicodeString> folded;  // case-folded, when case is ignored
    std::vector<UChar32> first;              // first code point of each
};

icu::UnicodeString composedForm(const icu::UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString form = icu::Normalizer2::getNFCInstance(status)->normalize(text, status);
    return U_SUCCESS(status) ? form : text;
}

// Splits `text` (from `start`) into composed characters.
std::vector<icu::UnicodeString> composedCharacters(const icu::UnicodeString& text) {
    std::vector<icu::UnicodeString> chars;
    for (int32_t i = 0; i < text.length();) {
        int32_t start = i;
        UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        // Takes in the combining marks that follow, so that a one-character wildcard covers a
        // letter with its marks even where no precomposed form exists, such as "x" with U+0301. A
        // mark at the very start of a text begins a character of its own.
        while (i < text.length()) {
            UChar32 next = text.char32At(i);
            if (!(U_GET_GC_MASK(next) & U_GC_M_MASK)) break;
            i += U16_LENGTH(next);
        }
        chars.emplace_back(text, start, i - start);
    }
    return chars;
}

Composed compose(const icu::UnicodeString& text, bool foldCase) {
    Composed result;
    result.chars = composedCharacters(text);
    for (const auto& c : result.chars) {
        result.first.push_back(c.char32At(0));
        if (foldCase) result.folded.push_back(icu::UnicodeString(c).foldCase(U_FOLD_CASE_DEFAULT));
    }
    return result;
}

struct Token {
    enum Kind { Literal, One, All, Set };
    explicit Token(Kind k, icu::UnicodeString text = {}) : kind(k), literal(std::move(text)) {}
    Kind kind;
    icu::UnicodeString literal;   // Literal: the character (folded when case is ignored)
    bool negated = false;         // Set
    std::vector<std::pair<UChar32, UChar32>> ranges;   // Set: inclusive code point ranges
};

// Parses the pattern; returns an error message, or null.
const char* parsePattern(const Composed& pattern, bool glob, bool foldCase, const icu::UnicodeString* escape,
                         std::vector<Token>& tokens) {
    const auto& chars = pattern.chars;
    std::size_t n = chars.size();
    // A wildcard or bracket counts only when it stands alone: "%" followed by a combining mark is
    // one composed character of two units and is taken literally. An index past the end answers
    // false, which lets the set parser look ahead.
    auto is = [&](std::size_t i, char16_t c) { return i < n && chars[i].length() == 1 && chars[i].charAt(0) == c; };
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t matchAll = glob ? u'*' : u'%';
        const char16_t matchOne = glob ? u'?' : u'_';
        // Tested before the wildcards, so that an escaped character loses its special meaning and
        // the escape character can escape itself. With "!" as the escape, "10!%" becomes the
        // literals "1", "0" and "%".
        if (escape && chars[i] == *escape) {
            if (i + 1 >= n) return "LIKE or GLOB CF implementation found escape character at end of pattern";
            ++i;
            tokens.emplace_back(Token::Literal, foldCase ? pattern.folded[i] : chars[i]);
        } else if (is(i, matchAll)) {
            // A run of match-alls means the same as one, so "a%%b" gives three tokens.
            if (tokens.empty() || tokens.back().kind != Token::All) tokens.emplace_back(Token::All);
        } else if (is(i, matchOne)) {
            tokens.emplace_back(Token::One);
        } else if (glob && is(i, u'[')) {
            Token set(Token::Set);
            std::size_t j = i + 1;
            if (is(j, u'^')) {
                set.negated = true;
                ++j;
                if (j >= n) return "LIKE or GLOB CF implementation found unclosed character set after negation";
            }
            // A closing bracket in first place, also after "^", is a member of the set and does
            // not end it. "[^]a-c]" is therefore a negated set of "]" and the range a to c.
            if (is(j, u']')) {
                set.ranges.push_back({u']', u']'});
                ++j;
                if (j >= n) return "LIKE or GLOB CF implementation found unclosed character set after escaped ]";
            }
            bool closed = false;
            while (j < n) {
                if (is(j, u']')) {
                    closed = true;
                    break;
                }
                UChar32 low = pattern.first[j];
                // A hyphen makes a range only with a character after it that is not the closing
                // bracket; "[a-]" holds "a" and "-" as two members. The ends are first code
                // points, and a range written backwards, such as "z-a", matches nothing.
                if (is(j + 1, u'-') && j + 2 < n && !is(j + 2, u']')) {
                    set.ranges.push_back({low, pattern.first[j + 2]});
                    j += 3;
                } else {
                    set.ranges.push_back({low, low});
                    ++j;
                }
            }
            if (!closed) return "LIKE or GLOB CF implementation found unclosed character set";
            tokens.push_back(std::move(set));
            // Leaves the index on the closing bracket, which the loop's own step then passes.
            i = j;
        } else {
            tokens.emplace_back(Token::Literal, foldCase ? pattern.folded[i] : chars[i]);
        }
    }
    return nullptr;
}

bool tokenMatches(const Token& token, const Composed& value, std::size_t index, bool foldCase) {
    switch (token.kind) {
    case Token::One:
        return true;
    case Token::Literal:
        return token.literal == (foldCase ? value.folded[index] : value.chars[index]);
    case Token::Set: {
        // Sets look at the first code point as written, without folding it or regarding any marks
        // that follow.
        UChar32 c = value.first[index];
        bool inSet = false;
        for (const auto& [low, high] : token.ranges) {
            if (c >= low && c <= high) {
                inSet = true;
                break;
            }
        }
        // Negation turns the answer round: "d" is outside a to c, so "[^a-c]" matches it, while
        // "b" is inside and fails.
        return inSet != token.negated;
    }
    case Token::All:
        // matchTokens handles match-alls itself before it asks about a token, so none arrives from
        // there.
        break;
    }
    return false;
}

// Wildcard matching with backtracking: a match-all takes as much of the value
// as the rest of the pattern leaves over.
bool matchTokens(const std::vector<Token>& tokens, const Composed& value, bool foldCase) {
    std::size_t p = 0, v = 0, n = value.chars.size();
    // Only the latest match-all is remembered, with the place in the value where its remainder is
    // being tried. Going back to an earlier one could not help, because the latest can already
    // take up whatever that one would have taken.
    std::size_t starP = SIZE_MAX, starV = 0;
    while (v < n) {
        if (p < tokens.size() && tokens[p].kind == Token::All) {
            starP = p++;
            starV = v;
        } else if (p < tokens.size() && tokenMatches(tokens[p], value, v, foldCase)) {
            ++p;
            ++v;
        } else if (starP != SIZE_MAX) {
            // On a mismatch the match-all takes one more character and the tokens after it start
            // again. For "a%bc" on "abxbc", "b" matches at 1 but "c" fails at "x"; the retry at 2
            // fails at once, and the one at 3 matches "bc" to the end.
            p = starP + 1;
            v = ++starV;
        } else {
            return false;
        }
    }
    while (p < tokens.size() && tokens[p].kind == Token::All) ++p;
    // The value is used up, so only match-alls may be left over: an empty value matches "%" but
    // not "_".
    return p == tokens.size();
}

void patternFunction(sqlite3_context* context, int argc, sqlite3_value** argv) {
    const auto* data = static_cast<const PatternData*>(sqlite3_user_data(context));
    if (!data) {
        sqlite3_result_error(context, "LIKE CF implementation no user args", -1);
        return;
    }
    // SQL's own rule: any NULL operand gives NULL.
    for (int i = 0; i < argc; ++i) {
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
    }
    bool foldCase = (data->options & SQLiteMath::kCompareCaseInsensitive) != 0;
    icu::UnicodeString escape;
    if (argc == 3) {
        escape = composedForm(argumentText(argv[2]));
        // Counts code points after composing, so a character outside the basic plane is accepted
        // although it takes two units, while an empty or longer text is an error.
        if (escape.countChar32() != 1) {
            sqlite3_result_error(context, "CF implementation ESCAPE expression must be single character", -1);
            return;
        }
    }
    // SQLite turns "X LIKE Y" into like(Y, X), so the pattern is the first argument. Both texts
    // are composed first, so a precomposed "é" matches one written as a letter and a mark. Folding
    // is done for each character: "ß" becomes the single item "ss" and does not match the two
    // characters "ss".
    Composed pattern = compose(composedForm(argumentText(argv[0])), foldCase);
    Composed value = compose(composedForm(argumentText(argv[1])), foldCase);
    std::vector<Token> tokens;
    if (const char* error = parsePattern(pattern, data->glob, foldCase, argc == 3 ? &escape : nullptr, tokens)) {
        sqlite3_result_error(context, error, -1);
        return;
    }
    sqlite3_result_int(context, matchTokens(tokens, value, foldCase) ? 1 : 0);
}

// --- collations --------------------------------------------------------------------------

icu::UnicodeString collationText(const void* bytes, int length, int encoding) {
    if (encoding == SQLITE_UTF8) {
        return icu::UnicodeString::fromUTF8(icu::StringPiece(static_cast<const char*>(bytes), length));
    }
    const auto* raw = static_cast<const unsigned char*>(bytes);
    icu::UnicodeString text;
    // Units are put together from bytes, so neither the buffer's alignment nor the machine's byte
    // order matters: the bytes 41 00 in little-endian and 00 41 in big-endian both give "A".
    for (int i = 0; i + 1 < length; i += 2) {
        char16_t unit = encoding == SQLITE_UTF16BE ? static_cast<char16_t>((raw[i] << 8) | raw[i + 1])
                                                   : static_cast<char16_t>(raw[i] | (raw[i + 1] << 8));
        text.append(unit);
    }
    return text;
}

int collationCompare(void* user, int lengthA, const void* a, int lengthB, const void* b) {
    const auto* data = static_cast<const CollationData*>(user);
    if (!a || !b || (lengthA == 0 && lengthB == 0)) return 0;
    // An empty text sorts before the others, or after them when reversed, without building any
    // strings.
    if (lengthA == 0) return data->reverse ? 1 : -1;
    if (lengthB == 0) return data->reverse ? -1 : 1;
    int result = SQLiteMath::compare(collationText(a, lengthA, data->encoding), collationText(b, lengthB, data->encoding),
                                     data->options, data->extension->locale);
    return data->reverse ? -result : result;
}

void destroyCollationData(void* data) { delete static_cast<CollationData*>(data); }

int normalizedEncoding(int encoding) {
    // SQLITE_UTF16 only means the machine's own byte order. It is settled here because
    // collationText reads anything other than big-endian as little-endian.
    if (encoding == SQLITE_UTF16 || encoding == SQLITE_UTF16_ALIGNED) return std::endian::native == std::endian::little ? SQLITE_UTF16LE : SQLITE_UTF16BE;
    return encoding;
}

int registerCollation(sqlite3* db, const char* name, int encoding, const Extension* extension, unsigned options,
                      bool reverse) {
    auto* data = new CollationData{extension, options, reverse, normalizedEncoding(encoding)};
    // Once registered, the data belongs to SQLite, which calls destroyCollationData when the
    // collation is replaced or the connection closes.
    return sqlite3_create_collation_v2(db, name, data->encoding, data, collationCompare, destroyCollationData);
}

// SQLite calls this when a statement names a collation it does not have, such as
// "localized_numeric". It is registered under the name and encoding asked for; a name with no
// known word is left alone, and SQLite then reports it as missing.
void collationNeeded(void* user, sqlite3* db, int encoding, const char* name) {
    bool reverse = false, recognised = false;
    unsigned options = SQLiteMath::optionsForCollationName(name ? name : "", &reverse, &recognised);
    if (!recognised) return;
    registerCollation(db, name, encoding, static_cast<const Extension*>(user), options, reverse);
}

const int kEncodings[] = {SQLITE_UTF8, SQLITE_UTF16, SQLITE_UTF16BE, SQLITE_UTF16LE};

}  // namespace

int SQLiteMath::installSQLiteExtensions(sqlite3* db) {
    // Registration data lives as long as the process: connections may outlive any owner.
    static auto* const likeData = new PatternData{kCompareCaseInsensitive | kCompareNonliteral, false};
    static auto* const globData = new PatternData{kCompareNonliteral, true};
    // Takes the default locale at this moment, so a later change of the default does not alter how
    // this connection sorts or maps case.
    auto* extension = new Extension{icu::Locale::getDefault()};
    static std::vector<std::unique_ptr<Extension>>* extensions = new std::vector<std::unique_ptr<Extension>>();
    static std::mutex* extensionsLock = new std::mutex();
    {
        // The list is shared by every connection, and several threads may be installing at once.
        std::lock_guard<std::mutex> guard(*extensionsLock);
        extensions->emplace_back(extension);
    }

    // Promising the same result for the same arguments lets SQLite reuse a result and accept these
    // functions in indexes.
    const int deterministic = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    sqlite3_create_function_v2(db, "setintersect", 2, deterministic, extension, setintersect, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "acos", 1, deterministic, nullptr, mathFunction<arcCosine>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "degrees", 1, deterministic, nullptr, mathFunction<degreesOf>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "radians", 1, deterministic, nullptr, mathFunction<radiansOf>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "cos", 1, deterministic, nullptr, mathFunction<cosine>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "sin", 1, deterministic, nullptr, mathFunction<sine>, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "tan", 1, deterministic, nullptr, mathFunction<tangent>, nullptr, nullptr, nullptr);

    int result = SQLITE_OK;
    // Keeps the first failure code; each step below returns it at once, leaving what was
    // registered before it in place.
    auto check = [&result](int code) {
        if (result == SQLITE_OK) result = code;
        return result == SQLITE_OK;
    };
    for (int encoding : kEncodings) {
        if (!check(sqlite3_create_function_v2(db, "upper", 1, encoding, extension, caseFunction<true>, nullptr, nullptr, nullptr))) return result;
    }
    for (int encoding : kEncodings) {
        if (!check(sqlite3_create_function_v2(db, "lower", 1, encoding, extension, caseFunction<false>, nullptr, nullptr, nullptr))) return result;
    }
    // SQLite has a built-in nocase that folds ASCII only, so the callback for missing collations
    // would not be asked for it; it has to be replaced here directly.
    for (int encoding : {SQLITE_UTF8, SQLITE_UTF16BE, SQLITE_UTF16LE}) {
        if (!check(registerCollation(db, "nocase", encoding, extension, kCompareCaseInsensitive, false))) return result;
    }
    if (!check(sqlite3_collation_needed(db, extension, collationNeeded))) return result;
    for (int encoding : kEncodings) {
        // These names replace the functions behind the LIKE operator; the form with three
        // arguments serves the ESCAPE clause.
        if (!check(sqlite3_create_function_v2(db, "like", 2, encoding, likeData, patternFunction, nullptr, nullptr, nullptr))) return result;
        if (!check(sqlite3_create_function_v2(db, "like", 3, encoding, likeData, patternFunction, nullptr, nullptr, nullptr))) return result;
    }
    for (int encoding : kEncodings) {
        // Only two arguments are registered, as GLOB is given no escape character; a wildcard is
        // matched literally by putting it in a set, as in "[*]".
        if (!check(sqlite3_create_function_v2(db, "glob", 2, encoding, globData, patternFunction, nullptr, nullptr, nullptr))) return result;
    }
    return result;
}
