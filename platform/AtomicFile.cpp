#include "platform/AtomicFile.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <utility>

namespace platform {

namespace {

Error posixError(int code, const std::string& what, const std::string& path) {
    return Error(kPOSIXErrorDomain, code, what + " " + path + ": " + std::strerror(code));
}

constexpr std::string_view kTemporaryMark = ".tmp-";

std::string temporaryNameFor(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    return path + std::string(kTemporaryMark) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

// The process id in a temporary name (NAME.tmp-PID-N), 0 when the name is not one.
pid_t writerOfTemporary(std::string_view name) {
    const std::size_t mark = name.rfind(kTemporaryMark);
    if (mark == std::string_view::npos || mark == 0) return 0;
    std::string_view rest = name.substr(mark + kTemporaryMark.size());
    const std::size_t dash = rest.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash > 9 || dash + 1 == rest.size()) return 0;
    for (std::size_t i = 0; i < rest.size(); ++i)
        if (i != dash && (rest[i] < '0' || rest[i] > '9')) return 0;
    pid_t pid = 0;
    for (char c : rest.substr(0, dash)) pid = pid * 10 + (c - '0');
    return pid;
}

// The folder part and the name part of a path ("." for a bare name).
std::pair<std::string, std::string> splitPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The folder opened without following a link as its last part; -1 and an
// error saying so when it is a link or not a folder.
int openFolderNoFollow(const std::string& folder, Error* error) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) return fd;
    const int code = errno;
    if (code == ELOOP || code == ENOTDIR)
        setError(error, Error(kPOSIXErrorDomain, ELOOP,
                              "The folder " + folder + " is a symbolic link or not a folder; it is not used."));
    else
        setError(error, posixError(code, "Cannot open the folder", folder));
    return -1;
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

// Gives the new temporary file its mode and bytes, flushed to disk, and
// closes it; 0, or the errno of what failed.
int fillAndClose(int fd, const std::uint8_t* p, std::size_t n, mode_t mode) {
    const bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, p, n) && ::fsync(fd) == 0;
    const int code = ok ? 0 : (errno != 0 ? errno : EIO);
    if (::close(fd) != 0 && ok) return errno;
    return code;
}

bool writeBytes(const std::string& path, const std::uint8_t* p, std::size_t n, mode_t mode, Error* error) {
    std::string temporary = temporaryNameFor(path);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        setError(error, posixError(errno, "Cannot create", temporary));
        return false;
    }
    int code = fillAndClose(fd, p, n, mode);
    bool ok = code == 0;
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

Error alreadyThere(const std::string& path) {
    return Error(kPOSIXErrorDomain, EEXIST, "The file " + path + " is there already");
}

// The claim of takeFreeName: an empty file made under `path` only where no
// file is, which the temporary file then replaces.
bool takeNameByClaim(const std::string& temporary, const std::string& path, Error* error) {
    const int claim = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (claim < 0) {
        const int code = errno;
        setError(error, code == EEXIST ? alreadyThere(path) : posixError(code, "Cannot create", path));
        return false;
    }
    struct stat made {};
    const bool known = ::fstat(claim, &made) == 0;
    ::close(claim);
    if (::rename(temporary.c_str(), path.c_str()) == 0) return true;
    const int code = errno;
    // The empty claim goes again (no file is better than an empty one), while it is still the one made.
    struct stat named {};
    if (known && ::lstat(path.c_str(), &named) == 0 && named.st_dev == made.st_dev && named.st_ino == made.st_ino &&
        named.st_size == 0)
        ::unlink(path.c_str());
    setError(error, posixError(code, "Cannot rename " + temporary + " to", path));
    return false;
}

// Gives the filled temporary file the name `path` unless a file has it: in
// one atomic step where the file system allows (a rename that replaces
// nothing, else a second link); where it allows neither (some network and
// FUSE file systems), the name is claimed by making an empty file under it
// only where none is, and the temporary file then takes the place of that
// claim, its own: a reader finds no file, the empty claim or the whole file,
// never a part of it, and of several makers only the one whose claim was
// made goes on. Only something that replaced an empty file in that moment
// (as a file made from nothing) would be replaced in turn: the application
// does that only under the lock of the folder it makes its files in. True,
// or false with an error naming the step that failed (EEXIST: a file has
// the name).
bool takeFreeName(const std::string& temporary, const std::string& path, Error* error) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) return true;
    int code = errno;
    if (code == EINVAL || code == ENOSYS || code == EOPNOTSUPP) {
        if (::link(temporary.c_str(), path.c_str()) == 0) {
            ::unlink(temporary.c_str());
            return true;
        }
        code = errno;
        if (code == EPERM || code == ENOSYS || code == EOPNOTSUPP) return takeNameByClaim(temporary, path, error);
    }
    setError(error,
             code == EEXIST ? alreadyThere(path) : posixError(code, "Cannot give " + temporary + " the name", path));
    return false;
}

}  // namespace

