#pragma once
// The coordinator of the application shell, one per process: holds the
// controllers the application delegate hands it (the sync bar controller,
// the navigation stacks) and is the main-thread end of the sync engine's
// progress reports.

#include <atomic>
#include <memory>

namespace platform {
class NavigationController;
}
class SyncBarController;

class PZPlinkoraSingleton {
public:
    // Created on first use, never destroyed.
    static PZPlinkoraSingleton& sharedPZPlinkora();
    PZPlinkoraSingleton(const PZPlinkoraSingleton&) = delete;
    PZPlinkoraSingleton& operator=(const PZPlinkoraSingleton&) = delete;

    // The application is not active.
    bool isSleeping() const { return sleeping_.load(); }
    void setSleeping(bool v) { sleeping_.store(v); }

    // The sync coordinator (the application's one instance).
    SyncBarController& syncBarController();

    // The settings stack (the sync button lives on its bar); null until launch hands it over.
    std::shared_ptr<platform::NavigationController> settingsNavigationController() const;
    void setSettingsNavigationController(std::shared_ptr<platform::NavigationController> controller);

    // Does nothing: sync workers perform it on the main thread to wake its run loop.
    void doNothing() {}

private:
    PZPlinkoraSingleton() = default;

    std::atomic<bool> sleeping_{false};
    std::shared_ptr<platform::NavigationController> settingsNavigationController_;
};
