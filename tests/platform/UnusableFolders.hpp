#pragma once
// The ways a folder the application makes for itself can stand unusable at
// its path, each with how to make it so, how a person mends it, and words of
// what to do that the error carries: a file in its place (a restore), a
// symbolic link to a folder elsewhere or to nothing, a folder that cannot be
// written, and another user's folder (made by a run as root), which only a
// test run as root can make.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

struct UnusableFolder {
    const char* name;
    std::function<void(const std::filesystem::path&)> make, mend;
    const char* says;
    bool rootOnly;

    // A case only root can make, asked of another user: said and passed over.
    bool skipped() const {
        if (!rootOnly || ::geteuid() == 0) return false;
        std::cout << name << ": skipped, only root can give a folder to another user\n";
        return true;
    }
};

// The cases; a link points to `elsewhere` (a folder) or to `nowhere` (no name).
inline std::vector<UnusableFolder> unusableFolders(const std::filesystem::path& elsewhere,
                                                   const std::filesystem::path& nowhere) {
    namespace fs = std::filesystem;
    auto remove = [](const fs::path& at) { fs::remove(at); };
    return {
        {"a file", [](const fs::path& at) { std::ofstream(at) << "restored"; }, remove, "rename it", false},
        {"a link to a folder elsewhere", [elsewhere](const fs::path& at) { fs::create_directory_symlink(elsewhere, at); },
         remove, "remove the link", false},
        {"a link to nothing", [nowhere](const fs::path& at) { fs::create_directory_symlink(nowhere, at); }, remove,
         "remove the link", false},
        {"a folder that cannot be written",
         [](const fs::path& at) {
             fs::create_directory(at);
             fs::permissions(at, fs::perms::owner_read | fs::perms::owner_exec);
         },
         [](const fs::path& at) { fs::permissions(at, fs::perms::owner_all); }, "chmod u+rwx", false},
        {"a folder of another user (made by a run as root)",
         [](const fs::path& at) {
             fs::create_directory(at);
             ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
         },
         [](const fs::path& at) { ASSERT_EQ(::chown(at.c_str(), ::geteuid(), ::getegid()), 0); }, "chown", true},
    };
}
