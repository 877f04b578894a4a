#include "platform/OutsideEvents.hpp"

#include <algorithm>
#include <mutex>
#include <utility>

namespace platform {

namespace {

// At most this many lines wait; a flood of sounds keeps the latest. A line
// that something waits for (an alarm leaves its list once its line is shown)
// is never dropped: past the bound the oldest line nothing waits for goes,
// and with none such the lines grow past it.
constexpr size_t kKept = 64;

struct Line {
    std::string text;
    std::function<void()> shown;
};

struct Noted {
    std::mutex lock;
    std::vector<Line> lines;
    // Of the lines taken: what runs once they are shown.
    std::vector<std::function<void()>> taken;
};

Noted& noted() {
    static auto* n = new Noted();  // never destroyed: workers may note at exit
    return *n;
}

}  // namespace

void OutsideEvents::note(std::string line) { note(std::move(line), nullptr); }

void OutsideEvents::note(std::string line, std::function<void()> shown) {
    auto& n = noted();
    std::lock_guard<std::mutex> guard(n.lock);
    n.lines.push_back({std::move(line), std::move(shown)});
    if (n.lines.size() <= kKept) return;
    auto unwaited = std::find_if(n.lines.begin(), n.lines.end(), [](const Line& l) { return !l.shown; });
    if (unwaited != n.lines.end()) n.lines.erase(unwaited);
}

std::vector<std::string> OutsideEvents::take() {
    auto& n = noted();
    std::lock_guard<std::mutex> guard(n.lock);
    std::vector<std::string> texts;
    texts.reserve(n.lines.size());
    for (auto& line : n.lines) {
        texts.push_back(std::move(line.text));
        if (line.shown) n.taken.push_back(std::move(line.shown));
    }
    n.lines.clear();
    return texts;
}

OutsideEvents::Waiting OutsideEvents::waiting() {
    auto& n = noted();
    std::lock_guard<std::mutex> guard(n.lock);
    if (n.lines.empty()) return Waiting::Nothing;
    const bool awaited = std::any_of(n.lines.begin(), n.lines.end(), [](const Line& l) { return l.shown != nullptr; });
    return awaited ? Waiting::LinesAwaited : Waiting::Lines;
}

void OutsideEvents::shown() {
    std::vector<std::function<void()>> run;
    {
        auto& n = noted();
        std::lock_guard<std::mutex> guard(n.lock);
        run.swap(n.taken);
    }
    // Outside the lock: what runs may note again.
    for (auto& f : run) f();
}

void OutsideEvents::reset() {
    auto& n = noted();
    std::lock_guard<std::mutex> guard(n.lock);
    n.lines.clear();
    n.taken.clear();
}

}  // namespace platform
