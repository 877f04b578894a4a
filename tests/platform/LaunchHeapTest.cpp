#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <malloc.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/LaunchHeap.hpp"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOwnAllocator = true;   // the sanitizer's allocator never moves the break
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif
#else
constexpr bool kOwnAllocator = false;
#endif

namespace {

// Runs `body` in a child process of its own (the heap's settings stay
// there) and answers its exit status, -1 when it did not exit normally.
template <class Body>
int exitStatusInChild(Body body) {
    const pid_t child = ::fork();
    if (child < 0) return -1;
    if (child == 0) ::_exit(body());
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

// In a child of its own, as the terminal application does first in main: the
// heap grows at once until the pad lies free at its top, and the main thread
// and a worker allocate, write and free from it afterwards. The break may move
// by less than the pad: room already free at the top of a heap in use (the
// test program's) counts towards it.
TEST(LaunchHeap, GrowsOnceAndKeepsAllocating) {
    EXPECT_EQ(exitStatusInChild([] {
        char* const before = static_cast<char*>(::sbrk(0));
        const bool grew = platform::prepareLaunchHeap(std::size_t{4} << 20);
        char* const after = static_cast<char*>(::sbrk(0));
        if (grew == kOwnAllocator) return 1;
        if (grew && after <= before) return 2;
        if (grew && ::mallinfo2().keepcost < (std::size_t{4} << 20)) return 4;
        bool ok = true;
        auto churn = [&ok] {
            for (int i = 0; i < 2000; ++i) {
                auto* block = static_cast<char*>(std::malloc(static_cast<std::size_t>(16 + i * 37 % 9000)));
                if (!block) {
                    ok = false;
                    return;
                }
                std::memset(block, i & 0xff, 16);
                std::free(block);
            }
        };
        std::thread worker(churn);
        churn();
        worker.join();
        return ok ? 0 : 3;
    }),
              0);
}

// A large block (a long list's rows) comes from the heap, not from a mapping
// of its own that each use would fault in page by page and unmap again.
TEST(LaunchHeap, LargeBlocksComeFromTheHeap) {
    if (kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator keeps its own heap";
    EXPECT_EQ(exitStatusInChild([] {
        if (!platform::prepareLaunchHeap(std::size_t{4} << 20)) return 1;
        for (const std::size_t size : {std::size_t{256} << 10, std::size_t{2} << 20, std::size_t{12} << 20}) {
            const std::size_t mapped = ::mallinfo2().hblks;
            void* block = std::malloc(size);
            if (!block) return 2;
            std::memset(block, 1, size);
            const bool ownMapping = ::mallinfo2().hblks != mapped;
            std::free(block);
            if (ownMapping) return 3;
        }
        return 0;
    }),
              0);
}

// The launch's blocks come from whole 2 MB blocks of the heap that the
// system is asked to back with huge pages: after the first (whose header
// lies on the page below), the small blocks allocated after the preparation
// lie in a mapping flagged so, which begins on a 2 MB boundary and holds the
// whole pad.
TEST(LaunchHeap, BlocksComeFromWhole2MBBlocksAskedForHugePages) {
    if (kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator keeps its own heap";
    if (::access("/sys/kernel/mm/transparent_hugepage/enabled", F_OK) != 0)
        GTEST_SKIP() << "this system has no huge pages for a process's memory";
    // In a process started afresh, as the launch is: a child forked from this
    // one would take its small blocks from the free ones of the heap that the
    // tests run before it in this program left behind.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit([] {
        if (!platform::prepareLaunchHeap(std::size_t{4} << 20)) return 1;
        std::vector<std::uintptr_t> blocks;
        for (int i = 0; i < 1000; ++i) blocks.push_back(reinterpret_cast<std::uintptr_t>(std::malloc(200)));
        std::ifstream smaps("/proc/self/smaps");
        std::string line;
        std::uintptr_t start = 0;
        std::uintptr_t end = 0;
        while (std::getline(smaps, line)) {
            std::uintptr_t from = 0;
            std::uintptr_t to = 0;
            if (std::sscanf(line.c_str(), "%" SCNxPTR "-%" SCNxPTR, &from, &to) == 2) {
                start = from;
                end = to;
            } else if (start <= blocks[1] && blocks[1] < end && line.rfind("VmFlags:", 0) == 0) {
                if (line.find(" hg") == std::string::npos) return 2;
                if (start % (std::uintptr_t{2} << 20) != 0) return 3;
                if (end - start < (std::uintptr_t{4} << 20)) return 4;
                for (std::size_t i = 1; i < blocks.size(); ++i)
                    if (blocks[i] < start || blocks[i] + 200 > end) return 5;
                return 0;
            }
        }
        return 6;
    }()), ::testing::ExitedWithCode(0), "");
}

// Small blocks freed beyond the thread's cache are back in the heap at once,
// not kept in the fast bins for a larger request to sweep up first.
TEST(LaunchHeap, SmallFreedBlocksGoBackToTheHeap) {
    if (kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator keeps its own heap";
    EXPECT_EQ(exitStatusInChild([] {
        if (!platform::prepareLaunchHeap(std::size_t{4} << 20)) return 1;
        std::vector<void*> blocks;
        for (int i = 0; i < 300; ++i) blocks.push_back(std::malloc(static_cast<std::size_t>(24 + i % 4 * 16)));
        for (void* block : blocks) std::free(block);
        return ::mallinfo2().smblks == 0 ? 0 : 2;
    }),
              0);
}

TEST(LaunchHeap, RefusesAPadOfNothingOrBeyondAGigabyte) {
    EXPECT_FALSE(platform::prepareLaunchHeap(0));
    EXPECT_FALSE(platform::prepareLaunchHeap(std::size_t{2} << 30));
}
