#include "cli/TypedText.hpp"

#include <dlfcn.h>
#include <langinfo.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <utility>

#include "platform/Utf8.hpp"

namespace {

// The stand-ins for runs of bytes that make no character, past U+10FFFF:
// runs of one byte (80 to ff) first, then of two (a lead byte e0 to f4 and
// one continuation byte), then of three (f0 to f4 and two): the runs
// Utf8Decoder hands back.
constexpr char32_t kUnreadableFirst = 0x110000;
constexpr char32_t kOneByteRuns = 0x80;
constexpr char32_t kTwoByteRuns = (0xF4 - 0xE0 + 1) * 0x40;
constexpr char32_t kThreeByteRuns = (0xF4 - 0xF0 + 1) * 0x40 * 0x40;
constexpr char32_t kUnreadableLast = kUnreadableFirst + kOneByteRuns + kTwoByteRuns + kThreeByteRuns - 1;
static_assert(kUnreadableLast == 0x1155BF);

bool continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// The stand-in whose four bytes (UTF-8's pattern: f4, 90 to 95, and two
// continuation bytes) start `bytes`: its value, 0 when they make none;
// `cutShort` when they may yet, with bytes to come.
struct StandInBytes {
    char32_t code = 0;
    bool cutShort = false;
};
StandInBytes standInAt(std::string_view bytes) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    if (bytes.empty() || b(0) != 0xF4) return {};
    if (bytes.size() >= 2 && (b(1) < 0x90 || b(1) > 0x95)) return {};
    if (bytes.size() >= 3 && !continuation(b(2))) return {};
    if (bytes.size() < 4) return {0, true};
    if (!continuation(b(3))) return {};
    const char32_t c = 0x100000 | (char32_t{b(1) & 0x3Fu} << 12) | (char32_t{b(2) & 0x3Fu} << 6) | (b(3) & 0x3Fu);
    return {standsForBytes(c) ? c : 0, false};
}

}  // namespace

bool standsForBytes(char32_t c) { return c >= kUnreadableFirst && c <= kUnreadableLast; }

std::vector<Utf8Decoder::Piece> Utf8Decoder::take(unsigned char byte) {
    std::vector<Piece> pieces;
    pending_.push_back(static_cast<char>(byte));
    if (standIns_) {
        const StandInBytes standIn = standInAt(pending_);
        if (standIn.cutShort) return pieces;
        if (standIn.code) {
            pieces.push_back({standIn.code, {}});
            pending_.clear();
            return pieces;
        }
    }
    const platform::UTF8Unit unit = platform::decodeUTF8(pending_);
    if (unit.cutShort) return pieces;   // more bytes of the character to come
    if (unit.wellFormed) {
        pieces.push_back({unit.code, {}});
    } else if (unit.length == pending_.size()) {
        // `byte` starts nothing.
        pieces.push_back({0, pending_});
    } else {
        // The character begun ends short; the bytes after it are read afresh
        // (`byte` alone, but for a stand-in's start that was none).
        pieces.push_back({0, pending_.substr(0, unit.length)});
        const std::string rest = pending_.substr(unit.length);
        pending_.clear();
        for (const char b : rest)
            for (Piece& piece : take(static_cast<unsigned char>(b))) pieces.push_back(std::move(piece));
        return pieces;
    }
    pending_.clear();
    return pieces;
}

std::string hexBytes(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char b : bytes) {
        if (!out.empty()) out += ' ';
        const auto u = static_cast<unsigned char>(b);
        out += kDigits[u >> 4];
        out += kDigits[u & 0x0F];
    }
    return out;
}

namespace {

constexpr char kReplacementBytes[] = "\xEF\xBF\xBD";

// The stand-in for a run of bytes, 0 when none does (a run the decoder does
// not hand back).
char32_t markOf(std::string_view run) {
    const auto b = [&](std::size_t i) { return static_cast<char32_t>(static_cast<unsigned char>(run[i])); };
    if (run.size() == 1 && b(0) >= 0x80) return kUnreadableFirst + (b(0) - 0x80);
    if (run.size() == 2 && b(0) >= 0xE0 && b(0) <= 0xF4 && continuation(run[1]))
        return kUnreadableFirst + kOneByteRuns + (b(0) - 0xE0) * 0x40 + (b(1) - 0x80);
    if (run.size() == 3 && b(0) >= 0xF0 && b(0) <= 0xF4 && continuation(run[1]) && continuation(run[2]))
        return kUnreadableFirst + kOneByteRuns + kTwoByteRuns + (b(0) - 0xF0) * 0x1000 + (b(1) - 0x80) * 0x40 +
               (b(2) - 0x80);
    return 0;
}

}  // namespace

