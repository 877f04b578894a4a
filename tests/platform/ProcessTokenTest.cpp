// A process's token in a folder, asked about by other processes: held by a
// real child while it runs or is stopped, gone with a kill, never passed to
// a forked child, seen across pid namespaces without /proc; files of ended
// holders removed without taking a live holder's.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ProcessIdentity.hpp"
#include "platform/ProcessToken.hpp"
#include "tests/platform/ChildProcess.hpp"
#include "tests/platform/TempRoot.hpp"

namespace {

namespace fs = std::filesystem;
using platform::ProcessToken;
using Where = ChildProcess::Where;

class ProcessTokenTest : public TempRoot {
protected:
    std::string folder() const { return (root() / "Senders").string(); }
    bool fileOf(const std::string& token) const { return fs::exists(fs::path(folder()) / token); }
    // A child that holds a token in the folder and tells it.
    std::unique_ptr<ChildProcess> holder(Where where = Where::Here) {
        const std::string in = folder();
        return std::make_unique<ChildProcess>([in] { return ProcessToken::ofThisProcess(in); }, where);
    }
};

TEST_F(ProcessTokenTest, HeldWhileItsProcessRunsOrIsStoppedAndGoneWithAKill) {
    auto child = holder();
    ASSERT_TRUE(child->started()) << child->problem();
    const std::string token = child->said();
    ASSERT_EQ(token.size(), 32u);
    EXPECT_TRUE(ProcessToken::isHeldElsewhere(folder(), token));

    // Stopped (as Ctrl-Z stops it): still held.
    ASSERT_EQ(::kill(child->pid(), SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child->pid(), &status, WUNTRACED), child->pid());
    EXPECT_TRUE(WIFSTOPPED(status));
    EXPECT_TRUE(ProcessToken::isHeldElsewhere(folder(), token));

    // Killed: not held once it has ended, though not yet waited for.
    ASSERT_EQ(::kill(child->pid(), SIGKILL), 0);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child->pid()), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(ProcessToken::isHeldElsewhere(folder(), token)) << "ended, not waited for";
    child->end();
    EXPECT_FALSE(ProcessToken::isHeldElsewhere(folder(), token));
    EXPECT_TRUE(fileOf(token)) << "left until a process makes its token there";
}

// A file left by a holder that has ended goes when a process makes its token
// in the folder; running and stopped holders keep theirs.
TEST_F(ProcessTokenTest, AFileLeftByAnEndedHolderGoesWhenAProcessMakesItsToken) {
    auto ended = holder();
    auto running = holder();
    auto stopped = holder();
    for (auto* child : {ended.get(), running.get(), stopped.get()}) ASSERT_TRUE(child->started()) << child->problem();
    ended->end(SIGKILL);
    ASSERT_EQ(::kill(stopped->pid(), SIGSTOP), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(stopped->pid(), &status, WUNTRACED), stopped->pid());
    // Another name in the folder is no token's: it stays.
    std::ofstream(fs::path(folder()) / "notes.txt") << "kept";

    auto maker = holder();
    ASSERT_TRUE(maker->started()) << maker->problem();
    EXPECT_FALSE(fileOf(ended->said()));
    for (auto* child : {running.get(), stopped.get(), maker.get()}) {
        EXPECT_TRUE(fileOf(child->said()));
        EXPECT_TRUE(ProcessToken::isHeldElsewhere(folder(), child->said()));
    }
    EXPECT_TRUE(fs::exists(fs::path(folder()) / "notes.txt"));
}

// This process's own token: never taken for another's, and asking about it,
// or for it again, does not let its lock go (a child still sees it held). A
// forked child makes a token of its own, sees its parent's as another's, and
// does not keep it: a holder killed while its own child runs lets it go.
TEST_F(ProcessTokenTest, AForkedChildNeitherKeepsItsParentsTokenNorIsTakenForIt) {
    const std::string mine = ProcessToken::ofThisProcess(folder());
    ASSERT_EQ(mine.size(), 32u);
    EXPECT_EQ(ProcessToken::ofThisProcess(folder()), mine);
    EXPECT_FALSE(ProcessToken::isHeldElsewhere(folder(), mine));

    const std::string in = folder();
    ChildProcess child([in, mine] {
        const std::string own = ProcessToken::ofThisProcess(in);
        return own + " " + std::to_string(ProcessToken::isHeldElsewhere(in, mine)) + " " +
               std::to_string(ProcessToken::isHeldElsewhere(in, own));
    });
    ASSERT_TRUE(child.started()) << child.problem();
    std::istringstream said(child.said());
    std::string own;
    int parentsHeld = -1, ownHeld = -1;
    said >> own >> parentsHeld >> ownHeld;
    EXPECT_EQ(own.size(), 32u);
    EXPECT_NE(own, mine);
    EXPECT_EQ(parentsHeld, 1) << "the parent's token is another process's, held";
    EXPECT_EQ(ownHeld, 0);
    EXPECT_TRUE(ProcessToken::isHeldElsewhere(folder(), own));
    EXPECT_EQ(ProcessToken::ofThisProcess(folder()), mine);

    // A holder whose child (forked after it made its token) runs on after the holder is killed.
    ChildProcess parent([in] {
        const std::string token = ProcessToken::ofThisProcess(in);
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            ::alarm(30);   // ends by itself should the test not kill it
            for (;;) ::pause();
        }
        return token + " " + std::to_string(grandchild);
    });
    ASSERT_TRUE(parent.started()) << parent.problem();
    std::istringstream parentSaid(parent.said());
    std::string parentsToken;
    pid_t grandchild = -1;
    parentSaid >> parentsToken >> grandchild;
    ASSERT_GT(grandchild, 0);
    EXPECT_TRUE(ProcessToken::isHeldElsewhere(folder(), parentsToken));
    parent.end(SIGKILL);
    EXPECT_EQ(::kill(grandchild, 0), 0) << "its child runs";
    EXPECT_FALSE(ProcessToken::isHeldElsewhere(folder(), parentsToken)) << "kept alive by its child";
    ::kill(grandchild, SIGKILL);
}

