// Reading UTF-8: bytes that make no character cost only themselves, as the
// Unicode standard replaces them (one U+FFFD for each maximal subpart of an
// ill-formed sequence), and never a byte after them that cannot continue
// them; the XML texts' filter (platform/XMLCharacters) reads them alike,
// wherever they stand in a run of ASCII.

#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <set>
#include <string>
#include <vector>

#include "platform/Utf8.hpp"
#include "platform/XMLCharacters.hpp"

namespace {

const std::string R = "\xEF\xBF\xBD";   // U+FFFD

struct Utf8Case {
    const char* name;
    std::string bytes;
    std::string reads;
};

const std::vector<Utf8Case>& cases() {
    static const std::vector<Utf8Case> all = {
        {"ASCII", "caf", "caf"},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"the ends of the ranges", "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF",
         "\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"},
        // Latin-1's letters: a lead byte followed by what cannot continue it.
        {"Latin-1 at the end", "caf\xE9", "caf" + R},
        {"Latin-1 before a space", "caf\xE9 au lait", "caf" + R + " au lait"},
        {"Latin-1 before markup", "caf\xE9</t>", "caf" + R + "</t>"},
        {"C3 at the end", "ok\xC3", "ok" + R},
        {"C3 before ASCII", "\xC3" "ab", R + "ab"},
        {"C3 before a lead", "\xC3\xC3\xA9", R + "\xC3\xA9"},
        {"E9 before ASCII", "\xE9" "ab", R + "ab"},
        {"F0 before ASCII", "\xF0" "abc", R + "abc"},
        {"FF", "x\xFFy", "x" + R + "y"},
        {"FE", "\xFE", R},
        {"F5 to F7 start nothing", "\xF5\x80\x80\x80", R + R + R + R},
        {"continuation bytes alone", "\x80\xBF", R + R},
        // Cut short: what was there of the character is one U+FFFD.
        {"two of three", "\xE2\x82", R},
        {"two of three before markup", "\xE2\x82</t>", R + "</t>"},
        {"three of four before markup", "\xF0\x9F\x98</t>", R + "</t>"},
        {"two of four before ASCII", "\xF0\x9F" "a", R + "a"},
        {"cut short before a whole one", "\xE2\x82\xE2\x82\xAC", R + "\xE2\x82\xAC"},
        // What the second byte's range leaves out: each byte a U+FFFD of its own.
        {"overlong, two bytes", "\xC0\xAF", R + R},
        {"overlong, C1", "\xC1\xBF", R + R},
        {"overlong, three bytes", "\xE0\x80\xAF", R + R + R},
        {"overlong, E0 9F", "\xE0\x9F\xBF", R + R + R},
        {"overlong, four bytes", "\xF0\x80\x80\xAF", R + R + R + R},
        {"overlong, F0 8F", "\xF0\x8F\xBF\xBF", R + R + R + R},
        {"a high surrogate", "\xED\xA0\x80", R + R + R},
        {"a low surrogate", "\xED\xBF\xBF", R + R + R},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        // The Unicode standard's own example of maximal subparts.
        {"the standard's example", "\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
         "a" + R + R + R + "b" + R + "c" + R + R + "d"},
    };
    return all;
}

// The bytes read unit by unit, each as its character.
std::string decoded(std::string_view bytes, bool* wellFormed) {
    std::string out;
    *wellFormed = true;
    while (!bytes.empty()) {
        const platform::UTF8Unit unit = platform::decodeUTF8(bytes);
        EXPECT_GE(unit.length, 1u);
        EXPECT_LE(unit.length, bytes.size());
        if (!unit.wellFormed) {
            EXPECT_EQ(unit.code, U'\uFFFD');
        }
        *wellFormed = *wellFormed && unit.wellFormed;
        platform::appendUTF8(out, unit.code);
        bytes.remove_prefix(unit.length);
    }
    return out;
}

}  // namespace

TEST(Utf8, EachRunOfBytesThatMakesNoCharacterReadsAsOneReplacementCharacter) {
    for (const Utf8Case& c : cases()) {
        SCOPED_TRACE(c.name);
        bool wellFormed = false;
        EXPECT_EQ(decoded(c.bytes, &wellFormed), c.reads);
        EXPECT_EQ(wellFormed, c.bytes == c.reads);
        EXPECT_EQ(platform::isWellFormedUTF8(c.bytes), c.bytes == c.reads);
        EXPECT_EQ(platform::wellFormedUTF8Length(c.bytes) != 0, platform::decodeUTF8(c.bytes).wellFormed);
    }
}

