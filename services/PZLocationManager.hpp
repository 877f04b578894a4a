#pragma once
// The shared location manager: the device's last known position and reverse
// geocoding of places, over the platform's location services.

#include <memory>
#include <mutex>

class Location;

class PZLocationManager {
public:
    static PZLocationManager& sharedLocation();
    // The platform's location services are enabled.
    static bool serviceIsAvailable();

    // The last known position of the device; a place at 0, 0 until one is
    // known. Never null; answers at once. When no update is under way and the
    // held position is zero or more than 60 s old, a fresh one is requested.
    std::shared_ptr<Location> lastLocation();
    // A position from the platform (or a test): held from now on.
    void setLastLocation(std::shared_ptr<Location> location);

    // Queues the reverse-geocode look-up of the place's coordinate when
    // location services are available; nothing otherwise. The place's geocode
    // becomes the address lines joined with ", ", or empty text on failure.
    void startGeocodeLookupForLocation(const std::shared_ptr<Location>& location);

    // Forgets the held position and any update under way (tests).
    void reset();

private:
    PZLocationManager() = default;
    std::mutex lock_;
    std::shared_ptr<Location> lastLocation_;
    double heldSince_ = 0;       // clock time the held position arrived
    bool updating_ = false;      // a fresh position has been asked for
};
