#pragma once
// What a person types at the terminal, as the line editor takes it: the
// terminal's bytes read as UTF-8 (whatever the locale names: the
// application's texts are UTF-8), and where the typed line puts the cursor
// on the terminal's rows.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The bytes of the terminal, one at a time, made into characters (UTF-8 as
// Unicode defines it well-formed: no overlong forms, no surrogates, nothing
// past U+10FFFF). Bytes that make no character are handed back as they
// came, each run of them as far as it could be read (a lead byte and the
// continuation bytes that fit it; or one byte alone). One that reads an
// edited line (`kEditedLine`) takes the four bytes of a stand-in for such
// a run (see lineCharacters) as the stand-in, as the line editor writes it.
class Utf8Decoder {
public:
    struct Piece {
        char32_t character = 0;   // when `unreadable` is empty
        std::string unreadable;   // bytes that make no character
    };

    enum Reads { kTerminalBytes, kEditedLine };
    explicit Utf8Decoder(Reads reads = kTerminalBytes) : standIns_(reads == kEditedLine) {}

    // What `byte` completes, in order: at most the bytes before it that now
    // make no character, then its character (or `byte` itself unreadable);
    // nothing while a character has bytes to come.
    std::vector<Piece> take(unsigned char byte);

    // Whether a character has bytes to come.
    bool pending() const { return !pending_.empty(); }
    // Forgets a character begun.
    void reset() { pending_.clear(); }

private:
    std::string pending_;   // the bytes of a character begun
    bool standIns_;
};

// The bytes written out for a person: "ff", "c3 28" (two hex digits each, a
// space between).
std::string hexBytes(std::string_view bytes);

// Bytes that make no character, as the line editor keeps them in its line:
// each run of them (as Utf8Decoder hands it back) is one stand-in, a value
// past U+10FFFF that no text can hold (0x110000 to 0x1155BF, one for every
// run: its bytes can be read back from it), so the line knows which of its
// characters stand for such bytes and which bytes they were wherever it
// goes (edited, kept in the history, found by its search), and every
// character typed, whatever it is, is kept as itself. The line editor hands
// a stand-in over, and keeps it in its history, in the four bytes UTF-8's
// pattern gives it (f4 90 80 80 to f4 95 96 bf, bytes no UTF-8 text holds);
// it is drawn as U+FFFD, one column (the C library's iswprint and wcwidth,
// by which the line editor draws, are answered for stand-ins here).
bool standsForBytes(char32_t c);

// What the line editor takes into its line for a piece the decoder handed
// over: its character, or the stand-ins for its bytes (one, as the decoder
// hands them back).
std::u32string lineCharacters(const Utf8Decoder::Piece& piece);

// `bytes` as the line editor's line would hold them typed (UTF-8, every
// run of bytes that make no character, even one cut short at the end, as
// its stand-in): for a line read without the line editor.
std::string editedLineOf(std::string_view bytes);

// The bytes the stand-in `c` of an edited line stands for; "" when `c` is
// no stand-in.
std::string unreadableBytesOf(char32_t c);

// What an edited line (as the line editor hands it over) holds that is not
// to be run: the bytes that make no character (those its stand-ins stand
// for, and any left as they came where no line editor read them), written
// out run by run ("ff, c3 28"); "" when there are none.
std::string unreadableInEditedLine(std::string_view line);

// Why a line is not run, as an answer's line ("! Not run: ..."), "" when it
// is to be run: it holds `bytes` (written out) that make no character,
// shown as U+FFFD (`atPrompt`: the up arrow brings the line back to mend it).
std::string unreadableRefusal(const std::string& bytes, bool atPrompt);

// Why a line of a script (a file's, a pipe's) is not run, "" to run it: it
// holds bytes that make no character, named run by run.
std::string scriptLineRefusal(std::string_view line);

// What the line editor writes to the terminal, as the terminal is to get
// it: every stand-in for bytes written as U+FFFD, the rest as it is. Writes
// may cut a character anywhere: its start waits for the rest in the next.
class MarksDrawnAsReplacement {
public:
    std::string take(std::string_view bytes);

private:
    std::string pending_;   // a character begun at the end of the last write
};

// The columns the line editor gives `c` on the terminal (the process's
// character type; a UTF-8 one is set by useUtf8CharacterType): 2 for a wide
// one (CJK, most emoji), 0 for a combining mark, 2 for an ASCII control
// (drawn as ^X), 7 or 8 for one that is not printable (drawn as \U+XXXX),
// 1 for a stand-in for bytes (drawn as U+FFFD). A tab is taken apart (tabStop).
int columnsOf(char32_t c);

// Makes the process's character type (LC_CTYPE alone: numbers, messages and
// the rest stay C's) a UTF-8 one: "C.UTF-8", else the environment's when it
// names a UTF-8 one installed here. Whether the character type is UTF-8
// now; if none could be had it stays C's. To be called before any other
// thread runs.
bool useUtf8CharacterType();

// Whether the process's character type is a UTF-8 one.
bool utf8CharacterType();

