#include "platform/LocationServices.hpp"

#include <deque>
#include <mutex>
#include <utility>

namespace platform {

namespace {

struct Geocode {
    LocationServices::Position coordinate;
    LocationServices::GeocodeHandler handler;
};

struct State {
    std::mutex mutex;
    bool enabled = false;
    std::vector<LocationServices::PositionHandler> positionRequests;
    std::deque<Geocode> geocodes;
};

State& state() {
    static State* s = new State();   // never destroyed: handlers may be queued from any thread until exit
    return *s;
}

}  // namespace

bool LocationServices::enabled() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().enabled;
}

void LocationServices::setEnabled(bool enabled) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().enabled = enabled;
}

void LocationServices::requestPosition(PositionHandler handler) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().positionRequests.push_back(std::move(handler));
}

std::size_t LocationServices::pendingPositionRequests() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().positionRequests.size();
}

void LocationServices::deliverPosition(const Position& position) {
    std::vector<PositionHandler> handlers;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        handlers.swap(state().positionRequests);
    }
    for (auto& h : handlers)
        if (h) h(position);
}

void LocationServices::reverseGeocode(double latitude, double longitude, GeocodeHandler handler) {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().geocodes.push_back(Geocode{Position{latitude, longitude, 0}, std::move(handler)});
}

std::size_t LocationServices::pendingGeocodes() {
    std::lock_guard<std::mutex> lock(state().mutex);
    return state().geocodes.size();
}

std::optional<LocationServices::Position> LocationServices::nextGeocodeCoordinate() {
    std::lock_guard<std::mutex> lock(state().mutex);
    if (state().geocodes.empty()) return std::nullopt;
    return state().geocodes.front().coordinate;
}

bool LocationServices::answerGeocode(const std::optional<std::vector<std::string>>& addressLines) {
    Geocode g;
    {
        std::lock_guard<std::mutex> lock(state().mutex);
        if (state().geocodes.empty()) return false;
        g = std::move(state().geocodes.front());
        state().geocodes.pop_front();
    }
    if (g.handler) g.handler(addressLines);
    return true;
}

void LocationServices::reset() {
    std::lock_guard<std::mutex> lock(state().mutex);
    state().enabled = false;
    state().positionRequests.clear();
    state().geocodes.clear();
}

}  // namespace platform
