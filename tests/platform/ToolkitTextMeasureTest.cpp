#include <gtest/gtest.h>

#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/Device.hpp"
#include "platform/Font.hpp"
#include "platform/Image.hpp"
#include "platform/Paths.hpp"
#include "platform/Label.hpp"
#include "tests/platform/ToolkitFixture.hpp"

using namespace platform;

namespace {

class TextMeasureTest : public ToolkitFixture {};

// Every character 10 points wide, lines 20 high: easy to count.
struct TenPointMetrics : FontMetrics {
    double advance(const Font&, char32_t c) const override { return c == ' ' ? 10 : 10; }
    double lineHeight(const Font&) const override { return 20; }
};

// The default metrics, counting how many characters were measured.
struct CountingMetrics : FontMetrics {
    mutable std::atomic<long> measured{0};
    double advance(const Font& font, char32_t c) const override {
        ++measured;
        return FontMetrics::advance(font, c);
    }
};

bool isLineSpace(UChar32 c) { return c == ' ' || c == '\t' || c == 0x3000 || c == 0xA0; }

// Lines found the plain way: each candidate line measured whole from its
// start (TextMeasure::width), its trailing spaces left out; the furthest
// break opportunity that fits ends the line, and a piece that fits nowhere
// is split at the last grapheme cluster that fits (one cluster at least).
std::vector<std::string> plainLines(const std::string& text, const Font& font, double width, LineBreakMode mode) {
    std::vector<std::string> out;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> chars(icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
    icu::BreakIterator* breaks = mode == LineBreakMode::WordWrap ? words.get() : chars.get();
    std::size_t from = 0;
    while (true) {
        const std::size_t newline = text.find('\n', from);
        const icu::UnicodeString para = icu::UnicodeString::fromUTF8(
            text.substr(from, newline == std::string::npos ? std::string::npos : newline - from));
        auto piece = [&](int32_t a, int32_t b) {
            std::string s;
            para.tempSubStringBetween(a, b).toUTF8String(s);
            return s;
        };
        auto measure = [&](int32_t a, int32_t b) {
            while (b > a && isLineSpace(para.char32At(b - 1))) b -= U16_LENGTH(para.char32At(b - 1));
            return TextMeasure::width(piece(a, b), font);
        };
        if (para.isEmpty()) out.emplace_back();
        breaks->setText(para);
        chars->setText(para);
        for (int32_t start = 0; start < para.length();) {
            int32_t fit = -1, failing = para.length();
            for (int32_t p = breaks->following(start); p != icu::BreakIterator::DONE; p = breaks->next()) {
                if (measure(start, p) > width + 1e-9) {
                    failing = p;
                    break;
                }
                fit = p;
            }
            if (fit <= start) {
                fit = start;
                for (int32_t p = chars->following(start); p != icu::BreakIterator::DONE && p <= failing;
                     p = chars->next()) {
                    if (measure(start, p) > width + 1e-9) break;
                    fit = p;
                }
                if (fit == start) fit = chars->following(start);
            }
            out.push_back(piece(start, fit));
            start = fit;
        }
        if (newline == std::string::npos) return out;
        from = newline + 1;
    }
}

}  // namespace

TEST_F(TextMeasureTest, WordsWrapAtLineBreakOpportunitiesAndLongWordsSplit) {
    FontMetrics::setShared(std::make_shared<TenPointMetrics>());
    Font f = Font::withName("ArialMT", 16);
    struct Case {
        std::string text;
        double width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"one two three", 80, {"one two ", "three"}},         // a trailing space does not count
        {"abcdefghij", 40, {"abcd", "efgh", "ij"}},           // a word longer than a line
        {"a\nb", 100, {"a", "b"}},                             // hard line breaks
        {"well-known fact", 60, {"well-", "known ", "fact"}},  // ICU breaks after a hyphen
        {"", 50, {""}},
    };
    for (const auto& c : cases) EXPECT_EQ(TextMeasure::lines(c.text, f, c.width), c.lines) << c.text;
    EXPECT_EQ(TextMeasure::lines("abcdef", f, 30, LineBreakMode::CharacterWrap),
              (std::vector<std::string>{"abc", "def"}));
    EXPECT_EQ(TextMeasure::lines("one two", f, 30, LineBreakMode::TruncateTail),
              (std::vector<std::string>{"one two"}));
}

