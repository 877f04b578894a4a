#include <gtest/gtest.h>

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
}
