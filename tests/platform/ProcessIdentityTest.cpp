// Who a process is, kept as text and asked about later: a real child
// process runs, is stopped, ends (first unwaited, then waited for); the
// text of another boot or a reused process id never counts as running.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/ProcessIdentity.hpp"

namespace {

using platform::ProcessIdentity;

// A child that tells its own identity through a pipe, then waits to be killed.
struct Child {
    pid_t pid = -1;
    std::string said;
    Child() {
        int channel[2];
        if (::pipe(channel) != 0) return;
        pid = ::fork();
        if (pid == 0) {
            ::close(channel[0]);
            const std::string mine = ProcessIdentity::current() + "\n";
            (void)!::write(channel[1], mine.data(), mine.size());
            for (;;) ::pause();
        }
        ::close(channel[1]);
        char buffer[256];
        ssize_t n = 0;
        while (said.find('\n') == std::string::npos && (n = ::read(channel[0], buffer, sizeof buffer)) > 0)
            said.append(buffer, static_cast<std::size_t>(n));
        ::close(channel[0]);
        if (!said.empty()) said.pop_back();
    }
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

TEST(ProcessIdentityTest, AChildRunsUntilItHasEndedWhetherOrNotItWasWaitedFor) {
    const std::string mine = ProcessIdentity::current();
    ASSERT_FALSE(mine.empty());
    EXPECT_TRUE(ProcessIdentity::isRunning(mine));
    EXPECT_EQ(ProcessIdentity::ofProcess(::getpid()), mine);

    Child child;
    ASSERT_GT(child.pid, 0);
    // Worked out in the child itself, not the parent's text it was forked with.
    EXPECT_EQ(child.said, ProcessIdentity::ofProcess(child.pid));
    EXPECT_NE(child.said, mine);
    EXPECT_TRUE(ProcessIdentity::isRunning(child.said));

    // Stopped (as Ctrl-Z stops it) is still running.
    ASSERT_EQ(::kill(child.pid, SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child.pid, &status, WUNTRACED), child.pid);
    EXPECT_TRUE(WIFSTOPPED(status));
    EXPECT_TRUE(ProcessIdentity::isRunning(child.said));

    // Killed: ended, first not yet waited for, then waited for.
    ASSERT_EQ(::kill(child.pid, SIGKILL), 0);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(ProcessIdentity::isRunning(child.said)) << "ended, not waited for";
    ASSERT_EQ(::waitpid(child.pid, nullptr, 0), child.pid);
    child.pid = -1;
    EXPECT_FALSE(ProcessIdentity::isRunning(child.said));
    EXPECT_TRUE(ProcessIdentity::ofProcess(-1).empty());
}

TEST(ProcessIdentityTest, AnotherBootAnotherStartTimeOrAStrangeTextIsNotRunning) {
    const std::string mine = ProcessIdentity::current();
    const std::size_t first = mine.find(' ');
    const std::size_t last = mine.rfind(' ');
    ASSERT_NE(first, last);
    const std::string boot = mine.substr(0, first);
    const std::string pid = mine.substr(first + 1, last - first - 1);
    const std::string start = mine.substr(last + 1);
    const std::string otherBoot = std::string(boot.size(), boot[0] == '0' ? '1' : '0');
    const std::string texts[] = {
        otherBoot + " " + pid + " " + start,                    // the same process id and time, another boot
        boot + " " + pid + " " + start + "1",                   // the process id reused by a later process
        boot + " " + pid,                                       // short
        mine + " 7",                                            // long
        boot + " x" + pid + " " + start,                        // no number
        boot + " 0 " + start,
        "",
    };
    for (const std::string& text : texts) EXPECT_FALSE(ProcessIdentity::isRunning(text)) << text;
}

}  // namespace
