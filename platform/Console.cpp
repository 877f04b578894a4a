#include "platform/Console.hpp"

#include <cstdio>
#include <mutex>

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

}  // namespace

void Console::writeLine(const std::string& text) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (!s.capturing) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fputc('\n', stderr);
        std::fflush(stderr);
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
