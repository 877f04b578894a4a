#include "services/PZLocationManager.hpp"

#include "platform/Clock.hpp"
#include "platform/LocationServices.hpp"
#include "store/Location.hpp"

namespace {
constexpr double kPositionMaxAge = 60.0;
}

PZLocationManager& PZLocationManager::sharedLocation() {
    static PZLocationManager* shared = new PZLocationManager();   // never destroyed
    return *shared;
}

bool PZLocationManager::serviceIsAvailable() { return platform::LocationServices::enabled(); }

std::shared_ptr<Location> PZLocationManager::lastLocation() {
    std::shared_ptr<Location> held;
    bool request = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!lastLocation_) lastLocation_ = std::make_shared<Location>(0.0, 0.0);
        held = lastLocation_;
        double age = platform::Clock::shared().now() - heldSince_;
        if (!updating_ && (held->isZero() || age > kPositionMaxAge)) {
            updating_ = true;
            request = true;
        }
    }
    if (request) {
        platform::LocationServices::requestPosition([this](const platform::LocationServices::Position& p) {
            setLastLocation(std::make_shared<Location>(p.latitude, p.longitude));
        });
    }
    return held;
}

void PZLocationManager::setLastLocation(std::shared_ptr<Location> location) {
    std::lock_guard<std::mutex> guard(lock_);
    lastLocation_ = std::move(location);
    heldSince_ = platform::Clock::shared().now();
    updating_ = false;
}

void PZLocationManager::startGeocodeLookupForLocation(const std::shared_ptr<Location>& location) {
    if (!location || !serviceIsAvailable()) return;
    std::weak_ptr<Location> place = location;
    platform::LocationServices::reverseGeocode(
        location->lat(), location->lon(), [place](const std::optional<std::vector<std::string>>& lines) {
            auto target = place.lock();
            if (!target) return;
            std::string text;
            if (lines) {
                for (const auto& line : *lines) {
                    if (!text.empty()) text += ", ";
                    text += line;
                }
            }
            target->setGeocode(text);
        });
}

void PZLocationManager::reset() {
    std::lock_guard<std::mutex> guard(lock_);
    lastLocation_.reset();
    heldSince_ = 0;
    updating_ = false;
}
