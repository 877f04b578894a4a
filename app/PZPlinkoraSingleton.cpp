#include "app/PZPlinkoraSingleton.hpp"

#include <algorithm>

#include "app/PZDevice.hpp"
#include "platform/NavigationController.hpp"
#include "platform/Window.hpp"
#include "services/PZLocalNotifications.hpp"
#include "store/Task.hpp"
#include "sync/Network.hpp"
#include "sync/PZAppStatistics.hpp"
#include "sync/SyncBarController.hpp"

namespace {

constexpr double kStatusSlideUp = 0.30000001;   // as the single-precision 0.3 reads
constexpr double kStatusSlideDown = 0.5;
constexpr double kRemoveStatusAfter = 1.0;
constexpr double kPopoverScreenMargin = 100;
constexpr const char* kRectKey = "CGRect";

// Dismissals are animated: no saved page stack is being replayed here.
constexpr bool kAnimateControllerPushes = true;

}  // namespace

PZPlinkoraSingleton& PZPlinkoraSingleton::sharedPZPlinkora() {
    static PZPlinkoraSingleton* shared = new PZPlinkoraSingleton();   // never destroyed
    return *shared;
}

PZPlinkoraSingleton::PZPlinkoraSingleton() { registerHandlers(); }

void PZPlinkoraSingleton::registerHandlers() {
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(this);
    center.addObserver(NotificationPopoverContentDidChangeSize, nullptr,
                       [this](const platform::Notification& n) { updatePopoverSize(n); }, this);
    center.addObserver(NotificationDismissPopover, nullptr, [this](const platform::Notification&) { dismissPopover(); },
                       this);
    center.addObserver(NotificationDeviceDidFinishRotating, nullptr,
                       [this](const platform::Notification&) { redisplayPopover(); }, this);
    center.addObserver(NotificationPasscodeRequest, nullptr, [this](const platform::Notification&) { dismissPopover(); },
                       this);
    // The sync engine's statuses reach the bar through this coordinator.
    Network::setStatusDisplay([](const std::optional<std::string>& status) {
        sharedPZPlinkora().updateSyncStatus(status);
    });
}

void PZPlinkoraSingleton::reset() {
    if (popover_) popover_->setDelegate(nullptr);
    popover_.reset();
    popoverDelegate_ = nullptr;
    popoverRect_ = platform::Rect();
    popoverView_.reset();
    popoverArrowDirection_ = 0;
    popoverAnimated_ = false;
    settingsNavigationController_.reset();
    sleeping_ = false;
    modalViewShowing_ = false;
    currentEditingText_.reset();
    registerHandlers();
}

SyncBarController& PZPlinkoraSingleton::syncBarController() { return SyncBarController::sharedController(); }

std::shared_ptr<platform::NavigationController> PZPlinkoraSingleton::settingsNavigationController() const {
    return settingsNavigationController_;
}

void PZPlinkoraSingleton::setSettingsNavigationController(std::shared_ptr<platform::NavigationController> controller) {
    settingsNavigationController_ = std::move(controller);
}

// --- popovers ---------------------------------------------------------------------------------

bool PZPlinkoraSingleton::popoverWithContentViewController(std::shared_ptr<platform::ViewController> content,
                                                           platform::PopoverControllerDelegate* delegate) {
    if (popover_) dismissPopoverAnimated(false);
    popover_ = std::make_shared<platform::PopoverController>(std::move(content));
    popoverDelegate_ = delegate;
    popover_->setDelegate(this);
    return popover_ != nullptr;
}

void PZPlinkoraSingleton::presentPopoverFromRect(const platform::Rect& rect, platform::View* inView,
                                                 unsigned arrowDirections, bool animated) {
    popoverRect_ = rect;
    popoverView_ = inView ? std::static_pointer_cast<platform::View>(inView->weak_from_this().lock())
                          : std::shared_ptr<platform::View>();
    popoverArrowDirection_ = arrowDirections;
    popoverAnimated_ = animated;
    if (popover_) popover_->presentPopoverFromRect(rect, inView, arrowDirections, animated);
}

