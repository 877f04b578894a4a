#include "platform/TerminalSession.hpp"

#include <istream>
#include <ostream>
#include <string>

#include "platform/Clock.hpp"
#include "platform/Driver.hpp"
#include "platform/OutsideEvents.hpp"
#include "platform/RunLoop.hpp"
#include "platform/ScreenRenderer.hpp"
#include "platform/Thread.hpp"

namespace platform {

namespace {

// Home the cursor and clear the terminal, so the new screen replaces the last.
constexpr const char* kClear = "\x1b[H\x1b[2J";

}  // namespace

std::string TerminalSession::withoutComment(const std::string& line) {
    size_t start = line.find_first_not_of(" \t\r\n");
    if (start == std::string::npos || line[start] == '#') return "";
    // Typed text, a pin's name: a "#" in it is part of it.
    if (Driver::takesFreeText(line)) return line;
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            // Only a quote that opens a word opens a quoted text ("don't" stays a word).
            if (i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t') quote = c;
        } else if (c == '#' && i > 0 && (line[i - 1] == ' ' || line[i - 1] == '\t')) {
            return line.substr(0, i);
        }
    }
    return line;
}

int TerminalSession::run(std::istream& in, std::ostream& out, bool interactive) {
    Options options;
    options.interactive = interactive;
    return run(in, out, options);
}

namespace {

// On a pinned clock (a script's deterministic time) work running in the
// background (a sync, a count) ends, and what it handed to the main thread
// runs, before the screen is shown: each screen shows where it led, however
// fast the machine. Bounded by a minute of real time.
void settleBackgroundWork() {
    if (!dynamic_cast<ManualClock*>(Clock::sharedPtr().get())) return;
    RunLoop::main().runUntil([] { return WorkerThread::runningCount() == 0; }, 60.0);
    RunLoop::main().runUntilIdle();
}

}  // namespace

int TerminalSession::run(std::istream& in, std::ostream& out, const Options& options) {
    const bool interactive = options.interactive;
    int status = 0;
    auto readLine = [&](std::string& line) {
        if (options.readLine) return options.readLine(line);
        if (interactive) out << "> " << std::flush;
        return static_cast<bool>(std::getline(in, line));
    };
    // The screen, then what happened outside it, then the command's answer.
    auto show = [&](const std::string& answer) {
        if (options.terminalColumns) ScreenRenderer::setColumnLimit(options.terminalColumns());
        std::string screen = ScreenRenderer::renderKeyWindow();
        if (options.redraw) out << kClear;
        else out << answer;
        out << screen;
        for (const auto& line : OutsideEvents::take()) out << ScreenRenderer::visible(line) << "\n";
        if (options.redraw) out << answer;
        out << std::flush;
    };
    RunLoop::main().runUntilIdle();
    settleBackgroundWork();
    show("");
    if (interactive) out << "Type help for the commands.\n";
    std::string line;
    while (readLine(line)) {
        // Work that fell due while the user was typing runs first.
        RunLoop::main().runUntilIdle();
        std::string command = withoutComment(line);
        size_t start = command.find_first_not_of(" \t\r");
        if (start == std::string::npos) continue;
        command = command.substr(start);
        // The line's end goes; the spaces before it only where they are no text.
        const bool freeText = Driver::takesFreeText(command);
        while (!command.empty() && (command.back() == '\r' || command.back() == '\n' ||
                                    (!freeText && (command.back() == ' ' || command.back() == '\t'))))
            command.pop_back();
        if (command == "quit" || command == "exit") break;
        if (!interactive) out << "> " << ScreenRenderer::visible(command) << "\n";
        DriverResult r = Driver::run(command);
        settleBackgroundWork();
        std::string answer;
        if (!r.ok) {
            answer = "! " + ScreenRenderer::visible(r.message) + "\n";
            if (!interactive) status = 1;
        } else if (!r.message.empty()) {
            answer = ScreenRenderer::visible(r.message);
            if (answer.back() != '\n') answer += "\n";
            if (command == "help" || command.rfind("help ", 0) == 0) {
                out << answer << std::flush;
                continue;
            }
        }
        show(answer);
    }
    return status;
}

}  // namespace platform
