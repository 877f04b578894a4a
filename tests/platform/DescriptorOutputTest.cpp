// The terminal application's standard output over a real pipe: written
// whole while its reader reads; its reader gone (EPIPE, SIGPIPE ignored as
// the application ignores it), told once and written no more; another
// failure ends writing without telling; and a terminal session writing its
// screens there, which leaves before it asks for another line. Over pipes
// (blocking and not), a pseudo-terminal and a socket: an output whose
// reader reads late is waited for and gets everything; one nobody reads
// holds a write only until waiting is stopped, also a terminal that cannot
// be opened again (written on the shared, blocking descriptor).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/DescriptorOutput.hpp"
#include "platform/RunLoop.hpp"
#include "platform/TerminalSession.hpp"
#include "tests/platform/ToolkitDemo.hpp"
#include "tests/platform/ToolkitFixture.hpp"

using platform::DescriptorOutput;
using platform::TerminalSession;

namespace {

struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int ends[2];
        EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        read = ends[0];
        write = ends[1];
    }
    ~Pipe() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
    }
    // Everything written until the write end is closed.
    std::string drain() const {
        std::string got;
        char bytes[4096];
        for (ssize_t n; (n = ::read(read, bytes, sizeof bytes)) > 0;) got.append(bytes, static_cast<std::size_t>(n));
        return got;
    }
};

// An output of one kind: the end the buffer writes to, and its reader's end.
struct Output {
    enum Kind { BlockingPipe, NonBlockingPipe, Terminal, TerminalNotOpenedAgain, Socket };
    static constexpr Kind kAll[] = {BlockingPipe, NonBlockingPipe, Terminal, TerminalNotOpenedAgain, Socket};
    static const char* nameOf(Kind kind) {
        const char* names[] = {"blocking pipe", "non-blocking pipe", "pseudo-terminal",
                               "pseudo-terminal that cannot be opened again", "socket"};
        return names[kind];
    }

    int write = -1, read = -1;
    explicit Output(Kind kind) {
        int ends[2] = {-1, -1};
        if (kind == Terminal || kind == TerminalNotOpenedAgain) {
            // Raw, so that what is read is what was written.
            read = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
            char name[128];
            EXPECT_TRUE(read >= 0 && ::grantpt(read) == 0 && ::unlockpt(read) == 0 &&
                        ::ptsname_r(read, name, sizeof name) == 0);
            write = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
            termios modes{};
            EXPECT_EQ(::tcgetattr(write, &modes), 0);
            ::cfmakeraw(&modes);
            EXPECT_EQ(::tcsetattr(write, TCSANOW, &modes), 0);
            // Nobody's (it takes a root without the privilege of root: see bufferFor).
            if (kind == TerminalNotOpenedAgain) {
                EXPECT_EQ(::fchmod(write, 0), 0);
            }
            return;
        }
        if (kind == Socket) EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
        else EXPECT_EQ(::pipe2(ends, O_CLOEXEC | (kind == NonBlockingPipe ? O_NONBLOCK : 0)), 0);
        read = ends[0];
        write = ends[1];
    }
    ~Output() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
    }
    // What arrives until `size` bytes have or nothing more comes for `quiet` seconds.
    std::string readUpTo(std::size_t size, double quiet = 2) const {
        std::string got;
        char bytes[4096];
        pollfd readable{read, POLLIN, 0};
        while (got.size() < size && ::poll(&readable, 1, static_cast<int>(quiet * 1000)) > 0) {
            const ssize_t n = ::read(read, bytes, std::min(sizeof bytes, size - got.size()));
            if (n > 0) got.append(bytes, static_cast<std::size_t>(n));
            else if (n == 0 || errno != EAGAIN) break;
        }
        return got;
    }
};

