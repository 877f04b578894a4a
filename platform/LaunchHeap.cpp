#include "platform/LaunchHeap.hpp"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>

namespace platform {

namespace {

#ifdef MADV_POPULATE_WRITE
constexpr int kPopulateWrite = MADV_POPULATE_WRITE;
#else
constexpr int kPopulateWrite = 23;   // Linux 5.14 on; older kernels answer EINVAL
#endif

constexpr int kLargestHeapBlock = 4 * 1024 * 1024 * static_cast<int>(sizeof(long));

constexpr std::uintptr_t kPage = 4096;
constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;

constexpr std::uintptr_t roundUp(std::uintptr_t value, std::uintptr_t unit) { return (value + unit - 1) & ~(unit - 1); }
constexpr std::uintptr_t roundDown(std::uintptr_t value, std::uintptr_t unit) { return value & ~(unit - 1); }

// The stretch of the heap below the first 2 MB boundary, held for the life
// of the process (never touched: it costs address space only).
void* belowFirstHugePage = nullptr;

// Only whole aligned 2 MB blocks can lie on huge pages, and the heap begins
// anywhere; the launch's blocks come from its top, so the stretch between
// the top and the next 2 MB boundary is taken as one block and held. The
// top is left to begin a little below the boundary: its header, which the
// allocator writes as it grows the heap, lies on a page already in use, so
// no small page is faulted into the 2 MB block before it is asked for huge
// pages. Answers the boundary, or 0 where the heap was not laid out as this
// expects (the block is then given back).
std::uintptr_t holdHeapBelowHugePage(char* end) {
    constexpr std::uintptr_t kHeader = 2 * sizeof(std::size_t);   // a block's size words
    constexpr std::uintptr_t kTopBelowBoundary = 64;
    const std::uintptr_t top = reinterpret_cast<std::uintptr_t>(end) - ::mallinfo2().keepcost;
    std::uintptr_t boundary = roundUp(top, kHugePage);
    if (boundary - top < 2 * kPage) boundary += kHugePage;
    const std::uintptr_t newTop = boundary - kTopBelowBoundary;
    void* const block = std::malloc(newTop - top - sizeof(std::size_t));
    if (!block) return 0;
    if (reinterpret_cast<std::uintptr_t>(block) - kHeader != top) {
        std::free(block);
        return 0;
    }
    belowFirstHugePage = block;
    return boundary;
}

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
    // A small page is costly at its first touch under virtualisation even when
    // made present (some 5 microseconds, against a fraction of that per huge
    // page), so the launch's blocks begin on a 2 MB boundary.
    const std::uintptr_t boundary = holdHeapBelowHugePage(before);
    // Blocks well under the mapping threshold come from the top of the heap;
    // the first that does not fit grows the heap by itself plus the pad.
    // Freed, they go back to the top, which keeps the pad.
    // (The list of them is kept on the stack: a block of the heap's own,
    // still held when they go back, would cut into the pad.)
    constexpr std::size_t kBlock = 32 * 1024;
    std::array<void*, 16> blocks{};
    std::size_t count = 0;
    while (count < blocks.size() && static_cast<char*>(::sbrk(0)) == before) {
        void* block = std::malloc(kBlock);
        if (!block) break;
        blocks[count++] = block;
    }
    while (count > 0) std::free(blocks[--count]);
    char* const after = static_cast<char*>(::sbrk(0));
    if (after == reinterpret_cast<char*>(-1) || after <= before) return false;
    const std::uintptr_t from = boundary != 0 ? boundary : reinterpret_cast<std::uintptr_t>(before);
    const std::uintptr_t start = roundUp(from, kHugePage);
    const std::uintptr_t end = roundDown(reinterpret_cast<std::uintptr_t>(after), kHugePage);
    // Only a hint: where huge pages are off the heap keeps its small pages.
    if (end > start) ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    // The launch uses about all of the growth: its pages are made present in
    // one call rather than one page fault at a time (a fault is costly under
    // virtualisation). Where the system cannot, they come by faults as before.
    const std::uintptr_t first = roundUp(from, kPage);
    const std::uintptr_t last = roundDown(reinterpret_cast<std::uintptr_t>(after), kPage);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, kPopulateWrite);
    return true;
}

}  // namespace platform