// Lines are the same as measuring every candidate line whole gives, for
// texts of every kind: words and spaces, hyphens, wide characters, marks,
// emoji, no-break spaces, tabs, words longer than a line and hard breaks,
// in widths that split them differently, in a bold font (advances that no
// binary fraction holds) and in character wrapping.
TEST_F(TextMeasureTest, LinesAreThoseOfMeasuringEachLineWhole) {
    const std::string texts[] = {
        "one two three four five six seven eight nine ten",
        "supercalifragilisticexpialidocious is a word",
        "a  b   c    d     e      f",
        "trailing spaces      ",
        "well-known, long-standing, hard-won self-evident truths",
        "日本語の文章はここで折り返されます。漢字とかなが混ざる",
        "e\u0301te\u0301 cafe\u0301 nai\u0308ve re\u0301sume\u0301",
        "\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD\U0001F44D\U0001F3FD thumbs \U0001F1EB\U0001F1F7\U0001F1EB\U0001F1F7",
        "no\u00a0break\u00a0spaces here\u3000and\u3000ideographic",
        "tab\tseparated\tcolumns\tof\ttext",
        "https://example.com/a/very/long/path/that/never/breaks?query=string&more=1",
        "short\n\nparagraphs after a blank line\nand anotherlongwordthatneedssplitting",
        "Mixed 12345678901234567890 digits, UPPER CASE and punctuation!?",
        std::string(300, 'x') + " " + std::string(7, 'y') + " tail",
    };
    const Font fonts[] = {Font::withName("ArialMT", 16), Font::boldSystemFont(17)};
    const double widths[] = {9, 30, 47.5, 80, 121.3, 200};
    for (const std::string& text : texts)
        for (const Font& font : fonts)
            for (double width : widths)
                for (LineBreakMode mode : {LineBreakMode::WordWrap, LineBreakMode::CharacterWrap})
                    EXPECT_EQ(TextMeasure::lines(text, font, width, mode), plainLines(text, font, width, mode))
                        << text << " in " << font.familyName << " " << width << " wide, "
                        << (mode == LineBreakMode::WordWrap ? "word" : "character") << " wrap";
}

// A word longer than many lines is measured once along its length, not
// again from each line's start to its end.
TEST_F(TextMeasureTest, ALongWordIsMeasuredOnce) {
    auto metrics = std::make_shared<CountingMetrics>();
    FontMetrics::setShared(metrics);
    Font f = Font::withName("ArialMT", 16);   // 8 points a letter: 25 letters to a line of 200
    const std::string word(20000, 'w');
    auto lines = TextMeasure::lines(word, f, 200);
    ASSERT_EQ(lines.size(), 800u);
    EXPECT_EQ(lines.front(), std::string(25, 'w'));
    EXPECT_LE(metrics->measured.load(), 3L * static_cast<long>(word.size())) << "each letter measured about twice";

    metrics->measured = 0;
    const std::string words = "a few words, then " + word + " and the rest";
    lines = TextMeasure::lines(words, f, 200);
    EXPECT_EQ(lines.front(), "a few words, then ");
    EXPECT_EQ(lines.back(), "and the rest");
    EXPECT_LE(metrics->measured.load(), 3L * static_cast<long>(words.size()));
    EXPECT_EQ(TextMeasure::sizeWithFont(word, f, {200, 1e9}).height, std::ceil(800 * f.lineHeight() - 1e-9));
}

TEST_F(TextMeasureTest, SizesCountWholeLinesWithinTheConstraint) {
    FontMetrics::setShared(std::make_shared<TenPointMetrics>());
    Font f = Font::withName("ArialMT", 16);
    EXPECT_EQ(TextMeasure::sizeWithFont("one two three", f, {80, 1000}), (Size{70, 40})) << "the widest line, spaces at its end not counted";
    EXPECT_EQ(TextMeasure::sizeWithFont("one two three", f, {80, 30}), (Size{70, 20})) << "one whole line fits";
    EXPECT_EQ(TextMeasure::sizeWithFont("one two three", f, {80, 5}), (Size{70, 20})) << "never less than a line";
    EXPECT_EQ(TextMeasure::sizeWithFont("", f, {80, 1000}), (Size{0, 0}));
    EXPECT_EQ(TextMeasure::sizeWithFont("abc", f), (Size{30, 20}));
}

TEST_F(TextMeasureTest, DefaultMetricsAreDeterministicAndKnowWideCharacters) {
    Font arial = Font::withName("ArialMT", 16);
    EXPECT_DOUBLE_EQ(arial.lineHeight(), 18.4);
    EXPECT_DOUBLE_EQ(TextMeasure::width("ab", arial), 16);
    EXPECT_DOUBLE_EQ(TextMeasure::width("ab", Font::withName("Arial-BoldMT", 16)), 17.6);
    EXPECT_DOUBLE_EQ(TextMeasure::width("日本", arial), 32) << "wide characters take a whole em";
    EXPECT_DOUBLE_EQ(TextMeasure::width("e\u0301", arial), 8) << "a combining mark takes no room";
    // CJK text breaks between ideographs.
    EXPECT_EQ(TextMeasure::lines("日本語の文", arial, 40).size(), 3u);
}