// A buffer writing to `output`, made where the terminal that cannot be opened
// again cannot (by a thread that has given up root, if the test runs as
// root: Linux keeps the credentials per thread), as the application's is
// when it runs under another account than its terminal's.
std::unique_ptr<DescriptorOutput> bufferFor(const Output& output, std::function<void()> closed, Output::Kind kind) {
    if (kind != Output::TerminalNotOpenedAgain) return std::make_unique<DescriptorOutput>(output.write, closed);
    std::unique_ptr<DescriptorOutput> made;
    std::thread([&] {
        if (::geteuid() == 0) {
            EXPECT_EQ(::syscall(SYS_setresuid, 65534, 65534, 65534), 0);
        }
        const int again = ::open(("/proc/self/fd/" + std::to_string(output.write)).c_str(), O_WRONLY | O_NOCTTY);
        EXPECT_LT(again, 0) << "it was opened again";
        if (again >= 0) ::close(again);
        made = std::make_unique<DescriptorOutput>(output.write, closed);
    }).join();
    return made;
}

// Screens of about 3 KB, each different.
std::string screen(int i) {
    std::string text;
    for (int line = 0; line < 15; ++line)
        text += "| screen " + std::to_string(i) + " line " + std::to_string(line) + std::string(180, '.') + " |\n";
    return text;
}

// Waits until `progress` stays the same for a while (its writer waits for
// the output) or reaches `end`.
void waitUntilStalled(const std::atomic<int>& progress, int end) {
    int seen = -1;
    for (int calm = 0; calm < 6 && progress.load() < end;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int now = progress.load();
        calm = now == seen ? calm + 1 : 0;
        seen = now;
    }
}

class DescriptorOutputTest : public ::testing::Test {
protected:
    void SetUp() override { before_ = std::signal(SIGPIPE, SIG_IGN); }
    void TearDown() override { std::signal(SIGPIPE, before_); }
    void (*before_)(int) = SIG_DFL;
};

class SessionOnAClosedOutputTest : public ToolkitFixture {
protected:
    void SetUp() override {
        ToolkitFixture::SetUp();
        before_ = std::signal(SIGPIPE, SIG_IGN);
    }
    void TearDown() override {
        std::signal(SIGPIPE, before_);
        ToolkitFixture::TearDown();
    }
    void (*before_)(int) = SIG_DFL;
};

}  // namespace

// More than the pipe holds and more than the buffer keeps before a flush,
// with a thread reading it meanwhile: it arrives whole and in order.
TEST_F(DescriptorOutputTest, WhatIsWrittenArrivesWholeWhileTheReaderReads) {
    Pipe pipe;
    std::string got;
    std::thread reader([&] { got = pipe.drain(); });
    std::string sent;
    int told = 0;
    {
        DescriptorOutput buffer(pipe.write, [&] { ++told; });
        std::ostream out(&buffer);
        for (int i = 0; i < 20000; ++i) {
            const std::string line = "line " + std::to_string(i) + " of the screen\n";
            out << line;
            sent += line;
            if (i % 5000 == 0) out << std::flush;
        }
        out << std::flush;
        EXPECT_TRUE(out.good());
        EXPECT_FALSE(buffer.isClosed());
    }
    ::close(std::exchange(pipe.write, -1));
    reader.join();
    EXPECT_EQ(got, sent);
    EXPECT_EQ(told, 0);
}

// The reader gone: the flush that finds it so tells once (the call may write
// to the stream again, as a leave that says goodbye would, without waiting
// for itself), the stream goes bad, and nothing reaches the descriptor after
// it, not even once another pipe's reader stands behind the same number.
TEST_F(DescriptorOutputTest, AClosedOutputIsToldOnceAndWrittenNoMore) {
    Pipe pipe;
    int told = 0;
    std::ostream* stream = nullptr;
    DescriptorOutput buffer(pipe.write, [&] {
        ++told;
        *stream << "goodbye\n" << std::flush;
    });
    std::ostream out(&buffer);
    stream = &out;
    out << "first screen\n" << std::flush;
    EXPECT_TRUE(out.good());
    char bytes[64];
    EXPECT_EQ(::read(pipe.read, bytes, sizeof bytes), 13);
    ::close(std::exchange(pipe.read, -1));

    out << "second screen\n" << std::flush;
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(out.bad());
    EXPECT_TRUE(buffer.isClosed());

    Pipe another;
    ASSERT_EQ(::dup2(another.write, pipe.write), pipe.write);
    ::close(std::exchange(another.write, -1));
    out.clear();
    out << "third screen\n" << std::flush;
    EXPECT_TRUE(out.bad());
    EXPECT_EQ(told, 1);
    ::close(std::exchange(pipe.write, -1));
    EXPECT_EQ(another.drain(), "");
}

