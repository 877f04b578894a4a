/*
 * Copies the text one decoded unit at a time, cleaning each as it goes, and stops one character
 * past the limit so that cutToLength still sees when a text is too long.
 */
#include "store/StorableLine.hpp"

#include <algorithm>
#include <string_view>

#include "platform/Utf8.hpp"
#include "store/TextTools.hpp"

namespace texttools {

std::string storableLine(const std::string& text, std::size_t limit) {
    std::string out;
    // A UTF-8 character takes at most four bytes.
    out.reserve(std::min(text.size(), limit * 4));
    std::string_view rest(text);
    // Past limit characters the rest is cut anyway: a huge text is not cleaned whole.
    for (std::size_t characters = 0; !rest.empty() && characters <= limit; ++characters) {
        const platform::UTF8Unit unit = platform::decodeUTF8OrByte(rest, platform::replacementCharacter);
        const std::size_t n = unit.length;
        if (!unit.wellFormed) {
            platform::appendUTF8(out, unit.code);
            rest.remove_prefix(n);
            continue;
        }
        const auto first = static_cast<unsigned char>(rest.front());
        const bool c0 = n == 1 && (first < 0x20 || first == 0x7F);
        // U+0080 to U+009F are encoded as C2 80 to C2 9F; C2 A0, the no-break space, is kept.
        const bool c1 = n == 2 && first == 0xC2 && static_cast<unsigned char>(rest[1]) < 0xA0;
        if (c0 || c1) out.push_back(' ');
        else out.append(rest.substr(0, n));
        rest.remove_prefix(n);
    }
    return cutToLength(out, limit);
}

}  // namespace texttools
