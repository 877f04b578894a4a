#pragma once
// The signals that end the application: an interrupt (Ctrl-C, SIGINT), a
// termination (SIGTERM), the terminal's hang-up (SIGHUP, the terminal
// closed) and a quit (Ctrl-\, SIGQUIT). None kills the process by itself:
// they are blocked in every thread and taken by a thread of their own. The
// first of the first three asks the application to leave as "quit" does;
// another one, and a quit at any time, ends the process at once, by that
// signal, the terminal's modes put back first. A hang-up after a hang-up is
// not another: a shell whose terminal closes passes the hang-up on to its
// jobs, and the terminal sends it again once the shell has gone. A signal
// the process was started ignoring (SIGHUP under nohup, SIGINT and SIGQUIT
// in a background job of a script) stays ignored, at the line editor's
// prompt too. SIGPIPE is ignored: a closed output is told by the write that
// finds it closed, and leaves as the first of these signals does.

#include <functional>

// Blocks the signals in the calling thread and in every thread made from it
// afterwards, and ignores SIGPIPE: call it first thing in main, before any
// thread is made.
void blockLeavingSignals();

// Starts the thread that takes them (for the rest of the process); `leave`
// runs on it at the first.
void takeLeavingSignals(std::function<void()> leave);
