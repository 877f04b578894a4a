// Temporary files that a write stopped midway leaves beside its file are
// removed at the next launch: only our own temporary names, only those of
// processes that are gone, never through a link.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/AtomicFile.hpp"
#include "tests/support/FileSystemWithoutLinks.hpp"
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

// A file made only where none is: the first of several makers (threads of
// this process here, copies of the application in use) gets the name, the
// others are told the file is there and change nothing; no temporary is
// left. Also on a file system that can neither rename without replacing nor
// give a file a second link, where the file takes the name of an empty
// claim made first.
TEST_F(AtomicFileTest, ACreateNeverReplacesAFileAndOnlyOneOfManyMakersGetsTheName) {
    auto bytesOf = [](const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); };
    for (const bool withoutLinks : {false, true}) {
        SCOPED_TRACE(withoutLinks ? "no rename without replacing, no links" : "a local file system");
        const fs::path folder = root() / (withoutLinks ? "without-links" : "local");
        fs::create_directories(folder);
        const fs::path path = folder / "made";
        auto text = [&] {
            auto bytes = platform::AtomicFile::read(path.string());
            return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
        };
        std::optional<FileSystemWithoutLinks> fileSystem;
        if (withoutLinks) fileSystem.emplace();

        platform::Error error;
        ASSERT_TRUE(platform::AtomicFile::create(path.string(), bytesOf("first"), 0600, &error))
            << error.localizedDescription();
        EXPECT_EQ(text(), "first");
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
        EXPECT_FALSE(platform::AtomicFile::create(path.string(), bytesOf("second"), 0600, &error));
        EXPECT_EQ(error.code(), EEXIST);
        EXPECT_EQ(text(), "first");
        // An empty file is a file too: left as it is.
        std::ofstream(folder / "empty");
        EXPECT_FALSE(platform::AtomicFile::create((folder / "empty").string(), bytesOf("x"), 0600, nullptr));
        EXPECT_EQ(fs::file_size(folder / "empty"), 0u);

        fs::remove(path);
        std::atomic<int> made{0}, refused{0};
        std::vector<std::thread> makers;
        for (int i = 0; i < 8; ++i) {
            makers.emplace_back([&, i] {
                platform::Error failure;
                if (platform::AtomicFile::create(path.string(), bytesOf("maker " + std::to_string(i)), 0600,
                                                 &failure))
                    ++made;
                else if (failure.code() == EEXIST)
                    ++refused;
            });
        }
        for (auto& maker : makers) maker.join();
        EXPECT_EQ(made.load(), 1);
        EXPECT_EQ(refused.load(), 7);
        EXPECT_EQ(text().rfind("maker ", 0), 0u) << text();
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++entries;
        EXPECT_EQ(entries, 2u);   // the empty file and the one made: no temporary or claim left
        if (fileSystem) {
            EXPECT_GT(fileSystem->refused(), 0);
        }
    }
}
