#include "platform/RunLoop.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/Clock.hpp"

namespace platform {

struct Timer::State {
    State(double i, bool r, std::function<void(Timer&)> f, std::uint64_t n)
        : interval(i), repeats(r), seq(n), fire(std::move(f)) {}
    const double interval;
    const bool repeats;
    const std::uint64_t seq;   // orders timers due at the same moment
    std::atomic<bool> valid{true};
    std::atomic<double> fireTime{0};
    // Guarded by the run loop's mutex; empty while the timer is firing.
    std::function<void(Timer&)> fire;
};

void Timer::invalidate() {
    if (s_) s_->valid.store(false);
}
bool Timer::isValid() const { return s_ && s_->valid.load(); }
double Timer::fireTime() const { return s_ ? s_->fireTime.load() : 0; }
double Timer::interval() const { return s_ ? s_->interval : 0; }

namespace {

// The process's initial thread is the main thread until a thread adopts the role.
std::atomic<std::thread::id> gMainThread{std::this_thread::get_id()};

constexpr double kMinimumRepeatInterval = 0.0001;
constexpr double kNever = std::numeric_limits<double>::infinity();

using TimerState = std::shared_ptr<Timer::State>;

// A "perform on main and wait" hand-over: the worker waits until the main
// thread has run the work, or until the work can no longer run.
struct Handover {
    enum class Stage { Pending, Running, Done, Dropped };
    Stage stage = Stage::Pending;
};

struct Handovers {
    std::mutex mutex;
    std::condition_variable changed;
    bool workersStopping = false;
};

Handovers& handovers() {
    static Handovers* h = new Handovers;   // never destroyed
    return *h;
}

// Lives inside the queued work: when the work is destroyed without having run
// (reset, abandoned), the waiting caller is released.
struct HandoverGuard {
    explicit HandoverGuard(std::shared_ptr<Handover> h) : handover(std::move(h)) {}
    ~HandoverGuard() { settle(Handover::Stage::Dropped, true); }
    HandoverGuard(const HandoverGuard&) = delete;
    HandoverGuard& operator=(const HandoverGuard&) = delete;

    // Claims the work for running; false when the caller gave up on it.
    bool begin() {
        auto& h = handovers();
        std::lock_guard<std::mutex> lock(h.mutex);
        if (handover->stage != Handover::Stage::Pending) return false;
        handover->stage = Handover::Stage::Running;
        return true;
    }
    void finish() { settle(Handover::Stage::Done, false); }

    void settle(Handover::Stage to, bool onlyIfPending) {
        auto& h = handovers();
        {
            std::lock_guard<std::mutex> lock(h.mutex);
            auto st = handover->stage;
            if (st == Handover::Stage::Done || st == Handover::Stage::Dropped) return;
            if (onlyIfPending && st != Handover::Stage::Pending) {
                // Destroyed while running (the work threw): still release the caller.
                handover->stage = Handover::Stage::Done;
            } else {
                handover->stage = to;
            }
        }
        h.changed.notify_all();
    }

    std::shared_ptr<Handover> handover;
};

double secondsUntil(double from, double to) { return std::max(0.0, to - from); }

}  // namespace

class RunLoop::Impl {
public:
    std::mutex mutex;
    std::condition_variable wake;   // posted work, idle work, new timers, stop
    std::deque<std::function<void()>> posted;
    std::deque<std::function<void()>> idle;
    std::vector<TimerState> timers;
    std::uint64_t nextSeq = 0;
    bool stopRequested = false;

    // The earliest fire time of a timer that can fire now (not invalid, not firing).
    double earliestTimerLocked() const {
        double earliest = kNever;
        for (const auto& t : timers)
            if (t->valid.load() && t->fire) earliest = std::min(earliest, t->fireTime.load());
        return earliest;
    }

    // Removes invalid timers; their callbacks are handed back to be destroyed unlocked.
    void purgeLocked(std::vector<std::function<void(Timer&)>>& graveyard) {
        auto it = std::remove_if(timers.begin(), timers.end(), [&](const TimerState& t) {
            if (t->valid.load()) return false;
            if (t->fire) graveyard.push_back(std::move(t->fire));
            t->fire = nullptr;
            return true;
        });
        timers.erase(it, timers.end());
    }

