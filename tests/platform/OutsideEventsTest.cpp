// Lines of what happened outside the screen that wait to be shown: what
// waits for one runs once the line has been taken and the taker says it is
// in front of the user.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/OutsideEvents.hpp"

namespace {

using platform::OutsideEvents;

// Not when the line is only noted or only taken; once; not for a line a
// flood dropped before it was taken, nor after a reset.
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
    EXPECT_EQ(OutsideEvents::take().size(), 64u);
    OutsideEvents::shown();
    EXPECT_EQ(ran, std::vector<std::string>{"one"});

    OutsideEvents::note("(three)", waiting("three"));
    OutsideEvents::take();
    OutsideEvents::reset();
    OutsideEvents::shown();
    EXPECT_EQ(ran, std::vector<std::string>{"one"});
}

}  // namespace
