/*
 * Turns the running thread's stack into printable lines. capture collects return addresses with
 * backtrace, gets raw text for them from backtrace_symbols and drops its own frames. formatFrame
 * then splits each remaining text into module, symbol and offset and demangles the symbol.
 */
#include "platform/CallStack.hpp"

#include <cxxabi.h>
#include <execinfo.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace platform {

namespace {

std::string demangle(const std::string& name) {
    int status = 0;
    // The demangler allocates its result with malloc, hence std::free. A name it cannot decode
    // comes back unchanged.
    std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status),
                                                  std::free);
    return status == 0 && plain ? std::string(plain.get()) : name;
}

// backtrace_symbols gives "module(symbol+0xoffset) [0xaddress]"; symbol and offset may be missing.
std::string formatFrame(int index, const std::string& raw, void* address) {
    std::string module = raw, symbol, offset;
    std::size_t open = raw.find('('), close = raw.find(')', open == std::string::npos ? 0 : open);
    if (open != std::string::npos && close != std::string::npos) {
        module = raw.substr(0, open);
        // "./app(_Z3foov+0x1a) [0x4011]" gives symbol "_Z3foov" and offset "0x1a"; the line ends
        // in "foo() + 0x1a".
        std::string inside = raw.substr(open + 1, close - open - 1);
        std::size_t plus = inside.rfind('+');
        // Without a plus, substr(0, npos) takes the whole text as symbol.
        symbol = inside.substr(0, plus);
        if (plus != std::string::npos) offset = inside.substr(plus + 1);
    }
    if (std::size_t slash = module.rfind('/'); slash != std::string::npos) module = module.substr(slash + 1);
    char head[64];
    std::snprintf(head, sizeof head, "%-4d", index);
    char addr[32];
    std::snprintf(addr, sizeof addr, "%p", address);
    std::string line = std::string(head) + module + "  " + addr;
    // Appended piece by piece: GCC 12 at -O2 misreports "literal" + string&& (-Wrestrict).
    if (!symbol.empty()) {
        line.append(" ").append(demangle(symbol));
        if (!offset.empty()) line.append(" + ").append(offset);
    }
    return line;
}

}  // namespace

std::vector<std::string> CallStack::capture(int skip, int maxFrames) {
    if (skip < 0) skip = 0;
    if (maxFrames <= 0) return {};
    // The 4 spare entries cover our own frames, as `first` is at most 4, so maxFrames lines remain
    // possible after skipping.
    int wanted = maxFrames + skip + 4;
    std::vector<void*> frames(static_cast<std::size_t>(wanted));
    int n = ::backtrace(frames.data(), wanted);
    // One block holds the array and its strings, so a single free releases both. If it is null,
    // lines carry just index and address.
    std::unique_ptr<char*, void (*)(void*)> symbols(::backtrace_symbols(frames.data(), n), std::free);
    // The innermost frames belong to capture() itself (and, under some
    // runtimes, to an interceptor of backtrace): start after the last of ours.
    int first = 1;
    // There is no break: the last match among the first four frames wins.
    for (int i = 0; symbols && i < n && i < 4; ++i)
        if (std::string(symbols.get()[i]).find("CallStack7capture") != std::string::npos) first = i + 1;
    std::vector<std::string> lines;
    for (int i = first + skip; i < n && static_cast<int>(lines.size()) < maxFrames; ++i) {
        std::string raw = symbols ? symbols.get()[i] : "";
        lines.push_back(formatFrame(static_cast<int>(lines.size()), raw, frames[static_cast<std::size_t>(i)]));
    }
    return lines;
}

}  // namespace platform
