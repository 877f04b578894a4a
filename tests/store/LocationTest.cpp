// Places on a real database file: the dirty rule, the distance SQL run by
// SQLite, entering and leaving alert circles, nearest place, choice labels,
// coordinates, copying and the archive kept in the user defaults.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "StoreFixture.hpp"
#include "platform/Device.hpp"
#include "platform/RunLoop.hpp"
#include "services/PZLocationManager.hpp"
#include "shell/PZPrefs.hpp"
#include "store/Location.hpp"
#include "values/PZDate.hpp"

namespace {

// 2026-03-10 15:00 UTC.
constexpr double kNow = 1773154800.0;
// Both parts differ from zero, because a position with zero latitude counts as none in the code
// under test.
constexpr PZCoordinate kHome{52.0, 5.0};

class LocationTest : public StoreFixture {
protected:
    // The order matters at the end: midnight depends on the zone and the clock, so it is taken
    // after both are set. With these values it is 1773154800 - 54000 = 1773100800. The Dutch
    // locale makes distances kilometres, and the radius of 1000 m with sensitivity 1.5 is the base
    // of the numbers in the tests below.
    void SetUp() override {
        StoreFixture::SetUp();
        platform::Device::setTimeZoneIdentifier("UTC");
        platform::Device::setLocaleIdentifier("nl_NL");
        clock().set(kNow);
        PZPrefs::setLocationInsideRadius(1000);
        PZPrefs::setLocationSensitivity(1.5);
        db_ = &PlinkoraDB::sharedDB();
        midnight_ = PZDate::unixTimeOfMidnightToday();
    }
    // The location manager is shared by the tests, so a position set in one would otherwise be the
    // current position in the next.
    void TearDown() override {
        PZLocationManager::sharedLocation().setLastLocation(nullptr);
        StoreFixture::TearDown();
    }

    // The returned place has a row and a rowid, and is still dirty since it was never sent; tests
    // that look at the dirty flag clear it first. EXPECT is used because ASSERT cannot stand in a
    // function that returns a value.
    std::shared_ptr<Location> place(const std::string& name, PZCoordinate at) {
        auto location = Location::groupWithName(name);
        location->setLat(at.latitude);
        location->setLon(at.longitude);
        EXPECT_NE(location->save(), 0xFFFFFFFFu) << name;
        return location;
    }

    // A task at the place; `completed` true for a done one, dates as wall-clock seconds.
    void task(const Location& at, bool completed = false, std::uint32_t due = 0, std::uint32_t start = 0) {
        // The row points to its place by rowid, so the place must have been saved before. A task
        // counts as done when `completed` is not 0; the time itself does not matter here.
        db_->executeSQL("INSERT INTO tasks (title, location, completed, duedate, startdate) VALUES ('t', " +
                        std::to_string(at.rowid()) + ", " + (completed ? "1300000000" : "0") + ", " + std::to_string(due) +
                        ", " + std::to_string(start) + ")");
    }

    // Reads the stored row, not the object in memory, so a change that was not saved shows up. A
    // missing row gives a text that no expected value equals.
    std::string column(const std::string& name, std::uint32_t rowid) {
        auto rows = db_->findBySQL("SELECT " + name + " FROM locations WHERE pk=" + std::to_string(rowid));
        return rows.empty() ? "<no row>" : rows[0][name].stringValue();
    }

    // A point `metres` north of the coordinate.
    static PZCoordinate north(PZCoordinate from, double metres) {
        // Metres over the earth's radius are radians, then turned into degrees: 500 m is about
        // 0.0045 degrees. The longitude stays the same, so the arc along the meridian is the
        // distance itself, and the radius is the one the distance SQL is tested with.
        return {from.latitude + metres / 6371009.0 * 180.0 / M_PI, from.longitude};
    }

    // Keeps the order of the list, so tests of sorting can compare it directly; the others sort
    // the names first.
    static std::vector<std::string> names(const std::vector<std::shared_ptr<Location>>& places) {
        std::vector<std::string> result;
        for (const auto& p : places) result.push_back(p->name().value_or("?"));
        return result;
    }

