/*
 * Checks how named worker threads are started, named, cancelled, joined and counted, and which
 * thread takes a terminal signal. The test thread and its workers meet through atomics: one side
 * stores a value and the other spins until it sees it, so the counts are read at a known moment.
 * Plain strings filled by a thread are read after its join. Workers capture locals of the test by
 * reference, so a test has to release and join its workers before it returns.
 */
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/Console.hpp"
#include "tests/platform/LoopFixture.hpp"

using platform::WorkerThread;

using ThreadTest = LoopFixture;

// Linux keeps at most 15 bytes of a thread name, so a longer name loses its front. Whole dotted
// parts are dropped while that is enough: "sync.everything" is exactly 15 and stays, while
// "background.enable" is 17 and shrinks to "enable". A last part that is itself too long keeps its
// last 15 bytes. The final case is 17 bytes, and a plain cut would begin inside a two-byte
// character, so 14 bytes remain.
TEST(ThreadName, OperatingSystemNamesKeepTheDistinctiveEnd) {
    struct Case {
        std::string full, os;
    } cases[] = {
        {"DB Hydration", "DB Hydration"},
        {"com.plinkora.sync.everything", "sync.everything"},
        {"com.plinkora.sync.task", "sync.task"},
        {"com.plinkora.task.group.counts", "group.counts"},
        {"com.plinkora.notifications.background.enable", "enable"},
        {"com.plinkora.startupchores", "startupchores"},
        {"a.averyveryverylongcomponent", "rylongcomponent"},
        {"no dots but far too long", "ut far too long"},
        {"x\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.full);
        EXPECT_EQ(platform::shortThreadName(c.full), c.os);
        // Counts bytes, not characters, as the system's limit does.
        EXPECT_LE(platform::shortThreadName(c.full).size(), 15u);
    }
}

TEST_F(ThreadTest, WorkerKnowsItsFullNameAndTheSystemItsShortName) {
    std::string full, os;
    // The worker gathers both names itself, since currentName() and pthread_self() answer for the
    // calling thread.
    auto worker = WorkerThread::start("com.plinkora.sync.everything", [&] {
        full = WorkerThread::currentName();
        char buf[32] = {};
        pthread_getname_np(pthread_self(), buf, sizeof buf);
        os = buf;
    });
    // The join also makes the two plain strings, written by the worker, readable here without a
    // lock.
    worker->join();
    EXPECT_EQ(full, "com.plinkora.sync.everything");
    EXPECT_EQ(os, "sync.everything");
    EXPECT_EQ(worker->name(), "com.plinkora.sync.everything");
    EXPECT_TRUE(worker->isFinished());

    // Three kinds of thread that are not workers: the main one is called "main", a bare
    // std::thread has an empty name, and one that names itself gets back the full name, not the
    // shortened one.
    EXPECT_EQ(WorkerThread::currentName(), "main");
    std::string unnamed = "?", named;
    std::thread([&] { unnamed = WorkerThread::currentName(); }).join();
    EXPECT_EQ(unnamed, "");
    std::thread([&] {
        platform::setCurrentThreadName("com.plinkora.remoteregister");
        named = WorkerThread::currentName();
    }).join();
    EXPECT_EQ(named, "com.plinkora.remoteregister");
}

TEST_F(ThreadTest, CancelAndJoinAllStopsEveryWorkerAndThoseTheyStart) {
    std::atomic<int> stopped{0};
    // Cancelling is cooperative: a worker sees the flag only when it asks for it, so this loop is
    // what lets the test end.
    auto spin = [&] {
        while (!WorkerThread::currentIsCancelled()) std::this_thread::yield();
        ++stopped;
    };
    for (int i = 0; i < 3; ++i) WorkerThread::start("spin." + std::to_string(i), spin);
    // This one starts another while being stopped.
    WorkerThread::start("spawner", [&] {
        spin();
        // Started after the spawner has seen its cancel flag, so while cancelAndJoinAll() is
        // already at work. It never looks at its own flag and still has to run and be joined.
        WorkerThread::start("late", [&] { ++stopped; });
    });
    // Asked on the test thread, which is no worker and so has no flag that was set.
    EXPECT_FALSE(WorkerThread::currentIsCancelled());

    WorkerThread::cancelAndJoinAll();
    // Three spinners, the spawner's own spin and the late worker: 3 + 1 + 1 = 5. A stop that
    // joined just the workers known at its start could return with 4.
    EXPECT_EQ(stopped, 5);
    EXPECT_EQ(WorkerThread::runningCount(), 0u);
}

// A worker waiting outside (nested scopes) still runs but is not busy; once
// its scopes end it is busy again. On the main thread a scope marks nothing.
// While every worker is stopped, stoppingAll() says so to the workers.
TEST_F(ThreadTest, AWorkerWaitingOutsideRunsButIsNotBusy) {
    // The worker stores the odd steps and the test answers with the even ones: at 1 both scopes
    // are open, at 3 the outer one alone, at 5 none.
    std::atomic<int> step{0};
    std::atomic<bool> sawStopping{false};
    WorkerThread::start("outside", [&] {
        {
            const WorkerThread::WaitingOutside outer;
            {
                const WorkerThread::WaitingOutside inner;
                step = 1;
                while (step == 1) std::this_thread::yield();
            }
            step = 3;
            while (step == 3) std::this_thread::yield();
        }
        // Stored after the closing brace, so the outer scope has ended before the test counts
        // again.
        step = 5;
        while (!WorkerThread::currentIsCancelled()) std::this_thread::yield();
        // Read once, right after the cancel flag is seen, so stoppingAll() must already be true by
        // the time a worker can notice its flag.
        sawStopping = WorkerThread::stoppingAll();
    });
    // Stays open to the end of the test. If it counted, the busy count of 1 further down would be
    // wrong.
    const WorkerThread::WaitingOutside onMain;
    while (step != 1) std::this_thread::yield();
    EXPECT_EQ(WorkerThread::runningCount(), 1u);
    EXPECT_EQ(WorkerThread::busyCount(), 0u);
    step = 2;
    while (step != 3) std::this_thread::yield();
    EXPECT_EQ(WorkerThread::busyCount(), 0u) << "the outer scope still waits";
    step = 4;
    while (step != 5) std::this_thread::yield();
    EXPECT_EQ(WorkerThread::busyCount(), 1u);
    EXPECT_FALSE(WorkerThread::stoppingAll());
    WorkerThread::cancelAndJoinAll();
    EXPECT_TRUE(sawStopping);
    // The state lasts no longer than the call, so workers started later are not told that they are
    // being stopped.
    EXPECT_FALSE(WorkerThread::stoppingAll());
    EXPECT_EQ(WorkerThread::runningCount(), 0u);
}

// A worker that only waits for another worker's work is busy exactly as long
// as that one is: not while it waits outside (nor while a third it waits for
// does), busy again once it works or has finished, and busy while it names
// nobody. On the main thread a scope marks nothing.
TEST_F(ThreadTest, AWorkerWaitingForOneThatWaitsOutsideIsNotBusy) {
    // Odd values again come from the workers and even ones from the test.
    std::atomic<int> outsideStep{0}, waiterStep{0};
    auto outside = WorkerThread::start("outside", [&] {
        {
            const WorkerThread::WaitingOutside waiting;
            outsideStep = 1;
            while (outsideStep == 1) std::this_thread::yield();
        }
        outsideStep = 3;
        while (outsideStep == 3) std::this_thread::yield();
    });
    while (outsideStep != 1) std::this_thread::yield();
    // Assigned before the waiter is started, so the waiter can read it through its reference
    // without a lock.
    std::shared_ptr<WorkerThread> middle;
    std::atomic<bool> middleReady{false}, middleGo{false};
    middle = WorkerThread::start("middle", [&] {
        WorkerThread::WaitingFor waiting;
        // The first link of the chain: the waiter will name middle, and middle names outside, so
        // the count has to follow more than one step.
        waiting.set(outside);
        middleReady = true;
        while (!middleGo) std::this_thread::yield();
    });
    while (!middleReady) std::this_thread::yield();
    WorkerThread::start("waiter", [&] {
        WorkerThread::WaitingFor waiting;
        EXPECT_EQ(WorkerThread::current()->name(), "waiter");
        waiterStep = 1;   // names nobody yet
        while (waiterStep == 1) std::this_thread::yield();
        waiting.set(middle);
        waiterStep = 3;
        while (waiterStep == 3) std::this_thread::yield();
    });
    // Declared on the test thread, which has no current worker, so naming a target here must leave
    // the counts alone.
    WorkerThread::WaitingFor onMain;
    onMain.set(outside);
    EXPECT_EQ(WorkerThread::current(), nullptr);

    while (waiterStep != 1) std::this_thread::yield();
    // Of the three running workers, outside waits outside and middle waits for it, which leaves
    // the waiter as the one busy.
    EXPECT_EQ(WorkerThread::busyCount(), 1u) << "the waiter names nobody";
    waiterStep = 2;
    while (waiterStep != 3) std::this_thread::yield();
    EXPECT_EQ(WorkerThread::runningCount(), 3u);
    EXPECT_EQ(WorkerThread::busyCount(), 0u) << "each waits, in the end, for the world outside";
    outsideStep = 2;
    while (outsideStep != 3) std::this_thread::yield();
    // Outside has left its scope, which makes middle busy, and through middle the waiter too.
    EXPECT_EQ(WorkerThread::busyCount(), 3u) << "the worker waited for works";
    outsideStep = 4;
    outside->join();
    EXPECT_EQ(WorkerThread::busyCount(), 2u) << "it has finished: those waiting go on";
    // The loops of middle and waiter do not look at the cancel flag, so both must be released here
    // or cancelAndJoinAll() would wait for ever.
    middleGo = true;
    waiterStep = 4;
    WorkerThread::cancelAndJoinAll();
    EXPECT_EQ(WorkerThread::runningCount(), 0u);
}

TEST_F(ThreadTest, JoinIsSafeTwiceAndANoOpFromTheWorkerItself) {
    // The worker needs its own pointer, which exists only once start() has returned. The shared
    // box is filled first and ready is set after it, so the worker never reads an empty pointer.
    auto handle = std::make_shared<std::shared_ptr<WorkerThread>>();
    std::atomic<bool> ready{false}, selfJoinReturned{false};
    auto worker = WorkerThread::start("self.join", [handle, &ready, &selfJoinReturned] {
        while (!ready) std::this_thread::yield();
        (*handle)->join();   // must return at once
        selfJoinReturned = true;
    });
    *handle = worker;
    ready = true;
    worker->join();
    // The worker has already ended, and joining it again simply returns.
    worker->join();
    EXPECT_TRUE(selfJoinReturned);
    EXPECT_EQ(WorkerThread::runningCount(), 0u);
}

TEST_F(ThreadTest, CancelFlagIsPerWorker) {
    std::atomic<bool> go{false};
    // -1 means the worker never got to store its answer, which 0 and 1 could not tell apart from a
    // real one.
    std::atomic<int> sawCancelled{-1}, otherSawCancelled{-1};
    auto a = WorkerThread::start("flag.a", [&] {
        while (!go) std::this_thread::yield();
        sawCancelled = WorkerThread::currentIsCancelled();
    });
    auto b = WorkerThread::start("flag.b", [&] {
        while (!go) std::this_thread::yield();
        otherSawCancelled = WorkerThread::currentIsCancelled();
    });
    // Sent while both workers are held at go, so each reads its flag after the cancel has taken
    // effect.
    a->cancel();
    EXPECT_TRUE(a->isCancelled());
    EXPECT_FALSE(b->isCancelled());
    go = true;
    a->join();
    b->join();
    EXPECT_EQ(sawCancelled, 1);
    EXPECT_EQ(otherSawCancelled, 0);
}

TEST_F(ThreadTest, ExceptionEndsOnlyItsWorker) {
    // Capture has to begin before the worker starts and end after the join, or the line about the
    // exception could be missed.
    platform::Console::startCapture();
    // An exception that leaves a std::thread's function ends the whole process, so the worker has
    // to catch it itself.
    auto worker = WorkerThread::start("thrower", [] { throw std::runtime_error("boom"); });
    worker->join();
    auto lines = platform::Console::stopCapture();
    EXPECT_TRUE(worker->isFinished());
    EXPECT_EQ(lines, (std::vector<std::string>{"Thread thrower ended by an exception: boom"}));
}

namespace {

// At file scope because a signal handler is a plain function and cannot capture the test's locals.
std::atomic<pid_t> gResizeTakenBy{0};
std::atomic<int> gResizesTaken{0};

}  // namespace

// A terminal's signal (a resize, which the line editor catches while it
// reads) sent while only the thread reading the line is meant to take it:
// workers started from a thread that takes it (this one), and from a worker,
// never do; the reader takes every one.
TEST_F(ThreadTest, WorkersTakeNoneOfTheTerminalsSignals) {
    struct sigaction handler {}, before {};
    handler.sa_handler = [](int) {
        gResizeTakenBy = ::gettid();
        // Raised after the thread id is stored, so a test that sees the count rise reads the id
        // that belongs to that signal.
        ++gResizesTaken;
    };
    ASSERT_EQ(::sigaction(SIGWINCH, &handler, &before), 0);
    sigset_t resize, mask;
    sigemptyset(&resize);
    sigaddset(&resize, SIGWINCH);
    // A new thread inherits its creator's signal mask. With the signal open here, workers stay
    // clear of it only if starting them blocks it; the old mask is kept for the end.
    pthread_sigmask(SIG_UNBLOCK, &resize, &mask);

    std::atomic<bool> stop{false};
    std::atomic<int> started{0};
    auto idle = [&] {
        ++started;
        while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    std::vector<std::shared_ptr<WorkerThread>> workers{WorkerThread::start("resize.first", idle)};
    workers.push_back(WorkerThread::start("resize.starter", [&] {
        // Started from a worker, to show that the block holds one level down as well.
        auto inner = WorkerThread::start("resize.inner", idle);
        idle();
        inner->join();
    }));
    std::atomic<pid_t> reader{0};
    // A bare std::thread, which inherits the open mask and so can take the signal.
    std::thread line([&] {
        reader = ::gettid();
        idle();
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Four threads count themselves: the first worker, the starter, the inner one and the reader.
    // The deadline turns a thread that never starts into a failure instead of a hang.
    while ((started < 4 || reader == 0) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(started, 4);
    // As the main thread does while a line is awaited.
    pthread_sigmask(SIG_BLOCK, &resize, nullptr);
    for (int i = 0; i < 20; ++i) {
        // Signals go out one at a time, each awaited, because a pending SIGWINCH absorbs further
        // ones and the count would fall short.
        const int taken = gResizesTaken;
        ::kill(::getpid(), SIGWINCH);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (gResizesTaken == taken && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(gResizesTaken, taken + 1);
        EXPECT_EQ(gResizeTakenBy, reader) << "resize " << i << " taken by another thread";
    }
    stop = true;
    line.join();
    for (auto& worker : workers) worker->join();
    // The mask and the handler outlive the test, so both are put back for the tests that follow.
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    ::sigaction(SIGWINCH, &before, nullptr);
}
