#pragma once
// The current call stack as readable lines, for crash and error logs.

#include <string>
#include <vector>

namespace platform {

class CallStack {
public:
    // One line per frame, innermost first, starting with the caller of
    // capture(): "<index>  <module>  0x<address> <symbol> + <offset>", C++
    // names demangled. `skip` drops that many further frames.
    static std::vector<std::string> capture(int skip = 0, int maxFrames = 64);
};

}  // namespace platform
