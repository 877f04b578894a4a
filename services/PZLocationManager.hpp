#pragma once
// The shared location manager, the one owner of the platform's location
// manager: the device's last known position, one-shot updates and movement
// monitoring, the proximity alerts (an alert while the application is
// active, a local notification otherwise) and the arming of background
// alerts by region monitoring or significant changes. Reverse geocoding goes
// through the geocoding queue.
//
// Threads: platform callbacks and alert answers arrive on the main thread;
// the held position may be read from any thread (it is replaced whole under
// its lock, never changed in place); background arming runs on its own
// worker thread ("com.plinkora.notifications.background.enable") under a
// lock of its own, so two armings never interleave, and reads the places as
// records of its own made from their rows (the cached ones are the screens').

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/AlertView.hpp"
#include "platform/Error.hpp"
#include "platform/LocalNotifications.hpp"
#include "platform/LocationServices.hpp"

class Location;
struct PZCoordinate;

namespace platform {
class WorkerThread;
}

// Posted on the thread of the platform's callback, with the manager as object.
// User info: PZLocationManagerLastLocationKey, the held position as a Location
// archive (Location::initWithCoder reads it), and
// PZLocationManagerSignificantChangeKey, whether the device moved further than
// the new fix's accuracy.
inline constexpr const char* PZLocationManagerDidUpdateNotification = "PZLocationManagerDidUpdateNotification";
inline constexpr const char* PZLocationManagerLastLocationKey = "PZLocationManagerLastLocationKey";
inline constexpr const char* PZLocationManagerSignificantChangeKey = "PZLocationManagerSignificantChangeKey";
// Posted (no user info) when the user refused location access.
inline constexpr const char* PZLocationManagerUserDeniedAccessNotification =
    "PZLocationManagerUserDeniedAccessNotification";

class PZLocationManager : public platform::LocationManagerDelegate, public platform::AlertViewDelegate {
public:
    static PZLocationManager& sharedLocation();
    PZLocationManager(const PZLocationManager&) = delete;
    PZLocationManager& operator=(const PZLocationManager&) = delete;

    // The platform's location services are enabled.
    static bool serviceIsAvailable();
    // The platform offers significant-change monitoring.
    static bool significantChangeServiceAvailable();
    // Metres between two coordinates (haversine on a sphere of 6371009 m);
    // 0 when any of the four values is exactly 0.
    static double distanceBetween(const PZCoordinate& a, const PZCoordinate& b);

    // --- the position ---
    // The last known position, never null (a place at 0, 0 when none is
    // known). When no update is under way and it is zero or more than 60 s
    // from now, a one-shot update is started (updateCurrentLocation's rules).
    std::shared_ptr<Location> lastLocation();
    // The same without starting an update.
    std::shared_ptr<Location> lastLocationWithoutLookup() const;
    // The last position, or latitude 40.0, longitude -98.0 when it is missing or zero.
    std::shared_ptr<Location> lastLocationForMap() const;
    // Holds a copy of the place as the position (null forgets it).
    void setLastLocation(const std::shared_ptr<Location>& location);
    // Stores the position without look-up as PZPrefs::lastKnownLocation.
    void saveToPreferences() const;

    // A one-shot update: only with services enabled, location use on, no
    // update under way and the application not in the background.
    void updateCurrentLocation();
    // Continuous updates with a distance filter of a quarter of the inside
    // radius; false when services are off or location use is off.
    bool startMonitoringMovement();
    void stopMonitoringMovement();

    // Hands the place to the geocoding queue when services are enabled (main thread).
    void startGeocodeLookupForLocation(const std::shared_ptr<Location>& location);

    // Arms (or disarms) the background alerts on a worker thread.
    void enableBackgroundLocationNotifications(bool enable);
    // Waits for the armings started so far (tests).
    void joinBackgroundArming();

    // The places the position has just entered are alerted (alert or
    // notification), those it left are marked; answers how many were entered.
    int findAndProcessLocationEventsForLocation(const platform::LocationFix& fix);

    // --- platform callbacks (main thread) ---
    void locationManagerDidUpdateToLocation(platform::LocationManager& manager, const platform::LocationFix& newLocation,
                                            const std::optional<platform::LocationFix>& oldLocation) override;
    void locationManagerDidFailWithError(platform::LocationManager& manager, const platform::Error& error) override;
    void locationManagerDidEnterRegion(platform::LocationManager& manager, const platform::CircularRegion& region) override;
    void locationManagerDidExitRegion(platform::LocationManager& manager, const platform::CircularRegion& region) override;
    // An answer to the location alert: "Show Tasks" opens the places' tasks.
    void alertViewClickedButtonAtIndex(platform::AlertView& alert, int buttonIndex) override;

    // --- properties ---
    const std::shared_ptr<platform::LocationManager>& locationManager() const { return locationManager_; }
    // The place of the current alert: its row id, -1 for several, 0 for none.
    std::int32_t alertLocationID() const { return alertLocationID_; }
    void setAlertLocationID(std::int32_t v) { alertLocationID_ = v; }
    const std::shared_ptr<platform::AlertView>& alert() const { return alert_; }
    const std::optional<platform::Error>& lastError() const { return lastError_; }
    void setLastError(std::optional<platform::Error> v) { lastError_ = std::move(v); }
    bool updateInProgress() const;
    void setUpdateInProgress(bool v);
    bool continuousUpdate() const;
    void setContinuousUpdate(bool v);
    std::int32_t locationManagerMethod() const { return locationManagerMethod_; }
    void setLocationManagerMethod(std::int32_t v) { locationManagerMethod_ = v; }
    // The notification prepared for the current alert.
    const std::optional<platform::LocalNotification>& locationNotification() const { return locationNotification_; }

    // Starts over as at first use: a new platform manager, the position from
    // the preferences, no alert (tests, as a new process).
    void reset();

private:
    PZLocationManager();
    // What init does: the platform manager with this object as its delegate, and the stored position.
    void setUp();
    void armBackgroundAlerts(bool enable);
    // The device's position given before anything listened, when no
    // position has been processed yet (main thread, after an arming that
    // turned alerts on).
    void processPositionGivenBeforeArming();
    // Region events are processed at the platform's current position, when it knows one.
    void processEventsAtCurrentPosition();

    std::shared_ptr<platform::LocationManager> locationManager_;
    mutable std::mutex positionLock_;   // the held position and the update flags
    std::shared_ptr<Location> lastLocation_;
    bool updateInProgress_ = false;
    bool continuousUpdate_ = false;
    std::int32_t alertLocationID_ = 0;
    std::shared_ptr<platform::AlertView> alert_;
    std::optional<platform::Error> lastError_;
    std::int32_t locationManagerMethod_ = 0;
    std::optional<platform::LocalNotification> locationNotification_;
    std::optional<platform::LocationFix> lastFixProcessed_;   // main thread

    std::mutex armingLock_;             // held by an arming for its whole run
    std::mutex armingThreadsLock_;
    std::vector<std::shared_ptr<platform::WorkerThread>> armingThreads_;
};
