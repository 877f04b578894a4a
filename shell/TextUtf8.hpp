#pragma once
// Small UTF-8 helpers for the logs and the preference texts.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/Utf8.hpp"

namespace textutf8 {

// The number of continuation bytes that follow a lead byte; -1 for a byte
// that cannot start a character.
inline int continuationCount(unsigned char lead) {
    if (lead < 0x80) return 0;
    if ((lead >> 5) == 0x6) return 1;
    if ((lead >> 4) == 0xE) return 2;
    if ((lead >> 3) == 0x1E) return 3;
    return -1;
}

inline bool isContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Whether the bytes are well-formed UTF-8: whole characters only, no
// overlong form, no surrogate, nothing above U+10FFFF.
inline bool isValid(const std::string& s) { return platform::isWellFormedUTF8(s); }

// Drops an incomplete character at the end of a byte prefix.
inline void cutToWholeCharacters(std::string& s) {
    std::size_t back = 0;
    while (back < 3 && back < s.size() && isContinuation(static_cast<unsigned char>(s[s.size() - 1 - back]))) ++back;
    if (back == s.size()) return;
    int need = continuationCount(static_cast<unsigned char>(s[s.size() - 1 - back]));
    if (need > static_cast<int>(back)) s.resize(s.size() - 1 - back);
}

// The number of continuation bytes at the start of a byte suffix (at most 3).
inline std::size_t leadingContinuations(const std::string& s) {
    std::size_t skip = 0;
    while (skip < 3 && skip < s.size() && isContinuation(static_cast<unsigned char>(s[skip]))) ++skip;
    return skip;
}

// Decodes one code point at s[i] and advances i; bytes that make no
// character read as U+FFFD, each run of them as far as it could have been
// one character (platform::decodeUTF8), never taking a byte that cannot
// continue it.
inline char32_t decodeAt(const std::string& s, std::size_t& i) {
    const platform::UTF8Unit unit = platform::decodeUTF8(std::string_view(s).substr(i));
    i += unit.length;
    return unit.code;
}

}  // namespace textutf8
