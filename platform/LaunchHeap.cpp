#include "platform/LaunchHeap.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace platform {

namespace {

#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;   // Linux 5.14 on; older kernels answer EINVAL
#endif

constexpr int kLargestHeapBlock = 4 * 1024 * 1024 * static_cast<int>(sizeof(long));

}  // namespace

bool prepareLaunchHeap(std::size_t bytes) {
    if (bytes == 0 || bytes > (std::size_t{1} << 30)) return false;
    ::mallopt(M_ARENA_MAX, 1);
    if (::mallopt(M_TOP_PAD, static_cast<int>(bytes)) == 0) return false;
    // Setting the pad also stops the C library from raising the size from
    // which a block gets a mapping of its own (128 KB at first) as such
    // blocks are freed: every larger block (the row list of a long task
    // list, a reply's buffer) would be mapped, faulted in page by page and
    // unmapped again at each use. It is set where the library's own rule
    // lets it rise to (32 MB on 64-bit systems).
    ::mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    // Small blocks freed beyond what the thread's cache keeps go back to the
    // heap at once instead of into the fast bins, which every larger request
    // then has to sweep back into the heap first (a list's row arrays after
    // thousands of small frees: the sweeps were 2% of opening a long list).
    ::mallopt(M_MXFAST, 0);
    char* const before = static_cast<char*>(::sbrk(0));
    if (before == reinterpret_cast<char*>(-1)) return false;
    // Blocks well under the mapping threshold come from the top of the heap;
    // the first that does not fit grows the heap by itself plus the pad.
    // Freed, they go back to the top, which keeps the pad.
    constexpr std::size_t kBlock = 32 * 1024;
    std::vector<void*> blocks;
    blocks.reserve(16);
    for (int i = 0; i < 16 && static_cast<char*>(::sbrk(0)) == before; ++i) {
        void* block = std::malloc(kBlock);
        if (!block) break;
        blocks.push_back(block);
    }
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) std::free(*it);
    char* const after = static_cast<char*>(::sbrk(0));
    if (after == reinterpret_cast<char*>(-1) || after <= before) return false;
    constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
    const auto start = (reinterpret_cast<std::uintptr_t>(before) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(after) & ~(kHugePage - 1);
    // Only a hint: where huge pages are off the heap keeps its small pages.
    if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    // The launch uses about all of the growth: its pages are made present in
    // one call rather than one page fault at a time (a fault is costly under
    // virtualisation). Where the system cannot, they come by faults as before.
    constexpr std::uintptr_t kPage = 4096;
    const auto first = (reinterpret_cast<std::uintptr_t>(before) + kPage - 1) & ~(kPage - 1);
    const auto last = reinterpret_cast<std::uintptr_t>(after) & ~(kPage - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, kPopulateWrite);
    return true;
}

}  // namespace platform
