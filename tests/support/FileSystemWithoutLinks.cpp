#include "tests/support/FileSystemWithoutLinks.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

std::atomic<bool> refusing{false};
std::atomic<int> refusals{0};

}  // namespace

// The test program's own definitions, taken in place of the C library's by
// every call in it (the platform layer's too); outside the object's life
// they do what the C library does.
extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) noexcept {
    if (refusing && (flags & RENAME_NOREPLACE)) {
        ++refusals;
        errno = EINVAL;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}

extern "C" int link(const char* from, const char* to) noexcept {
    if (refusing) {
        ++refusals;
        errno = EPERM;
        return -1;
    }
    return ::linkat(AT_FDCWD, from, AT_FDCWD, to, 0);
}

FileSystemWithoutLinks::FileSystemWithoutLinks() { refusing = true; }

FileSystemWithoutLinks::~FileSystemWithoutLinks() { refusing = false; }

int FileSystemWithoutLinks::refused() const { return refusals; }
