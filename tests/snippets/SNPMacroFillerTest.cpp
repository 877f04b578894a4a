// The macro filler on its own: dates (shifted, patterned), the clipboard,
// nested snippets, the literal percent, the cursor mark and the case of the
// result, and the bounds that keep untrusted snippet text from running away.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/Device.hpp"
#include "platform/Pasteboard.hpp"
#include "snippets/SNPMacroFiller.hpp"
#include "tests/support/PinnedCalendar.hpp"
#include "tests/support/TestEnvironment.hpp"

namespace {

class SNPMacroFillerTest : public TestEnvironment {
protected:
    void SetUp() override {
        TestEnvironment::SetUp();
        platform::Device::setLocaleIdentifier("en_US");
        platform::Device::setTimeZoneIdentifier("UTC");
        clock().set(calendarWallSeconds(2013, 3, 5, 12, 0, 0));   // a Tuesday
    }

    // Snippets by abbreviation, found when the name typed is exactly one.
    void add(const std::string& abbreviation, const std::string& text, int mode = 0) {
        snippets_[abbreviation] = SNPMacroFiller::Snippet{nullptr, text, mode};
    }
    SNPMacroFiller filler() {
        return SNPMacroFiller([this](const std::string& typed) -> std::optional<SNPMacroFiller::Snippet> {
            auto it = snippets_.find(typed);
            if (it == snippets_.end()) return std::nullopt;
            SNPMacroFiller::Snippet s = it->second;
            s.identity = &it->second;
            return s;
        });
    }
    // The text of a snippet filled in as typed by its abbreviation.
    std::string fill(const std::string& text, const std::string& typed = "ab", int mode = 0, long* cursor = nullptr) {
        SNPMacroFiller f = filler();
        std::string out = text;
        SNPMacroFiller::Snippet outer{&text, text, mode};
        f.formatPlainText(out, cursor, outer, typed, mode);
        EXPECT_TRUE(f.linkChain().empty()) << "the chain is left as found";
        return out;
    }

    std::map<std::string, SNPMacroFiller::Snippet> snippets_;
};

TEST_F(SNPMacroFillerTest, TokensAreFilledInAndWhatIsNoMacroStaysAsWritten) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"100%% sure", "100% sure"},
        {"a lone final %", "a lone final %"},
        {"%1m/%e/%y", "3/5/13"},
        {"%Y-%m-%d %H:%M:%S %p", "2013-03-05 12:00:00 PM"},
        {"%B %b %A %a %1H %1I", "March Mar Tuesday Tue 12 12"},
        {"%@+1D%A", "Wednesday"},
        {"%@+1D%@+1D%A", "Wednesday"},                 // each offset starts from the date given
        {"%@-1M%B, then %A", "February, then Tuesday"},  // the shift holds for every later token
        {"%@+2h%H:%M", "14:00"},
        {"%@+1X%A", "XTuesday"},                       // no such unit: no shift, the letter stays
        {"%@A", "%@A"},                                // "@" without a sign is part of the token
        {"%date:MMM%", "Mar"},
        {"%DATE:EEEE, d MMMM% done", "Tuesday, 5 March done"},
        {"%date:MMM", "05ate:MMM"},                    // no closing "%": read as an ordinary token
        {"%foo and %v%<%>", "%foo and %v%<%>"},
        {"%snippet:nobody% here", "%snippet:nobody% here"},
        {"%snippet:%", "%snippet:%"},
        {"%@+99999999999999999999Y%Y", "2013"},        // too large for any calendar: no shift
        {"%@+2000000000Y%Y", "2013"},
        {"%@-2147483648s%Y", "1945"},
    };
    for (const auto& c : cases) EXPECT_EQ(fill(c.text), c.expected) << c.text;
}

TEST_F(SNPMacroFillerTest, TheCaseOfTheResultFollowsTheAbbreviationAsTypedInModeTwo) {
    struct Case {
        const char* text;
        const char* typed;
        int mode;
        const char* expected;
    } cases[] = {
        {"hello world", "Hw", 2, "Hello world"},  {"hello world", "HW", 2, "HELLO WORLD"},
        {"hello world", "H", 2, "Hello world"},   {"hello world", "hw", 2, "hello world"},
        {"hello world", "12", 2, "hello world"},  {"hello world", "HW", 1, "hello world"},
        {"Hello world", "hw", 2, "Hello world"},  {"%A, %d", "TD", 2, "Tuesday, 05"},
    };
    for (const auto& c : cases) EXPECT_EQ(fill(c.text, c.typed, c.mode), c.expected) << c.text << " / " << c.typed;
}

TEST_F(SNPMacroFillerTest, TheFirstCursorMarkGoesAndGivesTheCursor) {
    long cursor = 0;
    EXPECT_EQ(fill("Dear %|,\nRegards %|", "ab", 0, &cursor), "Dear ,\nRegards %|");
    EXPECT_EQ(cursor, 5);
    EXPECT_EQ(fill("No mark", "ab", 0, &cursor), "No mark");
    EXPECT_EQ(cursor, SNPMacroFiller::kNotFound);
    EXPECT_EQ(fill("é%|x", "ab", 0, &cursor), "éx");
    EXPECT_EQ(cursor, 1) << "counted in UTF-16 units";
}

TEST_F(SNPMacroFillerTest, TheClipboardIsTheGeneralPasteboardsTextAndEmptyWithoutOne) {
    EXPECT_EQ(fill("[%clipboard]"), "[]");
    platform::Pasteboard::general()->setString("milk");
    EXPECT_EQ(fill("[%clipboard] [%PasteBoard] %clipboardX"), "[milk] [milk] milkX");
    platform::Pasteboard::general()->setString("100%date:MMM% %Y");
    EXPECT_EQ(fill("%clipboard"), "100%date:MMM% %Y") << "what the clipboard holds is not filled in";
}

