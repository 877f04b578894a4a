#include "platform/Clock.hpp"

#include <chrono>
#include <mutex>
#include <vector>

namespace platform {

namespace {

const std::shared_ptr<Clock>& systemClock() {
    static auto* c = new std::shared_ptr<Clock>(std::make_shared<SystemClock>());   // never destroyed
    return *c;
}

struct SharedClock {
    std::mutex mutex;
    std::shared_ptr<Clock> current = systemClock();
    // Clocks that were replaced stay alive: Clock::shared() hands out plain
    // references, and a thread may still be reading the old clock.
    std::vector<std::shared_ptr<Clock>> retired;
};

SharedClock& sharedClock() {
    static SharedClock* s = new SharedClock;   // never destroyed
    return *s;
}

}  // namespace

Clock& Clock::shared() { return *sharedPtr(); }

std::shared_ptr<Clock> Clock::sharedPtr() {
    auto& s = sharedClock();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.current;
}

void Clock::setShared(std::shared_ptr<Clock> clock) {
    auto& s = sharedClock();
    std::lock_guard<std::mutex> lock(s.mutex);
    if (!clock) clock = systemClock();
    if (clock == s.current) return;
    if (s.current != systemClock()) s.retired.push_back(std::move(s.current));
    s.current = std::move(clock);
}

double SystemClock::now() const {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double SystemClock::monotonic() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void ManualClock::advance(double seconds) {
    if (!(seconds > 0)) return;   // time never goes back (and NaN is no time)
    now_.fetch_add(seconds);
    mono_.fetch_add(seconds);
}

double ShiftedClock::now() const { return system_.now() + shift_.load(); }
double ShiftedClock::monotonic() const { return system_.monotonic() + shift_.load(); }
void ShiftedClock::advance(double seconds) {
    if (!(seconds > 0)) return;
    shift_.fetch_add(seconds);
}

}  // namespace platform
