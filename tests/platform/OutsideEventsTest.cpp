// Lines of what happened outside the screen that wait to be shown: what
// waits for one runs once the line has been taken and the taker says it is
// in front of the user.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/OutsideEvents.hpp"

namespace {

using platform::OutsideEvents;

// Not when the line is only noted or only taken; once; not after a reset. A
// flood of lines drops the oldest lines nothing waits for, never one that
// something waits for.
TEST(OutsideEventsTest, WhatWaitsForALineRunsOnceTheLineIsShown) {
    OutsideEvents::reset();
    std::vector<std::string> ran;
    auto waiting = [&ran](const std::string& name) { return [&ran, name] { ran.push_back(name); }; };
    OutsideEvents::note("(one)", waiting("one"));
    OutsideEvents::shown();
    EXPECT_TRUE(ran.empty());
    OutsideEvents::note("(plain)");
    EXPECT_EQ(OutsideEvents::take(), (std::vector<std::string>{"(one)", "(plain)"}));
    EXPECT_TRUE(ran.empty());
    OutsideEvents::note("(two)", waiting("two"));   // after the take: waits for the next
    OutsideEvents::shown();
    OutsideEvents::shown();
    EXPECT_EQ(ran, std::vector<std::string>{"one"});

    for (int i = 0; i < 64; ++i) OutsideEvents::note("(sound: bell.caf)");
    std::vector<std::string> taken = OutsideEvents::take();
    EXPECT_EQ(taken.size(), 64u);
    EXPECT_EQ(taken.front(), "(two)");
    OutsideEvents::shown();
    EXPECT_EQ(ran, (std::vector<std::string>{"one", "two"}));

    // More lines waited for than the bound: every one is kept.
    for (int i = 0; i < 70; ++i) {
        OutsideEvents::note("(alarm " + std::to_string(i) + ")", waiting("alarm"));
        OutsideEvents::note("(sound: bell.caf)");
    }
    taken = OutsideEvents::take();
    EXPECT_EQ(taken.size(), 70u);
    EXPECT_EQ(taken.front(), "(alarm 0)");
    EXPECT_EQ(taken.back(), "(alarm 69)");
    OutsideEvents::shown();
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "alarm"), 70);

    OutsideEvents::note("(three)", waiting("three"));
    OutsideEvents::take();
    OutsideEvents::reset();
    OutsideEvents::shown();
    EXPECT_EQ(std::count(ran.begin(), ran.end(), "three"), 0);
}

}  // namespace
