// A process's token in a folder, asked about by other processes: held by a
// real child while it runs or is stopped, gone with a kill, never passed to
// a forked child, seen across pid namespaces without /proc; files of ended
// holders removed without taking a live holder's, and nothing else removed;
// the folder refused where a file, a link or another user's folder stands,
// and taken once that is mended.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ProcessIdentity.hpp"
#include "platform/ProcessToken.hpp"
#include "tests/platform/ChildProcess.hpp"
#include "tests/platform/TempRoot.hpp"
#include "tests/platform/UnusableFolders.hpp"

namespace {

namespace fs = std::filesystem;
using platform::ProcessToken;
using Where = ChildProcess::Where;

class ProcessTokenTest : public TempRoot {
protected:
    std::string folder() const { return (root() / "Senders").string(); }
    bool fileOf(const std::string& token) const { return fs::exists(fs::path(folder()) / (token + ".sender")); }
    // Every name under `where` with its content (a link: where it points), walked without following links.
    static std::map<std::string, std::string> contents(const fs::path& where) {
        std::map<std::string, std::string> found;
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(where, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec)) {
            const fs::path& path = it->path();
            std::string what;
            if (fs::is_symlink(fs::symlink_status(path)))
                what = "-> " + fs::read_symlink(path).string();
            else if (fs::is_regular_file(fs::symlink_status(path))) {
                std::ostringstream bytes;
                bytes << std::ifstream(path).rdbuf();
                what = bytes.str();
            }
            found[path.lexically_relative(where).string()] = what;
        }
        return found;
    }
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
    std::ofstream(fs::path(folder()) / (unheld + ".sender")) << "plinkora process token\n";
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
    EXPECT_TRUE(fs::exists(root() / "Other" / (other + ".sender")));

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

// Where the folder goes stands something else: a file, a symbolic link (to
// a folder elsewhere, where a cache names its files with 32 hex digits, or
// to nothing), a folder that cannot be written, another user's folder. No
// token is made, the error names the path and what to do, nothing is made,
// opened or removed through a link, and once the person mends it a token is
// made in the same process, without a restart.
TEST_F(ProcessTokenTest, TheFolderIsRefusedWhereItIsNotThisUsersOwnAndTakenOnceMended) {
    const fs::path elsewhere = root() / "cache";
    fs::create_directories(elsewhere);
    const std::string cached(32, 'c');
    std::ofstream(elsewhere / cached) << "cached bytes";
    // Even a file as this class writes one, unheld: not its own there.
    std::ofstream(elsewhere / (std::string(32, 'd') + ".sender")) << "plinkora process token\n";
    const fs::path senders = folder();
    for (const UnusableFolder& c : unusableFolders(elsewhere, root() / "nowhere")) {
        SCOPED_TRACE(c.name);
        if (c.skipped()) continue;
        c.make(senders);
        platform::Error error;
        EXPECT_EQ(ProcessToken::ofThisProcess(folder(), &error), "");
        EXPECT_NE(error.localizedDescription().find(folder()), std::string::npos) << error.localizedDescription();
        EXPECT_NE(error.localizedDescription().find(c.says), std::string::npos) << error.localizedDescription();
        // Asking about a token there looks through no link: held, as far as can be told.
        EXPECT_EQ(ProcessToken::isHeldElsewhere(folder(), std::string(32, 'd')),
                  fs::is_symlink(fs::symlink_status(senders)));
        EXPECT_EQ(contents(root() / "cache"), (std::map<std::string, std::string>{
                                                   {cached, "cached bytes"},
                                                   {std::string(32, 'd') + ".sender", "plinkora process token\n"}}));
        EXPECT_FALSE(fs::exists(fs::symlink_status(root() / "nowhere")));

        c.mend(senders);
        const std::string token = ProcessToken::ofThisProcess(folder(), &error);
        ASSERT_EQ(token.size(), 32u) << error.localizedDescription();
        EXPECT_TRUE(fileOf(token));
        fs::remove_all(senders);
    }
}

// Removed are only files this class can tell are its own: a regular file of
// this user, named as it names them, its mark inside, unheld. A cache's file
// of 32 hex digits, a file of that name from an earlier release, one of the
// name without the mark, a link of the name (and what it points to), a pipe
// and another user's file all stay.
TEST_F(ProcessTokenTest, OnlyFilesItCanTellAreItsOwnAreRemoved) {
    auto ended = holder();
    ASSERT_TRUE(ended->started()) << ended->problem();
    ended->end(SIGKILL);
    const fs::path in = folder();
    const std::string mark = "plinkora process token\n";
    auto name = [](char c) { return std::string(32, c) + ".sender"; };
    std::ofstream(in / std::string(32, '1')) << "";                 // an earlier release's, or a cache's
    std::ofstream(in / std::string(32, '2')) << "cached bytes";
    std::ofstream(in / name('3')) << "someone else's";              // no mark
    std::ofstream(in / name('4')) << "";                            // not yet marked
    std::ofstream(root() / "outside") << mark;
    fs::create_symlink(root() / "outside", in / name('5'));         // a link of the name
    ASSERT_EQ(::mkfifo((in / name('6')).c_str(), 0644), 0);         // a pipe
    std::ofstream(in / name('7')) << mark;                          // another user's
    const bool asRoot = ::geteuid() == 0;
    if (asRoot) {
        ASSERT_EQ(::chown((in / name('7')).c_str(), 65534, 65534), 0);
    }
    const auto kept = contents(in);

    const std::string mine = ProcessToken::ofThisProcess(folder());
    ASSERT_EQ(mine.size(), 32u);
    EXPECT_FALSE(fileOf(ended->said())) << "an ended holder's file goes";
    auto now = contents(in);
    now.erase(mine + ".sender");
    auto expected = kept;
    expected.erase(ended->said() + ".sender");
    if (!asRoot) {
        // Without root the file cannot be another user's: as this user's, marked and unheld, it goes.
        expected.erase(name('7'));
    }
    EXPECT_EQ(now, expected);
    EXPECT_TRUE(fs::exists(root() / "outside"));
}

// A file of an earlier release (the token alone as its name), locked by a
// copy of that release still running: its adds are seen on their way.
TEST_F(ProcessTokenTest, AnEarlierReleasesTokenIsStillSeenHeld) {
    fs::create_directories(folder());
    const std::string token(32, '9');
    const std::string path = (fs::path(folder()) / token).string();
    ChildProcess earlier([path] {
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT, 0644);
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        return fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? std::string("held") : std::string("not held");
    });
    ASSERT_TRUE(earlier.started()) << earlier.problem();
    ASSERT_EQ(earlier.said(), "held");
    EXPECT_TRUE(ProcessToken::isHeldElsewhere(folder(), token));
    earlier.end(SIGKILL);
    EXPECT_FALSE(ProcessToken::isHeldElsewhere(folder(), token));
    ASSERT_EQ(ProcessToken::ofThisProcess(folder()).size(), 32u);
    EXPECT_TRUE(fs::exists(path)) << "not removed: nothing tells it is this class's";
}