bool PZPlinkoraSingleton::dismissPopoverAnimated(bool animated) {
    if (!popover_) return false;
    auto shown = std::move(popover_);   // leaves popover_ empty
    popoverDelegate_ = nullptr;
    // Dismissed in code: the popover tells its delegate nothing.
    shown->dismissPopoverAnimated(animated);
    shown->setDelegate(nullptr);
    return true;
}

void PZPlinkoraSingleton::redisplayPopover() {
    if (!popover_) return;
    auto view = popoverView_.lock();
    popover_->presentPopoverFromRect(popoverRect_, view.get(), popoverArrowDirection_, popoverAnimated_);
}

void PZPlinkoraSingleton::updatePopoverSize(const platform::Notification& notification) {
    auto entry = notification.userInfo.find(kRectKey);
    if (entry == notification.userInfo.end() || !popover_) return;
    platform::Rect rect = platform::rectFromValue(entry->second);
    double limit = static_cast<double>(PZDevice::verticalScreenDimension()) - kPopoverScreenMargin;
    popover_->setPopoverContentSize(platform::Size{rect.width(), std::min(rect.height(), limit)});
}

bool PZPlinkoraSingleton::dismissPopover() {
    if (!popover_ || !popoverDelegate_ || !popoverDelegate_->respondsToShouldDismissPopover()) return false;
    if (!popoverDelegate_->popoverControllerShouldDismissPopover(*popover_)) return false;
    return dismissPopoverAnimated(kAnimateControllerPushes);
}

bool PZPlinkoraSingleton::popoverControllerShouldDismissPopover(platform::PopoverController& pc) {
    // A delegate that does not ask answers YES (the default).
    return popoverDelegate_ ? popoverDelegate_->popoverControllerShouldDismissPopover(pc) : true;
}

void PZPlinkoraSingleton::popoverControllerDidDismissPopover(platform::PopoverController& pc) {
    if (popoverDelegate_) popoverDelegate_->popoverControllerDidDismissPopover(pc);
    if (popover_.get() == &pc) popover_->setDelegate(nullptr);
    popover_.reset();
    popoverDelegate_ = nullptr;
}

// --- sync glue ---------------------------------------------------------------------------------

void PZPlinkoraSingleton::updateSyncStatus(const std::optional<std::string>& status) {
    SyncBarController& bar = syncBarController();
    if (isSleeping()) {
        if (bar.syncBarUp()) bar.slideDownSyncBar(0);
        return;
    }
    if (status) {
        if (bar.syncBarUp())
            bar.update(platform::Value(*status));
        else
            bar.slideUpSyncBar(kStatusSlideUp, status);
        return;
    }
    if (bar.syncBarUp()) bar.update(platform::Value("100"));
    platform::RunLoop::main().scheduleTimer(
        kRemoveStatusAfter, false, [](platform::Timer&) { sharedPZPlinkora().removeSyncStatus(); });
}

void PZPlinkoraSingleton::removeSyncStatus() {
    SyncBarController& bar = syncBarController();
    if (bar.syncBarUp()) bar.slideDownSyncBar(kStatusSlideDown);
    platform::NotificationCenter::defaultCenter().post(NotificationSyncDone, this);
    Task::startCachingTasks();
}

void PZPlinkoraSingleton::postSyncDoneNotification(const std::optional<platform::Dictionary>& userInfo) {
    platform::NotificationQueue::defaultQueue().enqueueWhenIdle(
        platform::Notification{NotificationSyncDone, this, userInfo.value_or(platform::Dictionary())}, true);
    PZLocalNotifications::updateAllLocalNotifications();
}

void PZPlinkoraSingleton::syncDoneNotification() { PZLocalNotifications::updateAllLocalNotifications(); }

void PZPlinkoraSingleton::sendAppStatistics() { PZAppStatistics::sendStatistics(); }
