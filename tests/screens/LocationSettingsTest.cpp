// The settings page "Location Alarms" reached from the settings root: Auto
// and Manual (the map's answers played as the map would give them), the
// alerts switch, the distance and sensitivity lists on a phone and a tablet,
// the sound, and the page's one observation of its manual location.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/SystemSound.hpp"
#include "screens/editing/EditLocationController.hpp"
#include "screens/notebook_settings/settings/LocationSettings.hpp"
#include "services/PZSoundManager.hpp"
#include "shell/PZPrefs.hpp"
#include "tests/screens/SettingsFixture.hpp"

namespace {

using Titles = std::vector<std::vector<std::string>>;

// Drives the location alarms page by taps and by the map's own actions, then compares what the
// rows show with what PZPrefs holds. Each test calls openSettings first (false for a phone, true
// for a tablet) and then open(), which returns a non-owning pointer to the page. Preferences
// needed when the page is built are set before that. The preferences and the sound manager are
// shared by the whole process, so SetUp writes known starting values.
class LocationSettingsTest : public SettingsFixture {
protected:
    void SetUp() override {
        SettingsFixture::SetUp();
        PZPrefs::setFieldDisplayOrder({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15});
        PZPrefs::setUseLocationManager(true);
        PZPrefs::setShouldGenerateLocationAlerts(true);
        // The starting radius is the "1 mile" choice, since "2 miles" is stored as 3218, twice
        // 1609. It differs from both distances picked later, so a pick has to change it.
        PZPrefs::setLocationInsideRadius(1609);
        PZPrefs::setLocationSensitivity(2.0);
        PZSoundManager::sharedPZSoundManager().reset();
    }
    void TearDown() override {
        PZSoundManager::sharedPZSoundManager().reset();
        SettingsFixture::TearDown();
    }
    // Opens the page from the root (pushed in the settings column on both devices).
    LocationSettings* open() {
        // The row can lie below the visible part, so a failed tap scrolls down and the next line
        // taps again. If the first tap worked, the second may find nothing, and a top page other
        // than the root is accepted instead.
        if (!tap("Location Alarms")) platform::Driver::scroll("down");
        EXPECT_TRUE(tap("Location Alarms") || top() != root_.get());
        auto* page = dynamic_cast<LocationSettings*>(top());
        // An ASSERT cannot be used in a function that returns a value, so a failure here still
        // returns null and each caller checks the pointer itself.
        EXPECT_NE(page, nullptr);
        return page;
    }
    // The presenter is a parameter because it differs by device: the page itself on a phone,
    // masterSettings_ on a tablet. Null means that no map is presented, whether nothing is or
    // something else is.
    static EditLocationController* map(platform::ViewController& presenter) {
        return dynamic_cast<EditLocationController*>(presenter.presentedViewController());
    }
    static PZTableDataRowRef row(LocationSettings& page, std::int32_t id) { return page.pzRowForGroupID(id); }
    // On and greyed are read separately because they change separately: after a return to Auto the
    // switch is enabled but still off.
    static bool alertsOn(LocationSettings& page) { return row(page, LocationSettings::kGetAlerts)->itemDescriptor()->on(); }
    static bool alertsGreyed(LocationSettings& page) { return row(page, LocationSettings::kGetAlerts)->isDisabled(); }
};

TEST_F(LocationSettingsTest, ManualTurnsAlertsOffAndGreysThemAutoEnablesThemAgainOff) {
    openSettings(false);
    auto* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), "Location Alarms");
    EXPECT_EQ(page->identifier(), "Location");
    EXPECT_EQ(shownTitles(*page)[0], (std::vector<std::string>{"Auto", "Manual"}));
    EXPECT_EQ(shownTitles(*page)[1], (std::vector<std::string>{"Get Alerts", "Alert Distance", "Sensitivity"}));
    EXPECT_TRUE(row(*page, LocationSettings::kAuto)->isChecked());
    EXPECT_TRUE(alertsOn(*page));
    EXPECT_FALSE(alertsGreyed(*page));
    // This is -1 as an unsigned 32-bit number, the row id that marks the manual location.
    EXPECT_EQ(page->location()->rowid(), 0xFFFFFFFFu);
    EXPECT_EQ(page->location()->name(), "Manual Location");

    ASSERT_TRUE(tap("Manual"));
    auto* shown = map(*page);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->mapStyle(), EditLocationController::kMapStyleNewPin);   // no stored position
    EXPECT_EQ(shown->locationToEdit(), page->location());
    // Both preferences change with the tap itself, while the map is still open. Cancelling the map
    // therefore does not undo the choice of Manual, as the checks after it show.
    EXPECT_FALSE(PZPrefs::useLocationManager());
    EXPECT_FALSE(PZPrefs::shouldGenerateLocationAlerts());
    EXPECT_TRUE(page->inMapView());
    shown->cancelAction();
    runUntilIdle();
    EXPECT_EQ(map(*page), nullptr);
    EXPECT_FALSE(page->inMapView());
    EXPECT_TRUE(row(*page, LocationSettings::kManual)->isChecked());
    EXPECT_FALSE(row(*page, LocationSettings::kAuto)->isChecked());
    EXPECT_FALSE(alertsOn(*page));
    EXPECT_TRUE(alertsGreyed(*page));
    // A greyed switch may refuse the toggle or accept it without effect. Only a toggle that works
    // and also turns the preference on fails here.
    EXPECT_FALSE(toggle("Get Alerts") && PZPrefs::shouldGenerateLocationAlerts());

    ASSERT_TRUE(tap("Auto"));
    EXPECT_TRUE(PZPrefs::useLocationManager());
    EXPECT_FALSE(alertsGreyed(*page));
    // Manual switched the preference off and Auto does not bring the old value back, so the user
    // has to turn alerts on again.
    EXPECT_FALSE(alertsOn(*page));
    EXPECT_EQ(row(*page, LocationSettings::kManual)->subtitle(), "");
    ASSERT_TRUE(toggle("Get Alerts"));
    EXPECT_TRUE(PZPrefs::shouldGenerateLocationAlerts());
}

