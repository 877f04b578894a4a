#pragma once
// The main run loop: work posted from any thread, one-shot and repeating
// timers on the shared clock, "perform on the main thread" with or without
// waiting. The thread that first asks for the main run loop (or calls
// RunLoop::main().adoptCurrentThread()) is the main thread.

#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class Timer;
using TimerRef = std::shared_ptr<Timer>;

class RunLoop {
public:
    static RunLoop& main();
    static bool isMainThread();

    // Makes the calling thread the main thread (tests call this in SetUp).
    void adoptCurrentThread();

    // Queues work for the main thread; safe from any thread.
    void post(std::function<void()> work);
    // Runs work on the main thread: at once when called there, else queued;
    // with wait, blocks the caller until it has run.
    void performOnMain(std::function<void()> work, bool wait);

    // A timer fires on the main thread once the shared clock's monotonic
    // reading reaches its fire time. A repeating timer is rescheduled by its interval.
    TimerRef scheduleTimer(double interval, bool repeats, std::function<void(Timer&)> fire);

    // Runs posted work, due timers and idle work until nothing is left to do now
    // (timers in the future do not keep it running). Returns the number of items run.
    int runUntilIdle();
    // Runs for the given seconds of the shared clock. With a manual clock the
    // clock is advanced step by step to each due timer, then to the end.
    void runFor(double seconds);
    // Runs until stop() is called (the application's event loop).
    void run();
    void stop();

    // Idle work runs when the loop has nothing else to run (for the idle notification queue).
    void postWhenIdle(std::function<void()> work);

    // Drops all posted work, idle work and timers (tests call this in TearDown).
    void reset();

    class Impl;

private:
    RunLoop();
    std::unique_ptr<Impl> impl_;
};

class Timer {
public:
    void invalidate();
    bool isValid() const;
    double fireTime() const;   // on the monotonic clock
    double interval() const;

    struct State;
    explicit Timer(std::shared_ptr<State> s) : s_(std::move(s)) {}
    std::shared_ptr<State> s_;
};

}  // namespace platform
