#include "platform/AtomicFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform {

namespace {

Error posixError(int code, const std::string& what, const std::string& path) {
    return Error(kPOSIXErrorDomain, code, what + " " + path + ": " + std::strerror(code));
}

std::string temporaryNameFor(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

bool writeAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        ssize_t written = ::write(fd, p, n);
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += written;
        n -= static_cast<std::size_t>(written);
    }
    return true;
}

bool writeBytes(const std::string& path, const std::uint8_t* p, std::size_t n, mode_t mode, Error* error) {
    std::string temporary = temporaryNameFor(path);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        setError(error, posixError(errno, "Cannot create", temporary));
        return false;
    }
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, p, n) && ::fsync(fd) == 0;
    int code = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        setError(error, posixError(code, "Cannot write", path));
    }
    return ok;
}

}  // namespace

bool AtomicFile::write(const std::string& path, const std::vector<std::uint8_t>& bytes, mode_t mode, Error* error) {
    return writeBytes(path, bytes.data(), bytes.size(), mode, error);
}

bool AtomicFile::write(const std::string& path, const std::string& bytes, mode_t mode, Error* error) {
    return writeBytes(path, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), mode, error);
}

std::optional<std::vector<std::uint8_t>> AtomicFile::read(const std::string& path, Error* error, bool noFollow) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
    if (fd < 0) {
        setError(error, posixError(errno, "Cannot open", path));
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int code = errno;
            ::close(fd);
            setError(error, posixError(code, "Cannot read", path));
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    ::close(fd);
    return bytes;
}

bool AtomicFile::remove(const std::string& path, Error* error) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    setError(error, posixError(errno, "Cannot remove", path));
    return false;
}

std::string AtomicFile::freePathBeside(const std::string& path, const std::string& suffix) {
    std::string candidate = path + suffix;
    struct stat st {};
    for (int n = 2; ::lstat(candidate.c_str(), &st) == 0; ++n) candidate = path + suffix + "-" + std::to_string(n);
    return candidate;
}

std::optional<std::string> AtomicFile::moveAside(const std::string& path, const std::string& suffix, Error* error) {
    std::string aside = freePathBeside(path, suffix);
    if (::rename(path.c_str(), aside.c_str()) == 0) return aside;
    setError(error, posixError(errno, "Cannot move aside", path));
    return std::nullopt;
}

}  // namespace platform
