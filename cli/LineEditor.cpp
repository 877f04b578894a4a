#include "cli/LineEditor.hpp"

#include <editline/readline.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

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

}  // namespace

bool readEditedLine(std::string& line) {
    const EditLine* edit = Loaded::once<load>().usable();
    if (!edit) {
        // Without the library: a plain prompt, no editing and no history.
        std::cout << "> " << std::flush;
        return std::getline(std::cin, line) ? true : endOfInput();
    }
    std::unique_ptr<char, decltype(&std::free)> read(edit->read("> "), &std::free);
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
