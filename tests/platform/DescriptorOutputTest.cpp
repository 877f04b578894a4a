// The terminal application's standard output over a real pipe: written
// whole while its reader reads; its reader gone (EPIPE, SIGPIPE ignored as
// the application ignores it), told once and written no more; another
// failure ends writing without telling; and a terminal session writing its
// screens there, which leaves before it asks for another line.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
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
