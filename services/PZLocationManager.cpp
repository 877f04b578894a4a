/*
 * Turns device positions into place alerts. A fix from the platform replaces the held position, is
 * posted to observers when it matters to them, and is then measured against the stored places; the
 * places just entered become one message, shown as an alert view while the application is active
 * and scheduled as a local notification otherwise. Region crossings join that path at the
 * manager's current position, and a worker thread arms the monitoring that reports them. The held
 * position and the two update flags are shared under positionLock_, while the alert, its prepared
 * notification and the last processed fix have no lock and stay on the main thread.
 */
#include "services/PZLocationManager.hpp"

#include <algorithm>
#include <cmath>

#include "app/PZPlinkoraSingleton.hpp"
#include "platform/Clock.hpp"
#include "platform/Device.hpp"
#include "platform/NotificationCenter.hpp"
#include "platform/RunLoop.hpp"
#include "platform/Thread.hpp"
#include "platform/Window.hpp"
#include "services/PZGeocodeLookupManager.hpp"
#include "services/PZLocalNotifications.hpp"
#include "services/PZSoundManager.hpp"
#include "shell/HeldEvents.hpp"
#include "shell/PZLocalization.hpp"
#include "shell/PZPrefs.hpp"
#include "store/DBDatabase.hpp"
#include "store/Location.hpp"
#include "store/TextTools.hpp"
#include "values/PZValueText.hpp"

namespace {

constexpr double kPositionMaxAge = 60.0;
constexpr double kRepeatedFixInterval = 2.0;
constexpr double kRegionAccuracy = 250.0;
constexpr double kNotificationDelay = 5.0;
constexpr double kMapLatitude = 40.0;
constexpr double kMapLongitude = -98.0;
// Must match the button order given when the alert is created: Cancel is 0, the one button after
// it is 1.
constexpr int kShowTasksButton = 1;
constexpr const char* kArmingThreadName = "com.plinkora.notifications.background.enable";

bool inBackground() { return platform::Application::applicationState() == platform::Application::kStateBackground; }

platform::CircularRegion regionFor(const Location& place, double radius) {
    return platform::CircularRegion{place.lat(), place.lon(), radius, place.title().value_or("")};
}

// The title is left out, so renaming a place does not re-arm its region. All wanted regions carry
// the same radius, so a changed inside radius makes each of them differ and be replaced.
bool sameCircle(const platform::CircularRegion& a, const platform::CircularRegion& b) {
    return a.latitude == b.latitude && a.longitude == b.longitude && a.radius == b.radius;
}

}  // namespace

// As the object outlives static destruction, worker threads and posted blocks that captured this
// never find it destroyed while the process ends.
PZLocationManager& PZLocationManager::sharedLocation() {
    static PZLocationManager* shared = new PZLocationManager();   // never destroyed
    return *shared;
}

PZLocationManager::PZLocationManager() { setUp(); }

void PZLocationManager::setUp() {
    locationManager_ = platform::LocationManager::create();
    locationManager_->setDelegate(this);
    locationManager_->setPurpose(
        PZLocalization::localizedString("You will be notified when you are near a location with tasks."));
    // The lock covers the position only. locationManager_ is replaced without one, so no arming
    // may be running here except one that cannot yet exist, at construction.
    std::lock_guard<std::mutex> guard(positionLock_);
    lastLocation_ = PZPrefs::lastKnownLocation();
}

void PZLocationManager::reset() {
    // An arming works on a reference to the manager for its whole run, so it has to end before
    // setUp replaces that manager.
    joinBackgroundArming();
    if (alert_) platform::AlertView::forgetDelegate(this);
    alert_.reset();
    alertLocationID_ = 0;
    lastError_.reset();
    locationManagerMethod_ = 0;
    locationNotification_.reset();
    lastFixProcessed_.reset();
    if (locationManager_) {
        locationManager_->stopUpdatingLocation();
        // Someone may still share the old manager through locationManager(); without a delegate it
        // can no longer report here.
        locationManager_->setDelegate(nullptr);
    }
    {
        // This lock must be released before setUp, which takes the same non-recursive mutex and
        // would otherwise deadlock.
        std::lock_guard<std::mutex> guard(positionLock_);
        updateInProgress_ = false;
        continuousUpdate_ = false;
    }
    setUp();
}

bool PZLocationManager::serviceIsAvailable() { return platform::LocationServices::enabled(); }

