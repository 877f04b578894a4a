#include "shell/PrefsAutosave.hpp"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>

#include "platform/AlertView.hpp"
#include "platform/Clock.hpp"
#include "platform/Error.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/RunLoop.hpp"
#include "platform/UserDefaults.hpp"
#include "shell/PZLocalization.hpp"

namespace {

struct State {
    std::mutex lock;
    bool pending = false;          // a save is set going
    double firstChange = 0;        // monotonic seconds of the first change not saved
    double lastChange = 0;         // and of the last one
    double retryAt = 0;            // after a failed save, not before this (0: no failure)
    bool failureSaid = false;      // a failure has been said since the last save that went through
    bool watching = false;         // between start and stop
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
    return std::max(s.retryAt, std::min(s.lastChange + PrefsAutosave::kQuietSeconds,
                                         s.firstChange + PrefsAutosave::kLongestSeconds));
}

// Main thread: the alert that says the settings could not be written, and why.
void sayFailure(const platform::Error& reason) {
    std::string message = PZLocalization::localizedString(
        "Your settings could not be saved on this device. They are kept while Plinkora runs and saved as soon as "
        "that is possible; if Plinkora stops before then, the latest changes are lost.");
    if (reason) message += "\n" + reason.localizedDescription();
    platform::AlertView::create(PZLocalization::localizedString("Settings Not Saved"), std::move(message), nullptr,
                                PZLocalization::localizedString("OK"))
        ->show();
}

void fire(std::uint64_t generation);
void arm(std::uint64_t generation);

// Main thread, after a save of the settings: one that went through ends the
// tries again and lets a later failure be said; one that failed is tried
// again kRetrySeconds later while the store is watched. True when the
// failure is to be said (the first since a save went through).
bool settle(std::uint64_t generation, bool saved) {
    State& s = state();
    bool say = false;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        if (generation != s.generation) return false;
        if (saved) {
            s.retryAt = 0;
            s.failureSaid = false;
            return false;
        }
        say = !std::exchange(s.failureSaid, true);
        if (s.watching) {
            // The changes are still to be written.
            s.retryAt = now() + PrefsAutosave::kRetrySeconds;
            if (!s.pending) {
                s.pending = true;
                s.firstChange = s.lastChange = now();
            }
        }
    }
    arm(generation);
    return say;
}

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
    platform::Error reason;
    const bool saved = platform::UserDefaults::standard().synchronize(&reason);
    if (settle(generation, saved)) sayFailure(reason);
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
    {
        std::lock_guard<std::mutex> guard(state().lock);
        state().watching = true;
    }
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
        s.retryAt = 0;
        s.failureSaid = false;
        s.watching = false;
        timer = std::move(s.timer);
    }
    if (timer) timer->invalidate();
}

bool PrefsAutosave::saveNow(platform::Error& reason) {
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> guard(state().lock);
        generation = state().generation;
    }
    const bool saved = platform::UserDefaults::standard().synchronize(&reason);
    settle(generation, saved);   // the caller says the failure
    return saved;
}

bool PrefsAutosave::pending() {
    State& s = state();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.pending;
}
