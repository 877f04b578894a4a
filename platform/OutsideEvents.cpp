#include "platform/OutsideEvents.hpp"

#include <mutex>
#include <utility>

namespace platform {

namespace {

// At most this many lines wait; a flood of sounds keeps the latest.
constexpr size_t kKept = 64;

struct Noted {
    std::mutex lock;
    std::vector<std::string> lines;
};

Noted& noted() {
    static auto* n = new Noted();  // never destroyed: workers may note at exit
    return *n;
}

}  // namespace

void OutsideEvents::note(std::string line) {
    auto& n = noted();
    std::lock_guard<std::mutex> guard(n.lock);
    if (n.lines.size() >= kKept) n.lines.erase(n.lines.begin());
    n.lines.push_back(std::move(line));
}

std::vector<std::string> OutsideEvents::take() {
    auto& n = noted();
    std::lock_guard<std::mutex> guard(n.lock);
    return std::exchange(n.lines, {});
}

void OutsideEvents::reset() { take(); }

}  // namespace platform