bool PZLocationManager::significantChangeServiceAvailable() {
    return platform::LocationManager::significantLocationChangeMonitoringAvailable();
}

double PZLocationManager::distanceBetween(const PZCoordinate& a, const PZCoordinate& b) {
    // Zero stands for an unset coordinate, so an answer of 0 means either the same point or a
    // missing one: latitude 0 with longitude 32.5 counts as missing.
    if (a.latitude == 0 || a.longitude == 0 || b.latitude == 0 || b.longitude == 0) return 0;
    return PZPosition::atCoordinate(a).distanceFromLocation(PZPosition::atCoordinate(b));
}

// --- the position ------------------------------------------------------------------------------

bool PZLocationManager::updateInProgress() const {
    std::lock_guard<std::mutex> guard(positionLock_);
    return updateInProgress_;
}

void PZLocationManager::setUpdateInProgress(bool v) {
    std::lock_guard<std::mutex> guard(positionLock_);
    updateInProgress_ = v;
}

bool PZLocationManager::continuousUpdate() const {
    std::lock_guard<std::mutex> guard(positionLock_);
    return continuousUpdate_;
}

void PZLocationManager::setContinuousUpdate(bool v) {
    std::lock_guard<std::mutex> guard(positionLock_);
    continuousUpdate_ = v;
}

// The pointer is copied under the lock, so the caller's record stays valid when another thread
// replaces the position. The place at 0, 0 is made anew for each call and is not held.
std::shared_ptr<Location> PZLocationManager::lastLocationWithoutLookup() const {
    std::lock_guard<std::mutex> guard(positionLock_);
    return lastLocation_ ? lastLocation_ : std::make_shared<Location>(0.0, 0.0);
}

// Answers what is held now, even when stale; the update it may start delivers its fix later,
// through the delegate callback and the posted notification.
std::shared_ptr<Location> PZLocationManager::lastLocation() {
    auto held = lastLocationWithoutLookup();
    const auto stamp = held->timestamp();
    // The order matters: the missing timestamp is ruled out before it is read. The difference is
    // absolute, so a stamp 61 s ahead of the clock is as stale as one 61 s behind it.
    const bool stale = held->isZero() || !stamp ||
                       std::fabs(platform::Clock::shared().now() - stamp->secondsSince1970) > kPositionMaxAge;
    if (stale && !updateInProgress()) updateCurrentLocation();
    return held;
}

std::shared_ptr<Location> PZLocationManager::lastLocationForMap() const {
    auto held = lastLocationWithoutLookup();
    if (held->isZero()) return std::make_shared<Location>(kMapLatitude, kMapLongitude);
    return held;
}

void PZLocationManager::setLastLocation(const std::shared_ptr<Location>& location) {
    // The copy keeps later changes to the caller's object away from readers on other threads.
    auto copy = location ? std::make_shared<Location>(*location) : nullptr;
    std::lock_guard<std::mutex> guard(positionLock_);
    lastLocation_ = std::move(copy);
}

// With nothing held this stores the place at 0, 0, as the look-up never answers null.
void PZLocationManager::saveToPreferences() const { PZPrefs::setLastKnownLocation(*lastLocationWithoutLookup()); }

void PZLocationManager::updateCurrentLocation() {
    if (!serviceIsAvailable() || !PZPrefs::useLocationManager() || inBackground()) return;
    {
        // Test and set happen in one hold, so of two simultaneous callers only one starts the
        // platform. The platform is called after the release, as a callback made during that call
        // would need this lock.
        std::lock_guard<std::mutex> guard(positionLock_);
        if (updateInProgress_) return;
        updateInProgress_ = true;
        continuousUpdate_ = false;
    }
    locationManager_->startUpdatingLocation();
}

bool PZLocationManager::startMonitoringMovement() {
    if (!serviceIsAvailable() || !PZPrefs::useLocationManager()) return false;
    {
        // An update under way is not a reason to refuse: a one-shot update becomes a continuous
        // one here, and its next fix no longer stops the manager.
        std::lock_guard<std::mutex> guard(positionLock_);
        updateInProgress_ = true;
        continuousUpdate_ = true;
    }
    locationManager_->startUpdatingLocation();
    // With an inside radius of 200 m the platform reports after each 50 m, so several fixes fall
    // within a circle being crossed.
    locationManager_->setDistanceFilter(PZPrefs::locationInsideRadius() / 4.0);
    return true;
}

