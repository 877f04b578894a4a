/*
 * Writes lines to stderr under one mutex, so that concurrent lines do not mix; a call stack takes
 * the lock per line.
 */
#include "store/StoreDiagnostics.hpp"

#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace store_diagnostics {

namespace {
std::mutex& consoleLock() {
    static std::mutex lock;
    return lock;
}
}  // namespace

void consoleLine(const std::string& text) {
    std::lock_guard<std::mutex> guard(consoleLock());
    std::fprintf(stderr, "%s\n", text.c_str());
}

void writeCallStackToConsole(int frames) {
    void* addresses[16];
    // One extra frame covers this function, skipped below: frames = 20 gives 16 addresses, 15
    // printed.
    int wanted = frames + 1 > 16 ? 16 : frames + 1;
    int count = ::backtrace(addresses, wanted);
    char** symbols = ::backtrace_symbols(addresses, count);
    for (int i = 1; i < count; ++i) {
        consoleLine(symbols ? symbols[i] : "?");
    }
    std::free(symbols);
}

}  // namespace store_diagnostics
