#pragma once
// An output written straight to a file descriptor (write(2), not stdio): the
// terminal application's standard output, its screens, prompts and answers.
// It tells when the output's reader has gone: a pipe whose reader ended
// (`plinkora steps.txt | head`, a pager left with q). With SIGPIPE ignored
// (the application ignores it) such a write fails with EPIPE instead of
// ending the process; the buffer then calls `closed`, once, on the thread
// that wrote. After any failed write (EPIPE or another error) nothing more
// is written to the descriptor, and every later write fails too, so the
// stream using the buffer goes bad and stays so.
//
// What is written is kept until the stream is flushed (or 64 KB are kept);
// a flush writes it whole, in as many writes as the descriptor takes. Writers
// on several threads are kept apart by a lock of the buffer's own.

#include <functional>
#include <mutex>
#include <streambuf>
#include <string>

namespace platform {

class DescriptorOutput : public std::streambuf {
public:
    DescriptorOutput(int descriptor, std::function<void()> closed);
    ~DescriptorOutput() override;

    // Whether a write found the output's reader gone.
    bool isClosed() const;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    // Writes what is kept (the lock held); false once writing has ended.
    // When this write found the reader gone, `tell` is handed the call to
    // make once the lock is let go.
    bool writeKept(std::function<void()>& tell);

    const int descriptor_;
    std::function<void()> closed_;
    mutable std::mutex lock_;
    std::string kept_;
    bool ended_ = false;    // a write failed: nothing more is written
    bool readerGone_ = false;
};

}  // namespace platform
