// The terminal application: reads the settings and opens the database,
// shows the home screen and reads the driver's commands from the terminal,
// or from a script file given as the only argument ("-" for standard
// input), printing the screen after each. Exits with 1 when it cannot start.

#include <unistd.h>

#include <fstream>
#include <iostream>
#include <memory>

#include "cli/Launch.hpp"
#include "cli/PlaceholderHome.hpp"
#include "platform/TerminalSession.hpp"
#include "platform/Window.hpp"

int main(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "usage: plinkora [script-file | -]\n";
        return 2;
    }
    if (!launchApplication()) return 1;
    auto window = std::make_shared<platform::Window>(platform::Screen::bounds());
    window->setRootViewController(makePlaceholderHome());
    window->makeKeyAndVisible();

    if (argc == 2 && std::string(argv[1]) != "-") {
        std::ifstream script(argv[1]);
        if (!script) {
            std::cerr << "plinkora: cannot read the script \"" << argv[1] << "\"\n";
            return 1;
        }
        return platform::TerminalSession::run(script, std::cout, false);
    }
    bool terminal = argc == 1 && ::isatty(STDIN_FILENO);
    return platform::TerminalSession::run(std::cin, std::cout, terminal);
}
