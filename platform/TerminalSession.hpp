#pragma once
// The terminal front end's loop: reads driver commands line by line, runs
// the main run loop between them and prints the screen after each. From a
// terminal it prompts; from a script or a pipe it echoes each command instead,
// so a session can be read back. "quit" or the end of the input ends it;
// empty lines and lines starting with "#" are skipped.

#include <iosfwd>

namespace platform {

class TerminalSession {
public:
    // Returns 0 (the exit status).
    static int run(std::istream& in, std::ostream& out, bool interactive);
};

}  // namespace platform
