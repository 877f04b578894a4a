#pragma once
// The main run loop: work posted from any thread, one-shot and repeating
// timers on the shared clock, "perform on the main thread" with or without
// waiting. The process's initial thread is the main thread until another
// thread calls RunLoop::main().adoptCurrentThread() (tests do, in SetUp).
// Work, timers and idle work run on the thread that runs the loop
// (runUntilIdle, runFor, run), which is the main thread by these rules.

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
    // with wait, blocks the caller until it has run. A waiting caller is also
    // released (the work not run) when reset() drops the work, or when the
    // main thread stops every worker (setWorkersStopping) before it started.
    void performOnMain(std::function<void()> work, bool wait);

    // A timer fires on the main thread once the shared clock's monotonic
    // reading reaches its fire time. A repeating timer is rescheduled by its interval.
    TimerRef scheduleTimer(double interval, bool repeats, std::function<void(Timer&)> fire);

    // Runs posted work, due timers and idle work until nothing is left to do now
    // (timers in the future do not keep it running). Returns the number of items run.
    int runUntilIdle();
    // Runs for the given seconds of the shared clock. With a manual clock the
    // clock is advanced step by step to each due timer, then to the end (no
    // real waiting). With the system clock it waits for timers and posted work.
    void runFor(double seconds);
    // Runs the loop, waiting in real time for work from other threads, until
    // `done` holds or `realTimeoutSeconds` of real time have passed. A manual
    // clock is not advanced. Returns done(). (Tests with real threads.)
    bool runUntil(const std::function<bool()>& done, double realTimeoutSeconds = 10.0);
    // Runs until stop() is called (the application's event loop); with
    // `afterWork`, that runs on this thread after each pass of the loop that
    // ran something (posted work, a timer, idle work), before it waits again,
    // and returns the seconds of real time after which it is to run again
    // though nothing ran (infinity: only after work); its last answer holds.
    void run();
    void run(const std::function<double()>& afterWork);
    void stop();

    // Idle work runs when the loop has nothing else to run (for the idle notification queue).
    void postWhenIdle(std::function<void()> work);

    // Drops all posted work, idle work and timers (tests call this in TearDown).
    void reset();

    // Set by WorkerThread::cancelAndJoinAll() while it runs on the main thread.
    static void setWorkersStopping(bool stopping);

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
