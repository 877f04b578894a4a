#include "services/PZLocationManager.hpp"

#include "store/Location.hpp"

PZLocationManager& PZLocationManager::sharedLocation() {
    static PZLocationManager* shared = new PZLocationManager();   // never destroyed
    return *shared;
}

bool PZLocationManager::serviceIsAvailable() { return false; }

std::shared_ptr<Location> PZLocationManager::lastLocation() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!lastLocation_) lastLocation_ = std::make_shared<Location>(0.0, 0.0);
    return lastLocation_;
}

void PZLocationManager::setLastLocation(std::shared_ptr<Location> location) {
    std::lock_guard<std::mutex> guard(lock_);
    lastLocation_ = std::move(location);
}

void PZLocationManager::startGeocodeLookupForLocation(const std::shared_ptr<Location>& location) {
    // Reverse geocoding needs the platform's location service; without one
    // (serviceIsAvailable answers NO) a look-up does nothing.
}
