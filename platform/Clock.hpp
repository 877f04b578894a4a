#pragma once
// The clock every part of the system reads: the real system clock by default,
// a manual clock in tests (advanced by hand, together with the run loop's timers).

#include <atomic>
#include <memory>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    // True seconds since 1970-01-01 00:00:00 UTC.
    virtual double now() const = 0;
    // Seconds on a clock that never goes back; timers run on it.
    virtual double monotonic() const = 0;

    // The process-wide clock. setShared(nullptr) restores the system clock.
    // A replaced clock is kept alive, so a reference from shared() stays valid.
    static Clock& shared();
    static std::shared_ptr<Clock> sharedPtr();
    static void setShared(std::shared_ptr<Clock> clock);
};

class SystemClock : public Clock {
public:
    double now() const override;
    double monotonic() const override;
};

// A clock that stands still until advanced; both readings move together.
class ManualClock : public Clock {
public:
    explicit ManualClock(double startSecondsSince1970 = 1767225600.0 /* 2026-01-01 UTC */)
        : now_(startSecondsSince1970), mono_(1000.0) {}
    double now() const override { return now_.load(); }
    double monotonic() const override { return mono_.load(); }
    // Moves both readings forward; a negative or zero step does nothing.
    void advance(double seconds);
    void set(double secondsSince1970) { now_.store(secondsSince1970); }

private:
    std::atomic<double> now_;
    std::atomic<double> mono_;
};

// The system clock moved forward by hand: both readings run with the system
// clock, plus everything advanced so far (a session that lets time pass at once).
class ShiftedClock : public Clock {
public:
    double now() const override;
    double monotonic() const override;
    // Moves both readings forward; a negative or zero step does nothing.
    void advance(double seconds);
    double shift() const { return shift_.load(); }

private:
    SystemClock system_;
    std::atomic<double> shift_{0};
};

}  // namespace platform
