#include "cli/LeavingSignals.hpp"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <thread>
#include <utility>

#include "cli/LineEditor.hpp"
#include "platform/Thread.hpp"

namespace {

// The signals taken: those of SIGINT, SIGTERM, SIGHUP and SIGQUIT not
// ignored at the launch. Set before any thread is made, only read
// afterwards.
sigset_t gTaken;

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
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        // An ignored one is not waited for: it stays ignored.
        if (ignoredAtLaunch(signal)) continue;
        sigaddset(&gTaken, signal);
        sigaddset(&blocked, signal);
    }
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
            if (first == 0 && signal != SIGQUIT) {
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
    // none of those the line's reader takes (a resize, a continue, a stop).
    platform::withTerminalSignalsBlocked([&] { std::thread(std::move(wait)).detach(); });
}
