#pragma once
// Writes that fail, for a test, in ways that hold for root too (who writes
// into any folder whatever its mode), each undone when its object goes (or
// at end()):
// - FullDisk: no file of this process may grow past 16 bytes (its
//   file-size limit, SIGXFSZ ignored), as on a full disk: a write that
//   needs more fails ("File too large") and the file keeps what it held.
//   Every thread of the process is held to it: make it only while nothing
//   else writes.
// - FolderNotWritable: `folder` is moved aside and a file takes its name,
//   so that nothing can be made in it ("Not a directory"), as in a folder
//   that cannot be written; the folder comes back as it was.
// WriteTrouble holds either, as a table of cases names it.

#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

class FullDisk {
public:
    FullDisk() {
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit small = saved_;
        small.rlim_cur = 16;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    ~FullDisk() { end(); }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    void end() {
        if (std::exchange(ended_, true)) return;
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    static constexpr const char* kReason = "File too large";

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
    bool ended_ = false;
};

class FolderNotWritable {
public:
    explicit FolderNotWritable(std::string folder) : folder_(std::move(folder)), aside_(folder_ + ".aside") {
        std::filesystem::rename(folder_, aside_);
        std::ofstream(folder_) << "a file where the folder was\n";
    }
    ~FolderNotWritable() { end(); }
    FolderNotWritable(const FolderNotWritable&) = delete;
    FolderNotWritable& operator=(const FolderNotWritable&) = delete;

    void end() {
        if (std::exchange(ended_, true)) return;
        std::filesystem::remove(folder_);
        std::filesystem::rename(aside_, folder_);
    }

private:
    std::string folder_, aside_;
    bool ended_ = false;
};

class WriteTrouble {
public:
    enum class Kind { FullDisk, FolderNotWritable };
    static const char* name(Kind kind) { return kind == Kind::FullDisk ? "full disk" : "folder not writable"; }
    // What the reason of a write that fails so says.
    static const char* reason(Kind kind) { return kind == Kind::FullDisk ? FullDisk::kReason : "Not a directory"; }

    // From now on (`folder`: the one that cannot be written).
    void start(Kind kind, const std::string& folder) {
        if (kind == Kind::FullDisk) full_.emplace();
        else folder_.emplace(folder);
    }
    void end() {
        full_.reset();
        folder_.reset();
    }

private:
    std::optional<FullDisk> full_;
    std::optional<FolderNotWritable> folder_;
};
