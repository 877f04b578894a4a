#pragma once
// Who a process is, as a text another process can keep on disk and later
// ask about: whether that very process still runs. A process id alone is
// reused; with the kernel's boot id and the process's start time it names
// one process of one boot. Linux only (/proc), and only between processes
// that share their process ids: one in another pid namespace (another
// container) is not seen, and where /proc cannot be read there is no text.
// Where processes on one folder must see each other whatever their ids,
// ProcessToken serves.

#include <string>
#include <sys/types.h>

namespace platform {

class ProcessIdentity {
public:
    // The text of the process `pid` as it runs now: "<boot id> <pid> <start
    // time>" (the start time in clock ticks since boot, as /proc/<pid>/stat
    // gives it); empty when there is none (or /proc cannot be read).
    static std::string ofProcess(pid_t pid);
    // Whether the process the text names still runs: same boot, the process
    // id taken by a process of the same start time, not ended (a process that
    // has ended and not yet been waited for does not run). False for a text
    // this class did not make.
    static bool isRunning(const std::string& identity);
};

}  // namespace platform
