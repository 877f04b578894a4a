// Temporary files that a write stopped midway leaves beside its file are
// removed at the next launch: only our own temporary names, only those of
// processes that are gone, never through a link.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/AtomicFile.hpp"
#include "tests/platform/TempRoot.hpp"

namespace fs = std::filesystem;

class AtomicFileTest : public TempRoot {
protected:
    // The id of a process that has ended (and been waited for).
    static pid_t endedProcess() {
        const pid_t child = ::fork();
        if (child == 0) ::_exit(0);
        int status = 0;
        ::waitpid(child, &status, 0);
        return child;
    }
    void file(const fs::path& path) { std::ofstream(path) << "partial"; }
};

TEST_F(AtomicFileTest, RemovesOnlyTheTemporariesOfEndedWriters) {
    const fs::path folder = root() / "settings";
    fs::create_directories(folder);
    const std::string dead = std::to_string(endedProcess());
    const std::string live = std::to_string(::getppid());   // the test's parent runs while the test does
    const std::string self = std::to_string(::getpid());
    struct Case {
        std::string name;
        bool removed;
    } cases[] = {
        {"prefs.plist.tmp-" + dead + "-0", true},
        {"account.password.tmp-" + dead + "-17", true},
        {"prefs.plist.tmp-" + live + "-0", false},     // a running writer's
        {"prefs.plist.tmp-" + self + "-3", false},     // this process's own
        {"prefs.plist", false},
        {"notes.tmp-" + dead, false},                  // not our name
        {"notes.tmp-" + dead + "-", false},
        {"notes.tmp-x" + dead + "-1", false},
        {".tmp-" + dead + "-1", false},
        {"prefs.plist.tmp-" + dead + "-1.bak", false},
    };
    for (const Case& c : cases) file(folder / c.name);
    // A link with a temporary's name is left, and so is what it points at.
    const fs::path target = root() / "target";
    file(target);
    fs::create_symlink(target, folder / ("linked.tmp-" + dead + "-2"));
    fs::create_directory(folder / ("folder.tmp-" + dead + "-4"));

    EXPECT_EQ(platform::AtomicFile::removeStaleTemporaries(folder.string()), 2u);
    for (const Case& c : cases) EXPECT_EQ(fs::exists(folder / c.name), !c.removed) << c.name;
    EXPECT_TRUE(fs::is_symlink(folder / ("linked.tmp-" + dead + "-2")));
    EXPECT_TRUE(fs::exists(target));
    EXPECT_TRUE(fs::is_directory(folder / ("folder.tmp-" + dead + "-4")));

    // A folder that is a link is not looked into.
    const fs::path outside = root() / "outside";
    fs::create_directories(outside);
    file(outside / ("prefs.plist.tmp-" + dead + "-0"));
    fs::create_directory_symlink(outside, root() / "linkedFolder");
    EXPECT_EQ(platform::AtomicFile::removeStaleTemporaries((root() / "linkedFolder").string()), 0u);
    EXPECT_TRUE(fs::exists(outside / ("prefs.plist.tmp-" + dead + "-0")));
}

// A write through the no-follow form lands like any other and leaves no
// temporary behind.
TEST_F(AtomicFileTest, AWriteThatFollowsNoLinkReplacesThePlainFile) {
    const fs::path path = root() / "secret";
    ASSERT_TRUE(platform::AtomicFile::writeNoFollow(path.string(), "one", 0600));
    ASSERT_TRUE(platform::AtomicFile::writeNoFollow(path.string(), "two", 0600));
    auto bytes = platform::AtomicFile::read(path.string(), nullptr, true);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "two");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(root())) ++entries;
    EXPECT_EQ(entries, 2u);   // the bundle folder and the file
}
