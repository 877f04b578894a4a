#pragma once
// The platform's threading pieces in a clean state: the test's thread is the
// main thread, a manual clock, no posted work, timers or observers; every
// worker joined at the end.

#include <gtest/gtest.h>

#include <memory>

#include "platform/Clock.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/RunLoop.hpp"
#include "platform/Thread.hpp"

class LoopFixture : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = std::make_shared<platform::ManualClock>();
        platform::Clock::setShared(clock_);
        loop().adoptCurrentThread();
        clean();
    }

    void TearDown() override {
        platform::WorkerThread::cancelAndJoinAll();
        clean();
        platform::Clock::setShared(nullptr);
    }

    static platform::RunLoop& loop() { return platform::RunLoop::main(); }
    static platform::NotificationCenter& center() { return platform::NotificationCenter::defaultCenter(); }
    platform::ManualClock& clock() { return *clock_; }

private:
    static void clean() {
        loop().reset();
        center().reset();
        platform::NotificationQueue::defaultQueue().reset();
    }

    std::shared_ptr<platform::ManualClock> clock_;
};
