#include "cli/LineEditor.hpp"

#include <editline/readline.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>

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
};

using Loaded = platform::LoadedLibrary<EditLine>;

Loaded load() {
    Loaded loaded;
    platform::SharedLibrary shared("libedit.so.2", "the line editing library");
    EditLine& l = loaded.functions;
    const bool all = shared.isOpen() && shared.bind("readline", l.read) && shared.bind("add_history", l.add) &&
                     shared.bind("history_get", l.get) && shared.bind("history_length", l.length) &&
                     shared.bind("history_base", l.base);
    if (!all) loaded.problem = shared.problem();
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
struct Reading {
    std::mutex lock;
    std::condition_variable left;   // a read left the line editor
    bool ended = false;             // no read starts any more
    bool inEditor = false;          // a read is in the line editor, on `reader`
    pthread_t reader{};
};

Reading& reading() {
    static auto* r = new Reading;   // never destroyed: the leave may run during the static destructors
    return *r;
}

// Whether a read may start on this thread; if so it counts as in the line editor.
bool startRead() {
    Reading& r = reading();
    std::lock_guard<std::mutex> lock(r.lock);
    if (r.ended) return false;
    r.inEditor = true;
    r.reader = ::pthread_self();
    return true;
}

// The read is out of the line editor; whether reading has ended meanwhile.
bool endRead() {
    Reading& r = reading();
    std::lock_guard<std::mutex> lock(r.lock);
    r.inEditor = false;
    r.left.notify_all();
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
    if (!startRead()) return false;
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

void endLineEditing() {
    Reading& r = reading();
    std::unique_lock<std::mutex> lock(r.lock);
    r.ended = true;
    if (!r.inEditor) return;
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
