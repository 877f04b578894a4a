// The UTF-8 check of replies and log texts: whole characters only, wherever
// in a run of ASCII a character of several bytes or a broken one stands.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/TextUtf8.hpp"

namespace {

TEST(TextUtf8Test, ValidWhereverTheCharactersStand) {
    struct Case {
        std::string piece;
        bool valid;
    };
    const std::vector<Case> cases = {
        {"", true},
        {"a", true},
        {"caf\xC3\xA9", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xC3", false},                 // cut after its lead byte
        {"\xE2\x82", false},
        {"\xF0\x9F\x98", false},
        {"\x80", false},                 // a continuation without a lead
        {"\xC3\x28", false},             // a lead followed by no continuation
        {"\xFF", false},
        {std::string("\0", 1), true},
        // Whole in length, and still no character.
        {"\xC0\x80", false},             // overlong
        {"\xE0\x80\x80", false},
        {"\xF0\x80\x80\x80", false},
        {"\xED\xA0\x80", false},         // a surrogate
        {"\xF4\x90\x80\x80", false},     // beyond U+10FFFF
        {"\xED\x9F\xBF\xF4\x8F\xBF\xBF", true},
    };
    // Each piece after 0 to 17 ASCII letters and before 0 to 9 of them, so
    // that it falls on every place of an eight-letter run and at the end.
    for (const Case& c : cases) {
        for (std::size_t before = 0; before <= 17; ++before) {
            for (std::size_t after = 0; after <= 9; ++after) {
                const std::string text = std::string(before, 'x') + c.piece + std::string(after, 'y');
                EXPECT_EQ(textutf8::isValid(text), c.valid)
                    << "piece " << testing::PrintToString(c.piece) << " after " << before << ", before " << after;
            }
        }
    }
    // A long ASCII text with one broken byte far in, and without it.
    std::string text(1000, 'a');
    EXPECT_TRUE(textutf8::isValid(text));
    text[777] = '\xC3';
    EXPECT_FALSE(textutf8::isValid(text));
}

// Reading code points one by one (the filter texts' trimming): bytes that
// make no character read as U+FFFD and take no byte after them that cannot
// continue them ("\xE9 ," keeps its space and comma).
TEST(TextUtf8Test, DecodingTakesOnlyBytesThatContinueACharacter) {
    struct Case {
        std::string text;
        std::vector<char32_t> read;
    };
    const std::vector<Case> cases = {
        {"a\xC3\xA9", {U'a', U'\u00E9'}},
        {"\xE9 ,", {U'\uFFFD', U' ', U','}},
        {"\xE2\x82,", {U'\uFFFD', U','}},
        {"\xF0\x9F\x98", {U'\uFFFD'}},
        {"\xED\xA0\x80", {U'\uFFFD', U'\uFFFD', U'\uFFFD'}},
        {"\x85", {U'\uFFFD'}},   // not NEL, a white space
    };
    for (const Case& c : cases) {
        std::vector<char32_t> read;
        for (std::size_t i = 0; i < c.text.size();) read.push_back(textutf8::decodeAt(c.text, i));
        EXPECT_EQ(read, c.read) << testing::PrintToString(c.text);
    }
}

}  // namespace
