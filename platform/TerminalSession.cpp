#include "platform/TerminalSession.hpp"

#include <istream>
#include <ostream>
#include <string>

#include "platform/Driver.hpp"
#include "platform/RunLoop.hpp"
#include "platform/ScreenRenderer.hpp"

namespace platform {

int TerminalSession::run(std::istream& in, std::ostream& out, bool interactive) {
    RunLoop::main().runUntilIdle();
    out << ScreenRenderer::renderKeyWindow();
    if (interactive) out << "Type help for the commands.\n";
    std::string line;
    while (true) {
        if (interactive) out << "> " << std::flush;
        if (!std::getline(in, line)) break;
        // Work that fell due while the user was typing runs first.
        RunLoop::main().runUntilIdle();
        size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') continue;
        std::string command = line.substr(start);
        while (!command.empty() && (command.back() == '\r' || command.back() == ' ')) command.pop_back();
        if (command == "quit" || command == "exit") break;
        if (!interactive) out << "> " << command << "\n";
        DriverResult r = Driver::run(command);
        if (!r.ok) {
            out << "! " << r.message << "\n";
        } else if (!r.message.empty()) {
            out << r.message;
            if (r.message.back() != '\n') out << "\n";
            if (command == "help") continue;
        }
        out << ScreenRenderer::renderKeyWindow() << std::flush;
    }
    return 0;
}

}  // namespace platform
