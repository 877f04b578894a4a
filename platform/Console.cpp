#include "platform/Console.hpp"

#include <unistd.h>

#include <mutex>
#include <ostream>

#include "platform/DescriptorOutput.hpp"

namespace platform {

namespace {

struct State {
    std::mutex mutex;
    bool capturing = false;
    std::vector<std::string> captured;
};

State& state() {
    static auto* s = new State;
    return *s;
}

// Never destroyed: lines may be written while the process ends.
DescriptorOutput& errorOutput() {
    static auto* output = new DescriptorOutput(STDERR_FILENO, nullptr);
    return *output;
}

}  // namespace

void Console::writeLine(const std::string& text) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.capturing) {
        std::ostream out(&errorOutput());
        out << text << '\n' << std::flush;
        return;
    }
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\n', start);
        s.captured.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

void Console::stopWaiting() { errorOutput().stopWaiting(); }

void Console::startCapture() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.capturing = true;
    s.captured.clear();
}

std::vector<std::string> Console::stopCapture() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.capturing = false;
    return std::move(s.captured);
}

}  // namespace platform
