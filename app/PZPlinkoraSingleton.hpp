#pragma once
// The coordinator of the application shell, one per process: holds the
// controllers the application delegate hands it (the sync bar controller,
// the navigation stacks), shows the one tablet popover, and is the
// main-thread end of the sync engine's progress reports.
//
// Popovers: at most one at a time. Openers go through
// popoverWithContentViewController / presentPopoverFromRect; the coordinator
// remembers where it was presented (to present it again after a rotation),
// resizes it on NotificationPopoverContentDidChangeSize and dismisses it on
// NotificationDismissPopover and NotificationPasscodeRequest when the
// opener's delegate agrees. It is the popover controller's own delegate and
// relays to the opener's.
//
// Sync glue: creation hands updateSyncStatus to Network::setStatusDisplay,
// so the sync engine's statuses (texts, per-cents, and none at the end of a
// full sync) drive the sync bar. Main thread only.

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "platform/Geometry.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/PopoverController.hpp"
#include "platform/RunLoop.hpp"
#include "platform/Value.hpp"

namespace platform {
class NavigationController;
class View;
class ViewController;
}  // namespace platform
class SyncBarController;

// Asks the coordinator to resize the popover: user info "CGRect" holds the
// content's frame (a rectangle value, see platform::rectValue).
inline constexpr const char* NotificationPopoverContentDidChangeSize = "NotificationPopoverContentDidChangeSize";
// Asks the coordinator to dismiss the popover (when its delegate agrees).
inline constexpr const char* NotificationDismissPopover = "NotificationDismissPopover";
// Posted when the interface has finished turning; the popover is presented again.
inline constexpr const char* NotificationDeviceDidFinishRotating = "NotificationDeviceDidFinishRotating";
// Posted by the passcode lock when it asks for the passcode.
inline constexpr const char* NotificationPasscodeRequest = "NotificationPasscodeRequest";
// Posted on the main thread when a synchronisation has finished (object: the
// coordinator; after a single-item sync queued when idle, with its user info).
inline constexpr const char* NotificationSyncDone = "NotificationSyncDone";

class PZPlinkoraSingleton : public platform::PopoverControllerDelegate {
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

    // ---- the one popover (tablet) ----
    // Dismisses a shown popover without animation, then makes a new one with
    // the content and keeps the opener's delegate (not owned). True when a
    // popover exists afterwards.
    bool popoverWithContentViewController(std::shared_ptr<platform::ViewController> content,
                                          platform::PopoverControllerDelegate* delegate);
    // Remembers where, then presents the popover there.
    void presentPopoverFromRect(const platform::Rect& rect, platform::View* inView, unsigned arrowDirections,
                                bool animated);
    // False without a popover; else dismisses it and forgets it and its delegate.
    bool dismissPopoverAnimated(bool animated);
    // Presents the popover again where it was (after a rotation).
    void redisplayPopover();
    // The popover's content size from the notification's "CGRect": its
    // width, and its height held to the vertical screen dimension less 100.
    void updatePopoverSize(const platform::Notification& notification);
    // Dismisses the popover only when its delegate answers the should-dismiss
    // question and agrees; the answer of dismissPopoverAnimated, else false.
    bool dismissPopover();
    const std::shared_ptr<platform::PopoverController>& popover() const { return popover_; }
    platform::PopoverControllerDelegate* popoverDelegate() const { return popoverDelegate_; }

    // The popover controller's delegate (a tap outside): relayed to the opener's.
    bool popoverControllerShouldDismissPopover(platform::PopoverController& pc) override;
    void popoverControllerDidDismissPopover(platform::PopoverController& pc) override;

    // ---- sync glue (main thread) ----
    // A status text, or none when a full sync has finished (then "100", and
    // 1.0 s later removeSyncStatus). While sleeping only slides the bar down.
    void updateSyncStatus(const std::optional<std::string>& status);
    // Slides the bar down, posts NotificationSyncDone (no user info) and starts caching tasks.
    void removeSyncStatus();
    // Queues NotificationSyncDone with the user info for when the main loop
    // is idle (coalesced by name: the first one waiting is posted), then
    // brings every task alarm up to date.
    void postSyncDoneNotification(const std::optional<platform::Dictionary>& userInfo);
    // Observer of NotificationSyncDone: brings every task alarm up to date.
    void syncDoneNotification();

    // Does nothing: sync workers perform it on the main thread to wake its run loop.
    void doNothing() {}

    // The weekly usage report (the launch's 4 s timer): whether it is due is
    // decided by the report itself.
    void sendAppStatistics();

    // Forgets the popover and the handed-over controllers,
    // and registers the notification handlers and the status display again
    // (tests, as a new process).
    void reset();

private:
    PZPlinkoraSingleton();
    // What creation registers: the notification handlers and the sync engine's status display.
    void registerHandlers();

    std::atomic<bool> sleeping_{false};
    std::shared_ptr<platform::NavigationController> settingsNavigationController_;

    std::shared_ptr<platform::PopoverController> popover_;
    platform::PopoverControllerDelegate* popoverDelegate_ = nullptr;
    platform::Rect popoverRect_;
    std::weak_ptr<platform::View> popoverView_;
    unsigned popoverArrowDirection_ = 0;
    bool popoverAnimated_ = false;
};
