#pragma once
// SQL functions and collations of the connection: the tag-list intersection,
// the trigonometry of distances, and Unicode-aware upper, lower, LIKE, GLOB
// and NOCASE on ICU (case mapping, normalisation and comparison).

#include <string>

#include <unicode/locid.h>
#include <unicode/unistr.h>

struct sqlite3;

class SQLiteMath {
public:
    // The platform's string-compare options.
    enum CompareOptions : unsigned {
        kCompareCaseInsensitive = 1u << 0,
        kCompareNonliteral = 1u << 1,        // composed and decomposed forms compare equal
        kCompareLocalized = 1u << 2,
        kCompareNumerically = 1u << 3,
        kCompareDiacriticInsensitive = 1u << 4,
        kCompareWidthInsensitive = 1u << 5,
        kCompareForcedOrdering = 1u << 6,
        kCompareAnchored = 1u << 7,
    };

    // Registers setintersect, acos, degrees, radians, cos, sin, tan, upper,
    // lower, the nocase collation, the collation-needed handler, like and glob.
    // Captures the current locale for case mapping and localized comparison.
    // Returns the first non-zero SQLite result from upper onward (0 when all succeeded).
    static int installSQLiteExtensions(sqlite3* db);

    // -1, 0 or 1: the comparison the collations make. A consistent total
    // order: texts tie only when they are equal under the options.
    static int compare(const icu::UnicodeString& a, const icu::UnicodeString& b, unsigned options,
                       const icu::Locale& locale);
    // The options of a collation name such as "localized_nocase" (words split
    // at "_"); `recognised` tells whether any word was known.
    static unsigned optionsForCollationName(const std::string& name, bool* reverse, bool* recognised);
};