// A write that fails otherwise (the descriptor not open for writing) ends
// writing too, but is no closed output: nothing is told.
TEST_F(DescriptorOutputTest, AnotherFailedWriteEndsWritingWithoutTelling) {
    Pipe pipe;
    int told = 0;
    DescriptorOutput buffer(pipe.read, [&] { ++told; });
    std::ostream out(&buffer);
    out << "a screen\n" << std::flush;
    EXPECT_TRUE(out.bad());
    EXPECT_FALSE(buffer.isClosed());
    EXPECT_EQ(told, 0);
}

// A terminal session whose output's reader has gone before its first screen,
// the output asking for the leave as the application's does: the session
// takes the leave (its leaveNow, once, with the status so far) before it asks
// for a line, so nothing more (a prompt) goes out after the screen that found
// the output closed. (leaveNow returns here, and the session goes on to its
// line; the line's reader is looked for a while before the leave records.)
TEST_F(SessionOnAClosedOutputTest, TheScreenThatFindsTheOutputClosedLeavesBeforeALineIsAskedFor) {
    demo::App app;
    Pipe pipe;
    ::close(std::exchange(pipe.read, -1));
    DescriptorOutput buffer(pipe.write, [] { TerminalSession::requestLeave(); });
    std::ostream out(&buffer);
    std::atomic<bool> asked{false};
    std::vector<bool> askedAtTheLeave;
    std::vector<int> statuses;
    TerminalSession::Options options;
    options.interactive = true;
    options.readLine = [&](std::string&) {
        asked = true;
        return false;
    };
    options.leaveNow = [&](int status) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
        while (!asked.load() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        askedAtTheLeave.push_back(asked.load());
        statuses.push_back(status);
    };
    std::istringstream in;
    TerminalSession::run(in, out, options);
    EXPECT_TRUE(buffer.isClosed());
    EXPECT_EQ(askedAtTheLeave, std::vector<bool>{false});
    EXPECT_EQ(statuses, std::vector<int>{0});
    EXPECT_TRUE(asked.load()) << "the session went on to its line once leaveNow returned";
    platform::RunLoop::main().reset();
}

// An output whose reader reads late, only once the output is full (a
// non-blocking one finds it full at once: EAGAIN), is waited for: every
// screen arrives, whole and in order, and the stream stays good.
TEST_F(DescriptorOutputTest, AnOutputReadLateIsWaitedForAndGetsEveryScreen) {
    for (Output::Kind kind : Output::kAll) {
        SCOPED_TRACE(Output::nameOf(kind));
        Output output(kind);
        const auto buffer = bufferFor(output, [] {}, kind);
        std::ostream out(buffer.get());
        constexpr int kScreens = 200;  // more than any of the outputs holds
        std::string sent;
        for (int i = 0; i < kScreens; ++i) sent += screen(i);
        std::atomic<int> written{0};
        std::thread writer([&] {
            for (int i = 0; i < kScreens; ++i, ++written) out << screen(i) << std::flush;
        });
        waitUntilStalled(written, kScreens);
        EXPECT_LT(written.load(), kScreens) << "the output held everything: nothing was read late";
        EXPECT_EQ(output.readUpTo(sent.size()), sent);
        writer.join();
        EXPECT_TRUE(out.good());
    }
}