// The token's file or folder taken away while it is held (by hand, a
// restore): no other process could see it, so the next ask makes a token
// anew where it can, and says why where it cannot; the folder elsewhere
// keeps this process's file untouched.
TEST_F(ProcessTokenTest, ATokenWhoseFileOrFolderIsTakenAwayIsMadeAnew) {
    const std::string first = ProcessToken::ofThisProcess(folder());
    ASSERT_EQ(first.size(), 32u);
    fs::remove(fs::path(folder()) / (first + ".sender"));
    const std::string second = ProcessToken::ofThisProcess(folder());
    ASSERT_EQ(second.size(), 32u);
    EXPECT_NE(second, first);
    EXPECT_TRUE(fileOf(second));

    // The folder moved aside and a file put in its place.
    fs::rename(folder(), root() / "Senders.old");
    std::ofstream(folder()) << "restored";
    platform::Error error;
    EXPECT_EQ(ProcessToken::ofThisProcess(folder(), &error), "");
    EXPECT_NE(error.localizedDescription().find("rename it"), std::string::npos) << error.localizedDescription();
    EXPECT_TRUE(fs::exists(root() / "Senders.old" / (second + ".sender")));
    fs::remove(folder());
    const std::string third = ProcessToken::ofThisProcess(folder());
    ASSERT_EQ(third.size(), 32u);
    EXPECT_TRUE(fileOf(third));
}

}  // namespace
