// The reverse-geocoding queue: one look-up per place at a time, expiry after
// 60 s without an answer, the address text, and places deleted meanwhile.

#include <gtest/gtest.h>

#include "tests/services/PlacesFixture.hpp"

namespace {

using platform::LocationServices;

class GeocodeLookupTest : public PlacesFixture {
protected:
    static PZGeocodeLookupManager& queue() { return PZGeocodeLookupManager::sharedGeocodeLookupManager(); }
    static std::optional<std::string> geocodeRow(std::uint32_t rowid) {
        auto rows = PlinkoraDB::sharedDB().findBySQL("SELECT geocode FROM locations WHERE pk=" + std::to_string(rowid));
        if (rows.empty()) return std::nullopt;
        return rows[0]["geocode"].stringValue();
    }
};

TEST_F(GeocodeLookupTest, OneLookUpPerPlaceUntilItExpires) {
    auto place = std::make_shared<Location>(48.85, 2.35);
    auto samePlace = std::make_shared<Location>(48.85, 2.35);
    auto otherPlace = std::make_shared<Location>(48.86, 2.35);
    manager().startGeocodeLookupForLocation(place);
    clock().advance(59);
    manager().startGeocodeLookupForLocation(samePlace);   // pending, not expired: nothing
    EXPECT_EQ(LocationServices::pendingGeocodes(), 1u);
    manager().startGeocodeLookupForLocation(otherPlace);   // another place: side by side
    EXPECT_EQ(LocationServices::pendingGeocodes(), 2u);

    clock().advance(2);   // the first never answered and is now 61 s old
    manager().startGeocodeLookupForLocation(samePlace);
    EXPECT_EQ(LocationServices::pendingGeocodes(), 2u);   // the old one cancelled, a new one started
    ASSERT_EQ(queue().lookupQueue().size(), 2u);
    EXPECT_EQ(queue().lookupQueue()[1]->location(), samePlace);

    // The oldest waiting look-up is now the other place's; then the new one.
    ASSERT_TRUE(LocationServices::answerGeocode(std::vector<std::string>{"2 Rue Neuve"}));
    ASSERT_TRUE(LocationServices::answerGeocode(std::vector<std::string>{"1 Main St", "Springfield"}));
    EXPECT_EQ(otherPlace->geocode(), "2 Rue Neuve");
    EXPECT_EQ(samePlace->geocode(), "1 Main St, Springfield");
    EXPECT_EQ(place->geocode(), "");   // the cancelled look-up wrote nothing
    EXPECT_TRUE(queue().lookupQueue().empty());

    // Answered look-ups are gone: the same place can be looked up again; a failure stores "".
    samePlace->setGeocode(std::string("old"));
    manager().startGeocodeLookupForLocation(samePlace);
    ASSERT_TRUE(LocationServices::answerGeocode(std::nullopt));
    EXPECT_EQ(samePlace->geocode(), "");
    EXPECT_FALSE(LocationServices::answerGeocode(std::nullopt));   // nothing waits
}

TEST_F(GeocodeLookupTest, NothingIsQueuedWhileServicesAreOff) {
    LocationServices::setEnabled(false);
    manager().startGeocodeLookupForLocation(std::make_shared<Location>(48.85, 2.35));
    EXPECT_EQ(LocationServices::pendingGeocodes(), 0u);
    EXPECT_TRUE(queue().lookupQueue().empty());
}

TEST_F(GeocodeLookupTest, AnAutomaticLookUpSavesThePlaceUnlessItWasDeleted) {
    auto office = place("Office", 52.0, 4.3, false);
    office->startGeocodeLookup();
    ASSERT_TRUE(LocationServices::answerGeocode(std::vector<std::string>{"Main St 1", "Delft"}));
    EXPECT_EQ(geocodeRow(office->rowid()), "Main St 1, Delft");

    auto gone = place("Gone", 52.1, 4.3, false);
    const auto goneID = gone->rowid();
    gone->startGeocodeLookup();
    gone->destroy();
    ASSERT_TRUE(LocationServices::answerGeocode(std::vector<std::string>{"Canal 2", "Delft"}));
    EXPECT_EQ(geocodeRow(goneID), std::nullopt);   // not inserted again
    EXPECT_EQ(placeCount(), 1u);
    EXPECT_NE(gone->geocode(), "Canal 2, Delft");

    // Deleted by row, the record object still holding its id.
    auto removed = place("Removed", 52.2, 4.3, false);
    const auto removedID = removed->rowid();
    removed->startGeocodeLookup();
    PlinkoraDB::sharedDB().findBySQL("DELETE FROM locations WHERE pk=" + std::to_string(removedID));
    ASSERT_TRUE(LocationServices::answerGeocode(std::vector<std::string>{"Dock 3"}));
    EXPECT_EQ(geocodeRow(removedID), std::nullopt);
    EXPECT_TRUE(queue().lookupQueue().empty());
}

}  // namespace
