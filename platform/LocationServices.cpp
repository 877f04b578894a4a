/*
 * Keeps location managers and one process-wide set of location state, and feeds them fixes,
 * failures, region crossings and geocode answers handed in through the static LocationServices
 * calls. A manager holds its own settings and last heard fix under its own mutex, while the last
 * fix, the monitored regions, the geocode queue and the weak list of managers sit in one shared
 * struct under another. An event is recorded or looked up under the shared lock, then passed to
 * the live managers one by one. The two kinds of lock are never held together, and delegates and
 * geocode handlers are called with neither held, so they can call back into this code.
 */
#include "platform/LocationServices.hpp"

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

namespace platform {

struct LocationManager::State {
    mutable std::mutex mutex;
    // Not owned: whoever sets it must clear it before the delegate goes away, since events call
    // through this pointer.
    LocationManagerDelegate* delegate = nullptr;
    std::string purpose;
    double distanceFilter = kDistanceFilterNone;
    bool updating = false;
    bool significant = false;
    // The last fix that passed this manager's filter, which is not always the newest one. Stopping
    // updates does not clear it, so after a restart the filter still measures from it.
    std::optional<LocationFix> lastHeard;
};

namespace {

struct Geocode {
    LocationServices::GeocodeRequest id = 0;
    LocationFix coordinate;
    LocationServices::GeocodeHandler handler;
};

struct Services {
    std::mutex mutex;
    // Only stored and reported here: deliverFix passes fixes on whatever this says.
    bool enabled = false;
    bool significantAvailable = true;
    std::optional<LocationFix> lastFix;
    // Weak, so being listed does not keep a manager alive. Expired entries stay until liveManagers
    // next prunes them.
    std::vector<std::weak_ptr<LocationManager>> managers;
    // Shared by all managers, with at most one region for an identifier.
    std::vector<CircularRegion> regions;
    // A log of every start, repeats included; stopping a region does not shorten it.
    std::vector<CircularRegion> regionsStarted;
    std::deque<Geocode> geocodes;
    // Starts at 1, so a default Geocode's id of 0 matches no early request, and reset() does not
    // rewind it, so an old id cannot cancel a newer request.
    LocationServices::GeocodeRequest nextGeocode = 1;
};

Services& services() {
    static Services* s = new Services();   // never destroyed: handlers may be queued from any thread until exit
    return *s;
}

// The live managers, strongly held while they are told something.
std::vector<std::shared_ptr<LocationManager>> liveManagers() {
    std::lock_guard<std::mutex> lock(services().mutex);
    std::vector<std::shared_ptr<LocationManager>> live;
    auto& all = services().managers;
    std::erase_if(all, [](const std::weak_ptr<LocationManager>& m) { return m.expired(); });
    // lock() can still give null after the pruning, because another thread may drop the last owner
    // in between.
    for (const auto& weak : all)
        if (auto manager = weak.lock()) live.push_back(std::move(manager));
    return live;
}

// Great-circle metres between two fixes.
double metresBetween(const LocationFix& a, const LocationFix& b) {
    // With this radius one degree of latitude comes to about 111195 m (6371009 * pi / 180).
    constexpr double kEarthRadius = 6371009.0;
    auto radians = [](double degrees) { return degrees * M_PI / 180.0; };
    double dLat = radians(b.latitude - a.latitude), dLon = radians(b.longitude - a.longitude);
    // The haversine formula, which stays accurate for the short distances that filters compare.
    // Longitude differences that wrap past 180 degrees need no special case, since sin squared of
    // the half angle comes out the same.
    double h = std::sin(dLat / 2) * std::sin(dLat / 2) +
               std::cos(radians(a.latitude)) * std::cos(radians(b.latitude)) * std::sin(dLon / 2) * std::sin(dLon / 2);
    return 2 * kEarthRadius * std::atan2(std::sqrt(h), std::sqrt(1 - h));
}

// Copies the region out under the shared lock, then tells every live manager that has a delegate,
// not just the one that started it. False means that no such region is monitored; true does not
// promise that a delegate heard it.
bool crossRegion(const std::string& identifier, bool entering) {
    std::optional<CircularRegion> region;
    {
        std::lock_guard<std::mutex> lock(services().mutex);
        for (const auto& r : services().regions)
            if (r.identifier == identifier) region = r;
    }
    if (!region) return false;
    for (const auto& manager : liveManagers()) {
        LocationManagerDelegate* delegate = manager->delegate();
        if (!delegate) continue;
        if (entering) delegate->locationManagerDidEnterRegion(*manager, *region);
        else delegate->locationManagerDidExitRegion(*manager, *region);
    }
    return true;
}

}  // namespace

// --- the manager ---------------------------------------------------------------------------

LocationManager::LocationManager() : s_(std::make_shared<State>()) {}
// Nothing is unregistered here; the weak entry in the shared list simply expires.
LocationManager::~LocationManager() = default;

std::shared_ptr<LocationManager> LocationManager::create() {
    std::shared_ptr<LocationManager> manager(new LocationManager());
    std::lock_guard<std::mutex> lock(services().mutex);
    services().managers.push_back(manager);
    return manager;
}

LocationManagerDelegate* LocationManager::delegate() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->delegate;
}

