// How the terminal's bytes are read as characters (UTF-8, whatever the
// locale), and on which row of a wrapped line the cursor stands.

#include "cli/TypedText.hpp"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cwchar>
#include <cwctype>
#include <locale.h>
#include <set>
#include <optional>
#include <string>
#include <vector>

#include "platform/Utf8.hpp"

namespace {

// The bytes read one at a time: characters as "U+XXXX", bytes that make
// none as "[hex]", in order; "…" when a character is left unfinished.
std::string decoded(const std::string& bytes, Utf8Decoder::Reads reads = Utf8Decoder::kTerminalBytes) {
    Utf8Decoder decoder(reads);
    std::string out;
    for (const char b : bytes)
        for (const auto& piece : decoder.take(static_cast<unsigned char>(b))) {
            if (!out.empty()) out += ' ';
            if (!piece.unreadable.empty()) {
                out += "[" + hexBytes(piece.unreadable) + "]";
            } else {
                char code[16];
                std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(piece.character));
                out += code;
            }
        }
    if (decoder.pending()) out += out.empty() ? "…" : " …";
    return out;
}

// An edited line (kEditedLine) is read so too, each stand-in for bytes in
// it one character.
TEST(TypedTextTest, TheTerminalsBytesAreReadAsUtf8AndWhatMakesNoCharacterIsHandedBackAsItCame) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
        Utf8Decoder::Reads reads = Utf8Decoder::kTerminalBytes;
    };
    constexpr Utf8Decoder::Reads kEdited = Utf8Decoder::kEditedLine;
    const std::vector<Case> cases = {
        {"ASCII and controls", "a\r\x1b\x7f", "U+0061 U+000D U+001B U+007F"},
        {"two bytes", "\xC3\xBC", "U+00FC"},
        {"three bytes", "\xE2\x98\x95", "U+2615"},
        {"four bytes", "\xF0\x9F\x98\x80", "U+1F600"},
        {"the edges", std::string("\xC2\x80\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF"), "U+0080 U+07FF U+FFFF U+10FFFF"},
        {"a combining mark after its letter", "e\xCC\x81", "U+0065 U+0301"},
        {"a byte that starts nothing", "\xFF" "a", "[ff] U+0061"},
        {"a lone continuation byte", "\x80", "[80]"},
        {"an overlong two bytes", "\xC0\xAF", "[c0] [af]"},
        {"an overlong three bytes", "\xE0\x80\xAF", "[e0] [80] [af]"},
        {"a surrogate", "\xED\xA0\x80", "[ed] [a0] [80]"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "[f4] [90] [80] [80]"},
        {"a character cut short by ASCII", "\xC3(", "[c3] U+0028"},
        {"a character cut short by the Enter key", "\xE2\x98\r", "[e2 98] U+000D"},
        {"a character cut short by another's start", "\xE2\x98\xC3\xBC", "[e2 98] U+00FC"},
        {"a character still coming", "a\xF0\x9F", "U+0061 …"},
        {"an edited line: the first and the last stand-in", "a\xF4\x90\x80\x80\xF4\x95\x96\xBF",
         "U+0061 U+110000 U+1155BF", kEdited},
        {"an edited line: U+10FFFF and a private-use character", "\xF4\x8F\xBF\xBF\xF4\x8A\x83\xA9",
         "U+10FFFF U+10A0E9", kEdited},
        {"an edited line: past the last stand-in", "\xF4\x95\x97\x80", "[f4] [95] [97] [80]", kEdited},
        {"an edited line: a stand-in's start and ASCII", "\xF4\x90" "A", "[f4] [90] U+0041", kEdited},
        {"an edited line: a stand-in's start and another's", "\xF4\x90\xF4\x90\x80\x81", "[f4] [90] U+110001",
         kEdited},
        {"an edited line: a stand-in still coming", "\xF4\x90\x80", "…", kEdited},
    };
    for (const Case& c : cases) EXPECT_EQ(decoded(c.bytes, c.reads), c.expected) << c.name;
}

TEST(TypedTextTest, BytesAreWrittenOutInHex) {
    EXPECT_EQ(hexBytes(""), "");
    EXPECT_EQ(hexBytes("\xFF"), "ff");
    EXPECT_EQ(hexBytes("\xC3("), "c3 28");
}

