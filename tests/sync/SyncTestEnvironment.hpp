#pragma once
// The fixture of the service client's tests: the shell services' fixture,
// a fresh local test service over HTTPS that the client uses and trusts, the
// network reachable, and the client's state and the sync bar as new.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/AlertView.hpp"
#include "platform/NetworkReachability.hpp"
#include "shell/PZPrefs.hpp"
#include "sync/HTTPConnection.hpp"
#include "sync/Network.hpp"
#include "sync/SyncBarController.hpp"
#include "tests/shell/ShellTestEnvironment.hpp"
#include "tests/support/LocalTestService.hpp"

class SyncTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        service_ = std::make_unique<LocalTestService>();
        service_->useForClient();
        platform::NetworkReachability::simulateFlags(platform::kReachabilityFlagReachable);
        network().resetState();
        SyncBarController::sharedController().reset();
    }

    void TearDown() override {
        network().resetState();
        SyncBarController::sharedController().reset();
        service_.reset();
        platform::NetworkReachability::resetSimulation();
        HTTPConnection::setTrustedCertificatesFile("");
        ShellTest::TearDown();
    }

    static Network& network() { return Network::sharedNetwork(); }
    LocalTestService& service() { return *service_; }
    // The error the sync bar shows ("" when none).
    std::string syncBarError() {
        runUntilIdle();
        return SyncBarController::sharedController().errorText();
    }
    // How often the communication error (#1211) was reported: its lines in the network log.
    int communicationErrors() {
        std::string log = readFile(docPath("Network.log"));
        int n = 0;
        for (auto at = log.find("#1211."); at != std::string::npos; at = log.find("#1211.", at + 1)) ++n;
        return n;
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

    // The alerts up (after running posted work): "title|message" each.
    std::vector<std::string> alertsShown() {
        runUntilIdle();
        std::vector<std::string> shown;
        for (const auto& alert : platform::AlertView::visibleAlerts())
            shown.push_back(alert->title() + "|" + alert->message());
        return shown;
    }

    static double secondsSince(std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    std::unique_ptr<LocalTestService> service_;
};
