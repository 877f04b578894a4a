#pragma once
// The characters a text may hold that an XML 1.0 document cannot carry, as
// the tests write them into texts and replies: every C0 control but tab,
// line feed and carriage return, U+FFFE, U+FFFF and a lone surrogate's
// bytes; with the stand-in each reads as (platform/XMLCharacters) and its
// character reference. And texts holding bytes that make no UTF-8
// character, as another client may store them (Latin-1's letters,
// windows-1252's, stray and cut-short sequences), with what each reads as in
// a reply: each such byte its letter.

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
    // As it reads written raw in a reply, where each byte that makes no
    // UTF-8 character reads as its letter (a surrogate's three bytes three
    // letters); "": as standIn.
    std::string replyStandIn = {};
    const std::string& readAsReference() const { return referenceStandIn.empty() ? standIn : referenceStandIn; }
    const std::string& readRawInReply() const { return replyStandIn.empty() ? standIn : replyStandIn; }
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
    all.push_back({"lone surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD",
                   "\xC3\xAD\xC2\xA0\xE2\x82\xAC"});   // "í", no-break space, "€"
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
    std::string reads;   // as it reads: each such byte its letter (windows-1252's), the rest as written
};

inline std::vector<IllFormedText> illFormedTexts() {
    return {
        {"Latin-1 letter at the end", "caf\xE9", "caf\u00E9"},
        {"Latin-1 letter in the middle", "caf\xE9 au lait", "caf\u00E9 au lait"},
        {"two Latin-1 letters in a row", "Gr\xFC\xDF" "e", "Gr\u00FC\u00DF" "e"},
        // E9 could start a character A9 continues: each is a letter all the same.
        {"a letter then one that could continue it", "caf\xE9\xA9", "caf\u00E9\u00A9"},
        {"Latin-1 letters throughout", "\xE0 la cr\xE8me br\xFBl\xE9" "e", "\u00E0 la cr\u00E8me br\u00FBl\u00E9" "e"},
        {"windows-1252 quotes and euro", "\x93" "5 \x80\x94", "\u201C" "5 \u20AC\u201D"},
        {"a byte windows-1252 leaves undefined", "a\x81" "b", "a\u0081" "b"},
        {"C3 at the end", "ok\xC3", "ok\u00C3"},
        {"C3 before ASCII", "a\xC3" "bc", "a\u00C3" "bc"},
        {"F0 before ASCII", "a\xF0" "bcd", "a\u00F0" "bcd"},
        {"FF", "a\xFF" "b", "a\u00FF" "b"},
        {"a continuation byte alone", "a\x80" "b", "a\u20AC" "b"},
        {"3-byte sequence cut at the end", "a\xE2\x82", "a\u00E2\u201A"},
        {"4-byte sequence cut at the end", "a\xF0\x9F\x98", "a\u00F0\u0178\u02DC"},
    };
}

}  // namespace uncarried
