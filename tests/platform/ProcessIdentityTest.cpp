// Who a process is, kept as text and asked about later: a real child
// process runs, is stopped, ends (first unwaited, then waited for); the
// text of another boot or a reused process id never counts as running.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/ProcessIdentity.hpp"
#include "tests/platform/ChildProcess.hpp"

namespace {

using platform::ProcessIdentity;

TEST(ProcessIdentityTest, AChildRunsUntilItHasEndedWhetherOrNotItWasWaitedFor) {
    const std::string mine = ProcessIdentity::ofProcess(::getpid());
    ASSERT_FALSE(mine.empty());
    EXPECT_TRUE(ProcessIdentity::isRunning(mine));

    ChildProcess child([] { return ProcessIdentity::ofProcess(::getpid()); });
    ASSERT_TRUE(child.started()) << child.problem();
    // The same text here and in the child itself.
    EXPECT_EQ(child.said(), ProcessIdentity::ofProcess(child.pid()));
    EXPECT_NE(child.said(), mine);
    EXPECT_TRUE(ProcessIdentity::isRunning(child.said()));

    // Stopped (as Ctrl-Z stops it) is still running.
    ASSERT_EQ(::kill(child.pid(), SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child.pid(), &status, WUNTRACED), child.pid());
    EXPECT_TRUE(WIFSTOPPED(status));
    EXPECT_TRUE(ProcessIdentity::isRunning(child.said()));

    // Killed: ended, first not yet waited for, then waited for.
    ASSERT_EQ(::kill(child.pid(), SIGKILL), 0);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child.pid()), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(ProcessIdentity::isRunning(child.said())) << "ended, not waited for";
    child.end();
    EXPECT_FALSE(ProcessIdentity::isRunning(child.said()));
    EXPECT_TRUE(ProcessIdentity::ofProcess(-1).empty());
}

TEST(ProcessIdentityTest, AnotherBootAnotherStartTimeOrAStrangeTextIsNotRunning) {
    const std::string mine = ProcessIdentity::ofProcess(::getpid());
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
