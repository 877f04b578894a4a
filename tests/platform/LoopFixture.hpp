#pragma once
// The shared test environment with short names for the main run loop and the
// default notification centre.

#include "platform/NotificationCenter.hpp"
#include "platform/RunLoop.hpp"
#include "tests/support/TestEnvironment.hpp"

class LoopFixture : public TestEnvironment {
protected:
    static platform::RunLoop& loop() { return platform::RunLoop::main(); }
    static platform::NotificationCenter& center() { return platform::NotificationCenter::defaultCenter(); }
};
