/*
 * Checks that console output can be captured as a list of lines and that a captured call stack
 * names its callers. Everything written between startCapture() and stopCapture() comes back in the
 * order written, and stopping also hands over the list.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "platform/CallStack.hpp"
#include "platform/Console.hpp"

using platform::Console;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

TEST(Console, CaptureCollectsLinesFromEveryThread) {
    Console::startCapture();
    Console::writeLine("first");
    Console::writeLine("two\nlines");
    // Joined before the capture stops, so the thread's line is surely in the list and surely last.
    std::thread([] { Console::writeLine("from a thread"); }).join();
    EXPECT_THAT(Console::stopCapture(), ElementsAre("first", "two", "lines", "from a thread"));

    Console::startCapture();
    EXPECT_TRUE(Console::stopCapture().empty());  // a new capture starts empty
}

// Not in an anonymous namespace: only exported functions carry a name in the stack.
namespace consoletest {
// Inlining would remove the frame the test looks for. With skip 0 the first line is this function;
// with 1 it is the caller.
[[gnu::noinline]] std::vector<std::string> captureInsideNamedFunction(int skip) {
    auto lines = platform::CallStack::capture(skip);
    asm volatile("" ::: "memory");  // keeps the call from becoming a tail call
    return lines;
}
}  // namespace consoletest

using consoletest::captureInsideNamedFunction;

TEST(CallStack, NamesTheCallersDemangled) {
    auto lines = captureInsideNamedFunction(0);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_THAT(lines[0], HasSubstr("consoletest::captureInsideNamedFunction"));
    // rfind from position 0 can match only at the start, so the line must begin with its frame
    // number.
    EXPECT_EQ(lines[0].rfind("0 ", 0), 0u);
    EXPECT_THAT(lines[1], HasSubstr("CallStack_NamesTheCallersDemangled_Test::TestBody()"));

    auto skipped = captureInsideNamedFunction(1);
    ASSERT_FALSE(skipped.empty());
    EXPECT_THAT(skipped[0], HasSubstr("CallStack_NamesTheCallersDemangled_Test::TestBody()"));
    EXPECT_EQ(platform::CallStack::capture(0, 1).size(), 1u);
}