    // Points to the shared database of the moment: after resetSharedDB() it must be fetched again
    // before task() or column() is used.
    PlinkoraDB* db_ = nullptr;
    std::uint32_t midnight_ = 0;
};

TEST_F(LocationTest, DescriptionAndPositionMarkAPlaceChangedButTheEnterAndLeaveStateDoesNot) {
    auto office = place("Office", kHome);
    office->setPzid(12);
    // A new place is dirty, so it is cleaned first; otherwise the "0" below would prove nothing.
    ASSERT_NE(office->clearDirtyAndSave(), 0u);

    office->setInside(true);
    office->setEnteredAt(platform::Date{kNow});
    office->save();
    EXPECT_EQ(column("dirty", office->rowid()), "0");
    EXPECT_EQ(column("inside", office->rowid()), "1");
    EXPECT_EQ(column("entered_at", office->rowid()), std::to_string(static_cast<long>(kNow)));

    office->setComment(std::string("second floor"));
    office->save();
    EXPECT_EQ(column("description", office->rowid()), "second floor");
    EXPECT_EQ(column("dirty", office->rowid()), "1");

    for (auto change : std::vector<std::function<void(Location&)>>{
             [](Location& l) { l.setLat(52.5); }, [](Location& l) { l.setGeocode(std::string("Main St 1")); },
             [](Location& l) { l.setType(std::string("shop")); }, [](Location& l) { l.setFlags(3); }}) {
        // Cleaned before each change, so that a "1" can only come from the change just made and
        // not from the one before it.
        office->clearDirtyAndSave();
        change(*office);
        office->save();
        EXPECT_EQ(column("dirty", office->rowid()), "1");
    }
}

TEST_F(LocationTest, DistanceSQLRunsInSQLiteAndPlacesWithoutAPositionSortLast) {
    // The coordinate is written with ten decimals, while lat and lon stay column names. The second
    // argument is the radius and so sets the unit of the result. The max and min keep the cosine
    // sum within -1 and 1, the domain of acos.
    EXPECT_EQ(Location::distanceSQLForCoordinate({1.5, -2.25}, "6371009"),
              "(acos(max(-1,min(1,sin(radians(lat))*sin(radians(1.5000000000))+cos(radians(lat))*cos(radians(1.5000000000))"
              "*cos(radians((-2.2500000000)-lon)))))*6371009)");
    // A part that is not a finite number is written as 0, so the statement never holds a text such
    // as nan or inf in place of a number.
    EXPECT_EQ(Location::distanceSQLForCoordinate({NAN, INFINITY}, "1"),
              Location::distanceSQLForCoordinate({0, 0}, "1"));

    // One degree of latitude on the meridian, in kilometres (metric locale).
    auto rows = db_->findBySQL("SELECT " + Location::distanceCaseSQLForCoordinate({1.0, 5.0}) +
                               " AS d FROM (SELECT 0.0 AS lat, 5.0 AS lon UNION ALL SELECT 0, 0 UNION ALL SELECT NULL, NULL)");
    // One degree is 6371.009 * pi / 180 = 111.195 km. A place at 0, 0 and one with NULLs get large
    // fixed values instead of a computed distance, the NULL one the larger, so in ascending order
    // they follow the real distances.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_NEAR(rows[0]["d"].doubleValue(), 111.195, 0.01);
    EXPECT_EQ(rows[1]["d"].integerValue(), 99999999);
    EXPECT_EQ(rows[2]["d"].integerValue(), 999999999);

    // The same degree in miles: 111.195 / 1.609344 = 69.093. The unit follows the locale at the
    // moment the SQL is built.
    platform::Device::setLocaleIdentifier("en_US");
    rows = db_->findBySQL("SELECT " + Location::localizedDistanceSQLForCoordinate({1.0, 5.0}) +
                          " AS d FROM (SELECT 0.0 AS lat, 5.0 AS lon)");
    EXPECT_NEAR(rows[0]["d"].doubleValue(), 69.093, 0.01);
}

TEST_F(LocationTest, PlacesAreEnteredOnlyWithinTheRadiusAndWithAQualifyingOpenTask) {
    // Near and Soon meet the conditions and each other place misses one: Far lies outside the 1000
    // m, Done has only a completed task, Already is inside, Later is due in 15 days, NotYet starts
    // tomorrow and Nowhere has no position. Soon, due in 13 days and starting today, shows the
    // near side of the due date limit.
    auto near = place("Near", north(kHome, 500));
    auto far = place("Far", north(kHome, 1500));
    auto done = place("Done", north(kHome, 300));
    auto already = place("Already", north(kHome, 200));
    auto later = place("Later", north(kHome, 400));
    auto notYet = place("NotYet", north(kHome, 450));
    auto soon = place("Soon", north(kHome, 600));
    auto unpositioned = place("Nowhere", {0, 0});
    already->setInside(true);
    already->save();
    task(*near);
    task(*far);
    task(*done, true);
    task(*already);
    task(*later, false, midnight_ + 15 * 86400);
    task(*notYet, false, 0, midnight_ + 86400);
    task(*soon, false, midnight_ + 13 * 86400, midnight_);
    task(*unpositioned);

    // The places to monitor are a wider set than those entered: an open task and a position are
    // enough, whatever the distance, the dates or the inside state. Done and Nowhere drop out.
    auto monitored = names(Location::findLocationsToMonitor());
    std::sort(monitored.begin(), monitored.end());
    EXPECT_EQ(monitored, (std::vector<std::string>{"Already", "Far", "Later", "Near", "NotYet", "Soon"}));

    // The clock moves on before the crossing, so entered_at can be told from a time taken during
    // the set-up.
    clock().set(kNow + 60);
    auto entered = Location::findLocationsCrossingIntoInnerCircleOfLocation(PZPosition::atCoordinate(kHome));
    std::vector<std::string> enteredNames = names(entered);
    std::sort(enteredNames.begin(), enteredNames.end());
    EXPECT_EQ(enteredNames, (std::vector<std::string>{"Near", "Soon"}));
    for (const auto& p : entered) {
        EXPECT_EQ(column("inside", p->rowid()), "1");
        EXPECT_EQ(column("entered_at", p->rowid()), std::to_string(static_cast<long>(kNow + 60)));
        EXPECT_EQ(column("dirty", p->rowid()), "1");   // new and never sent; entering did not change that
    }
    // The first call stored the places as inside, so the same position does not enter them a
    // second time and an alert is not repeated.
    EXPECT_TRUE(Location::findLocationsCrossingIntoInnerCircleOfLocation(PZPosition::atCoordinate(kHome)).empty());
}

TEST_F(LocationTest, APlaceAtExactlyTheDevicePositionIsAtDistanceZero) {
    // At this latitude the rounded cosine sum is a hair above 1, outside acos's domain.
    const PZCoordinate spot{45.0685, 7.6872};
    auto square = place("Square", spot);
    task(*square);
    // The sum is held at 1, so acos gives 0 and the place is found. Without that limit there would
    // be no number to compare with the radius, and the place the device stands on would be missed.
    EXPECT_EQ(names(Location::findLocationsCrossingIntoInnerCircleOfLocation(PZPosition::atCoordinate(spot))),
              std::vector<std::string>{"Square"});
    auto nearest = Location::findLocationWithinDistance(0.5, spot);
    ASSERT_NE(nearest, nullptr);
    EXPECT_EQ(nearest->distance(), 0.0);
}

TEST_F(LocationTest, LeavingNeedsTheHysteresisRadius) {
    struct Case {
        double accuracy, sensitivity, radius;
    };
    // The margin on top of the 1000 m is accuracy times sensitivity for the 100 m fixes: 100 * 1.5
    // gives 1150 and 100 * 2.0 gives 1200. For 30 m and 50 m it is 200 m, although the products
    // are 45 and 100. An accuracy of zero or below adds nothing.
    for (const Case& c : std::vector<Case>{{30, 1.5, 1200}, {50, 2.0, 1200}, {100, 1.5, 1150}, {100, 2.0, 1200},
                                           {0, 1.5, 1000}, {-1, 1.0, 1000}}) {
        // The sensitivity is read from the preferences during the call, so it has to be set before
        // each case.
        PZPrefs::setLocationSensitivity(c.sensitivity);
        EXPECT_DOUBLE_EQ(Location::hysteresisForAccuracy(c.accuracy), c.radius) << c.accuracy;
    }

    // The loop left the sensitivity at 1.0. Both places lie outside the 1000 m for entering, but
    // with a leaving radius of 1200 m only the one at 1300 m is left; the gap keeps a place near
    // the edge from switching to and fro.
    PZPrefs::setLocationSensitivity(1.5);
    auto close = place("Close", north(kHome, 1100));
    auto gone = place("Gone", north(kHome, 1300));
    for (const auto& p : {close, gone}) {
        p->setInside(true);
        // Clean from here on, so the dirty check at the end shows that leaving a place does not
        // mark it changed.
        p->clearDirtyAndSave();
    }
    // The ids are copied first, because the objects are let go before the database is closed.
    const std::uint32_t closeID = close->rowid(), goneID = gone->rowid();
    close.reset();
    gone.reset();
    PlinkoraDB::resetSharedDB();   // the records are loaded afresh from the file

    PZPosition device = PZPosition::atCoordinate(kHome);
    device.horizontalAccuracy = 30;   // leaving radius 1200 m
    Location::updateLocationsLeavingOuterCircleCenteredAt(device);
    // The pointer from SetUp belongs to the database that was reset; column() needs the new one.
    db_ = &PlinkoraDB::sharedDB();
    EXPECT_EQ(column("inside", closeID), "1");
    EXPECT_EQ(column("inside", goneID), "0");
    EXPECT_EQ(column("exited_at", goneID), std::to_string(static_cast<long>(kNow)));
    EXPECT_EQ(column("dirty", goneID), "0");
}

TEST_F(LocationTest, NearestPlaceWithinADistanceInTheLocalesUnit) {
    place("Two km", north(kHome, 2000));
    place("Five km", north(kHome, 5000));
    place("Nowhere", {0, 0});
    // The limit and the returned distance() are both in the locale's unit, here kilometres: 3.0
    // takes in the place at 2 km but not the one at 5 km.
    auto nearest = Location::findLocationWithinDistance(3.0, kHome);
    ASSERT_NE(nearest, nullptr);
    EXPECT_EQ(nearest->name(), "Two km");
    EXPECT_NEAR(nearest->distance(), 2.0, 0.001);
    // Nothing within the distance gives null, not the nearest place beyond it.
    EXPECT_EQ(Location::findLocationWithinDistance(1.5, kHome), nullptr);

    platform::Device::setLocaleIdentifier("en_US");   // miles: 2 km is 1.24 miles
    // 1.3 miles is about 2.09 km, just enough for the place at 2 km; read as kilometres, 1.3 would
    // find nothing.
    EXPECT_EQ(Location::findLocationWithinDistance(1.3, kHome)->name(), "Two km");
}

TEST_F(LocationTest, DistanceAndSensitivityChoices) {
    // The labels follow the locale but the values are in metres in both: "1.5 km" is 1500 and "25
    // miles" is 40233, which is 25 * 1609.344 with the fraction dropped.
    auto distances = Location::listOfNamesAndDistances();
    ASSERT_EQ(distances.size(), 10u);
    EXPECT_EQ(distances[1].key(), "1.5 km");
    EXPECT_EQ(distances[1].value().doubleValue(), 1500);
    platform::Device::setLocaleIdentifier("en_US");
    distances = Location::listOfNamesAndDistances();
    EXPECT_EQ(distances[9].key(), "25 miles");
    EXPECT_EQ(distances[9].value().doubleValue(), 40233);

    struct Case {
        double metres;
        const char* label;
    };
    // A label comes back only for the exact value of a choice, so 1610 has none while 1609 does.
    // Both units are searched whatever the locale: "1 km" is found here under en_US.
    for (const Case& c : std::vector<Case>{{1609, "1 mile"}, {1610, ""}, {1000, "1 km"}, {40233, "25 miles"}, {0, ""}}) {
        EXPECT_EQ(Location::localizedStringForDistance(c.metres), c.label) << c.metres;
    }

    // The value is the factor in the leaving radius, so it runs against its label: the larger 2.0
    // is "Low" and the smaller 1.2 is "High".
    auto sensitivities = Location::listOfNamesAndSensitivity();
    ASSERT_EQ(sensitivities.size(), 3u);
    EXPECT_EQ(sensitivities[1].key(), "Medium");
    EXPECT_EQ(sensitivities[1].value().doubleValue(), 1.5);
    EXPECT_EQ(Location::localizedStringForSensitivity(2.0), "Low");
    EXPECT_EQ(Location::localizedStringForSensitivity(1.5), "Medium");
    EXPECT_EQ(Location::localizedStringForSensitivity(1.2), "High");
}

TEST_F(LocationTest, CoordinatesTextsAndValidity) {
    Location sydney(-33.5, 151.25);
    // The sign becomes a letter and the number has four decimals; an address, once there is one,
    // takes the place of the coordinates.
    EXPECT_EQ(sydney.geocodeOrLatLon(), "33.5000\u00B0 S, 151.2500\u00B0 E");
    sydney.setGeocode(std::string("Harbour"));
    EXPECT_EQ(sydney.geocodeOrLatLon(), "Harbour");
    // A latitude of 0 counts as no position, so there is no text even though the longitude is set.
    EXPECT_EQ(Location(0, 151.25).geocodeOrLatLon(), "");
    EXPECT_EQ(Location(40.25, -3.5).geocodeOrLatLon(), "40.2500\u00B0 N, 3.5000\u00B0 W");

    // A difference of 0.00000008 degrees, under a centimetre of latitude, is the same place;
    // 0.0000002 degrees is another.
    EXPECT_TRUE(Location::coordinatesAreEqual({10.12345671, 20.0}, {10.12345679, 20.0}));
    EXPECT_FALSE(Location::coordinatesAreEqual({10.1234567, 20.0}, {10.1234569, 20.0}));
    // A place mirrored across the equator or the prime meridian is another place.
    EXPECT_FALSE(Location::coordinatesAreEqual({10.0, 20.0}, {-10.0, 20.0}));
    EXPECT_FALSE(Location::coordinatesAreEqual({10.0, 20.0}, {10.0, -20.0}));

    EXPECT_TRUE(Location(10, 20).isValid());
    EXPECT_FALSE(Location(0, 20).isValid());
    EXPECT_FALSE(Location(10, 181).isValid());
    EXPECT_TRUE(Location(0, 0).isZero());

    Location a(10, 20), b(10, 20);
    // isSameLocation() leaves the subtitle out, isEqual() takes it in. Equal places must have
    // equal hashes, and the subtitle counts there too: 300000000 is (10 + 20) times ten million,
    // and "x" adds its character code, 120.
    a.setSubtitle(std::string("x"));
    EXPECT_TRUE(a.isSameLocation(b));
    EXPECT_FALSE(a.isEqual(b));
    b.setSubtitle(std::string("x"));
    EXPECT_TRUE(a.isEqual(b));
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(a.hash(), 300000000u + 'x');

    // -1 stands for no distance, as 0 is a real one: it is the answer for null and for a place
    // whose latitude is 0.
    EXPECT_DOUBLE_EQ(a.distanceFromLocation(nullptr), -1.0);
    Location equator(0, 5);
    EXPECT_DOUBLE_EQ(a.distanceFromLocation(&equator), -1.0);
    Location north1(kHome.latitude, kHome.longitude);
    Location north2(north(kHome, 750).latitude, kHome.longitude);
    // This distance is in metres, unlike distance(), which the nearest-place search fills in the
    // locale's unit.
    EXPECT_NEAR(north1.distanceFromLocation(&north2), 750, 0.01);
}

TEST_F(LocationTest, MovingAPlace) {
    auto pin = std::make_shared<Location>(10, 20);
    pin->setEditable(true);
    pin->setGeocode(std::string("Old Street"));
    pin->setSubtitle(std::string("Old Street"));
    // A shift of 0.00000001 degrees is about a millimetre and does not count as a move, so the
    // address survives and the place stays clean.
    pin->setCoordinate({10.00000001, 20});
    EXPECT_FALSE(pin->modelIsDirty());
    EXPECT_EQ(pin->geocode(), "Old Street");

    // A real move drops the address and the subtitle, which described the old spot. The zero
    // latitude is stored as given.
    pin->setCoordinate({0, 20});
    EXPECT_TRUE(pin->modelIsDirty());
    EXPECT_EQ(pin->geocode(), "");
    EXPECT_EQ(pin->subtitle(), "");
    EXPECT_EQ(pin->lat(), 0);

    // An address that arrives for a place waiting for it is saved at once.
    auto office = place("Office", kHome);
    // The look-up sets a flag that the next address uses up: "Main St 1" is saved by setGeocode()
    // itself, while "Main St 2" changes the object and leaves the row as it was, since nothing
    // calls save().
    office->startGeocodeLookup();
    EXPECT_TRUE(office->automaticallySaveGeocode());
    office->setGeocode(std::string("Main St 1"));
    EXPECT_FALSE(office->automaticallySaveGeocode());
    EXPECT_EQ(column("geocode", office->rowid()), "Main St 1");
    office->setGeocode(std::string("Main St 2"));
    EXPECT_EQ(column("geocode", office->rowid()), "Main St 1");
}

// An address from a look-up is outside text: it is stored as well-formed
// text within its column, whatever bytes came.
TEST_F(LocationTest, AnAddressIsStoredAsWellFormedTextWithinItsColumn) {
    // 1 << 20 is 1048576 characters, far more than the 255 the column takes.
    const std::string longLine(1 << 20, 'x');
    // A control character becomes one space, so a carriage return and line feed give two; a byte
    // that is not valid UTF-8 becomes one U+FFFD, so a lone surrogate of three bytes gives three.
    // The limit of 255 counts a character beyond U+FFFF as two: after 254 letters it would end at
    // 256, so it is dropped whole and not split. The accented letter counts as one although it
    // takes two bytes.
    struct Case {
        const char* name;
        std::string given, stored;
    } cases[] = {
        {"plain", "Main St 1, Springfield", "Main St 1, Springfield"},
        {"control bytes", "Main\x1b[2J St\r\n1\t\x7f", "Main [2J St  1  "},
        {"NUL", std::string("Main\0St", 7), "Main St"},
        {"C1 control", "Main\xC2\x85St", "Main St"},
        {"invalid UTF-8", "Caf\xE9 \xC3", "Caf\uFFFD \uFFFD"},
        // A character beyond U+FFFF written as two surrogates is that character; a lone one is not.
        {"a surrogate pair, then a lone surrogate", "Caf\xED\xA0\xBD\xED\xB8\x80 \xED\xB8\x80",
         "Caf\U0001F600 \uFFFD\uFFFD\uFFFD"},
        {"a 1 MB line", longLine, std::string(255, 'x')},   // the column's length
        {"cut before a pair", std::string(254, 'a') + "\U0001F600", std::string(254, 'a')},
        {"accented to the limit", std::string() + "\u00E9" + std::string(300, 'b'),
         "\u00E9" + std::string(254, 'b')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto office = place(c.name, kHome);   // place names are unique
        // Makes setGeocode() save the place itself, so that the object and the row can both be
        // compared with the same text.
        office->startGeocodeLookup();
        office->setGeocode(c.given);
        EXPECT_EQ(office->geocode(), c.stored);
        EXPECT_EQ(column("geocode", office->rowid()), c.stored);
    }
}

// Counts what a place tells its observers, and on which thread.
struct PlaceWatcher : DBModelObjectObserver {
    int told = 0;
    // Stays true after a single call from another thread, so one check at the end covers the calls
    // before it. The counter has no lock, which fits calls made on the main thread.
    bool offMain = false;
    void dbObjectDidChange(DBModelObject&) override {
        ++told;
        if (!platform::RunLoop::isMainThread()) offMain = true;
    }
};

TEST_F(LocationTest, ObserversHearOfANewAddressOrPositionOnTheMainThreadOnly) {
    auto pin = std::make_shared<Location>(10, 20);
    pin->setEditable(true);
    PlaceWatcher watcher;
    {
        // The observation lasts as long as this token, so the end of the block stops it.
        RecordObservation observation(pin, &watcher);
        pin->setGeocode(std::string("Old Street"));
        EXPECT_EQ(watcher.told, 1);
        pin->setGeocode(std::string("Old Street"));  // unchanged: nothing
        EXPECT_EQ(watcher.told, 1);
        pin->setCoordinate({0, 20});                  // moved, address forgotten: told once
        EXPECT_EQ(watcher.told, 2);
        pin->setCoordinate({0, 20});
        EXPECT_EQ(watcher.told, 2);

        // An address from another thread is handed over to the main thread.
        std::thread([&] { pin->setGeocode(std::string("New Street")); }).join();
        EXPECT_EQ(watcher.told, 2);
        platform::RunLoop::main().runUntilIdle();
        EXPECT_EQ(watcher.told, 3);
        EXPECT_FALSE(watcher.offMain);
    }
    // The token ended the observation; a handed-over change of a place gone is dropped.
    pin->setGeocode(std::string("Elsewhere"));
    EXPECT_EQ(watcher.told, 3);
    {
        RecordObservation observation(pin, &watcher);
        std::thread([&] { pin->setGeocode(std::string("Gone")); }).join();
        // The order is the point: the change is already queued when the observation ends and the
        // pin is let go, and only then does the loop run. The notice must reach neither the
        // watcher nor the released place.
        observation.reset();
    }
    pin.reset();
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(watcher.told, 3);
}

TEST_F(LocationTest, CopiesLeaveTheEnterAndLeaveStateBehind) {
    auto original = place("Gym", kHome);
    original->setInside(true);
    original->setDistance(3);
    original->setComment(std::string("pool"));
    original->setOverlay(std::make_shared<PZMapCircle>(PZMapCircle{kHome, 500}));
    original->setOverlay2(std::make_shared<PZMapCircle>(PZMapCircle{kHome, 900}));
    // The copy keeps the rowid, so it stands for the same record and not a new one. The inside
    // state and the distance start afresh.
    Location copy(*original);
    EXPECT_EQ(copy.rowid(), original->rowid());
    EXPECT_EQ(copy.name(), "Gym");
    EXPECT_EQ(copy.comment(), "pool");
    EXPECT_FALSE(copy.inside());
    EXPECT_EQ(copy.distance(), 0);
    ASSERT_NE(copy.overlay(), nullptr);
    // The first circle is copied into an object of its own with the same radius, so changing one
    // place's circle leaves the other's alone; the second circle is not taken along.
    EXPECT_NE(copy.overlay(), original->overlay());
    EXPECT_EQ(copy.overlay()->radius, 500);
    EXPECT_EQ(copy.overlay2(), nullptr);

    // A circle centred at latitude 0 has no valid centre and is not copied.
    original->setOverlay(std::make_shared<PZMapCircle>(PZMapCircle{{0, 5}, 500}));
    EXPECT_EQ(Location(*original).overlay(), nullptr);
}

TEST_F(LocationTest, TheManualPlaceIsArchivedInTheUserDefaultsAndGivesTheCurrentPosition) {
    Location manual(-33.5, 151.25);
    manual.setGeocode(std::string("Harbour"));
    PZPrefs::setManualLocation(manual);
    auto back = PZPrefs::manualLocation();
    ASSERT_NE(back, nullptr);
    // What comes back is a new object read from the archive. It is no row of the table, hence
    // rowid 0.
    EXPECT_EQ(back->rowid(), 0u);
    EXPECT_EQ(back->lat(), -33.5);
    EXPECT_EQ(back->lon(), 151.25);
    EXPECT_EQ(back->geocode(), "Harbour");

    // The preference chooses the source: off gives the manual place, on gives the location
    // manager's last position, which is zero until one is known.
    PZPrefs::setUseLocationManager(false);
    EXPECT_EQ(Location::currentLocation().coordinate.latitude, -33.5);
    PZPrefs::setUseLocationManager(true);
    EXPECT_EQ(Location::currentLocation().coordinate.latitude, 0);   // no position known yet
    PZLocationManager::sharedLocation().setLastLocation(std::make_shared<Location>(kHome.latitude, kHome.longitude));
    EXPECT_EQ(Location::currentLocation().coordinate.longitude, kHome.longitude);
    // The position is stamped with the fixture's clock, which has stood still since SetUp.
    EXPECT_EQ(Location::currentLocation().timestamp.secondsSince1970, kNow);
}

TEST_F(LocationTest, FindersNamesListsAndTheMeanPosition) {
    EXPECT_EQ(Location::meanLocationForAllLocations().latitude, 0);
    auto b = place("beta", {10, 170});
    auto a = place("Alpha", {10, -170});
    place("Nowhere", {0, 0});
    // Sorted without regard to case: "beta" comes before "Nowhere", which plain byte order would
    // turn round. Saving beta first shows that the order is not that of the rows.
    EXPECT_EQ(names(Location::findAllLocations()), (std::vector<std::string>{"Alpha", "beta", "Nowhere"}));
    EXPECT_EQ(names(Location::findAllLocationsExcept(static_cast<std::int32_t>(b->rowid()))),
              (std::vector<std::string>{"Alpha", "Nowhere"}));
    // The mean of two places either side of the date line lies on it, not at longitude 0.
    PZCoordinate mean = Location::meanLocationForAllLocations();
    // A plain average of 170 and -170 would be 0. The sign at the date line may fall either way,
    // so the absolute value is compared.
    EXPECT_NEAR(std::fabs(mean.longitude), 180, 1e-9);
    // The mean is taken over directions from the earth's centre, so it lies on the arc between the
    // places and north of 10 degrees: atan(tan 10 / cos 10) = 10.1511. Nowhere has no position and
    // does not pull it away.
    EXPECT_NEAR(mean.latitude, 10.1511, 1e-3);

    // 0 and the two highest ids are reserved choices with fixed names, not rows; an id without a
    // row gives an empty name.
    EXPECT_EQ(Location::findNameOfLocationWithID(0), "No Location");
    EXPECT_EQ(Location::findNameOfLocationWithID(0xFFFFFFFFu), "Any Location");
    EXPECT_EQ(Location::findNameOfLocationWithID(0xFFFFFFFEu), "Unknown Distance");
    EXPECT_EQ(Location::findNameOfLocationWithID(a->rowid()), "Alpha");
    EXPECT_EQ(Location::findNameOfLocationWithID(999), "");

    auto items = Location::locationDisplayItemsList();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].displayListType(), PZListTypeLocation);
    // Compares pointers: the list hands out the very object the test holds, not a second one for
    // the same row.
    EXPECT_EQ(items[0].modelObject(), a);
    PZItemDescriptor field = a->taskPropertyListItem();
    EXPECT_EQ(field.groupID(), static_cast<std::int32_t>(a->rowid()));
    EXPECT_EQ(field.latitude(), 10);
    EXPECT_EQ(field.longitude(), -170);
}