bool AtomicFile::create(const std::string& path, const std::vector<std::uint8_t>& bytes, mode_t mode, Error* error) {
    const std::string temporary = temporaryNameFor(path);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        setError(error, posixError(errno, "Cannot create", temporary));
        return false;
    }
    const int code = fillAndClose(fd, bytes.data(), bytes.size(), mode);
    if (code == 0 && takeFreeName(temporary, path, error)) return true;
    ::unlink(temporary.c_str());
    if (code != 0) setError(error, posixError(code, "Cannot write", temporary));
    return false;
}

bool AtomicFile::writeNoFollow(const std::string& path, const std::string& bytes, mode_t mode, Error* error) {
    const auto [folder, name] = splitPath(path);
    const int dir = openFolderNoFollow(folder, error);
    if (dir < 0) return false;
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISREG(st.st_mode)) {
        ::close(dir);
        setError(error, Error(kPOSIXErrorDomain, ELOOP,
                              "The file " + path + " is a symbolic link or not a plain file; nothing was written."));
        return false;
    }
    const std::string temporary = temporaryNameFor(name);
    const int fd = ::openat(dir, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        setError(error, posixError(errno, "Cannot create", folder + "/" + temporary));
        ::close(dir);
        return false;
    }
    int code = fillAndClose(fd, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), mode);
    bool ok = code == 0;
    // Relative to the folder opened: a folder swapped for a link meanwhile is not followed.
    if (ok && ::renameat(dir, temporary.c_str(), dir, name.c_str()) != 0) {
        ok = false;
        code = errno;
    }
    if (!ok) {
        ::unlinkat(dir, temporary.c_str(), 0);
        setError(error, posixError(code, "Cannot write", path));
    }
    ::close(dir);
    return ok;
}

std::size_t AtomicFile::removeStaleTemporaries(const std::string& folder) {
    const int dir = openFolderNoFollow(folder, nullptr);
    if (dir < 0) return 0;
    DIR* listing = ::fdopendir(dir);
    if (!listing) {
        ::close(dir);
        return 0;
    }
    std::size_t removed = 0;
    const pid_t self = ::getpid();
    while (const dirent* entry = ::readdir(listing)) {
        const pid_t writer = writerOfTemporary(entry->d_name);
        if (writer <= 0 || writer == self) continue;
        // Only a writer that is gone: a process that runs (or that is not ours to ask) keeps its file.
        if (::kill(writer, 0) == 0 || errno != ESRCH) continue;
        struct stat st {};
        if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
        if (::unlinkat(dir, entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(listing);
    return removed;
}

bool AtomicFile::write(const std::string& path, const std::vector<std::uint8_t>& bytes, mode_t mode, Error* error) {
    return writeBytes(path, bytes.data(), bytes.size(), mode, error);
}

bool AtomicFile::write(const std::string& path, const std::string& bytes, mode_t mode, Error* error) {
    return writeBytes(path, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), mode, error);
}

std::optional<std::vector<std::uint8_t>> AtomicFile::read(const std::string& path, Error* error, bool noFollow) {
    int fd = -1;
    if (noFollow) {
        const auto [folder, name] = splitPath(path);
        const int dir = openFolderNoFollow(folder, error);
        if (dir < 0) return std::nullopt;
        fd = ::openat(dir, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        const int code = errno;
        ::close(dir);
        errno = code;
    } else {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0) {
        setError(error, posixError(errno, "Cannot open", path));
        return std::nullopt;
    }
    auto bytes = readOpened(fd, path, error);
    ::close(fd);
    return bytes;
}

std::optional<std::vector<std::uint8_t>> AtomicFile::readOpened(int fd, const std::string& path, Error* error) {
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            setError(error, posixError(errno, "Cannot read", path));
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.insert(bytes.end(), buffer, buffer + n);
    }
    return bytes;
}

bool AtomicFile::remove(const std::string& path, Error* error) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    setError(error, posixError(errno, "Cannot remove", path));
    return false;
}

bool AtomicFile::removeNoFollow(const std::string& path, Error* error) {
    const auto [folder, name] = splitPath(path);
    Error opening;
    const int dir = openFolderNoFollow(folder, &opening);
    if (dir < 0) {
        if (opening.code() == ENOENT) return true;   // no folder, so no file
        setError(error, opening);
        return false;
    }
    const int code = ::unlinkat(dir, name.c_str(), 0) == 0 ? 0 : errno;
    ::close(dir);
    if (code == 0 || code == ENOENT) return true;
    setError(error, posixError(code, "Cannot remove", path));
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