// The filter of texts that go out as XML passes plain ASCII over many bytes
// at a time: each case reads the same at every place of such a run, and
// near its end.
TEST(Utf8, TheXMLTextFilterReadsThemAlikeWhereverTheyStand) {
    const std::string before(70, 'x'), after(40, 'y');
    for (const Utf8Case& c : cases()) {
        SCOPED_TRACE(c.name);
        for (std::size_t at = 0; at <= before.size(); ++at)
            for (std::size_t tail : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{17}, after.size()}) {
                const std::string text = before.substr(0, at) + c.bytes + after.substr(0, tail);
                ASSERT_EQ(platform::xmlchars::carriable(text), before.substr(0, at) + c.reads + after.substr(0, tail))
                    << "after " << at << " letters, before " << tail;
            }
    }
}

// A unit that ends with the bytes (every one of them fitting the character
// begun) is said to be cut short, so that a reader of bytes as they come
// waits for the rest; one that no byte to come can complete is not.
TEST(Utf8, OnlyAStartThatBytesToComeCanCompleteIsCutShort) {
    struct Start {
        std::string bytes;
        bool cutShort;
    };
    const Start starts[] = {
        {"\xC3", true},          {"\xE2", true},         {"\xE2\x82", true},     {"\xF0\x9F\x98", true},
        {"\xE0\xA0", true},      {"\xF4\x8F", true},     {"\xFF", false},        {"\x80", false},
        {"\xC0", false},         {"\xF5", false},        {"\xE0\x80", false},    {"\xED\xA0", false},
        {"\xF4\x90", false},     {"\xE2\x82" "a", false}, {"\xC3\xA9", false},   {"a", false},
    };
    for (const Start& s : starts) {
        SCOPED_TRACE(testing::PrintToString(s.bytes));
        EXPECT_EQ(platform::decodeUTF8(s.bytes).cutShort, s.cutShort);
    }
}

// ---- a reply's texts: each byte that makes no character its letter ----------------------

namespace {

// As a reply's text reads (see decodeUTF8OrWindows1252), whatever stands after it.
const std::vector<Utf8Case>& readAsLetters() {
    static const std::vector<Utf8Case> all = {
        {"well-formed characters", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"a Latin-1 letter at the end", "caf\xE9", "caf\u00E9"},
        {"a Latin-1 letter before a space", "caf\xE9 au lait", "caf\u00E9 au lait"},
        {"a Latin-1 letter before markup", "caf\xE9</t>", "caf\u00E9</t>"},
        {"two in a row", "M\xFC\xDF" "e", "M\u00FC\u00DF" "e"},
        {"two in a row before markup", "r\xE9\xE9</t>", "r\u00E9\u00E9</t>"},
        // A lead byte and a byte that could continue it, cut short by markup:
        // each a letter (not one U+FFFD for both).
        {"a letter then one that could continue it", "\xE9\xA9</t>", "\u00E9\u00A9</t>"},
        {"a character cut short before markup", "\xE2\x82</t>", "\u00E2\u201A</t>"},
        {"three of four before markup", "\xF0\x9F\x98<t/>", "\u00F0\u0178\u02DC<t/>"},
        {"a lead byte at the very end", "ok\xC3", "ok\u00C3"},
        {"a lead byte before a whole character", "\xC3\xC3\xA9", "\u00C3\u00E9"},
        {"FF and FE", "x\xFF\xFEy", "x\u00FF\u00FEy"},
        {"an overlong form", "\xC0\xAF", "\u00C0\u00AF"},
        {"a surrogate's bytes", "\xED\xA0\x80", "\u00ED\u00A0\u20AC"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\u00F4\u0090\u20AC\u20AC"},
        {"windows-1252 quotes", "\x93quoted\x94 \x85", "\u201Cquoted\u201D \u2026"},
    };
    return all;
}

std::string readUnitByUnit(std::string_view bytes) {
    std::string out;
    while (!bytes.empty()) {
        const platform::UTF8Unit unit = platform::decodeUTF8OrWindows1252(bytes);
        EXPECT_GE(unit.length, 1u);
        EXPECT_EQ(unit.wellFormed, platform::decodeUTF8(bytes).wellFormed);
        if (!unit.wellFormed) {
            EXPECT_EQ(unit.length, 1u);
        }
        platform::appendUTF8(out, unit.code);
        bytes.remove_prefix(unit.length);
    }
    return out;
}

}  // namespace

// Read from a reply (another client's Latin-1), each byte of a sequence that
// makes no UTF-8 character reads as the letter it is, and a byte after it
// that cannot continue it (a space, the "<" of markup) stays itself; well-
// formed text reads as it is. The reply filter reads them alike wherever
// they stand in a run of ASCII, and the texts that go out still give such
// bytes as U+FFFD (carriable, decodeUTF8: unchanged).
TEST(Utf8, InAReplyEachByteThatMakesNoCharacterReadsAsItsLetter) {
    const std::string before(40, 'x'), after(20, 'y');
    for (const Utf8Case& c : readAsLetters()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readUnitByUnit(c.bytes), c.reads);
        for (std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{16}, std::size_t{33}})
            for (std::size_t tail : {std::size_t{0}, std::size_t{1}, std::size_t{17}, after.size()}) {
                const std::string text = before.substr(0, at) + c.bytes + after.substr(0, tail);
                ASSERT_EQ(platform::xmlchars::carriableAsRead(text), before.substr(0, at) + c.reads + after.substr(0, tail))
                    << "after " << at << " letters, before " << tail;
            }
        EXPECT_EQ(platform::xmlchars::carriable(c.bytes).find("\xEF\xBF\xBD") != std::string::npos, c.bytes != c.reads);
    }
    // What XML cannot carry still reads as its stand-in.
    EXPECT_EQ(platform::xmlchars::carriableAsRead("a\x1B\xEF\xBF\xBF\xE9"), "a\xE2\x90\x9B\xEF\xBF\xBD\u00E9");
}