// An output nobody reads, full: a flush waits for it until waiting is
// stopped (from another thread, as the application's leave does), then
// fails, and writing has ended as after a failed write: a later write from
// another thread neither waits nor reaches the output, even once the reader
// takes what was there. No closed output is told (the reader is still
// there). What arrived is the screens in order, the one cut short last.
TEST_F(DescriptorOutputTest, AWaitForAnOutputNobodyReadsEndsWhenWaitingIsStopped) {
    for (Output::Kind kind : Output::kAll) {
        SCOPED_TRACE(Output::nameOf(kind));
        Output output(kind);
        int told = 0;
        const auto buffer = bufferFor(output, [&] { ++told; }, kind);
        std::ostream out(buffer.get());
        std::atomic<int> written{0};
        constexpr int kScreens = 1000;  // far more than any of the outputs holds
        std::string sent;
        for (int i = 0; i < kScreens; ++i) sent += screen(i);
        auto writer = std::async(std::launch::async, [&] {
            for (int i = 0; i < kScreens && out << screen(i) << std::flush; ++i) ++written;
        });
        waitUntilStalled(written, kScreens);
        ASSERT_LT(written.load(), kScreens);

        std::thread([&] { buffer->stopWaiting(); }).join();
        const bool ended = writer.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        EXPECT_TRUE(ended) << "the write still waits";
        if (!ended) output.readUpTo(sent.size());  // lets it end
        writer.get();
        EXPECT_TRUE(out.bad());
        std::ostream another(buffer.get());
        std::thread([&] { another << "a screen after the wait ended\n" << std::flush; }).join();
        EXPECT_TRUE(another.bad());
        EXPECT_FALSE(buffer->isClosed());
        EXPECT_EQ(told, 0);

        const std::string got = output.readUpTo(sent.size(), 0.5);
        EXPECT_GE(got.size(), screen(0).size() * static_cast<std::size_t>(written.load()));
        EXPECT_EQ(got, sent.substr(0, got.size()));
    }
}

// Waiting stopped before anything waits: what the output takes at once
// still goes out, each flush whole.
TEST_F(DescriptorOutputTest, AfterWaitingIsStoppedWhatTheOutputTakesAtOnceGoesOut) {
    for (Output::Kind kind : Output::kAll) {
        SCOPED_TRACE(Output::nameOf(kind));
        Output output(kind);
        const auto buffer = bufferFor(output, [] {}, kind);
        buffer->stopWaiting();
        std::ostream out(buffer.get());
        out << screen(1) << std::flush << screen(2) << std::flush;
        EXPECT_TRUE(out.good());
        EXPECT_EQ(output.readUpTo(2 * screen(1).size()), screen(1) + screen(2));
    }
}

// Waiting stopped while nothing waits (a leave during a command), the output
// nearly full, nobody reading it: a flush larger than the room left writes
// what fits and then ends rather than waiting for the rest (a terminal that
// cannot be opened again says it takes more as long as it has any room at
// all, less than a piece). What arrived after the fill is the start of what
// was flushed.
TEST_F(DescriptorOutputTest, AfterWaitingIsStoppedAFlushLargerThanTheRoomLeftEnds) {
    for (Output::Kind kind : Output::kAll) {
        SCOPED_TRACE(Output::nameOf(kind));
        Output output(kind);
        // Filled for the moment through the test's own non-blocking writes, then some room made.
        const int flags = ::fcntl(output.write, F_GETFL);
        ASSERT_EQ(::fcntl(output.write, F_SETFL, flags | O_NONBLOCK), 0);
        const std::string dots(512, '.');
        std::size_t filled = 0;
        for (ssize_t n; (n = ::write(output.write, dots.data(), dots.size())) > 0;) filled += static_cast<std::size_t>(n);
        ASSERT_EQ(::fcntl(output.write, F_SETFL, flags), 0);
        std::string got = output.readUpTo(8 * 1024, 0.5);

        const auto buffer = bufferFor(output, [] {}, kind);
        buffer->stopWaiting();
        std::ostream out(buffer.get());
        std::string more;
        for (int i = 0; i < 100; ++i) more += screen(i);  // more than any of the outputs holds
        auto flush = std::async(std::launch::async, [&] { out << more << std::flush; });
        const bool ended = flush.wait_for(std::chrono::seconds(2)) == std::future_status::ready;
        EXPECT_TRUE(ended) << "the flush still waits";
        if (!ended) output.readUpTo(filled + more.size());  // lets it end
        flush.get();
        EXPECT_TRUE(out.bad());
        got += output.readUpTo(filled + more.size(), 0.5);
        const std::size_t start = got.find_first_not_of('.');
        ASSERT_NE(start, std::string::npos) << "nothing of the flush arrived";
        EXPECT_EQ(start, filled);
        EXPECT_LT(got.size() - start, more.size());
        EXPECT_EQ(got.substr(start), more.substr(0, got.size() - start));
    }
}