void LocationManager::setDelegate(LocationManagerDelegate* delegate) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->delegate = delegate;
}

std::string LocationManager::purpose() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->purpose;
}

void LocationManager::setPurpose(const std::string& purpose) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->purpose = purpose;
}

double LocationManager::distanceFilter() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->distanceFilter;
}

void LocationManager::setDistanceFilter(double metres) {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->distanceFilter = metres;
}

void LocationManager::startUpdatingLocation() {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->updating = true;
}

void LocationManager::stopUpdatingLocation() {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->updating = false;
}

bool LocationManager::isUpdatingLocation() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->updating;
}

// The newest fix delivered to the process, even if this manager is not updating or its filter
// skipped that fix.
std::optional<LocationFix> LocationManager::location() const {
    std::lock_guard<std::mutex> lock(services().mutex);
    return services().lastFix;
}

bool LocationManager::significantLocationChangeMonitoringAvailable() { return LocationServices::significantChangeAvailable(); }

void LocationManager::startMonitoringSignificantLocationChanges() {
    // Asked before this manager's mutex is taken, because the answer needs the shared one.
    if (!significantLocationChangeMonitoringAvailable()) return;
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->significant = true;
}

void LocationManager::stopMonitoringSignificantLocationChanges() {
    std::lock_guard<std::mutex> lock(s_->mutex);
    s_->significant = false;
}

bool LocationManager::isMonitoringSignificantLocationChanges() const {
    std::lock_guard<std::mutex> lock(s_->mutex);
    return s_->significant;
}

std::vector<CircularRegion> LocationManager::monitoredRegions() const {
    std::lock_guard<std::mutex> lock(services().mutex);
    return services().regions;
}

// Starting an identifier again replaces its region and moves it to the end of the list, while the
// log keeps both starts. The accuracy is ignored.
void LocationManager::startMonitoringForRegion(const CircularRegion& region, double /*desiredAccuracy*/) {
    std::lock_guard<std::mutex> lock(services().mutex);
    auto& regions = services().regions;
    std::erase_if(regions, [&](const CircularRegion& r) { return r.identifier == region.identifier; });
    regions.push_back(region);
    services().regionsStarted.push_back(region);
}

// Matches on the identifier alone, so any manager can stop a region that another one started.
void LocationManager::stopMonitoringForRegion(const CircularRegion& region) {
    std::lock_guard<std::mutex> lock(services().mutex);
    std::erase_if(services().regions, [&](const CircularRegion& r) { return r.identifier == region.identifier; });
}

// --- the services ---------------------------------------------------------------------------

bool LocationServices::enabled() {
    std::lock_guard<std::mutex> lock(services().mutex);
    return services().enabled;
}

void LocationServices::setEnabled(bool enabled) {
    std::lock_guard<std::mutex> lock(services().mutex);
    services().enabled = enabled;
}

bool LocationServices::significantChangeAvailable() {
    std::lock_guard<std::mutex> lock(services().mutex);
    return services().significantAvailable;
}

// Turning this off refuses later starts but does not stop managers already monitoring.
void LocationServices::setSignificantChangeAvailable(bool available) {
    std::lock_guard<std::mutex> lock(services().mutex);
    services().significantAvailable = available;
}