TEST_F(LocationSettingsTest, AfterAPinTheManualRowShowsThePositionAndTheMapMovesIt) {
    openSettings(false);
    auto* page = open();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(tap("Manual"));
    auto* shown = map(*page);
    ASSERT_NE(shown, nullptr);
    // The map drops a pin (storing the manual location at once), then Save writes it back.
    shown->dropNewPin({52.0, 5.0});
    // The first half guards the second against a missing location. The check stands before
    // saveAction to show that dropping the pin has already stored the position.
    ASSERT_TRUE(PZPrefs::manualLocation() && PZPrefs::manualLocation()->lat() == 52.0);
    shown->saveAction();
    runUntilIdle();
    EXPECT_EQ(map(*page), nullptr);
    // Without a geocode the row shows the coordinates with four decimals and a hemisphere letter,
    // so 52.0 becomes 52.0000 followed by the degree sign and N.
    EXPECT_EQ(row(*page, LocationSettings::kManual)->subtitle(), "52.0000\u00B0 N, 5.0000\u00B0 E");

    // A second visit moves the pin that is there.
    ASSERT_TRUE(tap("Manual"));
    ASSERT_NE(map(*page), nullptr);
    EXPECT_EQ(map(*page)->mapStyle(), EditLocationController::kMapStyleMovePin);
    map(*page)->cancelAction();
    runUntilIdle();

    // A new page starts from the stored position.
    ASSERT_TRUE(platform::Driver::back().ok);
    // The old pointer belongs to the page just left, so it is replaced before anything reads the
    // location again.
    page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->location()->lat(), 52.0);
    EXPECT_EQ(row(*page, LocationSettings::kManual)->subtitle(), "52.0000\u00B0 N, 5.0000\u00B0 E");
}