    // Fires the timers due now, earliest first; each repeating timer at most
    // once per call of runUntilIdle (`fired`), so a short interval cannot keep
    // the loop busy forever. Returns the number fired.
    int fireDueTimers(std::vector<Timer::State*>& fired) {
        std::vector<std::function<void(Timer&)>> graveyard;
        std::vector<TimerState> due;
        const double now = Clock::shared().monotonic();
        {
            std::lock_guard<std::mutex> lock(mutex);
            purgeLocked(graveyard);
            for (const auto& t : timers) {
                if (!t->fire || t->fireTime.load() > now) continue;
                if (std::find(fired.begin(), fired.end(), t.get()) != fired.end()) continue;
                due.push_back(t);
            }
        }
        graveyard.clear();
        std::sort(due.begin(), due.end(), [](const TimerState& a, const TimerState& b) {
            double fa = a->fireTime.load(), fb = b->fireTime.load();
            return fa != fb ? fa < fb : a->seq < b->seq;
        });
        int count = 0;
        for (auto& s : due) {
            std::function<void(Timer&)> fire;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (!s->valid.load() || !s->fire) continue;   // invalidated by an earlier callback
                fire = std::move(s->fire);
                s->fire = nullptr;
            }
            if (!s->repeats) s->valid.store(false);
            Timer handle(s);
            fire(handle);
            ++count;
            if (s->repeats) fired.push_back(s.get());
            std::lock_guard<std::mutex> lock(mutex);
            if (s->repeats && s->valid.load()) {
                // Next multiple of the interval after now; missed firings are skipped.
                double after = Clock::shared().monotonic();
                double next = s->fireTime.load() + s->interval;
                if (next <= after) next += std::ceil((after - next) / s->interval) * s->interval;
                if (next <= after) next += s->interval;
                s->fireTime.store(next);
                s->fire = std::move(fire);
            } else {
                s->valid.store(false);
                graveyard.push_back(std::move(fire));
            }
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            purgeLocked(graveyard);
        }
        return count;
    }

    // Runs at most `limit` posted items (those queued when the pass began).
    int runPosted() {
        std::size_t limit;
        {
            std::lock_guard<std::mutex> lock(mutex);
            limit = posted.size();
        }
        int count = 0;
        for (std::size_t i = 0; i < limit; ++i) {
            std::function<void()> work;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (posted.empty()) break;   // reset() from inside a work item
                work = std::move(posted.front());
                posted.pop_front();
            }
            work();
            ++count;
        }
        return count;
    }

    int runIdle() {
        std::deque<std::function<void()>> batch;
        {
            std::lock_guard<std::mutex> lock(mutex);
            batch.swap(idle);
        }
        int count = 0;
        while (!batch.empty()) {
            auto work = std::move(batch.front());
            batch.pop_front();
            work();
            ++count;
        }
        return count;
    }

    // Waits (real time) until work is posted, a timer may be due, or `seconds` pass.
    void waitLocked(std::unique_lock<std::mutex>& lock, double seconds) {
        if (!posted.empty() || !idle.empty() || stopRequested) return;
        if (seconds == kNever) {
            wake.wait(lock);
        } else if (seconds > 0) {
            wake.wait_for(lock, std::chrono::duration<double>(std::min(seconds, 3600.0)));
        }
    }
};

RunLoop::RunLoop() : impl_(std::make_unique<Impl>()) {}

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop;   // never destroyed
    return *loop;
}

bool RunLoop::isMainThread() { return gMainThread.load() == std::this_thread::get_id(); }

void RunLoop::adoptCurrentThread() { gMainThread.store(std::this_thread::get_id()); }

void RunLoop::post(std::function<void()> work) {
    if (!work) return;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->posted.push_back(std::move(work));
    }
    impl_->wake.notify_all();
}

void RunLoop::postWhenIdle(std::function<void()> work) {
    if (!work) return;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->idle.push_back(std::move(work));
    }
    impl_->wake.notify_all();
}

void RunLoop::performOnMain(std::function<void()> work, bool wait) {
    if (!work) return;
    if (isMainThread()) {
        work();
        return;
    }
    if (!wait) {
        post(std::move(work));
        return;
    }
    auto handover = std::make_shared<Handover>();
    auto guard = std::make_shared<HandoverGuard>(handover);
    post([guard, work = std::move(work)]() {
        if (!guard->begin()) return;
        work();
        guard->finish();
    });
    guard.reset();   // the queued work holds the only guard now

    auto& h = handovers();
    std::unique_lock<std::mutex> lock(h.mutex);
    h.changed.wait(lock, [&] {
        auto st = handover->stage;
        if (st == Handover::Stage::Done || st == Handover::Stage::Dropped) return true;
        if (st == Handover::Stage::Pending && h.workersStopping) {
            handover->stage = Handover::Stage::Dropped;   // the main thread will skip it
            return true;
        }
        return false;
    });
}

void RunLoop::setWorkersStopping(bool stopping) {
    auto& h = handovers();
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        h.workersStopping = stopping;
    }
    h.changed.notify_all();
}