void LocationServices::deliverFix(const LocationFix& fix) {
    {
        std::lock_guard<std::mutex> lock(services().mutex);
        services().lastFix = fix;
    }
    for (const auto& manager : liveManagers()) {
        LocationManagerDelegate* delegate = nullptr;
        std::optional<LocationFix> old;
        {
            std::lock_guard<std::mutex> lock(manager->s_->mutex);
            LocationManager::State& s = *manager->s_;
            if (!s.updating && !s.significant) continue;
            // The distance is measured from the last fix heard, not the last one delivered, so
            // small steps add up: with a filter of 100 and fixes 60 m apart in a line, the first
            // is heard, the second (60 m) is skipped and the third (120 m) is heard. A filter of
            // zero or less, or no earlier fix, lets the fix through.
            if (s.distanceFilter > 0 && s.lastHeard && metresBetween(*s.lastHeard, fix) < s.distanceFilter) continue;
            old = s.lastHeard;
            // Recorded even when there is no delegate to tell, so one set later gets it as the old
            // location.
            s.lastHeard = fix;
            delegate = s.delegate;
        }
        if (delegate) delegate->locationManagerDidUpdateToLocation(*manager, fix, old);
    }
}

// Reaches only managers that are updating or monitoring significant changes, and leaves them
// running.
void LocationServices::failUpdates(long code) {
    const Error error(kLocationErrorDomain, code,
                      code == kLocationErrorDenied ? "Location access denied" : "Location unknown");
    for (const auto& manager : liveManagers()) {
        LocationManagerDelegate* delegate = nullptr;
        {
            std::lock_guard<std::mutex> lock(manager->s_->mutex);
            if (!manager->s_->updating && !manager->s_->significant) continue;
            delegate = manager->s_->delegate;
        }
        if (delegate) delegate->locationManagerDidFailWithError(*manager, error);
    }
}

bool LocationServices::enterRegion(const std::string& identifier) { return crossRegion(identifier, true); }
bool LocationServices::exitRegion(const std::string& identifier) { return crossRegion(identifier, false); }

std::vector<CircularRegion> LocationServices::regionsStarted() {
    std::lock_guard<std::mutex> lock(services().mutex);
    return services().regionsStarted;
}

// Only queues the request; the handler runs when answerGeocode reaches it, oldest first.
LocationServices::GeocodeRequest LocationServices::reverseGeocode(double latitude, double longitude,
                                                                  GeocodeHandler handler) {
    std::lock_guard<std::mutex> lock(services().mutex);
    GeocodeRequest id = services().nextGeocode++;
    LocationFix where;
    where.latitude = latitude;
    where.longitude = longitude;
    services().geocodes.push_back(Geocode{id, where, std::move(handler)});
    return id;
}

// Does nothing for a request already answered or cancelled, as it has left the queue.
void LocationServices::cancelReverseGeocode(GeocodeRequest request) {
    Geocode dropped;   // its handler is destroyed outside the lock
    std::lock_guard<std::mutex> lock(services().mutex);
    auto& queue = services().geocodes;
    auto it = std::find_if(queue.begin(), queue.end(), [request](const Geocode& g) { return g.id == request; });
    if (it == queue.end()) return;
    dropped = std::move(*it);
    queue.erase(it);
}

std::size_t LocationServices::pendingGeocodes() {
    std::lock_guard<std::mutex> lock(services().mutex);
    return services().geocodes.size();
}

std::optional<LocationFix> LocationServices::nextGeocodeCoordinate() {
    std::lock_guard<std::mutex> lock(services().mutex);
    if (services().geocodes.empty()) return std::nullopt;
    return services().geocodes.front().coordinate;
}

bool LocationServices::answerGeocode(const std::optional<std::vector<std::string>>& addressLines) {
    Geocode g;
    {
        std::lock_guard<std::mutex> lock(services().mutex);
        if (services().geocodes.empty()) return false;
        g = std::move(services().geocodes.front());
        // Taken off the queue before its handler runs, so the handler can queue a new request or
        // cancel this one harmlessly.
        services().geocodes.pop_front();
    }
    // A missing answer (nullopt) is passed on for the handler to deal with.
    if (g.handler) g.handler(addressLines);
    return true;
}

// Restores the shared state only: existing managers stay listed and keep their delegate, filter,
// running flags and last heard fix. Waiting geocode handlers are dropped without being called.
void LocationServices::reset() {
    // Declared before the lock so that it is destroyed after the unlock: destroying a handler may
    // run code that calls back in here, which would deadlock on the mutex.
    std::deque<Geocode> dropped;
    std::lock_guard<std::mutex> lock(services().mutex);
    services().enabled = false;
    services().significantAvailable = true;
    services().lastFix.reset();
    services().regions.clear();
    services().regionsStarted.clear();
    dropped.swap(services().geocodes);
}

}  // namespace platform
