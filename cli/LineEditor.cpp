#include "cli/LineEditor.hpp"

#include <histedit.h>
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
#include <climits>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cli/TypedText.hpp"
#include "platform/SharedLibrary.hpp"

namespace {

// libedit, loaded when the prompt is first shown (a script never shows it)
// rather than when the process starts, with the line editor and the
// history it made then. Its own interface, not its readline one: that one
// keeps the line in rl_line_buffer, a pointer into a conversion buffer that
// the library moves whenever a longer line is converted, and writes through
// the old one as it hands a command of ours the line.
struct LineLibrary {
    decltype(&el_init_fd) init = nullptr;
    decltype(&el_gets) gets = nullptr;
    decltype(&el_set) set = nullptr;
    decltype(&el_line) line = nullptr;            // the line typed, asked afresh (see typedLine)
    decltype(&el_insertstr) insert = nullptr;     // text put in at the cursor, which goes after it
    decltype(&el_replacestr) replace = nullptr;   // the line made another (the cursor kept, within it)
    decltype(&el_resize) resize = nullptr;        // the terminal's size asked again
    decltype(&el_source) source = nullptr;        // the person's editrc
    decltype(&history_init) historyInit = nullptr;
    decltype(&::history) historyOf = nullptr;   // history(): an operation on `lines`
    EditLine* editor = nullptr;
    History* lines = nullptr;   // the lines typed before, newest first
};

// The terminal library's look-up of a capability of the terminal TERM
// names (termcap's tgetstr), which the line editor has read as it was
// made: from the library the line editor uses.
using TerminalString = char* (*)(const char* name, char** area);

int nextKey();
int keyRead(EditLine*, wchar_t* key);
unsigned char drawLineAgain(EditLine*, int);
unsigned char searchHistory(EditLine*, int);
bool endsKey(std::u32string& sequence, char32_t key);
void handOver(char32_t key);
FILE* drawingStream();
struct Reading;
Reading& reading();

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

using Loaded = platform::LoadedLibrary<LineLibrary>;

char* promptText(EditLine*) {
    static char prompt[] = "> ";
    return prompt;
}

// Ctrl-Z as a key (the terminal's own suspend key is a signal): the
// process group stopped, as that key does; the key reader stops this
// process between two keys (takeSignals).
unsigned char suspendKey(EditLine*, int) {
    ::kill(0, SIGTSTP);
    return CC_NORM;
}

// Tab: nothing is completed (no command takes a file's name, nor anything
// else a word could be completed from): the line stays as it is, and the
// terminal beeps as at a key with no command. Under the name the readline
// interface gives its completion, which a person's editrc may bind (the
// line editor reads none of an editrc's lines after one that names a
// command it does not know).
unsigned char completeNothing(EditLine*, int) { return CC_ERROR; }

// The line editor set up as its readline interface sets it up, but for the
// signals and Tab: emacs keys, Home, End, Delete, Insert and the
// control-arrows bound, then the person's editrc (which may name Tab's and
// Ctrl-Z's commands by that interface's names); no editing on a terminal
// that does not echo. No handlers of the line editor's own for the
// terminal's signals (EL_SIGNAL): they would size its buffers again and draw
// inside the handler, over whatever the thread it interrupts was doing
// (see noteSignal). Tab completes nothing (completeNothing), where that
// interface completes a file's name.
void setUpEditor(const LineLibrary& l, bool echoing) {
    EditLine* e = l.editor;
    const auto bind = [&](const char* sequence, const char* command) {
        l.set(e, EL_BIND, sequence, command, static_cast<const char*>(nullptr));
    };
    if (!echoing) l.set(e, EL_EDITMODE, 0);
    HistEvent event{};
    l.historyOf(l.lines, &event, H_SETSIZE, INT_MAX);
    l.set(e, EL_HIST, l.historyOf, l.lines);
    l.set(e, EL_GETCFN, keyRead);
    l.set(e, EL_PROMPT, promptText);
    l.set(e, EL_SIGNAL, 0);
    l.set(e, EL_EDITOR, "emacs");
    l.set(e, EL_ADDFN, "rl_complete", "complete nothing", completeNothing);
    bind("^I", "rl_complete");
    l.set(e, EL_ADDFN, "rl_tstp", "suspend", suspendKey);
    bind("^Z", "rl_tstp");
    for (const char* home : {"\\e[1~", "\\e[7~", "\\e[H"}) bind(home, "ed-move-to-beg");
    for (const char* end : {"\\e[4~", "\\e[8~", "\\e[F"}) bind(end, "ed-move-to-end");
    bind("\\e[3~", "ed-delete-next-char");
    bind("\\e[2~", "ed-quoted-insert");
    for (const char* right : {"\\e[1;5C", "\\e[5C", "\\e\\e[C"}) bind(right, "em-next-word");
    for (const char* left : {"\\e[1;5D", "\\e[5D", "\\e\\e[D"}) bind(left, "ed-prev-word");
    l.source(e, nullptr);
    l.set(e, EL_ADDFN, "plinkora-draw-again", "draw the prompt and the line again", drawLineAgain);
    bind("^^", "plinkora-draw-again");
    l.set(e, EL_ADDFN, "plinkora-search-history", "search the history as you type", searchHistory);
    bind("^R", "plinkora-search-history");
}

// The terminal's signals that the key reader acts on: a resize, a continue
// and (while a line is read, see StopsNoted) a stop. Each is noted by a
// handler of ours that does nothing else (nothing of the line editor's, no
// drawing, no memory): it wakes the key reader, which takes them between two
// keys (takeSignals). The line's reader alone takes them (every other thread
// has them blocked while a line is read: see platform::terminalSignals).
enum NotedSignal : int { kResized = 1, kContinued = 2, kStopped = 4 };
std::atomic<int> gNotedSignals{0};
// The wake-up pipe's writing end (Reading), for the handler; -1 before it is made.
std::atomic<int> gSignalWake{-1};
static_assert(std::atomic<int>::is_always_lock_free);

void noteSignal(int signal) {
    const int saved = errno;
    gNotedSignals.fetch_or(signal == SIGWINCH ? kResized : signal == SIGCONT ? kContinued : kStopped);
    if (const int wake = gSignalWake.load(); wake >= 0) {
        const char byte = 1;
        if (::write(wake, &byte, 1) < 0) {
            // (the pipe full: the read has a wake-up waiting already)
        }
    }
    errno = saved;
}

// noteSignal made the handler of `signal` (restarting what it interrupts),
// unless the process was started ignoring it or another handler has it;
// whether it was.
bool noteSignals(int signal) {
    struct sigaction now {};
    if (::sigaction(signal, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) return false;
    struct sigaction noted {};
    noted.sa_handler = noteSignal;
    sigemptyset(&noted.sa_mask);
    noted.sa_flags = SA_RESTART;
    return ::sigaction(signal, &noted, nullptr) == 0;
}

// Whether the terminal can answer where its cursor is (askCursorColumn):
// the terminal that TERM names has cursor addressing in its description,
// as the terminal library the line editor uses read it (a dumb terminal,
// one the library does not know, has none). Set as the line editor is made.
std::atomic<bool> gTerminalAnswers{false};

bool answersWhereItsCursorIs(platform::SharedLibrary& library) {
    const char* term = std::getenv("TERM");
    if (!term || !*term || std::strcmp(term, "dumb") == 0) return false;
    TerminalString capability = nullptr;
    if (!library.bind("tgetstr", capability)) return true;   // not to be told: asked, as a terminal that answers
    return capability("cm", nullptr) != nullptr;
}

Loaded load() {
    Loaded loaded;
    platform::SharedLibrary shared("libedit.so.2", "the line editing library");
    LineLibrary& l = loaded.functions;
    const bool all = shared.isOpen() && shared.bind("el_init_fd", l.init) && shared.bind("el_gets", l.gets) &&
                     shared.bind("el_set", l.set) && shared.bind("el_line", l.line) &&
                     shared.bind("el_insertstr", l.insert) && shared.bind("el_replacestr", l.replace) &&
                     shared.bind("el_resize", l.resize) && shared.bind("el_source", l.source) &&
                     shared.bind("history_init", l.historyInit) && shared.bind("history", l.historyOf);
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
    // A resize and a continue are noted by a handler of ours, which wakes
    // the key reader (see noteSignal); while a line is read so is a stop
    // (StopsNoted).
    reading();   // (its wake-up pipe made)
    for (int signal : {SIGWINCH, SIGCONT}) noteSignals(signal);
    // The line editor takes the keys from nextKey and draws on
    // drawingStream. It sets modes of its own on the terminal as it is made:
    // those found are put back (it sets its own at each read).
    termios modes{};
    const bool kept = ::tcgetattr(STDIN_FILENO, &modes) == 0;
    FILE* drawn = drawingStream();
    l.editor = l.init("", stdin, drawn ? drawn : stdout, stderr, STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
    if (kept) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &modes);
    l.lines = l.historyInit();
    if (!l.editor || !l.lines) {
        loaded.problem = "the line editor could not be made";
        return loaded;
    }
    setUpEditor(l, !kept || (modes.c_lflag & ECHO) != 0);
    gTerminalAnswers = answersWhereItsCursorIs(shared);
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
        gSignalWake = made->wake[1];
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

// What the key reader keeps of the line being read, and of the terminal
// across lines: the process's, used by the thread that reads a line (each
// line is read on a thread of its own, one after another: each is joined
// before the next starts).
struct Keys {
    Utf8Decoder decoder;
    std::deque<int> ahead;         // keys made and not yet handed over
    int drawnColumns = 0;          // the terminal's width when the line editor last drew
    bool woken = false;            // drawLineAgain is for a draw over the line
    bool heldNoColumn = false;     // the line held a character of no width at the last check
    bool checkOwed = false;        // a check after a key (kCheckAfterKey) put off while typed characters follow
    std::u32string sequence;       // the keys handed over of a key not ended yet (Esc [ 3 ...)
    bool searching = false;        // the history's search takes the keys itself
    // Asked for while a key's sequence had begun (see nextKey), to come once it ends:
    bool drawOverOwed = false;     // a draw over the line
    bool redrawOwed = false;       // the prompt and the line drawn again (a resize, a continue)
    // Answers to the question of where the cursor is (askCursorColumn),
    // picked out of the terminal's bytes while a question is out, however
    // late its answer comes and whichever line is read then:
    CursorReportReader report;
    int unanswered = 0;              // questions asked and not answered yet
    std::optional<int> answered;     // the column the last question's answer names
    std::optional<termios> modesFound;   // the terminal's modes as the read found them
};

// What the key reader puts among the keys ahead, after a key, for the check
// after it (checkTypedLine): run as the line editor asks for a key, once it
// has run that key's command, and never handed to it (so no command of ours
// comes between two of its keys: Esc p after Esc p goes on from its last
// match, Esc and a digit count for the next key). While characters
// typed follow at once (a paste: keys ahead, or bytes come already), it is
// put off until the last of them (keyChecked): the line editor inserts
// each, drawing only what it adds, and the check, which reads the whole
// line and may draw it anew, runs once for them all, not once for each.
constexpr int kCheckAfterKey = -3;

Keys& keys() {
    static Keys k;
    return k;
}

// A character of no width (a combining mark, a joiner, a variation
// selector) has been typed in this process, so lines holding one may come
// back from the history or the kill buffer: from then on the check after
// each key (checkTypedLine) draws the line anew while it holds such a
// character or held one at the check before. The line editor's own drawing
// gives such a character no cell: a redraw it makes of the rest of a row
// leaves it out, and one that deletes it leaves it on the character it sat
// on.
std::atomic<bool> gNoColumnTyped{false};

// The line editor has gone down a row by a newline since the line was last
// written over (drawTypedLine, checkTypedLine): as it draws a line anew (a
// line brought back from the history), where a wide character does not
// fit at a row's end. A terminal that re-wraps its rows on a resize keeps
// such rows apart, where it joins those the line ran over into as it was
// typed: the check after the key writes the line over so that its rows run
// over into one another there too.
std::atomic<bool> gRowsApart{false};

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
            if (std::memchr(bytes, '\n', size)) gRowsApart = true;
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
    k.heldNoColumn = false;
    k.checkOwed = false;
    k.sequence.clear();
    k.searching = false;
    k.drawOverOwed = k.redrawOwed = false;
    // (The line editor takes the terminal's size as it starts the read.)
    gNotedSignals = 0;
}

// What stands at the prompt, to be wiped and drawn again: the line
// editor's prompt and line, or the history's search.
struct ShownLine {
    std::string text;
    std::size_t point = 0;   // the cursor's byte
    int promptColumns = 0;   // the prompt before it
};
struct Shown {
    std::function<ShownLine()> line;   // what is shown, as it stands now
    std::function<void()> draw;        // drawn again, from the first row's start

    // The cursor's row, counted from the first, at a width.
    int cursorRow(int columns) const {
        const ShownLine shown = line();
        return drawnLine(shown.text, shown.point, shown.promptColumns, columns).pointRow;
    }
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

// The line typed and the cursor's byte in it, asked of the line editor
// afresh and copied at once: what it hands over points into a buffer of
// its own that its next call may move or free.
struct TypedLine {
    std::string text;
    std::size_t point = 0;
};

TypedLine typedLine(const LineLibrary& edit) {
    TypedLine typed;
    const LineInfo* info = edit.line(edit.editor);
    if (!info || !info->buffer || info->lastchar < info->buffer) return typed;
    typed.text.assign(info->buffer, static_cast<std::size_t>(info->lastchar - info->buffer));
    const std::ptrdiff_t at = info->cursor - info->buffer;
    typed.point = std::min(at > 0 ? static_cast<std::size_t>(at) : 0, typed.text.size());
    return typed;
}

constexpr int kPromptColumns = 2;   // "> "

// The line editor's prompt and line (`typed`) drawn again from the
// prompt's first row, and written over (drawnLine) where the line editor's
// drawing is not what the line is: where it leaves out the characters of
// no width, and where a wide character did not fit at a row's end (the
// line editor went to the next row; written over, the row runs over into
// it, filled with spaces, as it does where the line is typed, so a
// terminal that re-wraps its rows joins them as it joins those of a line
// typed). The cursor is put back where the line editor has it.
void writeOverTypedLine(const DrawnLine& drawn, int columns);

void drawTypedLine(const LineLibrary& edit, const TypedLine& typed) {
    edit.set(edit.editor, EL_REFRESH);
    const int columns = terminalColumns();
    const DrawnLine drawn = drawnLine(typed.text, typed.point, kPromptColumns, columns);
    if (drawn.filled || holdsNoColumnCharacter(typed.text)) writeOverTypedLine(drawn, columns);
    gRowsApart = false;
}

// `drawn` written over the line editor's drawing of the line, from the
// prompt's first row, the cursor put back where the line editor has it.
void writeOverTypedLine(const DrawnLine& drawn, int columns) {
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

// The cursor's row in `typed` after the prompt, at a width.
int typedCursorRow(const TypedLine& typed, int columns) {
    return drawnLine(typed.text, typed.point, kPromptColumns, columns).pointRow;
}

Shown typedLineShown(const LineLibrary& edit) {
    return {[&edit] {
                TypedLine typed = typedLine(edit);
                return ShownLine{std::move(typed.text), typed.point, kPromptColumns};
            },
            [&edit] { drawTypedLine(edit, typedLine(edit)); }};
}

// How the terminal lays out its rows when its width changes, once an
// answer of its own has told (rowsUpAfterResize); and whether it answers
// the question at all: one left unanswered has none asked again, unless an
// answer comes after all.
std::atomic<RowsOnResize> gRowsOnResize{RowsOnResize::kNotKnown};
std::atomic<bool> gTerminalSilent{false};

// How long a question of where the cursor is waits for the terminal's
// answer (one that comes later is still taken for an answer, not for keys).
constexpr auto kAnswerWait = std::chrono::seconds(1);
// How long bytes that may begin an answer are held for the rest of it
// (a terminal writes its answer at once).
constexpr int kAnswerRestMs = 50;

// Keys made of a byte from the terminal, handed over.
void keyByte(unsigned char byte) {
    for (const auto& piece : keys().decoder.take(byte))
        for (const char32_t c : lineCharacters(piece)) handOver(c);
}

// A byte from the terminal: keys, unless it belongs to an answer to a
// question of where the cursor is, while one is out (until its answer
// comes, however late). An answer to the last question asked is kept for
// it (askCursorColumn).
void terminalByte(unsigned char byte) {
    Keys& k = keys();
    if (!k.report.holding() && k.unanswered == 0) {
        keyByte(byte);
        return;
    }
    for (const char b : k.report.take(byte)) keyByte(static_cast<unsigned char>(b));
    if (const std::optional<int> column = k.report.answer()) {
        gTerminalSilent = false;
        if (k.unanswered > 0 && --k.unanswered == 0) k.answered = column;
    }
}

// Whether the keys handed over end in the start of a key's sequence (Esc
// [ ... of an arrow), where nothing is to come between them and its end.
bool keyBegun() {
    const Keys& k = keys();
    return !k.sequence.empty() && !k.searching;
}

// The prompt and the line to be drawn again once the keys read so far have
// been handed over: after the key whose sequence has begun, if one has.
void oweRedraw() {
    if (keyBegun()) keys().redrawOwed = true;
    else keys().ahead.push_back(kDrawAgainKey);
}

// SIGTSTP's own action (a stop) made its disposition again; the one it had.
struct sigaction stopsByDefault() {
    struct sigaction byDefault {}, before {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    ::sigaction(SIGTSTP, &byDefault, &before);
    return before;
}

// The process stopped as SIGTSTP's own action stops it (its handler,
// noteSignal, put aside meanwhile); returns once it goes on.
void stopProcess() {
    const struct sigaction noted = stopsByDefault();
    ::raise(SIGTSTP);
    ::sigaction(SIGTSTP, &noted, nullptr);
}

// The signals noted (noteSignal) taken between two keys: a stop stops the
// process, the terminal first put back in the modes the read found (the
// line editor told that its own are set no more, so that it sets them
// again); once it goes on after a stop or a continue, the line editor's
// modes are set again; and after any of them, or a resize, the prompt and
// the line are drawn again (drawAgain: at the terminal's width then).
void takeSignals() {
    int noted = gNotedSignals.exchange(0);
    if (noted == 0) return;
    const LineLibrary* edit = Loaded::once<load>().usable();
    if (edit && (noted & kStopped)) {
        edit->set(edit->editor, EL_PREP_TERM, 0);
        if (const std::optional<termios>& found = keys().modesFound) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &*found);
        std::fflush(stdout);
        stopProcess();
        noted |= gNotedSignals.exchange(0) | kContinued;
    }
    if (edit && (noted & kContinued)) edit->set(edit->editor, EL_PREP_TERM, 1);
    oweRedraw();
}

// While a line is read, a stop (the terminal's suspend key, SIGTSTP) is
// noted and taken between two keys (takeSignals), unless the process was
// started ignoring it; as the read ends it is the signal's own action
// again, and one noted after the last key stops the process then, in the
// modes the read found.
class StopsNoted {
public:
    StopsNoted() : noted_(noteSignals(SIGTSTP)) {}
    void end() {
        if (!std::exchange(noted_, false)) return;
        stopsByDefault();
        if (gNotedSignals.fetch_and(~kStopped) & kStopped) ::raise(SIGTSTP);
    }
    ~StopsNoted() { end(); }

private:
    bool noted_;
};

// The column (counted from 1) the terminal answers for its cursor, asked
// (ESC [ 6 n) and waited for a moment; none where the terminal does not
// answer in time (or reading ends meanwhile). The keys typed meanwhile are
// handed over in order; a resize or continue meanwhile has the prompt and
// the line drawn again after them.
std::optional<int> askCursorColumn() {
    if (!gTerminalAnswers || gTerminalSilent || !::isatty(STDIN_FILENO) || !::isatty(STDOUT_FILENO))
        return std::nullopt;
    Keys& k = keys();
    std::fputs("\x1b[6n", stdout);
    std::fflush(stdout);
    ++k.unanswered;
    k.answered.reset();
    const auto asked = std::chrono::steady_clock::now();
    for (;;) {
        if (k.answered) return std::exchange(k.answered, std::nullopt);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(asked + kAnswerWait -
                                                                                std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd wait{STDIN_FILENO, POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()) + 1);
        if (readingEnded()) return std::nullopt;
        if (ready < 0) {
            if (errno != EINTR) break;
            takeSignals();
            continue;
        }
        if (ready == 0) continue;
        unsigned char byte = 0;
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) break;
        terminalByte(byte);
    }
    gTerminalSilent = true;
    return std::nullopt;
}

// The cursor's row, counted from the first of what is shown, on a
// terminal now `columns` wide where it was drawn at `drawnAt`: by how the
// terminal has laid out its rows, which its answer to where its cursor is
// tells where the ways it may have differ (the first answer that tells
// whether it re-wraps its rows is kept for the session); else the fewest
// rows of those ways.
int rowsUpAfterResize(const Shown& shown, int drawnAt, int columns) {
    const ShownLine line = shown.line();
    const ResizedLine resized(line.text, line.point, line.promptColumns, drawnAt, columns);
    const RowsOnResize so = gRowsOnResize;
    std::optional<int> column;
    if (resized.rowsDiffer(so)) {
        if (const std::optional<int> answered = askCursorColumn()) column = *answered - 1;
    }
    RowsOnResize told = RowsOnResize::kNotKnown;
    const int row = resized.cursorRow(so, column, &told);
    if (so == RowsOnResize::kNotKnown && told != RowsOnResize::kNotKnown) gRowsOnResize = told;
    return row;
}

// What is shown is wiped and drawn again; for a draw over the line
// (drawOverEditedLine, writeAboveEditedLine) held between the two while the
// main thread draws, so that it comes under what that drew; after a resize
// (or a continue, or Ctrl-^ typed) at the width now. What was drawn is
// wiped from its first row, wherever the terminal has put it since it was
// drawn at another width (rowsUpAfterResize).
void drawAgain(const LineLibrary& edit, const Shown& shown) {
    Keys& k = keys();
    const int columns = terminalColumns();
    const int drawnAt = k.drawnColumns > 0 ? k.drawnColumns : columns;
    const int rowsUp = rowsUpAfterResize(shown, drawnAt, columns);
    bool refresh = true;
    if (std::exchange(k.woken, false)) {
        Reading& r = reading();
        std::unique_lock<std::mutex> lock(r.lock);
        if (r.drawAsked && !r.ended) {
            wipeRows(rowsUp);
            r.held = true;
            r.drawing.notify_all();
            r.drawing.wait(lock, [&] { return !r.drawAsked || r.ended; });
            r.held = false;
        }
        // (A draw that did not wait for the hold has its prompt drawn anew
        // under it, without a wipe: the cursor is under what it wrote.)
        refresh = std::exchange(r.refreshOwed, false) && !r.ended;
    } else {
        edit.resize(edit.editor);
        wipeRows(rowsUp);
    }
    k.drawnColumns = columns;
    if (refresh) shown.draw();
}

// The command of kDrawAgainKey, in the line editor: the prompt and the line
// typed so far are wiped and drawn again (drawAgain). Typed by a person
// (Ctrl-^), the line is drawn again where it is.
unsigned char drawLineAgain(EditLine*, int) {
    if (const LineLibrary* edit = Loaded::once<load>().usable()) drawAgain(*edit, typedLineShown(*edit));
    return CC_NORM;
}

// The check after a key (kCheckAfterKey): once characters of no width have
// been typed, the line is wiped from where the line editor left the cursor
// and drawn again when it holds a character of no width or held one at the
// check before; where the line editor has gone down a row by a newline
// (gRowsApart), the line is written over where a wide character did not
// fit at a row's end.
void checkTypedLine(const LineLibrary& edit) {
    if (!gNoColumnTyped && !gRowsApart) return;
    Keys& k = keys();
    const TypedLine typed = typedLine(edit);
    const bool held = holdsNoColumnCharacter(typed.text);
    if (std::exchange(k.heldNoColumn, held) || held) {
        wipeRows(typedCursorRow(typed, terminalColumns()));
        drawTypedLine(edit, typed);
        return;
    }
    if (!gRowsApart.exchange(false)) return;
    const int columns = terminalColumns();
    const DrawnLine drawn = drawnLine(typed.text, typed.point, kPromptColumns, columns);
    if (drawn.filled) writeOverTypedLine(drawn, columns);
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

// Whether `key` is a character typed (not Enter, Esc, a control, the
// search's Ctrl-R): the line editor inserts it as it comes, drawing no
// more than it adds, and the history's search takes it as text.
bool insertedAsTyped(int key) { return key >= 0x20 && key != 0x7F && !(key >= 0x80 && key < 0xA0); }

// Whether more keys have come already (a key's sequence after an Esc,
// the rest of a paste), waiting `ms` for them.
bool moreKeysAhead(int ms) {
    if (!keys().ahead.empty()) return true;
    pollfd wait{STDIN_FILENO, POLLIN, 0};
    return ::poll(&wait, 1, ms) > 0 && (wait.revents & POLLIN);
}

// The command of kSearchKey, in the line editor: the history's search,
// drawn in the prompt's place, takes the keys itself. Every character
// typed is text for the pattern; Ctrl-R finds an older line holding it,
// backspace takes back the last step, Ctrl-G leaves the line as it was,
// Esc keeps the line found, and any other key keeps it and then acts on
// it (Enter runs it). What the search shows is drawn again once the keys
// that have come are taken, not after each (a paste: each drawing is the
// whole line found).
unsigned char searchHistory(EditLine*, int) {
    const LineLibrary* edit = Loaded::once<load>().usable();
    if (!edit) return CC_NORM;
    Keys& k = keys();
    // Oldest first, each copied as the history hands it over.
    std::vector<std::string> lines;
    HistEvent event{};
    for (int at = edit->historyOf(edit->lines, &event, H_LAST); at == 0;
         at = edit->historyOf(edit->lines, &event, H_PREV))
        if (event.str) lines.emplace_back(event.str);
    HistorySearch search(std::move(lines));
    std::string text = searchText(search);
    // Drawn as the line editor writes a line, a row's end filled where a
    // wide character does not fit.
    const Shown shown{[&text] { return ShownLine{text, text.size(), 0}; },
                      [&text] { drawText(drawnLine(text, text.size(), 0, terminalColumns()).text); }};
    wipeRows(typedLineShown(*edit).cursorRow(terminalColumns()));
    shown.draw();
    k.searching = true;
    bool keep = true;     // the line found becomes the line
    int ending = -2;      // the key that ended the search, to act next (-2: none)
    bool drawOwed = false;   // the search has gone on past what `text` shows
    for (;;) {
        if (drawOwed && !moreKeysAhead(0)) {
            wipeRows(shown.cursorRow(terminalColumns()));
            text = searchText(search);
            shown.draw();
            drawOwed = false;
        }
        const int key = nextKey();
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
            if (moreKeysAhead(30)) ending = key;
            break;
        } else if (insertedAsTyped(key)) {
            search.type(c);
        } else {
            ending = key;
            break;
        }
        drawOwed = true;
    }
    k.searching = false;
    wipeRows(shown.cursorRow(terminalColumns()));
    const std::string* found = keep ? search.shown() : nullptr;
    if (ending < 0 && ending != -2) {
        // The end of the input, or of reading: nothing is drawn again.
    } else if (found && !found->empty()) {
        // The cursor after the text put in, then kept within the line made
        // the one found: at its end.
        edit->insert(edit->editor, found->c_str());
        edit->replace(edit->editor, found->c_str());
        drawTypedLine(*edit, TypedLine{*found, found->size()});
        k.heldNoColumn = holdsNoColumnCharacter(*found);
    } else {
        drawTypedLine(*edit, typedLine(*edit));
    }
    if (ending != -2) {
        if (ending >= 0 && endsKey(k.sequence, static_cast<char32_t>(ending))) k.ahead.push_front(kCheckAfterKey);
        k.ahead.push_front(ending);
    }
    return CC_NORM;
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

// A key made of what the terminal sent, handed over next; after it the
// check that draws the line anew where the line editor would leave it
// wrong (kCheckAfterKey), and what was asked for while its sequence came.
void handOver(char32_t key) {
    Keys& k = keys();
    k.ahead.push_back(static_cast<int>(key));
    if (takesNoColumn(key)) gNoColumnTyped = true;
    if (k.searching || !endsKey(k.sequence, key)) return;
    if (key != static_cast<char32_t>(kSearchKey)) k.ahead.push_back(kCheckAfterKey);
    if (std::exchange(k.drawOverOwed, false)) {
        k.woken = true;
        k.ahead.push_back(kDrawAgainKey);
    }
    if (std::exchange(k.redrawOwed, false)) k.ahead.push_back(kDrawAgainKey);
}

// The check after the keys handed over (checkTypedLine), put off until now.
void runOwedCheck() {
    Keys& k = keys();
    k.checkOwed = false;
    const LineLibrary* edit = Loaded::once<load>().usable();
    if (edit && !k.searching) checkTypedLine(*edit);
}

// `key`, to be handed over next, after the check put off while characters
// typed came (kCheckAfterKey): any other key finds the line checked, as
// it did after each key. A redraw (kDrawAgainKey: a resize, a continue, a
// draw over the line, Ctrl-^) draws the line whole itself, at the width
// it is drawn at now, in the check's place: a check run first would wipe
// the rows a line drawn at the width before a resize takes at the new one.
int keyChecked(int key) {
    Keys& k = keys();
    if (k.checkOwed && key == kDrawAgainKey) k.checkOwed = false;
    else if (k.checkOwed && key >= 0 && !insertedAsTyped(key)) runOwedCheck();
    return key;
}

// The line editor's next key, read from the terminal byte by byte as UTF-8
// whatever the locale, while the wake-up pipe is watched too: a draw over
// the line is waited out between two keys (drawLineAgain), and the end of
// reading ends the input (-1). Bytes that make no character come as the
// character that stands for them (lineCharacters), which the line keeps
// however it is edited and the history keeps with it (the line that holds
// one is not run: editedLineRefusal). A signal noted meanwhile (a resize,
// a continue, a stop: noteSignal, which wakes the wait) is taken here
// (takeSignals): the prompt and the line are wiped and drawn again, and
// the wait goes on. Neither a redraw nor a draw over the line comes between
// the keys of one key's sequence (Esc [ A whose bytes a resize came
// between): it waits for the sequence's end.
int nextKey() {
    Reading& r = reading();
    Keys& k = keys();
    for (;;) {
        if (!k.ahead.empty()) {
            const int key = k.ahead.front();
            k.ahead.pop_front();
            if (key == kCheckAfterKey) k.checkOwed = true;
            else return keyChecked(key);
            continue;
        }
        // What the line editor drew up to now, it drew at this width (a
        // resize waiting for a key's end: at the width before it).
        if (!k.decoder.pending() && !k.redrawOwed) k.drawnColumns = terminalColumns();
        pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {r.wake[0], POLLIN, 0}};
        // (A check put off is run as soon as no byte has come.)
        const int wait = k.checkOwed ? 0 : k.report.holding() ? kAnswerRestMs : -1;
        const int ready = ::poll(waits, r.wake[0] >= 0 ? 2 : 1, wait);
        if (readingEnded()) return -1;
        if (ready < 0) {
            if (errno != EINTR) return -1;
            takeSignals();
            continue;
        }
        if (ready == 0 && k.checkOwed) {
            runOwedCheck();
            continue;
        }
        if (ready == 0) {
            // Bytes held as an answer's start, no more of it come: keys.
            for (const char b : k.report.release()) keyByte(static_cast<unsigned char>(b));
            continue;
        }
        if (ready > 0 && (waits[1].revents & POLLIN)) {
            char drained[64];
            while (::read(r.wake[0], drained, sizeof drained) > 0) {
            }
            takeSignals();
            std::lock_guard<std::mutex> lock(r.lock);
            if (!r.drawAsked && !r.refreshOwed) continue;
            if (keyBegun()) {
                k.drawOverOwed = true;
                continue;
            }
            k.woken = true;
            return keyChecked(kDrawAgainKey);
        }
        if (!waits[0].revents) continue;
        unsigned char byte = 0;
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return -1;
        terminalByte(byte);
    }
}

// nextKey for the line editor: 0 at the end of the input.
int keyRead(EditLine*, wchar_t* key) {
    const int next = nextKey();
    if (next < 0) return 0;
    *key = static_cast<wchar_t>(next);
    return 1;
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
    const LineLibrary* edit = Loaded::once<load>().usable();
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
    // The terminal's modes as the read finds them are put back as it ends
    // (the line editor would leave a cooked mode of its own making), and
    // while a stop meanwhile has the process stopped.
    termios modes{};
    const bool kept = ::tcgetattr(STDIN_FILENO, &modes) == 0;
    keys().modesFound = kept ? std::optional<termios>(modes) : std::nullopt;
    StopsNoted stops;
    int count = 0;
    const char* got = edit->gets(edit->editor, &count);
    const bool read = got && count > 0;
    std::string typed = read ? got : "";
    if (kept) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &modes);
    stops.end();
    if (endRead()) {
        // Reading ended while the line editor read: whoever ends last puts
        // the modes back, in case the line editor set its own after the leave
        // had put them back (the leave waits for this only so long).
        restoreTerminalModes();
        return false;
    }
    if (!read) return endOfInput();
    if (!typed.empty() && typed.back() == '\n') typed.pop_back();
    line = std::move(typed);
    // A line like the one before is not kept twice; empty lines are not
    // kept. A line refused is kept, to be mended.
    if (!line.empty() && line.find_first_not_of(" \t") != std::string::npos) {
        HistEvent last{};
        const bool again = edit->historyOf(edit->lines, &last, H_FIRST) == 0 && last.str && line == last.str;
        if (!again) edit->historyOf(edit->lines, &last, H_ENTER, line.c_str());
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