TimerRef RunLoop::scheduleTimer(double interval, bool repeats, std::function<void(Timer&)> fire) {
    if (!(interval > 0)) interval = 0;
    if (repeats) interval = std::max(interval, kMinimumRepeatInterval);
    std::shared_ptr<Timer::State> state;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        state = std::make_shared<Timer::State>(interval, repeats, std::move(fire), impl_->nextSeq++);
        state->fireTime.store(Clock::shared().monotonic() + interval);
        if (!state->fire) state->valid.store(false);
        else impl_->timers.push_back(state);
    }
    impl_->wake.notify_all();
    return std::make_shared<Timer>(state);
}

int RunLoop::runUntilIdle() {
    int total = 0;
    std::vector<Timer::State*> fired;
    for (;;) {
        int ran = impl_->runPosted();
        ran += impl_->fireDueTimers(fired);
        if (ran == 0) ran = impl_->runIdle();
        if (ran == 0) return total;
        total += ran;
    }
}

void RunLoop::runFor(double seconds) {
    auto clock = Clock::sharedPtr();
    if (!(seconds > 0)) seconds = 0;
    const double end = clock->monotonic() + seconds;
    if (auto* manual = dynamic_cast<ManualClock*>(clock.get())) {
        for (;;) {
            runUntilIdle();
            double now = manual->monotonic();
            if (now >= end) return;
            double next;
            {
                std::lock_guard<std::mutex> lock(impl_->mutex);
                next = impl_->earliestTimerLocked();
            }
            double target = std::min(next, end);
            // A timer not yet due at `now` fires at its own time, not before.
            if (target > now) manual->advance(target - now);
            else if (next <= now) manual->advance(std::min(end - now, kMinimumRepeatInterval));
        }
    }
    const bool systemClock = dynamic_cast<SystemClock*>(clock.get()) != nullptr;
    for (;;) {
        runUntilIdle();
        double now = clock->monotonic();
        if (now >= end) return;
        std::unique_lock<std::mutex> lock(impl_->mutex);
        double wait = secondsUntil(now, std::min(impl_->earliestTimerLocked(), end));
        if (!systemClock) wait = std::min(wait, 0.05);   // another clock may move at any time
        impl_->waitLocked(lock, wait);
    }
}

bool RunLoop::runUntil(const std::function<bool()>& done, double realTimeoutSeconds) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(std::max(0.0, realTimeoutSeconds)));
    for (;;) {
        runUntilIdle();
        if (done()) return true;
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return done();
        std::unique_lock<std::mutex> lock(impl_->mutex);
        // `done` may turn true without any posted work: look again every few milliseconds.
        double left = std::chrono::duration<double>(deadline - now).count();
        double wait = std::min({left, 0.005,
                                secondsUntil(Clock::shared().monotonic(), impl_->earliestTimerLocked())});
        impl_->waitLocked(lock, wait);
    }
}

void RunLoop::run() { run(nullptr); }

void RunLoop::run(const std::function<double()>& afterWork) {
    using Steady = std::chrono::steady_clock;
    std::optional<Steady::time_point> callAgain;   // when afterWork asked to run again
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(impl_->mutex);
            if (impl_->stopRequested) {
                impl_->stopRequested = false;
                return;
            }
        }
        const bool ran = runUntilIdle() > 0;
        if (afterWork && (ran || (callAgain && Steady::now() >= *callAgain))) {
            const double after = afterWork();
            callAgain.reset();
            if (std::isfinite(after))
                callAgain = Steady::now() + std::chrono::duration_cast<Steady::duration>(
                                                std::chrono::duration<double>(std::max(0.0, after)));
        }
        auto clock = Clock::sharedPtr();
        std::unique_lock<std::mutex> lock(impl_->mutex);
        if (impl_->stopRequested) continue;
        double next = impl_->earliestTimerLocked();
        double wait = next == kNever ? kNever : secondsUntil(clock->monotonic(), next);
        if (!dynamic_cast<SystemClock*>(clock.get())) wait = std::min(wait, 0.05);
        if (callAgain)
            wait = std::min(wait, std::max(0.0, std::chrono::duration<double>(*callAgain - Steady::now()).count()));
        impl_->waitLocked(lock, wait);
    }
}

void RunLoop::stop() {
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        impl_->stopRequested = true;
    }
    impl_->wake.notify_all();
}

void RunLoop::reset() {
    std::deque<std::function<void()>> posted, idle;
    std::vector<TimerState> timers;
    std::vector<std::function<void(Timer&)>> callbacks;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        posted.swap(impl_->posted);
        idle.swap(impl_->idle);
        timers.swap(impl_->timers);
        impl_->stopRequested = false;
        for (auto& t : timers) {
            t->valid.store(false);
            if (t->fire) callbacks.push_back(std::move(t->fire));
            t->fire = nullptr;
        }
    }
    // Destroyed unlocked: dropped hand-overs release their waiting callers here.
}

}  // namespace platform
