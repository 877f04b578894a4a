#pragma once
// UTF-8: writing one code point, and making any bytes well-formed text.

#include <string>
#include <string_view>

namespace platform {

inline void appendUTF8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The length of the well-formed UTF-8 character at the start of `bytes`
// (no overlong forms, no surrogates, nothing above U+10FFFF); 0 when the
// bytes there do not start one.
std::size_t wellFormedUTF8Length(std::string_view bytes);

// The bytes as well-formed UTF-8: every byte that does not belong to a
// well-formed character is read as the Latin-1 character of that value
// (0xE9 becomes "é"), so nothing is lost and text in Latin-1 reads as it was
// meant. Well-formed text comes back unchanged; `repaired` (when given) is
// set to whether anything changed.
std::string wellFormedUTF8(std::string_view bytes, bool* repaired = nullptr);

}  // namespace platform
