#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <thread>
#include <string>
#include <vector>

#include "tests/platform/LoopFixture.hpp"

using platform::RunLoop;
using platform::Timer;
using platform::WorkerThread;

using RunLoopTest = LoopFixture;

TEST_F(RunLoopTest, TimerFiresWhenTheClockPassesItAndNotBefore) {
    std::vector<double> firedAt;
    auto timer = loop().scheduleTimer(5, false, [&](Timer&) { firedAt.push_back(clock().monotonic()); });
    const double start = clock().monotonic();
    EXPECT_DOUBLE_EQ(timer->fireTime(), start + 5);

    loop().runUntilIdle();
    clock().advance(4.9);
    loop().runUntilIdle();
    EXPECT_TRUE(firedAt.empty());

    clock().advance(0.1);
    EXPECT_EQ(loop().runUntilIdle(), 1);
    ASSERT_EQ(firedAt.size(), 1u);
    EXPECT_FALSE(timer->isValid());

    loop().runFor(60);
    EXPECT_EQ(firedAt.size(), 1u);
}

TEST_F(RunLoopTest, RunForStepsTheClockToEachTimer) {
    const double start = clock().monotonic();
    std::vector<double> firedAt;
    loop().scheduleTimer(3, false, [&](Timer&) { firedAt.push_back(clock().monotonic() - start); });
    loop().scheduleTimer(1, false, [&](Timer&) { firedAt.push_back(clock().monotonic() - start); });

    loop().runFor(2.5);
    EXPECT_EQ(firedAt, (std::vector<double>{1}));
    EXPECT_DOUBLE_EQ(clock().monotonic() - start, 2.5);
    loop().runFor(0.4);
    EXPECT_EQ(firedAt.size(), 1u);
    loop().runFor(0.1);
    EXPECT_EQ(firedAt, (std::vector<double>{1, 3}));
}

TEST_F(RunLoopTest, RepeatingTimerFiresEveryIntervalUntilInvalidated) {
    const double start = clock().monotonic();
    std::vector<double> firedAt;
    auto timer = loop().scheduleTimer(2, true, [&](Timer& t) {
        firedAt.push_back(clock().monotonic() - start);
        if (firedAt.size() == 4) t.invalidate();
    });

    loop().runFor(7);
    EXPECT_EQ(firedAt, (std::vector<double>{2, 4, 6}));
    EXPECT_TRUE(timer->isValid());
    EXPECT_DOUBLE_EQ(timer->fireTime(), start + 8);

    loop().runFor(20);
    EXPECT_EQ(firedAt, (std::vector<double>{2, 4, 6, 8}));
    EXPECT_FALSE(timer->isValid());
}

TEST_F(RunLoopTest, RepeatingTimerSkipsMissedFiringsWhenTheClockJumps) {
    int fired = 0;
    auto timer = loop().scheduleTimer(1, true, [&](Timer&) { ++fired; });
    const double start = clock().monotonic();
    clock().advance(10.5);
    EXPECT_EQ(loop().runUntilIdle(), 1);
    EXPECT_EQ(fired, 1);
    EXPECT_DOUBLE_EQ(timer->fireTime(), start + 11);
}

TEST_F(RunLoopTest, InvalidatedAndResetTimersNeverFire) {
    int fired = 0;
    auto a = loop().scheduleTimer(1, false, [&](Timer&) { ++fired; });
    auto b = loop().scheduleTimer(1, true, [&](Timer&) { ++fired; });
    a->invalidate();
    loop().runFor(1.5);
    EXPECT_EQ(fired, 1);   // b only
    loop().reset();
    EXPECT_FALSE(b->isValid());
    loop().runFor(5);
    EXPECT_EQ(fired, 1);
}

TEST_F(RunLoopTest, TimerCanInvalidateAnotherDueAtTheSameMoment) {
    std::vector<std::string> fired;
    platform::TimerRef second;
    loop().scheduleTimer(1, false, [&](Timer&) {
        fired.push_back("first");
        second->invalidate();
    });
    second = loop().scheduleTimer(1, false, [&](Timer&) { fired.push_back("second"); });
    loop().runFor(2);
    EXPECT_EQ(fired, (std::vector<std::string>{"first"}));
}

TEST_F(RunLoopTest, RunUntilIdleRunsPostedWorkThenIdleWork) {
    std::vector<std::string> order;
    loop().postWhenIdle([&] { order.push_back("idle"); });
    loop().post([&] {
        order.push_back("posted");
        loop().post([&] { order.push_back("posted by work"); });
    });
    loop().scheduleTimer(0, false, [&](Timer&) { order.push_back("timer"); });

    EXPECT_EQ(loop().runUntilIdle(), 4);
    EXPECT_EQ(order, (std::vector<std::string>{"posted", "timer", "posted by work", "idle"}));
    EXPECT_EQ(loop().runUntilIdle(), 0);
}

TEST_F(RunLoopTest, PerformOnMainRunsAtOnceOnTheMainThread) {
    bool ran = false;
    loop().performOnMain([&] { ran = true; }, false);
    EXPECT_TRUE(ran);
}

