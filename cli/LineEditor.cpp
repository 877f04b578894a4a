#include "cli/LineEditor.hpp"

#include <editline/readline.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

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
};

int nextKey(FILE*);

using Loaded = platform::LoadedLibrary<EditLine>;

Loaded load() {
    Loaded loaded;
    platform::SharedLibrary shared("libedit.so.2", "the line editing library");
    EditLine& l = loaded.functions;
    const bool all = shared.isOpen() && shared.bind("readline", l.read) && shared.bind("add_history", l.add) &&
                     shared.bind("history_get", l.get) && shared.bind("history_length", l.length) &&
                     shared.bind("history_base", l.base) && shared.bind("rl_getc_function", l.getc) &&
                     shared.bind("rl_forced_update_display", l.refresh);
    if (!all) loaded.problem = shared.problem();
    // Before the first read, which sets the line editor up with it.
    else *l.getc = nextKey;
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

// On the read's thread, between two keys, once woken: held while the main
// thread draws, then the prompt and the line typed so far are drawn again
// under what it drew.
void holdForDrawing(const EditLine& edit) {
    Reading& r = reading();
    char drained[64];
    while (::read(r.wake[0], drained, sizeof drained) > 0) {
    }
    std::unique_lock<std::mutex> lock(r.lock);
    if (r.drawAsked) {
        r.held = true;
        r.drawing.notify_all();
        r.drawing.wait(lock, [&] { return !r.drawAsked || r.ended; });
        r.held = false;
    }
    const bool refresh = std::exchange(r.refreshOwed, false) && !r.ended;
    lock.unlock();
    if (refresh) edit.refresh();
}

// The line editor's next key, read from the terminal as the line editor
// would read it (a character in the locale's encoding; bytes that make none
// are dropped), while the wake-up pipe is watched too: a draw over the line
// is waited out between two keys, and the end of reading ends the input.
// A signal that interrupts the wait (a resize, a stop and continue, which
// the line editor's own handlers have seen) has the prompt and the line
// drawn again, and the wait goes on.
int nextKey(FILE*) {
    Reading& r = reading();
    const EditLine* edit = Loaded::once<load>().usable();
    std::mbstate_t state{};
    for (;;) {
        pollfd waits[2] = {{STDIN_FILENO, POLLIN, 0}, {r.wake[0], POLLIN, 0}};
        const int ready = ::poll(waits, r.wake[0] >= 0 ? 2 : 1, -1);
        if (readingEnded()) return -1;
        if (ready < 0) {
            if (errno != EINTR) return -1;
            // A continue after a stop, or a resize, which the line editor's
            // own handlers have seen: the prompt and the line typed so far
            // are drawn again at once, as the line editor's own read would.
            if (edit) edit->refresh();
            continue;
        }
        if (ready > 0 && (waits[1].revents & POLLIN)) {
            if (edit) holdForDrawing(*edit);
            continue;
        }
        if (ready == 0 || !waits[0].revents) continue;
        char byte = 0;
        const ssize_t got = ::read(STDIN_FILENO, &byte, 1);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return -1;
        wchar_t key = 0;
        const std::size_t used = std::mbrtowc(&key, &byte, 1, &state);
        if (used == static_cast<std::size_t>(-2)) continue;   // more bytes of the character to come
        if (used == static_cast<std::size_t>(-1)) {
            state = std::mbstate_t{};
            continue;
        }
        return static_cast<int>(key);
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
        return got ? true : endOfInput();
    }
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
    // A line like the one before is not kept twice; empty lines are not kept.
    if (!line.empty() && line.find_first_not_of(" \t") != std::string::npos) {
        HIST_ENTRY* last = *edit->length > 0 ? edit->get(*edit->base + *edit->length - 1) : nullptr;
        if (!last || !last->line || std::strcmp(last->line, read.get()) != 0) edit->add(read.get());
    }
    return true;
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
    if (above && (keyed || plain)) std::cout << "\r\x1b[K" << std::flush;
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
