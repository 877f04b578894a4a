#include "platform/DescriptorOutput.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <mutex>
#include <optional>
#include <utility>

namespace platform {

namespace {

constexpr std::size_t kKeptAtMost = 64 * 1024;

// A description of the terminal open on `descriptor` of its own, for writing
// without blocking, or -1.
int ownDescriptionOf(int descriptor) {
    const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
    const int own = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (own < 0) return -1;
    struct stat theirs {}, ours {};
    if (::fstat(descriptor, &theirs) == 0 && ::fstat(own, &ours) == 0 && theirs.st_rdev == ours.st_rdev &&
        ::isatty(own))
        return own;
    ::close(own);
    return -1;
}

// The signal that ends a write held in the system: its handler does nothing,
// and without SA_RESTART the write it lands in returns what it wrote, or
// fails with EINTR.
int heldWriteSignal() { return SIGRTMIN + 1; }

void heldWriteEnded(int) {}

// How long a write may wait in the system at a time.
constexpr long kHeldAtMostNanoseconds = 50L * 1000 * 1000;

}  // namespace

// While it lives, a write on the thread that made it (a piece: see the
// header) that waits in the system longer than kHeldAtMostNanoseconds is
// ended by heldWriteSignal, aimed at that thread by a timer of its own; the
// signal is let through to the thread meanwhile. Without a timer (none could
// be made) a write waits as long as the system makes it.
class DescriptorOutput::HeldWrites {
public:
    HeldWrites() {
        static std::once_flag installed;
        std::call_once(installed, [] {
            struct sigaction ends {};
            ends.sa_handler = heldWriteEnded;
            sigemptyset(&ends.sa_mask);
            ends.sa_flags = 0;
            ::sigaction(heldWriteSignal(), &ends, nullptr);
        });
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, heldWriteSignal());
        ::pthread_sigmask(SIG_UNBLOCK, &one, &before_);
        sigevent aim {};
        aim.sigev_notify = SIGEV_THREAD_ID;
        aim.sigev_signo = heldWriteSignal();
        aim._sigev_un._tid = ::gettid();
        made_ = ::timer_create(CLOCK_MONOTONIC, &aim, &timer_) == 0;
    }
    ~HeldWrites() {
        if (made_) ::timer_delete(timer_);
        ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    HeldWrites(const HeldWrites&) = delete;
    HeldWrites& operator=(const HeldWrites&) = delete;

    long write(int descriptor, const char* text, std::size_t count) {
        set(kHeldAtMostNanoseconds);
        const long n = ::write(descriptor, text, count);
        const int error = errno;
        set(0);
        errno = error;
        return n;
    }

private:
    void set(long nanoseconds) {
        const itimerspec once{{0, 0}, {0, nanoseconds}};
        if (made_) ::timer_settime(timer_, 0, &once, nullptr);
    }

    timer_t timer_{};
    bool made_ = false;
    sigset_t before_{};
};

DescriptorOutput::DescriptorOutput(int descriptor, std::function<void()> closed)
    : descriptor_(descriptor), closed_(std::move(closed)) {
    wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    struct stat about {};
    const int flags = ::fcntl(descriptor_, F_GETFL);
    // One not open for writing fails at its first write, as one not open at all.
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || ::fstat(descriptor_, &about) != 0) return;
    if (S_ISSOCK(about.st_mode)) {
        way_ = Way::Socket;
    } else if (::isatty(descriptor_)) {
        own_ = ownDescriptionOf(descriptor_);
        way_ = own_ >= 0 ? Way::OwnDescription : Way::Pieces;
    } else if (!S_ISREG(about.st_mode) && !S_ISBLK(about.st_mode)) {
        way_ = Way::Pieces;
    }
}

DescriptorOutput::~DescriptorOutput() {
    {
        std::function<void()> notTold;
        std::lock_guard<std::mutex> lock(lock_);
        writeKept(notTold);
    }
    if (own_ >= 0) ::close(own_);
    if (wake_ >= 0) ::close(wake_);
}

bool DescriptorOutput::isClosed() const { return readerGone_.load(); }