// The character that stands in the line for a run of bytes that make no
// character, as UTF-8.
std::string markOf(const std::string& run) {
    std::string out;
    for (const char32_t c : lineCharacters({0, run})) platform::appendUTF8(out, c);
    return out;
}

std::string utf8(char32_t c) {
    std::string out;
    platform::appendUTF8(out, c);
    return out;
}

TEST(TypedTextTest, EveryRunOfBytesThatMakesNoCharacterStandsInTheLineAsOneCharacterThatNamesItsBytes) {
    // Every run the decoder hands back: one character of its own, its bytes read back from it.
    std::set<char32_t> seen;
    const auto check = [&](const std::string& run) {
        const std::u32string marks = lineCharacters({0, run});
        ASSERT_EQ(marks.size(), 1u) << hexBytes(run);
        EXPECT_EQ(unreadableBytesOf(marks[0]), run) << hexBytes(run);
        EXPECT_TRUE(seen.insert(marks[0]).second) << hexBytes(run);
        EXPECT_GT(marks[0], char32_t(0x10FFFF)) << hexBytes(run) << ": a value no text holds";
        EXPECT_TRUE(standsForBytes(marks[0]));
    };
    for (int lead = 0x80; lead <= 0xFF; ++lead) {
        check(std::string(1, static_cast<char>(lead)));
        if (lead < 0xE0 || lead > 0xF4) continue;
        for (int second = 0x80; second <= 0xBF; ++second) {
            check({static_cast<char>(lead), static_cast<char>(second)});
            if (lead < 0xF0) continue;
            for (int third = 0x80; third <= 0xBF; ++third)
                check({static_cast<char>(lead), static_cast<char>(second), static_cast<char>(third)});
        }
    }
    // A character typed is itself and stands for no bytes: U+FFFD, and every
    // character of the private use area (another client's title pasted).
    for (const char32_t c : {U'a', U'\uFFFD', U'é', char32_t(0x1F600), char32_t(0x100000), char32_t(0x10A000),
                             char32_t(0x10A0E9), char32_t(0x10F5BF), char32_t(0x10FFFD), char32_t(0x10FFFF)}) {
        EXPECT_EQ(lineCharacters({c, {}}), std::u32string(1, c));
        EXPECT_EQ(unreadableBytesOf(c), "");
        EXPECT_FALSE(standsForBytes(c));
    }
}

TEST(TypedTextTest, AnEditedLineNamesTheBytesItsCharactersStandForWhateverWasTypedOrEdited) {
    const std::string ff = markOf("\xFF"), cut = markOf("\xE2\x98"), typed = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string line;
        std::string bytes;   // as the refusal names them
    };
    const std::vector<Case> cases = {
        {"nothing past ASCII", "tap Sync", ""},
        {"a U+FFFD typed or pasted", "tap " + typed, ""},
        {"a U+FFFD typed and a byte ff", "tap " + typed + ff, "ff"},
        // "�" typed, deleted, then ff typed: the line holds ff alone.
        {"a U+FFFD typed, deleted, then ff", "tap " + ff, "ff"},
        {"two runs, in the order they stand", "tap " + cut + "x" + ff, "e2 98, ff"},
        // Edits move whole characters: what one stood for goes with it.
        {"the first run deleted", "tap x" + ff, "ff"},
        {"both runs cut and put back the other way round", "tap " + ff + cut + "x", "ff, e2 98"},
        {"every run deleted, U+FFFD typed kept", "tap " + typed + "x", ""},
        {"bytes read without the line editor", editedLineOf("tap \xC3( \xF0\x9F\x98"), "c3, f0 9f 98"},
        {"bytes read without the line editor, U+FFFD", editedLineOf("tap " + typed), ""},
        {"private-use characters typed", editedLineOf("tap " + utf8(0x10A0E9) + utf8(0x10FFFD)), ""},
        {"a stand-in's bytes typed are bytes", editedLineOf("tap \xF4\x90\x80\x80"), "f4, 90, 80, 80"},
        {"left as they came", "tap \xFF", "ff"},
        {"a stand-in's start left as it came", "tap \xF4\x90", "f4, 90"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept in the history and brought back, the line is the same text.
        const std::string fromHistory = std::string(c.line.c_str());
        for (const std::string& line : {c.line, fromHistory}) {
            const std::string found = unreadableInEditedLine(line);
            EXPECT_EQ(found, c.bytes);
            const std::string refusal = unreadableRefusal(found, true);
            if (c.bytes.empty()) {
                EXPECT_EQ(refusal, "");
            } else {
                EXPECT_EQ(refusal, "! Not run: the line holds bytes that are not UTF-8 (" + c.bytes +
                                       "), shown as \xEF\xBF\xBD. The up arrow brings the line back to mend it.\n");
            }
        }
    }
}