std::u32string lineCharacters(const Utf8Decoder::Piece& piece) {
    if (piece.unreadable.empty()) return {piece.character};
    if (const char32_t mark = markOf(piece.unreadable)) return {mark};
    // (Not a run the decoder hands back: each byte stands alone.)
    std::u32string marks;
    for (const char b : piece.unreadable) marks += markOf(std::string_view(&b, 1));
    return marks;
}

std::string editedLineOf(std::string_view bytes) {
    Utf8Decoder decoder;
    std::string line;
    const auto put = [&](const Utf8Decoder::Piece& piece) {
        for (const char32_t c : lineCharacters(piece)) platform::appendUTF8(line, c);
    };
    for (const char b : bytes)
        for (const auto& piece : decoder.take(static_cast<unsigned char>(b))) put(piece);
    // A character cut short by the line's end: the NUL after it starts nothing of it.
    if (decoder.pending())
        for (const auto& piece : decoder.take('\0'))
            if (!piece.unreadable.empty()) put(piece);
    return line;
}

std::string unreadableBytesOf(char32_t c) {
    if (c < kUnreadableFirst || c > kUnreadableLast) return {};
    char32_t at = c - kUnreadableFirst;
    std::string bytes;
    const auto put = [&](char32_t b) { bytes += static_cast<char>(static_cast<unsigned char>(b)); };
    if (at < kOneByteRuns) {
        put(0x80 + at);
    } else if ((at -= kOneByteRuns) < kTwoByteRuns) {
        put(0xE0 + at / 0x40);
        put(0x80 + at % 0x40);
    } else {
        at -= kTwoByteRuns;
        put(0xF0 + at / 0x1000);
        put(0x80 + at / 0x40 % 0x40);
        put(0x80 + at % 0x40);
    }
    return bytes;
}

namespace {

// The runs of bytes in `line` that make no character, written out ("ff, c3
// 28"); with `standIns`, those its stand-ins stand for too.
std::string unreadableIn(std::string_view line, bool standIns) {
    std::string found;
    const auto add = [&](std::string_view run) {
        if (!found.empty()) found += ", ";
        found += hexBytes(run);
    };
    for (std::size_t i = 0; i < line.size();) {
        if (const StandInBytes standIn = standInAt(line.substr(i)); standIns && standIn.code) {
            add(unreadableBytesOf(standIn.code));
            i += 4;
            continue;
        }
        const platform::UTF8Unit unit = platform::decodeUTF8(line.substr(i));
        if (!unit.wellFormed) add(line.substr(i, unit.length));
        i += unit.length;
    }
    return found;
}

}  // namespace

std::string unreadableInEditedLine(std::string_view line) { return unreadableIn(line, true); }

std::string unreadableRefusal(const std::string& bytes, bool atPrompt) {
    if (bytes.empty()) return {};
    return "! Not run: the line holds bytes that are not UTF-8 (" + bytes + "), shown as " + kReplacementBytes + "." +
           (atPrompt ? " The up arrow brings the line back to mend it." : "") + "\n";
}

std::string scriptLineRefusal(std::string_view line) { return unreadableRefusal(unreadableIn(line, false), false); }

std::string MarksDrawnAsReplacement::take(std::string_view bytes) {
    pending_.append(bytes);
    std::string out;
    std::size_t i = 0;
    while (i < pending_.size()) {
        // Every stand-in is four bytes long, starting f4.
        if (static_cast<unsigned char>(pending_[i]) != 0xF4) {
            out += pending_[i++];
            continue;
        }
        const std::string_view rest = std::string_view(pending_).substr(i);
        const StandInBytes standIn = standInAt(rest);
        if (standIn.cutShort) break;
        if (standIn.code) {
            out += kReplacementBytes;
            i += 4;
            continue;
        }
        const platform::UTF8Unit unit = platform::decodeUTF8(rest);
        if (unit.cutShort) break;
        out.append(pending_, i, unit.length);
        i += unit.length;
    }
    pending_.erase(0, i);
    return out;
}

