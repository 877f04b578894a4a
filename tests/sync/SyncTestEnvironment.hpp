#pragma once
// The fixture of the service client's tests: the shell services' fixture,
// a fresh local test service over HTTPS that the client uses and trusts, the
// network reachable, and the client's state as new. Sync-bar errors are
// collected in syncErrors().

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/PZPrefs.hpp"
#include "platform/AlertView.hpp"
#include "platform/NetworkReachability.hpp"
#include "sync/HTTPConnection.hpp"
#include "sync/Network.hpp"
#include "tests/app/ShellTestEnvironment.hpp"
#include "tests/support/LocalTestService.hpp"

class SyncTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        service_ = std::make_unique<LocalTestService>();
        service_->useForClient();
        platform::NetworkReachability::simulateFlags(platform::kReachabilityFlagReachable);
        network().resetState();
        syncErrors_ = std::make_shared<std::vector<std::string>>();
        Network::setSyncErrorHandler([errors = syncErrors_](const std::string& text) { errors->push_back(text); });
    }

    void TearDown() override {
        network().resetState();
        Network::setSyncErrorHandler(nullptr);
        service_.reset();
        platform::NetworkReachability::resetSimulation();
        HTTPConnection::setTrustedCertificatesFile("");
        ShellTest::TearDown();
    }

    static Network& network() { return Network::sharedNetwork(); }
    LocalTestService& service() { return *service_; }
    const std::vector<std::string>& syncErrors() {
        runUntilIdle();
        return *syncErrors_;
    }

    // A signed-in user: e-mail, password and user id in the preferences, and the account on the service.
    void signIn(const std::string& email = "ann@example.com", const std::string& password = "secret",
                const std::string& userid = "12345") {
        service().addAccount(email, password, userid);
        PZPrefs::setLoginEmail(email);
        PZPrefs::setLoginPassword(password);
        PZPrefs::setLoginUserid(userid);
    }

    // The messages of the alerts shown so far (after running posted work).
    std::vector<std::string> alertMessages() {
        runUntilIdle();
        std::vector<std::string> messages;
        for (const auto& alert : platform::AlertView::visibleAlerts()) messages.push_back(alert->message());
        return messages;
    }

    static double secondsSince(std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    std::unique_ptr<LocalTestService> service_;
    std::shared_ptr<std::vector<std::string>> syncErrors_;
};
