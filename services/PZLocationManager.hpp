#pragma once
// The shared location manager: the device's last known position and reverse
// geocoding of places. Only what the record store needs of it stands here:
// the position is held as a Location, fed by the platform's position events
// (setLastLocation); the platform has no location service yet, so services
// count as unavailable and a geocode look-up does nothing.

#include <memory>
#include <mutex>

class Location;

class PZLocationManager {
public:
    static PZLocationManager& sharedLocation();
    // The platform's location services are enabled.
    static bool serviceIsAvailable();

    // The last known position of the device; a place at 0, 0 until one is
    // known. Never null; answers at once.
    std::shared_ptr<Location> lastLocation();
    void setLastLocation(std::shared_ptr<Location> location);

    // Queues the reverse-geocode look-up of the place's coordinate when
    // location services are available; nothing otherwise.
    void startGeocodeLookupForLocation(const std::shared_ptr<Location>& location);

private:
    PZLocationManager() = default;
    std::mutex lock_;
    std::shared_ptr<Location> lastLocation_;
};