// The line editor measures and draws each character of its line by the C
// library's iswprint and wcwidth, to which a value past U+10FFFF is not
// printable: it would draw a stand-in as its code ("\U+10000", eight
// columns). Here a stand-in is printable and one column wide, so the line
// editor writes its four bytes (which MarksDrawnAsReplacement writes as
// U+FFFD) and counts one column for it; every other character is the C
// library's to answer. The program's own names are exported to the
// libraries it loads (-rdynamic), so the line editor, loaded later, finds
// these first.
namespace {

template <class Function>
Function* libraryFunction(const char* name) {
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int iswprint(wint_t c) noexcept {
    if (standsForBytes(static_cast<char32_t>(c))) return 1;
    static auto* const library = libraryFunction<int(wint_t)>("iswprint");
    return library ? library(c) : 0;
}

extern "C" int wcwidth(wchar_t c) noexcept {
    if (c >= 0 && standsForBytes(static_cast<char32_t>(c))) return 1;
    static auto* const library = libraryFunction<int(wchar_t)>("wcwidth");
    return library ? library(c) : -1;
}

int columnsOf(char32_t c) {
    if (standsForBytes(c)) return 1;
    const auto w = static_cast<wint_t>(c);
    if (c < 0x100 && std::iswcntrl(w)) return 2;
    if (std::iswprint(w)) {
        const int width = ::wcwidth(static_cast<wchar_t>(c));
        return width < 0 ? 0 : width;
    }
    return c > 0xFFFF ? 8 : 7;
}

bool utf8CharacterType() {
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset && std::strcmp(codeset, "UTF-8") == 0;
}

bool useUtf8CharacterType() {
    if (std::setlocale(LC_CTYPE, "C.UTF-8") && utf8CharacterType()) return true;
    if (std::setlocale(LC_CTYPE, "") && utf8CharacterType()) return true;
    std::setlocale(LC_CTYPE, "C");
    return false;
}

bool takesNoColumn(char32_t c) { return c != 0 && columnsOf(c) == 0; }

bool holdsNoColumnCharacter(std::string_view text) {
    Utf8Decoder decoder(Utf8Decoder::kEditedLine);
    for (const char b : text)
        for (const auto& piece : decoder.take(static_cast<unsigned char>(b)))
            if (piece.unreadable.empty() && takesNoColumn(piece.character)) return true;
    return false;
}

namespace {

// A cell of a line as drawn: the columns of its character, or a space
// the line editor fills a row's end with where a wide character does not
// fit there.
struct DrawnCell {
    int width = 1;
    bool fill = false;
};

// Where writing leaves the cursor: a row filled to its end keeps it there
// (column == columns) until the next character goes to the next row.
struct Pen {
    int columns;
    int row = 0, column = 0;
    std::string* out;
    std::vector<DrawnCell>* cells = nullptr;   // each cell written, where wanted
    bool filled = false;
    // Where the cursor stands: on the cell of the character written next
    // while `pointDue` (see notePoint).
    bool pointDue = false;
    int pointRow = 0, pointColumn = 0;
    std::size_t pointCell = 0;   // the index of its cell in `cells`

    // A character `width` columns wide (1 or 2) written as `bytes`.
    void put(std::string_view bytes, int width) {
        if (column + width > columns && width <= columns) {
            // A wide character that does not fit: spaces to the row's end.
            while (column < columns) {
                *out += ' ';
                ++column;
                filled = true;
                if (cells) cells->push_back({1, true});
            }
        }
        if (column >= columns) {
            ++row;
            column = 0;
        }
        if (pointDue) notePoint();
        *out += bytes;
        column += width;
        if (cells) cells->push_back({width, false});
    }

    // The cursor stands here (after a row filled to its end: at the next
    // row's start).
    void notePoint() {
        pointDue = false;
        pointRow = row + (column >= columns ? 1 : 0);
        pointColumn = column >= columns ? 0 : column;
        pointCell = cells ? cells->size() : 0;
    }
};

// drawnLine, with the cells written (the prompt's first) and the index of
// the one the cursor stands on (the cells' count at the end) where wanted.
DrawnLine drawLine(std::string_view line, std::size_t point, int promptColumns, int columns,
                   std::vector<DrawnCell>* cells, std::size_t* pointCell) {
    DrawnLine drawn;
    if (columns <= 0) columns = 1 << 20;
    std::string prompt;
    Pen pen{columns, 0, 0, &prompt, cells};
    for (int i = 0; i < promptColumns; ++i) pen.put(" ", 1);
    pen.out = &drawn.text;
    const auto place = [&](char32_t c) {
        std::string bytes;
        // (The cursor before a character of no width stands after the one it sits on.)
        if (pen.pointDue && takesNoColumn(c)) pen.notePoint();
        if (c == '\t') {
            do pen.put(" ", 1);
            while (pen.column % 8 != 0);
        } else if (c < 0x100 && std::iswcntrl(static_cast<wint_t>(c))) {
            pen.put("^", 1);
            platform::appendUTF8(bytes, c == 0x7F ? U'?' : (c | 0x40));
            pen.put(bytes, 1);
        } else if (!std::iswprint(static_cast<wint_t>(c))) {
            char code[16];
            std::snprintf(code, sizeof code, c > 0xFFFF ? "\\U+%05X" : "\\U+%04X", static_cast<unsigned>(c));
            for (const char* p = code; *p; ++p) pen.put(std::string_view(p, 1), 1);
        } else if (takesNoColumn(c)) {
            platform::appendUTF8(drawn.text, c);   // on the cell of the character before it
        } else {
            platform::appendUTF8(bytes, c);
            pen.put(bytes, columnsOf(c));
        }
    };
    Utf8Decoder decoder(Utf8Decoder::kEditedLine);
    point = std::min(point, line.size());
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (i == point && !decoder.pending()) pen.pointDue = true;
        for (const auto& piece : decoder.take(static_cast<unsigned char>(line[i]))) {
            if (piece.unreadable.empty()) place(piece.character);
            else
                for (std::size_t n = 0; n < piece.unreadable.size(); ++n) place(0xFFFD);
        }
    }
    for (const auto& piece : decoder.take('\0'))
        if (!piece.unreadable.empty())
            for (std::size_t n = 0; n < piece.unreadable.size(); ++n) place(0xFFFD);
    if (point >= line.size()) pen.notePoint();
    drawn.pointRow = pen.pointRow;
    drawn.pointColumn = pen.pointColumn;
    if (pointCell) *pointCell = pen.pointCell;
    drawn.endRow = pen.row;
    drawn.endColumn = pen.column;
    drawn.filled = pen.filled;
    return drawn;
}

}  // namespace

DrawnLine drawnLine(std::string_view line, std::size_t point, int promptColumns, int columns) {
    return drawLine(line, point, promptColumns, columns, nullptr, nullptr);
}

ResizedLine::ResizedLine(std::string_view line, std::size_t point, int promptColumns, int drawnColumns, int columns)
    : columns_(columns) {
    if (columns <= 0 || drawnColumns <= 0) return;
    std::vector<DrawnCell> cells;
    std::size_t cursor = 0;
    const DrawnLine drawn = drawLine(line, point, promptColumns, drawnColumns, &cells, &cursor);
    onWide_ = cursor < cells.size() && cells[cursor].width == 2;
    places_[kKept] = {drawn.pointRow, std::min(drawn.pointColumn, columns - 1)};
    // Re-wrapped, the cursor moving with the cell it stands on: the cells
    // laid out again at the new width, the filling spaces among them
    // (joined), or each run of rows between two that end in such spaces on
    // rows of its own (apart).
    std::string laid;
    for (const Way way : {kJoined, kApart}) {
        Pen pen{columns, 0, 0, &laid};
        bool filled = false;   // a row ended in filling spaces before the cell
        for (std::size_t i = 0; i <= cursor && i < cells.size(); ++i) {
            if (way == kApart && cells[i].fill) {
                filled = true;
                continue;
            }
            if (std::exchange(filled, false)) {
                ++pen.row;
                pen.column = 0;
            }
            pen.pointDue = i == cursor;
            pen.put(" ", cells[i].width);
        }
        if (cursor >= cells.size()) pen.notePoint();
        places_[way] = {pen.pointRow, pen.pointColumn};
    }
}

bool ResizedLine::rowsDiffer(RowsOnResize so) const {
    if (so == RowsOnResize::kKept) return false;
    const bool rewrappedDiffer = places_[kJoined].row != places_[kApart].row;
    return so == RowsOnResize::kRewrapped ? rewrappedDiffer : rewrappedDiffer || places_[kKept].row != places_[kJoined].row;
}

int ResizedLine::cursorRow(RowsOnResize so, std::optional<int> column, RowsOnResize* told) const {
    const auto kindOf = [](int way) { return way == kKept ? RowsOnResize::kKept : RowsOnResize::kRewrapped; };
    std::optional<int> fewest, agreed;
    bool agree = true;
    std::optional<RowsOnResize> kind;
    bool oneKind = true;
    // The ways that have the cursor at the column, else those that have it
    // on the cell before (on a wide character's second cell).
    for (const bool second : {false, true}) {
        for (int way = 0; way < kWays; ++way) {
            if (so != RowsOnResize::kNotKnown && kindOf(way) != so) continue;
            if (column && !at(places_[way], *column, second)) continue;
            const int row = places_[way].row;
            if (agreed && *agreed != row) agree = false;
            agreed = row;
            fewest = std::min(fewest.value_or(row), row);
            if (kind && *kind != kindOf(way)) oneKind = false;
            kind = kindOf(way);
        }
        if (agreed || !column) break;
    }
    if (told) *told = column && kind && oneKind ? *kind : RowsOnResize::kNotKnown;
    if (!agreed) return column ? cursorRow(so) : 0;
    return agree ? *agreed : *fewest;
}

bool ResizedLine::at(const Place& place, int column, bool second) const {
    if (!second) return column == place.column;
    return onWide_ && column == std::min(place.column + 1, columns_ - 1);
}

namespace {

// How far `bytes` make an answer to where the cursor is: ESC [ row ;
// column R, each number of one to four digits.
enum class Report { kNone, kBegun, kWhole };

Report reportIn(std::string_view bytes) {
    if (bytes.empty() || bytes[0] != '\x1b') return Report::kNone;
    if (bytes.size() >= 2 && bytes[1] != '[') return Report::kNone;
    bool column = false;   // past the ";"
    int digits = 0;
    for (std::size_t i = 2; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c >= '0' && c <= '9') {
            if (++digits > 4) return Report::kNone;
        } else if (digits == 0) {
            return Report::kNone;
        } else if (c == ';' && !column) {
            column = true;
            digits = 0;
        } else {
            return c == 'R' && column && i + 1 == bytes.size() ? Report::kWhole : Report::kNone;
        }
    }
    return Report::kBegun;
}

}  // namespace

