#pragma once
// Fonts and text measurement. A font is a family name and a point size; how
// wide each character is and how tall a line is come from the shared
// FontMetrics, deterministic by default and replaceable by tests. Lines are
// broken where ICU's line-break rules allow (word wrapping), or between
// grapheme clusters (character wrapping and words too long for a line).

#include <memory>
#include <string>
#include <vector>

#include "platform/Geometry.hpp"

namespace platform {

enum class LineBreakMode { WordWrap, CharacterWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };
enum class TextAlignment { Left, Center, Right };

struct Font {
    std::string familyName = "Helvetica";
    double pointSize = 17;

    static Font withName(const std::string& name, double size) { return Font{name, size}; }
    static Font systemFont(double size) { return Font{"Helvetica", size}; }
    static Font boldSystemFont(double size) { return Font{"Helvetica-Bold", size}; }
    bool isBold() const;
    // The height of one line (the platform's lineHeight), from the shared metrics.
    double lineHeight() const;
    bool operator==(const Font&) const = default;
};

// Character widths and line heights. The default: a character is half the
// point size wide (0.55 in a bold family), East Asian wide characters a whole
// point size, spaces a quarter, marks and controls nothing; a line is 1.15
// times the point size.
class FontMetrics {
public:
    virtual ~FontMetrics() = default;
    virtual double advance(const Font& font, char32_t c) const;
    virtual double lineHeight(const Font& font) const;

    static const FontMetrics& shared();
    // Null restores the default metrics.
    static void setShared(std::shared_ptr<FontMetrics> metrics);
};

class TextMeasure {
public:
    // The width of the text on one line (line breaks are ignored), unrounded.
    static double width(const std::string& text, const Font& font);
    // The text broken into lines no wider than `width`: hard line breaks always
    // end a line; WordWrap breaks at ICU line-break opportunities and splits a
    // word longer than a line between grapheme clusters; CharacterWrap breaks
    // between grapheme clusters; the other modes give one line per paragraph.
    // Spaces at the end of a line are kept in the text but do not count.
    static std::vector<std::string> lines(const std::string& text, const Font& font, double width,
                                          LineBreakMode mode = LineBreakMode::WordWrap);
    // The size of the text on one line, rounded up to whole points.
    static Size sizeWithFont(const std::string& text, const Font& font);
    // The size of the text wrapped within `constraint`: as many whole lines as
    // fit in its height (at least one), as wide as the widest of them; rounded
    // up. An empty text measures (0, 0).
    static Size sizeWithFont(const std::string& text, const Font& font, Size constraint,
                             LineBreakMode mode = LineBreakMode::WordWrap);
};

}  // namespace platform