// A line typed as the line editor draws it after a prompt `promptColumns`
// wide on a terminal `columns` wide, to be written over what it drew: each
// character as drawn (an ASCII control as ^X, one not printable as
// \U+XXXX, a tab as spaces to the next multiple of 8), spaces to a row's
// end where a wide character does not fit there, and a character of no
// width (a combining mark, a joiner, a variation selector) written after
// the one it sits on, which the line editor's own drawing leaves out.
struct DrawnLine {
    std::string text;     // what is written after the prompt
    int pointRow = 0;     // where the cursor stands, counted from the prompt's first row: on the
    int pointColumn = 0;  // character at the point (a wide one that does not fit at a row's end on
                          // the next row's start; after a row filled to its end, the next row's start)
    int endRow = 0;       // where writing `text` leaves the cursor: on a row filled to
    int endColumn = 0;    // its end, that row with `columns` (the next character wraps)
    bool filled = false;  // a row's end is filled with spaces (a wide character did not fit there)
};
DrawnLine drawnLine(std::string_view line, std::size_t point, int promptColumns, int columns);

// How a terminal lays out the rows it shows when its width changes: as
// they were (the rows cut or padded at the new width, the cursor's column
// kept within it), or re-wrapped to the new width (each line broken again
// at it, and the rows a line ran over into joined); not known until the
// terminal's answer tells.
enum class RowsOnResize { kNotKnown, kKept, kRewrapped };

// The prompt and a line (`line`, the cursor at its byte `point`) as the
// line editor drew them at `drawnColumns`, on a terminal now `columns`
// wide: the cursor's row, counted from the prompt's first, by each way the
// terminal may have laid out its rows, and what the column the terminal
// answers for its cursor tells of them. A terminal that re-wraps joins a
// row to the next where the line ran over into it; where a wide character
// did not fit at a row's end the line editor either filled the row with
// spaces and ran over (as it is typed) or went to the next row (as it
// draws a line anew): so the rows there are joined, or not. The line
// editor may leave the cursor on the second cell of a wide character it
// stands on.
class ResizedLine {
public:
    ResizedLine(std::string_view line, std::size_t point, int promptColumns, int drawnColumns, int columns);

    // Whether the ways the terminal may lay out its rows `so` put the cursor on rows of their own.
    bool rowsDiffer(RowsOnResize so) const;
    // The cursor's row by the ways of `so` that have it at `column`
    // (counted from 0; none: every way of `so`): theirs where they agree,
    // else the fewest (so that nothing above the prompt is counted). `told`
    // (when given) becomes the terminal's way where the column fits only
    // ways of one kind, kNotKnown otherwise.
    int cursorRow(RowsOnResize so, std::optional<int> column = std::nullopt, RowsOnResize* told = nullptr) const;

private:
    struct Place {
        int row = 0, column = 0;
    };
    // A terminal that keeps its rows; one that re-wraps, the rows joined
    // where a wide character did not fit; and one where they were not.
    enum Way { kKept, kJoined, kApart, kWays };
    // Whether the cursor at `column` stands `place`, or (`second`) on the second cell of a wide character there.
    bool at(const Place& place, int column, bool second) const;

    Place places_[kWays];
    bool onWide_ = false;   // the cell the cursor stands on is a wide character's first
    int columns_;
};

// The terminal's answer to the question of where its cursor is (ESC [ 6 n,
// answered ESC [ row ; column R), picked out of the bytes typed around it:
// bytes that may begin an answer are held until the answer ends or they
// are shown to be keys.
class CursorReportReader {
public:
    // What `byte` lets go as keys, in order: the bytes held before it when
    // it shows them to be no answer, and `byte` itself unless it is held.
    std::string take(unsigned char byte);
    // The bytes held, given up on as an answer: keys.
    std::string release();
    bool holding() const { return !held_.empty(); }
    // The column (counted from 1) of the answer that came last, once.
    std::optional<int> answer() { return std::exchange(column_, std::nullopt); }

private:
    std::string held_;
    std::optional<int> column_;
};

// Whether `c` takes no column (a combining mark, a joiner, a variation
// selector), which the line editor draws on no cell of its own.
bool takesNoColumn(char32_t c);
// Whether the UTF-8 `text` holds such a character.
bool holdsNoColumnCharacter(std::string_view text);

// The incremental search through the lines typed before (Ctrl-R at the
// prompt): each character typed makes the pattern longer, and the line
// shown is the newest, from the one shown back, that holds the pattern;
// the next match is an older line holding it (not the same as the one
// shown: a line run again is in the history again); the search's last
// step is taken back. The pattern is text, whatever its characters.
class HistorySearch {
public:
    // `lines` oldest first.
    explicit HistorySearch(std::vector<std::string> lines);

    void type(char32_t c);
    void next();
    // Takes back the last type or next; false when there is none.
    bool back();

    const std::string& pattern() const { return steps_.back().pattern; }
    // The line holding the pattern, or the last one that did when the
    // pattern now holds more; nullptr when none did yet.
    const std::string* shown() const;
    // Whether the shown line holds the whole pattern.
    bool found() const { return !steps_.back().failing; }

private:
    struct Step {
        std::string pattern;
        int index = -1;   // into lines_, -1 for none
        bool failing = false;
    };
    // The newest line at `from` or before it that holds `pattern` (and is
    // not the same as `other`), -1 for none.
    int find(const std::string& pattern, int from, const std::string* other = nullptr) const;
    void seek(std::string pattern, int from, const std::string* other = nullptr);

    std::vector<std::string> lines_;
    std::vector<Step> steps_;
};
