#include "platform/DescriptorOutput.hpp"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace platform {

namespace {

constexpr std::size_t kKeptAtMost = 64 * 1024;

}  // namespace

DescriptorOutput::DescriptorOutput(int descriptor, std::function<void()> closed)
    : descriptor_(descriptor), closed_(std::move(closed)) {}

DescriptorOutput::~DescriptorOutput() {
    std::function<void()> notTold;
    std::lock_guard<std::mutex> lock(lock_);
    writeKept(notTold);
}

bool DescriptorOutput::isClosed() const {
    std::lock_guard<std::mutex> lock(lock_);
    return readerGone_;
}

bool DescriptorOutput::writeKept(std::function<void()>& tell) {
    std::size_t written = 0;
    while (!ended_ && written < kept_.size()) {
        const ssize_t n = ::write(descriptor_, kept_.data() + written, kept_.size() - written);
        if (n >= 0) {
            written += static_cast<std::size_t>(n);
        } else if (errno != EINTR) {
            ended_ = true;
            if (errno == EPIPE) {
                readerGone_ = true;
                tell = std::exchange(closed_, nullptr);
            }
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
