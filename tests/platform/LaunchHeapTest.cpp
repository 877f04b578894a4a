#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/LaunchHeap.hpp"

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kOwnAllocator = true;   // the sanitizer's allocator never moves the break
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kOwnAllocator = true;
#else
constexpr bool kOwnAllocator = false;
#endif
#else
constexpr bool kOwnAllocator = false;
#endif

// In a child of its own, as the terminal application does first in main: the
// heap grows at once until the pad lies free at its top, and the main thread
// and a worker allocate, write and free from it afterwards. The break may move
// by less than the pad: room already free at the top of a heap in use (the
// test program's) counts towards it.
TEST(LaunchHeap, GrowsOnceAndKeepsAllocating) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char* const before = static_cast<char*>(::sbrk(0));
        const bool grew = platform::prepareLaunchHeap(std::size_t{4} << 20);
        char* const after = static_cast<char*>(::sbrk(0));
        if (grew == kOwnAllocator) ::_exit(1);
        if (grew && after <= before) ::_exit(2);
        if (grew && ::mallinfo2().keepcost < (std::size_t{4} << 20)) ::_exit(4);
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
        ::_exit(ok ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A large block (a long list's rows) comes from the heap, not from a mapping
// of its own that each use would fault in page by page and unmap again.
TEST(LaunchHeap, LargeBlocksComeFromTheHeap) {
    if (kOwnAllocator) GTEST_SKIP() << "the sanitizer's allocator keeps its own heap";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (!platform::prepareLaunchHeap(std::size_t{4} << 20)) ::_exit(1);
        for (const std::size_t size : {std::size_t{256} << 10, std::size_t{2} << 20, std::size_t{12} << 20}) {
            const std::size_t mapped = ::mallinfo2().hblks;
            void* block = std::malloc(size);
            if (!block) ::_exit(2);
            std::memset(block, 1, size);
            const bool ownMapping = ::mallinfo2().hblks != mapped;
            std::free(block);
            if (ownMapping) ::_exit(3);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(LaunchHeap, RefusesAPadOfNothingOrBeyondAGigabyte) {
    EXPECT_FALSE(platform::prepareLaunchHeap(0));
    EXPECT_FALSE(platform::prepareLaunchHeap(std::size_t{2} << 30));
}
