#include "app/ProcessSettings.hpp"

#include <sqlite3.h>

#include "platform/LaunchHeap.hpp"

namespace app {

void applyProcessSettings() {
    // Before anything allocates much: the launch's heap in a few large pages.
    platform::prepareLaunchHeap();
    // SQLite keeps no count of the memory it holds (nothing here reads it or
    // sets a limit by it): with the count each of its allocations and frees
    // takes a process-wide lock, some 8,000 at a launch. Set before SQLite
    // is first used, while this is the only thread.
    sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
    // Nor does it lock a connection around each call (the multi-thread
    // mode): the application's one connection is only ever used under the
    // record store's lock (DBDatabase::lock), so no two threads are inside
    // SQLite on it at once, and the file check's connections live on the
    // thread that opens the database. SQLite's mutex was taken and released
    // around every column read of every row, some 16,000 times a launch.
    sqlite3_config(SQLITE_CONFIG_MULTITHREAD);
}

}  // namespace app
