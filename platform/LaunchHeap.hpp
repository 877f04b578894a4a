#pragma once

#include <cstddef>

namespace platform {

// Prepares the heap for a launch: every thread allocates from the one heap
// of the process, which grows once by `bytes` (kept as its top pad from
// then on) from a 2 MB boundary (the stretch of the heap below it is held,
// untouched, for the life of the process), and the system is asked to back
// the whole 2 MB blocks of that growth with huge pages where it allows them
// on request; the growth's pages are then made present at once. A launch
// takes no page fault for its allocations until it outgrows the pad, and a
// worker thread starts without mapping and faulting in a heap of its own.
// Blocks up to 32 MB come from the heap, and a freed one is used again
// rather than unmapped; small blocks freed beyond the thread's cache go back
// to the heap at once (no fast bins).
// Call once, first thing in main, before any thread starts. Returns whether
// the heap grew (not under an allocator that does not grow it, such as a
// sanitizer's).
bool prepareLaunchHeap(std::size_t bytes = std::size_t{4} << 20);

}  // namespace platform
