#pragma once
// The base fixture of tests that touch the platform: a fresh temporary root
// for documents, preferences, secrets and temporary files; empty user
// defaults; no observers; no pasteboards, cached string tables or injected
// device facts; no windows, screens or alerts of the view toolkit; the test's thread as the main thread; a manual clock.
// Tear-down stops and joins every worker thread before the folder goes away.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "platform/Clock.hpp"
#include "platform/Device.hpp"
#include "platform/EventStore.hpp"
#include "platform/LocalNotifications.hpp"
#include "platform/LocationServices.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Pasteboard.hpp"
#include "platform/Paths.hpp"
#include "platform/RunLoop.hpp"
#include "platform/StringTable.hpp"
#include "platform/TableView.hpp"
#include "platform/Thread.hpp"
#include "platform/Toolkit.hpp"
#include "platform/UserDefaults.hpp"

class TestEnvironment : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        root_ = std::filesystem::temp_directory_path() /
                ("plinkora-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(root_);
        platform::Paths::useRoot(root_.string());
        platform::Paths::setBundle(PLINKORA_BUNDLE_DIR);
        clock_ = std::make_shared<platform::ManualClock>();
        platform::Clock::setShared(clock_);
        platform::RunLoop::main().adoptCurrentThread();
        platform::RunLoop::main().reset();
        platform::NotificationCenter::defaultCenter().reset();
        platform::NotificationQueue::defaultQueue().reset();
        platform::UserDefaults::standard().reset();
        resetFacts();
        // A batch update that does not match the data source fails the test that made it.
        platform::TableView::setInconsistencyHandler(
            [](const std::string& message) { ADD_FAILURE() << "table view inconsistency: " << message; });
    }

    void TearDown() override {
        platform::WorkerThread::cancelAndJoinAll();
        platform::RunLoop::main().reset();
        platform::NotificationCenter::defaultCenter().reset();
        platform::NotificationQueue::defaultQueue().reset();
        platform::UserDefaults::standard().reset();
        resetFacts();
        platform::Clock::setShared(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }

    const std::filesystem::path& root() const { return root_; }
    platform::ManualClock& clock() { return *clock_; }

    // A bundle of this test's own: a copy of the real resources, where a test
    // can add files.
    std::filesystem::path ownBundle() {
        auto bundle = root() / "bundle";
        if (!std::filesystem::exists(bundle)) {
            std::filesystem::create_directories(bundle);
            std::filesystem::copy(PLINKORA_BUNDLE_DIR, bundle, std::filesystem::copy_options::recursive);
            platform::Paths::setBundle(bundle.string());
        }
        return bundle;
    }

    // Advances the clock by `seconds`, running due timers and posted work on the way.
    void advance(double seconds) { platform::RunLoop::main().runFor(seconds); }
    void runUntilIdle() { platform::RunLoop::main().runUntilIdle(); }

private:
    // Pasteboards, cached string tables, device facts and the platform's location,
    // notification and reminders state of the previous test are forgotten.
    static void resetFacts() {
        platform::Toolkit::reset();
        platform::LocationServices::reset();
        platform::LocalNotifications::shared().reset();
        platform::EventStore::reset();
        platform::Pasteboard::resetAll();
        platform::StringTable::clearCache();
        platform::Device::reset();
    }

    std::filesystem::path root_;
    std::shared_ptr<platform::ManualClock> clock_;
};