TEST(TypedTextTest, AScriptsLineHoldingBytesThatMakeNoCharacterIsRefusedNamingThem) {
    EXPECT_EQ(scriptLineRefusal("tap caf\xE9 au lait"),
              "! Not run: the line holds bytes that are not UTF-8 (e9), shown as \xEF\xBF\xBD.\n");
    EXPECT_EQ(scriptLineRefusal("type \xFF\xE2\x98!"),
              "! Not run: the line holds bytes that are not UTF-8 (ff, e2 98), shown as \xEF\xBF\xBD.\n");
    // What a script holds as UTF-8 is text, whatever its characters.
    EXPECT_EQ(scriptLineRefusal("tap caf\xC3\xA9 \xEF\xBF\xBD"), "");
    EXPECT_EQ(scriptLineRefusal("type " + utf8(0x10A0FF) + utf8(0x10FFFD)), "");
    // A stand-in's bytes in a script are bytes as any others.
    EXPECT_EQ(scriptLineRefusal("tap \xF4\x90\x80\x80"),
              "! Not run: the line holds bytes that are not UTF-8 (f4, 90, 80, 80), shown as \xEF\xBF\xBD.\n");
}

TEST(TypedTextTest, WhatStandsForBytesIsDrawnAsUFFFDHoweverTheWritesCutIt) {
    // The private-use characters another client may write are drawn as themselves.
    const std::string drawn = "\x1b[K> tap " + markOf("\xFF") + "x" + markOf("\xF0\x9F\x98") + utf8(0x10FFFD) +
                              utf8(0x10A0E9) + "\xEF\xBF\xBD" + utf8(0x100000) + "\xF4" + "a" + "\xF4\x90" + "b" +
                              utf8(0x1F600);
    const std::string expected = "\x1b[K> tap \xEF\xBF\xBDx\xEF\xBF\xBD" + utf8(0x10FFFD) + utf8(0x10A0E9) +
                                 "\xEF\xBF\xBD" + utf8(0x100000) + "\xF4" + "a" + "\xF4\x90" + "b" + utf8(0x1F600);
    for (std::size_t cut = 0; cut <= drawn.size(); ++cut) {
        SCOPED_TRACE(cut);
        MarksDrawnAsReplacement marks;
        std::string out = marks.take(drawn.substr(0, cut));
        out += marks.take(drawn.substr(cut));
        EXPECT_EQ(out, expected);
    }
    // A byte at a time.
    MarksDrawnAsReplacement marks;
    std::string out;
    for (const char b : drawn) out += marks.take(std::string(1, b));
    EXPECT_EQ(out, expected);
}

// Widths as the line editor measures them, in the character type main sets.
class TypedTextLayoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        utf8_ = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
        ASSERT_NE(utf8_, nullptr) << "no C.UTF-8 locale";
        before_ = ::uselocale(utf8_);   // this thread alone
    }
    void TearDown() override {
        if (!utf8_) return;
        ::uselocale(before_);
        ::freelocale(utf8_);
    }
    locale_t utf8_ = nullptr;
    locale_t before_ = nullptr;
};