void PZLocationManager::stopMonitoringMovement() {
    if (!serviceIsAvailable()) return;
    setUpdateInProgress(false);
    locationManager_->stopUpdatingLocation();
}

void PZLocationManager::startGeocodeLookupForLocation(const std::shared_ptr<Location>& location) {
    if (!location || !serviceIsAvailable()) return;
    PZGeocodeLookupManager::sharedGeocodeLookupManager().lookupGeocodeForLocation(location);
}

// --- new positions ---------------------------------------------------------------------------------

void PZLocationManager::locationManagerDidUpdateToLocation(platform::LocationManager& manager,
                                                           const platform::LocationFix& newLocation,
                                                           const std::optional<platform::LocationFix>& oldLocation) {
    // A position marks the places entered and left: while the records must
    // stay as they are (a purge waits) it is taken once they may change.
    if (HeldEvents::keepWhileHeld([this, newLocation, oldLocation] {
            // When run later, this uses the manager held at that time, as reset may have replaced
            // the one that called. The fixes are captured by value because the callback's
            // references are gone by then.
            locationManagerDidUpdateToLocation(*locationManager_, newLocation, oldLocation);
        }))
        return;
    // Read before the new fix replaces it; the distance moved is measured from here.
    const auto previous = lastLocationWithoutLookup();
    bool inProgress, continuous;
    {
        std::lock_guard<std::mutex> guard(positionLock_);
        inProgress = updateInProgress_;
        continuous = continuousUpdate_;
    }
    // Same coordinates 1.5 s apart are dropped, 2 s apart they pass. While an update is in
    // progress even a repeat goes on, since it has to stop a one-shot update and clear the flag.
    if (oldLocation && oldLocation->latitude == newLocation.latitude &&
        oldLocation->longitude == newLocation.longitude &&
        newLocation.timestamp - oldLocation->timestamp < kRepeatedFixInterval && !inProgress) {
        return;   // the same fix again
    }

    // A new object each time: readers may still hold the previous one, which must not change under
    // them.
    auto held = std::make_shared<Location>(newLocation.latitude, newLocation.longitude);
    held->setTimestamp(platform::Date{newLocation.timestamp});
    {
        std::lock_guard<std::mutex> guard(positionLock_);
        lastLocation_ = held;
    }
    // A one-shot update ends with its first fix; a continuous one is stopped here only when the
    // application is in the background.
    if (inProgress && (!continuous || inBackground())) manager.stopUpdatingLocation();

    const double moved = previous->distanceFromCoordinate(held->coordinate());
    // With an accuracy of 65 m, a move of 50 m may be mere measuring error and does not count, one
    // of 80 m does.
    const bool significant = moved > newLocation.horizontalAccuracy;
    // The answer to a requested update is posted however small the move. Later fixes of a
    // continuous update find the flag cleared and are posted only when significant.
    if ((inProgress || !continuous || significant) && !inBackground()) {
        platform::NotificationCenter::defaultCenter().post(
            PZLocationManagerDidUpdateNotification, this,
            {{PZLocationManagerLastLocationKey, platform::Value(held->encodeWithCoder())},
             {PZLocationManagerSignificantChangeKey, platform::Value(significant)}});
    }
    // Runs even when nothing was posted, so places are still noticed in the background.
    findAndProcessLocationEventsForLocation(newLocation);
    // Cleared for continuous updates too; from the next fix on, the repeat filter and the
    // significance test apply to them.
    setUpdateInProgress(false);
}

void PZLocationManager::locationManagerDidFailWithError(platform::LocationManager& manager,
                                                        const platform::Error& error) {
    if (error.domain() == platform::kLocationErrorDomain && error.code() == platform::kLocationErrorDenied) {
        manager.stopUpdatingLocation();
        platform::NotificationCenter::defaultCenter().post(PZLocationManagerUserDeniedAccessNotification, this);
    }
    // Any failure ends the update. Left set, the flag would make updateCurrentLocation refuse to
    // start another.
    setUpdateInProgress(false);
}

// The region itself is not used: entering and leaving are both decided by measuring the current
// position against the stored places, so the two callbacks do the same.
void PZLocationManager::locationManagerDidEnterRegion(platform::LocationManager&, const platform::CircularRegion&) {
    processEventsAtCurrentPosition();
}

void PZLocationManager::locationManagerDidExitRegion(platform::LocationManager&, const platform::CircularRegion&) {
    processEventsAtCurrentPosition();
}