TEST_F(LocationSettingsTest, DistanceAndSensitivityListsStoreTheChoice) {
    struct Case {
        const char* locale;
        std::vector<std::string> distances;
        const char* pick;
        double metres;
    } cases[] = {
        {"en_US",
         {"1 mile", "1.5 miles", "2 miles", "3 miles", "4 miles", "5 miles", "10 miles", "15 miles", "20 miles",
          "25 miles"},
         "2 miles", 3218},
        {"de_DE", {"1 km", "1.5 km", "2 km", "3 km", "4 km", "5 km", "10 km", "15 km", "20 km", "25 km"}, "3 km", 3000},
    };
    // The locale is set before the page is opened so that the lists are built in its units. The
    // radius carries over between passes: the second starts from the 3218 left by the first, which
    // matches none of the round kilometre values.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.locale);
        platform::Device::setLocaleIdentifier(c.locale);
        openSettings(false);
        auto* page = open();
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(tap("Alert Distance"));
        auto* list = dynamic_cast<PZTableViewController*>(top());
        ASSERT_EQ(list, page->alertDistanceTable().get());
        EXPECT_EQ(list->title(), "Alert Distance");
        EXPECT_EQ(list->identifier(), "InnerRing");
        EXPECT_EQ(shownTitles(*list), Titles{c.distances});
        ASSERT_TRUE(tap(c.pick));
        EXPECT_EQ(PZPrefs::locationInsideRadius(), c.metres);
        EXPECT_EQ(checked(*list), std::vector<std::string>{c.pick});
        // The stored choice again: nothing changes, the list stays.
        ASSERT_TRUE(tap(c.pick));
        EXPECT_EQ(PZPrefs::locationInsideRadius(), c.metres);
        EXPECT_EQ(top(), list);
        ASSERT_TRUE(platform::Driver::back().ok);
        EXPECT_EQ(row(*page, LocationSettings::kAlertDistance)->subtitle(), c.pick);

        ASSERT_TRUE(tap("Sensitivity"));
        auto* sensitivity = dynamic_cast<PZTableViewController*>(top());
        ASSERT_EQ(sensitivity, page->sensitivityTable().get());
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(shownTitles(*sensitivity), (Titles{{"Low", "Medium", "High"}}));
        EXPECT_EQ(checked(*sensitivity), std::vector<std::string>{"Low"});
        ASSERT_TRUE(tap("Medium"));
        // The scale runs backwards: Low is 2.0, Medium 1.5 and High 1.0, so a smaller number means
        // a more sensitive setting.
        EXPECT_EQ(PZPrefs::locationSensitivity(), 1.5);
        ASSERT_TRUE(platform::Driver::back().ok);
        EXPECT_EQ(row(*page, LocationSettings::kSensitivity)->subtitle(), "Medium");
        ASSERT_TRUE(platform::Driver::back().ok);
        // The next pass expects "Low" to be checked when the list opens, so the "Medium" stored in
        // this one is undone.
        PZPrefs::setLocationSensitivity(2.0);
    }
}

TEST_F(LocationSettingsTest, OnATabletAListAlreadyShownIsNotShownAgainButOneReplacedIs) {
    openSettings(true);
    auto* page = open();
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(tap("Alert Distance"));
    auto* list = page->alertDistanceTable().get();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(detail(), list);
    EXPECT_EQ(page->currentSecondaryView(), LocationSettings::kDistanceList);
    // Kept for comparison after the second tap, which must leave the first group as it was.
    auto rowsShown = list->groups()[0];
    ASSERT_TRUE(tap("Alert Distance"));   // shown already: left as it is
    EXPECT_EQ(detail(), list);
    EXPECT_EQ(list->groups()[0], rowsShown);

    // The pane showed another page, or was cleared: one tap shows the list again.
    masterSettings_->displayDetail(std::make_shared<platform::ViewController>());
    runUntilIdle();
    ASSERT_TRUE(tap("Alert Distance"));
    EXPECT_EQ(detail(), list);
    masterSettings_->displayDetail(nullptr);
    runUntilIdle();
    ASSERT_TRUE(tap("Alert Distance"));
    EXPECT_EQ(detail(), list);

    ASSERT_TRUE(tap("Sensitivity"));
    EXPECT_EQ(detail(), page->sensitivityTable().get());
    EXPECT_EQ(page->currentSecondaryView(), LocationSettings::kSensitivityList);
    ASSERT_TRUE(tap("High"));
    EXPECT_EQ(PZPrefs::locationSensitivity(), 1.0);
    EXPECT_EQ(row(*page, LocationSettings::kSensitivity)->subtitle(), "High");
}

