#pragma once
// UTF-8: reading and writing one code point, and making any bytes well-formed text.

#include <cstddef>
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

// What the bytes at the start of a UTF-8 text make: a well-formed
// character (no overlong form, no surrogate, nothing above U+10FFFF), or the
// longest start of one that no byte after it can complete (the Unicode
// standard's maximal subpart of an ill-formed sequence), which stands for one
// U+FFFD. Only bytes that can continue what came before are taken: a lead
// byte followed by ASCII ("\xE9 a", Latin-1's "e" with an accent before a
// space) takes nothing but itself, so no markup or text after a stray byte
// is ever swallowed. A byte that starts nothing (a continuation byte on its
// own, C0, C1, F5 to FF) is one unit of its own.
struct UTF8Unit {
    std::size_t length;   // 1 to 4 bytes
    char32_t code;        // the character; U+FFFD for an ill-formed unit
    bool wellFormed;
    // Ill-formed only because the bytes end before the character does:
    // every byte there fits it, and bytes to come may complete it.
    bool cutShort;
    // The six bytes of a surrogate pair, read as the character they encode
    // (decodeUTF8Repairing only; ill-formed all the same).
    bool surrogatePair;
};

// `bytes` must not be empty.
inline UTF8Unit decodeUTF8(std::string_view bytes) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = b(0);
    if (lead < 0x80) return {1, lead, true, false, false};
    constexpr UTF8Unit kIllFormedByte{1, 0xFFFD, false, false, false};
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;   // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;    // no overlong forms
        if (lead == 0xED) high = 0x9F;   // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;    // no overlong forms
        if (lead == 0xF4) high = 0x8F;   // nothing above U+10FFFF
    } else {
        return kIllFormedByte;
    }
    if (bytes.size() < 2) return {1, 0xFFFD, false, true, false};
    if (b(1) < low || b(1) > high) return kIllFormedByte;
    char32_t c = (static_cast<char32_t>(lead & (0x7F >> length)) << 6) | (b(1) & 0x3Fu);
    for (std::size_t i = 2; i < length; ++i) {
        if (i >= bytes.size()) return {i, 0xFFFD, false, true, false};
        if ((b(i) & 0xC0) != 0x80) return {i, 0xFFFD, false, false, false};
        c = (c << 6) | (b(i) & 0x3Fu);
    }
    return {length, c, true, false, false};
}

// What the bytes at the start of a text that comes in from outside make
// where it is repaired rather than refused: as decodeUTF8 reads them, except
// that a character beyond U+FFFF written as its two UTF-16 surrogates, each
// as the three bytes UTF-8 would give a code point of its number (ED A0..AF
// xx, then ED B0..BF xx, as clients that keep texts in 16-bit strings write
// them a unit at a time), is one unit of six bytes: the character the pair
// encodes (`surrogatePair`; not `wellFormed`, as the bytes are no UTF-8).
// A lone surrogate of either kind, and a low one before a high one, read as
// decodeUTF8 reads them. `bytes` must not be empty.
inline UTF8Unit decodeUTF8Repairing(std::string_view bytes) {
    const UTF8Unit unit = decodeUTF8(bytes);
    if (unit.wellFormed || bytes.size() < 6) return unit;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const auto continuation = [](unsigned char c) { return (c & 0xC0) == 0x80; };
    const bool high = b(0) == 0xED && b(1) >= 0xA0 && b(1) <= 0xAF && continuation(b(2));
    const bool low = b(3) == 0xED && b(4) >= 0xB0 && b(4) <= 0xBF && continuation(b(5));
    if (!high || !low) return unit;
    const char32_t highTen = (static_cast<char32_t>(b(1) & 0x0F) << 6) | (b(2) & 0x3Fu);
    const char32_t lowTen = (static_cast<char32_t>(b(4) & 0x0F) << 6) | (b(5) & 0x3Fu);
    return {6, 0x10000 + ((highTen << 10) | lowTen), false, false, true};
}

// The letter a byte that makes no UTF-8 character is in a text written in
// Latin-1 (ISO-8859-1), read as windows-1252 reads it: 0xA0 to 0xFF are the
// Latin-1 letters of that number ("\xE9" is "é"), 0x80 to 0x9F windows-1252's
// ("\x80" is "€", "\x93" is a left double quotation mark), and the five bytes
// windows-1252 leaves undefined (81, 8D, 8F, 90, 9D) the C1 controls of that
// number, as Latin-1 reads them. Every byte thus reads as a character of its
// own, no two alike, so nothing another client wrote is lost. ASCII is itself.
constexpr char32_t windows1252Character(unsigned char byte) {
    constexpr char16_t k80To9F[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,   // 80-87
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,   // 88-8F
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,   // 90-97
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,   // 98-9F
    };
    return byte >= 0x80 && byte <= 0x9F ? k80To9F[byte - 0x80] : byte;
}

// How a byte that makes no UTF-8 character reads where a text is repaired:
// as its Latin-1 letter (0xE9 "é"), and as U+FFFD.
constexpr char32_t latin1Character(unsigned char byte) { return byte; }
constexpr char32_t replacementCharacter(unsigned char) { return 0xFFFD; }

// What the bytes at the start of a text from outside make where each byte
// that makes no UTF-8 character is repaired on its own: a well-formed
// character and a surrogate pair as decodeUTF8Repairing reads them, and
// otherwise the first byte alone as `byteRead` reads it, whatever comes
// after it. So each byte of a sequence that makes no UTF-8 character reads
// as a character of its own, and a byte after it that cannot continue it (a
// space, a "<") is never taken into it. `wellFormed` and `cutShort` say what
// decodeUTF8 says of those bytes. `bytes` must not be empty.
inline UTF8Unit decodeUTF8OrByte(std::string_view bytes, char32_t (*byteRead)(unsigned char)) {
    const UTF8Unit unit = decodeUTF8Repairing(bytes);
    if (unit.wellFormed || unit.surrogatePair) return unit;
    return {1, byteRead(static_cast<unsigned char>(bytes[0])), false, unit.cutShort, false};
}

// As the texts of the service's replies are read, where another client may
// have stored Latin-1: each byte that makes no UTF-8 character as its letter
// (windows1252Character).
inline UTF8Unit decodeUTF8OrWindows1252(std::string_view bytes) { return decodeUTF8OrByte(bytes, windows1252Character); }

// The length of the well-formed UTF-8 character at the start of `bytes`
// (no overlong forms, no surrogates, nothing above U+10FFFF); 0 when the
// bytes there do not start one.
inline std::size_t wellFormedUTF8Length(std::string_view bytes) {
    if (bytes.empty()) return 0;
    const UTF8Unit unit = decodeUTF8(bytes);
    return unit.wellFormed ? unit.length : 0;
}

// Whether all of the bytes are well-formed UTF-8.
bool isWellFormedUTF8(std::string_view bytes);

// The bytes as well-formed UTF-8: a surrogate pair's six bytes as the
// character they encode (decodeUTF8Repairing), and every other byte that
// does not belong to a well-formed character as the Latin-1 character of
// that value (0xE9 becomes "é"), so nothing is lost and text in Latin-1
// reads as it was meant. Well-formed text comes back unchanged; `repaired` (when given) is
// set to whether anything changed.
std::string wellFormedUTF8(std::string_view bytes, bool* repaired = nullptr);

}  // namespace platform