TEST_F(ProcessTokenTest, ATokenWithoutItsFileOrATextThatIsNoTokenIsNotHeld) {
    auto child = holder();
    ASSERT_TRUE(child->started()) << child->problem();
    const std::string token = child->said();
    // A file no process holds (its holder gone, its file not yet removed).
    const std::string unheld(32, 'a');
    std::ofstream(fs::path(folder()) / unheld) << "";
    std::string upper = token;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string texts[] = {
        std::string(32, '0'),                                  // no file
        unheld,                                                // a file nobody holds
        token.substr(1),                                       // short
        token + "0",                                           // long
        upper,                                                 // not as this class writes it
        "../Senders/" + token,                                 // a path
        platform::ProcessIdentity::ofProcess(child->pid()),    // an earlier release's sender
        "",
    };
    for (const std::string& text : texts) EXPECT_FALSE(ProcessToken::isHeldElsewhere(folder(), text)) << text;
    EXPECT_FALSE(ProcessToken::isHeldElsewhere((root() / "elsewhere").string(), token)) << "another folder";
    EXPECT_TRUE(ProcessToken::isHeldElsewhere(folder(), token));

    // A token in another folder lets this process's first one go, file and all.
    const std::string first = ProcessToken::ofThisProcess(folder());
    const std::string other = ProcessToken::ofThisProcess((root() / "Other").string());
    EXPECT_NE(first, other);
    EXPECT_FALSE(fileOf(first));
    EXPECT_TRUE(fs::exists(root() / "Other" / other));

    // No folder to be made: no token, and why.
    platform::Error error;
    EXPECT_EQ(ProcessToken::ofThisProcess((root() / "missing" / "Senders").string(), &error), "");
    EXPECT_TRUE(error);
}

// The case of two containers on one data folder: the holder in a pid
// namespace of its own (where it is process 1, an id that runs here too),
// without /proc (no identity by process id can be had there). Each sees the
// other's token held; its kill lets it go.
TEST_F(ProcessTokenTest, SeenAcrossPidNamespacesWithoutProc) {
    if (!ChildProcess::namespacesAllowed()) GTEST_SKIP() << "this test process may not make namespaces";
    const std::string mine = ProcessToken::ofThisProcess(folder());
    const std::string in = folder();
    ChildProcess child(
        [in, mine] {
            return ProcessToken::ofThisProcess(in) + " " + std::to_string(::getpid()) + " [" +
                   platform::ProcessIdentity::ofProcess(::getpid()) + "] " +
                   std::to_string(ProcessToken::isHeldElsewhere(in, mine));
        },
        Where::OwnPidNamespace);
    ASSERT_TRUE(child.started()) << child.problem();
    std::istringstream said(child.said());
    std::string token, identity;
    int pid = 0, mineHeld = -1;
    said >> token >> pid >> identity >> mineHeld;
    EXPECT_EQ(pid, 1) << "process 1 of its own namespace";
    EXPECT_NE(child.pid(), 1);
    EXPECT_EQ(identity, "[]") << "no /proc there";
    EXPECT_EQ(mineHeld, 1) << "this process's token seen from there";
    EXPECT_TRUE(ProcessToken::isHeldElsewhere(folder(), token));

    child.end(SIGKILL);
    EXPECT_FALSE(ProcessToken::isHeldElsewhere(folder(), token));
}

// Many processes make their tokens at once in a folder full of files of
// ended holders, each removing what it finds left: every one holds its own
// token, its file in place, and the ended holders' files are gone.
TEST_F(ProcessTokenTest, TokensMadeAtOnceWhileLeftFilesAreRemovedAreAllHeld) {
    std::vector<std::string> left;
    for (int n = 0; n < 24; ++n) {
        auto child = holder();
        ASSERT_TRUE(child->started()) << child->problem();
        left.push_back(child->said());
    }
    int start[2], told[2];
    ASSERT_EQ(::pipe(start), 0);
    ASSERT_EQ(::pipe(told), 0);
    const std::string in = folder();
    std::vector<std::unique_ptr<ChildProcess>> makers;
    for (int n = 0; n < 12; ++n)
        makers.push_back(std::make_unique<ChildProcess>([] { return std::string(); }, Where::Here, [=] {
            ::close(start[1]);
            char c;
            (void)!::read(start[0], &c, 1);   // all at once, when the test lets them go
            const std::string line = ProcessToken::ofThisProcess(in) + "\n";
            (void)!::write(told[1], line.data(), line.size());
        }));
    ::close(start[0]);
    ::close(told[1]);
    ::close(start[1]);
    std::set<std::string> tokens;
    std::string text;
    char buffer[512];
    for (ssize_t n; tokens.size() < makers.size() && (n = ::read(told[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
        for (std::size_t end; (end = text.find('\n')) != std::string::npos; text.erase(0, end + 1))
            tokens.insert(text.substr(0, end));
    }
    ::close(told[0]);
    ASSERT_EQ(tokens.size(), makers.size());
    for (const std::string& token : tokens) {
        EXPECT_EQ(token.size(), 32u);
        EXPECT_TRUE(fileOf(token)) << token;
        EXPECT_TRUE(ProcessToken::isHeldElsewhere(folder(), token)) << token;
    }
    for (const std::string& token : left) EXPECT_FALSE(fileOf(token)) << token;
}

}  // namespace