TEST_F(TypedTextLayoutTest, CharactersTakeTheColumnsTheLineEditorGivesThem) {
    EXPECT_EQ(columnsOf(U'a'), 1);
    EXPECT_EQ(columnsOf(U'ü'), 1);
    EXPECT_EQ(columnsOf(U'中'), 2);
    EXPECT_EQ(columnsOf(U'☕'), 2);
    EXPECT_EQ(columnsOf(0x1F600), 2);   // an emoji
    EXPECT_EQ(columnsOf(0x0301), 0);    // a combining mark
    EXPECT_EQ(columnsOf(0x01), 2);      // ^A
    EXPECT_EQ(columnsOf(0x85), 2);      // a C1 control, ^X as well
    EXPECT_EQ(columnsOf(0x0378), 7);    // not printable (unassigned): \U+0378
    EXPECT_EQ(columnsOf(0x2FFFE), 8);   // not printable: \U+2FFFE
    EXPECT_EQ(columnsOf(0x10A0E9), 1);  // private use
    // A stand-in for bytes, drawn as U+FFFD: so the C library's iswprint and
    // wcwidth answer for it, as the line editor asks them; for the rest they
    // answer as ever.
    const char32_t standIn = lineCharacters({0, "\xFF"})[0];
    EXPECT_EQ(columnsOf(standIn), 1);
    EXPECT_NE(::iswprint(static_cast<wint_t>(standIn)), 0);
    EXPECT_EQ(::wcwidth(static_cast<wchar_t>(standIn)), 1);
    EXPECT_EQ(::iswprint(0x110000 + 0x6000), 0);
    EXPECT_EQ(::wcwidth(0x110000 + 0x6000), -1);
    EXPECT_NE(::iswprint(U'a'), 0);
    EXPECT_EQ(::iswprint(0x0378), 0);
    EXPECT_EQ(::wcwidth(0x4E2D), 2);
}

