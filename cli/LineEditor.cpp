#include "cli/LineEditor.hpp"

#include <editline/readline.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <functional>
#include <cstring>
#include <cstdio>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/TypedText.hpp"
#include "platform/SharedLibrary.hpp"

namespace {

// libedit, loaded when the prompt is first shown (a script never shows it)
// rather than when the process starts.
struct EditLine {
    decltype(&readline) read = nullptr;
    decltype(&add_history) add = nullptr;
    decltype(&history_get) get = nullptr;
    int* length = nullptr;   // history_length
    int* base = nullptr;     // history_base
    int (**getc)(FILE*) = nullptr;              // rl_getc_function: where the keys come from
    decltype(&rl_forced_update_display) refresh = nullptr;   // the prompt and the line drawn again
    decltype(&rl_initialize) initialize = nullptr;
    decltype(&rl_resize_terminal) resize = nullptr;   // the terminal's size asked again
    decltype(&rl_add_defun) addCommand = nullptr;   // a key of ours, with a command of ours
    char** line = nullptr;   // rl_line_buffer: the line typed, in a command of ours
    int* point = nullptr;    // rl_point: the cursor's byte in it
    decltype(&rl_insert_text) insert = nullptr;    // text put in at the cursor, which goes after it
    decltype(&rl_replace_line) replace = nullptr;  // the line made another (the cursor kept, within it)
    FILE** out = nullptr;    // rl_outstream: where it draws
};

int nextKey(FILE*);
int drawLineAgain(int, int);
int searchHistory(int, int);
bool endsKey(std::u32string& sequence, char32_t key);
FILE* drawingStream();

// The key the key reader hands the line editor when the prompt and the line
// are to be drawn again (Ctrl-^, a key with no other use at this prompt):
// its command wipes what the line has drawn and draws it anew
// (drawLineAgain).
constexpr int kDrawAgainKey = 0x1E;

// The key of the history's search (Ctrl-R): the search is ours
// (searchHistory), which takes every character typed as text; the line
// editor's own would take a character whose code's low byte is a
// control's for that control.
constexpr int kSearchKey = 0x12;

using Loaded = platform::LoadedLibrary<EditLine>;

Loaded load() {
    Loaded loaded;
    platform::SharedLibrary shared("libedit.so.2", "the line editing library");
    EditLine& l = loaded.functions;
    const bool all = shared.isOpen() && shared.bind("readline", l.read) && shared.bind("add_history", l.add) &&
                     shared.bind("history_get", l.get) && shared.bind("history_length", l.length) &&
                     shared.bind("history_base", l.base) && shared.bind("rl_getc_function", l.getc) &&
                     shared.bind("rl_forced_update_display", l.refresh) &&
                     shared.bind("rl_initialize", l.initialize) && shared.bind("rl_add_defun", l.addCommand) &&
                     shared.bind("rl_line_buffer", l.line) && shared.bind("rl_point", l.point) &&
                     shared.bind("rl_resize_terminal", l.resize) && shared.bind("rl_insert_text", l.insert) &&
                     shared.bind("rl_replace_line", l.replace) && shared.bind("rl_outstream", l.out);
    if (!all) {
        loaded.problem = shared.problem();
        return loaded;
    }
    // The line editor draws and measures the characters typed by the
    // process's character type (main sets a UTF-8 one): without one it could
    // show none past ASCII, and the plain prompt reads the line instead.
    if (!utf8CharacterType()) {
        loaded.problem = "no UTF-8 character type";
        return loaded;
    }
    // A resize and a continue reach the key reader's wait however often they
    // come while a line is read: the line editor's own handlers take only
    // the first one of a read (they put back what they found, and send the
    // signal again), so what they find is a handler of ours that does
    // nothing but end the wait (which poll does for any handler). Restarting
    // what else it interrupts, on a thread that does not block them.
    for (int signal : {SIGWINCH, SIGCONT}) {
        struct sigaction now {};
        if (::sigaction(signal, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
        struct sigaction seen {};
        seen.sa_handler = [](int) {};
        sigemptyset(&seen.sa_mask);
        seen.sa_flags = SA_RESTART;
        ::sigaction(signal, &seen, nullptr);
    }
    // Before the line editor is set up, which takes the keys from there and
    // draws there.
    *l.getc = nextKey;
    if (FILE* drawn = drawingStream()) *l.out = drawn;
    l.initialize();
    l.addCommand("plinkora-draw-again", drawLineAgain, kDrawAgainKey);
    l.addCommand("plinkora-search-history", searchHistory, kSearchKey);
    return loaded;
}

}  // namespace

namespace {

// The end of the input at the prompt (Ctrl-D): the prompt line is wiped, so
// neither the prompt nor the "^D" the terminal may have echoed stays behind.
bool endOfInput() {
    if (::isatty(STDOUT_FILENO)) std::cout << "\r\x1b[K" << std::flush;
    return false;
}

// Where the reads of lines and the end of reading meet. A read starts only
// while reading goes on, and says so under the lock; ending it takes the
// same lock, so a read either has not started (and will not) or is known to
// be under way, and is then woken until it is out of the line editor.
// The main thread draws over the line being typed (drawOverEditedLine) while
// the read is held between two keys: it asks through the wake-up pipe, which
// the read waits on beside the terminal.
struct Reading {
    std::mutex lock;
    std::condition_variable left;   // a read left the line editor
    std::condition_variable drawing;   // a draw was asked for, began holding or ended
    bool ended = false;             // no read starts any more
    bool inEditor = false;          // a read is in the line editor, on `reader`
    bool keyed = false;             // ... and takes its keys through nextKey
    bool plain = false;             // ... or reads a plain line, the line editor not loaded
    bool drawAsked = false;         // the main thread waits to draw over the line
    bool held = false;              // the read waits between two keys for that draw to end
    bool refreshOwed = false;       // drawn over: the prompt and the line are to be drawn again
    int wake[2] = {-1, -1};         // the wake-up pipe (its reading end, its writing end)
    pthread_t reader{};
};

Reading& reading() {
    static auto* r = [] {
        auto* made = new Reading;   // never destroyed: the leave may run during the static destructors
        if (::pipe2(made->wake, O_CLOEXEC | O_NONBLOCK) != 0) made->wake[0] = made->wake[1] = -1;
        return made;
    }();
    return *r;
}

// Whether a read may start on this thread; if so it counts as in the line
// editor, and as taking its keys through nextKey when `keyed` (the line
// editor's read, not the plain one).
bool startRead(bool keyed) {
    Reading& r = reading();
    std::lock_guard<std::mutex> lock(r.lock);
    if (r.ended) return false;
    r.inEditor = true;
    r.keyed = keyed && r.wake[0] >= 0;
    r.plain = !keyed;
    r.refreshOwed = false;   // the read shows its prompt as it starts
    r.reader = ::pthread_self();
    return true;
}

bool readingEnded() {
    Reading& r = reading();
    std::lock_guard<std::mutex> lock(r.lock);
    return r.ended;
}

// What the key reader keeps of the line being read, on the read's thread
// alone.
struct Keys {
    Utf8Decoder decoder;
    std::deque<int> ahead;         // keys made and not yet handed over
    int drawnColumns = 0;          // the terminal's width when the line editor last drew
    bool woken = false;            // drawLineAgain is for a draw over the line
    int checksQueued = 0;          // drawLineAgain is for the check after a key (that many queued)
    bool heldNoColumn = false;     // the line held a character of no width at the last check
    std::u32string sequence;       // the keys handed over of a key not ended yet (Esc [ 3 ...)
    bool searching = false;        // the history's search takes the keys itself
};

Keys& keys() {
    static thread_local Keys k;
    return k;
}

// A character of no width (a combining mark, a joiner, a variation
// selector) has been typed in this process, so lines holding one may come
// back from the history or the kill buffer: from then on each key is
// followed by a check (drawLineAgain), which draws the line anew while it
// holds such a character or held one at the check before. The line
// editor's own drawing gives such a character no cell: a redraw it makes
// of the rest of a row leaves it out, and one that deletes it leaves it on
// the character it sat on.
std::atomic<bool> gNoColumnTyped{false};

// Where the line editor draws: standard output, through a stream that
// writes each character standing for bytes that make no character as
// U+FFFD (MarksDrawnAsReplacement), on to standard output as the line
// editor flushes it (it flushes before it waits for a key). The line
// editor asks the stream for its descriptor, to know it draws on a
// terminal: it is standard output's. Null (the line editor then draws on
// standard output itself, such characters as they are) when no such stream
// can be had.
FILE* drawingStream() {
    static FILE* const stream = []() -> FILE* {
        cookie_io_functions_t io{};
        io.write = [](void*, const char* bytes, std::size_t size) -> ssize_t {
            static MarksDrawnAsReplacement marks;   // (the line's reader alone draws)
            const std::string drawn = marks.take(std::string_view(bytes, size));
            std::fwrite(drawn.data(), 1, drawn.size(), stdout);
            std::fflush(stdout);
            return static_cast<ssize_t>(size);
        };
        FILE* made = ::fopencookie(nullptr, "w", io);
        if (!made) return nullptr;
        // glibc's stream keeps the descriptor fileno() names; one of
        // functions has none of its own.
        made->_fileno = STDOUT_FILENO;
        if (::fileno(made) == STDOUT_FILENO) return made;
        std::fclose(made);
        return nullptr;
    }();
    return stream;
}

// Text of ours over the line (the line drawn again, the history's search)
// written where the line editor draws, so a character standing for bytes
// that make no character shows as it does in the line editor's own
// drawing.
void drawText(const std::string& text) {
    FILE* to = drawingStream();
    if (!to) to = stdout;
    std::fputs(text.c_str(), to);
    std::fflush(to);
}

// A line starts: nothing typed yet.
void startKeys() {
    Keys& k = keys();
    k.decoder.reset();
    k.ahead.clear();
    k.woken = false;
    k.checksQueued = 0;
    k.heldNoColumn = false;
    k.sequence.clear();
    k.searching = false;
}

// What stands at the prompt, to be wiped and drawn again: the line
// editor's prompt and line, or the history's search.
struct Shown {
    std::function<int(int columns)> cursorRow;   // the cursor's row, counted from the first, at a width
    std::function<void()> draw;                  // drawn again, from the first row's start
};

// The rows of what is shown are wiped: the cursor goes back to the first
// row (`row` rows up from the cursor's) and everything from there to the
// screen's end is cleared.
void wipeRows(int row) {
    std::fputs("\r", stdout);
    if (row > 0) std::fprintf(stdout, "\x1b[%dA", row);
    std::fputs("\x1b[J", stdout);
    std::fflush(stdout);
}

// The line typed and the cursor's byte in it, in a command of ours (where
// the line editor has them current).
std::string_view typedLine(const EditLine& edit, std::size_t* point) {
    const char* line = *edit.line;
    const std::size_t length = line ? std::strlen(line) : 0;
    const std::size_t at = *edit.point > 0 ? static_cast<std::size_t>(*edit.point) : 0;
    *point = std::min(at, length);
    return line ? std::string_view(line, length) : std::string_view();
}

constexpr int kPromptColumns = 2;   // "> "

// The line editor's prompt and line (`line`, the cursor at its byte
// `point`) drawn again from the prompt's first row, and the characters of
// no width it leaves out written over it (drawnLine), the cursor put back
// where the line editor has it.
void drawTypedLine(const EditLine& edit, std::string_view line, std::size_t point) {
    edit.refresh();
    if (!holdsNoColumnCharacter(line)) return;
    const int columns = terminalColumns();
    const DrawnLine drawn = drawnLine(line, point, kPromptColumns, columns);
    std::string out = "\r";
    if (drawn.pointRow > 0) out += "\x1b[" + std::to_string(drawn.pointRow) + "A";
    out += "> " + drawn.text;
    // What a terminal that joins an emoji's parts into fewer cells than
    // their widths leaves of the line editor's drawing after it goes (not
    // on a row filled to its end, where it would take the last cell).
    if (drawn.endColumn < columns || columns <= 0) out += "\x1b[J";
    out += "\r";
    // (On a row filled to its end the carriage return keeps to that row.)
    const int rowsUp = drawn.endRow - drawn.pointRow;
    if (rowsUp > 0) out += "\x1b[" + std::to_string(rowsUp) + "A";
    if (rowsUp < 0) out += "\x1b[" + std::to_string(-rowsUp) + "B";
    if (drawn.pointColumn > 0) out += "\x1b[" + std::to_string(drawn.pointColumn) + "C";
    drawText(out);
}

Shown typedLineShown(const EditLine& edit) {
    return {[&edit](int columns) {
                std::size_t point = 0;
                const std::string_view line = typedLine(edit, &point);
                return cursorRow(line.substr(0, point), kPromptColumns, columns);
            },
            [&edit] {
                std::size_t point = 0;
                const std::string_view line = typedLine(edit, &point);
                drawTypedLine(edit, line, point);
            }};
}

// What is shown is wiped and drawn again; for a draw over the line
// (drawOverEditedLine, writeAboveEditedLine) held between the two while the
// main thread draws, so that it comes under what that drew; after a resize
// (or a continue, or Ctrl-^ typed) at the width now. What was drawn is
// wiped as far up as its first row stands whether the terminal re-wrapped
// its rows to a width it has had since (a resize) or kept them as they
// were: the fewer rows of the two, so that nothing above it is wiped.
void drawAgain(const EditLine& edit, const Shown& shown) {
    Keys& k = keys();
    const int columns = terminalColumns();
    const int drawnAt = k.drawnColumns > 0 ? k.drawnColumns : columns;
    const auto rowsUp = [&] { return std::min(shown.cursorRow(drawnAt), shown.cursorRow(columns)); };
    bool refresh = true;
    if (std::exchange(k.woken, false)) {
        Reading& r = reading();
        std::unique_lock<std::mutex> lock(r.lock);
        if (r.drawAsked && !r.ended) {
            wipeRows(rowsUp());
            r.held = true;
            r.drawing.notify_all();
            r.drawing.wait(lock, [&] { return !r.drawAsked || r.ended; });
            r.held = false;
        }
        // (A draw that did not wait for the hold has its prompt drawn anew
        // under it, without a wipe: the cursor is under what it wrote.)
        refresh = std::exchange(r.refreshOwed, false) && !r.ended;
    } else {
        edit.resize();
        wipeRows(rowsUp());
    }
    k.drawnColumns = columns;
    if (refresh) shown.draw();
}

// The command of kDrawAgainKey, in the line editor: the prompt and the line
// typed so far are wiped and drawn again (drawAgain); as the check after a
// key (gNoColumnTyped), wiped from where the line editor left the cursor,
// when the line holds a character of no width or held one. Typed by a
// person (Ctrl-^), the line is drawn again where it is.
int drawLineAgain(int, int) {
    const EditLine* edit = Loaded::once<load>().usable();
    if (!edit) return 0;
    Keys& k = keys();
    if (!k.woken && k.checksQueued > 0) {
        --k.checksQueued;
        std::size_t point = 0;
        const bool held = holdsNoColumnCharacter(typedLine(*edit, &point));
        if (held || std::exchange(k.heldNoColumn, held)) {
            k.heldNoColumn = held;
            const Shown shown = typedLineShown(*edit);
            wipeRows(shown.cursorRow(terminalColumns()));
            shown.draw();
        }
        return 0;
    }
    drawAgain(*edit, typedLineShown(*edit));
    return 0;
}

// What the history's search shows: `search "pattern": line`, the line
// found (while no line holds the pattern, the last one found, and "(not
// found)"), each character as the line editor draws it.
std::string searchText(const HistorySearch& search) {
    std::string text = "search \"" + drawnLine(search.pattern(), 0, 0, 0).text + "\"";
    if (!search.found()) text += " (not found)";
    text += ": ";
    if (const std::string* line = search.shown()) text += drawnLine(*line, 0, 0, 0).text;
    return text;
}

// Whether more keys have come already (a key's sequence after an Esc),
// waiting a moment for them.
bool moreKeysAhead() {
    if (!keys().ahead.empty()) return true;
    pollfd wait{STDIN_FILENO, POLLIN, 0};
    return ::poll(&wait, 1, 30) > 0 && (wait.revents & POLLIN);
}

// The command of kSearchKey, in the line editor: the history's search,
// drawn in the prompt's place, takes the keys itself. Every character
// typed is text for the pattern; Ctrl-R finds an older line holding it,
// backspace takes back the last step, Ctrl-G leaves the line as it was,
// Esc keeps the line found, and any other key keeps it and then acts on
// it (Enter runs it).
int searchHistory(int, int) {
    const EditLine* edit = Loaded::once<load>().usable();
    if (!edit) return 0;
    Keys& k = keys();
    std::vector<std::string> lines;
    for (int i = 0; i < *edit->length; ++i) {
        const HIST_ENTRY* entry = edit->get(*edit->base + i);
        if (entry && entry->line) lines.emplace_back(entry->line);
    }
    HistorySearch search(std::move(lines));
    std::string text = searchText(search);
    const Shown shown{[&text](int columns) { return cursorRow(text, 0, columns); },
                      [&text] { drawText(text); }};
    wipeRows(typedLineShown(*edit).cursorRow(terminalColumns()));
    shown.draw();
    k.searching = true;
    bool keep = true;     // the line found becomes the line
    int ending = -2;      // the key that ended the search, to act next (-2: none)
    for (;;) {
        const int key = nextKey(nullptr);
        if (key == kDrawAgainKey) {
            drawAgain(*edit, shown);
            continue;
        }
        const auto c = static_cast<char32_t>(key);
        if (key < 0) {
            keep = false;
            ending = key;
            break;
        }
        if (key == kSearchKey) {
            search.next();
        } else if (key == 0x7F || key == 0x08) {
            search.back();
        } else if (key == 0x07) {   // Ctrl-G
            keep = false;
            break;
        } else if (key == 0x1B) {
            if (moreKeysAhead()) ending = key;
            break;
        } else if (c >= 0x20 && c != 0x7F && !(c >= 0x80 && c < 0xA0)) {
            search.type(c);
        } else {
            ending = key;
            break;
        }
        wipeRows(shown.cursorRow(terminalColumns()));
        text = searchText(search);
        shown.draw();
    }
    k.searching = false;
    wipeRows(shown.cursorRow(terminalColumns()));
    const std::string* found = keep ? search.shown() : nullptr;
    if (ending < 0 && ending != -2) {
        // The end of the input, or of reading: nothing is drawn again.
    } else if (found && !found->empty()) {
        // The cursor after the text put in, then kept within the line made
        // the one found: at its end.
        edit->insert(found->c_str());
        edit->replace(found->c_str(), 0);
        drawTypedLine(*edit, *found, found->size());
        k.heldNoColumn = holdsNoColumnCharacter(*found);
    } else {
        std::size_t point = 0;
        const std::string_view line = typedLine(*edit, &point);
        drawTypedLine(*edit, line, point);
    }
    if (ending != -2) {
        if (ending >= 0 && endsKey(k.sequence, static_cast<char32_t>(ending)) && gNoColumnTyped) {
            k.ahead.push_front(kDrawAgainKey);
            ++k.checksQueued;
        }
        k.ahead.push_front(ending);
    }
    return 0;
}

// Whether `key`, after the keys of `sequence`, ends a key: not when they
// begin one that takes more (Esc, then a CSI's "[" and its parameters, or
// "O"; Ctrl-V and Ctrl-X, which take the key after them). `sequence` keeps
// what has begun, and is emptied when the key ends.
bool endsKey(std::u32string& sequence, char32_t key) {
    constexpr char32_t kEsc = 0x1B, kQuote = 0x16, kPrefix = 0x18;
    const std::u32string escape(1, kEsc);
    bool more = false;
    if (sequence.empty()) more = key == kEsc || key == kQuote || key == kPrefix;
    else if (sequence == escape) more = key == '[' || key == 'O' || key == kEsc;
    else if (sequence == escape + escape) more = key == '[' || key == 'O';
    else if (sequence.back() != 'O' && sequence.find(U'[') != std::u32string::npos) more = key >= 0x20 && key <= 0x3F;
    if (more) {
        sequence += key;
        return false;
    }
    sequence.clear();
    return true;
}

// A key made of what the terminal sent, handed over next; after it, once
// characters of no width have been typed (gNoColumnTyped), the check that
// draws the line anew where the line editor would leave it wrong
// (drawLineAgain). Not after the keys whose command counts on the one
// before it: Esc p and Esc n (a search that goes on from its last match),
// Esc and a digit (a count for the next key), Tab (a second one lists what
// completes the word).
void handOver(char32_t key) {
    Keys& k = keys();
    k.ahead.push_back(static_cast<int>(key));
    if (takesNoColumn(key)) gNoColumnTyped = true;
    if (k.searching) return;
    const bool escaped = k.sequence.size() == 1 && k.sequence[0] == 0x1B;
    if (!endsKey(k.sequence, key)) return;
    if (escaped && (key == 'p' || key == 'n' || key == 'P' || key == 'N' || (key >= '0' && key <= '9'))) return;
    if (key == static_cast<char32_t>(kSearchKey) || key == '\t' || !gNoColumnTyped) return;
    k.ahead.push_back(kDrawAgainKey);
    ++k.checksQueued;
}

// The line editor's next key, read from the terminal byte by byte as UTF-8
// whatever the locale, while the wake-up pipe is watched too: a draw over
// the line is waited out between two keys (drawLineAgain), and the end of
// reading ends the input. Bytes that make no character come as the
// character that stands for them (lineCharacters), which the line keeps
// however it is edited and the history keeps with it (the line that holds
// one is not run: editedLineRefusal). A signal that
// interrupts the wait (a resize, a stop and continue, which the line
// editor's own handlers have seen) has the prompt and the line wiped and
// drawn again, and the wait goes on.
int nextKey(FILE*) {
    Reading& r = reading();
    Keys& k = keys();
    for (;;) {
        if (!k.ahead.empty()) {
            const int key = k.ahead.front();
            k.ahead.pop_front();
            return key;
        }
        // What the line editor drew up to now, it drew at this width.
        if (!k.decoder.pending()) k.drawnColumns = terminalColumns();
        pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {r.wake[0], POLLIN, 0}};
        const int ready = ::poll(waits, r.wake[0] >= 0 ? 2 : 1, -1);
        if (readingEnded()) return -1;
        if (ready < 0) {
            if (errno != EINTR) return -1;
            return kDrawAgainKey;
        }
        if (ready > 0 && (waits[1].revents & POLLIN)) {
            char drained[64];
            while (::read(r.wake[0], drained, sizeof drained) > 0) {
            }
            std::lock_guard<std::mutex> lock(r.lock);
            if (!r.drawAsked && !r.refreshOwed) continue;
            k.woken = true;
            return kDrawAgainKey;
        }
        if (ready == 0 || !waits[0].revents) continue;
        unsigned char byte = 0;
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return -1;
        for (const auto& piece : k.decoder.take(byte))
            for (const char32_t c : lineCharacters(piece)) handOver(c);
    }
}

// The read is out of the line editor; whether reading has ended meanwhile.
bool endRead() {
    Reading& r = reading();
    std::lock_guard<std::mutex> lock(r.lock);
    r.inEditor = r.keyed = r.plain = false;
    r.left.notify_all();
    r.drawing.notify_all();
    return r.ended;
}

// The signal that wakes the read: its handler does nothing, and without
// SA_RESTART the line editor's read of the terminal fails with EINTR, which
// the line editor takes as the end of its input.
void wakeRead(int) {}

int wakeSignal() { return SIGRTMIN; }

}  // namespace

bool readEditedLine(std::string& line) {
    const EditLine* edit = Loaded::once<load>().usable();
    if (!startRead(edit != nullptr)) return false;
    if (!edit) {
        // Without the library: a plain prompt, no editing and no history.
        std::cout << "> " << std::flush;
        const bool got = static_cast<bool>(std::getline(std::cin, line));
        if (endRead()) return false;
        // Bytes that make no character as the line editor would keep them.
        if (got) line = editedLineOf(line);
        return got ? true : endOfInput();
    }
    startKeys();
    std::unique_ptr<char, decltype(&std::free)> read(edit->read("> "), &std::free);
    if (endRead()) {
        // Reading ended while the line editor read: whoever ends last puts
        // the modes back, in case the line editor set its own after the leave
        // had put them back (the leave waits for this only so long).
        restoreTerminalModes();
        return false;
    }
    if (!read) return endOfInput();
    line = read.get();
    // A line like the one before is not kept twice; empty lines are not
    // kept. A line refused is kept, to be mended.
    if (!line.empty() && line.find_first_not_of(" \t") != std::string::npos) {
        HIST_ENTRY* last = *edit->length > 0 ? edit->get(*edit->base + *edit->length - 1) : nullptr;
        if (!last || !last->line || std::strcmp(last->line, read.get()) != 0) edit->add(read.get());
    }
    return true;
}

std::string editedLineRefusal(const std::string& line) {
    // Only the line editor keeps a history to bring the line back from.
    const bool history = Loaded::once<load>().usable() != nullptr;
    return unreadableRefusal(unreadableInEditedLine(line), history);
}

namespace {

// This thread runs a draw over the line (one that writes a console line
// meanwhile writes it as it is: the reading lock is held).
thread_local bool tDrawing = false;

// drawOverEditedLine, and writeAboveEditedLine when `above`: the prompt's
// line is wiped first, so what is written starts there.
void overEditedLine(const std::function<void()>& draw, bool above) {
    if (tDrawing) {
        draw();
        return;
    }
    Reading& r = reading();
    std::unique_lock<std::mutex> lock(r.lock, std::defer_lock);
    if (above) {
        // A console line may come from a thread that holds what the draw
        // under way waits for (the database, for a row): it waits for the
        // reading lock a second at the most, then goes as it is.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (!lock.try_lock()) {
            if (std::chrono::steady_clock::now() >= until) {
                draw();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    } else {
        lock.lock();
    }
    // (The read itself, writing, is between no two keys: what it writes goes as it is.)
    const bool reader = r.inEditor && ::pthread_equal(r.reader, ::pthread_self());
    const bool keyed = r.inEditor && r.keyed && !r.ended && !reader;
    const bool plain = r.inEditor && r.plain && !r.ended && !reader;
    if (keyed) {
        r.drawAsked = true;
        const char wake = 1;
        if (::write(r.wake[1], &wake, 1) < 0) {
            // (the pipe full: the read has a wake-up waiting already)
        }
        // The read comes between two keys at once, unless the line editor
        // is held writing to a terminal that takes nothing: then what is
        // drawn waits on that terminal too, and the prompt comes after it.
        r.drawing.wait_for(lock, std::chrono::seconds(1), [&] { return r.held || !r.inEditor || r.ended; });
    }
    // Under the lock: no read starts or ends while the screen is written.
    // The line editor's read, held, has wiped the prompt and the line's
    // rows itself (it knows where its cursor is); one that did not come to
    // be held, and the plain prompt, have the cursor's row wiped.
    if (above && ((keyed && !r.held) || plain)) std::cout << "\r\x1b[K" << std::flush;
    tDrawing = true;
    draw();
    tDrawing = false;
    r.drawAsked = false;
    if (keyed && r.inEditor) r.refreshOwed = true;
    r.drawing.notify_all();
    // The plain prompt again (what was typed after it is the terminal's to show).
    if (plain) std::cout << "> " << std::flush;
}

}  // namespace

void drawOverEditedLine(const std::function<void()>& draw) { overEditedLine(draw, false); }

void writeAboveEditedLine(const std::function<void()>& write) { overEditedLine(write, true); }

void endLineEditing() {
    Reading& r = reading();
    std::unique_lock<std::mutex> lock(r.lock);
    r.ended = true;
    if (!r.inEditor) return;
    if (r.wake[1] >= 0) {
        const char wake = 1;
        if (::write(r.wake[1], &wake, 1) < 0) {
            // (the pipe full: the read has a wake-up waiting already)
        }
    }
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction wake {};
        wake.sa_handler = wakeRead;
        sigemptyset(&wake.sa_mask);
        wake.sa_flags = 0;
        ::sigaction(wakeSignal(), &wake, nullptr);
    });
    // The read may be anywhere in the line editor, not yet in its wait for
    // a key (a wake then finds nothing to end): woken again until it is out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (r.inEditor && std::chrono::steady_clock::now() < deadline) {
        // The reader cannot end while it is in the line editor: it says so under this lock first.
        ::pthread_kill(r.reader, wakeSignal());
        r.left.wait_for(lock, std::chrono::milliseconds(5));
    }
}

namespace {

winsize terminalSize() {
    winsize size{};
    if (!::isatty(STDOUT_FILENO) || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return winsize{};
    return size;
}

}  // namespace

int terminalColumns() { return terminalSize().ws_col; }

int terminalRows() { return terminalSize().ws_row; }

namespace {

// Written once before any other thread runs; read until the process ends.
bool gModesKept = false;
termios gKeptModes{};

}  // namespace

void keepTerminalModes() { gModesKept = ::tcgetattr(STDIN_FILENO, &gKeptModes) == 0; }

void restoreTerminalModes() {
    if (gModesKept && ::tcgetpgrp(STDIN_FILENO) == ::getpgrp()) ::tcsetattr(STDIN_FILENO, TCSANOW, &gKeptModes);
}
