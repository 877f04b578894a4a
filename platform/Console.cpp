/*
 * Sends lines to standard error or, during a capture, into a list. One mutex guards the capture
 * flag, the collected lines and the `around` hook, while the writing itself happens outside that
 * lock.
 */
#include "platform/Console.hpp"

#include <unistd.h>

#include <mutex>
#include <ostream>
#include <utility>

#include "platform/DescriptorOutput.hpp"

namespace platform {

namespace {

struct State {
    std::mutex mutex;
    bool capturing = false;
    std::vector<std::string> captured;
    std::function<void(const std::function<void()>&)> around;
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
    std::unique_lock lock(s.mutex);
    if (!s.capturing) {
        // Copied under the lock and called after its release: `around` may use the console itself,
        // which would deadlock on a held mutex, and a write that waits must not block other
        // threads here.
        const auto around = s.around;
        lock.unlock();
        // One write of the whole line: lines of several threads do not mix.
        const auto write = [line = text + '\n'] {
            std::ostream out(&errorOutput());
            out.write(line.data(), static_cast<std::streamsize>(line.size()));
            out.flush();
        };
        if (around) around(write);
        else write();
        return;
    }
    // Splits at line breaks, so "a\nb" gives two entries. A trailing break adds an empty entry,
    // and an empty text gives one empty entry.
    std::size_t start = 0;
    for (;;) {
        std::size_t end = text.find('\n', start);
        s.captured.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
}

void Console::setWriteAround(std::function<void(const std::function<void()>& write)> around) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.around = std::move(around);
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
    // The moved-from list needs no reset here, because startCapture clears it.
    return std::move(s.captured);
}

}  // namespace platform