TEST_F(TypedTextLayoutTest, TheCursorsRowCountsTheRowsOfALineThatWraps) {
    struct Case {
        const char* name;
        std::string typed;   // before the cursor
        int columns;
        int row;
    };
    const auto times = [](const std::string& text, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += text;
        return out;
    };
    const std::string x = "x", wide = "\xE4\xB8\xAD" /* 中 */, umlaut = "\xC3\xBC" /* ü */;
    const std::string acute = "e\xCC\x81";   // e and a combining acute
    const std::vector<Case> cases = {
        {"nothing typed", "", 20, 0},
        {"within the row", "tap Al", 20, 0},
        {"one short of the row's end", times(x, 17), 20, 0},
        {"the row filled: the cursor at the next one's start", times(x, 18), 20, 1},
        {"two rows and a bit", times(x, 40), 20, 2},
        {"letters of two bytes count a column each", times(umlaut, 17), 20, 0},
        {"... and fill the row", times(umlaut, 18), 20, 1},
        {"wide characters fill the row", times(wide, 9), 20, 1},
        {"a wide character that does not fit starts the next row", times(x, 17) + wide, 20, 1},
        {"... and the row after it", times(x, 17) + times(wide, 10), 20, 2},
        {"combining marks take no column", times(acute, 17), 20, 0},
        {"a tab to the next multiple of 8", "ab\t" + times(x, 11), 20, 0},
        {"... and on", "ab\t" + times(x, 12), 20, 1},
        {"a control drawn as ^X", times(x, 16) + "\x01", 20, 1},
        {"a byte that makes no character, a column", times(x, 17) + "\xFF", 20, 1},
        {"a character standing for such bytes, a column", times(x, 16) + markOf("\xFF"), 20, 0},
        {"... and one more", times(x, 17) + markOf("\xE2\x98"), 20, 1},
        {"a character cut off by the cursor, a column a byte", times(x, 16) + "\xE4\xB8", 20, 1},
        {"no width known", times(x, 50), 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(drawnLine(c.typed, c.typed.size(), 2, c.columns).pointRow, c.row) << c.name;
}

// What is written over the line editor's drawing of a line: the same
// cells, and the characters of no width it leaves out on the character
// they sit on; where the cursor stands and where writing leaves it.
TEST_F(TypedTextLayoutTest, ALineIsWrittenAsTheLineEditorLaysItOutWithTheCharactersOfNoWidthKept) {
    struct Case {
        const char* name;
        std::string line;
        std::size_t point;
        int columns;
        std::string text;
        int pointRow, pointColumn, endRow, endColumn;
    };
    const std::string acute = "\xCC\x81", wide = "\xE4\xB8\xAD" /* 中 */;
    const std::string joined = "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB";   // 👩 ZWJ 💻
    const std::vector<Case> cases = {
        {"plain", "tap Al", 6, 20, "tap Al", 0, 8, 0, 8},
        {"the cursor within", "tap Al", 2, 20, "tap Al", 0, 4, 0, 8},
        {"a combining mark on its letter", "cafe" + acute, 6, 20, "cafe" + acute, 0, 6, 0, 6},
        {"the cursor before the mark stands after its letter", "cafe" + acute + "x", 4, 20, "cafe" + acute + "x", 0, 6, 0, 7},
        {"a joined emoji: its parts", joined, joined.size(), 20, joined, 0, 6, 0, 6},
        {"a variation selector", "\xE2\x98\x95\xEF\xB8\x8F", 6, 20, "\xE2\x98\x95\xEF\xB8\x8F", 0, 4, 0, 4},
        {"a control as ^X", "a\x01", 2, 20, "a^A", 0, 5, 0, 5},
        {"delete as ^?", "\x7f", 1, 20, "^?", 0, 4, 0, 4},
        {"a tab as spaces", "ab\tc", 3, 20, "ab    c", 0, 8, 0, 9},
        {"not printable as \\U+XXXX", "\xCD\xB8", 2, 20, "\\U+0378", 0, 9, 0, 9},
        {"a stand-in for bytes, a column (written as U+FFFD on its way)", "a" + markOf("\xFF") + "b", 6, 20,
         "a" + markOf("\xFF") + "b", 0, 5, 0, 5},
        {"a row filled: writing keeps to it, the cursor at the next one's start", "abcdefgh", 8, 10, "abcdefgh", 1, 0, 0, 10},
        {"a mark at a filled row's end stays on it", "abcdefgh" + acute, 10, 10, "abcdefgh" + acute, 1, 0, 0, 10},
        {"a wrapped line", "abcdefghij", 10, 10, "abcdefghij", 1, 2, 1, 2},
        {"a wide character that does not fit: a space, then the next row", "abcdefg" + wide, 10, 10,
         "abcdefg " + wide, 1, 2, 1, 2},
        // (The line editor has the cursor on the wide character, where it goes.)
        {"the cursor before it", "abcdefg" + wide, 7, 10, "abcdefg " + wide, 1, 0, 1, 2},
    };
    for (const Case& c : cases) {
        const DrawnLine drawn = drawnLine(c.line, c.point, 2, c.columns);
        EXPECT_EQ(drawn.text, c.text) << c.name;
        EXPECT_EQ(drawn.pointRow, c.pointRow) << c.name;
        EXPECT_EQ(drawn.pointColumn, c.pointColumn) << c.name;
        EXPECT_EQ(drawn.endRow, c.endRow) << c.name;
        EXPECT_EQ(drawn.endColumn, c.endColumn) << c.name;
    }
    EXPECT_TRUE(takesNoColumn(0x0301));
    EXPECT_TRUE(takesNoColumn(0x200D));   // the joiner
    EXPECT_TRUE(takesNoColumn(0xFE0F));   // a variation selector
    EXPECT_FALSE(takesNoColumn(U'e'));
    EXPECT_FALSE(takesNoColumn(0x01));
    EXPECT_TRUE(holdsNoColumnCharacter("cafe" + acute));
    EXPECT_FALSE(holdsNoColumnCharacter("caf\xC3\xA9 " + wide));
}

// After a resize, where the line editor's cursor stands by each way the
// terminal may have laid out its rows, and what the column the terminal
// answers tells: the answers are those tmux gave (it re-wraps), and a
// terminal that keeps its rows keeps the cursor's column within the width.
TEST_F(TypedTextLayoutTest, AfterAResizeTheTerminalsAnswerTellsTheCursorsRow) {
    const auto times = [](const std::string& text, int n) {
        std::string out;
        for (int i = 0; i < n; ++i) out += text;
        return out;
    };
    // 24 wide characters: at 40 columns, 16 after "> type " (a column
    // filled at the row's end) and 8 on the next row.
    const std::string wide = "type " + times("\xE6\xBC\xA2\xE5\xAD\x97" /* 漢字 */, 12);
    // 34: 18 on the second row (on a third at 30 columns when kept apart).
    const std::string wider = "type " + times("\xE6\xBC\xA2\xE5\xAD\x97", 17);
    const std::string moved = "type " + times("\xE6\xBC\xA2\xE5\xAD\x97", 9) + "x" + times("\xE6\xBC\xA2\xE5\xAD\x97", 3);
    const std::string plain = "tap " + std::string(40, 'x');
    constexpr auto kNotKnown = RowsOnResize::kNotKnown, kKept = RowsOnResize::kKept, kRewrapped = RowsOnResize::kRewrapped;
    struct Case {
        const char* name;
        const std::string& line;
        std::size_t point;
        int drawnColumns, columns;
        RowsOnResize known;
        std::optional<int> answer;   // the column, counted from 0
        int row;
        RowsOnResize told;
    };
    const std::vector<Case> cases = {
        {"re-wrapped, the rows joined where the line ran over (typed)", wide, wide.size(), 40, 30, kNotKnown, 27, 1, kRewrapped},
        {"re-wrapped, the rows apart (drawn anew)", wider, wider.size(), 40, 30, kNotKnown, 6, 3, kRewrapped},
        {"kept: the column within the new width", plain, plain.size(), 80, 40, kNotKnown, 39, 0, kKept},
        {"re-wrapped, one row become two", plain, plain.size(), 80, 40, kNotKnown, 6, 1, kRewrapped},
        // The line editor leaves the cursor on the second cell of the wide
        // character after one inserted before it.
        {"on a wide character's second cell", moved, 60, 40, 30, kNotKnown, 17, 1, kRewrapped},
        {"a column both ways give: the fewer rows", wide, wide.size(), 40, 30, kNotKnown, 16, 1, kNotKnown},
        {"a column no way gives: the fewest rows", wide, wide.size(), 40, 30, kNotKnown, 3, 1, kNotKnown},
        {"no answer: the fewest rows", wide, wide.size(), 40, 30, kNotKnown, std::nullopt, 1, kNotKnown},
        {"known to keep its rows", wide, wide.size(), 40, 30, kKept, std::nullopt, 1, kNotKnown},
        {"known to re-wrap, the answer telling how", wider, wider.size(), 40, 30, kRewrapped, 6, 3, kRewrapped},
        {"known to re-wrap, no answer", wider, wider.size(), 40, 30, kRewrapped, std::nullopt, 2, kNotKnown},
    };
    for (const Case& c : cases) {
        const ResizedLine resized(c.line, c.point, 2, c.drawnColumns, c.columns);
        RowsOnResize told = RowsOnResize::kKept;
        EXPECT_EQ(resized.cursorRow(c.known, c.answer, &told), c.row) << c.name;
        EXPECT_EQ(told, c.told) << c.name;
    }
    // The terminal is asked only where the ways it may have differ.
    EXPECT_TRUE(ResizedLine(wide, wide.size(), 2, 40, 30).rowsDiffer(kNotKnown));
    EXPECT_FALSE(ResizedLine(wide, wide.size(), 2, 40, 30).rowsDiffer(kKept));
    EXPECT_FALSE(ResizedLine(wide, wide.size(), 2, 40, 40).rowsDiffer(kNotKnown));
    EXPECT_FALSE(ResizedLine(plain, plain.size(), 2, 80, 40).rowsDiffer(kRewrapped));   // (nothing filled)
    EXPECT_FALSE(ResizedLine("tap Al", 6, 2, 80, 40).rowsDiffer(kNotKnown));
}

// The terminal's answer to where its cursor is, picked out of the keys
// typed around it; what is no answer goes on as keys, in order.
TEST(TypedTextTest, TheTerminalsAnswerToWhereItsCursorIsIsPickedOutOfTheKeys) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string keys;
        std::optional<int> column;
    };
    const std::vector<Case> cases = {
        {"an answer alone", "\x1b[12;34R", "", 34},
        {"between keys", "ab\x1b[5;7Rcd", "abcd", 7},
        {"after an Esc typed", "\x1b\x1b[3;4R", "\x1b", 4},
        {"the up arrow", "\x1b[A", "\x1b[A", std::nullopt},
        {"Ctrl-right", "\x1b[1;5C", "\x1b[1;5C", std::nullopt},
        {"Delete", "\x1b[3~", "\x1b[3~", std::nullopt},
        {"numbers too long for an answer", "\x1b[12345;1R", "\x1b[12345;1R", std::nullopt},
        {"no column", "\x1b[5R", "\x1b[5R", std::nullopt},
    };
    for (const Case& c : cases) {
        CursorReportReader reader;
        std::string keys;
        for (const char b : c.bytes) keys += reader.take(static_cast<unsigned char>(b));
        EXPECT_EQ(keys, c.keys) << c.name;
        EXPECT_EQ(reader.answer(), c.column) << c.name;
        EXPECT_FALSE(reader.holding()) << c.name;
    }
    // The start of an answer that comes no further is let go as keys.
    CursorReportReader reader;
    EXPECT_EQ(reader.take(0x1B), "");
    EXPECT_EQ(reader.take('['), "");
    EXPECT_EQ(reader.take('7'), "");
    EXPECT_TRUE(reader.holding());
    EXPECT_EQ(reader.release(), "\x1b[7");
    EXPECT_FALSE(reader.answer());
}

