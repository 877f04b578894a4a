#include "platform/Font.hpp"

#include <unicode/brkiter.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace platform {

namespace {

std::mutex& metricsLock() {
    static std::mutex m;
    return m;
}

std::shared_ptr<FontMetrics>& installedMetrics() {
    static auto* m = new std::shared_ptr<FontMetrics>();
    return *m;
}

const FontMetrics& defaultMetrics() {
    static auto* m = new FontMetrics();
    return *m;
}

// Break iterators are costly to make and not thread-safe: one of each per thread.
icu::BreakIterator* lineIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> it = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> b(icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) b.reset();
        return b;
    }();
    return it.get();
}

icu::BreakIterator* characterIterator() {
    thread_local std::unique_ptr<icu::BreakIterator> it = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> b(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) b.reset();
        return b;
    }();
    return it.get();
}

double widthOf(const icu::UnicodeString& s, int32_t start, int32_t end, const Font& font) {
    const FontMetrics& m = FontMetrics::shared();
    double w = 0;
    for (int32_t i = start; i < end;) {
        UChar32 c = s.char32At(i);
        w += m.advance(font, static_cast<char32_t>(c));
        i += U16_LENGTH(c);
    }
    return w;
}

bool isLineSpace(UChar32 c) { return c == ' ' || c == '\t' || c == 0x3000 || c == 0xA0; }

// The end of the visible part of [start, end): trailing spaces do not count.
int32_t trimmedEnd(const icu::UnicodeString& s, int32_t start, int32_t end) {
    while (end > start) {
        UChar32 c = s.char32At(end - 1);  // a whole code point, also from its trail unit
        if (!isLineSpace(c)) break;
        end -= U16_LENGTH(c);
    }
    return end;
}

std::string utf8(const icu::UnicodeString& s, int32_t start, int32_t end) {
    std::string out;
    s.tempSubStringBetween(start, end).toUTF8String(out);
    return out;
}

// A line growing from its start, measured as widthOf measures it (the same
// sums in the same order) up to the end of its last character that is not
// a line space: trailing spaces do not count. Advances are never negative,
// so the measure only grows, and once it is past the limit no longer line
// fits either: the measuring stops there.
class LineWidth {
public:
    LineWidth(const icu::UnicodeString& s, int32_t lineStart, const Font& font, double limit)
        : s_(s), font_(font), metrics_(FontMetrics::shared()), limit_(limit), at_(lineStart) {}
    // Whether the line fits when it ends at `to` (never before an earlier `to`).
    bool fitsUpTo(int32_t to) {
        while (at_ < to && visible_ <= limit_) {
            UChar32 c = s_.char32At(at_);
            sum_ += metrics_.advance(font_, static_cast<char32_t>(c));
            at_ += U16_LENGTH(c);
            if (!isLineSpace(c)) visible_ = sum_;
        }
        return visible_ <= limit_;
    }

private:
    const icu::UnicodeString& s_;
    const Font& font_;
    const FontMetrics& metrics_;
    const double limit_;
    int32_t at_;
    double sum_ = 0;
    double visible_ = 0;
};

// Breaks one paragraph [start, end) of `s`; appends [start, end) pairs of
// lines. One pass: each line is measured from its start only as far as the
// first break opportunity that no longer fits, so a word longer than many
// lines costs its length once, not once per line.
void breakParagraph(const icu::UnicodeString& s, int32_t start, int32_t end, const Font& font, double width,
                    LineBreakMode mode, std::vector<std::pair<int32_t, int32_t>>& out) {
    if (start == end) {
        out.emplace_back(start, end);
        return;
    }
    bool wrap = mode == LineBreakMode::WordWrap || mode == LineBreakMode::CharacterWrap;
    if (!wrap) {
        out.emplace_back(start, end);
        return;
    }
    icu::UnicodeString para(s, start, end - start);
    icu::BreakIterator* chars = characterIterator();
    icu::BreakIterator* words = mode == LineBreakMode::WordWrap ? lineIterator() : chars;
    if (!words || !chars) {
        out.emplace_back(start, end);
        return;
    }
    words->setText(para);
    // Break opportunities (offsets in para), after the start.
    std::vector<int32_t> stops;
    for (int32_t p = words->following(0); p != icu::BreakIterator::DONE; p = words->next()) stops.push_back(p);
    if (words != chars) chars->setText(para);

    const double limit = width + 1e-9;
    int32_t lineStart = 0;
    size_t i = 0;
    const int32_t len = para.length();
    while (lineStart < len) {
        // The furthest break opportunity that fits on this line; i stops at
        // the first that does not.
        int32_t lastFit = -1;
        LineWidth line(para, lineStart, font, limit);
        for (; i < stops.size(); ++i) {
            if (!line.fitsUpTo(stops[i])) break;
            lastFit = stops[i];
        }
        if (lastFit > lineStart) {
            out.emplace_back(start + lineStart, start + lastFit);
            lineStart = lastFit;
            continue;
        }
        // Not even the first piece fits: split it between grapheme clusters.
        int32_t pieceEnd = i < stops.size() ? stops[i] : len;
        int32_t cut = lineStart;
        LineWidth piece(para, lineStart, font, limit);
        for (int32_t p = chars->following(lineStart); p != icu::BreakIterator::DONE && p <= pieceEnd;
             p = chars->next()) {
            if (!piece.fitsUpTo(p)) break;
            cut = p;
        }
        if (cut == lineStart) cut = chars->following(lineStart);  // one cluster per line at least
        if (cut == icu::BreakIterator::DONE || cut > len) cut = len;
        out.emplace_back(start + lineStart, start + cut);
        lineStart = cut;
        while (i < stops.size() && stops[i] <= lineStart) ++i;
    }
}

