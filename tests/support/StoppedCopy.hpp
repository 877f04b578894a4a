#pragma once
// For a forked child that stands for a copy of the application stopped
// (Ctrl-Z) while it holds a lock: it leaves the tests' process group first,
// so that only what the test sends to it by its id continues or ends it.
// What goes to the whole group would let the lock go midway: when the shell
// that started the tests ends while the child is stopped, the system sends
// the group, left without a parent in the session, SIGHUP and SIGCONT (the
// SIGHUP ignored under nohup, as by the tests); continued, the child ends
// and its lock with it.

#include <unistd.h>

inline void leaveTheTestsProcessGroup() { ::setpgid(0, 0); }