void PZLocationManager::processEventsAtCurrentPosition() {
    // Only this is captured, so a postponed event uses the position known when it is finally run,
    // not the one at the crossing.
    if (HeldEvents::keepWhileHeld([this] { processEventsAtCurrentPosition(); })) return;
    // Without a known position nothing can be measured (at 0, 0 every place
    // would count as left).
    if (auto fix = locationManager_->location()) findAndProcessLocationEventsForLocation(*fix);
}

// --- proximity alerts -------------------------------------------------------------------------------

int PZLocationManager::findAndProcessLocationEventsForLocation(const platform::LocationFix& fix) {
    // Its presence, not its value, is what later makes processPositionGivenBeforeArming do
    // nothing.
    lastFixProcessed_ = fix;
    const PZPosition position{{fix.latitude, fix.longitude}, fix.horizontalAccuracy, platform::Date{fix.timestamp}};
    // Both store calls come before the preference is checked, so the places are kept up to date
    // while alerts are off.
    const auto entered = Location::findLocationsCrossingIntoInnerCircleOfLocation(position);
    Location::updateLocationsLeavingOuterCircleCenteredAt(position);
    const int count = static_cast<int>(entered.size());
    if (!PZPrefs::shouldGenerateLocationAlerts() || entered.empty()) return count;

    std::string message;
    if (entered.size() == 1) {
        alertLocationID_ = static_cast<std::int32_t>(entered.front()->rowid());
        message = pzvalues::format(PZLocalization::localizedString("You are near the location %@."),
                                   {texttools::trimWhitespace(entered.front()->title().value_or(""))});
    } else {
        alertLocationID_ = -1;
        std::vector<std::string> names;
        for (const auto& place : entered) names.push_back(texttools::trimWhitespace(place->title().value_or("")));
        message = pzvalues::format(PZLocalization::localizedString("You are near the following locations %@."),
                                   {texttools::joined(names, ", ")});
    }

    const auto sound = PZPrefs::locationAlertSound();
    const bool hasSound = sound && !sound->empty();
    // Dropped first, so that when no new one can be built, an answer to the new alert does not
    // schedule the previous alert's notification.
    locationNotification_.reset();
    if (PZLocalNotifications::isLocalNotificationServiceAvailable()) {
        platform::LocalNotification notification;
        // The delay counts only when the notification is scheduled below; "Show Tasks" sets the
        // date to 0 instead.
        notification.fireDate = platform::Clock::shared().now() + kNotificationDelay;
        notification.timeZone = platform::Device::timeZoneIdentifier();
        notification.alertBody = message;
        notification.alertAction = PZLocalization::localizedString("Show Tasks");
        if (hasSound) notification.soundName = *sound;
        notification.applicationIconBadgeNumber = 0;
        notification.userInfo = {{PZLocalNotifications::kNotificationType, platform::Value(PZLocalNotifications::kTypeLocation)},
                                 {PZLocalNotifications::kLocationID, platform::Value(static_cast<std::int64_t>(alertLocationID_))}};
        locationNotification_ = std::move(notification);
    }

    // Covers the inactive state as well as the background. Without the notification service
    // nothing is shown in these states, but the count is still answered.
    if (platform::Application::applicationState() != platform::Application::kStateActive) {
        if (locationNotification_) platform::LocalNotifications::shared().scheduleLocalNotification(*locationNotification_);
        locationNotification_.reset();
        return count;
    }

    // Dismissed in code the old alert tells its delegate nothing but that it
    // went away: the new alert's place stays.
    if (alert_ && alert_->isVisible()) alert_->dismissWithClickedButtonIndex(0, false);
    alert_ = platform::AlertView::create(PZLocalization::localizedString("Location Alert"), message, this,
                                         PZLocalization::localizedString("Cancel"),
                                         {PZLocalization::localizedString("Show Tasks")});
    alert_->show();
    if (hasSound) PZSoundManager::sharedPZSoundManager().playSoundNamed(*sound);
    return count;
}

