#include "platform/ProcessToken.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/AtomicFile.hpp"

namespace platform {

namespace {

constexpr std::size_t kTokenBytes = 16;
// A token's file: the token and this.
constexpr char kFileSuffix[] = ".sender";
// Written at the start of each token's file: what tells it from others' files of a like name.
constexpr char kMark[] = "plinkora process token\n";
constexpr std::size_t kMarkSize = sizeof kMark - 1;

// The token this process holds, its folder (by path and open), and the
// descriptor its lock is on (never closed while the token is held). Under
// tokenLock().
struct Held {
    std::string folder;
    std::string token;
    int fd = -1;
    int dir = -1;
};

std::mutex& tokenLock() {
    static std::mutex lock;
    return lock;
}

Held& held() {
    static Held* state = new Held;
    return *state;
}

// Closes the held descriptors (the lock goes with the file's) and forgets the token.
void letGo(Held& h) {
    if (h.fd >= 0) ::close(h.fd);
    if (h.dir >= 0) ::close(h.dir);
    h = Held{};
}

// A forked child has its parent's descriptors but not its lock: the token is
// not its own. The lock is taken around the fork, so that the child finds
// the state whole.
void lockBeforeFork() { tokenLock().lock(); }
void unlockInParent() { tokenLock().unlock(); }
void forgetInChild() {
    // Closing the child's copy lets go of the child's locks on the file: it has none.
    letGo(held());
    tokenLock().unlock();
}

Error posixError(int code, const std::string& what) {
    return Error(kPOSIXErrorDomain, code, what + ": " + std::strerror(code));
}

bool isToken(const std::string& text) {
    if (text.size() != 2 * kTokenBytes) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string fileName(const std::string& token) { return token + kFileSuffix; }

// Whether `name` is a token's file as this class names it.
bool isTokenFileName(const std::string& name) {
    const std::size_t suffix = sizeof kFileSuffix - 1;
    return name.size() == 2 * kTokenBytes + suffix && name.compare(2 * kTokenBytes, suffix, kFileSuffix) == 0 &&
           isToken(name.substr(0, 2 * kTokenBytes));
}

bool randomToken(std::string& token) {
    unsigned char bytes[kTokenBytes];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    static const char digits[] = "0123456789abcdef";
    token.clear();
    for (unsigned char b : bytes) {
        token += digits[b >> 4];
        token += digits[b & 0xF];
    }
    return true;
}

struct flock wholeFile(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    return lock;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether `name` in the folder is the file open on `fd` (not removed, not replaced).
bool namesFile(int dir, const char* name, int fd) {
    struct stat byName {}, open {};
    return ::fstatat(dir, name, &byName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
           sameFile(byName, open);
}

// Opens `name` in the folder when it is a regular file (never a link, a
// pipe or a device: those are not opened at all); -1 otherwise, with errno
// (ENOENT when there is no such name). `owner`, when given, must own it.
int openRegular(int dir, const std::string& name, int flags, const uid_t* owner = nullptr) {
    struct stat before {};
    if (::fstatat(dir, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) return -1;
    if (!S_ISREG(before.st_mode) || (owner && before.st_uid != *owner)) {
        errno = EPERM;
        return -1;
    }
    const int fd = ::openat(dir, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat open {};
    if (::fstat(fd, &open) != 0 || !sameFile(before, open)) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    return fd;
}

// Whether the file open on `fd` starts with this class's mark.
bool hasMark(int fd) {
    char start[kMarkSize];
    std::size_t got = 0;
    while (got < kMarkSize) {
        const ssize_t n = ::pread(fd, start + got, kMarkSize - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return std::memcmp(start, kMark, kMarkSize) == 0;
}

bool writeMark(int fd) {
    std::size_t put = 0;
    while (put < kMarkSize) {
        const ssize_t n = ::pwrite(fd, kMark + put, kMarkSize - put, static_cast<off_t>(put));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        put += static_cast<std::size_t>(n);
    }
    return true;
}

// Opens the folder at `folder` itself: -1 (errno set) where a symbolic link
// or anything else that is no folder stands there. Nothing is followed.
int openFolderAt(const std::string& folder) {
    return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The folder for tokens, made where missing: its descriptor, or -1 and
// `error` (its path and what to do) where no token of this user can be
// held in it.
int openTokenFolder(const std::string& folder, Error* error) {
    auto refuse = [&](int code, const std::string& text) {
        setError(error, Error(kPOSIXErrorDomain, code, text));
        return -1;
    };
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        const int code = errno;
        return refuse(code, "The folder " + folder + " cannot be made (" + std::strerror(code) +
                                "): let yourself write to the folder it goes in.");
    }
    const int dir = openFolderAt(folder);
    if (dir < 0) {
        const int code = errno;
        struct stat there {};
        const bool looked = ::lstat(folder.c_str(), &there) == 0;
        if (looked && S_ISLNK(there.st_mode))
            return refuse(ELOOP, folder + " is a symbolic link, which is not followed: remove the link (what it "
                                          "points to stays as it is); the folder is made at the next sync.");
        if (looked && !S_ISDIR(there.st_mode))
            return refuse(ENOTDIR, "A file stands where the folder " + folder +
                                       " goes: move it away or rename it; the folder is made at the next sync.");
        return refuse(code, "The folder " + folder + " cannot be opened (" + std::strerror(code) +
                                "): let yourself read and write it (chmod u+rwx).");
    }
    struct stat own {};
    if (::fstat(dir, &own) != 0) {
        const int code = errno;
        ::close(dir);
        return refuse(code, "The folder " + folder + " cannot be looked at: " + std::strerror(code));
    }
    if (own.st_uid != ::geteuid()) {
        ::close(dir);
        return refuse(EPERM, "The folder " + folder + " belongs to another user (user id " +
                                 std::to_string(own.st_uid) +
                                 ", as when the application ran as that user): make it yours (chown) or remove it; "
                                 "the folder is made at the next sync.");
    }
    if ((own.st_mode & (S_IRUSR | S_IWUSR | S_IXUSR)) != (S_IRUSR | S_IWUSR | S_IXUSR)) {
        ::close(dir);
        return refuse(EACCES, "The folder " + folder + " cannot be written: let yourself read and write it (chmod u+rwx).");
    }
    return dir;
}

// Removes the files of tokens no process holds any more, of those this
// class can tell are its own: each only while this process holds its lock,
// so that a maker that took its lock first keeps its file, and one that
// takes it after finds its name gone and makes another. Run while this
// process holds no token in the folder (closing a descriptor of its own
// file would let its lock go).
void removeLeftTokens(int dir) {
    const int listingFd = ::dup(dir);
    if (listingFd < 0) return;
    DIR* listing = ::fdopendir(listingFd);
    if (!listing) {
        ::close(listingFd);
        return;
    }
    const uid_t user = ::geteuid();
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (!isTokenFileName(name)) continue;
        const int fd = openRegular(dir, name, O_RDWR, &user);
        if (fd < 0) continue;
        struct flock lock = wholeFile(F_WRLCK);
        if (::fcntl(fd, F_SETLK, &lock) == 0 && hasMark(fd) && namesFile(dir, name.c_str(), fd))
            ::unlinkat(dir, name.c_str(), 0);
        ::close(fd);   // and the lock with it
    }
    ::closedir(listing);
}

// Makes a token in the folder and takes its lock; false and `error` when none can be held there.
bool makeToken(const std::string& folder, Held& made, Error* error) {
    const int dir = openTokenFolder(folder, error);
    if (dir < 0) return false;
    removeLeftTokens(dir);
    Error failure(kPOSIXErrorDomain, EAGAIN, "No token could be held in " + folder);
    std::string token;
    // Another attempt only where a removal of left files took this one's name meanwhile.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (!randomToken(token)) {
            failure = posixError(errno, "No random bytes for a token");
            break;
        }
        const std::string name = fileName(token);
        const int fd = ::openat(dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            failure = posixError(errno, "No file can be made in the folder " + folder +
                                            " (let yourself write it, or free some space)");
            break;
        }
        // Marked before it is locked: a remover that takes it meanwhile
        // removes it, and this maker, finding its name gone, makes another.
        if (!writeMark(fd)) {
            const int code = errno;
            ::close(fd);
            ::unlinkat(dir, name.c_str(), 0);
            failure = posixError(code, "No file can be written in the folder " + folder + " (free some space)");
            break;
        }
        struct flock lock = wholeFile(F_WRLCK);
        if (::fcntl(fd, F_SETLK, &lock) != 0) {
            const int code = errno;
            ::close(fd);
            if (code == EACCES || code == EAGAIN) continue;   // being removed (its remover holds it)
            ::unlinkat(dir, name.c_str(), 0);
            failure = posixError(code, "The file system of the folder " + folder + " has no record locks");
            break;
        }
        if (!namesFile(dir, name.c_str(), fd)) {
            ::close(fd);
            continue;
        }
        made = Held{folder, token, fd, dir};
        return true;
    }
    ::close(dir);
    setError(error, failure);
    return false;
}

// Whether the held token's folder is still the one at its path, and its
// file still there under its name: only then can other processes see it.
bool stillInPlace(const Held& h) {
    const int dir = openFolderAt(h.folder);
    if (dir < 0) return false;
    struct stat now {}, then {};
    const bool same = ::fstat(dir, &now) == 0 && ::fstat(h.dir, &then) == 0 && sameFile(now, then) &&
                      namesFile(dir, fileName(h.token).c_str(), h.fd);
    ::close(dir);
    return same;
}

}  // namespace

std::string ProcessToken::ofThisProcess(const std::string& folder, Error* error) {
    static std::once_flag registered;
    std::call_once(registered, [] { ::pthread_atfork(lockBeforeFork, unlockInParent, forgetInChild); });
    std::lock_guard<std::mutex> guard(tokenLock());
    Held& h = held();
    if (h.fd >= 0) {
        const bool inPlace = stillInPlace(h);
        if (inPlace && h.folder == folder) return h.token;
        // Another folder: the earlier token goes, its file first (under its
        // lock, so no one else's). One no longer in place (its folder
        // removed, replaced or moved, its file removed) is only let go:
        // nothing else can see it, and what is there now is not its own.
        if (inPlace) ::unlinkat(h.dir, fileName(h.token).c_str(), 0);
        letGo(h);
    }
    return makeToken(folder, h, error) ? h.token : std::string();
}

bool ProcessToken::isHeldElsewhere(const std::string& folder, const std::string& token) {
    if (!isToken(token)) return false;
    {
        std::lock_guard<std::mutex> guard(tokenLock());
        const Held& h = held();
        if (h.fd >= 0 && token == h.token) return false;
    }
    const int dir = openFolderAt(folder);
    if (dir < 0) {
        // No folder (or a file in its place): no one holds a token there. A
        // symbolic link is not looked through: held, as far as can be told.
        if (errno == ENOENT) return false;
        struct stat there {};
        return ::lstat(folder.c_str(), &there) != 0 || S_ISLNK(there.st_mode) || S_ISDIR(there.st_mode);
    }
    int fd = openRegular(dir, fileName(token), O_RDONLY);
    // An earlier release's file: the token alone.
    if (fd < 0 && errno == ENOENT) fd = openRegular(dir, token, O_RDONLY);
    const int openError = errno;
    ::close(dir);
    if (fd < 0) return openError != ENOENT && openError != EPERM;
    struct flock lock = wholeFile(F_WRLCK);
    const bool asked = ::fcntl(fd, F_GETLK, &lock) == 0;
    ::close(fd);
    // Held also for a moment while another process removes a file left by a holder that has ended.
    return !asked || lock.l_type != F_UNLCK;
}

}  // namespace platform
