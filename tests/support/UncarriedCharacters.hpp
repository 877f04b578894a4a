#pragma once
// The characters a text may hold that an XML 1.0 document cannot carry, as
// the tests write them into texts and replies: every C0 control but tab,
// line feed and carriage return, U+FFFE, U+FFFF and a lone surrogate's
// bytes; with the stand-in each reads as (platform/XMLCharacters) and its
// character reference. And texts holding bytes that make no UTF-8
// character, as another client may store them (Latin-1's letters, stray and
// cut-short sequences), with what each reads as.

#include <string>
#include <vector>

namespace uncarried {

struct Character {
    std::string name;
    std::string bytes;     // as a text holds it
    std::string standIn;   // as it reads after the exchange
    // As its character reference reads (a reference names one character,
    // where a surrogate's three bytes are three runs that make none); "":
    // as standIn.
    std::string referenceStandIn = {};
    const std::string& readAsReference() const { return referenceStandIn.empty() ? standIn : referenceStandIn; }
};

inline std::string utf8(char32_t c) {
    if (c < 0x80) return std::string(1, static_cast<char>(c));
    if (c < 0x800) return {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
}

// A C0 control reads as its picture (U+2400 on), the others as U+FFFD.
inline std::vector<Character> all() {
    std::vector<Character> all;
    for (char32_t c = 0; c < 0x20; ++c)
        if (c != '\t' && c != '\n' && c != '\r')
            all.push_back({"U+" + std::to_string(c / 16) + std::to_string(c % 16), utf8(c), utf8(0x2400 + c)});
    all.push_back({"U+FFFE", "\xEF\xBF\xBE", "\xEF\xBF\xBD"});
    all.push_back({"U+FFFF", "\xEF\xBF\xBF", "\xEF\xBF\xBD"});
    all.push_back({"lone surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD"});
    return all;
}

// Its character reference in a reply ("&#27;", "&#xFFFE;").
inline std::string reference(const Character& c) {
    if (c.bytes.size() == 1) return "&#" + std::to_string(static_cast<unsigned char>(c.bytes[0])) + ";";
    return c.bytes == "\xEF\xBF\xBE" ? "&#xFFFE;" : c.bytes == "\xEF\xBF\xBF" ? "&#xffff;" : "&#xD800;";
}

// A whole text holding bytes that make no UTF-8 character.
struct IllFormedText {
    std::string name;
    std::string bytes;   // the text as another client stored it
    std::string reads;   // as it reads: each run of such bytes one U+FFFD, the rest as written
};

inline std::vector<IllFormedText> illFormedTexts() {
    const std::string r = "\xEF\xBF\xBD";   // U+FFFD
    return {
        {"Latin-1 letter at the end", "caf\xE9", "caf" + r},
        {"Latin-1 letter in the middle", "caf\xE9 au lait", "caf" + r + " au lait"},
        {"Latin-1 letters throughout", "\xE0 la cr\xE8me br\xFBl\xE9" "e", r + " la cr" + r + "me br" + r + "l" + r + "e"},
        {"C3 at the end", "ok\xC3", "ok" + r},
        {"C3 before ASCII", "a\xC3" "bc", "a" + r + "bc"},
        {"F0 before ASCII", "a\xF0" "bcd", "a" + r + "bcd"},
        {"FF", "a\xFF" "b", "a" + r + "b"},
        {"a continuation byte alone", "a\x80" "b", "a" + r + "b"},
        {"3-byte sequence cut at the end", "a\xE2\x82", "a" + r},
        {"4-byte sequence cut at the end", "a\xF0\x9F\x98", "a" + r},
    };
}

}  // namespace uncarried