TEST_F(TextMeasureTest, LabelsFitTheirText) {
    FontMetrics::setShared(std::make_shared<TenPointMetrics>());
    auto label = std::make_shared<Label>(Rect(0, 0, 50, 20));
    label->setText("one two three");
    EXPECT_EQ(label->sizeThatFits({50, 0}), (Size{130, 20})) << "one line by default";
    label->setNumberOfLines(0);
    EXPECT_EQ(label->sizeThatFits({80, 0}), (Size{70, 40}));
    label->setNumberOfLines(1);
    label->sizeToFit();
    EXPECT_EQ(label->frame(), Rect(0, 0, 130, 20));
}

TEST_F(TextMeasureTest, BundleImagesHaveTheirFilesSizeAndAMissingFileIsNoImage) {
    // A PNG header is all an image needs here: signature, IHDR, width, height.
    auto writePng = [&](const std::string& name, unsigned w, unsigned h) {
        std::ofstream out(root() / "bundle" / name, std::ios::binary);
        const unsigned char head[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
        out.write(reinterpret_cast<const char*>(head), sizeof head);
        for (unsigned v : {w, h})
            for (int shift = 24; shift >= 0; shift -= 8) out.put(static_cast<char>((v >> shift) & 0xFF));
    };
    std::filesystem::create_directories(root() / "bundle");
    Paths::setBundle((root() / "bundle").string());
    writePng("star.png", 20, 18);
    writePng("star@2x.png", 40, 36);
    writePng("cell.png", 300, 44);
    { std::ofstream(root() / "bundle" / "broken.png") << "not a picture"; }

    Device::setScreenScale(2);
    auto star = Image::imageNamed("star.png");
    ASSERT_TRUE(star);
    EXPECT_EQ(star->size(), (Size{20, 18}));
    EXPECT_EQ(star->scale(), 2);
    EXPECT_EQ(Image::imageNamed("star"), star) << "named images are cached; the extension is optional";
    auto cell = Image::imageNamed("cell.png");
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->scale(), 1);
    auto stretch = cell->stretchableImageWithLeftCapWidth(7, 0);
    EXPECT_EQ(stretch->leftCapWidth(), 7);
    EXPECT_EQ(stretch->capInsets().right, 292);
    auto piece = cell->imageByCropping(Rect(33, 15, 33, 15), 2);
    ASSERT_TRUE(piece);
    EXPECT_EQ(piece->size(), (Size{16.5, 7.5}));
    EXPECT_EQ(cell->imageByCropping(Rect(290, 0, 33, 15), 1), nullptr) << "outside the sprite";
    EXPECT_EQ(Image::imageNamed("missing.png"), nullptr);
    EXPECT_EQ(Image::imageNamed("broken.png"), nullptr);

    // A name not found is not looked for again in the same bundle at the same
    // scale; another bundle, another scale or a cleared cache look again.
    writePng("missing.png", 8, 8);
    EXPECT_EQ(Image::imageNamed("missing.png"), nullptr);
    Device::setScreenScale(1);
    ASSERT_TRUE(Image::imageNamed("missing.png"));
    EXPECT_EQ(Image::imageNamed("missing.png")->size(), (Size{8, 8}));
    std::filesystem::create_directories(root() / "other");
    Paths::setBundle((root() / "other").string());
    EXPECT_EQ(Image::imageNamed("later.png"), nullptr);
    Paths::setBundle((root() / "bundle").string());
    writePng("later.png", 4, 4);
    EXPECT_TRUE(Image::imageNamed("later.png"));
    Device::setScreenScale(2);
    EXPECT_EQ(Image::imageNamed("gone.png"), nullptr);
    writePng("gone.png", 2, 2);
    Image::clearCache();
    EXPECT_TRUE(Image::imageNamed("gone.png"));

    // The extension is the file name's from its last dot; a name without one
    // (or only a leading dot) is a PNG.
    Device::setScreenScale(1);
    std::filesystem::create_directories(root() / "bundle" / "v1.2");
    writePng("v1.2/flag.png", 3, 3);
    writePng("v1.2/flag.tar.png", 5, 5);
    writePng(".png.png", 6, 6);
    writePng("dotted.", 7, 7);
    const struct {
        const char* name;
        double width;   // 0: not found
    } names[] = {{"v1.2/flag", 3}, {"v1.2/flag.png", 3}, {"v1.2/flag.tar", 0}, {"v1.2/flag.tar.png", 5},
                 {".png", 6},      {"dotted.", 7},        {"dotted", 0}};
    for (const auto& c : names) {
        SCOPED_TRACE(c.name);
        auto image = Image::imageNamed(c.name);
        if (c.width == 0) {
            EXPECT_EQ(image, nullptr);
        } else {
            ASSERT_TRUE(image);
            EXPECT_EQ(image->size().width, c.width);
        }
    }
}
