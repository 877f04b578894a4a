#pragma once
// For a forked child that stands for a copy of the application stopped
// (Ctrl-Z) while it holds a lock: it leaves the tests' process group first,
// so that only what the test sends to it by its id continues or ends it.
// What goes to the whole group would let the lock go midway: when the shell
// that started the tests ends while the child is stopped, the system sends
// the group, left without a parent in the session, SIGHUP and SIGCONT (the
// SIGHUP ignored under nohup, as by the tests); continued, the child ends
// and its lock with it.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

inline void leaveTheTestsProcessGroup() { ::setpgid(0, 0); }

// Forks a child that takes an exclusive flock on `path` (made when missing)
// and stops itself holding it; returns once it has stopped. Its id, or -1
// when it could not be had or did not stop with the lock: SIGKILL (and a
// waitpid) lets the lock go, SIGCONT too.
inline pid_t forkStoppedLockHolder(const std::string& path) {
    const pid_t holder = ::fork();
    if (holder == 0) {
        leaveTheTestsProcessGroup();
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0600);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(2);
        ::raise(SIGSTOP);
        ::_exit(0);   // lets the lock go
    }
    if (holder < 0) return -1;
    int status = 0;
    if (::waitpid(holder, &status, WUNTRACED) != holder) return -1;
    if (!WIFSTOPPED(status)) return -1;   // (it ended: reaped already)
    return holder;
}