TEST_F(RunLoopTest, PerformOnMainWithWaitFromAWorkerWhileTheTestRunsTheLoop) {
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> seenAfterReturn{false};
    std::atomic<bool> returned{false};
    auto worker = WorkerThread::start("com.plinkora.test.perform", [&] {
        bool value = false;
        RunLoop::main().performOnMain([&] {
            ranOnMain = RunLoop::isMainThread();
            value = true;
        }, true);
        seenAfterReturn = value;   // the work ran before the call returned
        returned = true;
    });
    ASSERT_TRUE(loop().runUntil([&] { return returned.load(); }));
    worker->join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(seenAfterReturn);
}

TEST_F(RunLoopTest, PerformOnMainWithoutWaitRunsOnlyWhenTheLoopRuns) {
    std::atomic<int> ran{0};
    auto worker = WorkerThread::start("perform.nowait", [&] {
        RunLoop::main().performOnMain([&] { ran = RunLoop::isMainThread() ? 1 : -1; }, false);
    });
    worker->join();
    EXPECT_EQ(ran, 0);
    loop().runUntilIdle();
    EXPECT_EQ(ran, 1);
}

// A worker blocked on the main thread must not hang the test: dropping the
// work (reset) or stopping every worker releases it, and the work never runs.
TEST_F(RunLoopTest, WaitingWorkerIsReleasedWhenItsWorkCannotRun) {
    for (bool byReset : {true, false}) {
        SCOPED_TRACE(byReset ? "reset" : "cancelAndJoinAll");
        std::atomic<bool> ran{false};
        std::atomic<bool> returned{false};
        auto worker = WorkerThread::start("perform.blocked", [&] {
            RunLoop::main().performOnMain([&] { ran = true; }, true);
            returned = true;
        });
        if (byReset) {
            // The loop never runs here: whenever the work is queued, reset drops it.
            while (!returned) {
                loop().reset();
                std::this_thread::yield();
            }
            worker->join();
        } else {
            WorkerThread::cancelAndJoinAll();
            loop().runUntilIdle();
        }
        EXPECT_TRUE(returned);
        EXPECT_FALSE(ran);
    }
}

TEST_F(RunLoopTest, RunWaitsForWorkAndTimersUntilStopped) {
    platform::Clock::setShared(nullptr);
    std::atomic<bool> go{false};
    bool posted = false;
    auto worker = WorkerThread::start("runloop.stopper", [&] {
        while (!go) std::this_thread::yield();
        RunLoop::main().post([&] {
            posted = true;
            RunLoop::main().stop();
        });
    });
    loop().post([&] { go = true; });
    loop().run();   // sleeps until the worker's post wakes it
    worker->join();
    EXPECT_TRUE(posted);

    bool fired = false;
    loop().scheduleTimer(0.002, false, [&](Timer&) {
        fired = true;
        RunLoop::main().stop();
    });
    loop().run();
    EXPECT_TRUE(fired);
}

// With an after-work hook: it runs after a pass that ran work, and again
// once the real time it asked for has passed though no work ran (on the
// system clock, with no timer to wake the loop); asked for no time, it
// runs only after work.
TEST_F(RunLoopTest, RunsItsAfterWorkHookAfterWorkAndWhenTheTimeItAskedForHasPassed) {
    platform::Clock::setShared(nullptr);
    using Steady = std::chrono::steady_clock;
    std::vector<Steady::time_point> calls;
    loop().post([] {});
    // (Not woken as asked: the timer ends the wait.)
    auto stopper = loop().scheduleTimer(2.0, false, [&](Timer&) { loop().stop(); });
    const auto started = Steady::now();
    loop().run([&] {
        calls.push_back(Steady::now());
        if (calls.size() == 3) {
            loop().stop();
            return std::numeric_limits<double>::infinity();
        }
        return 0.05;
    });
    stopper->invalidate();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_GE(calls[2] - started, std::chrono::milliseconds(100));
    EXPECT_LT(calls[2] - started, std::chrono::seconds(2));

    // Asked for no time again: work alone brings it back.
    calls.clear();
    std::atomic<bool> go{false};
    auto worker = WorkerThread::start("runloop.poster", [&] {
        while (!go) std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        RunLoop::main().post([] { RunLoop::main().stop(); });
    });
    loop().post([&] { go = true; });
    loop().run([&] {
        calls.push_back(Steady::now());
        return std::numeric_limits<double>::infinity();
    });
    worker->join();
    // After the two passes that ran work, not in the 100 ms between them.
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(RunLoopTest, RunForWaitsForTimersOnTheSystemClock) {
    platform::Clock::setShared(nullptr);
    int fired = 0;
    loop().scheduleTimer(0.01, true, [&](Timer&) { ++fired; });
    const double start = platform::Clock::shared().monotonic();
    loop().runFor(0.035);
    EXPECT_GE(platform::Clock::shared().monotonic() - start, 0.035);
    // Due at 10, 20 and 30 ms; a busy machine skips missed firings, and a late
    // wake-up at the end may find the 40 ms one due as well.
    EXPECT_GE(fired, 1);
    EXPECT_LE(fired, 4);
}