// Each byte from 0x80 on reads as windows-1252 reads it (ICU's converter
// says so), the five it leaves undefined (81, 8D, 8F, 90, 9D) as the C1
// controls of that number, and every other as the Latin-1 letter of that
// number: no two bytes alike, each a character XML carries. A byte alone
// read by decodeUTF8 (the key reader's) is U+FFFD as before.
TEST(Utf8, BytesFrom80OnReadAsWindows1252) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* windows1252 = ucnv_open("windows-1252", &status);
    ASSERT_TRUE(U_SUCCESS(status) && windows1252) << u_errorName(status);
    std::set<char32_t> seen;
    for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
        SCOPED_TRACE(byte);
        const std::string bytes(1, static_cast<char>(byte));
        const platform::UTF8Unit unit = platform::decodeUTF8OrWindows1252(bytes);
        EXPECT_EQ(unit.code, platform::windows1252Character(static_cast<unsigned char>(byte)));
        EXPECT_FALSE(unit.wellFormed);
        EXPECT_TRUE(platform::xmlchars::carried(unit.code));
        EXPECT_TRUE(seen.insert(unit.code).second) << "read as another byte is";
        EXPECT_EQ(platform::decodeUTF8(bytes).code, U'\uFFFD');

        UChar converted[4];
        status = U_ZERO_ERROR;
        ucnv_reset(windows1252);
        const int32_t length = ucnv_toUChars(windows1252, converted, 4, bytes.data(), 1, &status);
        ASSERT_TRUE(U_SUCCESS(status) && length == 1) << u_errorName(status);
        const bool undefined = byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
        if (undefined) {
            EXPECT_EQ(unit.code, static_cast<char32_t>(byte));   // the C1 control
        } else {
            EXPECT_EQ(unit.code, static_cast<char32_t>(converted[0]));
            if (byte >= 0xA0) {
                EXPECT_EQ(unit.code, static_cast<char32_t>(byte));   // Latin-1's letter
            }
        }
    }
    ucnv_close(windows1252);
    EXPECT_EQ(platform::windows1252Character('a'), U'a');
}

// ---- a character beyond U+FFFF written as two surrogates -------------------------------

