/*
 * Checks reading of .strings tables from two sides. The parse tests hand text straight to
 * StringTable::parse and look at the resulting map or at the error's domain and line number. The
 * lookup tests write tables into language folders of a temporary bundle and ask localizedString
 * for keys, so decoding, fallback and caching are covered together. Tables stay in a cache shared
 * by the whole process, so the fixture empties it around each lookup test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/Console.hpp"
#include "platform/StringTable.hpp"
#include "tests/platform/TempRoot.hpp"

using platform::StringTable;

namespace {

// Encodes text as UTF-16 bytes behind a byte order mark, which is the only sign of the byte order
// in the file. U+30BF becomes BF 30 in little endian and 30 BF in big endian.
std::string utf16(const std::u16string& text, bool littleEndian) {
    std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
    for (char16_t u : text) {
        char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        // The braces build a string of exactly two chars, so the zero high byte of an ASCII letter
        // is kept: 'T' gives 54 00 in little endian.
        out += littleEndian ? std::string{lo, hi} : std::string{hi, lo};
    }
    return out;
}

}  // namespace

class StringTableTest : public TempRoot {
protected:
    void SetUp() override {
        TempRoot::SetUp();
        // A table cached by an earlier test would otherwise answer for the files this test writes.
        StringTable::clearCache();
    }
    void TearDown() override {
        StringTable::clearCache();
        TempRoot::TearDown();
    }
};

TEST(StringTableParse, ReadsEntriesEscapesAndComments) {
    const std::string text =
        "/* A comment\n   over lines */\n"
        "\"Tasks\" = \"Tâches\";\n"
        "// a line comment\n"
        "\"Say \\\"hi\\\"\" = \"back\\\\slash\\nnew line\\ttab\";\n"
        "bare_key = bare.value;\n"
        "\"Same\";\n"
        "\"Escaped \\U00e9 \\UD83D\\UDE00\" = \"x\" /* trailing */ ;";
    platform::Error error;
    auto table = StringTable::parse(text, &error);
    ASSERT_TRUE(table) << error.description();
    EXPECT_EQ(table->at("Tasks"), "Tâches");
    EXPECT_EQ(table->at("Say \"hi\""), "back\\slash\nnew line\ttab");
    EXPECT_EQ(table->at("bare_key"), "bare.value");
    EXPECT_EQ(table->at("Same"), "Same");
    // Each \U takes four hex digits. D83D and DE00 are a surrogate pair and must join into the
    // single code point U+1F600, which is F0 9F 98 80 in UTF-8.
    EXPECT_EQ(table->count("Escaped \xC3\xA9 \xF0\x9F\x98\x80"), 1u);
    EXPECT_EQ(table->size(), 5u);
}

TEST(StringTableParse, MalformedFilesNameTheLine) {
    struct Case {
        const char* text;
        long line;
    } cases[] = {
        {"\"a\" = \"b\"\n\"c\" = \"d\";", 2},  // missing ';'
        {"\"a\" = \"unclosed;\n", 2},
        {"\"a\" \"b\";", 1},
        {"\"a\" = \"b\";\n/* never closed", 2},
        {"= \"b\";", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        platform::Error error;
        EXPECT_FALSE(StringTable::parse(c.text, &error));
        EXPECT_EQ(error.domain(), platform::kStringTableErrorDomain);
        EXPECT_EQ(error.code(), c.line);
    }
}

// The four files differ in encoding as well as language: plain UTF-8, UTF-8 with a byte order
// mark, and UTF-16 in both byte orders. Lookups give UTF-8 whichever was read.
TEST_F(StringTableTest, LooksUpPerLanguageWithKeyOrDefaultWhenMissing) {
    writeBundleFile("fr.lproj/Localizable.strings", "\"Tasks\" = \"Tâches\";\n\"Empty\" = \"\";");
    writeBundleFile("de.lproj/Localizable.strings", "\xEF\xBB\xBF\"Tasks\" = \"Aufgaben\";");
    writeBundleFile("ja.lproj/Localizable.strings", utf16(u"\"Tasks\" = \"\u30BF\u30B9\u30AF\";", true));
    writeBundleFile("ru.lproj/Localizable.strings", utf16(u"\"Tasks\" = \"\u0417\u0430\u0434\u0430\u0447\u0438\";", false));

    struct Case {
        const char* key;
        const char* defaultValue;
        const char* language;
        std::string expected;
    } cases[] = {
        {"Tasks", "", "fr", "Tâches"},
        {"Tasks", "", "de", "Aufgaben"},
        {"Tasks", "", "ja", "\xE3\x82\xBF\xE3\x82\xB9\xE3\x82\xAF"},
        {"Tasks", "", "ru", "\xD0\x97\xD0\xB0\xD0\xB4\xD0\xB0\xD1\x87\xD0\xB8"},
        {"Empty", "", "fr", ""},                 // an entry that is empty stays empty
        {"Missing", "", "fr", "Missing"},        // no entry, no default: the key
        {"Missing", "Fallback", "fr", "Fallback"},
        {"Tasks", "", "pt", "Tasks"},            // no table for the language
        {"Tasks", "", "../fr", "Tasks"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.key);
        EXPECT_EQ(StringTable::localizedString(c.key, c.defaultValue, c.language), c.expected);
    }
}

// Rewriting the file shows which copy answers: the old text comes back until clearCache forces a
// new read.
TEST_F(StringTableTest, TablesAreReadOnceAndBadTablesAreReported) {
    writeBundleFile("en.lproj/Localizable.strings", "\"Hello\" = \"Hello there\";");
    EXPECT_EQ(StringTable::localizedString("Hello", "", "en"), "Hello there");
    writeBundleFile("en.lproj/Localizable.strings", "\"Hello\" = \"Changed\";");
    EXPECT_EQ(StringTable::localizedString("Hello", "", "en"), "Hello there");  // cached
    StringTable::clearCache();
    EXPECT_EQ(StringTable::localizedString("Hello", "", "en"), "Changed");

    // The missing ';' makes this table malformed. The lookup then falls back to the key, and the
    // one console line names the file.
    writeBundleFile("nl.lproj/Other.strings", "\"Hello\" = \"Hallo\"");
    platform::Console::startCapture();
    EXPECT_EQ(StringTable::localizedString("Hello", "", "nl", "Other"), "Hello");
    auto lines = platform::Console::stopCapture();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], ::testing::HasSubstr("nl.lproj/Other.strings"));
}
