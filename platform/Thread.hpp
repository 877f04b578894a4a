#pragma once
// Named worker threads. The full name is kept in a registry (Linux gives a
// thread only 15 bytes); each worker has a cancellation flag; tests can stop
// and join every worker still running.

#include <signal.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace platform {

class WorkerThread {
public:
    // Starts `body` on a new thread named `name`, with the given priority
    // (0.0 to 1.0, advisory: kept, not applied). The thread is joined by
    // join(), by cancelAndJoinAll(), or (once finished) by a later start().
    // An exception leaving `body` is written to the Console and ends the thread.
    static std::shared_ptr<WorkerThread> start(std::string name, std::function<void()> body,
                                               double priority = 0.5);

    const std::string& name() const;
    void cancel();                 // sets the flag; the body checks it
    bool isCancelled() const;
    bool isFinished() const;
    void join();                   // waits for the end; no-op when already joined or called from itself

    // The full registry name of the calling thread ("main" on the main thread, "" when unnamed).
    static std::string currentName();
    // The cancellation flag of the calling worker thread (false elsewhere).
    static bool currentIsCancelled();
    // Cancels and joins every worker still registered (test teardown, shutdown).
    static void cancelAndJoinAll();
    // True while cancelAndJoinAll runs: a worker waiting for what may never
    // come (a reply from the network) stops waiting, so the join ends.
    static bool stoppingAll();
    // The number of workers whose body is still running.
    static std::size_t runningCount();
    // The number of workers whose body is still running and that are not
    // waiting for the world outside the process (see WaitingOutside and
    // WaitingFor).
    static std::size_t busyCount();

    struct State;

    // While one lives on a worker, that worker waits for the world outside
    // the process (a reply from the network), which takes what the world
    // takes or never comes: busyCount() leaves it out, so what waits for the
    // workers' own work to finish does not wait for the world. Nests; on a
    // thread that is no worker (the main thread) it marks nothing.
    class WaitingOutside {
    public:
        WaitingOutside();
        ~WaitingOutside();
        WaitingOutside(const WaitingOutside&) = delete;
        WaitingOutside& operator=(const WaitingOutside&) = delete;

    private:
        State* worker_;
    };

    // While one lives on a worker, that worker only waits for the work of
    // another worker (the one set(); none at first): busyCount() counts it
    // as busy unless that worker waits outside, itself or in turn through a
    // WaitingFor of its own. A worker waited for that has finished, or none,
    // leaves it busy: it is about to go on. On a thread that is no worker it
    // marks nothing.
    class WaitingFor {
    public:
        WaitingFor();
        ~WaitingFor();
        WaitingFor(const WaitingFor&) = delete;
        WaitingFor& operator=(const WaitingFor&) = delete;
        // The worker waited for from now on (null: none).
        void set(const std::shared_ptr<WorkerThread>& other);

    private:
        State* worker_;
        std::shared_ptr<State> outer_;   // what an enclosing scope waited for
    };

    // The calling worker (null on a thread that is no worker, the main thread).
    static std::shared_ptr<WorkerThread> current();

    explicit WorkerThread(std::shared_ptr<State> s) : s_(std::move(s)) {}

private:
    std::shared_ptr<State> s_;
};

// The signals a terminal sends (an interrupt, a quit, a stop and its
// continue, a resize, a hang-up) and a termination. The line editor catches
// some of them while it reads a line, in handlers that work on its own state
// and expect to run on the thread reading; the application waits for others
// on a thread of its own (sigwait). So no worker takes them: a worker starts
// with them blocked, whichever thread starts it.
const sigset_t& terminalSignals();

// Runs `make`, which makes a thread, with the terminal's signals blocked on
// the calling thread: the thread made starts with them blocked. The calling
// thread's signals are as before afterwards.
void withTerminalSignalsBlocked(const std::function<void()>& make);

// Gives the calling thread a name: the full one for currentName(), the
// shortened one for the operating system.
void setCurrentThreadName(const std::string& name);

// The name the operating system gets (Linux keeps 15 bytes): the name itself
// when it fits; for a dotted name the longest tail of whole components that
// fits ("com.plinkora.sync.everything" -> "sync.everything"); otherwise its
// last 15 bytes, starting on a whole UTF-8 character.
std::string shortThreadName(const std::string& name);

}  // namespace platform
