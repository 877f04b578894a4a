#pragma once
// A folder that cannot be written but can still be read, for root too:
// its immutable flag set, so nothing can be made in it or removed from it
// ("Operation not permitted") while what it holds reads as before, as in a
// folder whose owner may not write it. Undone when the object goes (or at
// end()). Not every file system keeps the flag: locked() says whether this
// one did, for the test to skip when it did not.

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <string>
#include <utility>

class LockedFolder {
public:
    explicit LockedFolder(std::string folder) : folder_(std::move(folder)) { locked_ = setImmutable(true); }
    ~LockedFolder() { end(); }
    LockedFolder(const LockedFolder&) = delete;
    LockedFolder& operator=(const LockedFolder&) = delete;

    bool locked() const { return locked_; }
    void end() {
        if (std::exchange(locked_, false)) setImmutable(false);
    }
    static constexpr const char* kReason = "Operation not permitted";

private:
    bool setImmutable(bool on) const {
        const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }

    std::string folder_;
    bool locked_ = false;
};
