#pragma once
// The device's location services. There is no positioning hardware here:
// fixes, region crossings, access refusals and geocoder answers are delivered
// by tests (or by whatever feeds positions to the application), and the
// delegates and handlers run on the delivering thread.
//
// A `LocationManager` is the application's handle: it is told of new fixes
// while it updates (a one-shot update is one the application stops after the
// first fix) or watches significant changes, with its distance filter
// applied; it monitors circular regions (the application's set, shared by all
// its managers, as the device keeps it) and hears their enter and exit events.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.hpp"

namespace platform {

// A measured position of the device.
struct LocationFix {
    double latitude = 0;
    double longitude = 0;
    double horizontalAccuracy = 0;   // metres
    double timestamp = 0;            // true seconds since 1970
};

struct CircularRegion {
    double latitude = 0;    // centre
    double longitude = 0;
    double radius = 0;      // metres
    std::string identifier;
};

inline constexpr const char* kLocationErrorDomain = "LocationErrorDomain";
// Codes of kLocationErrorDomain.
enum LocationErrorCode : long { kLocationErrorLocationUnknown = 0, kLocationErrorDenied = 1 };

class LocationManager;

// What a location manager tells its delegate. Every operation is optional.
class LocationManagerDelegate {
public:
    virtual ~LocationManagerDelegate() = default;
    // A new fix; the old one is the previous fix this manager was told of.
    virtual void locationManagerDidUpdateToLocation(LocationManager& manager, const LocationFix& newLocation,
                                                    const std::optional<LocationFix>& oldLocation) {}
    virtual void locationManagerDidFailWithError(LocationManager& manager, const Error& error) {}
    virtual void locationManagerDidEnterRegion(LocationManager& manager, const CircularRegion& region) {}
    virtual void locationManagerDidExitRegion(LocationManager& manager, const CircularRegion& region) {}
    virtual void locationManagerMonitoringDidFailForRegion(LocationManager& manager, const CircularRegion& region,
                                                           const Error& error) {}
};

class LocationManager {
public:
    // A fix is delivered whatever the distance moved.
    static constexpr double kDistanceFilterNone = -1;

    static std::shared_ptr<LocationManager> create();
    ~LocationManager();
    LocationManager(const LocationManager&) = delete;
    LocationManager& operator=(const LocationManager&) = delete;

    // Not retained; the owner clears it before it goes away.
    LocationManagerDelegate* delegate() const;
    void setDelegate(LocationManagerDelegate* delegate);
    // The text the user is shown when asked for access.
    std::string purpose() const;
    void setPurpose(const std::string& purpose);
    // Metres the device must move before the next fix is delivered.
    double distanceFilter() const;
    void setDistanceFilter(double metres);

    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdatingLocation() const;
    // The device's latest fix, none before the first.
    std::optional<LocationFix> location() const;

    static bool significantLocationChangeMonitoringAvailable();
    void startMonitoringSignificantLocationChanges();
    void stopMonitoringSignificantLocationChanges();
    bool isMonitoringSignificantLocationChanges() const;

    // The application's monitored regions, in the order started.
    std::vector<CircularRegion> monitoredRegions() const;
    // Starts (or, for a known identifier, replaces) a region.
    void startMonitoringForRegion(const CircularRegion& region, double desiredAccuracy);
    // Stops the region of that identifier.
    void stopMonitoringForRegion(const CircularRegion& region);

    struct State;

private:
    LocationManager();
    friend class LocationServices;
    std::shared_ptr<State> s_;
};

class LocationServices {
public:
    // The address lines of a place; none when the look-up failed.
    using GeocodeHandler = std::function<void(const std::optional<std::vector<std::string>>& addressLines)>;
    using GeocodeRequest = std::uint64_t;

    static bool enabled();
    static void setEnabled(bool enabled);
    // Whether the device offers significant-change monitoring (yes unless set).
    static bool significantChangeAvailable();
    static void setSignificantChangeAvailable(bool available);

    // --- the device moving (tests, or whatever feeds positions) ---
    // A new fix of the device: every manager updating or watching significant
    // changes hears it, unless it is nearer to the last fix that manager heard
    // than its distance filter.
    static void deliverFix(const LocationFix& fix);
    // Every manager updating or watching significant changes fails with the code.
    static void failUpdates(long code);
    // The user refused access: failUpdates(kLocationErrorDenied).
    static void denyAccess() { failUpdates(kLocationErrorDenied); }
    // The device crossed into or out of the monitored region of that
    // identifier: every manager with a delegate hears it; false when no such
    // region is monitored.
    static bool enterRegion(const std::string& identifier);
    static bool exitRegion(const std::string& identifier);
    // Every region started since the last reset, in order (replacements included).
    static std::vector<CircularRegion> regionsStarted();

    // --- reverse geocoding ---
    // Queues a reverse-geocode look-up of a coordinate; the answer comes
    // through the handler (once), unless the look-up is cancelled first.
    static GeocodeRequest reverseGeocode(double latitude, double longitude, GeocodeHandler handler);
    // Drops a waiting look-up; its handler is never called.
    static void cancelReverseGeocode(GeocodeRequest request);
    static std::size_t pendingGeocodes();
    // The coordinate of the oldest waiting look-up (latitude and longitude set).
    static std::optional<LocationFix> nextGeocodeCoordinate();
    // Answers the oldest waiting look-up; false when none waits.
    static bool answerGeocode(const std::optional<std::vector<std::string>>& addressLines);

    // Disabled, no fix, no regions, nothing waiting; significant changes available.
    static void reset();
};

}  // namespace platform