void PZLocationManager::alertViewClickedButtonAtIndex(platform::AlertView& alert, int buttonIndex) {
    // An answer from an alert already replaced is ignored; it would otherwise clear the state of
    // the new one.
    if (&alert != alert_.get()) return;
    if (buttonIndex == kShowTasksButton) {
        // The prepared notification comes first, since its user info already names the place; the
        // lists are opened directly only when none could be prepared.
        if (locationNotification_) {
            // Without a fire date the platform delivers it at once; opening it shows the list.
            locationNotification_->fireDate = 0;
            platform::LocalNotifications::shared().scheduleLocalNotification(*locationNotification_);
            locationNotification_.reset();
        } else if (alertLocationID_ > 0) {
            PZPlinkoraSingleton::sharedPZPlinkora().showLocationList(alertLocationID_);
        } else if (alertLocationID_ == -1) {
            PZPlinkoraSingleton::sharedPZPlinkora().showTodoListSortedByDistance();
        }
    }
    // This may destroy the object behind the alert parameter, so it must not be used after this
    // point.
    alert_.reset();
    alertLocationID_ = 0;
}

// --- background alerts ----------------------------------------------------------------------------

void PZLocationManager::enableBackgroundLocationNotifications(bool enable) {
    auto thread = platform::WorkerThread::start(kArmingThreadName, [this, enable] { armBackgroundAlerts(enable); });
    std::lock_guard<std::mutex> guard(armingThreadsLock_);
    // Finished threads are dropped at each start, which keeps the list from growing without
    // joining anything here.
    std::erase_if(armingThreads_, [](const auto& t) { return t->isFinished(); });
    armingThreads_.push_back(std::move(thread));
}

void PZLocationManager::joinBackgroundArming() {
    std::vector<std::shared_ptr<platform::WorkerThread>> threads;
    {
        std::lock_guard<std::mutex> guard(armingThreadsLock_);
        // Taken out under the lock but joined outside it, so new armings can be started during the
        // wait. Those are not waited for, nor are the blocks an arming posts to the main run loop.
        threads.swap(armingThreads_);
    }
    for (const auto& thread : threads) thread->join();
}

void PZLocationManager::armBackgroundAlerts(bool enable) {
    std::lock_guard<std::mutex> arming(armingLock_);
    auto& manager = *locationManager_;
    // Disarming and a switched-off preference are treated alike: both take the paths below that
    // stop monitoring.
    const bool alerts = enable && PZPrefs::shouldGenerateLocationAlerts();
    // Taken before any change; both comparisons below depend on this earlier state.
    const auto monitored = manager.monitoredRegions();

    if (!PZPrefs::useRegionMonitoring()) {
        for (const auto& region : monitored) manager.stopMonitoringForRegion(region);
        if (!significantChangeServiceAvailable()) return;
        if (alerts) {
            manager.startMonitoringSignificantLocationChanges();
            // Posted because processing a fix touches the alert and other main-thread state, which
            // this worker must not.
            platform::RunLoop::main().post([this] { processPositionGivenBeforeArming(); });
        } else {
            manager.stopMonitoringSignificantLocationChanges();
        }
        return;
    }

    // Left empty when alerts are off, so the loops below stop every monitored region and start
    // none.
    std::vector<platform::CircularRegion> wanted;
    if (alerts) {
        const double radius = PZPrefs::locationInsideRadius();
        // Records of this thread's own, made from the rows: the cached ones
        // are the screens', whose fields only the main thread touches.
        DBDatabase::PrivateRecords ownRecords;
        for (const auto& place : Location::findLocationsToMonitor()) wanted.push_back(regionFor(*place, radius));
    }
    // Only differences reach the platform: with A and B monitored and B and C wanted, A is
    // stopped, C is started and B runs on undisturbed.
    auto matches = [](const std::vector<platform::CircularRegion>& list, const platform::CircularRegion& region) {
        return std::any_of(list.begin(), list.end(), [&](const auto& r) { return sameCircle(r, region); });
    };
    // Stopped first: a new region may take the identifier of one that goes.
    for (const auto& region : monitored)
        if (!matches(wanted, region)) manager.stopMonitoringForRegion(region);
    for (const auto& region : wanted)
        if (!matches(monitored, region)) manager.startMonitoringForRegion(region, kRegionAccuracy);
    if (alerts) platform::RunLoop::main().post([this] { processPositionGivenBeforeArming(); });
}

void PZLocationManager::processPositionGivenBeforeArming() {
    // A position the device gave while nothing listened yet (before the
    // places were armed) is the launch's first position: without it a place
    // the device left then would still count as entered, and coming back
    // would not alert. Nothing once a position has been processed.
    const auto fix = locationManager_->location();
    if (!fix || lastFixProcessed_) return;
    // Without an old location the repeat filter cannot drop it, and the fix takes the full path:
    // it becomes the held position before the places are measured.
    locationManagerDidUpdateToLocation(*locationManager_, *fix, std::nullopt);
}
