#include "shell/PrefsAutosave.hpp"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "platform/Clock.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/RunLoop.hpp"
#include "platform/UserDefaults.hpp"

namespace {

struct State {
    std::mutex lock;
    bool pending = false;          // a save is set going
    double firstChange = 0;        // monotonic seconds of the first change not saved
    double lastChange = 0;         // and of the last one
    std::uint64_t generation = 0;  // moves on at each start and stop: older timers do nothing
    platform::TimerRef timer;      // main thread
};

State& state() {
    static auto* shared = new State;
    return *shared;
}

// The observer's owner.
const int kObserver = 0;

double now() { return platform::Clock::shared().monotonic(); }

// When the changes so far make the save due (under the lock).
double due(const State& s) {
    return std::min(s.lastChange + PrefsAutosave::kQuietSeconds, s.firstChange + PrefsAutosave::kLongestSeconds);
}

void fire(std::uint64_t generation);

// Main thread: the timer for the save, at the moment it is due.
void arm(std::uint64_t generation) {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    if (generation != s.generation || !s.pending || s.timer) return;
    s.timer = platform::RunLoop::main().scheduleTimer(std::max(0.0, due(s) - now()), false,
                                                      [generation](platform::Timer&) { fire(generation); });
}

// Main thread: the save once the store has been quiet long enough (or the
// longest wait is over), else the timer again for what is left.
void fire(std::uint64_t generation) {
    State& s = state();
    bool save = false;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (generation != s.generation || !s.pending) return;
        s.timer.reset();
        save = now() >= due(s);
        if (save) s.pending = false;
    }
    if (!save) {
        arm(generation);
        return;
    }
    // A small local file: written here, on the main thread. A change made
    // meanwhile sets the next save going.
    platform::UserDefaults::standard().synchronize();
}

// Any thread: a value was set or removed.
void changed() {
    State& s = state();
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.lastChange = now();
        if (s.pending) return;
        s.pending = true;
        s.firstChange = s.lastChange;
        generation = s.generation;
    }
    // On the main thread at once; from a worker, queued there.
    platform::RunLoop::main().performOnMain([generation] { arm(generation); }, false);
}

}  // namespace

void PrefsAutosave::start() {
    stop();
    platform::NotificationCenter::defaultCenter().addObserver(
        platform::kUserDefaultsDidChangeNotification, &platform::UserDefaults::standard(),
        [](const platform::Notification&) { changed(); }, &kObserver);
}

void PrefsAutosave::stop() {
    platform::NotificationCenter::defaultCenter().removeObserver(&kObserver);
    State& s = state();
    platform::TimerRef timer;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        ++s.generation;
        s.pending = false;
        timer = std::move(s.timer);
    }
    if (timer) timer->invalidate();
}

bool PrefsAutosave::pending() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.pending;
}
