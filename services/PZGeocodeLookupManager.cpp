#include "services/PZGeocodeLookupManager.hpp"

#include <algorithm>

#include "platform/Clock.hpp"
#include "shell/HeldEvents.hpp"
#include "store/DBDatabase.hpp"
#include "store/DBTable.hpp"
#include "store/Location.hpp"
#include "store/TextTools.hpp"

namespace {

constexpr double kLookupLifetime = 60.0;

// The place's row is still in the database.
bool rowExists(std::uint32_t rowid) {
    DBTable* table = DBDatabase::sharedDB().tableWithName("locations");
    return table && table->countWithConditions("pk=" + std::to_string(rowid)) > 0;
}

}  // namespace

// --- one look-up -----------------------------------------------------------------------------------

PZGeocodeLookup::PZGeocodeLookup(std::shared_ptr<Location> location, PZGeocodeLookupManager* container)
    : location_(std::move(location)), container_(container) {}

PZGeocodeLookup::~PZGeocodeLookup() {
    if (geocoder_ != 0) platform::LocationServices::cancelReverseGeocode(geocoder_);
}

std::shared_ptr<PZGeocodeLookup> PZGeocodeLookup::geocodeLookupWithLocation(std::shared_ptr<Location> location,
                                                                            PZGeocodeLookupManager* container) {
    auto lookup = std::make_shared<PZGeocodeLookup>(std::move(location), container);
    lookup->start();
    return lookup;
}

void PZGeocodeLookup::start() {
    date_ = platform::Date::now();
    rowidAtStart_ = location_->rowid();
    std::weak_ptr<PZGeocodeLookup> weak = weak_from_this();
    geocoder_ = platform::LocationServices::reverseGeocode(
        location_->lat(), location_->lon(), [weak](const std::optional<std::vector<std::string>>& lines) {
            auto self = weak.lock();   // held for the whole answer: leaving the queue releases the queue's hold
            if (!self) return;
            self->geocoder_ = 0;
            // The address is written to the place: while the records must stay
            // as they are (a purge waits) it is written once they may change.
            auto answer = [self, lines] {
                if (lines) self->reverseGeocoderDidFindPlacemark(*lines);
                else self->reverseGeocoderDidFailWithError();
            };
            if (!HeldEvents::keepWhileHeld(answer)) answer();
        });
}

void PZGeocodeLookup::cancel() {
    if (geocoder_ != 0) platform::LocationServices::cancelReverseGeocode(geocoder_);
    geocoder_ = 0;
}

bool PZGeocodeLookup::expired() {
    if (platform::Clock::shared().now() - date_.secondsSince1970 <= kLookupLifetime) return false;
    auto self = shared_from_this();
    cancel();
    if (container_) container_->removeLookup(this);
    return true;
}

void PZGeocodeLookup::reverseGeocoderDidFindPlacemark(const std::vector<std::string>& formattedAddressLines) {
    finish(texttools::joined(formattedAddressLines, ", "));
}

void PZGeocodeLookup::reverseGeocoderDidFailWithError() { finish(std::string()); }

void PZGeocodeLookup::finish(const std::string& geocode) {
    auto self = shared_from_this();   // alive until this call ends, whatever the queue does
    // A saved place deleted meanwhile gets nothing: writing would make its
    // automatic save insert it again.
    const bool deleted = rowidAtStart_ != 0 && (location_->rowid() == 0 || !rowExists(rowidAtStart_));
    if (!deleted) location_->setGeocode(geocode);
    // A record waiting for its copy's address takes it only once stored (and not deleted since).
    if (forwardTo_ && forwardTo_->rowid() != 0 && forwardTo_->rowid() != 0xFFFFFFFFu && rowExists(forwardTo_->rowid())) {
        forwardTo_->setGeocode(geocode);
        forwardTo_->save();
    }
    if (container_) container_->removeLookup(this);
}

// --- the queue -------------------------------------------------------------------------------------

PZGeocodeLookupManager& PZGeocodeLookupManager::sharedGeocodeLookupManager() {
    static PZGeocodeLookupManager* shared = new PZGeocodeLookupManager();   // never destroyed
    return *shared;
}

void PZGeocodeLookupManager::lookupGeocodeForLocation(const std::shared_ptr<Location>& location) {
    if (!location) return;
    // A copy: an expired look-up takes itself out of the queue during the walk.
    const auto queued = lookupQueue_;
    for (const auto& lookup : queued) {
        if (!lookup->location()->isSameLocation(*location)) continue;
        if (!lookup->expired()) return;
    }
    lookupQueue_.push_back(PZGeocodeLookup::geocodeLookupWithLocation(location, this));
}

bool PZGeocodeLookupManager::forwardLookupsOf(const Location& place, const std::shared_ptr<Location>& record) {
    bool pending = false;
    for (const auto& lookup : lookupQueue_) {
        if (lookup->location().get() != &place || lookup->geocoder() == 0) continue;
        lookup->forwardTo(record);
        pending = true;
    }
    return pending;
}

void PZGeocodeLookupManager::removeLookup(const PZGeocodeLookup* lookup) {
    std::erase_if(lookupQueue_, [lookup](const std::shared_ptr<PZGeocodeLookup>& l) { return l.get() == lookup; });
}

void PZGeocodeLookupManager::reset() {
    std::vector<std::shared_ptr<PZGeocodeLookup>> dropped;
    dropped.swap(lookupQueue_);   // each cancels its geocoder as it goes
}