void DescriptorOutput::stopWaiting() {
    waitingStopped_.store(true);
    const std::uint64_t one = 1;
    if (wake_ >= 0 && ::write(wake_, &one, sizeof one) != sizeof one) {
        // Only a counter at its limit refuses one more, and that one wakes already.
    }
}

long DescriptorOutput::writeSome(const char* text, std::size_t count, std::optional<HeldWrites>& held) {
    switch (way_) {
    case Way::Socket: return ::send(descriptor_, text, count, MSG_DONTWAIT | MSG_NOSIGNAL);
    case Way::OwnDescription: return ::write(own_, text, count);
    case Way::Pieces:
        if (!held) held.emplace();
        return held->write(descriptor_, text, std::min<std::size_t>(count, PIPE_BUF));
    case Way::AsItComes: break;
    }
    return ::write(descriptor_, text, count);
}

bool DescriptorOutput::waitForRoom(bool tookNothing) {
    if (tookNothing) {
        // It said it takes more, then took nothing (a terminal with less
        // room than a line's end takes there, or than a piece): once waiting
        // is stopped that is all it takes now; else a pause (ended by a
        // stop) before it is asked again, rather than asking again and again.
        if (waitingStopped_.load()) return false;
        pollfd wake{wake_, POLLIN, 0};
        ::poll(&wake, 1, 10);
    }
    for (;;) {
        // Once stopped, only a look: does it take more now?
        const bool stopped = waitingStopped_.load();
        pollfd about[2] = {{way_ == Way::OwnDescription ? own_ : descriptor_, POLLOUT, 0}, {wake_, POLLIN, 0}};
        // Without a wake-up descriptor (none could be made), the flag is looked at now and then.
        const int n = ::poll(about, 2, stopped ? 0 : wake_ < 0 ? 100 : -1);
        if (n < 0 && errno != EINTR) return false;
        // Room, or the output failed (its reader gone, the descriptor closed): the write says which.
        if (n > 0 && about[0].revents != 0) return true;
        if (stopped || waitingStopped_.load()) return false;
    }
}

bool DescriptorOutput::writeKept(std::function<void()>& tell) {
    std::size_t written = 0;
    bool roomSaid = false;   // poll said it takes more, and nothing was written since
    std::optional<HeldWrites> held;   // made at the first piece
    while (!ended_ && written < kept_.size()) {
        // A piece goes only where poll said there is room for it.
        if (way_ == Way::Pieces) {
            if (!waitForRoom(roomSaid)) {
                ended_ = true;
                break;
            }
            roomSaid = true;
        }
        const long n = writeSome(kept_.data() + written, kept_.size() - written, held);
        if (n >= 0) {
            written += static_cast<std::size_t>(n);
            roomSaid = false;
            continue;
        }
        const int error = errno;
        if (error == EINTR) continue;
        // The output takes nothing for now: no failure, it is waited for.
        if (error == EAGAIN || error == EWOULDBLOCK) {
            if (way_ == Way::Pieces) continue;
            if (waitForRoom(roomSaid)) {
                roomSaid = true;
                continue;
            }
        }
        ended_ = true;
        if (error == EPIPE) {
            readerGone_.store(true);
            tell = std::exchange(closed_, nullptr);
        }
    }
    kept_.clear();
    return !ended_;
}

DescriptorOutput::int_type DescriptorOutput::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char one = traits_type::to_char_type(c);
    return xsputn(&one, 1) == 1 ? c : traits_type::eof();
}

std::streamsize DescriptorOutput::xsputn(const char* text, std::streamsize count) {
    std::function<void()> tell;
    bool kept = false;
    {
        std::lock_guard<std::mutex> lock(lock_);
        if (ended_) return 0;
        kept_.append(text, static_cast<std::size_t>(count));
        kept = kept_.size() < kKeptAtMost || writeKept(tell);
    }
    // Outside the lock: what it does may write again.
    if (tell) tell();
    return kept ? count : 0;
}

int DescriptorOutput::sync() {
    std::function<void()> tell;
    bool written = false;
    {
        std::lock_guard<std::mutex> lock(lock_);
        written = !ended_ && writeKept(tell);
    }
    if (tell) tell();
    return written ? 0 : -1;
}

}  // namespace platform