TEST_F(LocationSettingsTest, OnATabletThePageObservesItsManualLocationOnceUntilItGoes) {
    PZPrefs::setUseLocationManager(false);
    // The position is stored before the page exists, so the page starts with Manual chosen and a
    // location to observe.
    PZPrefs::setManualLocation(Location(48.0, 2.0));
    openSettings(true);
    // Declared outside the block so that the location outlives the page and its observers can
    // still be counted at the end.
    std::shared_ptr<Location> location;
    {
        auto* page = open();
        ASSERT_NE(page, nullptr);
        location = page->location();
        ASSERT_TRUE(page->observesLocation());
        EXPECT_TRUE(alertsGreyed(*page));
        // Shown again (back from the map): still one observation.
        ASSERT_TRUE(tap("Manual"));
        ASSERT_NE(map(*masterSettings_), nullptr);
        map(*masterSettings_)->cancelAction();
        runUntilIdle();
        EXPECT_EQ(location->observers().size(), 1u);

        // A geocode takes the place of the coordinates in the subtitle, and the row follows
        // without a tap or a reload by the test.
        location->setGeocode("Paris, France");
        EXPECT_EQ(row(*page, LocationSettings::kManual)->subtitle(), "Paris, France");
        location->setCoordinate(PZCoordinate{48.5, 2.5});
        EXPECT_EQ(PZPrefs::manualLocation()->lat(), 48.5);   // the manual location (row id -1) is stored
        ASSERT_TRUE(platform::Driver::back().ok);
    }
    // The root's row descriptor holds the page's controller, so going back alone does not release
    // it. Clearing it lets the page go, and its observation has to end with it.
    root_->pzRowForGroupID(11)->itemDescriptor()->setController(nullptr);   // the root forgets the page
    runUntilIdle();
    EXPECT_TRUE(location->observers().empty());
}

TEST_F(LocationSettingsTest, ASoundChoiceStoresItsFileNameAndPlaysItOnce) {
    auto bundle = ownBundle();
    std::filesystem::create_directories(bundle / "Sounds");
    // The contents need not be real audio, as only the file names and the recorded plays are
    // checked. The files must exist before load() runs.
    for (const char* file : {"bell.caf", "sub.caf"}) std::ofstream(bundle / "Sounds" / file) << "sound";
    PZSoundManager::sharedPZSoundManager().load();
    PZPrefs::setLocationAlertSound("sub.caf");
    // Cleared before the page opens, so the single play expected below also shows that opening the
    // page with a stored sound plays nothing.
    platform::SystemSound::shared().clearPlayed();
    openSettings(false);
    auto* page = open();
    ASSERT_NE(page, nullptr);
    // The first section has a checked row too (Auto), but the sounds come after it, so the last
    // checked title is the chosen sound.
    EXPECT_EQ(checked(*page).back(), "Submarine");
    ASSERT_TRUE(tap("Bell"));
    EXPECT_EQ(PZPrefs::locationAlertSound(), "bell.caf");
    EXPECT_EQ(checked(*page).back(), "Bell");
    const auto played = platform::SystemSound::shared().played();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_TRUE(played[0].alert);
    EXPECT_NE(played[0].path.find("bell.caf"), std::string::npos);
}

}  // namespace
