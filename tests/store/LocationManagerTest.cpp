// The shared location manager over the platform's location services: fresh
// positions when the held one is zero or old, and reverse geocoding of places.

#include <gtest/gtest.h>

#include "platform/LocationServices.hpp"
#include "services/PZLocationManager.hpp"
#include "store/Location.hpp"
#include "tests/store/StoreFixture.hpp"

namespace {

using platform::LocationServices;

// The manager is one shared object that outlives a test, so it is reset on both sides of one; the
// clock is fixed so that a position's age is exactly what the test advances.
class LocationManagerTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        clock().set(1'800'000'000);
        manager().reset();
    }
    void TearDown() override {
        manager().reset();
        StoreFixture::TearDown();
    }
    static PZLocationManager& manager() { return PZLocationManager::sharedLocation(); }
};

// lastLocation() answers at once with what it holds, a zero place rather than null when nothing is
// known yet, and asks for a new position on the side.
TEST_F(LocationManagerTest, AZeroOrOldPositionAsksForAFreshOneOnce) {
    auto first = manager().lastLocation();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isZero());
    EXPECT_EQ(LocationServices::pendingPositionRequests(), 1u);
    manager().lastLocation();   // an update is under way: no second request
    EXPECT_EQ(LocationServices::pendingPositionRequests(), 1u);

    // The delivery settles the waiting request, so the count falls to 0 and a later call can ask
    // again.
    LocationServices::deliverPosition({52.1, 5.2, 10});
    auto held = manager().lastLocation();
    EXPECT_DOUBLE_EQ(held->lat(), 52.1);
    EXPECT_DOUBLE_EQ(held->lon(), 5.2);
    EXPECT_EQ(LocationServices::pendingPositionRequests(), 0u);   // fresh and not zero

    // Exactly 60 s still counts as fresh; the request goes out at 61 s.
    clock().advance(60);
    manager().lastLocation();
    EXPECT_EQ(LocationServices::pendingPositionRequests(), 0u);
    clock().advance(1);   // older than 60 s
    EXPECT_DOUBLE_EQ(manager().lastLocation()->lat(), 52.1);   // answered at once with the held one
    EXPECT_EQ(LocationServices::pendingPositionRequests(), 1u);
}

TEST_F(LocationManagerTest, GeocodeLookUpsNeedTheServicesAndFillTheAddress) {
    auto place = std::make_shared<Location>(48.85, 2.35);
    manager().startGeocodeLookupForLocation(place);
    EXPECT_EQ(LocationServices::pendingGeocodes(), 0u);   // services off: nothing

    LocationServices::setEnabled(true);
    EXPECT_TRUE(PZLocationManager::serviceIsAvailable());
    manager().startGeocodeLookupForLocation(place);
    ASSERT_EQ(LocationServices::pendingGeocodes(), 1u);
    EXPECT_DOUBLE_EQ(LocationServices::nextGeocodeCoordinate()->latitude, 48.85);
    EXPECT_TRUE(LocationServices::answerGeocode(std::vector<std::string>{"1 Rue de Rivoli", "75001 Paris", "France"}));
    EXPECT_EQ(place->geocode(), "1 Rue de Rivoli, 75001 Paris, France");

    // The place already has an address here: a failed look-up empties it instead of keeping the
    // old one.
    manager().startGeocodeLookupForLocation(place);
    EXPECT_TRUE(LocationServices::answerGeocode(std::nullopt));   // a failed look-up
    EXPECT_EQ(place->geocode(), "");
    // The failure settled the request and queued no new try, so there is nothing left to answer.
    EXPECT_FALSE(LocationServices::answerGeocode(std::nullopt));   // nothing waits
}

TEST_F(LocationManagerTest, AnAutomaticLookUpSavesThePlace) {
    LocationServices::setEnabled(true);
    auto place = Location::groupWithName("Office");
    place->setLat(52.0);
    place->setLon(4.3);
    ASSERT_NE(place->save(), 0xFFFFFFFFu);
    // Started through the place itself, the look-up also makes the arriving address save the row:
    // no second save() follows, and the row is read by SQL to show it.
    place->startGeocodeLookup();
    ASSERT_TRUE(LocationServices::answerGeocode(std::vector<std::string>{"Main St 1", "Delft"}));
    auto rows = PlinkoraDB::sharedDB().findBySQL("SELECT geocode FROM locations WHERE name='Office'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["geocode"].string(), "Main St 1, Delft");
}

}  // namespace
