#pragma once
// Text rules of the stored records (UTF-8 in, UTF-8 out, ICU underneath).

#include <cstddef>
#include <string>
#include <vector>

namespace texttools {

// The text's first `limit` UTF-16 units, as the platform counts characters;
// a surrogate pair is never split (the cut falls before it).
std::string cutToLength(const std::string& text, std::size_t limit);
// The length in UTF-16 units.
std::size_t utf16Length(const std::string& text);
// Symbol characters (Unicode categories Sm, Sc, Sk, So) removed from both ends.
std::string trimSymbols(const std::string& text);
// The same, reusing the text when nothing is trimmed.
std::string trimSymbols(std::string&& text);
// White space and line ends removed from both ends.
std::string trimWhitespace(const std::string& text);
// Every character of `characters` (ASCII only) removed from both ends.
std::string trimCharacters(const std::string& text, const char* characters);
// Lower case, by the root locale's rules.
std::string lowercase(const std::string& text);
// Full case folding, for comparisons without regard to case.
std::string foldCase(const std::string& text);
bool equalsIgnoringCase(const std::string& a, const std::string& b);
// `part` occurs in `text`, compared without regard to case.
bool containsIgnoringCase(const std::string& text, const std::string& part);
// The parts joined with the separator between each two.
std::string joined(const std::vector<std::string>& parts, const std::string& separator);

}  // namespace texttools
