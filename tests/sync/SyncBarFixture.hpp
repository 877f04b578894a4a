#pragma once
// The fixture of the sync bar's tests: the shell services' fixture, a fresh
// database (the end of a sync starts the task cache fill), the sync bar and
// the coordinator as new, the bar placed at the bottom of a 320 x 480 view,
// and a record of the NotificationSyncDone posts.

#include <memory>
#include <string>
#include <vector>

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/Thread.hpp"
#include "platform/View.hpp"
#include "store/PlinkoraDB.hpp"
#include "sync/Network.hpp"
#include "sync/SyncBarController.hpp"
#include "tests/shell/ShellTestEnvironment.hpp"

class SyncBarFixture : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        PlinkoraDB::resetSharedDB();
        bar().reset();
        coordinator().reset();
        host_ = platform::View::make(platform::Rect(0, 0, 320, 480));
        bar().positionSyncBarInView(*host_);
        platform::NotificationCenter::defaultCenter().addObserver(
            NotificationSyncDone, nullptr, [this](const platform::Notification& n) { syncDone_.push_back(n); });
    }

    void TearDown() override {
        platform::WorkerThread::cancelAndJoinAll();
        bar().reset();
        coordinator().reset();
        Network::setStatusDisplay(nullptr);
        PlinkoraDB::resetSharedDB();
        ShellTest::TearDown();
    }

    static SyncBarController& bar() { return SyncBarController::sharedController(); }
    static PZPlinkoraSingleton& coordinator() { return PZPlinkoraSingleton::sharedPZPlinkora(); }
    platform::View& host() { return *host_; }

    // The bar's top edge inside the host view.
    double barTop() { return bar().view()->frame().y(); }
    // The names and durations of the animations since the last call.
    std::vector<std::pair<std::string, double>> takeAnimations() {
        std::vector<std::pair<std::string, double>> out;
        for (const auto& a : platform::ViewAnimation::recorded()) out.emplace_back(a.name, a.duration);
        platform::ViewAnimation::clearRecorded();
        return out;
    }
    // The bar fully up with a status text.
    void barUp(const std::string& text = "Syncing") {
        bar().slideUpSyncBar(0.3, text);
        runUntilIdle();
        takeAnimations();
    }
    const std::vector<platform::Notification>& syncDone() const { return syncDone_; }

private:
    std::shared_ptr<platform::View> host_;
    std::vector<platform::Notification> syncDone_;
};
