#pragma once
// The reverse-geocoding queue: at most one look-up in flight per place
// (places with equal coordinates are the same place). A look-up sets its
// place's geocode to the address lines joined with ", ", or to empty text on
// failure; it leaves the queue when answered, or when a later request for the
// same place finds it more than 60 s old (then it is cancelled). A result for
// a place deleted meanwhile is dropped: nothing is written or saved. Main
// thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/LocationServices.hpp"
#include "platform/Value.hpp"

class Location;
class PZGeocodeLookupManager;

class PZGeocodeLookup : public std::enable_shared_from_this<PZGeocodeLookup> {
public:
    // Creates a look-up for the place and starts it.
    static std::shared_ptr<PZGeocodeLookup> geocodeLookupWithLocation(std::shared_ptr<Location> location,
                                                                      PZGeocodeLookupManager* container);
    ~PZGeocodeLookup();

    // More than 60 s old: then the geocoder is cancelled and the look-up leaves its queue.
    bool expired();

    // The platform look-up under way (0 once it answered or was cancelled).
    platform::LocationServices::GeocodeRequest geocoder() const { return geocoder_; }
    const std::shared_ptr<Location>& location() const { return location_; }
    PZGeocodeLookupManager* container() const { return container_; }
    const platform::Date& date() const { return date_; }

    // The answer also goes to this stored place (saved with it).
    void forwardTo(std::shared_ptr<Location> record) { forwardTo_ = std::move(record); }

    // The geocoder's answers.
    void reverseGeocoderDidFindPlacemark(const std::vector<std::string>& formattedAddressLines);
    void reverseGeocoderDidFailWithError();

    PZGeocodeLookup(std::shared_ptr<Location> location, PZGeocodeLookupManager* container);

private:
    void start();
    void cancel();
    // Writes the address unless the place was deleted meanwhile, then leaves the queue.
    void finish(const std::string& geocode);

    platform::LocationServices::GeocodeRequest geocoder_ = 0;
    std::shared_ptr<Location> location_;
    std::shared_ptr<Location> forwardTo_;
    PZGeocodeLookupManager* container_ = nullptr;   // not owned: the queue owns this look-up
    platform::Date date_;
    std::uint32_t rowidAtStart_ = 0;
};

class PZGeocodeLookupManager {
public:
    static PZGeocodeLookupManager& sharedGeocodeLookupManager();
    PZGeocodeLookupManager(const PZGeocodeLookupManager&) = delete;
    PZGeocodeLookupManager& operator=(const PZGeocodeLookupManager&) = delete;

    // Queues a look-up for the place unless one not yet expired is pending
    // for the same place; expired ones for it are cancelled on the way.
    void lookupGeocodeForLocation(const std::shared_ptr<Location>& location);
    const std::vector<std::shared_ptr<PZGeocodeLookup>>& lookupQueue() const { return lookupQueue_; }
    // Takes the look-up out of the queue (releasing the queue's hold on it).
    void removeLookup(const PZGeocodeLookup* lookup);
    // The answer of a look-up pending for `place` also goes to `record` (a
    // working copy's look-up, for the record it was copied from), which is
    // saved with it when it is stored by then. Whether one was pending.
    bool forwardLookupsOf(const Location& place, const std::shared_ptr<Location>& record);

    // Cancels and forgets every look-up (tests, as a new process).
    void reset();

private:
    PZGeocodeLookupManager() = default;
    std::vector<std::shared_ptr<PZGeocodeLookup>> lookupQueue_;
};
