// The text rules of the records: trimming at both ends (ASCII, well-formed
// and ill-formed UTF-8 alike) and case folding.

#include <gtest/gtest.h>

#include "store/TextTools.hpp"

namespace {

TEST(TextToolsTest, TrimsSymbolsAndWhiteSpaceAtBothEnds) {
    struct Case {
        std::string text, symbols, whitespace;
    };
    const Case cases[] = {
        {"", "", ""},
        {"Folder", "Folder", "Folder"},
        {"$5 + 3=", "5 + 3", "$5 + 3="},
        {"\xEF\xBF\xBDNo Folder", "No Folder", "\xEF\xBF\xBDNo Folder"},   // U+FFFD sorts a title last
        {"\xEF\xBF\xBD", "", "\xEF\xBF\xBD"},
        {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},   // letters outside ASCII stay
        {"\xE2\x82\xAC 5 \xE2\x82\xAC", " 5 ", "\xE2\x82\xAC 5 \xE2\x82\xAC"},
        {"\xE3\x80\x80x\xC2\xA0", "\xE3\x80\x80x\xC2\xA0", "x"},           // ideographic and no-break spaces
        {" \t\r\n", " \t\r\n", ""},
        {std::string("a\0b", 3), std::string("a\0b", 3), std::string("a\0b", 3)},
        // Ill-formed bytes read as U+FFFD (a symbol); what remains is re-encoded.
        {"\xFF", "", "\xFF"},
        {"\xFFOK", "OK", "\xFFOK"},
        {"a\xFF" "b\xE2\x82\xAC", "a\xEF\xBF\xBD" "b", "a\xFF" "b\xE2\x82\xAC"},
        {" a\xFF ", " a\xFF ", "a\xEF\xBF\xBD"},
        {"\xE2\x82", "", "\xE2\x82"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(texttools::trimSymbols(c.text), c.symbols) << c.text;
        EXPECT_EQ(texttools::trimSymbols(std::string(c.text)), c.symbols) << c.text;
        EXPECT_EQ(texttools::trimWhitespace(c.text), c.whitespace) << c.text;
    }
}

TEST(TextToolsTest, FoldsCase) {
    EXPECT_EQ(texttools::foldCase("Work HOME 42!"), "work home 42!");
    EXPECT_EQ(texttools::foldCase("Stra\xC3\x9F" "E"), "strasse");
    EXPECT_EQ(texttools::foldCase("\xC3\x89T\xC3\x89"), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(texttools::foldCase(std::string("A\0B", 3)), std::string("a\0b", 3));
}

}  // namespace
