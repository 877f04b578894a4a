// The terminal's commands for the device's position: `fix` hands a position
// fix to the location services (switching them on when off), `geocode`
// answers the oldest waiting address look-up.

#include "cli/LocationCommands.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/Driver.hpp"
#include "platform/LocationServices.hpp"
#include "tests/support/TestEnvironment.hpp"

using namespace platform;

namespace {

// Keeps each delivered fix in arrival order, so a test can check both how many came and what they
// held once the command has returned.
struct Listener : LocationManagerDelegate {
    std::vector<LocationFix> fixes;
    void locationManagerDidUpdateToLocation(LocationManager&, const LocationFix& f,
                                            const std::optional<LocationFix>&) override {
        fixes.push_back(f);
    }
};

// The location services and the added commands are reached through static calls, so their state
// would outlast a test. Resetting before and after, and removing the commands before the base
// teardown, keeps one test's fixes and look-ups out of the next.
class LocationCommandsTest : public TestEnvironment {
protected:
    void SetUp() override {
        TestEnvironment::SetUp();
        LocationServices::reset();
        addLocationCommands();
    }
    void TearDown() override {
        Driver::removeAddedCommands();
        LocationServices::reset();
        TestEnvironment::TearDown();
    }
};

}  // namespace

TEST_F(LocationCommandsTest, AFixReachesTheListeningManagersAtTheClocksTime) {
    Listener heard;
    auto manager = LocationManager::create();
    manager->setDelegate(&heard);
    manager->startUpdatingLocation();

    auto r = Driver::run("fix 40.1 -98.2 65");
    ASSERT_TRUE(r.ok) << r.message;
    // The first clause appears because the services were still off after the reset. Coordinates
    // are printed to five decimals.
    EXPECT_EQ(r.message, "(location services switched on; the device is at 40.10000, -98.20000, ±65 m)");
    EXPECT_TRUE(LocationServices::enabled());
    ASSERT_EQ(heard.fixes.size(), 1u);
    EXPECT_EQ(heard.fixes[0].latitude, 40.1);
    EXPECT_EQ(heard.fixes[0].longitude, -98.2);
    EXPECT_EQ(heard.fixes[0].horizontalAccuracy, 65);
    EXPECT_EQ(heard.fixes[0].timestamp, clock().now());

    // Moving the clock by 30 gives the second fix a different timestamp from the first. With the
    // services already on, the message loses its first clause, and the accuracy left out becomes
    // 10.
    clock().advance(30);
    r = Driver::run("fix 41 -97");
    EXPECT_EQ(r.message, "(the device is at 41.00000, -97.00000, ±10 m)");
    ASSERT_EQ(heard.fixes.size(), 2u);
    EXPECT_EQ(heard.fixes[1].horizontalAccuracy, 10);
    EXPECT_EQ(heard.fixes[1].timestamp, clock().now());

    const char* usage = "fix takes a latitude, a longitude and, if you like, an accuracy in metres: fix 40.1 -98.2 65";
    struct Case {
        const char* command;
        const char* message;
    };
    // A wrong number of arguments or one that is not a usable number, nan included, gets the usage
    // text. Well-formed numbers out of range get a message naming the limit, as with 90.5 for
    // latitude.
    const Case refused[] = {
        {"fix", usage},
        {"fix 40", usage},
        {"fix north west", usage},
        {"fix 40 -98 10 extra", usage},
        {"fix 40 -98 nan", usage},
        {"fix 40 -98 -5", "the accuracy is a number of metres, 0 or more"},
        {"fix 90.5 0", "latitude runs from -90 to 90 and longitude from -180 to 180"},
        {"fix 0 -180.01", "latitude runs from -90 to 90 and longitude from -180 to 180"},
    };
    for (const auto& c : refused) {
        r = Driver::run(c.command);
        EXPECT_FALSE(r.ok) << c.command;
        EXPECT_EQ(r.message, c.message) << c.command;
    }
    // Still two: none of the refused commands reached the listener.
    EXPECT_EQ(heard.fixes.size(), 2u);
    // The manager was given a pointer to a local object, so it is detached before that object goes
    // out of scope.
    manager->setDelegate(nullptr);
}

TEST_F(LocationCommandsTest, GeocodeAnswersTheOldestLookUpWithLinesOrNothingFound) {
    EXPECT_EQ(Driver::run("geocode 1 Main St").message, "no address look-up is waiting");

    std::vector<std::optional<std::vector<std::string>>> answers;
    auto record = [&](const std::optional<std::vector<std::string>>& lines) { answers.push_back(lines); };
    // Request order matters: the look-up for 40.1 must be answered first.
    LocationServices::reverseGeocode(40.1, -98.2, record);
    LocationServices::reverseGeocode(41, -97, record);

    auto r = Driver::run("geocode");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message,
              "geocode takes address lines separated by |, or none; 2 look-ups wait, the oldest for 40.10000, -98.20000");
    // Separators with only blanks between them give no address line, so the command is refused and
    // both look-ups stay queued.
    EXPECT_FALSE(Driver::run("geocode | |").ok);
    EXPECT_EQ(LocationServices::pendingGeocodes(), 2u);

    // Blanks around each piece are trimmed and the empty piece after the last bar is dropped,
    // leaving two lines. The comma does not split.
    r = Driver::run("geocode 1 Main St | Springfield, KS |");
    EXPECT_EQ(r.message, "(the address of 40.10000, -98.20000 is found)");
    // The word none reaches the callback as nullopt, not as an empty list.
    r = Driver::run("geocode none");
    EXPECT_EQ(r.message, "(no address is found for 41.00000, -97.00000)");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], (std::vector<std::string>{"1 Main St", "Springfield, KS"}));
    EXPECT_EQ(answers[1], std::nullopt);
    EXPECT_EQ(LocationServices::pendingGeocodes(), 0u);
    EXPECT_NE(Driver::helpText("all").find("geocode LINE|LINE|none"), std::string::npos);
}