TEST_F(SNPMacroFillerTest, NestedSnippetsAreFilledInOnceAndALoopEndsEmpty) {
    add("adr", "1 Main St, %A");
    add("sig", "Ann, %snippet:adr%");
    add("me", "x%snippet:me%y");
    add("aa", "A[%snippet:bb%]");
    add("bb", "B[%snippet:aa%]");
    add("up", "inner", 2);
    EXPECT_EQ(fill("%snippet:sig%."), "Ann, 1 Main St, Tuesday.");
    EXPECT_EQ(fill("%snippet:me%"), "xy") << "a snippet naming itself expands once";
    EXPECT_EQ(fill("%snippet:aa%"), "A[B[]]");
    EXPECT_EQ(fill("%snippet:UP% and %snippet:up%"), "%snippet:UP% and inner")
        << "the name is the typed abbreviation, found as the store finds it";
    snippets_["UP"] = snippets_["up"];
    EXPECT_EQ(fill("%snippet:UP%"), "INNER") << "a nested snippet's case follows its name as typed";
}

TEST_F(SNPMacroFillerTest, NestingAndGrowthStopAtTheirBoundsQuietly) {
    // A chain deeper than the bound: the innermost ones give nothing.
    for (int i = 0; i < 30; ++i) add("n" + std::to_string(i), "x%snippet:n" + std::to_string(i + 1) + "%");
    std::string chain = fill("%snippet:n0%");
    EXPECT_EQ(chain, std::string(SNPMacroFiller::kMaxNesting - 1, 'x'));

    // Each level names the next ten times: 10^8 expansions unbounded.
    std::string tenTimes;
    for (int level = 0; level < 9; ++level) {
        tenTimes.clear();
        for (int i = 0; i < 10; ++i) tenTimes += "%snippet:g" + std::to_string(level + 1) + "%";
        add("g" + std::to_string(level), tenTimes);
    }
    add("g9", "");
    EXPECT_EQ(fill("%snippet:g0%"), "");

    // Each level doubles a long text: the result stops growing at the bound.
    add("d5", std::string(20000, 'w'));
    for (int level = 0; level < 5; ++level)
        add("d" + std::to_string(level),
            "%snippet:d" + std::to_string(level + 1) + "%%snippet:d" + std::to_string(level + 1) + "%");
    std::string grown = fill("%snippet:d0%");
    EXPECT_LE(static_cast<long>(grown.size()), SNPMacroFiller::kMaxLength);
    EXPECT_GT(grown.size(), 50000u);

    // The text itself stops growing: the macros after the bound stay as written.
    platform::Pasteboard::general()->setString(std::string(60000, 'c'));
    EXPECT_EQ(fill("%clipboard %clipboard %Y"), std::string(60000, 'c') + " %clipboard %Y");
}

// Large outputs of many macros: every one of 33,000 date codes, a
// clipboard repeated up to the bound and a long text whose case follows
// the abbreviation are all filled in (the result is built in one pass).
TEST_F(SNPMacroFillerTest, ManyMacrosAreAllFilledIn) {
    std::string codes, expected;
    for (int i = 0; i < 33000; ++i) {
        codes += i % 3 ? "%d" : "%@+1D";
        if (i % 3) expected += "06";   // 6 March
    }
    EXPECT_EQ(fill(codes), expected) << "an offset applies to every later code";

    platform::Pasteboard::general()->setString(std::string(999, 'c'));
    std::string repeated;
    for (int i = 0; i < 200; ++i) repeated += "%clipboard.";
    const std::string filled = fill(repeated);
    EXPECT_EQ(filled.substr(0, 2000), std::string(999, 'c') + "." + std::string(999, 'c') + ".");
    EXPECT_EQ(filled.size(), 98u * 1000 + 102u * 11) << "98 fit within the bound; the rest stays as written";

    EXPECT_EQ(fill(std::string(90000, 'x') + "%%", "XO", 2), std::string(90000, 'X') + "%");
}

TEST_F(SNPMacroFillerTest, RandomTokenSoupFillsInWithinTheBounds) {
    // Pieces of macros and text, thrown together under a fixed seed.
    const std::vector<std::string> pieces = {
        "%", "%%", "%|", "%Y", "%1m", "%e", "%A", "%@+", "%@-", "1D", "99999999999Y", "h", "%date:", "MMM%",
        "%snippet:", "a%", "b%", "%clipboard", "x", " ", "é", "ß", "\n", "@", "%z", "%Z", "'", "%v%<", "Z",
    };
    add("a", "%snippet:b%%snippet:a%%Y");
    add("b", "%snippet:a%%snippet:b% %clipboard");
    platform::Pasteboard::general()->setString("%snippet:a%");
    std::mt19937 random(4242);
    for (int round = 0; round < 1500; ++round) {
        std::string text;
        const int count = static_cast<int>(random() % 12);
        for (int i = 0; i < count; ++i) text += pieces[random() % pieces.size()];
        long cursor = 0;
        std::string out = fill(text, round % 2 ? "AB" : "ab", static_cast<int>(round % 3), &cursor);
        long length = static_cast<long>(icu::UnicodeString::fromUTF8(out).length());
        ASSERT_LE(length, 3 * SNPMacroFiller::kMaxLength) << text;
        ASSERT_TRUE(cursor == SNPMacroFiller::kNotFound || (cursor >= 0 && cursor <= length)) << text;
    }
}

}  // namespace