// Another client that keeps its texts in 16-bit strings writes a character
// beyond U+FFFF as its two surrogates, each as three bytes (U+1F600 as
// ED A0 BD ED B8 80). Wherever bytes from outside are repaired (a reply's
// texts, the texts that go out, a settings file's; a link's title and an
// address look-up's answer in their own tests), a high surrogate's three bytes followed by a
// low surrogate's read as the one character they encode, written back as
// its four bytes of UTF-8; a lone surrogate of either kind, a pair reversed
// and a pair cut short read as each of those readers reads them without
// it. The bytes are still no UTF-8: the strict readers (the check of
// replies and logs, the terminal's key reader) still say so.
TEST(Utf8, ACharacterWrittenAsTwoSurrogatesReadsAsThatCharacterWhereverBytesAreRepaired) {
    const std::string grin = "\xF0\x9F\x98\x80";   // U+1F600
    const std::string high = "\xED\xA0\xBD", low = "\xED\xB8\x80";
    struct Case {
        const char* name;
        std::string bytes;
        std::string asRead;     // in a reply (letters for the bytes of what makes no character)
        std::string goesOut;    // in a text that goes out (U+FFFD for each run)
        std::string repaired;   // wellFormedUTF8 (Latin-1 for each byte)
    };
    const std::string highLetters = "\u00ED\u00A0\u00BD", lowLetters = "\u00ED\u00B8\u20AC";
    const Case cases[] = {
        {"a pair", "x" + high + low + "y", "x" + grin + "y", "x" + grin + "y", "x" + grin + "y"},
        {"the first pair: U+10000", "\xED\xA0\x80\xED\xB0\x80", "\xF0\x90\x80\x80", "\xF0\x90\x80\x80",
         "\xF0\x90\x80\x80"},
        {"the last pair: U+10FFFF", "\xED\xAF\xBF\xED\xBF\xBF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF",
         "\xF4\x8F\xBF\xBF"},
        {"two pairs in a row", high + low + high + low, grin + grin, grin + grin, grin + grin},
        {"a pair after a lone high one", high + high + low, highLetters + grin, R + R + R + grin,
         "\u00ED\u00A0\u00BD" + grin},
        {"a lone high surrogate", "x" + high + "y", "x" + highLetters + "y", "x" + R + R + R + "y",
         "x\u00ED\u00A0\u00BDy"},
        {"a lone low surrogate", "x" + low + "y", "x" + lowLetters + "y", "x" + R + R + R + "y",
         "x\u00ED\u00B8\u0080y"},
        {"a pair reversed", low + high, lowLetters + highLetters, R + R + R + R + R + R,
         "\u00ED\u00B8\u0080\u00ED\u00A0\u00BD"},
        {"a pair cut short at the end", high + "\xED\xB8", highLetters + "\u00ED\u00B8", R + R + R + R + R,
         "\u00ED\u00A0\u00BD\u00ED\u00B8"},
        {"a high one before a low one's lead and ASCII", high + "\xED\xB8" "a", highLetters + "\u00ED\u00B8" "a",
         R + R + R + R + R + "a", "\u00ED\u00A0\u00BD\u00ED\u00B8" "a"},
    };
    const std::string before(40, 'x');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(platform::isWellFormedUTF8(c.bytes));
        for (std::size_t at : {std::size_t{0}, std::size_t{1}, std::size_t{15}, std::size_t{33}}) {
            const std::string pad = before.substr(0, at);
            EXPECT_EQ(platform::xmlchars::carriableAsRead(pad + c.bytes), pad + c.asRead) << "after " << at;
            EXPECT_EQ(platform::xmlchars::carriable(pad + c.bytes), pad + c.goesOut) << "after " << at;
        }
        bool changed = false;
        EXPECT_EQ(platform::wellFormedUTF8(c.bytes, &changed), c.repaired);
        EXPECT_TRUE(changed);
    }
    // What the pair reads as is one unit of six bytes, said to be no UTF-8.
    const platform::UTF8Unit pair = platform::decodeUTF8Repairing(high + low);
    EXPECT_EQ(pair.length, 6u);
    EXPECT_EQ(pair.code, U'\U0001F600');
    EXPECT_TRUE(pair.surrogatePair);
    EXPECT_FALSE(pair.wellFormed);
    EXPECT_FALSE(platform::decodeUTF8Repairing(high + "a").surrogatePair);
    // The strict reader (the terminal's key reader) takes the lead byte alone, as before.
    EXPECT_EQ(platform::decodeUTF8(high + low).length, 1u);
    EXPECT_EQ(platform::decodeUTF8(high + low).code, U'\uFFFD');
}