std::vector<std::pair<int32_t, int32_t>> breakText(const icu::UnicodeString& s, const Font& font, double width,
                                                   LineBreakMode mode) {
    std::vector<std::pair<int32_t, int32_t>> out;
    int32_t start = 0;
    const int32_t len = s.length();
    for (int32_t i = 0; i <= len; ++i) {
        bool atEnd = i == len;
        UChar c = atEnd ? 0 : s.charAt(i);
        if (atEnd || c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029) {
            breakParagraph(s, start, i, font, width, mode, out);
            if (!atEnd && c == '\r' && i + 1 < len && s.charAt(i + 1) == '\n') ++i;
            start = i + 1;
        }
    }
    return out;
}

}  // namespace

bool Font::isBold() const { return familyName.find("Bold") != std::string::npos; }

double Font::lineHeight() const { return FontMetrics::shared().lineHeight(*this); }

double FontMetrics::advance(const Font& font, char32_t c) const {
    if (c == ' ' || c == 0xA0) return font.pointSize * 0.25;
    if (c == '\t') return font.pointSize;
    auto cat = u_charType(static_cast<UChar32>(c));
    if (cat == U_NON_SPACING_MARK || cat == U_ENCLOSING_MARK || cat == U_CONTROL_CHAR || cat == U_FORMAT_CHAR)
        return 0;
    int ea = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH);
    if (ea == U_EA_WIDE || ea == U_EA_FULLWIDTH) return font.pointSize;
    return font.pointSize * (font.isBold() ? 0.55 : 0.5);
}

double FontMetrics::lineHeight(const Font& font) const { return font.pointSize * 1.15; }

const FontMetrics& FontMetrics::shared() {
    std::lock_guard<std::mutex> g(metricsLock());
    auto& m = installedMetrics();
    return m ? *m : defaultMetrics();
}

void FontMetrics::setShared(std::shared_ptr<FontMetrics> metrics) {
    std::lock_guard<std::mutex> g(metricsLock());
    // A replaced set of metrics is kept alive: references from shared() stay valid.
    static auto* retired = new std::vector<std::shared_ptr<FontMetrics>>();
    if (installedMetrics()) retired->push_back(installedMetrics());
    installedMetrics() = std::move(metrics);
}

double TextMeasure::width(const std::string& text, const Font& font) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
    return widthOf(s, 0, s.length(), font);
}

std::vector<std::string> TextMeasure::lines(const std::string& text, const Font& font, double width,
                                            LineBreakMode mode) {
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
    std::vector<std::string> out;
    for (auto [a, b] : breakText(s, font, width, mode)) out.push_back(utf8(s, a, b));
    return out;
}

Size TextMeasure::sizeWithFont(const std::string& text, const Font& font) {
    if (text.empty()) return {0, 0};
    return {std::ceil(width(text, font) - 1e-9), std::ceil(font.lineHeight() - 1e-9)};
}

Size TextMeasure::sizeWithFont(const std::string& text, const Font& font, Size constraint, LineBreakMode mode) {
    if (text.empty()) return {0, 0};
    icu::UnicodeString s = icu::UnicodeString::fromUTF8(text);
    auto pieces = breakText(s, font, constraint.width, mode);
    double lh = font.lineHeight();
    size_t fit = constraint.height >= lh ? static_cast<size_t>(std::floor(constraint.height / lh + 1e-9)) : 1;
    size_t n = std::min(pieces.size(), std::max<size_t>(fit, 1));
    double w = 0;
    for (size_t i = 0; i < n; ++i)
        w = std::max(w, widthOf(s, pieces[i].first, trimmedEnd(s, pieces[i].first, pieces[i].second), font));
    w = std::min(w, constraint.width);
    return {std::ceil(w - 1e-9), std::ceil(lh * static_cast<double>(n) - 1e-9)};
}

}  // namespace platform
