#pragma once
// What the application sets for its whole process before anything else
// runs: the launch's heap, and how SQLite keeps its memory and locks its
// connections. The terminal application calls it first thing in main; so do
// the benchmarks that run the application's code in their own process, so
// that they measure it as it runs.

namespace app {

// Call once, first, while the process has one thread and SQLite is unused.
void applyProcessSettings();

}  // namespace app
