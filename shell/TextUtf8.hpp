#pragma once
// Small UTF-8 helpers for the logs and the preference texts.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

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

inline bool isValid(const std::string& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        // Eight letters at a time while they are ASCII (a service reply
        // mostly is): each of them is a whole character.
        if (s.size() - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, s.data() + i, sizeof word);
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        int n = continuationCount(static_cast<unsigned char>(s[i]));
        if (n < 0 || i + static_cast<std::size_t>(n) >= s.size()) return false;
        for (int k = 1; k <= n; ++k)
            if (!isContinuation(static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]))) return false;
        i += static_cast<std::size_t>(n) + 1;
    }
    return true;
}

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

// Decodes one code point at s[i] and advances i; a malformed byte counts as itself.
inline char32_t decodeAt(const std::string& s, std::size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = continuationCount(c);
    if (extra <= 0 || i + static_cast<std::size_t>(extra) >= s.size()) {
        ++i;
        return c;
    }
    char32_t cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

}  // namespace textutf8