TEST_F(LocationTest, OpenTaskCountsOfAPlaceAndOfAnyPlace) {
    auto shop = place("Shop", kHome);
    auto park = place("Park", north(kHome, 3000));
    task(*shop);
    task(*shop, true);
    task(*park);
    db_->executeSQL("INSERT INTO tasks (title, location, priority) VALUES ('low', " + std::to_string(shop->rowid()) + ", -1)");
    db_->executeSQL("INSERT INTO tasks (title, location) VALUES ('nowhere', 0)");
    PZPrefs::setDefaultFieldOrder();   // priority shown, so its filter applies
    PZPrefs::setShouldFilterNegative(true);

    struct Case {
        std::uint32_t id;
        std::int32_t displayed, total;
    };
    // The shop has two open tasks, one of them hidden by its priority of -1, hence 1 of 2; the
    // completed one is not counted. Both reserved ids add up the tasks that have a place, 2 of 3,
    // leaving out the one with location 0. An unknown id gives zeros.
    for (const Case& c : std::vector<Case>{{shop->rowid(), 1, 2}, {park->rowid(), 1, 1}, {0xFFFFFFFFu, 2, 3},
                                           {0xFFFFFFFEu, 2, 3}, {999, 0, 0}}) {
        // Both counts are packed into one value by the same helper, so a single comparison checks
        // the two.
        EXPECT_EQ(Location::taskCountsForID(c.id, PZListTypeLocation),
                  PZBadgeCounts::taskCountsWithDisplayedCount(c.displayed, c.total))
            << c.id;
    }
}

}  // namespace
