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

// The token this process holds, its folder and the descriptor its lock is on
// (never closed while the token is held). Under tokenLock().
struct Held {
    std::string folder;
    std::string token;
    int fd = -1;
};

std::mutex& tokenLock() {
    static std::mutex lock;
    return lock;
}

Held& held() {
    static Held* state = new Held;
    return *state;
}

// A forked child has its parent's descriptor but not its lock: the token is
// not its own. The lock is taken around the fork, so that the child finds
// the state whole.
void lockBeforeFork() { tokenLock().lock(); }
void unlockInParent() { tokenLock().unlock(); }
void forgetInChild() {
    Held& h = held();
    // Closing the child's copy lets go of the child's locks on the file: it has none.
    if (h.fd >= 0) ::close(h.fd);
    h = Held{};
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

// Whether `name` in the folder is the file open on `fd` (not removed, not replaced).
bool namesFile(int dir, const char* name, int fd) {
    struct stat byName {}, open {};
    return ::fstatat(dir, name, &byName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
           byName.st_dev == open.st_dev && byName.st_ino == open.st_ino;
}

// Removes the files of tokens no process holds any more: each only while
// this process holds its lock, so that a maker that took its lock first
// keeps its file, and one that takes it after finds its name gone and makes
// another. Run while this process holds no token (closing a descriptor of
// its own file would let its lock go).
void removeLeftTokens(int dir) {
    const int listingFd = ::dup(dir);
    if (listingFd < 0) return;
    DIR* listing = ::fdopendir(listingFd);
    if (!listing) {
        ::close(listingFd);
        return;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (!isToken(name)) continue;
        const int fd = ::openat(dir, name.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        struct flock lock = wholeFile(F_WRLCK);
        if (::fcntl(fd, F_SETLK, &lock) == 0 && namesFile(dir, name.c_str(), fd)) ::unlinkat(dir, name.c_str(), 0);
        ::close(fd);   // and the lock with it
    }
    ::closedir(listing);
}

// Makes a token in the folder and takes its lock; false and `error` when none can be held there.
bool makeToken(const std::string& folder, Held& made, Error* error) {
    if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
        setError(error, posixError(errno, "Cannot make the folder " + folder));
        return false;
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
        setError(error, posixError(errno, "Cannot open the folder " + folder));
        return false;
    }
    removeLeftTokens(dir);
    Error failure(kPOSIXErrorDomain, EAGAIN, "No token could be held in " + folder);
    std::string token;
    // Another attempt only where a removal of left files took this one's name meanwhile.
    for (int attempt = 0; attempt < 8; ++attempt) {
        if (!randomToken(token)) {
            failure = posixError(errno, "No random bytes for a token");
            break;
        }
        const int fd = ::openat(dir, token.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            failure = posixError(errno, "Cannot make a token's file in " + folder);
            break;
        }
        struct flock lock = wholeFile(F_WRLCK);
        if (::fcntl(fd, F_SETLK, &lock) != 0) {
            const int code = errno;
            ::close(fd);
            if (code == EACCES || code == EAGAIN) continue;   // being removed (its remover holds it)
            ::unlinkat(dir, token.c_str(), 0);
            failure = posixError(code, "Cannot lock a token's file in " + folder);
            break;
        }
        if (!namesFile(dir, token.c_str(), fd)) {
            ::close(fd);
            continue;
        }
        ::close(dir);
        made = Held{folder, token, fd};
        return true;
    }
    ::close(dir);
    setError(error, failure);
    return false;
}

}  // namespace

std::string ProcessToken::ofThisProcess(const std::string& folder, Error* error) {
    static std::once_flag registered;
    std::call_once(registered, [] { ::pthread_atfork(lockBeforeFork, unlockInParent, forgetInChild); });
    std::lock_guard<std::mutex> guard(tokenLock());
    Held& h = held();
    if (h.fd >= 0 && h.folder == folder) return h.token;
    if (h.fd >= 0) {
        // Another folder: the earlier token goes, its file first (under its lock, so no one else's).
        ::unlink((h.folder + "/" + h.token).c_str());
        ::close(h.fd);
        h = Held{};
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
    const int fd = ::open((folder + "/" + token).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno != ENOENT && errno != ENOTDIR;
    struct flock lock = wholeFile(F_WRLCK);
    const bool asked = ::fcntl(fd, F_GETLK, &lock) == 0;
    ::close(fd);
    // Held also for a moment while another process removes a file left by a holder that has ended.
    return !asked || lock.l_type != F_UNLCK;
}

}  // namespace platform