std::string CursorReportReader::take(unsigned char byte) {
    held_ += static_cast<char>(byte);
    switch (reportIn(held_)) {
    case Report::kBegun: return {};
    case Report::kWhole:
        column_ = std::atoi(held_.c_str() + held_.find(';') + 1);
        held_.clear();
        return {};
    case Report::kNone: break;
    }
    // No answer: what was held goes as keys, and `byte` is looked at afresh.
    held_.pop_back();
    std::string keys = std::exchange(held_, {});
    if (byte == 0x1B) held_ = "\x1b";
    else keys += static_cast<char>(byte);
    return keys;
}

std::string CursorReportReader::release() { return std::exchange(held_, {}); }

HistorySearch::HistorySearch(std::vector<std::string> lines) : lines_(std::move(lines)), steps_(1) {}

int HistorySearch::find(const std::string& pattern, int from, const std::string* other) const {
    for (int i = std::min(from, static_cast<int>(lines_.size()) - 1); i >= 0; --i) {
        const std::string& line = lines_[static_cast<std::size_t>(i)];
        if (line.find(pattern) != std::string::npos && (!other || line != *other)) return i;
    }
    return -1;
}

void HistorySearch::seek(std::string pattern, int from, const std::string* other) {
    Step step{std::move(pattern), steps_.back().index, false};
    const int at = find(step.pattern, from, other);
    if (at >= 0) step.index = at;
    else step.failing = true;
    steps_.push_back(std::move(step));
}

void HistorySearch::type(char32_t c) {
    std::string longer = pattern();
    platform::appendUTF8(longer, c);
    const int index = steps_.back().index;
    seek(std::move(longer), index >= 0 ? index : static_cast<int>(lines_.size()) - 1);
}

void HistorySearch::next() {
    if (pattern().empty()) return;
    const Step& now = steps_.back();
    const int from = now.index >= 0 ? now.index - 1 : static_cast<int>(lines_.size()) - 1;
    if (now.failing) {
        steps_.push_back(now);   // nothing older holds it either
        return;
    }
    seek(now.pattern, from, shown());
}

bool HistorySearch::back() {
    if (steps_.size() <= 1) return false;
    steps_.pop_back();
    return true;
}

const std::string* HistorySearch::shown() const {
    const int index = steps_.back().index;
    return index >= 0 ? &lines_[static_cast<std::size_t>(index)] : nullptr;
}
