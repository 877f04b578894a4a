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
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction now {};
        // An ignored signal that is blocked would be kept for sigwait instead of dropped.
        if (::sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) continue;
        sigaddset(&gTaken, signal);
    }
    pthread_sigmask(SIG_BLOCK, &gTaken, nullptr);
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
