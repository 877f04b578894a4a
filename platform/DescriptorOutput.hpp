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
//
// An output that takes nothing for now (a pipe or a terminal whose reader
// reads late, or has stopped reading: a pager at its first page) is waited
// for, whether the descriptor is blocking or non-blocking (a write that
// finds it full is no failure): the flush goes on once the output takes
// more. Each wait can be ended, though: the writes wait in poll(2) beside a
// wake-up descriptor that stopWaiting signals, not in the system. How a
// write is kept from blocking without changing the descriptor's flags,
// which every holder of its open file description shares (a terminal
// shared with the shell, a pipe handed over by a parent, the standard input
// on the same terminal):
// - a terminal is written through a description of the buffer's own,
//   opened non-blocking on the same terminal (/proc/self/fd);
// - a pipe, or a terminal that cannot be opened again (no /proc, a terminal
//   of another account after su, one that refuses a second open), is
//   written in pieces of at most PIPE_BUF bytes, each once poll says the
//   output takes more: a pipe that takes more has room for that much. A
//   terminal may have less (poll says it takes more as soon as it takes a
//   byte), and another writer may fill a pipe first: a piece that waits in
//   the system all the same is ended after 50 ms by a signal of the
//   buffer's own (SIGRTMIN+1, which a timer aims at the writing thread; its
//   handler does nothing), with what it wrote, and the write waits in poll
//   again. So a stop ends such a wait within about 50 ms;
// - a socket is written with MSG_DONTWAIT;
// - a file is written as it comes (it takes everything at once).

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <streambuf>
#include <string>

namespace platform {

class DescriptorOutput : public std::streambuf {
public:
    DescriptorOutput(int descriptor, std::function<void()> closed);
    ~DescriptorOutput() override;

    // Whether a write found the output's reader gone. Never waits for a
    // writer.
    bool isClosed() const;

    // From any thread, at any time (async-signal-safe: it stores a flag and
    // writes to the wake-up descriptor): from now on nothing waits for the
    // output to take more. A write waiting now, and any later write that
    // would have to wait, ends the writing as a failed write does: nothing
    // more is written and the stream goes bad, but `closed` is not called
    // (the reader may still be there). What the output takes at once still
    // goes out. The application leaving calls it, so that a screen written
    // to an output nobody reads does not hold the leave back.
    void stopWaiting();

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    // How a write is kept from blocking (above).
    enum class Way { AsItComes, OwnDescription, Pieces, Socket };

    // Writes what is kept (the lock held); false once writing has ended.
    // When this write found the reader gone, `tell` is handed the call to
    // make once the lock is let go.
    bool writeKept(std::function<void()>& tell);
    // Ends a piece that waits in the system (above); made for a flush, on its thread.
    class HeldWrites;
    // One write of what is left that does not block (a piece: not for
    // long), the count written, or -1 with errno (EAGAIN: the output takes
    // nothing for now; EINTR: a piece took nothing). `held` is made at the
    // first piece.
    long writeSome(const char* text, std::size_t count, std::optional<HeldWrites>& held);
    // Waits until the output takes more (or has failed: the next write
    // says how); false when waiting has been stopped and it takes nothing
    // now, or the wait itself failed. `tookNothing`: the last wait said it
    // takes more, and the write after it took nothing (once waiting has
    // been stopped, that ends the wait too).
    bool waitForRoom(bool tookNothing);

    const int descriptor_;
    Way way_ = Way::AsItComes;
    int own_ = -1;    // the buffer's own non-blocking description of a terminal
    int wake_ = -1;   // readable once waiting has been stopped
    std::atomic<bool> waitingStopped_{false};
    std::function<void()> closed_;
    mutable std::mutex lock_;
    std::string kept_;
    bool ended_ = false;    // a write failed: nothing more is written
    std::atomic<bool> readerGone_{false};
};

}  // namespace platform
