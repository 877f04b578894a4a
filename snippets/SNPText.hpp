#pragma once
// Text helpers of the snippet kit: UTF-8 texts taken apart by character
// (code point), case mapping in the current locale, the shared delimiter set
// (the whitespace-and-newline characters plus the character of code 3) and
// the translation of the kit's visible texts.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace snptext {

// The code points of a UTF-8 text (a malformed byte reads as U+FFFD).
std::u32string codePoints(std::string_view text);
std::string utf8(const std::u32string& codePoints);
// The number of characters (code points).
std::size_t length(std::string_view text);
// The last `count` characters (all of the text when it is shorter); costs `count`, not the text's length.
std::string_view lastCharacters(std::string_view text, std::size_t count);

// Lower- and upper-cased in the current locale of the platform.
std::string lowercased(std::string_view text);
std::string uppercased(std::string_view text);

// The shared delimiter set.
bool isDelimiter(char32_t c);
bool containsDelimiter(std::string_view text);
// A letter / a decimal digit, as the platform's character sets count them.
bool isLetter(char32_t c);
bool isDecimalDigit(char32_t c);
// Every character is a letter or a decimal digit.
bool onlyLettersAndDigits(std::string_view text);
// Removes delimiter-set characters from both ends.
std::string trimDelimiters(std::string_view text);

// `haystack` contains `needle`, ignoring case and diacritics (an empty needle is contained).
bool containsIgnoringCaseAndDiacritics(std::string_view haystack, std::string_view needle);

bool endsWith(std::string_view text, std::string_view tail);
bool startsWith(std::string_view text, std::string_view head);

// The kit's visible text in the interface language (the key when untranslated).
std::string localized(const std::string& english);

// An absolute moment in the current zone, in the given date and time styles
// (0 none, 1 short, 2 medium, 3 long, 4 full) of the current locale.
std::string formattedDate(double secondsSince1970, int dateStyle, int timeStyle);
// The current locale's pattern of a date or time style ("" for none).
std::string stylePattern(int dateStyle, int timeStyle);

// "%@" replaced in order by the arguments.
std::string format(std::string_view pattern, const std::vector<std::string>& arguments);

}  // namespace snptext
