/*
 * Checks or repairs a whole text one decoded unit at a time; a unit is at least one byte long, so
 * both loops end.
 */
#include "platform/Utf8.hpp"

#include <cstdint>
#include <cstring>

namespace platform {

bool isWellFormedUTF8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        // Eight letters at a time while they are ASCII (most texts and replies are).
        if (bytes.size() - i >= 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, sizeof word);
            // A set top bit in any of the eight bytes means non-ASCII, whatever the byte order.
            if ((word & 0x8080808080808080ull) == 0) {
                i += 8;
                continue;
            }
        }
        const UTF8Unit unit = decodeUTF8(bytes.substr(i));
        if (!unit.wellFormed) return false;
        i += unit.length;
    }
    return true;
}

std::string wellFormedUTF8(std::string_view bytes, bool* repaired) {
    std::string out;
    // A starting size only: a repaired E9 grows to two bytes, C3 A9.
    out.reserve(bytes.size());
    bool changed = false;
    for (std::size_t i = 0; i < bytes.size();) {
        // ED A0 BD ED B8 80 comes back as one unit, U+1F600.
        const UTF8Unit unit = decodeUTF8OrByte(bytes.substr(i), latin1Character);
        if (unit.wellFormed) {
            out.append(bytes.substr(i, unit.length));
        } else {
            appendUTF8(out, unit.code);
            changed = true;
        }
        i += unit.length;
    }
    if (repaired) *repaired = changed;
    return out;
}

}  // namespace platform