// The history's search takes every character typed as text, whatever the
// low byte of its code (one of a control's: Č, Ā, Α, А, ☕); its steps are
// taken back one by one.
TEST_F(TypedTextLayoutTest, TheHistorysSearchTakesEveryCharacterAsTextAndTakesItsStepsBack) {
    const std::vector<std::string> lines = {"tap Kalimera", "tap \xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7",   // Καλη
                                            "tap \xC4\x8C" "esko", "tap \xC4\x80" "bc", "tap \xD0\x90\xD0\x91",
                                            "tap \xE2\x98\x95 x", "tap \xC4\x8C" "esko 2"};
    const auto shown = [](const HistorySearch& s) { return s.shown() ? *s.shown() : std::string("(none)"); };
    struct Case {
        const char* name;
        std::u32string typed;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"Greek capital Kappa (low byte 9a)", U"\u039A", "tap \xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7"},
        {"Czech C with caron (low byte 0c)", U"\u010C", "tap \xC4\x8C" "esko 2"},
        {"A with macron (low byte 00)", U"\u0100", "tap \xC4\x80" "bc"},
        {"Cyrillic capital A (low byte 10)", U"\u0410\u0411", "tap \xD0\x90\xD0\x91"},
        {"a hot beverage (low byte 15)", U"\u2615", "tap \xE2\x98\x95 x"},
        {"a letter whose low byte is backspace's (U+0108)", U"\u0108", "(none)"},
        {"ASCII", U"Kal", "tap Kalimera"},
    };
    for (const Case& c : cases) {
        HistorySearch search(lines);
        for (const char32_t ch : c.typed) search.type(ch);
        EXPECT_EQ(shown(search), c.shown) << c.name;
        EXPECT_EQ(search.found(), c.shown != "(none)") << c.name;
    }
    HistorySearch search(lines);
    EXPECT_EQ(search.shown(), nullptr);
    EXPECT_FALSE(search.back());
    search.type(U'\u010C');
    EXPECT_EQ(shown(search), "tap \xC4\x8C" "esko 2");
    search.next();   // an older one
    EXPECT_EQ(shown(search), "tap \xC4\x8C" "esko");
    search.next();   // none older: the last one stays shown
    EXPECT_EQ(shown(search), "tap \xC4\x8C" "esko");
    EXPECT_FALSE(search.found());
    search.type(U'x');   // nothing holds more either
    EXPECT_FALSE(search.found());
    EXPECT_EQ(search.pattern(), "\xC4\x8C" "x");
    ASSERT_TRUE(search.back());
    ASSERT_TRUE(search.back());
    EXPECT_TRUE(search.found());
    EXPECT_EQ(shown(search), "tap \xC4\x8C" "esko");
    ASSERT_TRUE(search.back());
    EXPECT_EQ(shown(search), "tap \xC4\x8C" "esko 2");
    ASSERT_TRUE(search.back());
    EXPECT_EQ(search.pattern(), "");
    EXPECT_FALSE(search.back());
    // A longer pattern goes on from the line shown, not from the newest.
    search.type(U'e');
    EXPECT_EQ(shown(search), "tap \xC4\x8C" "esko 2");
    search.next();
    search.type(U'r');
    EXPECT_EQ(shown(search), "tap Kalimera");
    // A line run again is passed over by the next match.
    HistorySearch again({"tap Alpha", "tap Alpine", "tap Beta", "tap Alpine"});
    for (const char32_t c : std::u32string(U"Alp")) again.type(c);
    EXPECT_EQ(shown(again), "tap Alpine");
    again.next();
    EXPECT_EQ(shown(again), "tap Alpha");
}

TEST(TypedTextTest, TheCharacterTypeBecomesUtf8WhateverTheEnvironmentNames) {
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_TRUE(useUtf8CharacterType());
    EXPECT_TRUE(utf8CharacterType());
    // The rest of the locale stays C's: numbers are written with a point.
    char number[16];
    std::snprintf(number, sizeof number, "%.1f", 1.5);
    EXPECT_STREQ(number, "1.5");
    std::setlocale(LC_CTYPE, before.c_str());
}

}  // namespace
