#include "cli/LeavingSignals.hpp"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <thread>
#include <utility>

#include "cli/LineEditor.hpp"
#include "platform/Thread.hpp"

namespace {

// The signals taken: those of SIGINT, SIGTERM and SIGHUP not ignored at the
// launch. Set before any thread is made, only read afterwards.
sigset_t gTaken;

// The signals the line editor catches while it reads a line and takes as the
// end of its input (after putting the disposition found back and sending the
// signal again): an interrupt, a quit, a stop, a hang-up, a termination. Its
// handler replaces an ignored disposition too, so one the process was started
// ignoring is kept blocked in every thread: it never reaches a handler, and
// it is dropped again as the line editor puts the ignored disposition back.
// (The line editor reads on after a continue or a resize: those it may take.)
constexpr int kEndingTheRead[] = {SIGINT, SIGQUIT, SIGTSTP, SIGHUP, SIGTERM};

bool ignoredAtLaunch(int signal) {
    struct sigaction now {};
    return ::sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
}

// Ends the process by `signal` as if nobody had taken it.
[[noreturn]] void endBy(int signal) {
    std::signal(signal, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);   // not reached: the signal ends the process
}

}  // namespace

void blockLeavingSignals() {
    sigemptyset(&gTaken);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        // An ignored one is not waited for: it stays ignored.
        if (ignoredAtLaunch(signal)) continue;
        sigaddset(&gTaken, signal);
        sigaddset(&blocked, signal);
    }
    for (int signal : kEndingTheRead)
        if (ignoredAtLaunch(signal)) sigaddset(&blocked, signal);
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    // A closed output is told by the write that finds it closed (EPIPE),
    // which leaves as quit does, rather than by a signal that would end the
    // process without its clean-up.
    std::signal(SIGPIPE, SIG_IGN);
}

void takeLeavingSignals(std::function<void()> leave) {
    if (sigisemptyset(&gTaken)) return;
    auto wait = [leave = std::move(leave)] {
        platform::setCurrentThreadName("signals");
        int first = 0;
        for (;;) {
            int signal = 0;
            if (sigwait(&gTaken, &signal) != 0) return;
            if (first == 0) {
                first = signal;
                leave();
            } else if (!(signal == SIGHUP && first == SIGHUP)) {
                endLineEditing();
                restoreTerminalModes();
                endBy(signal);
            }
        }
    };
    // Never joined: it waits for signals until the process ends. It takes
    // none of the line editor's (a resize, a stop), whose handlers expect
    // the thread reading the line.
    platform::withTerminalSignalsBlocked([&] { std::thread(std::move(wait)).detach(); });
}
