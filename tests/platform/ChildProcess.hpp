#pragma once
// A child process for tests of what one process sees of another. Forked
// from the test, it tells the test one line (what `tell` returns, worked out
// in the child) through a pipe, then runs `then`: by default it waits to be
// killed. With Where::OwnPidNamespace it runs as another container's process
// would: in a pid namespace of its own, where it is process 1, with an empty
// file system mounted over /proc (in a mount namespace of its own), so that
// nothing of it is known by the test's process ids and it reads nothing of
// the test's processes. A process between the two (in the test's namespace)
// makes that namespace, waits for the child and ends with its status.

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

class ChildProcess {
public:
    enum class Where { Here, OwnPidNamespace };

    explicit ChildProcess(const std::function<std::string()>& tell, Where where = Where::Here,
                          const std::function<void()>& then = {}) {
        int channel[2];
        if (::pipe2(channel, O_CLOEXEC) != 0) {
            problem_ = "no pipe";
            return;
        }
        const pid_t forked = ::fork();
        if (forked == 0) {
            ::close(channel[0]);
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (where == Where::Here) run(channel[1], tell, then);
            runInOwnNamespace(channel[1], tell, then);
        }
        ::close(channel[1]);
        if (forked < 0) {
            ::close(channel[0]);
            problem_ = "no fork";
            return;
        }
        waited_ = forked;
        if (where == Where::Here) pid_ = forked;
        // Lines: "pid N" (the child's process id here, from the process between), "said TEXT", "failed WHY".
        std::string lines;
        char buffer[256];
        ssize_t n = 0;
        // The two lines of the namespace's case come in either order.
        while ((!said_ || pid_ <= 0) && problem_.empty() && (n = ::read(channel[0], buffer, sizeof buffer)) != 0) {
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            lines.append(buffer, static_cast<std::size_t>(n));
            for (std::size_t end; (end = lines.find('\n')) != std::string::npos; lines.erase(0, end + 1)) {
                const std::string line = lines.substr(0, end);
                if (line.rfind("pid ", 0) == 0) pid_ = std::stoi(line.substr(4));
                if (line.rfind("said ", 0) == 0) said_ = line.substr(5);
                if (line.rfind("failed ", 0) == 0) problem_ = line.substr(7);
            }
        }
        ::close(channel[0]);
        if ((!said_ || pid_ <= 0) && problem_.empty()) problem_ = "ended without a word";
    }
    ~ChildProcess() {
        if (waited_ > 0) end(SIGKILL);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Whether the child runs and has told its line; else why not.
    bool started() const { return said_.has_value() && pid_ > 0; }
    const std::string& problem() const { return problem_; }
    // Its process id in the test's namespace.
    pid_t pid() const { return pid_; }
    const std::string& said() const {
        static const std::string nothing;
        return said_ ? *said_ : nothing;
    }
    // Sends `signal` (none: waits for its own end); the status it ended with.
    // The child's id unknown, the process between gets it (and its child
    // ends with it).
    int end(int signal = 0) {
        if (signal) ::kill(pid_ > 0 ? pid_ : waited_, signal);
        int status = 0;
        while (::waitpid(waited_, &status, 0) < 0 && errno == EINTR) {
        }
        waited_ = -1;
        pid_ = -1;
        return status;
    }

    // Whether this test process may make namespaces of its own (else a test skips what needs them).
    static bool namespacesAllowed() {
        static const bool allowed = [] {
            ChildProcess probe([] { return std::string(); }, Where::OwnPidNamespace);
            return probe.started();
        }();
        return allowed;
    }

private:
    [[noreturn]] static void run(int channel, const std::function<std::string()>& tell,
                                 const std::function<void()>& then) {
        say(channel, "said " + tell());
        ::close(channel);
        if (then) then();
        for (;;) ::pause();
    }
    [[noreturn]] static void runInOwnNamespace(int channel, const std::function<std::string()>& tell,
                                               const std::function<void()>& then) {
        // Without the right to make namespaces, in a user namespace of its own (no root needed).
        if (::unshare(CLONE_NEWPID | CLONE_NEWNS) != 0 && ::unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS) != 0)
            fail(channel, std::string("unshare: ") + std::strerror(errno));
        const pid_t child = ::fork();
        if (child < 0) fail(channel, "no fork");
        if (child == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // Mounts made here stay here; then /proc shows nothing.
            if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
                fail(channel, std::string("mount: ") + std::strerror(errno));
            run(channel, tell, then);
        }
        say(channel, "pid " + std::to_string(child));
        ::close(channel);
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    static void say(int channel, const std::string& line) {
        const std::string text = line + "\n";
        (void)!::write(channel, text.data(), text.size());
    }
    [[noreturn]] static void fail(int channel, const std::string& why) {
        say(channel, "failed " + why);
        ::_exit(1);
    }

    pid_t pid_ = -1;      // the child's id here
    pid_t waited_ = -1;   // the process this one waits for: the child, or the process between
    std::optional<std::string> said_;
    std::string problem_;
};
