// The two cells beside the map screen: the sort chooser's Distance row (the
// age of the position and where it was taken, following new fixes and
// addresses, and leaving nothing observed behind it) and the title row with
// an animated subtitle.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/NotificationCenter.hpp"
#include "platform/RunLoop.hpp"
#include "platform/View.hpp"
#include "screens/editing/DistanceSortCell.hpp"
#include "screens/editing/ManualLocationCell.hpp"
#include "tests/services/PlacesFixture.hpp"

namespace {

using platform::LocationServices;

class LocationCellsTest : public PlacesFixture {
protected:
    void TearDown() override {
        PZPrefs::setManualLocation(Location(0, 0));
        PlacesFixture::TearDown();
    }
    // The cell as its interface file makes it.
    static std::shared_ptr<DistanceSortCell> distanceCell() {
        DistanceSortCell::registerInterfaceFile();
        return platform::InterfaceFile::loadFirst<DistanceSortCell>(DistanceSortCell::kInterfaceFile, nullptr);
    }
    // A fix `age` seconds ago, held by the location service.
    void fixAged(double age, double lat = 52.0, double lon = 5.0) {
        manager().setLastLocation(nullptr);
        auto held = std::make_shared<Location>(lat, lon);
        held->setTimestamp(platform::Date{clock().now() - age});
        manager().setLastLocation(held);
    }
    static void runLoopOnce() { platform::RunLoop::main().runUntilIdle(); }
};

TEST_F(LocationCellsTest, TheAgeReadsInTheLargestUnitThatFits) {
    struct Case {
        double age;
        const char* text;
    };
    const Case cases[] = {
        {301, "5 minutes old"},     {60, "1 minute old"},       {3599, "59 minutes old"},   {3600, "1 hour old"},
        {7200, "2 hours old"},      {86399, "23 hours old"},    {86400, "1 day old"},       {2591999, "29 days old"},
        {2592000, "4 weeks old"},   {604800 * 12, "12 weeks old"}, {7776000, "3 months old"}, {2592000 * 13, "13 months old"},
    };
    for (const auto& c : cases) EXPECT_EQ(DistanceSortCell::ageText(c.age), c.text) << c.age;
}

TEST_F(LocationCellsTest, AnAutomaticPositionShowsItsAgeAndCautionOnlyAfterFiveMinutes) {
    PZPrefs::setUseLocationManager(true);
    struct Case {
        const char* what;
        double age;
        bool caution;
        const char* time;
    };
    const Case cases[] = {
        {"fresh", 10, false, ""},
        {"exactly 300 s", 300, false, ""},
        {"301 s", 301, true, "5 minutes old"},
        {"two days", 2 * 86400 + 5, true, "2 days old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fixAged(c.age);
        auto cell = distanceCell();
        ASSERT_NE(cell, nullptr);
        EXPECT_EQ(cell->cautionSymbol()->isHidden(), !c.caution);
        EXPECT_EQ(cell->timeLabel()->text(), c.time);
        EXPECT_EQ(cell->fromLabel()->text(), "From: 52.0000° N, 5.0000° E");
        const auto symbol = cell->cautionSymbol()->frame();
        EXPECT_EQ(cell->timeLabel()->frame().x(), c.caution ? symbol.x() + symbol.width() + 6 : symbol.x());
    }

    // Without any position: unknown and never.
    manager().setLastLocation(nullptr);
    auto cell = distanceCell();
    EXPECT_FALSE(cell->cautionSymbol()->isHidden());
    EXPECT_EQ(cell->fromLabel()->text(), "From: Unknown");
    EXPECT_EQ(cell->timeLabel()->text(), "Never");
}

TEST_F(LocationCellsTest, AManualPositionIsShownAsSetByHand) {
    PZPrefs::setUseLocationManager(false);
    auto unknown = distanceCell();
    EXPECT_TRUE(unknown->cautionSymbol()->isHidden());
    EXPECT_EQ(unknown->timeLabel()->text(), "(set manually)");
    EXPECT_EQ(unknown->fromLabel()->text(), "From: Unknown");

    Location manual(-33.5, 151.25);
    manual.setGeocode(std::string("Harbour Street, Sydney"));
    PZPrefs::setManualLocation(manual);
    auto cell = distanceCell();
    EXPECT_EQ(cell->timeLabel()->text(), "(set manually)");
    EXPECT_EQ(cell->fromLabel()->text(), "From: Harbour Street, Sydney");
    EXPECT_TRUE(cell->cautionSymbol()->isHidden());
}

TEST_F(LocationCellsTest, ANewFixAndAnArrivingAddressRedrawTheCell) {
    PZPrefs::setUseLocationManager(true);
    fixAged(600);
    auto cell = distanceCell();
    EXPECT_EQ(cell->timeLabel()->text(), "10 minutes old");

    // The address of the held position arrives.
    cell->autoLocation()->setGeocode(std::string("Stationsplein, Utrecht"));
    EXPECT_EQ(cell->fromLabel()->text(), "From: Stationsplein, Utrecht");

    // A new fix replaces the service's position: the cell follows it.
    manager().updateCurrentLocation();
    LocationServices::deliverFix(fixAt(48.8584, 2.2945));
    EXPECT_EQ(cell->fromLabel()->text(), "From: 48.8584° N, 2.2945° E");
    EXPECT_EQ(cell->timeLabel()->text(), "");
    EXPECT_TRUE(cell->cautionSymbol()->isHidden());
    ASSERT_NE(cell->autoLocation(), nullptr);
    EXPECT_EQ(cell->autoLocation()->lat(), 48.8584);

    // Ten minutes later the next draw shows the age.
    clock().advance(600);
    cell->setNeedsDisplay();
    cell->displayIfNeeded();
    EXPECT_EQ(cell->timeLabel()->text(), "10 minutes old");
}

TEST_F(LocationCellsTest, ACellGoneLeavesNoObservationBehind) {
    PZPrefs::setUseLocationManager(true);
    fixAged(30);
    Location manual(52.1, 5.1);
    PZPrefs::setManualLocation(manual);
    auto cell = distanceCell();
    auto automatic = cell->autoLocation();
    auto byHand = cell->manualLocation();
    ASSERT_NE(automatic, nullptr);
    ASSERT_NE(byHand, nullptr);
    EXPECT_EQ(automatic->observers().size(), 1u);
    EXPECT_EQ(byHand->observers().size(), 1u);

    cell.reset();
    EXPECT_TRUE(automatic->observers().empty());
    EXPECT_TRUE(byHand->observers().empty());
    // Neither a later address nor a new fix reaches the destroyed cell (the sanitizers watch).
    automatic->setGeocode(std::string("Later"));
    byHand->setGeocode(std::string("Later"));
    manager().updateCurrentLocation();
    LocationServices::deliverFix(fixAt(52.2, 5.2));

    // A manual position at latitude 0 is not observed at all.
    PZPrefs::setManualLocation(Location(0, 5.0));
    auto other = distanceCell();
    EXPECT_TRUE(other->manualLocation()->observers().empty());
}

TEST_F(LocationCellsTest, TheSubtitleComesAndGoesAroundTheTitle) {
    auto cell = ManualLocationCell::manualLocationCell();
    ASSERT_NE(cell, nullptr);
    cell->setFrame(platform::Rect(0, 0, 320, 44));
    EXPECT_TRUE(cell->subtitleLabel()->isHidden());

    platform::ViewAnimation::clearRecorded();
    cell->setSubtitle("52.0000° N, 5.0000° E");
    EXPECT_EQ(cell->subtitle(), "52.0000° N, 5.0000° E");
    EXPECT_FALSE(cell->subtitleLabel()->isHidden());
    EXPECT_EQ(cell->titleLabel()->frame().y(), 5);
    ASSERT_EQ(platform::ViewAnimation::recorded().size(), 1u);
    EXPECT_EQ(platform::ViewAnimation::recorded()[0].duration, 0.3);

    // Emptied: the title goes back to the middle, the label keeps its text until the animation stops.
    cell->setSubtitle("");
    EXPECT_TRUE(cell->subtitleLabel()->isHidden());
    EXPECT_EQ(cell->titleLabel()->frame().y(), (44 - cell->titleLabel()->frame().height()) / 2);
    EXPECT_EQ(cell->subtitle(), "52.0000° N, 5.0000° E");
    runLoopOnce();
    EXPECT_EQ(cell->subtitle(), "");
    EXPECT_EQ(cell->subtitleString(), "");

    // A cell gone before the animation stops is left alone.
    cell->setSubtitle("x");
    cell->setSubtitle("");
    cell.reset();
    runLoopOnce();

    auto other = ManualLocationCell::manualLocationCell();
    other->setEnabled(false);
    EXPECT_FALSE(other->enabled());
    EXPECT_FALSE(other->subtitleLabel()->isEnabled());
    other->setEnabled(true);
    EXPECT_TRUE(other->enabled());
}

}  // namespace
