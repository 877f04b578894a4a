#include "cli/LineEditor.hpp"

#include <editline/readline.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

bool readEditedLine(std::string& line) {
    std::unique_ptr<char, decltype(&std::free)> read(readline("> "), &std::free);
    if (!read) return false;
    line = read.get();
    // A line like the one before is not kept twice; empty lines are not kept.
    if (!line.empty() && line.find_first_not_of(" \t") != std::string::npos) {
        HIST_ENTRY* last = history_length > 0 ? history_get(history_base + history_length - 1) : nullptr;
        if (!last || !last->line || std::strcmp(last->line, read.get()) != 0) add_history(read.get());
    }
    return true;
}

int terminalColumns() {
    winsize size{};
    if (!::isatty(STDOUT_FILENO) || ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}
